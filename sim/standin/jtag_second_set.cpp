// Stand-in for jtag_usb and jtag_pci: the second name set. Only Jtag_InitializeController,
// Jtag_StateMove, Jtag_ScanIO and Jtag_WritePin do something.
#include "sim/standin/jtag_cable.h"
#include "sim/standin/standin_exports.h"

STANDIN_API void Jtag_InitializeController(std::uint16_t port, std::int32_t speed) {
    standin::JtagInitialize(port, speed);
}

STANDIN_API void Jtag_StateMove(std::uint8_t state) {
    standin::JtagStateMove(state);
}

STANDIN_API void Jtag_ScanIO(std::uint8_t reg, std::uint16_t bits, std::uint8_t* out,
                             std::uint8_t* in, std::uint8_t finalState) {
    standin::JtagScanIo(reg, bits, out, in, finalState);
}

STANDIN_API void Jtag_WritePin(std::uint8_t level, std::uint8_t pin) {
    standin::JtagWritePin(level, pin);
}
