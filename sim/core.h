// The PowerPC Book E core: 32-bit, big-endian, supervisor. General registers, CR, LR, CTR, XER,
// MSR, the SPRs by number, TLB1 with 32 entries translating every fetch and data access, and
// exceptions through IVPR and the IVORs. The debug module drives it (sim/board.cpp).
#pragma once

#include "sim/bus.h"

#include <array>
#include <cstdint>

namespace vrksim {

// Interrupts the core can raise, by IVOR number.
enum class Trap : std::uint8_t {
    None = 0xFF,
    MachineCheck = 1, // bus error
    DataStorage = 2,  // page without the permission
    InstStorage = 3,
    Alignment = 5,
    Program = 6, // unknown or privileged instruction, trap
    SystemCall = 8,
    DataTlbMiss = 13,
    InstTlbMiss = 14,
};

namespace spr {
inline constexpr unsigned kXer = 1, kLr = 8, kCtr = 9, kSrr0 = 26, kSrr1 = 27, kCsrr0 = 58,
                          kCsrr1 = 59, kDear = 61, kEsr = 62, kIvpr = 63, kTbl = 268, kTbu = 269,
                          kTblWrite = 284, kTbuWrite = 285, kPir = 286, kPvr = 287, kDbsr = 304,
                          kDbcr0 = 308, kIac1 = 312, kIvor0 = 400, kIvor32 = 528, kMcsrr0 = 570,
                          kMcsrr1 = 571, kMas0 = 624, kMas1 = 625, kMas2 = 626, kMas3 = 627,
                          kMas6 = 630;
} // namespace spr

namespace msrbit {
inline constexpr std::uint32_t kEe = 0x8000, kPr = 0x4000, kMe = 0x1000, kDe = 0x200, kCe = 0x20000,
                               kIs = 0x20, kDs = 0x10;
}

struct TlbEntry {
    std::uint32_t mas1 = 0, mas2 = 0, mas3 = 0;
    // Decoded from the MAS words:
    bool valid = false;
    bool space = false;     // TS: matches MSR[IS] for fetches, MSR[DS] for data
    std::uint32_t mask = 0; // page size - 1
    std::uint32_t effective = 0;
    std::uint32_t real = 0;
    std::uint32_t perms = 0; // UX SX UW SW UR SR
};

class Core {
public:
    struct Result {
        Trap trap = Trap::None;
        std::uint32_t nextPc = 0;
    };

    // Power-on: PC 0xFFFFFFFC, MSR 0, registers 0, TLB1 empty.
    void Reset(Bus* bus);
    // Executes one instruction word as if fetched from pc. With feed, that value stands in for
    // the instruction's first source operand. A trap leaves nextPc at pc and raises nothing.
    Result Execute(std::uint32_t word, std::uint32_t pc, const std::uint32_t* feed);
    // One run-mode step: fetch at PC through the TLB, execute, or take the exception.
    void Step();
    // Vectors an interrupt: SRR0/SRR1 (or the machine-check pair), MSR, PC = IVPR | IVOR.
    void TakeException(Trap trap, std::uint32_t savePc);
    // Fetch through the TLB; false when it faults (the trap is in LastTrap()).
    bool FetchWord(std::uint32_t address, std::uint32_t& word);

    std::uint32_t ReadSpr(unsigned number) const;
    void WriteSpr(unsigned number, std::uint32_t value);
    void WriteTlb1(unsigned entry, std::uint32_t mas1, std::uint32_t mas2, std::uint32_t mas3);
    const TlbEntry& Tlb1(unsigned entry) const { return m_tlb[entry & 31]; }
    Trap LastTrap() const { return m_trap; }
    // Raw SPR storage, bypassing write side effects (the debug module sets DBSR bits).
    std::uint32_t& SprStorage(unsigned number) { return m_spr[number & 1023]; }
    std::uint32_t SprStorage(unsigned number) const { return m_spr[number & 1023]; }

    std::array<std::uint32_t, 32> gpr{};
    std::uint32_t cr = 0, lr = 0, ctr = 0, xer = 0, msr = 0, pc = 0;
    // The value the last instruction wrote to its target register (the debug write-back bus).
    std::uint32_t result = 0;

private:
    enum class Access { Fetch, Read, Write };

    bool Translate(std::uint32_t address, Access access, std::uint32_t& physical);
    bool Load(std::uint32_t address, unsigned size, std::uint32_t& value);
    bool Store(std::uint32_t address, unsigned size, std::uint32_t value);
    bool Fault(Trap trap, std::uint32_t esr = 0);
    bool DataFault(Trap trap, std::uint32_t address, bool store);

    // Operand helpers: the first source operand honours the feed-forward value.
    std::uint32_t First(unsigned reg) const { return m_feed ? m_feedValue : gpr[reg]; }
    std::uint32_t Base(unsigned ra) const { return m_feed ? m_feedValue : (ra ? gpr[ra] : 0); }
    void Set(unsigned reg, std::uint32_t value) {
        gpr[reg] = value;
        result = value;
    }
    void SetCr0(std::uint32_t value);
    void SetCrField(unsigned field, std::uint32_t bits);
    void Compare(unsigned field, bool isSigned, std::uint32_t a, std::uint32_t b);
    bool BranchTaken(unsigned bo, unsigned bi, bool useCtr);

    bool ExecOpcode19(std::uint32_t word, std::uint32_t pc, std::uint32_t& next);
    bool ExecOpcode31(std::uint32_t word);
    bool ExecArith31(std::uint32_t word, unsigned xo);
    bool ExecLoadStoreX(std::uint32_t word, unsigned xo, bool& handled);
    bool ExecLoadStoreD(std::uint32_t word, unsigned opcode);
    bool ExecSprAccess(std::uint32_t word, unsigned xo);
    bool TrapIf(unsigned to, std::uint32_t a, std::uint32_t b);

    // Last translation per access kind, for one 1 KiB block (every page is a multiple of that,
    // so the first matching entry is the same within the block). Cleared by tlbwe.
    struct Recent {
        bool valid = false;
        std::uint32_t block = 0;   // effective address >> 10
        std::uint32_t msrBits = 0; // PR, IS, DS when it was made
        std::uint32_t physical = 0;
    };

    Bus* m_bus = nullptr;
    std::array<Recent, 3> m_recent{};
    std::array<std::uint32_t, 1024> m_spr{};
    std::array<TlbEntry, 32> m_tlb{};
    Trap m_trap = Trap::None;
    bool m_feed = false;
    std::uint32_t m_feedValue = 0;
    std::uint64_t m_tbBase = 0; // time base = cycles + this
};

} // namespace vrksim
