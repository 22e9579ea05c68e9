/*
 * Models the flash controller's registers and its program and erase sequence over byte vectors for
 * the main array and the shadow row. A bus write to the array (ArrayWrite) records the interlock
 * address and, when programming, fills an 8-byte latch. A later MCR write that sets EHV calls
 * StartOperation, which changes the array at once and only delays DONE by a cycle count. Lock
 * registers and select registers decide which blocks an operation may touch. The clock, faults and
 * counters come through Wiring pointers, so Reset must run before any other call.
 */
#include "sim/flash_controller.h"

#include "sim/parts.h"

#include <algorithm>
#include <limits>

namespace vrksim {
namespace {

// Busy-until value for an operation that never finishes.
constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

// a + b, or "never" when the sum would not fit the cycle counter.
std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) {
    // Comparing b with kNever - a avoids wrapping: a = kNever - 5 and b = 10 give kNever instead
    // of 4.
    return b > kNever - a ? kNever : a + b;
}

// Start offsets of the low blocks plus the end of the last one, so block i spans kLowBounds[i] up
// to kLowBounds[i + 1], e.g. block 2 is 0xC000 bytes long.
constexpr std::array<std::uint32_t, kLowBlocks + 1> kLowBounds{0,       0x4000,  0x10000, 0x1C000,
                                                               0x20000, 0x30000, 0x40000};

// Lock/select bit of the low or mid block holding an address below 0x80000.
std::uint32_t LowMidBit(std::uint32_t address) {
    // Mid blocks take bits 16 and up: kMidBase + kBigBlockSize gives 1 << 17.
    if (address >= kMidBase) {
        return 1u << (16 + (address - kMidBase) / kBigBlockSize);
    }
    // The first upper bound above the address picks the block: 0x18000 is below 0x1C000 at i = 2,
    // giving bit 2.
    for (unsigned i = 0; i < kLowBlocks; ++i) {
        if (address < kLowBounds[i + 1]) {
            return 1u << i;
        }
    }
    // No bit means Locked reports the address as unlocked.
    return 0;
}

} // namespace

// Every lock bit starts set with the lock-enable bit clear, selects start clear, and busyUntil 0
// lets DONE read as set straight away.
void FlashController::Reset(const Wiring& wiring) {
    m_wire = wiring;
    m_mode = 0;
    m_good = false;
    m_busyUntil = 0;
    m_lmlr = kLowMidLockMask;
    m_slmlr = kLowMidLockMask;
    m_hlr = kHighMask;
    m_lmsr = 0;
    m_hsr = 0;
    m_ar = 0;
    m_biu = {};
    m_interlocked = false;
    m_outOfOrder = false;
}

bool FlashController::HasFault(Fault fault) const {
    // The fault word is read through the pointer on each call, so board changes apply at once.
    return (*m_wire.faults & static_cast<std::uint32_t>(fault)) != 0;
}

bool FlashController::Done() const {
    // HighVoltageBusy holds DONE clear whatever the clock says; otherwise DONE sets once the cycle
    // counter reaches m_busyUntil.
    return !HasFault(Fault::HighVoltageBusy) && *m_wire.cycles >= m_busyUntil;
}

std::uint32_t FlashController::ReadRegister(std::uint32_t offset) const {
    switch (offset) {
    case fcreg::kMcr: {
        const bool done = Done();
        // PEG is reported only together with DONE, so a running operation shows neither.
        return m_mode | (done ? mcr::kDone : 0) | (done && m_good ? mcr::kPeg : 0);
    }
    case fcreg::kLmlr:
        return m_lmlr;
    case fcreg::kHlr:
        return m_hlr;
    case fcreg::kSlmlr:
        return m_slmlr;
    case fcreg::kLmsr:
        return m_lmsr;
    case fcreg::kHsr:
        return m_hsr;
    case fcreg::kAr:
        return m_ar;
    case fcreg::kBiu0:
        return m_biu[0];
    case fcreg::kAccessRights:
        return m_biu[1];
    case fcreg::kBiu2:
        return m_biu[2];
    case fcreg::kModuleKind:
        return m_wire.moduleKind;
    default:
        return 0;
    }
}

