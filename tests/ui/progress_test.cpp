// The progress-timing thread: phase timing on a scripted clock, the time-outs, the lines on
// success, the finish rules and the activity popup.
#include "platform/clock.h"
#include "platform/render/operator.h"
#include "res/install.h"
#include "tests/support/activity_capture.h"
#include "tests/support/clock_scope.h"
#include "tests/support/ui_globals.h"
#include "ui/activitydlg.h"
#include "ui/uithread.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A clock for the progress thread alone. Its readings follow a script (the last one repeats)
// or, without one, move only when the thread sleeps; hooks let a test act at a given reading
// or tick, on the progress thread itself, so that every step is deterministic. Other threads
// read the current value without taking from the script.
class ScriptClock : public platform::Clock {
public:
    // Only the followed thread consumes readings, and the last one stays in m_now. For example,
    // after Script({0, 5000}) that thread reads 0, then 5000 on every later call. The hook is
    // copied under the lock and called after releasing it, so a hook can post messages or read the
    // clock again without taking the non-recursive mutex twice.
    std::uint64_t ProcessMilliseconds() override {
        std::function<void(std::uint64_t)> hook;
        std::uint64_t value = 0;
        {
            std::lock_guard lock(m_mutex);
            if (platform::GetCurrentThreadId() == m_thread && !m_readings.empty()) {
                m_now = m_readings.front();
                m_readings.pop_front();
            }
            value = m_now;
            if (platform::GetCurrentThreadId() == m_thread)
                hook = onRead;
        }
        if (hook)
            hook(value);
        return value;
    }
    // Always 0; only the millisecond clock matters to these tests.
    std::int64_t CalendarSeconds() override { return 0; }
    // Other threads sleep a real millisecond and leave the tick count alone. On the progress
    // thread, each wait counts a tick and runs onTick without the lock held. Time moves by the
    // requested amount only in AdvanceOnSleep mode, and only once the script is used up.
    void Sleep(std::uint32_t milliseconds) override {
        if (platform::GetCurrentThreadId() != m_thread) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return;
        }
        const int tick = ++m_ticks;
        if (onTick)
            onTick(tick);
        std::lock_guard lock(m_mutex);
        if (m_advanceOnSleep && m_readings.empty())
            m_now += milliseconds;
    }

    // Replaces any readings still pending; set it before the messages that make the thread read
    // the clock.
    void Script(std::initializer_list<std::uint64_t> readings) {
        std::lock_guard lock(m_mutex);
        m_readings.assign(readings);
    }
    void AdvanceOnSleep() { m_advanceOnSleep = true; }
    // Until a thread is followed (id 0), no thread consumes readings or fires hooks.
    void Follow(platform::ThreadId thread) { m_thread = thread; }
    int Ticks() const { return m_ticks; }

    std::function<void(std::uint64_t)> onRead; // on the progress thread, after each reading
    std::function<void(int)> onTick;           // on the progress thread, at each wait

private:
    std::mutex m_mutex;
    std::deque<std::uint64_t> m_readings;
    std::uint64_t m_now = 0;
    std::atomic<platform::ThreadId> m_thread{0};
    // Never reset, so a second Start in the same test continues the count and the number passed to
    // onTick.
    std::atomic<int> m_ticks{0};
    std::atomic<bool> m_advanceOnSleep{false};
};

// The popup's texts at one moment.
struct PopupTexts {
    // Captured from the popup's edit fields and its visibility.
    std::string activity, seconds, minutes, totalLabel, totalSeconds, totalMinutes;
    bool visible = false;
};

// Reads the popup's windows, so it must run on the progress thread, as the hooks do.
PopupTexts ReadPopup(const CActivityDlg& popup) {
    return {popup.m_editActivity.GetWindowText(),     popup.m_editSeconds.GetWindowText(),
            popup.m_editMinutes.GetWindowText(),      popup.m_editTotalLabel.GetWindowText(),
            popup.m_editTotalSeconds.GetWindowText(), popup.m_editTotalMinutes.GetWindowText(),
            popup.IsWindowVisible() != FALSE};
}

class ProgressThreadTest : public ::testing::Test {
protected:
    // The time-out flags are globals shared with the thread, so each test starts with both
    // cleared.
    void SetUp() override {
        res::InstallResources();
        bEraseTimeout = false;
        bProgramTimeout = false;
    }

