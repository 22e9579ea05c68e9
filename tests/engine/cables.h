// Test support: the three cables the engine can drive, for tests parameterised over them.
#pragma once

#include "target/cable.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

// Parameterised tests print a cable by name.
inline void PrintTo(Cable cable, std::ostream* out) {
    *out << CableName(cable);
}

namespace enginetest {

using ::Cable;
using ::CableName;

// Test parameters print by name.
inline void PrintTo(Cable cable, std::ostream* os) {
    *os << CableName(cable);
}

inline constexpr Cable kAllCables[] = {Cable::Macraigor, Cable::PeParallel, Cable::PeUsb};

inline std::string CableTestName(const ::testing::TestParamInfo<Cable>& info) {
    return CableName(info.param);
}

} // namespace enginetest