void FlashController::WriteLock(std::uint32_t& reg, std::uint32_t value, std::uint32_t password,
                                std::uint32_t mask) {
    // The password sets lock-enable and keeps the lock bits; other writes change the bits only
    // after that, replacing them with the masked value while enable stays set. Before the password
    // they are ignored.
    if (value == password) {
        reg |= kLockEnable;
    } else if ((reg & kLockEnable) != 0) {
        reg = kLockEnable | (value & mask);
    }
}

void FlashController::WriteRegister(std::uint32_t offset, std::uint32_t value) {
    switch (offset) {
    case fcreg::kMcr:
        WriteMcr(value);
        break;
    case fcreg::kLmlr:
        WriteLock(m_lmlr, value, kLmlrPassword, kLowMidLockMask);
        break;
    case fcreg::kHlr:
        WriteLock(m_hlr, value, kHlrPassword, kHighMask);
        break;
    case fcreg::kSlmlr:
        WriteLock(m_slmlr, value, kSlmlrPassword, kLowMidLockMask);
        break;
    case fcreg::kLmsr:
        // The shadow bit is masked off; Erase picks the shadow row by interlock address, not by
        // select bits.
        m_lmsr = value & (kLowMidLockMask & ~kShadowLockBit);
        break;
    case fcreg::kHsr:
        m_hsr = value & kHighMask;
        break;
    case fcreg::kBiu0:
        m_biu[0] = value;
        break;
    case fcreg::kAccessRights:
        m_biu[1] = value;
        break;
    case fcreg::kBiu2:
        m_biu[2] = value;
        break;
    default:
        break; // AR, the module kind and reserved words are read only
    }
}

void FlashController::WriteMcr(std::uint32_t value) {
    const std::uint32_t modeBits = mcr::kErs | mcr::kPgm;
    // While EHV is on, only a write that clears it has any effect.
    const bool wasOn = (m_mode & mcr::kEhv) != 0;
    const bool turnOn = (value & mcr::kEhv) != 0;
    if (wasOn) {
        if (!turnOn) {
            if (!Done()) { // high voltage switched off early: the operation is aborted
                m_good = false;
                // Moving busyUntil to now makes DONE read as set at once, with PEG clear.
                m_busyUntil = *m_wire.cycles;
            }
            m_mode &= ~mcr::kEhv;
            m_interlocked = false; // the next array write is a new interlock write
            m_outOfOrder = false;
        }
        return; // ERS and PGM cannot change while the high voltage is on
    }
    // Changing ERS or PGM restarts the sequence, so an interlock write made in the other mode does
    // not count.
    if ((value & modeBits) != (m_mode & modeBits)) {
        m_interlocked = false;
        m_outOfOrder = false;
    }
    m_mode = value & modeBits;
    if (turnOn) {
        m_mode |= mcr::kEhv;
        // StartOperation reads ERS and PGM from m_mode, so m_mode must be updated first.
        StartOperation();
    }
}

bool FlashController::ArrayWrite(std::uint32_t address, unsigned size, std::uint32_t value) {
    if ((m_mode & mcr::kEhv) != 0) {
        return false;
    }
    const std::uint32_t kind = m_mode & (mcr::kErs | mcr::kPgm);
    // Only ERS alone counts as erase; with both ERS and PGM set the PGM check below also fails,
    // giving a bus error.
    if (kind == mcr::kErs) {
        if (m_interlocked) {
            m_outOfOrder = true; // an erase takes exactly one interlock write
        }
        m_interlocked = true;
        m_ar = address;
        return true;
    }
    if (kind != mcr::kPgm) {
        return false;
    }
    // The first program write fixes AR and fills the latch with 0xFF, so bytes never written leave
    // the array unchanged when Program ANDs them in.
    if (!m_interlocked) {
        m_interlocked = true;
        m_ar = address;
        m_latch.fill(0xFF);
    } else if ((address & ~7u) != (m_ar & ~7u)) {
        m_outOfOrder = true; // program data must stay in the interlocked doubleword
        return true;
    }
    // Bytes go big-endian into the latch slots of their addresses: a 4-byte 0x11223344 at 0x104
    // puts 0x11 in latch[4] through 0x44 in latch[7].
    for (unsigned i = 0; i < size; ++i) {
        m_latch[(address + i) & 7] = static_cast<std::uint8_t>(value >> (8 * (size - 1 - i)));
    }
    return true;
}

