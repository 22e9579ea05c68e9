// The operator's cable choice: at most one flag is 1. Every target access tests them in the
// order Macraigor, P&E parallel, P&E USB, and touches no cable when none is set. The Target
// Configuration dialog is their only writer in the program.
//
// The flags are read through SelectedCable() and written through SelectCable() only; nothing
// else decodes them.
#pragma once

#include <cstdint>

extern std::uint8_t bMacraigorWiggler;
extern std::uint8_t bPeWigglerParallel;
extern std::uint8_t bPeWigglerUsb;

enum class Cable : std::uint8_t { None, Macraigor, PeParallel, PeUsb };

// The cable the flags choose: the first flag that is set, in the order Macraigor, P&E parallel,
// P&E USB; None when no flag is set.
Cable SelectedCable();

// Sets the flag of `cable` and clears the other two (all three for Cable::None).
void SelectCable(Cable cable);

// Both P&E cables go through the P&E library, `unitppcnexus`.
constexpr bool IsPeCable(Cable cable) {
    return cable == Cable::PeParallel || cable == Cable::PeUsb;
}

constexpr const char* CableName(Cable cable) {
    switch (cable) {
    case Cable::None:
        return "None";
    case Cable::Macraigor:
        return "Macraigor";
    case Cable::PeParallel:
        return "PeParallel";
    case Cable::PeUsb:
        return "PeUsb";
    }
    return "?";
}