    // Starts a progress thread that the clock follows.
    void Start() {
        // The clock follows the new thread only after CreateThread returns. Readings taken before
        // that do not consume the script, so tests post their start message only after Start.
        m_thread = new CUIThread;
        ASSERT_TRUE(m_thread->CreateThread());
        m_id = m_thread->m_nThreadID;
        m_handle = m_thread->m_hThread;
        m_clock.Follow(m_id);
    }
    void Post(std::uint32_t message, int parameter) {
        // The int parameter travels as the WPARAM; lParam is unused.
        platform::PostThreadMessage(m_id, message, static_cast<WPARAM>(parameter), 0);
    }
    // Waits for the thread's end (the safety limit only guards a broken test).
    bool Ended() {
        // WaitUntil returns false if its limit passes, and the ASSERT on Ended() reports that.
        return m_operator.WaitUntil([&] { return m_handle->Finished(); });
    }
    // The popup of the running thread; only for hooks, which run on the progress thread.
    CActivityDlg* Popup() const { return m_thread->m_pActivityDlg; }

    testsupport::UiGlobalsGuard m_globals; // restored after the thread has ended
    platform::render::ScriptedOperator m_operator;
    ScriptClock m_clock;
    // Declared after m_clock, so the scope ends while the clock still exists.
    testsupport::ClockScope m_clockScope{&m_clock};
    testsupport::ActivityCapture m_activity;
    CUIThread* m_thread = nullptr;
    platform::ThreadId m_id = 0;
    platform::ThreadHandle m_handle;
};

// ---- Time texts ----

TEST(TimeLines, PhaseLinesUseTheMinutesFormFromSixtySeconds) {
    // Under 60 s a phase line uses seconds with one decimal; from 60 s on it uses "N minutes and S
    // seconds". The cases also show that 3.25 prints as 3.2, and that a parse has its own wording.
    EXPECT_EQ(PhaseTimeLine(OPERATION_ERASE, 59.9), "Erase performed in 59.9 seconds.");
    EXPECT_EQ(PhaseTimeLine(OPERATION_ERASE, 60.0),
              "Erase performed in 1 minutes and 0.0 seconds.");
    EXPECT_EQ(PhaseTimeLine(OPERATION_PROGRAM, 125.3),
              "Program performed in 2 minutes and 5.3 seconds.");
    EXPECT_EQ(PhaseTimeLine(OPERATION_VERIFY, 0.0), "Verify performed in 0.0 seconds.");
    EXPECT_EQ(PhaseTimeLine(OPERATION_UPLOAD, 3.25), "Upload performed in 3.2 seconds.");
    EXPECT_EQ(PhaseTimeLine(OPERATION_PARSE, 0.4), "Parsed file in 0.4 seconds.");
}

// The minute is chosen after rounding to one decimal. 59.96 rounds to 60.0 and so reads as 1
// minute and 0.0 seconds; 179.99 reads as 3 minutes.
TEST(TimeLines, ATimeJustUnderAMinuteReadsAsTheNextMinute) {
    EXPECT_EQ(PhaseTimeLine(OPERATION_ERASE, 59.96),
              "Erase performed in 1 minutes and 0.0 seconds.");
    EXPECT_EQ(PhaseTimeLine(OPERATION_ERASE, 119.96),
              "Erase performed in 2 minutes and 0.0 seconds.");
    EXPECT_EQ(TotalTimeLine(179.99), "Total time is 3 minutes and 0.0 seconds.");
}

// Even 42 s is shown as 0 minutes and 42.0 seconds.
TEST(TimeLines, TotalLineAlwaysHasTheMinutesForm) {
    EXPECT_EQ(TotalTimeLine(42.0), "Total time is 0 minutes and 42.0 seconds.");
    EXPECT_EQ(TotalTimeLine(60.0), "Total time is 1 minutes and 0.0 seconds.");
    EXPECT_EQ(TotalTimeLine(125.3), "Total time is 2 minutes and 5.3 seconds.");
}

TEST(TimeLines, SecondsWithinMinute) {
    // The remainder within the minute: 125.3 gives 5.3, checked to within 1e-9 because of
    // floating-point error, and exactly 60.0 gives 0.0.
    EXPECT_DOUBLE_EQ(CUIThread::SecondsWithinMinute(59.9, 60.0), 59.9);
    EXPECT_DOUBLE_EQ(CUIThread::SecondsWithinMinute(60.0, 60.0), 0.0);
    EXPECT_NEAR(CUIThread::SecondsWithinMinute(125.3, 60.0), 5.3, 1e-9);
    EXPECT_DOUBLE_EQ(CUIThread::SecondsWithinMinute(0.0, 60.0), 0.0);
}

