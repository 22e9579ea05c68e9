/*
 * Keeps the cable choice as three byte flags; SelectCable writes them one-hot, and SelectedCable
 * reads them back in priority order.
 */
#include "target/cable.h"

std::uint8_t bMacraigorWiggler = 0;
std::uint8_t bPeWigglerParallel = 0;
std::uint8_t bPeWigglerUsb = 0;

// If more than one flag is set, Macraigor wins over parallel, and parallel over USB.
Cable SelectedCable() {
    if (bMacraigorWiggler != 0)
        return Cable::Macraigor;
    if (bPeWigglerParallel != 0)
        return Cable::PeParallel;
    if (bPeWigglerUsb != 0)
        return Cable::PeUsb;
    return Cable::None;
}

void SelectCable(Cable cable) {
    bMacraigorWiggler = cable == Cable::Macraigor ? 1 : 0;
    bPeWigglerParallel = cable == Cable::PeParallel ? 1 : 0;
    bPeWigglerUsb = cable == Cable::PeUsb ? 1 : 0;
}