bool FlashController::Locked(std::uint32_t address) const {
    if (InShadow(address)) {
        // The shadow row has a single lock bit, which either low/mid lock register can set.
        return ((m_lmlr | m_slmlr) & kShadowLockBit) != 0;
    }
    if (address >= kHighBase) {
        // High block n is locked by HLR bit n.
        return (m_hlr & (1u << ((address - kHighBase) / kBigBlockSize))) != 0;
    }
    return ((m_lmlr | m_slmlr) & LowMidBit(address)) != 0;
}

void FlashController::StartOperation() {
    m_busyUntil = *m_wire.cycles;
    const std::uint32_t kind = m_mode & (mcr::kErs | mcr::kPgm);
    // No interlock write, a broken sequence, or both or neither of ERS and PGM all end at once
    // without PEG.
    if (!m_interlocked || m_outOfOrder || (kind != mcr::kErs && kind != mcr::kPgm)) {
        m_good = false; // nothing to do: ends at once without PEG
        return;
    }
    if (kind == mcr::kErs) {
        std::uint64_t cycles = m_wire.config->eraseCycles;
        if (HasFault(Fault::SlowErase)) {
            // SlowErase multiplies the erase time by 1000, saturating to kNever.
            cycles = cycles > kNever / 1000 ? kNever : cycles * 1000;
        }
        m_busyUntil = SaturatingAdd(m_busyUntil, cycles);
        // The array changes now; only DONE and PEG wait for the cycle count.
        m_good = Erase();
        ++m_wire.counters->flashErases;
    } else {
        m_busyUntil = SaturatingAdd(m_busyUntil, m_wire.config->programCycles);
        m_good = Program();
        ++m_wire.counters->flashPrograms;
    }
}

void FlashController::EraseRange(std::vector<std::uint8_t>& array, std::uint32_t offset,
                                 std::uint32_t size) {
    std::fill_n(array.begin() + offset, size, std::uint8_t{0xFF});
}

bool FlashController::Erase() {
    if (HasFault(Fault::EraseFails)) {
        return false;
    }
    // An interlock address in the shadow row erases the whole row and ignores the select
    // registers.
    if (InShadow(m_ar)) {
        if (Locked(m_ar)) {
            return false;
        }
        EraseRange(*m_wire.shadow, 0, static_cast<std::uint32_t>(m_wire.shadow->size()));
        return true;
    }
    bool any = false;
    bool good = true;
    // A locked selected block is left intact but still counts as selected, so the other selected
    // blocks are erased and PEG comes back clear.
    const auto eraseBlock = [&](std::uint32_t start, std::uint32_t size) {
        any = true;
        if (Locked(start)) {
            good = false;
        } else {
            EraseRange(*m_wire.flash, start, size);
        }
    };
    for (unsigned i = 0; i < kLowBlocks; ++i) {
        if ((m_lmsr & (1u << i)) != 0) {
            eraseBlock(kLowBounds[i], kLowBounds[i + 1] - kLowBounds[i]);
        }
    }
    for (unsigned i = 0; i < kMidBlocks; ++i) {
        if ((m_lmsr & (1u << (16 + i))) != 0) {
            eraseBlock(kMidBase + i * kBigBlockSize, kBigBlockSize);
        }
    }
    for (unsigned i = 0; i < m_wire.highBlocks; ++i) {
        if ((m_hsr & (1u << i)) != 0) {
            eraseBlock(kHighBase + i * kBigBlockSize, kBigBlockSize);
        }
    }
    // With no block selected nothing is erased and PEG stays clear.
    return any && good;
}

bool FlashController::Program() {
    if (HasFault(Fault::ProgramFails) || Locked(m_ar)) {
        return false;
    }
    // Only AR's doubleword is written, and ANDing can only clear bits: latch 0xF0 over 0x3C leaves
    // 0x30.
    const std::uint32_t doubleword = m_ar & ~7u;
    std::vector<std::uint8_t>& array = InShadow(m_ar) ? *m_wire.shadow : *m_wire.flash;
    // Shadow addresses are made relative to the start of the shadow vector.
    const std::uint32_t offset = InShadow(m_ar) ? doubleword - m_wire.shadowBase : doubleword;
    for (unsigned i = 0; i < 8; ++i) {
        array[offset + i] &= m_latch[i];
    }
    return true;
}

} // namespace vrksim
