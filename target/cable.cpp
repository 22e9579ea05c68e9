#include "target/cable.h"

std::uint8_t bMacraigorWiggler = 0;
std::uint8_t bPeWigglerParallel = 0;
std::uint8_t bPeWigglerUsb = 0;
