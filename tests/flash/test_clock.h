// A test clock for the algorithm runs: counts the calendar reads, tells when the first one
// (the run's start time) happened and can act at that moment or at any later read, and can
// step every later read by a fixed number of seconds, so that a time limit passes without
// any waiting.
#pragma once

#include "platform/clock.h"

#include <atomic>
#include <functional>

namespace flashtest {

class WatchingClock : public platform::ManualClock {
public:
    std::int64_t CalendarSeconds() override {
        const int read = ++reads;
        if (read == 1) {
            started = true;
            if (onStart)
                onStart();
        } else if (onLaterRead) {
            onLaterRead();
        }
        return ManualClock::CalendarSeconds() + stepSeconds * (read - 1);
    }

    std::atomic<int> reads{0};
    std::atomic<bool> started{false};
    std::function<void()> onStart;     // runs inside the first read
    std::function<void()> onLaterRead; // runs inside every later read
    int stepSeconds = 0;
};

} // namespace flashtest
