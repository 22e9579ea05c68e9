// The flash controller at 0xC3F88000: locks, selects, the interlock write, program and erase
// with the high-voltage, DONE and PEG handshake. Times are counted in core cycles.
#pragma once

#include "sim/board.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vrksim {

namespace mcr {
inline constexpr std::uint32_t kEhv = 1u << 0;
inline constexpr std::uint32_t kErs = 1u << 2;
inline constexpr std::uint32_t kPgm = 1u << 4;
inline constexpr std::uint32_t kPeg = 1u << 9;
inline constexpr std::uint32_t kDone = 1u << 10;
} // namespace mcr

// Register offsets.
namespace fcreg {
inline constexpr std::uint32_t kMcr = 0x00;
inline constexpr std::uint32_t kLmlr = 0x04;
inline constexpr std::uint32_t kHlr = 0x08;
inline constexpr std::uint32_t kSlmlr = 0x0C;
inline constexpr std::uint32_t kLmsr = 0x10;
inline constexpr std::uint32_t kHsr = 0x14;
inline constexpr std::uint32_t kAr = 0x18;
inline constexpr std::uint32_t kBiu0 = 0x1C;
inline constexpr std::uint32_t kAccessRights = 0x20;
inline constexpr std::uint32_t kBiu2 = 0x24;
inline constexpr std::uint32_t kModuleKind = 0x2C;
} // namespace fcreg

inline constexpr std::uint32_t kLmlrPassword = 0xA1A11111;
inline constexpr std::uint32_t kHlrPassword = 0xB2B22222;
inline constexpr std::uint32_t kSlmlrPassword = 0xC3C33333;
inline constexpr std::uint32_t kLockEnable = 0x80000000;
inline constexpr std::uint32_t kLowMidLockMask = 0x0013003F; // low 5..0, mid 17..16, shadow 20
inline constexpr std::uint32_t kHighMask = 0x0FFFFFFF;
inline constexpr std::uint32_t kShadowLockBit = 1u << 20;

class FlashController {
public:
    struct Wiring {
        std::vector<std::uint8_t>* flash = nullptr;  // the array from address 0
        std::vector<std::uint8_t>* shadow = nullptr; // the shadow row
        std::uint32_t shadowBase = 0;
        unsigned highBlocks = 0;
        std::uint32_t moduleKind = 1;
        const BoardConfig* config = nullptr;
        const std::uint64_t* cycles = nullptr; // the board's core-cycle clock
        const std::uint32_t* faults = nullptr;
        Counters* counters = nullptr;
    };

    void Reset(const Wiring& wiring);

    std::uint32_t ReadRegister(std::uint32_t offset) const;
    void WriteRegister(std::uint32_t offset, std::uint32_t value);
    // A bus write into the flash array or shadow row: the interlock write of an erase, or data
    // of a program. False (a bus error) outside program and erase mode or while busy.
    bool ArrayWrite(std::uint32_t address, unsigned size, std::uint32_t value);

private:
    bool Done() const;
    bool HasFault(Fault fault) const;
    bool InShadow(std::uint32_t address) const { return address >= m_wire.shadowBase; }
    bool Locked(std::uint32_t address) const;
    void WriteMcr(std::uint32_t value);
    void WriteLock(std::uint32_t& reg, std::uint32_t value, std::uint32_t password,
                   std::uint32_t mask);
    void StartOperation();
    bool Erase();
    bool Program();
    void EraseRange(std::vector<std::uint8_t>& array, std::uint32_t offset, std::uint32_t size);

    Wiring m_wire;
    std::uint32_t m_mode = 0; // EHV, ERS, PGM as written
    bool m_good = false;      // PEG of the last operation
    std::uint64_t m_busyUntil = 0;
    std::uint32_t m_lmlr = 0, m_hlr = 0, m_slmlr = 0, m_lmsr = 0, m_hsr = 0, m_ar = 0;
    std::array<std::uint32_t, 3> m_biu{};
    bool m_interlocked = false; // the interlock write of this operation has happened
    bool m_outOfOrder = false;  // a write broke the sequence
    std::array<std::uint8_t, 8> m_latch{};
};

} // namespace vrksim
