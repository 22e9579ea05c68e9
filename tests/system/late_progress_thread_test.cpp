// A progress thread that outlives its session: the operation succeeded, but the thread is
// held in its wait until the program has ended and started again. Its time lines belong to
// the ended session's list, which has gone; none of them may appear in the new session's list.
#include "platform/clock.h"
#include "tests/support/clock_scope.h"
#include "tests/system/window_fixture.h"

#include <condition_variable>
#include <gmock/gmock.h>
#include <mutex>

namespace systemtest {
namespace {

using ::testing::ElementsAre;

// Real time, but a chosen thread that reads or sleeps on it stays there until released (the
// progress thread reads the clock when it starts timing a phase, before it looks for a
// finish).
class HoldingClock : public platform::Clock {
public:
    std::uint64_t ProcessMilliseconds() override {
        HoldHere();
        return platform::SystemClock().ProcessMilliseconds();
    }
    std::int64_t CalendarSeconds() override { return platform::SystemClock().CalendarSeconds(); }
    void Sleep(std::uint32_t milliseconds) override {
        HoldHere();
        platform::SystemClock().Sleep(milliseconds);
    }

    void Hold(platform::ThreadId thread) {
        const std::lock_guard lock(m_mutex);
        m_held = thread;
    }
    // Waits until the held thread is held.
    bool WaitHolding() {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return m_holding; });
    }
    void Release() {
        const std::lock_guard lock(m_mutex);
        m_held = 0;
        m_changed.notify_all();
    }

private:
    void HoldHere() {
        std::unique_lock lock(m_mutex);
        if (m_held == 0 || platform::GetCurrentThreadId() != m_held)
            return;
        m_holding = true;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_held == 0; });
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    platform::ThreadId m_held = 0;
    bool m_holding = false;
};

class LateProgressThreadTest : public WindowTest {
protected:
    void TearDown() override {
        m_clock.Release(); // a test that failed half-way still lets its thread end
        WindowTest::TearDown();
    }

    HoldingClock m_clock;
    testsupport::ClockScope m_scope{&m_clock};
};

TEST_F(LateProgressThreadTest, TimeLinesOfAnEndedSessionNeverReachTheNextOne) {
    LoadBoardBytes(0, Pattern(0, 0x100));
    HWND main = Start(IDC_CONFIG_PE_PARALLEL);
    ASSERT_NE(main, kNoWindow);

    // An upload that succeeds while its progress thread is held.
    const HWND window = Open(main, IDC_MAIN_UPLOAD_FLASH, IDD_UPLOAD);
    ASSERT_NE(window, kNoWindow);
    ASSERT_TRUE(op.Type(window, IDC_UPLOAD_START, "0"));
    ASSERT_TRUE(op.Type(window, IDC_UPLOAD_END, "ff"));
    SetProgressThreadObserver([&](const platform::ThreadHandle& handle, platform::ThreadId id) {
        m_clock.Hold(id);
        NoteProgressThread(handle, id);
    });
    op.AnswerNextFileDialog(Path("upload.bin"));
    ASSERT_TRUE(ClickAndWaitGone(window, IDC_UPLOAD_UPLOAD));
    ASSERT_TRUE(m_clock.WaitHolding());
    ASSERT_EQ(ProgressThreads().size(), 1u);
    ASSERT_TRUE(op.Sync(main));
    EXPECT_THAT(Activity(main),
                ElementsAre("Upload window opened.",
                            "Address:0x00000000 to address:0x000000FF uploaded to file: "
                            "upload.bin",
                            "Upload window closed."));
    CloseProgram(main);
    EXPECT_EQ(RunningProgressThreads(), 1u) << "the thread was let go too early";

    // The next session, with its own list, while the first session's thread still waits.
    main = Start(IDC_CONFIG_PE_PARALLEL);
    ASSERT_NE(main, kNoWindow);
    ASSERT_TRUE(op.Sync(main));
    const std::vector<std::string> before = Activity(main);
    m_clock.Release();
    ASSERT_TRUE(WaitForProgressThreads());
    ASSERT_TRUE(op.Sync(main));
    EXPECT_EQ(Activity(main), before);
    for (const std::string& line : Activity(main))
        EXPECT_FALSE(IsTimeLine(line)) << line;
    CloseProgram(main);
}

} // namespace
} // namespace systemtest
