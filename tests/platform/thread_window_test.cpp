/*
 * Tests windows and threads together through the WindowTest fixture. It covers a list box filled
 * from two threads and a user-interface thread whose popup keeps updating while the main thread is
 * blocked. Other tests cover a thread whose InitInstance fails, a worker stopped under a critical
 * section, timed waits on the manual clock, thread messages reaching a thread while its message
 * box is open, and windows destroyed when their thread ends. Dialog tests run their window on an
 * AppThread while op clicks, reads and closes it from the test thread.
 */
#include "platform/clock.h"
#include "platform/winthread.h"
#include "tests/platform/window_fixture.h"
#include "tests/support/clock_scope.h"

#include <atomic>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace windowtest;
using platform::HWND;
using platform::kNoWindow;

namespace {

// Thread messages in the WM_USER range, posted to TickThread or AskingThread and dispatched
// through their message maps.
constexpr std::uint32_t kStart = platform::WM_USER + 1;
constexpr std::uint32_t kFinish = platform::WM_USER + 2;

// A main window whose list box is bound to a member, as the activity list is.
class ListDialog : public CDialog {
public:
    // Uses the fixture's main template. DoDataExchange binds its list control to m_list, which
    // OnAct later checks against GetDlgItem.
    ListDialog() : CDialog(kMainTemplate) {}
    void DoDataExchange(CDataExchange* pDX) override {
        CDialog::DoDataExchange(pDX);
        DDX_Control(pDX, kList, m_list);
    }
    const MessageMap* GetMessageMap() const override {
        static const MessageMap map(CDialog::GetMessageMap(),
                                    {msgmap::Clicked(kActButton, &ListDialog::OnAct)});
        return &map;
    }
    // A long synchronous operation that does not handle messages, while a second thread
    // appends to the same list.
    virtual void OnAct() {
        // The owner writes its lines while a worker writes its own to the same list, and the owner
        // handles no message until both have finished. The test expects all 800 lines, none lost
        // or duplicated.
        std::thread writer([this] { Append("worker"); });
        Append("owner");
        writer.join();
        // Read after the concurrent writes, to show that GetDlgItem still returns the bound
        // member.
        boundIsMember = GetDlgItem(kList) == &m_list;
    }
    void Append(const std::string& who) {
        for (int i = 0; i < kLines; ++i) {
            m_list.AddString(who + " " + std::to_string(i));
            // Scrolls so the last five lines are in view; after both writers the test expects top
            // index 2 * 400 - 5 = 795.
            m_list.SetTopIndex(m_list.GetCount() - 5);
        }
    }
    static constexpr int kLines = 400;
    CListBox m_list;
    std::atomic<bool> boundIsMember{false};
};

} // namespace

TEST_F(WindowTest, ListBoxAppendedFromASecondThreadWhileTheOwnerIsBusyLosesNothing) {
    std::atomic<bool> bound{false};
    AppThread<std::intptr_t> app([&] {
        ListDialog dialog;
        const auto result = dialog.DoModal();
        bound = dialog.boundIsMember.load();
        return result;
    });
    const HWND main = op.WaitForWindow("Main Test");
    ASSERT_TRUE(op.Click(main, kActButton));
    ASSERT_TRUE(op.Sync(main));
    const auto rows = op.Rows(main, kList);
    // Each writer's lines must all arrive, must be distinct, and must keep their own order even
    // when they are interleaved with the other writer's.
    ASSERT_EQ(rows.size(), 2u * ListDialog::kLines);
    EXPECT_EQ(std::set<std::string>(rows.begin(), rows.end()).size(), rows.size());
    int owner = 0, worker = 0;
    for (const auto& row : rows) {
        // rfind at position 0 is a prefix test.
        if (row.rfind("owner ", 0) == 0)
            EXPECT_EQ(row, "owner " + std::to_string(owner++));
        else
            EXPECT_EQ(row, "worker " + std::to_string(worker++));
    }
    EXPECT_EQ(op.TopIndex(main, kList), static_cast<int>(rows.size()) - 5);
    ASSERT_TRUE(op.PressEscape(main));
    app.Result();
    EXPECT_TRUE(bound.load());
}

