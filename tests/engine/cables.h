// Test support: the three cables the engine can drive, for tests parameterised over them.
#pragma once

#include "target/cable.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace enginetest {

enum class Cable { Macraigor, PeParallel, PeUsb };

inline const char* CableName(Cable cable) {
    switch (cable) {
    case Cable::Macraigor:
        return "Macraigor";
    case Cable::PeParallel:
        return "PeParallel";
    case Cable::PeUsb:
        return "PeUsb";
    }
    return "?";
}

// Test parameters print by name.
inline void PrintTo(Cable cable, std::ostream* os) {
    *os << CableName(cable);
}

inline constexpr Cable kAllCables[] = {Cable::Macraigor, Cable::PeParallel, Cable::PeUsb};

// Sets the three cable-selection flags for the cable.
inline void SelectCableFlags(Cable cable) {
    bMacraigorWiggler = cable == Cable::Macraigor ? 1 : 0;
    bPeWigglerParallel = cable == Cable::PeParallel ? 1 : 0;
    bPeWigglerUsb = cable == Cable::PeUsb ? 1 : 0;
}

inline std::string CableTestName(const ::testing::TestParamInfo<Cable>& info) {
    return CableName(info.param);
}

} // namespace enginetest
