// Installs a test clock while it lives.
#pragma once

#include "platform/clock.h"

namespace testsupport {

class ClockScope {
public:
    explicit ClockScope(platform::Clock* clock) : m_previous(platform::SetClock(clock)) {}
    ~ClockScope() { platform::SetClock(m_previous); }
    ClockScope(const ClockScope&) = delete;
    ClockScope& operator=(const ClockScope&) = delete;

private:
    platform::Clock* m_previous;
};

} // namespace testsupport