namespace {

// Counts TickThread destructions; the test resets it and expects one after the thread has ended.
std::atomic<int> g_tickThreadsDeleted{0};

// A user-interface thread with a popup of its own, timed like the progress thread: a loop
// inside the start handler that refreshes the popup on every tick and looks at the queue,
// without removing anything, for the message that ends it.
class TickThread : public CWinThread {
public:
    // m_log is the dialog's list box, where OnFinish writes. BusyDialog waits for the thread to
    // end before leaving OnAct, so the list box outlives every use.
    explicit TickThread(CListBox* log) : m_log(log) {}
    ~TickThread() override { ++g_tickThreadsDeleted; }
    BOOL InitInstance() override { return TRUE; }
    const MessageMap* GetMessageMap() const override {
        static const MessageMap map(nullptr,
                                    {msgmap::ThreadMessage(kStart, &TickThread::OnStart),
                                     msgmap::ThreadMessage(kFinish, &TickThread::OnFinish)});
        return &map;
    }
    // Stays inside this handler, so the thread's loop dispatches nothing else while it runs.
    // PeekMessage with PM_NOREMOVE only checks for kFinish and leaves it queued, so the loop hands
    // it to OnFinish once this returns.
    void OnStart(WPARAM, LPARAM) {
        m_popup = new CDialog(kPopupTemplate);
        m_popup->Create(kPopupTemplate);
        m_popup->ShowWindow(SW_SHOWNORMAL);
        auto* edit = static_cast<CEdit*>(m_popup->GetDlgItem(kPopupText));
        for (int tick = 0;; ++tick) {
            platform::MSG waiting;
            if (platform::PeekMessage(&waiting, kNoWindow, kFinish, kFinish, platform::PM_NOREMOVE))
                return;
            // Selecting all and then replacing makes the tick number the edit's whole text, for
            // example "12" on the thirteenth pass.
            edit->SetSel(0, -1);
            edit->ReplaceSel(std::to_string(tick));
            platform::Sleep(90);
        }
    }
    void OnFinish(WPARAM code, LPARAM) {
        // Only the first kFinish finds a popup. A later one, if it is handled, logs nothing, which
        // is why the list holds a single line.
        if (m_popup == nullptr)
            return;
        delete m_popup;
        m_popup = nullptr;
        m_log->AddString("finished " + std::to_string(code));
        // Ends the thread's loop; the test then expects the TickThread object to have been
        // destroyed exactly once.
        platform::PostQuitMessage(0);
    }

private:
    CListBox* m_log;
    CDialog* m_popup = nullptr;
};

class BusyDialog : public ListDialog {
public:
    explicit BusyDialog(std::shared_future<void> observed) : m_observed(std::move(observed)) {}
    void OnAct() override {
        // Created with new and never deleted here. Its id and handle are copied at once, because
        // the object may be gone after the thread ends.
        auto* thread = new TickThread(&m_list);
        thread->CreateThread();
        const platform::ThreadId id = thread->m_nThreadID;
        const platform::ThreadHandle handle = thread->m_hThread;
        platform::PostThreadMessage(id, kStart, 0, 0);
        // Blocked here, handling no message, until the operator has seen the popup move.
        m_observed.wait();
        // The first kFinish carries 0xBABE and is the one logged; the second is queued behind it
        // and finds no popup.
        platform::PostThreadMessage(id, kFinish, 0xBABE, 0);
        platform::PostThreadMessage(id, kFinish, 0xDEAD, 0);
        // Waits on the copied handle, since the TickThread object may already have been deleted.
        WaitForSingleObject(handle, INFINITE);
        // Expected to be false, because the ended thread's queue is gone.
        postAfterEnd = platform::PostThreadMessage(id, kFinish, 0, 0);
    }
    std::atomic<bool> postAfterEnd{true};

private:
    std::shared_future<void> m_observed;
};

} // namespace

TEST_F(WindowTest, UserInterfaceThreadKeepsItsWindowMovingWhileTheMainThreadIsBlocked) {
    platform::ManualClock clock;
    // Installs the manual clock as the layer's clock for the rest of the test.
    testsupport::ClockScope clockScope(&clock);
    // The counter is global, so it is reset before counting.
    g_tickThreadsDeleted = 0;
    std::atomic<bool> postAfterEnd{true};
    std::promise<void> observed;
    AppThread<std::intptr_t> app([&] {
        BusyDialog dialog(observed.get_future().share());
        const auto result = dialog.DoModal();
        postAfterEnd = dialog.postAfterEnd.load();
        return result;
    });
    const HWND main = op.WaitForWindow("Main Test");
    ASSERT_TRUE(op.Click(main, kActButton));
    const HWND popup = op.WaitForDialog(kPopupTemplate);
    ASSERT_NE(popup, kNoWindow);
    EXPECT_EQ(op.Owner(popup), kNoWindow) << "the popup's thread has no active window";
    // The popup moves on while the main thread sits in its handler.
    auto tick = [&] {
        const std::string text = op.Text(popup, kPopupText);
        return text.empty() ? -1 : std::stoi(text);
    };
    int first = -1;
    // Waits for a first tick and then for ten more, all while the main thread is blocked in OnAct.
    ASSERT_TRUE(op.WaitUntil([&] { return (first = tick()) >= 0; }));
    ASSERT_TRUE(op.WaitUntil([&] { return tick() >= first + 10; }));
    // Releases OnAct, which posts both kFinish messages and waits for the thread to end.
    observed.set_value();
    ASSERT_TRUE(op.WaitUntilGone(popup));
    ASSERT_TRUE(op.Sync(main));
    // 47806 is 0xBABE in decimal, so only the first kFinish was logged.
    EXPECT_EQ(op.Rows(main, kList), std::vector<std::string>{"finished 47806"});
    ASSERT_TRUE(op.PressEscape(main));
    app.Result();
    EXPECT_FALSE(postAfterEnd.load()) << "posting to an ended thread is refused";
    EXPECT_EQ(g_tickThreadsDeleted.load(), 1);
}