// ---- Time-outs ----

struct LimitCase {
    const char* name;
    // An OPERATION_* value passed with WM_START_OPERATION.
    int kind;
    // The second clock reading, so the time elapsed at the first pass.
    std::uint64_t milliseconds;
    bool eraseTimeout;
    bool programTimeout;
    const char* line; // on success, when the phase did not time out
};
void PrintTo(const LimitCase& c, std::ostream* out) {
    *out << c.name;
}

// The fixture's thread set-up, extended with one LimitCase per instance.
class TimeLimitTest : public ProgressThreadTest, public ::testing::WithParamInterface<LimitCase> {};

// Reading 0 starts the phase, and c.milliseconds is the first pass. Erase times out only beyond
// 600000 ms and program only beyond 360000 ms; exactly at the limit passes. Verify, upload and
// parse do not time out even at 3600000 ms. A time-out sets its flag, logs nothing and ends the
// thread before its first wait.
TEST_P(TimeLimitTest, PhaseTimesOutOnlyBeyondItsLimit) {
    const LimitCase& c = GetParam();
    Start();
    m_clock.Script({0, c.milliseconds});
    // A phase that does not time out is finished by the operation after the first pass.
    m_clock.onTick = [&](int tick) {
        // Finishing at the first wait ends the cases that did not time out after one pass.
        if (tick == 1)
            Post(WM_FINISH_OPERATION, FINISH_SUCCESS);
    };
    Post(WM_START_OPERATION, c.kind);
    ASSERT_TRUE(Ended());

    EXPECT_EQ(bEraseTimeout.load(), c.eraseTimeout);
    EXPECT_EQ(bProgramTimeout.load(), c.programTimeout);
    if (c.eraseTimeout || c.programTimeout) {
        EXPECT_THAT(m_activity.Lines(), IsEmpty()); // a time-out logs nothing
        EXPECT_EQ(m_clock.Ticks(), 0);              // and ends the thread at once
    } else {
        EXPECT_THAT(m_activity.Lines(), ElementsAre(c.line));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Limits, TimeLimitTest,
    ::testing::Values(LimitCase{"EraseAtExactly600s", OPERATION_ERASE, 600000, false, false,
                                "Erase performed in 10 minutes and 0.0 seconds."},
                      LimitCase{"EraseBeyond600s", OPERATION_ERASE, 600001, true, false, nullptr},
                      LimitCase{"ProgramAtExactly360s", OPERATION_PROGRAM, 360000, false, false,
                                "Program performed in 6 minutes and 0.0 seconds."},
                      LimitCase{"ProgramBeyond360s", OPERATION_PROGRAM, 360001, false, true,
                                nullptr},
                      LimitCase{"VerifyNeverTimesOut", OPERATION_VERIFY, 3600000, false, false,
                                "Verify performed in 60 minutes and 0.0 seconds."},
                      LimitCase{"UploadNeverTimesOut", OPERATION_UPLOAD, 3600000, false, false,
                                "Upload performed in 60 minutes and 0.0 seconds."},
                      LimitCase{"ParseNeverTimesOut", OPERATION_PARSE, 3600000, false, false,
                                "Parsed file in 60 minutes and 0.0 seconds."}),
    [](const auto& param) { return std::string(param.param.name); });

// The erase time is recorded even when the phase times out: 600001 ms is 600.001 s.
TEST_F(ProgressThreadTest, EraseTimeOutRecordsThePhaseTime) {
    Start();
    m_clock.Script({0, 600001});
    Post(WM_START_OPERATION, OPERATION_ERASE);
    ASSERT_TRUE(Ended());
    EXPECT_TRUE(bEraseTimeout);
    EXPECT_DOUBLE_EQ(dEraseTime, 600.001);
}

TEST_F(ProgressThreadTest, SuccessAfterATimeOutLogsNothing) {
    Start();
    m_clock.Script({0, 360001});
    // The window's success arrives just as the pass that times out reads the clock.
    m_clock.onRead = [&](std::uint64_t value) {
        if (value == 360001)
            Post(WM_FINISH_OPERATION, FINISH_SUCCESS);
    };
    Post(WM_START_OPERATION, OPERATION_PROGRAM);
    ASSERT_TRUE(Ended());
    EXPECT_TRUE(bProgramTimeout);
    EXPECT_THAT(m_activity.Lines(), IsEmpty());
}

// ---- Lines on success ----

TEST_F(ProgressThreadTest, ProgramWithEraseAndVerifyLogsEveryPhaseInOrderThenTheTotal) {
    Start();
    // Start and one pass of each phase: parse 1.5 s, erase 2.5 s, program 60.0 s, verify 0.3 s.
    m_clock.Script({0, 1500, 1500, 4000, 4000, 64000, 64000, 64300});
    // Ticks 1 to 3 open erase, program and verify in turn, and tick 4 finishes. The pending start
    // times nothing, so four phases are counted.
    m_clock.onTick = [&](int tick) {
        static constexpr int kNext[] = {OPERATION_ERASE, OPERATION_PROGRAM, OPERATION_VERIFY};
        if (tick <= 3)
            Post(WM_NEXT_OPERATION, kNext[tick - 1]);
        else
            Post(WM_FINISH_OPERATION, FINISH_SUCCESS);
    };
    Post(WM_START_OPERATION, OPERATION_PENDING);
    Post(WM_NEXT_OPERATION, OPERATION_PARSE);
    ASSERT_TRUE(Ended());
    EXPECT_THAT(m_activity.Lines(),
                ElementsAre("Parsed file in 1.5 seconds.", "Erase performed in 2.5 seconds.",
                            "Program performed in 1 minutes and 0.0 seconds.",
                            "Verify performed in 0.3 seconds.",
                            "Total time is 1 minutes and 4.3 seconds."));
    EXPECT_EQ(nTimedPhases, 4);
}

TEST_F(ProgressThreadTest, OnePhaseLogsOneLineAndNoTotal) {
    // Each kind gets a fresh thread and a cleared log. A single timed phase gives exactly its own
    // line and no total.
    for (int kind : {OPERATION_ERASE, OPERATION_UPLOAD}) {
        m_activity.Clear();
        Start();
        m_clock.Script({0, 42000});
        m_clock.onTick = [&](int) { Post(WM_FINISH_OPERATION, FINISH_SUCCESS); };
        Post(WM_START_OPERATION, kind);
        ASSERT_TRUE(Ended());
        EXPECT_THAT(m_activity.Lines(), ElementsAre(PhaseTimeLine(kind, 42.0)));
    }
}

// The abort ends the thread. The success and the next phase posted after it are never handled, so
// there is one tick, no lines, and the popup window is destroyed.
TEST_F(ProgressThreadTest, AbortThenSuccessLogsNothingAndEndsOnce) {
    Start();
    platform::HWND popup = platform::kNoWindow;
    m_clock.Script({0, 5000});
    m_clock.onTick = [&](int) {
        popup = Popup()->GetSafeHwnd();
        Post(WM_FINISH_OPERATION, FINISH_ABORT);
        Post(WM_FINISH_OPERATION, FINISH_SUCCESS);
        Post(WM_NEXT_OPERATION, OPERATION_VERIFY);
    };
    Post(WM_START_OPERATION, OPERATION_ERASE);
    ASSERT_TRUE(Ended());
    EXPECT_THAT(m_activity.Lines(), IsEmpty());
    EXPECT_EQ(m_clock.Ticks(), 1); // the next message after the finish timed nothing
    EXPECT_NE(popup, platform::kNoWindow);
    EXPECT_FALSE(m_operator.Exists(popup));
    // Messages to the ended thread are lost, harmlessly.
    EXPECT_FALSE(platform::PostThreadMessage(m_id, WM_FINISH_OPERATION, FINISH_SUCCESS, 0));
}

// A pending start creates the popup but keeps it hidden. The check runs on the progress thread
// through PostThreadTask. Finishing with no timed phase logs nothing and never waits.
TEST_F(ProgressThreadTest, PendingThenFinishNeverShowsThePopup) {
    Start();
    Post(WM_START_OPERATION, OPERATION_PENDING);
    std::atomic<bool> checked{false};
    platform::HWND popup = platform::kNoWindow;
    bool visible = true;
    platform::PostThreadTask(m_id, [&] {
        popup = Popup() ? Popup()->GetSafeHwnd() : platform::kNoWindow;
        visible = Popup() && Popup()->IsWindowVisible();
        checked = true;
    });
    ASSERT_TRUE(m_operator.WaitUntil([&] { return checked.load(); }));
    Post(WM_FINISH_OPERATION, FINISH_SUCCESS);
    ASSERT_TRUE(Ended());
    EXPECT_NE(popup, platform::kNoWindow); // created hidden
    EXPECT_FALSE(visible);
    EXPECT_FALSE(m_operator.Exists(popup));
    EXPECT_THAT(m_activity.Lines(), IsEmpty());
    EXPECT_EQ(m_clock.Ticks(), 0);
}

TEST_F(ProgressThreadTest, AStartAfterAnEarlierOperationBeginsAtZero) {
    Start();
    m_clock.Script({0, 30000});
    // This onTick stays set, so it also finishes the second thread's upload.
    m_clock.onTick = [&](int) { Post(WM_FINISH_OPERATION, FINISH_SUCCESS); };
    Post(WM_START_OPERATION, OPERATION_ERASE);
    ASSERT_TRUE(Ended());

    m_activity.Clear();
    Start();
    // The second operation starts at 100000 ms but logs 1.0 s, and the erase results of the first
    // run are cleared to zero.
    m_clock.Script({100000, 101000});
    Post(WM_START_OPERATION, OPERATION_UPLOAD);
    ASSERT_TRUE(Ended());
    EXPECT_THAT(m_activity.Lines(), ElementsAre("Upload performed in 1.0 seconds."));
    EXPECT_DOUBLE_EQ(dEraseTime, 0.0);
    EXPECT_EQ(bEraseTimed, 0);
    EXPECT_DOUBLE_EQ(dTotalTime, 1.0);
}

// The popup is destroyed on its own thread, and the thread clears its pointer to it. The next
// phase after the pending start is still timed and logged.
TEST_F(ProgressThreadTest, APopupDestroyedByOtherMeansDeletesItselfAndTheFinishStillWorks) {
    Start();
    Post(WM_START_OPERATION, OPERATION_PENDING);
    std::atomic<bool> destroyed{false};
    bool pointerCleared = false;
    platform::PostThreadTask(m_id, [&] {
        Popup()->DestroyWindow();
        pointerCleared = Popup() == nullptr;
        destroyed = true;
    });
    ASSERT_TRUE(m_operator.WaitUntil([&] { return destroyed.load(); }));
    m_clock.Script({0, 2000});
    m_clock.onTick = [&](int) { Post(WM_FINISH_OPERATION, FINISH_SUCCESS); };
    Post(WM_NEXT_OPERATION, OPERATION_VERIFY);
    ASSERT_TRUE(Ended());
    EXPECT_TRUE(pointerCleared);
    EXPECT_THAT(m_activity.Lines(), ElementsAre("Verify performed in 2.0 seconds."));
}

// ---- The popup ----

TEST_F(ProgressThreadTest, PopupShowsTheActivityWithDotsAndTheTimes) {
    Start();
    // There is no script, so pass i reads 90 × i ms. Pass 1 is 0.09 s and shows "0.1 sec".
    m_clock.AdvanceOnSleep(); // 90 ms per pass
    std::vector<PopupTexts> passes;
    m_clock.onTick = [&](int tick) {
        passes.push_back(ReadPopup(*Popup()));
        if (tick == 700)
            Post(WM_FINISH_OPERATION, FINISH_SUCCESS);
    };
    Post(WM_START_OPERATION, OPERATION_VERIFY);
    ASSERT_TRUE(Ended());
    ASSERT_EQ(passes.size(), 700u);

    // The activity word gains one dot per pass, from none to seven, then starts again.
    const std::vector<std::string> dots = {
        "Verifying",      "Verifying.",      "Verifying..",      "Verifying...", "Verifying....",
        "Verifying.....", "Verifying......", "Verifying.......", "Verifying",    "Verifying."};
    for (std::size_t i = 0; i < dots.size(); ++i)
        EXPECT_EQ(passes[i].activity, dots[i]) << "pass " << i;

    EXPECT_TRUE(passes[0].visible);
    EXPECT_EQ(passes[0].totalLabel, "Total time:");
    EXPECT_EQ(passes[0].seconds, "0.0 sec");
    EXPECT_EQ(passes[1].seconds, "0.1 sec"); // 0.09 s
    EXPECT_EQ(passes[1].totalSeconds, "0.1 sec");
    // Pass 666 is at 59.94 s, pass 667 at 60.03 s: the minutes appear from the minute on.
    EXPECT_EQ(passes[666].seconds, "59.9 sec");
    EXPECT_EQ(passes[666].minutes, "");
    EXPECT_EQ(passes[666].totalMinutes, "");
    EXPECT_EQ(passes[667].seconds, "0.0 sec");
    EXPECT_EQ(passes[667].minutes, "1 min");
    EXPECT_EQ(passes[667].totalSeconds, "0.0 sec");
    EXPECT_EQ(passes[667].totalMinutes, "1 min");

    // The last pass was at 699 x 90 ms = 62.91 s.
    EXPECT_THAT(m_activity.Lines(), ElementsAre("Verify performed in 1 minutes and 2.9 seconds."));
}

TEST_F(ProgressThreadTest, NextPhaseShowsItsOwnWordAndClearsTheMinutesUnderAMinute) {
    Start();
    // The erase pass reads 61000 and shows "1 min". After the switch, the program phase counts
    // from 61000, so 61500 shows 0.5 sec with no minutes, while the total is 61.5 s.
    m_clock.Script({0, 61000, 61000, 61500});
    std::vector<PopupTexts> passes;
    m_clock.onTick = [&](int tick) {
        passes.push_back(ReadPopup(*Popup()));
        // The first wait moves on to program, and the second wait finishes.
        Post(tick == 1 ? WM_NEXT_OPERATION : WM_FINISH_OPERATION,
             tick == 1 ? OPERATION_PROGRAM : FINISH_SUCCESS);
    };
    Post(WM_START_OPERATION, OPERATION_ERASE);
    ASSERT_TRUE(Ended());
    ASSERT_EQ(passes.size(), 2u);
    EXPECT_EQ(passes[0].activity, "Erasing");
    EXPECT_EQ(passes[0].minutes, "1 min");
    EXPECT_EQ(passes[1].activity, "Programming");
    EXPECT_EQ(passes[1].seconds, "0.5 sec");
    EXPECT_EQ(passes[1].minutes, "");
    EXPECT_EQ(passes[1].totalSeconds, "1.5 sec"); // 61.5 s in all
    EXPECT_EQ(passes[1].totalMinutes, "1 min");
    EXPECT_THAT(m_activity.Lines(), ElementsAre("Erase performed in 1 minutes and 1.0 seconds.",
                                                "Program performed in 0.5 seconds.",
                                                "Total time is 1 minutes and 1.5 seconds."));
}

// ---- Handing over to the next operation ----

TEST_F(ProgressThreadTest, ASuccessAfterTheListWasWithdrawnAddsNothing) {
    Start();
    m_clock.Script({0, 2000});
    m_clock.onTick = [&](int) {
        // The main window goes while the operation still runs.
        WithdrawActivityList();
        Post(WM_FINISH_OPERATION, FINISH_SUCCESS);
    };
    Post(WM_START_OPERATION, OPERATION_UPLOAD);
    ASSERT_TRUE(Ended());
    EXPECT_EQ(pActivityList, nullptr);
    EXPECT_THAT(m_activity.Lines(), IsEmpty());
}

// The next operation's thread starts (and sets the shared timing to zero) while the earlier
// one has its finish still to handle: the earlier one logs its own times all the same.
TEST_F(ProgressThreadTest, ANewThreadDoesNotChangeWhatAnEndingOneLogs) {
    Start();
    m_clock.Script({0, 5000});
    CUIThread* next = nullptr;
    platform::ThreadHandle nextHandle;
    // This runs on the first progress thread at its first wait. An ASSERT failing inside the
    // lambda returns only from the lambda.
    m_clock.onTick = [&](int) {
        next = new CUIThread;
        ASSERT_TRUE(next->CreateThread());
        nextHandle = next->m_hThread;
        const platform::ThreadId nextId = next->m_nThreadID;
        std::atomic<bool> running{false};
        platform::PostThreadTask(nextId, [&] { running = true; });
        ASSERT_TRUE(m_operator.WaitUntil([&] { return running.load(); }));
        EXPECT_DOUBLE_EQ(dEraseTime, 0.0); // the new thread has started from zero
        // The first thread gets success and logs its own 5.0 s erase; the second is aborted so
        // that it ends.
        Post(WM_FINISH_OPERATION, FINISH_SUCCESS);
        platform::PostThreadMessage(nextId, WM_FINISH_OPERATION, FINISH_ABORT, 0);
    };
    Post(WM_START_OPERATION, OPERATION_ERASE);
    ASSERT_TRUE(Ended());
    // Waits for the second thread too, so it has ended before this test's locals and fixture go
    // away.
    ASSERT_TRUE(m_operator.WaitUntil([&] { return nextHandle && nextHandle->Finished(); }));
    EXPECT_THAT(m_activity.Lines(), ElementsAre("Erase performed in 5.0 seconds."));
}

} // namespace
