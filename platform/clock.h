// Clocks and waits. Everything that measures or waits goes through here, so that tests can
// replace time: with a manual clock, Sleep advances the clock instead of waiting.
#pragma once

#include <atomic>
#include <cstdint>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Process clock in milliseconds since an arbitrary start.
    virtual std::uint64_t ProcessMilliseconds() = 0;
    // Calendar clock in whole seconds.
    virtual std::int64_t CalendarSeconds() = 0;
    virtual void Sleep(std::uint32_t milliseconds) = 0;
};

// The real clock.
Clock& SystemClock();
// The clock in use: the system clock unless a test installed another. Returns the previous.
Clock* SetClock(Clock* clock);

std::uint64_t ProcessMilliseconds();
std::int64_t CalendarSeconds();
void Sleep(std::uint32_t milliseconds);

// A clock that only moves when told to, or when someone sleeps on it. Thread-safe.
class ManualClock : public Clock {
public:
    std::uint64_t ProcessMilliseconds() override;
    std::int64_t CalendarSeconds() override;
    void Sleep(std::uint32_t milliseconds) override;
    void Advance(std::uint64_t milliseconds);

private:
    std::atomic<std::uint64_t> m_ms{0};
};

} // namespace platform
