#include "target/debugport.h"

#include "target/cable.h"
#include "target/macraigor_backend.h"
#include "target/pe_backend.h"
#include "target/unitppcnexus.h"

#include <algorithm>

namespace {

enum class Cable { None, Macraigor, PeParallel, PeUsb };

// The first flag that is set decides, in the order Macraigor, P&E parallel, P&E USB.
Cable SelectedCable() {
    if (bMacraigorWiggler)
        return Cable::Macraigor;
    if (bPeWigglerParallel)
        return Cable::PeParallel;
    if (bPeWigglerUsb)
        return Cable::PeUsb;
    return Cable::None;
}

constexpr std::int32_t kCommandBits = 10;
constexpr std::int32_t kCpuScanBits = 192;
constexpr std::int32_t kRegisterBits = 32;
constexpr int kDebugModePolls = 302;
constexpr std::uint8_t kNexusReadRwd = 0x14;
constexpr int kBurstWords = 8;

std::int32_t RegisterBits(std::uint32_t reg) {
    return reg == DEBUG_REG_CPU_SCAN ? kCpuScanBits : kRegisterBits;
}

// One command scan. On the P&E cables, `usbWait` is the wait flag on USB; the parallel cable
// always performs at once.
void ShiftCommand(Cable cable, std::uint32_t command, bool usbWait) {
    switch (cable) {
    case Cable::Macraigor:
        macraigor_shift_ir(kCommandBits, &command);
        break;
    case Cable::PeParallel:
        pe_shift_ir(kCommandBits, &command, true);
        break;
    case Cable::PeUsb:
        pe_shift_ir(kCommandBits, &command, usbWait);
        break;
    case Cable::None:
        break;
    }
}

void ShiftDataIn(Cable cable, std::int32_t bits, const std::uint32_t* data, bool usbWait) {
    switch (cable) {
    case Cable::Macraigor:
        macraigor_shift_dr_in(bits, data);
        break;
    case Cable::PeParallel:
        pe_shift_dr_in(bits, data, true);
        break;
    case Cable::PeUsb:
        pe_shift_dr_in(bits, data, usbWait);
        break;
    case Cable::None:
        break;
    }
}

void ShiftDataOut(Cable cable, std::int32_t bits, std::uint32_t* result) {
    if (cable == Cable::Macraigor)
        macraigor_shift_dr_out(bits, result);
    else if (cable != Cable::None)
        pe_shift_dr_out(bits, result);
}

} // namespace

void CDebugPort::WriteRegister(std::uint32_t reg, const std::uint32_t* data) {
    const Cable cable = SelectedCable();
    ShiftCommand(cable, reg, false);
    ShiftDataIn(cable, RegisterBits(reg), data, true);
}

void CDebugPort::ReadRegister(std::uint32_t reg, std::uint32_t* result) {
    const Cable cable = SelectedCable();
    ShiftCommand(cable, reg | DEBUG_CMD_READ, false);
    ShiftDataOut(cable, RegisterBits(reg), result);
}

void CDebugPort::SelectNexusAccess() {
    ShiftCommand(SelectedCable(), DEBUG_REG_NEXUS_ACCESS, false);
}

void CDebugPort::EnableDebugModule() {
    ShiftCommand(SelectedCable(), DEBUG_REG_ENABLE, true);
}

bool CDebugPort::IsInDebugMode() {
    switch (SelectedCable()) {
    case Cable::Macraigor:
        return macraigor_in_debug_mode();
    case Cable::PeParallel:
    case Cable::PeUsb:
        return pe_in_debug_mode();
    case Cable::None:
        break;
    }
    return false;
}

void CDebugPort::ExecuteAndWait() {
    const Cable cable = SelectedCable();
    const std::uint32_t zero = 0;
    ShiftCommand(cable, DEBUG_CMD_EXECUTE, false);
    ShiftDataIn(cable, 1, &zero, false);
    for (int poll = 0; poll < kDebugModePolls; ++poll) {
        if (IsInDebugMode())
            return;
    }
}

void CDebugPort::Resume() {
    const Cable cable = SelectedCable();
    const std::uint32_t zero = 0;
    ShiftCommand(cable, DEBUG_CMD_RESUME, true);
    ShiftDataIn(cable, 1, &zero, true);
}

void CDebugPort::AssertReset() {
    switch (SelectedCable()) {
    case Cable::Macraigor:
        macraigor_assert_reset();
        break;
    case Cable::PeParallel:
    case Cable::PeUsb:
        pe_assert_reset();
        break;
    case Cable::None:
        break;
    }
}

void CDebugPort::ReleaseReset() {
    switch (SelectedCable()) {
    case Cable::Macraigor:
        macraigor_release_reset();
        break;
    case Cable::PeParallel:
    case Cable::PeUsb:
        pe_release_reset();
        break;
    case Cable::None:
        break;
    }
}

void CDebugPort::WriteNexusSelect(std::uint8_t select) {
    const std::uint32_t value = select;
    ShiftDataIn(SelectedCable(), 8, &value, false);
}

void CDebugPort::WriteData32(std::uint32_t value, bool flush) {
    ShiftDataIn(SelectedCable(), kRegisterBits, &value, flush);
}

std::uint32_t CDebugPort::ReadData32() {
    std::uint32_t value = 0;
    ShiftDataOut(SelectedCable(), kRegisterBits, &value);
    return value;
}

std::uint32_t CDebugPort::ReadDebugStatus() {
    switch (SelectedCable()) {
    case Cable::Macraigor:
        return macraigor_read_debug_status();
    case Cable::PeParallel:
    case Cable::PeUsb:
        return pe_read_debug_status();
    case Cable::None:
        break;
    }
    return 0;
}

void CDebugPort::ReadNexusBurst8(std::uint32_t* words) {
    if (SelectedCable() != Cable::PeUsb)
        return;
    // No bound library, no queue to perform: the words read as zero, like every P&E read.
    if (!bPeDLLLoaded) {
        std::fill_n(words, kBurstWords, 0u);
        return;
    }
    std::int32_t low[kBurstWords];
    std::int32_t high[kBurstWords];
    for (int i = 0; i < kBurstWords; ++i) {
        WriteNexusSelect(kNexusReadRwd);
        low[i] = QueueData16(true);
        high[i] = QueueData16(false);
    }
    ptProcessAllQueuedExchanges();
    for (int i = 0; i < kBurstWords; ++i)
        words[i] =
            (std::uint32_t{ptGetExchange16Result(high[i])} << 16) | ptGetExchange16Result(low[i]);
}

std::int32_t CDebugPort::QueueData16(bool first) {
    const Cable cable = SelectedCable();
    if (cable != Cable::PeParallel && cable != Cable::PeUsb)
        return 0;
    return pe_queue_shift_dr16(first);
}
