/*
 * Sends CDebugPort's commands, register accesses and data shifts to the back end that the cable
 * flags choose. The back end is looked up again on every call, so a new cable selection applies
 * from the next operation. Commands are 10-bit IR shifts; register data is 32 bits, except the
 * 192-bit CPU scan register. On P&E USB, each operation decides whether its shift waits or stays
 * queued; reads of the debug status and debug mode go straight to the back end.
 */
#include "target/debugport.h"

#include "target/cable.h"
#include "target/macraigor_backend.h"
#include "target/pe_backend.h"
#include "target/unitppcnexus.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace {

// What the debug port calls on a cable: one table per back end, and one with no cable, whose
// shifts do nothing and whose reads give zero. `queues` marks the P&E USB cable, where a scan
// made with `wait` false stays in the library's queue; on every other cable a scan performs at
// once, so it is passed `wait` true.
struct BackEnd {
    void (*shiftIr)(std::int32_t bits, const std::uint32_t* value, bool wait);
    void (*shiftDrIn)(std::int32_t bits, const std::uint32_t* data, bool wait);
    void (*shiftDrOut)(std::int32_t bits, std::uint32_t* result);
    bool (*inDebugMode)();
    std::uint32_t (*readDebugStatus)();
    void (*assertReset)();
    void (*releaseReset)();
    std::int32_t (*queueData16)(bool first);
    bool queues;
};

constexpr BackEnd kNoCable{
    [](std::int32_t, const std::uint32_t*, bool) {},
    [](std::int32_t, const std::uint32_t*, bool) {},
    [](std::int32_t, std::uint32_t*) {},
    [] { return false; },
    [] { return std::uint32_t{0}; },
    [] {},
    [] {},
    [](bool) { return std::int32_t{0}; },
    false,
};

// Macraigor ignores the wait flag and has no queue, and its queueData16 returns handle 0.
constexpr BackEnd kMacraigor{
    [](std::int32_t bits, const std::uint32_t* value, bool) { macraigor_shift_ir(bits, value); },
    [](std::int32_t bits, const std::uint32_t* data, bool) { macraigor_shift_dr_in(bits, data); },
    macraigor_shift_dr_out,
    macraigor_in_debug_mode,
    macraigor_read_debug_status,
    macraigor_assert_reset,
    macraigor_release_reset,
    [](bool) { return std::int32_t{0}; },
    false,
};

constexpr BackEnd kPeParallel{
    pe_shift_ir,      pe_shift_dr_in,       pe_shift_dr_out,
    pe_in_debug_mode, pe_read_debug_status, pe_assert_reset,
    pe_release_reset, pe_queue_shift_dr16,  false,
};

constexpr BackEnd Queued(BackEnd backEnd) {
    backEnd.queues = true;
    return backEnd;
}

// The same functions as the parallel cable; only `queues` differs.
constexpr BackEnd kPeUsb = Queued(kPeParallel);

// kBackEnds is indexed by the Cable value, so this pins that order.
static_assert(static_cast<int>(Cable::None) == 0 && static_cast<int>(Cable::Macraigor) == 1 &&
              static_cast<int>(Cable::PeParallel) == 2 && static_cast<int>(Cable::PeUsb) == 3);
constexpr std::array<const BackEnd*, 4> kBackEnds{&kNoCable, &kMacraigor, &kPeParallel, &kPeUsb};

const BackEnd& Selected() {
    return *kBackEnds[static_cast<std::size_t>(SelectedCable())];
}

constexpr std::int32_t kCommandBits = 10;
constexpr std::int32_t kCpuScanBits = 192;
constexpr std::int32_t kRegisterBits = 32;
// A fixed count of polls with no delay between them.
constexpr int kDebugModePolls = 302;
constexpr std::uint8_t kNexusReadRwd = 0x14;
constexpr int kBurstWords = 8;

std::int32_t RegisterBits(std::uint32_t reg) {
    return reg == DEBUG_REG_CPU_SCAN ? kCpuScanBits : kRegisterBits;
}

// `usbWait` is the wait flag on the queueing cable; every other cable performs at once.
void ShiftCommand(const BackEnd& backEnd, std::uint32_t command, bool usbWait) {
    // A non-queueing back end always receives true, whatever usbWait is.
    backEnd.shiftIr(kCommandBits, &command, !backEnd.queues || usbWait);
}

