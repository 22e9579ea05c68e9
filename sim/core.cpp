/*
 * Interprets the core's 32-bit big-endian instructions one at a time against registers, SPRs and a
 * software TLB. Step fetches through Translate, which checks the TLB entries for space, page and
 * permission and caches the last 1 KiB block per access kind. Execute then decodes the primary
 * opcode and hands groups to the ExecOpcode19, ExecOpcode31, load/store and SPR helpers. A failing
 * helper records the trap kind in m_trap, plus ESR or DEAR, through Fault or DataFault and returns
 * false. Execute passes that trap back, and Step uses TakeException to save pc and MSR and jump
 * through IVPR/IVOR. Reset must run first, since every memory and time-base access goes through
 * the stored bus pointer.
 */
#include "sim/core.h"

#include <bit>

namespace vrksim {
namespace {

// XER's sticky-summary, overflow and carry flags sit in its top three bits; the ESR constants are
// single flag bits stored when a fault is recorded.
constexpr std::uint32_t kSo = 0x80000000, kOv = 0x40000000, kCa = 0x20000000;
constexpr std::uint32_t kEsrIllegal = 0x08000000, kEsrPrivileged = 0x04000000,
                        kEsrTrap = 0x02000000, kEsrStore = 0x00800000;
// Fetching after reset begins at the last word of the 32-bit address space.
constexpr std::uint32_t kResetPc = 0xFFFFFFFC;
constexpr std::uint32_t kPvr = 0x81500000;

// Instruction fields, big-endian bit numbering as in the architecture books.
constexpr unsigned Opcode(std::uint32_t w) {
    return w >> 26;
}
// Bits 6..10 in the big-endian numbering, that is bits 25..21 counted from the least significant
// end.
constexpr unsigned Rd(std::uint32_t w) {
    return (w >> 21) & 31;
}
constexpr unsigned Ra(std::uint32_t w) {
    return (w >> 16) & 31;
}
constexpr unsigned Rb(std::uint32_t w) {
    return (w >> 11) & 31;
}
constexpr unsigned Xo(std::uint32_t w) {
    return (w >> 1) & 0x3FF;
}
constexpr bool Rc(std::uint32_t w) {
    return (w & 1) != 0;
}
constexpr std::uint32_t Simm(std::uint32_t w) {
    return static_cast<std::uint32_t>(static_cast<std::int16_t>(w & 0xFFFF));
}
constexpr std::uint32_t Uimm(std::uint32_t w) {
    return w & 0xFFFF;
}
// The SPR number's two 5-bit halves are stored swapped: its low half sits in bits 16..20 and its
// high half in bits 11..15. SPR 272 therefore appears as 16 in the first field and 8 in the
// second.
constexpr unsigned SprField(std::uint32_t w) {
    return ((w >> 16) & 31) | (((w >> 11) & 31) << 5);
}

// Sets big-endian bits mb through me, wrapping when mb > me: mb 24, me 31 gives 0x000000FF; mb 30,
// me 1 gives 0x00000003 | 0xC0000000 = 0xC0000003.
constexpr std::uint32_t Mask(unsigned mb, unsigned me) {
    const std::uint32_t begin = 0xFFFFFFFFu >> mb;
    const std::uint32_t end = 0xFFFFFFFFu << (31 - me);
    return mb <= me ? (begin & end) : (begin | end);
}

// Reverses byte order: 0x11223344 becomes 0x44332211.
constexpr std::uint32_t Swap32(std::uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

struct Sum {
    std::uint32_t value;
    bool carry;
    bool overflow;
};
// x + y + carry-in, with carry out and signed overflow.
constexpr Sum Add(std::uint32_t x, std::uint32_t y, std::uint32_t carryIn) {
    // Subtraction is done as ~a + b + 1. Overflow means the result's sign differs from both
    // inputs: 0x7FFFFFFF + 1 gives 0x80000000 with overflow set and carry clear.
    const std::uint64_t wide = std::uint64_t{x} + y + carryIn;
    const auto value = static_cast<std::uint32_t>(wide);
    return {value, (wide >> 32) != 0, (((x ^ value) & (y ^ value)) >> 31) != 0};
}

} // namespace

// Keeps the bus pointer that time-base reads and all memory accesses use. With every TLB entry
// left invalid, fetches fail with an instruction TLB miss until WriteTlb1 installs an entry.
void Core::Reset(Bus* bus) {
    m_bus = bus;
    gpr.fill(0);
    cr = lr = ctr = xer = msr = 0;
    pc = kResetPc;
    result = 0;
    m_spr.fill(0);
    m_spr[spr::kPvr] = kPvr;
    m_tlb.fill(TlbEntry{});
    m_recent.fill(Recent{});
    m_trap = Trap::None;
    m_feed = false;
    // The time base reads as bus cycles plus this offset, so zero makes it equal to the cycles
    // since the bus was reset.
    m_tbBase = 0;
}

std::uint32_t Core::ReadSpr(unsigned number) const {
    switch (number) {
    case spr::kXer:
        return xer;
    case spr::kLr:
        return lr;
    case spr::kCtr:
        return ctr;
    case spr::kTbl:
        // TBL and TBU are the low and high halves of the same 64-bit sum, computed fresh on each
        // read.
        return static_cast<std::uint32_t>(m_bus->cycles + m_tbBase);
    case spr::kTbu:
        return static_cast<std::uint32_t>((m_bus->cycles + m_tbBase) >> 32);
    default:
        // The number is masked to the 10-bit SPR range before indexing the plain SPR array.
        return m_spr[number & 1023];
    }
}

void Core::WriteSpr(unsigned number, std::uint32_t value) {
    const std::uint64_t now = m_bus->cycles + m_tbBase;
    switch (number) {
    case spr::kXer:
        // Only SO, OV, CA and the low seven bits are kept; all other XER bits read back as zero.
        xer = value & (kSo | kOv | kCa | 0x7F);
        break;
    case spr::kLr:
        lr = value;
        break;
    case spr::kCtr:
        ctr = value;
        break;
    case spr::kTblWrite:
        // Moves the offset so that the time base keeps its high half and takes value as its low
        // half. With now = 0x1_00000010 and value 5 the target is 0x1_00000005, so the offset
        // grows by -11, wrapping modulo 2^64.
        m_tbBase += (now & 0xFFFFFFFF00000000ull) + value - now;
        break;
    case spr::kTbuWrite:
        // Same idea for the high half: the low 32 bits of the current count are kept.
        m_tbBase += ((std::uint64_t{value} << 32) | (now & 0xFFFFFFFFu)) - now;
        break;
    case spr::kPvr:
        break; // read only
    case spr::kDbsr:
        // Each 1 bit in value clears that DBSR bit; 0 bits leave it alone.
        m_spr[spr::kDbsr] &= ~value;
        break; // write one to clear
    default:
        m_spr[number & 1023] = value;
        break;
    }
}

void Core::WriteTlb1(unsigned entry, std::uint32_t mas1, std::uint32_t mas2, std::uint32_t mas3) {
    // Every cached translation is dropped first, since any of them may have come from the entry
    // being replaced.
    m_recent.fill(Recent{});
    TlbEntry& e = m_tlb[entry & 31];
    e.mas1 = mas1;
    e.mas2 = mas2;
    e.mas3 = mas3;
    e.valid = (mas1 & 0x80000000) != 0;
    e.space = (mas1 & 0x1000) != 0;
    // The size code gives 4^code KiB pages: code 0 is 1 KiB with mask 0x3FF, code 2 is 16 KiB with
    // mask 0x3FFF. Code 11 and above reach 4 GiB or more, so the mask is clamped to all ones.
    const unsigned code = (mas1 >> 8) & 0xF;
    const std::uint64_t size = std::uint64_t{1024} << (2 * code); // 4^code KiB
    e.mask = size >= (std::uint64_t{1} << 32) ? 0xFFFFFFFFu : static_cast<std::uint32_t>(size - 1);
    // Page numbers keep only the bits above the page mask, and never the low 10 bits, so they
    // compare directly with address & ~mask in Translate.
    e.effective = mas2 & ~e.mask & 0xFFFFFC00u;
    e.real = mas3 & ~e.mask & 0xFFFFFC00u;
    // Six permission bits, used in Translate as supervisor/user pairs: 0x01/0x02 read, 0x04/0x08
    // write, 0x10/0x20 execute.
    e.perms = mas3 & 0x3F;
}

// Always returns false so callers can write return Fault(...). ESR is written only for a Program
// trap or when flags are given, so a system call or an instruction TLB miss leaves the previous
// ESR in place.
bool Core::Fault(Trap trap, std::uint32_t esr) {
    m_trap = trap;
    if (esr != 0 || trap == Trap::Program) {
        m_spr[spr::kEsr] = esr;
    }
    return false;
}

// Records the faulting effective address in DEAR and replaces ESR with only the store flag, or
// zero for a load.
bool Core::DataFault(Trap trap, std::uint32_t address, bool store) {
    m_spr[spr::kDear] = address;
    m_spr[spr::kEsr] = store ? kEsrStore : 0;
    m_trap = trap;
    return false;
}

bool Core::Translate(std::uint32_t address, Access access, std::uint32_t& physical) {
    // One cached translation per access kind, keyed by the 1 KiB block (address >> 10) and the MSR
    // PR, IS and DS bits. A change of privilege or address space therefore misses even for the
    // same block.
    Recent& recent = m_recent[static_cast<unsigned>(access)];
    const std::uint32_t msrBits = msr & (msrbit::kPr | msrbit::kIs | msrbit::kDs);
    if (recent.valid && recent.block == address >> 10 && recent.msrBits == msrBits) {
        physical = recent.physical | (address & 0x3FF);
        return true;
    }
    // Instruction fetches match entries by MSR[IS], data accesses by MSR[DS].
    const bool space = (msr & (access == Access::Fetch ? msrbit::kIs : msrbit::kDs)) != 0;
    // Entries are checked in index order, and the first valid one with matching space and page
    // wins.
    for (const TlbEntry& e : m_tlb) {
        if (!e.valid || e.space != space || (address & ~e.mask) != e.effective) {
            continue;
        }
        const bool user = (msr & msrbit::kPr) != 0;
        std::uint32_t need = 0;
        switch (access) {
        case Access::Fetch:
            need = user ? 0x20 : 0x10;
            break;
        case Access::Write:
            need = user ? 0x08 : 0x04;
            break;
        case Access::Read:
            need = user ? 0x02 : 0x01;
            break;
        }
        // A matching entry without the needed permission becomes a storage fault, not a TLB miss,
        // and the search stops there.
        if ((e.perms & need) == 0) {
            return access == Access::Fetch
                       ? Fault(Trap::InstStorage)
                       : DataFault(Trap::DataStorage, address, access == Access::Write);
        }
        // Entry with page 0x00010000, mask 0x3FFF and real 0x40000000: address 0x00012345
        // translates to 0x40000000 | 0x2345 = 0x40002345.
        physical = e.real | (address & e.mask);
        // Caching only the 1 KiB block is enough because pages are never smaller than 1 KiB, so a
        // block cannot span two entries.
        recent = {true, address >> 10, msrBits, physical & ~0x3FFu};
        return true;
    }
    return access == Access::Fetch ? Fault(Trap::InstTlbMiss)
                                   : DataFault(Trap::DataTlbMiss, address, access == Access::Write);
}

bool Core::Load(std::uint32_t address, unsigned size, std::uint32_t& value) {
    // Sizes are powers of two, so address & (size - 1) tests natural alignment: a 4-byte load at
    // 0x1002 raises an alignment fault before translation.
    if ((address & (size - 1)) != 0) {
        return DataFault(Trap::Alignment, address, false);
    }
    std::uint32_t physical = 0;
    if (!Translate(address, Access::Read, physical)) {
        return false;
    }
    // A bus error after successful translation becomes a machine check, with the effective rather
    // than the physical address in DEAR.
    if (!m_bus->Read(physical, size, value)) {
        return DataFault(Trap::MachineCheck, address, false);
    }
    return true;
}

bool Core::Store(std::uint32_t address, unsigned size, std::uint32_t value) {
    // Misaligned stores raise the same alignment fault, flagged as a store in ESR.
    if ((address & (size - 1)) != 0) {
        return DataFault(Trap::Alignment, address, true);
    }
    std::uint32_t physical = 0;
    if (!Translate(address, Access::Write, physical)) {
        return false;
    }
    if (!m_bus->Write(physical, size, value)) {
        return DataFault(Trap::MachineCheck, address, true);
    }
    return true;
}

bool Core::FetchWord(std::uint32_t address, std::uint32_t& word) {
    // A misaligned pc is reported as an instruction storage fault, with no alignment trap and no
    // ESR flags.
    if ((address & 3) != 0) {
        return Fault(Trap::InstStorage);
    }
    std::uint32_t physical = 0;
    if (!Translate(address, Access::Fetch, physical)) {
        return false;
    }
    if (!m_bus->Fetch(physical, word)) {
        return Fault(Trap::MachineCheck);
    }
    return true;
}

void Core::TakeException(Trap trap, std::uint32_t savePc) {
    // The Trap value doubles as the index of its IVOR register.
    const auto ivor = static_cast<unsigned>(trap);
    // A machine check saves into MCSRR0/1 and clears every MSR bit except DE. Other traps save
    // into SRR0/1 and keep ME, CE and DE.
    if (trap == Trap::MachineCheck) {
        m_spr[spr::kMcsrr0] = savePc;
        m_spr[spr::kMcsrr1] = msr;
        msr &= msrbit::kDe;
    } else {
        m_spr[spr::kSrr0] = savePc;
        m_spr[spr::kSrr1] = msr;
        msr &= msrbit::kMe | msrbit::kCe | msrbit::kDe;
    }
    // Vector is the upper half of IVPR joined with bits 4..15 of the IVOR: IVPR 0x40000000 and
    // IVOR 0x120 give 0x40000120.
    pc = (m_spr[spr::kIvpr] & 0xFFFF0000u) | (m_spr[spr::kIvor0 + ivor] & 0xFFF0u);
}

void Core::Step() {
    std::uint32_t word = 0;
    // On a failed fetch the trap was already recorded by FetchWord or Translate, and the saved pc
    // is the address that could not be fetched.
    if (!FetchWord(pc, word)) {
        TakeException(m_trap, pc);
        return;
    }
    const Result r = Execute(word, pc, nullptr);
    if (r.trap == Trap::None) {
        pc = r.nextPc;
    } else {
        // A system call saves the address after sc, so a return resumes past it; every other trap
        // saves the instruction's own address, so it runs again.
        TakeException(r.trap, r.trap == Trap::SystemCall ? pc + 4 : pc);
    }
}

void Core::SetCrField(unsigned field, std::uint32_t bits) {
    // Field 0 is the most significant nibble (shift 28); field 7 is the least (shift 0).
    const unsigned shift = 28 - 4 * field;
    cr = (cr & ~(0xFu << shift)) | ((bits & 0xF) << shift);
}

void Core::SetCr0(std::uint32_t value) {
    const auto v = static_cast<std::int32_t>(value);
    // LT = 8, GT = 4, EQ = 2, with SO copied from XER into bit 1: a result of 0 with SO clear
    // gives 0b0010.
    const std::uint32_t bits = v < 0 ? 8 : (v > 0 ? 4 : 2);
    SetCrField(0, bits | ((xer & kSo) ? 1 : 0));
}

void Core::Compare(unsigned field, bool isSigned, std::uint32_t a, std::uint32_t b) {
    bool less = false;
    bool greater = false;
    if (isSigned) {
        less = static_cast<std::int32_t>(a) < static_cast<std::int32_t>(b);
        greater = static_cast<std::int32_t>(a) > static_cast<std::int32_t>(b);
    } else {
        less = a < b;
        greater = a > b;
    }
    // The target field comes from the caller, which passes rd >> 2 because the 3-bit field number
    // sits above two unused bits.
    SetCrField(field, (less ? 8 : 0) | (greater ? 4 : 0) | (!less && !greater ? 2 : 0) |
                          ((xer & kSo) ? 1 : 0));
}

bool Core::BranchTaken(unsigned bo, unsigned bi, bool useCtr) {
    bool ctrOk = true;
    // BO 0x4 clear means decrement CTR; BO 0x2 then picks branching on CTR == 0 rather than != 0.
    // With BO 16 and CTR 1, CTR drops to 0 and the branch is not taken.
    if (useCtr && (bo & 4) == 0) {
        --ctr;
        ctrOk = (ctr != 0) != ((bo & 2) != 0);
    }
    // bi counts from CR's most significant bit.
    const bool bit = ((cr >> (31 - bi)) & 1) != 0;
    // BO 0x10 ignores the CR bit; otherwise the bit must equal BO 0x8.
    const bool condOk = (bo & 16) != 0 || bit == ((bo & 8) != 0);
    return ctrOk && condOk;
}

bool Core::TrapIf(unsigned to, std::uint32_t a, std::uint32_t b) {
    const auto sa = static_cast<std::int32_t>(a);
    const auto sb = static_cast<std::int32_t>(b);
    // TO 16/8 test signed less/greater, 4 equality, 2/1 unsigned less/greater. TO 31 always traps,
    // since any pair is signed less, greater or equal.
    const bool trap = ((to & 16) && sa < sb) || ((to & 8) && sa > sb) || ((to & 4) && a == b) ||
                      ((to & 2) && a < b) || ((to & 1) && a > b);
    return trap ? Fault(Trap::Program, kEsrTrap) : true;
}

Core::Result Core::Execute(std::uint32_t word, std::uint32_t at, const std::uint32_t* feed) {
    // The feed word lives only for this call; it is cleared at the end so that later Step calls,
    // which pass nullptr, run without it.
    m_feed = feed != nullptr;
    m_feedValue = feed != nullptr ? *feed : 0;
    // Cleared so that a trap recorded by an earlier call cannot be reported for this instruction.
    m_trap = Trap::None;
    std::uint32_t next = at + 4;
    bool ok = true;
    const unsigned rd = Rd(word);
    const unsigned ra = Ra(word);
    switch (Opcode(word)) {
    case 3:
        ok = TrapIf(rd, First(ra), Simm(word));
        break; // twi
    case 7:
        Set(rd, First(ra) * Simm(word));
        break; // mulli
    case 8: {  // subfic
        // imm - a computed as ~a + imm + 1; CA ends up set exactly when imm >= a as unsigned
        // values.
        const Sum s = Add(~First(ra), Simm(word), 1);
        xer = s.carry ? (xer | kCa) : (xer & ~kCa);
        Set(rd, s.value);
        break;
    }
    case 10:
        // Unsigned compare against the zero-extended immediate, unlike cmpi's sign-extended one.
        Compare(rd >> 2, false, First(ra), Uimm(word));
        break; // cmpli
    case 11:
        Compare(rd >> 2, true, First(ra), Simm(word));
        break; // cmpi
    case 12:
    case 13: { // addic, addic.
        const Sum s = Add(First(ra), Simm(word), 0);
        xer = s.carry ? (xer | kCa) : (xer & ~kCa);
        Set(rd, s.value);
        if (Opcode(word) == 13) {
            SetCr0(s.value);
        }
        break;
    }
    case 14:
        Set(rd, Base(ra) + Simm(word));
        break; // addi
    case 15:
        Set(rd, Base(ra) + (Uimm(word) << 16));
        break; // addis
    case 16: { // bc
        // Low two bits are cleared before sign extension: a field of 0xFFF8 is -8, so a taken bc
        // at 0x1000 goes to 0xFF8.
        const std::uint32_t disp = Simm(word & 0xFFFC);
        const bool taken = BranchTaken(rd, ra, true);
        // LK sets LR to the next address even when the branch is not taken.
        if (word & 1) {
            lr = at + 4;
        }
        if (taken) {
            // AA (word & 2) makes the displacement an absolute address instead of an offset from
            // at.
            next = ((word & 2) ? 0 : at) + disp;
        }
        break;
    }
    case 17:
        // Reported with no ESR flags, so ESR keeps its previous value.
        ok = Fault(Trap::SystemCall);
        break; // sc
    case 18: { // b
        // The 24-bit field ends in two zero bits; bit 25 is the sign, so 0x03FFFFFC becomes
        // 0xFFFFFFFC, a branch back by 4.
        std::uint32_t disp = word & 0x03FFFFFC;
        if (disp & 0x02000000) {
            disp |= 0xFC000000;
        }
        if (word & 1) {
            lr = at + 4;
        }
        next = ((word & 2) ? 0 : at) + disp;
        break;
    }
    case 19:
        ok = ExecOpcode19(word, at, next);
        break;
    case 20:
    case 21:
    case 23: { // rlwimi, rlwinm, rlwnm
        // rlwnm takes the rotate count from the low five bits of gpr[rb]; rlwimi and rlwinm use
        // the immediate in the rb position.
        const unsigned sh = Opcode(word) == 23 ? (gpr[Rb(word)] & 31) : Rb(word);
        const std::uint32_t mask = Mask((word >> 6) & 31, (word >> 1) & 31);
        // rlwinm with sh 8, mb 24, me 31 on 0x12345678: rotated 0x34567812, mask 0xFF, result
        // 0x12.
        const std::uint32_t rotated = std::rotl(First(rd), static_cast<int>(sh));
        std::uint32_t value = rotated & mask;
        if (Opcode(word) == 20) {
            // rlwimi keeps ra's bits outside the mask and inserts the rotated bits under it.
            value |= gpr[ra] & ~mask;
        }
        Set(ra, value);
        if (Rc(word)) {
            SetCr0(value);
        }
        break;
    }
    case 24:
        // In these logical forms the rd field names the source and ra the destination.
        Set(ra, First(rd) | Uimm(word));
        break; // ori
    case 25:
        Set(ra, First(rd) | (Uimm(word) << 16));
        break; // oris
    case 26:
        Set(ra, First(rd) ^ Uimm(word));
        break; // xori
    case 27:
        Set(ra, First(rd) ^ (Uimm(word) << 16));
        break; // xoris
    case 28:   // andi.
        Set(ra, First(rd) & Uimm(word));
        // andi. and andis. always record CR0; they have no Rc bit.
        SetCr0(gpr[ra]);
        break;
    case 29: // andis.
        Set(ra, First(rd) & (Uimm(word) << 16));
        SetCr0(gpr[ra]);
        break;
    case 31:
        ok = ExecOpcode31(word);
        break;
    default:
        // Every other primary opcode goes to the D-form load/store handler, which reports anything
        // it does not recognise as illegal.
        ok = ExecLoadStoreD(word, Opcode(word));
        break;
    }
    m_feed = false;
    if (!ok) {
        return {m_trap, at};
    }
    return {Trap::None, next};
}

bool Core::ExecOpcode19(std::uint32_t word, std::uint32_t at, std::uint32_t& next) {
    const unsigned bt = Rd(word);
    const unsigned ba = Ra(word);
    const unsigned bb = Rb(word);
    // CR bits are counted from the most significant end, as in BranchTaken.
    const auto crBit = [this](unsigned n) { return (cr >> (31 - n)) & 1; };
    // Only the lowest bit of value is used, which is why results such as ~(x | y) on 0/1 inputs
    // work despite their upper bits being set.
    const auto crOp = [&](std::uint32_t value) {
        const std::uint32_t bit = 1u << (31 - bt);
        cr = (value & 1) ? (cr | bit) : (cr & ~bit);
    };
    switch (Xo(word)) {
    case 0: // mcrf
        // Copies the 4-bit field selected by ba >> 2 into the field selected by bt >> 2.
        SetCrField(bt >> 2, (cr >> (28 - 4 * (ba >> 2))) & 0xF);
        return true;
    case 16:    // bclr
    case 528: { // bcctr
        const bool viaCtr = Xo(word) == 528;
        // The target is read before LR is overwritten below, so bclrl branches to the old LR.
        const std::uint32_t target = (viaCtr ? ctr : lr) & ~3u;
        // bcctr passes false because it cannot decrement the register it branches through.
        const bool taken = BranchTaken(bt, ba, !viaCtr);
        if (word & 1) {
            lr = at + 4;
        }
        if (taken) {
            next = target;
        }
        return true;
    }
    case 33:
        crOp(~(crBit(ba) | crBit(bb)));
        return true; // crnor
    case 129:
        crOp(crBit(ba) & ~crBit(bb));
        return true; // crandc
    case 193:
        crOp(crBit(ba) ^ crBit(bb));
        return true; // crxor
    case 225:
        crOp(~(crBit(ba) & crBit(bb)));
        return true; // crnand
    case 257:
        crOp(crBit(ba) & crBit(bb));
        return true; // crand
    case 289:
        crOp(~(crBit(ba) ^ crBit(bb)));
        return true; // creqv
    case 417:
        crOp(crBit(ba) | ~crBit(bb));
        return true; // crorc
    case 449:
        crOp(crBit(ba) | crBit(bb));
        return true; // cror
    case 150:
        return true; // isync
    case 50:         // rfi
    case 51:         // rfci
    case 38: {       // rfmci
        // The three returns are refused in user mode with a privileged-instruction program trap.
        if (msr & msrbit::kPr) {
            return Fault(Trap::Program, kEsrPrivileged);
        }
        const unsigned save =
            Xo(word) == 50 ? spr::kSrr0 : (Xo(word) == 51 ? spr::kCsrr0 : spr::kMcsrr0);
        next = m_spr[save] & ~3u;
        // The saved MSR is read from the SPR numbered one above the chosen save register.
        msr = m_spr[save + 1];
        return true;
    }
    default:
        return Fault(Trap::Program, kEsrIllegal);
    }
}

bool Core::ExecLoadStoreD(std::uint32_t word, unsigned opcode) {
    const unsigned rd = Rd(word);
    const unsigned ra = Ra(word);
    // The effective address is formed once and shared by the load, store and update paths.
    const std::uint32_t address = Base(ra) + Simm(word);
    // Odd opcodes below 46 are the update forms, which write the effective address back to ra.
    const bool update = opcode < 46 && (opcode & 1) != 0;
    std::uint32_t value = 0;
    switch (opcode) {
    case 32: // lwz, lwzu
    case 33:
    case 34: // lbz, lbzu
    case 35:
    case 40: // lhz, lhzu
    case 41:
    case 42: // lha, lhau
    case 43: {
        // Opcodes 32–33 move words, 34–35 bytes and 40–43 halfwords.
        const unsigned size = opcode < 34 ? 4 : (opcode < 36 ? 1 : 2);
        if (!Load(address, size, value)) {
            return false;
        }
        if (opcode >= 42) {
            value = static_cast<std::uint32_t>(static_cast<std::int16_t>(value));
        }
        // ra is written before rd, so when both name the same register the loaded value is what
        // remains.
        if (update) {
            gpr[ra] = address;
        }
        Set(rd, value);
        return true;
    }
    case 36: // stw, stwu
    case 37:
    case 38: // stb, stbu
    case 39:
    case 44: // sth, sthu
    case 45: {
        const unsigned size = opcode < 38 ? 4 : (opcode < 40 ? 1 : 2);
        // The stored value is read straight from gpr[rd].
        if (!Store(address, size, gpr[rd])) {
            return false;
        }
        if (update) {
            Set(ra, address);
        }
        return true;
    }
    case 46: { // lmw: the registers change only once every load has worked
        std::array<std::uint32_t, 32> loaded{};
        // Loads rd through r31 from consecutive words: rd 30 reads address and address + 4.
        for (unsigned r = rd; r < 32; ++r) {
            if (!Load(address + 4 * (r - rd), 4, loaded[r])) {
                return false;
            }
        }
        for (unsigned r = rd; r < 32; ++r) {
            Set(r, loaded[r]);
        }
        return true;
    }
    case 47: // stmw
        // A store that faults partway leaves the earlier words already written.
        for (unsigned r = rd; r < 32; ++r) {
            if (!Store(address + 4 * (r - rd), 4, gpr[r])) {
                return false;
            }
        }
        return true;
    default:
        return Fault(Trap::Program, kEsrIllegal);
    }
}

// Looks xo up in the table. handled tells ExecOpcode31 whether this group owns xo, and the return
// value tells whether the access succeeded.
bool Core::ExecLoadStoreX(std::uint32_t word, unsigned xo, bool& handled) {
    struct Form {
        unsigned xo;
        unsigned size;
        bool store;
        bool update;
        bool algebraic;
        bool reversed;
    };
    static constexpr Form kForms[] = {
        {23, 4, false, false, false, false},  {55, 4, false, true, false, false},  // lwzx lwzux
        {87, 1, false, false, false, false},  {119, 1, false, true, false, false}, // lbzx lbzux
        {279, 2, false, false, false, false}, {311, 2, false, true, false, false}, // lhzx lhzux
        {343, 2, false, false, true, false},  {375, 2, false, true, true, false},  // lhax lhaux
        {151, 4, true, false, false, false},  {183, 4, true, true, false, false},  // stwx stwux
        {215, 1, true, false, false, false},  {247, 1, true, true, false, false},  // stbx stbux
        {407, 2, true, false, false, false},  {439, 2, true, true, false, false},  // sthx sthux
        {534, 4, false, false, false, true},  {790, 2, false, false, false, true}, // lwbrx lhbrx
        {662, 4, true, false, false, true},   {918, 2, true, false, false, true},  // stwbrx sthbrx
        {20, 4, false, false, false, false},  {150, 4, true, false, false, false}, // lwarx stwcx.
    };
    handled = false;
    for (const Form& f : kForms) {
        if (f.xo != xo) {
            continue;
        }
        handled = true;
        const unsigned rd = Rd(word);
        const unsigned ra = Ra(word);
        const std::uint32_t address = Base(ra) + gpr[Rb(word)];
        if (f.store) {
            std::uint32_t value = gpr[rd];
            if (f.reversed) {
                // The halfword form swaps all four bytes and shifts down: 0x0000ABCD becomes
                // 0xCDAB0000, then 0xCDAB.
                value = f.size == 4 ? Swap32(value) : (Swap32(value) >> 16);
            }
            if (!Store(address, f.size, value)) {
                return false;
            }
            if (f.update) {
                Set(ra, address);
            }
            if (xo == 150) { // stwcx. always succeeds: one core, no other masters reserve
                SetCrField(0, 2 | ((xer & kSo) ? 1 : 0));
            }
            return true;
        }
        std::uint32_t value = 0;
        if (!Load(address, f.size, value)) {
            return false;
        }
        if (f.reversed) {
            value = f.size == 4 ? Swap32(value) : (Swap32(value) >> 16);
        }
        if (f.algebraic) {
            value = static_cast<std::uint32_t>(static_cast<std::int16_t>(value));
        }
        if (f.update) {
            // As in the D form, ra is updated before rd is set, so rd wins if they are the same
            // register.
            gpr[ra] = address;
        }
        Set(rd, value);
        return true;
    }
    // No form matched: handled stays false and true means only that nothing faulted.
    return true;
}

bool Core::ExecSprAccess(std::uint32_t word, unsigned xo) {
    const unsigned rd = Rd(word);
    const bool user = (msr & msrbit::kPr) != 0;
    // In user mode only the SPRs whose number has bit 4 clear (XER, LR, CTR, the time base
    // for reading, the user SPRGs) may be moved; every other form here is supervisor only.
    const bool allowed = !user || xo == 19 || xo == 144 || xo == 371 ||
                         ((xo == 339 || xo == 467) && (SprField(word) & 0x10) == 0);
    if (!allowed) {
        return Fault(Trap::Program, kEsrPrivileged);
    }
    switch (xo) {
    case 339: // mfspr
    case 371: // mftb
        // mftb uses the same SPR decode, so it reads the time base derived from bus cycles.
        Set(rd, ReadSpr(SprField(word)));
        return true;
    case 467: { // mtspr
        const std::uint32_t value = First(rd);
        WriteSpr(SprField(word), value);
        // The value moved is also kept in result, as mtmsr does below.
        result = value;
        return true;
    }
    case 83: // mfmsr
        Set(rd, msr);
        return true;
    case 146: // mtmsr
        msr = First(rd);
        result = msr;
        return true;
    case 131: // wrtee
        msr = (msr & ~msrbit::kEe) | (First(rd) & msrbit::kEe);
        return true;
    case 163: // wrteei
        // wrteei takes the bit of the instruction word at MSR[EE]'s position.
        msr = (msr & ~msrbit::kEe) | (word & msrbit::kEe);
        return true;
    case 19: // mfcr
        Set(rd, cr);
        return true;
    case 144: { // mtcrf
        // FXM bit 0x80 selects CR field 0, the top nibble: FXM 0x81 gives mask 0xF000000F.
        const unsigned fxm = (word >> 12) & 0xFF;
        std::uint32_t mask = 0;
        for (unsigned f = 0; f < 8; ++f) {
            if (fxm & (0x80u >> f)) {
                mask |= 0xF0000000u >> (4 * f);
            }
        }
        cr = (cr & ~mask) | (First(rd) & mask);
        return true;
    }
    case 978: { // tlbwe
        const std::uint32_t mas0 = m_spr[spr::kMas0];
        // Only TLB1, selected by MAS0 bits 29..28 == 1, is modelled; any other selection makes
        // tlbwe and tlbre do nothing.
        if (((mas0 >> 28) & 3) == 1) {
            WriteTlb1((mas0 >> 16) & 31, m_spr[spr::kMas1], m_spr[spr::kMas2], m_spr[spr::kMas3]);
        }
        return true;
    }
    case 946: { // tlbre
        const std::uint32_t mas0 = m_spr[spr::kMas0];
        if (((mas0 >> 28) & 3) == 1) {
            const TlbEntry& e = m_tlb[(mas0 >> 16) & 31];
            m_spr[spr::kMas1] = e.mas1;
            m_spr[spr::kMas2] = e.mas2;
            m_spr[spr::kMas3] = e.mas3;
        }
        return true;
    }
    case 914: { // tlbsx
        const std::uint32_t address = Base(Ra(word)) + gpr[Rb(word)];
        // The search space comes from bit 0 of MAS6, not from the MSR.
        const bool space = (m_spr[spr::kMas6] & 1) != 0;
        for (unsigned i = 0; i < m_tlb.size(); ++i) {
            const TlbEntry& e = m_tlb[i];
            if (e.valid && e.space == space && (address & ~e.mask) == e.effective) {
                // A hit on entry 5 loads MAS0 with 0x10050000: TLB1 selected, entry 5.
                m_spr[spr::kMas0] = 0x10000000u | (i << 16);
                m_spr[spr::kMas1] = e.mas1;
                m_spr[spr::kMas2] = e.mas2;
                m_spr[spr::kMas3] = e.mas3;
                return true;
            }
        }
        // A miss only clears MAS1's valid bit; the other MAS registers keep their values.
        m_spr[spr::kMas1] &= ~0x80000000u;
        return true;
    }
    default:
        return Fault(Trap::Program, kEsrIllegal);
    }
}

bool Core::ExecArith31(std::uint32_t word, unsigned xo) {
    const unsigned rd = Rd(word);
    const std::uint32_t a = First(Ra(word));
    const std::uint32_t b = gpr[Rb(word)];
    // xo bit 0x200 is the OE flag; the low nine bits pick the operation, so addo reaches the add
    // case.
    const bool oe = (xo & 0x200) != 0;
    const std::uint32_t ca = (xer & kCa) ? 1 : 0;
    bool setsCarry = false;
    Sum s{0, false, false};
    switch (xo & 0x1FF) {
    case 266:
        s = Add(a, b, 0);
        break; // add
    case 10:
        s = Add(a, b, 0), setsCarry = true;
        break; // addc
    case 138:
        s = Add(a, b, ca), setsCarry = true;
        break; // adde
    case 202:
        s = Add(a, 0, ca), setsCarry = true;
        break; // addze
    case 234:
        s = Add(a, 0xFFFFFFFFu, ca), setsCarry = true;
        break; // addme
    case 40:
        s = Add(~a, b, 1);
        break; // subf
    case 8:
        s = Add(~a, b, 1), setsCarry = true;
        break; // subfc
    case 136:
        s = Add(~a, b, ca), setsCarry = true;
        break; // subfe
    case 200:
        s = Add(~a, 0, ca), setsCarry = true;
        break; // subfze
    case 232:
        s = Add(~a, 0xFFFFFFFFu, ca), setsCarry = true;
        break; // subfme
    case 104:
        // neg overflows only for 0x80000000, whose negation does not fit.
        s = Add(~a, 0, 1), s.overflow = a == 0x80000000u;
        break;  // neg
    case 235: { // mullw
        const std::int64_t p =
            std::int64_t{static_cast<std::int32_t>(a)} * static_cast<std::int32_t>(b);
        s.value = static_cast<std::uint32_t>(p);
        // Overflow when the 64-bit signed product does not survive truncation to 32 bits.
        s.overflow = p != static_cast<std::int32_t>(p);
        break;
    }
    case 459: // divwu
        // Division by zero gives 0 with overflow instead of evaluating the division.
        s.value = b == 0 ? 0 : a / b;
        s.overflow = b == 0;
        break;
    case 491: { // divw
        const auto sa = static_cast<std::int32_t>(a);
        const auto sb = static_cast<std::int32_t>(b);
        // Zero divisors and 0x80000000 / -1 give 0 with overflow, so the C++ division runs only on
        // defined operands.
        s.overflow = sb == 0 || (a == 0x80000000u && sb == -1);
        s.value = s.overflow ? 0 : static_cast<std::uint32_t>(sa / sb);
        break;
    }
    case 11: // mulhwu
        s.value = static_cast<std::uint32_t>((std::uint64_t{a} * b) >> 32);
        break;
    case 75: // mulhw
        s.value = static_cast<std::uint32_t>(
            (std::int64_t{static_cast<std::int32_t>(a)} * static_cast<std::int32_t>(b)) >> 32);
        break;
    default:
        return Fault(Trap::Program, kEsrIllegal);
    }
    // Only the carrying forms touch CA; add, subf, neg and the multiplies and divides leave it
    // alone.
    if (setsCarry) {
        xer = s.carry ? (xer | kCa) : (xer & ~kCa);
    }
    if (oe) {
        // Overflow sets both OV and the sticky SO; no overflow clears only OV, so SO stays set
        // once raised.
        xer = s.overflow ? (xer | kOv | kSo) : (xer & ~kOv);
    }
    Set(rd, s.value);
    if (Rc(word)) {
        SetCr0(s.value);
    }
    return true;
}

bool Core::ExecOpcode31(std::uint32_t word) {
    const unsigned rs = Rd(word);
    const unsigned ra = Ra(word);
    const unsigned rb = Rb(word);
    const unsigned xo = Xo(word);
    // isel is matched on the low five bits of xo alone, since the rest of that field holds the CR
    // bit number it tests.
    if ((xo & 0x1F) == 15) { // isel
        const bool bit = ((cr >> (31 - ((word >> 6) & 31))) & 1) != 0;
        Set(rs, bit ? Base(ra) : gpr[rb]);
        return true;
    }
    bool handled = false;
    // X-form loads and stores are tried before the switch, so their xo values never reach the
    // cases below.
    const bool ok = ExecLoadStoreX(word, xo, handled);
    if (handled) {
        return ok;
    }
    const std::uint32_t s = First(rs);
    const std::uint32_t b = gpr[rb];
    std::uint32_t value = 0;
    switch (xo) {
    case 0:
        Compare(rs >> 2, true, First(ra), b);
        return true; // cmp
    case 32:
        Compare(rs >> 2, false, First(ra), b);
        return true; // cmpl
    case 4:
        return TrapIf(rs, First(ra), b); // tw
    case 28:
        value = s & b;
        break; // and
    case 60:
        value = s & ~b;
        break; // andc
    case 124:
        value = ~(s | b);
        break; // nor
    case 284:
        value = ~(s ^ b);
        break; // eqv
    case 316:
        value = s ^ b;
        break; // xor
    case 412:
        value = s | ~b;
        break; // orc
    case 444:
        value = s | b;
        break; // or
    case 476:
        value = ~(s & b);
        break; // nand
    case 26:
        value = static_cast<std::uint32_t>(std::countl_zero(s));
        break; // cntlzw
    case 922:
        value = static_cast<std::uint32_t>(static_cast<std::int16_t>(s));
        break; // extsh
    case 954:
        value = static_cast<std::uint32_t>(static_cast<std::int8_t>(s));
        break; // extsb
    case 24:
        // The shift amount is six bits; any count from 32 to 63 gives 0: b = 33 clears the result.
        value = (b & 0x20) ? 0 : s << (b & 31);
        break; // slw
    case 536:
        value = (b & 0x20) ? 0 : s >> (b & 31);
        break;  // srw
    case 792:   // sraw
    case 824: { // srawi
        // srawi takes its count from the rb field itself; sraw takes six bits of gpr[rb].
        const unsigned n = xo == 824 ? rb : (b & 0x3F);
        const bool negative = (s & 0x80000000u) != 0;
        bool carry = false;
        if (n >= 32) {
            value = negative ? 0xFFFFFFFFu : 0;
            carry = negative;
        } else {
            value = static_cast<std::uint32_t>(static_cast<std::int32_t>(s) >> n);
            // CA is set only when the value is negative and at least one 1 bit is shifted out:
            // 0xFFFFFFFF shifted by 1 stays -1 with CA set.
            carry = negative && (s & ((1u << n) - 1)) != 0;
        }
        xer = carry ? (xer | kCa) : (xer & ~kCa);
        break;
    }
    // With no caches or other bus masters modelled, these barrier and cache operations do nothing.
    case 598: // sync, msync
    case 854: // mbar
    case 54:  // dcbst
    case 86:  // dcbf
    case 246: // dcbtst
    case 278: // dcbt
    case 982: // icbi
        return true;
    case 566: // tlbsync
    case 786: // tlbivax
    case 470: // dcbi
        // These privileged operations do nothing in supervisor mode and raise a privileged program
        // trap in user mode.
        return (msr & msrbit::kPr) == 0 || Fault(Trap::Program, kEsrPrivileged);
    case 1014: { // dcbz: zeroes the 32-byte line
        // The line is aligned down to 32 bytes and zeroed as eight word stores; a fault partway
        // leaves the earlier words zeroed.
        const std::uint32_t line = (Base(ra) + b) & ~31u;
        for (unsigned i = 0; i < 32; i += 4) {
            if (!Store(line + i, 4, 0)) {
                return false;
            }
        }
        return true;
    }
    default:
        // The SPR, MSR, CR-move and TLB forms go to ExecSprAccess; everything still unmatched is
        // tried as arithmetic, which rejects unknown xo values as illegal.
        if (xo == 339 || xo == 371 || xo == 467 || xo == 83 || xo == 146 || xo == 131 ||
            xo == 163 || xo == 19 || xo == 144 || xo == 978 || xo == 946 || xo == 914) {
            return ExecSprAccess(word, xo);
        }
        return ExecArith31(word, xo);
    }
    // Logical, extend, count and shift results go to ra, with CR0 updated when Rc is set.
    Set(ra, value);
    if (Rc(word)) {
        SetCr0(value);
    }
    return true;
}

} // namespace vrksim
