// Stand-in for jtag_wig: the first name set, with scan_only and the last four names. Only
// init_jtag_controller, state_move, scan_io and write_pin do something.
#include "sim/standin/jtag_cable.h"
#include "sim/standin/standin_exports.h"

STANDIN_API void init_jtag_controller(std::uint16_t port, std::int32_t speed) {
    standin::JtagInitialize(port, speed);
}

STANDIN_API void state_move(std::uint8_t state) {
    standin::JtagStateMove(state);
}

STANDIN_API void scan_io(std::uint8_t reg, std::uint16_t bits, std::uint8_t* out, std::uint8_t* in,
                         std::uint8_t finalState) {
    standin::JtagScanIo(reg, bits, out, in, finalState);
}

STANDIN_API void write_pin(std::uint8_t level, std::uint8_t pin) {
    standin::JtagWritePin(level, pin);
}
