#include "target/pe_backend.h"

#include "target/cable.h"
#include "target/debugport.h"
#include "target/unitppcnexus.h"

#include <array>

namespace {

constexpr int kMaxChunks = 200;   // queue handles one scan can keep: 3,200 bits
constexpr int kMaxScanWords = 12; // 192 bits as 16-bit words

bool Bound() {
    return bPeDLLLoaded != 0;
}

// One TAP move: performed at once or queued.
void Move(std::uint16_t tms, std::uint8_t clocks, bool queued) {
    if (!Bound())
        return;
    if (queued)
        ptQueueDataExchange16(tms, 0, clocks);
    else
        ptDataExchange16(tms, 0, clocks);
}

// The captured bits of a chunk of `bits` clocks arrive in the top bits of the result.
std::uint16_t AlignChunk(std::uint16_t result, std::int32_t bits) {
    if (bits >= 16)
        return result;
    return static_cast<std::uint16_t>(result >> (16 - bits));
}

std::uint16_t LastChunkTms(std::int32_t bits) {
    return static_cast<std::uint16_t>(1u << (bits - 1));
}

// 32-bit words as the 16-bit words the scan takes, bits 0-15 first.
void SplitWords(const std::uint32_t* words, int count, std::uint16_t* halves) {
    for (int i = 0; i < count; ++i) {
        halves[2 * i] = static_cast<std::uint16_t>(words[i]);
        halves[2 * i + 1] = static_cast<std::uint16_t>(words[i] >> 16);
    }
}

void ShiftWords(bool dataRegister, std::int32_t bits, const std::uint32_t* words, int count,
                bool wait) {
    if (bits <= 0 || bits > 16 * kMaxScanWords)
        return;
    std::array<std::uint16_t, kMaxScanWords> tdi{};
    std::array<std::uint16_t, kMaxScanWords> tdo{};
    SplitWords(words, count, tdi.data());
    pe_shift_scan(dataRegister, bits, tdi.data(), tdo.data(), wait);
}

std::uint32_t CommandStatus(std::uint32_t command) {
    std::array<std::uint16_t, 2> tdi{static_cast<std::uint16_t>(command), 0};
    std::array<std::uint16_t, 2> tdo{};
    pe_shift_scan(false, 10, tdi.data(), tdo.data(), true);
    return tdo[0] & 0x3FFu;
}

} // namespace

void pe_goto_shift_ir(bool queued) {
    Move(0x06, 5, queued);
}

void pe_goto_shift_dr(bool queued) {
    Move(0x02, 4, queued);
}

void pe_exit_to_idle(bool queued) {
    Move(0x01, 2, queued);
}

void pe_tap_reset() {
    Move(0x1F, 5, false);
}

void pe_shift_scan(bool dataRegister, std::int32_t bits, const std::uint16_t* tdi,
                   std::uint16_t* tdo, bool wait) {
    if (!Bound() || bits <= 0 || bits > 16 * kMaxChunks)
        return;
    // Moves are queued unless the cable is the parallel one; chunks are queued on USB.
    const Cable cable = SelectedCable();
    const bool queued = cable != Cable::PeParallel;
    const bool usb = cable == Cable::PeUsb;
    if (dataRegister)
        pe_goto_shift_dr(queued);
    else
        pe_goto_shift_ir(queued);

    std::array<std::int32_t, kMaxChunks> handles{};
    int chunks = 0;
    for (std::int32_t r = bits; r > 0; r -= 16, ++chunks) {
        const bool last = r <= 16;
        const auto tms = last ? LastChunkTms(r) : std::uint16_t{0};
        const auto clocks = static_cast<std::uint8_t>(last ? r : 16);
        if (usb)
            handles[chunks] = ptQueueDataExchange16(tms, tdi[chunks], clocks);
        else
            tdo[chunks] = AlignChunk(ptDataExchange16(tms, tdi[chunks], clocks), r);
    }
    pe_exit_to_idle(queued);

    if (!usb || !wait)
        return;
    ptCheckNumberOfQueuedExchanges();
    ptProcessAllQueuedExchanges();
    std::int32_t r = bits;
    for (int i = 0; i < chunks; ++i, r -= 16)
        tdo[i] = AlignChunk(ptGetExchange16Result(handles[i]), r);
}

// One word (or six for a 192-bit scan) in a 192-bit area of zeros: bits beyond the given
// words shift as zeros, and no scan is longer than the area.
void pe_shift_ir(std::int32_t bits, const std::uint32_t* value, bool wait) {
    ShiftWords(false, bits, value, 1, wait);
}

void pe_shift_dr_in(std::int32_t bits, const std::uint32_t* data, bool wait) {
    ShiftWords(true, bits, data, bits == 192 ? 6 : 1, wait);
}

void pe_shift_dr_out(std::int32_t bits, std::uint32_t* result) {
    if (bits <= 0 || bits > 16 * kMaxScanWords)
        return;
    const std::array<std::uint16_t, kMaxScanWords> tdi{};
    std::array<std::uint16_t, kMaxScanWords> tdo{};
    pe_shift_scan(true, bits, tdi.data(), tdo.data(), true);
    const int words = (bits + 31) / 32;
    for (int i = 0; i < words; ++i)
        result[i] = tdo[2 * i] | (std::uint32_t{tdo[2 * i + 1]} << 16);
}

bool pe_in_debug_mode() {
    return (CommandStatus(DEBUG_CMD_TEST_PE) & DEBUG_STATUS_DEBUG) != 0;
}

std::uint32_t pe_read_debug_status() {
    return CommandStatus(DEBUG_CMD_STATUS);
}

void pe_assert_reset() {
    if (Bound())
        ptSetPinValues(0, 1);
}

void pe_release_reset() {
    if (Bound())
        ptSetPinValues(1, 1);
}

std::int32_t pe_queue_shift_dr16(bool first) {
    if (!Bound())
        return 0;
    if (first) {
        pe_goto_shift_dr(true);
        return ptQueueDataExchange16(0, 0, 16);
    }
    const std::int32_t handle = ptQueueDataExchange16(0x8000, 0, 16);
    pe_exit_to_idle(true);
    return handle;
}

std::uint8_t pe_read_ready_pin() {
    return Bound() ? ptReadReadyPin() : std::uint8_t{0};
}
