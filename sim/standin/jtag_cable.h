// The working of the stand-in Macraigor libraries, shared by both export-name sets: a cable
// that walks the simulated board's TAP itself and keeps its own belief of the TAP state.
#pragma once

#include <cstdint>

namespace standin {

// Prepares the cable: five TMS-high clocks, so that the TAP and the library's belief are in
// Test-Logic-Reset.
void JtagInitialize(std::uint16_t port, std::int32_t speed);
// Moves to a state code (0 Test-Logic-Reset, 1 Run-Test/Idle, 2 Pause-DR, 3 Pause-IR,
// 4 Shift-DR, 5 Shift-IR) along the shortest TMS path, TDI held at 0.
void JtagStateMove(std::uint8_t state);
// Register 0: instruction register, else data register. Shifts `bits` bits of `out` (byte 0
// first, bit 0 first), stores TDO in `in` the same way and leaves for `finalState` with the
// last bit.
void JtagScanIo(std::uint8_t reg, std::uint16_t bits, const std::uint8_t* out, std::uint8_t* in,
                std::uint8_t finalState);
// Level 1 drives the pin active; pin 0 is the target reset line.
void JtagWritePin(std::uint8_t level, std::uint8_t pin);

} // namespace standin