void ShiftDataIn(const BackEnd& backEnd, std::int32_t bits, const std::uint32_t* data,
                 bool usbWait) {
    backEnd.shiftDrIn(bits, data, !backEnd.queues || usbWait);
}

} // namespace

void CDebugPort::WriteRegister(std::uint32_t reg, const std::uint32_t* data) {
    const BackEnd& backEnd = Selected();
    // On USB the command stays queued and the data shift that follows waits.
    ShiftCommand(backEnd, reg, false);
    ShiftDataIn(backEnd, RegisterBits(reg), data, true);
}

void CDebugPort::ReadRegister(std::uint32_t reg, std::uint32_t* result) {
    const BackEnd& backEnd = Selected();
    ShiftCommand(backEnd, reg | DEBUG_CMD_READ, false);
    // The command is left unwaited; shiftDrOut has no wait flag.
    backEnd.shiftDrOut(RegisterBits(reg), result);
}

void CDebugPort::SelectNexusAccess() {
    ShiftCommand(Selected(), DEBUG_REG_NEXUS_ACCESS, false);
}

void CDebugPort::EnableDebugModule() {
    ShiftCommand(Selected(), DEBUG_REG_ENABLE, true);
}

bool CDebugPort::IsInDebugMode() {
    return Selected().inDebugMode();
}

void CDebugPort::ExecuteAndWait() {
    const BackEnd& backEnd = Selected();
    const std::uint32_t zero = 0;
    ShiftCommand(backEnd, DEBUG_CMD_EXECUTE, false);
    // A 1-bit zero DR shift follows the command, also unwaited. The method then polls up to 302
    // times and returns silently whether or not debug mode was seen.
    ShiftDataIn(backEnd, 1, &zero, false);
    for (int poll = 0; poll < kDebugModePolls; ++poll) {
        if (IsInDebugMode())
            return;
    }
}

void CDebugPort::Resume() {
    const BackEnd& backEnd = Selected();
    const std::uint32_t zero = 0;
    // Both shifts wait, so a resume is never left sitting in the queue.
    ShiftCommand(backEnd, DEBUG_CMD_RESUME, true);
    ShiftDataIn(backEnd, 1, &zero, true);
}

void CDebugPort::AssertReset() {
    Selected().assertReset();
}

void CDebugPort::ReleaseReset() {
    Selected().releaseReset();
}

void CDebugPort::WriteNexusSelect(std::uint8_t select) {
    const std::uint32_t value = select;
    // An 8-bit DR shift, left queued on USB.
    ShiftDataIn(Selected(), 8, &value, false);
}

void CDebugPort::WriteData32(std::uint32_t value, bool flush) {
    ShiftDataIn(Selected(), kRegisterBits, &value, flush);
}

std::uint32_t CDebugPort::ReadData32() {
    std::uint32_t value = 0;
    Selected().shiftDrOut(kRegisterBits, &value);
    return value;
}

std::uint32_t CDebugPort::ReadDebugStatus() {
    return Selected().readDebugStatus();
}

void CDebugPort::ReadNexusBurst8(std::uint32_t* words) {
    // Only the queueing cable does a burst; on any other cable `words` is left untouched.
    if (!Selected().queues)
        return;
    // No bound library, no queue to perform: the words read as zero, like every P&E read.
    if (!bPeDLLLoaded) {
        std::fill_n(words, kBurstWords, 0u);
        return;
    }
    std::int32_t low[kBurstWords];
    std::int32_t high[kBurstWords];
    // Each word queues a read select and then two 16-bit reads, keeping both handles.
    for (int i = 0; i < kBurstWords; ++i) {
        WriteNexusSelect(kNexusReadRwd);
        low[i] = QueueData16(true);
        high[i] = QueueData16(false);
    }
    // One processing performs all 8 selects and 16 reads queued above.
    ptProcessAllQueuedExchanges();
    for (int i = 0; i < kBurstWords; ++i)
        words[i] =
            (std::uint32_t{ptGetExchange16Result(high[i])} << 16) | ptGetExchange16Result(low[i]);
}

std::int32_t CDebugPort::QueueData16(bool first) {
    return Selected().queueData16(first);
}
