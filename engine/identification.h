// The main window's sequences around the engine, shared with the tests and the bench:
// opening the chosen cable, the identification that precedes Connect, and the shutdown.
#pragma once

#include <cstdint>

class CFlashProgrammer;

// Opens the cable that the cable flags choose, in the order Macraigor, P&E parallel, P&E USB;
// with no flag set it opens nothing.
void OpenSelectedCable(CFlashProgrammer& engine);

// The identification before Connect: walks the TAP to Run-Test/Idle, reads the IDCODE and
// builds the flash layout of the part code the IDCODE alone gives (the VRK8124's for an
// IDCODE outside the table), with every known-blank mark cleared. A previous layout is
// freed first. Returns the IDCODE.
std::uint32_t IdentifyTarget(CFlashProgrammer& engine);

// IdentifyTarget, then the engine's Connect; the IDCODE goes to *idcode. Returns Connect's
// result.
std::int32_t IdentifyAndConnect(CFlashProgrammer& engine, std::uint32_t* idcode);

// The Connect results that leave the operation buttons disabled (102 to 105).
bool ConnectFailed(std::int32_t result);

// The shutdown between the engine's deletion and the target description's: frees the flash
// layout, then closes the P&E port (a P&E cable with its library bound). The Macraigor cable
// and both libraries stay as they are.
void CloseTarget();
