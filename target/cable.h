// The operator's cable choice: at most one flag is 1. Every target access tests them in the
// order Macraigor, P&E parallel, P&E USB, and touches no cable when none is set. The Target
// Configuration dialog is their only writer.
#pragma once

#include <cstdint>

extern std::uint8_t bMacraigorWiggler;
extern std::uint8_t bPeWigglerParallel;
extern std::uint8_t bPeWigglerUsb;
