// Saves the operator's cable choice (the three cable flags) and restores it when it goes.
#pragma once

#include "target/cable.h"

#include <cstdint>

namespace testsupport {

// Restores the flags exactly as they were, a mixture of several set flags included. It changes
// nothing on construction: the test selects what it needs.
class CableChoiceGuard {
public:
    CableChoiceGuard()
        : m_macraigorWiggler(bMacraigorWiggler), m_peWigglerParallel(bPeWigglerParallel),
          m_peWigglerUsb(bPeWigglerUsb) {}
    ~CableChoiceGuard() {
        bMacraigorWiggler = m_macraigorWiggler;
        bPeWigglerParallel = m_peWigglerParallel;
        bPeWigglerUsb = m_peWigglerUsb;
    }
    CableChoiceGuard(const CableChoiceGuard&) = delete;
    CableChoiceGuard& operator=(const CableChoiceGuard&) = delete;

private:
    std::uint8_t m_macraigorWiggler;
    std::uint8_t m_peWigglerParallel;
    std::uint8_t m_peWigglerUsb;
};

} // namespace testsupport
