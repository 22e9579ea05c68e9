// Closing the Qt renderer ends it for the rest of the process, so these tests have a program
// of their own (and ctest runs each test in a process of its own).
#include "platform/filedlg.h"
#include "platform/message.h"
#include "platform/render/qt.h"
#include "platform/render/qt_testhooks.h"
#include "tests/platform/window_fixture.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using windowtest::AppThread;

// A thread waiting for the operator must not wait for ever once the renderer has closed:
// what it still shows is answered as if the operator had cancelled it.
TEST(QtShutdown, BoxesAndFileDialogsStillOpenAreAnswered) {
    ASSERT_EQ(platform::InitWindowLayer("qt").Name(), "qt");
    windowtest::RegisterTestTemplates();
    CDialog shown(windowtest::kMainTemplate);
    shown.Create(windowtest::kMainTemplate);
    shown.ShowWindow(SW_SHOW);
    std::atomic<platform::ThreadId> asker{0};
    std::atomic<std::intptr_t> fileAnswer{0};
    AppThread<int> app([&] {
        platform::EnsureMessageQueue();
        asker = platform::GetCurrentThreadId();
        return platform::WarningBox("Still open");
    });
    platform::render::ScriptedOperator op;
    ASSERT_TRUE(op.WaitUntil([&] { return asker.load() != 0; }));
    // While the box is open its thread opens a file dialog too; once that is shown, the box,
    // asked for before it, is shown as well.
    ASSERT_TRUE(op.WaitUntil([&] {
        return platform::PostThreadTask(asker, [&] {
            CFileDialog dialog(TRUE);
            fileAnswer = dialog.DoModal();
        });
    }));
    ASSERT_TRUE(op.WaitUntil([] { return platform::render::FileDialogShown().has_value(); }));
    platform::ShutdownWindowLayer();
    EXPECT_EQ(app.Result(), IDOK);
    EXPECT_EQ(fileAnswer.load(), IDCANCEL);
    // From now on boxes are answered at once.
    EXPECT_EQ(platform::WarningBox("After the end"), IDOK);
}

// A thread that keeps asking the GUI thread for work while the renderer closes gets its
// answer (nothing done) instead of waiting for ever for a loop that has ended.
TEST(QtShutdown, WorkAskedForWhileTheRendererClosesReturns) {
    ASSERT_EQ(platform::InitWindowLayer("qt").Name(), "qt");
    std::atomic<bool> running{false};
    AppThread<int> asker([&] {
        int done = 0;
        while (platform::render::RunOnQtGui([] {})) {
            running = true;
            ++done;
        }
        return done;
    });
    while (!running)
        std::this_thread::yield();
    platform::ShutdownWindowLayer();
    EXPECT_GE(asker.Result(), 1);
    EXPECT_FALSE(platform::render::RunOnQtGui([] {}));
}