TEST(Threads, ThreadWhoseInitFailsEndsAndRefusesPosts) {
    // Its InitInstance fails, and the test expects ExitInstance's 7 to become the thread's exit
    // code.
    struct Failing : CWinThread {
        BOOL InitInstance() override { return FALSE; }
        int ExitInstance() override { return 7; }
    };
    auto* thread = new Failing;
    // With auto-delete on, the object is destroyed when the thread ends, so its id and handle are
    // copied while it is still suspended.
    thread->m_bAutoDelete = true;
    ASSERT_TRUE(thread->CreateThread(CREATE_SUSPENDED));
    const auto id = thread->m_nThreadID;
    const auto handle = thread->m_hThread;
    EXPECT_TRUE(platform::PostThreadMessage(id, kStart, 0, 0)) << "the queue exists at once";
    thread->ResumeThread();
    EXPECT_EQ(WaitForSingleObject(handle, INFINITE), WAIT_OBJECT_0);
    std::uint32_t code = 0;
    EXPECT_TRUE(GetExitCodeThread(handle, &code));
    EXPECT_EQ(code, 7u);
    // Refused once the thread has ended, even though the earlier post was accepted.
    EXPECT_FALSE(platform::PostThreadMessage(id, kStart, 0, 0));
}

namespace {

// State shared by WatchProc and the test: stop is checked and passes is counted while section is
// held.
struct Watcher {
    CCriticalSection section;
    std::atomic<bool> stop{false};
    std::atomic<int> passes{0};
};

// Loops until it sees stop under the lock, then returns 3 as its exit code; each pass without stop
// bumps passes.
unsigned WatchProc(void* param) {
    auto* watcher = static_cast<Watcher*>(param);
    for (;;) {
        watcher->section.Lock();
        if (watcher->stop) {
            watcher->section.Unlock();
            return 3;
        }
        ++watcher->passes;
        watcher->section.Unlock();
    }
}

} // namespace

