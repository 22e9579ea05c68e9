/*
 * Each call copies its word arguments into zeroed local byte buffers and makes one jtagio_scan_io
 * call on register 0 (instruction) or 1 (data). Only the capturing data scan copies captured bytes
 * back into words. Debug status comes from a 10-bit instruction scan of a command, with the
 * capture masked to 10 bits. No state is kept between calls.
 */
#include "target/macraigor_backend.h"

#include "target/debugport.h"
#include "target/jtagio.h"

#include <array>

namespace {

constexpr std::uint8_t kInstructionRegister = 0;
constexpr std::uint8_t kDataRegister = 1;
constexpr std::uint8_t kRunTestIdle = JTAG_STATE_RUN_TEST_IDLE;
constexpr std::uint8_t kResetPin = 0;
constexpr std::int32_t kMaxDataBits = 192;
// The area is 24 bytes, and both scan buffers use this size so that a 192-bit scan fits.
constexpr std::size_t kAreaBytes = kMaxDataBits / 8;

// 32-bit words as bytes, least significant byte first.
void ToBytes(const std::uint32_t* words, int count, std::uint8_t* bytes) {
    // For example, word 0x12345678 becomes bytes 78 56 34 12.
    for (int w = 0; w < count; ++w)
        for (int b = 0; b < 4; ++b)
            bytes[4 * w + b] = static_cast<std::uint8_t>(words[w] >> (8 * b));
}

std::uint32_t WordFromBytes(const std::uint8_t* bytes) {
    return bytes[0] | (std::uint32_t{bytes[1]} << 8) | (std::uint32_t{bytes[2]} << 16) |
           (std::uint32_t{bytes[3]} << 24);
}

std::uint32_t CommandStatus(std::uint32_t command) {
    std::array<std::uint8_t, 4> out{};
    std::array<std::uint8_t, 2> in{};
    ToBytes(&command, 1, out.data());
    jtagio_scan_io(kInstructionRegister, 10, out.data(), in.data(), kRunTestIdle);
    // Only 10 bits are captured, in in[0] and the low two bits of in[1]. For example, bytes 0xFF
    // and 0x07 combine to 0x7FF, which masks to 0x3FF.
    return (in[0] | (std::uint32_t{in[1]} << 8)) & 0x3FFu;
}

} // namespace

void macraigor_shift_ir(std::int32_t bits, const std::uint32_t* value) {
    if (bits <= 0 || bits > 16)
        return;
    std::array<std::uint8_t, 4> out{};
    std::array<std::uint8_t, 2> in{};
    ToBytes(value, 1, out.data());
    jtagio_scan_io(kInstructionRegister, static_cast<std::uint16_t>(bits), out.data(), in.data(),
                   kRunTestIdle);
}

void macraigor_shift_dr_in(std::int32_t bits, const std::uint32_t* data) {
    // Lengths 33 to 191 are refused, as is anything over 192.
    if (bits <= 0 || (bits > 32 && bits != kMaxDataBits))
        return;
    std::array<std::uint8_t, kAreaBytes> out{};
    std::array<std::uint8_t, kAreaBytes> in{};
    ToBytes(data, bits == kMaxDataBits ? 6 : 1, out.data());
    jtagio_scan_io(kDataRegister, static_cast<std::uint16_t>(bits), out.data(), in.data(),
                   kRunTestIdle);
}

void macraigor_shift_dr_out(std::int32_t bits, std::uint32_t* result) {
    if (bits <= 0 || bits > kMaxDataBits)
        return;
    // The word count rounds up: 33 bits give 2 words and 192 bits give 6, so result must have room
    // for that many.
    const int words = (bits + 31) / 32;
    std::array<std::uint8_t, kAreaBytes> out{};
    std::array<std::uint8_t, kAreaBytes> in{};
    jtagio_scan_io(kDataRegister, static_cast<std::uint16_t>(bits), out.data(), in.data(),
                   kRunTestIdle);
    for (int w = 0; w < words; ++w)
        result[w] = WordFromBytes(&in[4 * static_cast<std::size_t>(w)]);
}

bool macraigor_in_debug_mode() {
    return (CommandStatus(DEBUG_CMD_STATUS) & DEBUG_STATUS_DEBUG) != 0;
}

std::uint32_t macraigor_read_debug_status() {
    return CommandStatus(DEBUG_CMD_STATUS);
}

void macraigor_assert_reset() {
    jtagio_write_pin(kResetPin, 1);
}

void macraigor_release_reset() {
    jtagio_write_pin(kResetPin, 0);
}

void macraigor_reset_tap() {
    jtagio_reset_tap(0, 1);
}
