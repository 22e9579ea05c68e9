/*
 * Routes every clock query and every wait through one process-wide atomic Clock pointer, which
 * starts at the real clock. SetClock swaps in another clock. RealClock measures steady time since
 * it was constructed and reads calendar time from time(). ManualClock moves only through Sleep and
 * Advance.
 */
#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

namespace platform {
namespace {

class RealClock final : public Clock {
public:
    std::uint64_t ProcessMilliseconds() override {
        using namespace std::chrono;
        return static_cast<std::uint64_t>(
            duration_cast<milliseconds>(steady_clock::now() - m_start).count());
    }
    std::int64_t CalendarSeconds() override { return static_cast<std::int64_t>(std::time(nullptr)); }
    void Sleep(std::uint32_t milliseconds) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }

private:
    // Set when the static RealClock is built on the first SystemClock call, so the process clock
    // counts from that moment.
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

std::atomic<Clock*>& Current() {
    static std::atomic<Clock*> current{&SystemClock()};
    return current;
}

} // namespace

Clock& SystemClock() {
    static RealClock clock;
    return clock;
}

// Passing null restores the system clock.
Clock* SetClock(Clock* clock) { return Current().exchange(clock ? clock : &SystemClock()); }

std::uint64_t ProcessMilliseconds() { return Current().load()->ProcessMilliseconds(); }
std::int64_t CalendarSeconds() { return Current().load()->CalendarSeconds(); }
void Sleep(std::uint32_t milliseconds) { Current().load()->Sleep(milliseconds); }

std::uint64_t ManualClock::ProcessMilliseconds() { return m_ms.load(); }
// For example, 2500 ms read as 2 calendar seconds.
std::int64_t ManualClock::CalendarSeconds() { return static_cast<std::int64_t>(m_ms.load() / 1000); }
void ManualClock::Sleep(std::uint32_t milliseconds) {
    m_ms.fetch_add(milliseconds);
    // Sleep returns at once, so waits cost no real time; yielding still lets other threads run.
    std::this_thread::yield();
}
void ManualClock::Advance(std::uint64_t milliseconds) { m_ms.fetch_add(milliseconds); }

} // namespace platform