TEST(Threads, WorkerStoppedUnderTheCriticalSectionIsWaitedFor) {
    Watcher watcher;
    CWinThread* thread =
        AfxBeginThread(WatchProc, &watcher, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(thread, nullptr);
    // Kept alive after the thread ends, so m_hThread can be waited on and the exit code read
    // before the delete below.
    thread->m_bAutoDelete = false;
    thread->ResumeThread();
    // Waits until the worker is really looping, so the stop below is set against a running thread.
    while (watcher.passes < 100)
        std::this_thread::yield();
    // stop is set while holding the section, so the worker sees it on its next locked pass.
    watcher.section.Lock();
    watcher.stop = true;
    watcher.section.Unlock();
    EXPECT_EQ(WaitForSingleObject(thread->m_hThread, INFINITE), WAIT_OBJECT_0);
    std::uint32_t code = 0;
    GetExitCodeThread(thread->m_hThread, &code);
    EXPECT_EQ(code, 3u);
    delete thread;
}

TEST(Threads, FiniteWaitsRunOnTheLayersClock) {
    platform::ManualClock clock;
    testsupport::ClockScope clockScope(&clock);
    Watcher watcher;
    CWinThread* thread =
        AfxBeginThread(WatchProc, &watcher, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    thread->m_bAutoDelete = false;
    // Ten minutes of waiting for a thread that never runs pass at once.
    EXPECT_EQ(WaitForSingleObject(thread->m_hThread, 600000), WAIT_TIMEOUT);
    EXPECT_GE(clock.ProcessMilliseconds(), 600000u);
    std::uint32_t code = 0;
    GetExitCodeThread(thread->m_hThread, &code);
    EXPECT_EQ(code, STILL_ACTIVE);
    // stop is already set when the thread first runs, so WatchProc returns on its first pass.
    watcher.stop = true;
    thread->ResumeThread();
    EXPECT_EQ(WaitForSingleObject(thread->m_hThread, INFINITE), WAIT_OBJECT_0);
    delete thread;
}

namespace {

// Posted while the box is open and counted by OnPing.
constexpr std::uint32_t kPing = platform::WM_USER + 3;

// A user-interface thread that shows a box from a thread message and counts the thread
// messages that reach it while the box is open.
class AskingThread : public CWinThread {
public:
    BOOL InitInstance() override { return TRUE; }
    const MessageMap* GetMessageMap() const override {
        static const MessageMap map(nullptr, {msgmap::ThreadMessage(kStart, &AskingThread::OnStart),
                                              msgmap::ThreadMessage(kPing, &AskingThread::OnPing)});
        return &map;
    }
    // WarningBox does not return until the box is answered, and meanwhile its loop passes thread
    // messages to OnPing. The count read after it returns is therefore the number of pings handled
    // while the box was open.
    void OnStart(WPARAM, LPARAM) {
        platform::WarningBox("Asking");
        pingsWhileOpen = pings.load();
        // Ends the thread's loop so that the test's wait on its handle returns.
        platform::PostQuitMessage(0);
    }
    void OnPing(WPARAM, LPARAM) { ++pings; }
    std::atomic<int> pings{0};
    std::atomic<int> pingsWhileOpen{-1};
};

// Runs an empty task on a thread and waits until it has run: everything posted to the thread
// before has been handled then.
bool SyncThread(const platform::render::ScriptedOperator& op, platform::ThreadId thread) {
    // The flag is shared with the task, so it stays alive even if the wait gives up before the
    // task runs.
    auto ran = std::make_shared<std::atomic<bool>>(false);
    return platform::PostThreadTask(thread, [ran] { ran->store(true); }) &&
           op.WaitUntil([&] { return ran->load(); });
}

} // namespace

TEST_F(WindowTest, ThreadMessagesReachTheThreadWhileItsBoxIsOpen) {
    // Keeps message boxes open until ReleaseHeld, so the ping below arrives while the box is up.
    op.HoldAnswers();
    auto* thread = new AskingThread;
    thread->m_bAutoDelete = false;
    ASSERT_TRUE(thread->CreateThread());
    const platform::ThreadId id = thread->m_nThreadID;
    ASSERT_TRUE(platform::PostThreadMessage(id, kStart, 0, 0));
    ASSERT_TRUE(op.WaitForBoxes(1));
    ASSERT_TRUE(platform::PostThreadMessage(id, kPing, 0, 0));
    // Returns once a task posted after the ping has run, by which time the ping has been handled.
    ASSERT_TRUE(SyncThread(op, id));
    EXPECT_EQ(thread->pings.load(), 1) << "the box's loop hands thread messages to the thread";
    // The one held box is answered, which lets OnStart continue.
    EXPECT_EQ(op.ReleaseHeld(), 1u);
    EXPECT_EQ(WaitForSingleObject(thread->m_hThread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(thread->pingsWhileOpen.load(), 1);
    delete thread;
}

namespace {

// A thread that ends while it still has a window, as a thread whose loop quits without
// destroying its popup does.
class LeavingThread : public CWinThread {
public:
    // Creates its window in the constructor. OnDestroy records the thread it runs on and deletes
    // the object, so the popup needs no other owner.
    struct Popup : CDialog {
        explicit Popup(LeavingThread& thread) : CDialog(kPopupTemplate), m_thread(thread) {
            Create(kPopupTemplate);
        }
        const MessageMap* GetMessageMap() const override {
            static const MessageMap map(CDialog::GetMessageMap(),
                                        {msgmap::Message(platform::WM_DESTROY, &Popup::OnDestroy)});
            return &map;
        }
        void OnDestroy() {
            m_thread.destroyedOn = platform::GetCurrentThreadId();
            delete this;
        }
        LeavingThread& m_thread;
    };

    // Returns FALSE with the popup still open, so the thread ends while it still owns a window.
    BOOL InitInstance() override {
        auto* popup = new Popup(*this);
        popup->ShowWindow(SW_SHOW);
        popupHwnd = popup->GetSafeHwnd();
        return FALSE;
    }
    // Atomic because the test thread reads these after the thread has ended.
    std::atomic<HWND> popupHwnd{kNoWindow};
    std::atomic<platform::ThreadId> destroyedOn{0};
};

} // namespace

TEST_F(WindowTest, WindowsOfAThreadThatEndsAreDestroyedOnThatThread) {
    auto* thread = new LeavingThread;
    thread->m_bAutoDelete = false;
    ASSERT_TRUE(thread->CreateThread());
    const platform::ThreadId id = thread->m_nThreadID;
    // Returns once the thread has ended, by which time its popup must already be destroyed.
    EXPECT_EQ(WaitForSingleObject(thread->m_hThread, INFINITE), WAIT_OBJECT_0);
    const HWND popup = thread->popupHwnd.load();
    ASSERT_NE(popup, kNoWindow);
    EXPECT_FALSE(op.Exists(popup)) << "no window outlives the thread that owns it";
    EXPECT_EQ(thread->destroyedOn.load(), id) << "its destroy handling ran on its thread";
    delete thread;
}
