/*
 * Drives the Qt renderer through the window layer. Each listed dialog template is created, filled
 * with sample content, saved as a PNG and reloaded to check that it is wide and not blank. Other
 * tests check that a window on a second thread keeps updating while the main thread blocks, that a
 * message box keeps running tasks posted to its thread, that clicks on a mirror run the handler on
 * the dialog's owner thread, that the file dialog follows its flags, and that a window destroyed
 * under an open system menu vanishes at once. A global environment shuts the layer down after
 * every test has run.
 */
#include "platform/clock.h"
#include "platform/filedlg.h"
#include "platform/render/qt_testhooks.h"
#include "platform/winthread.h"
#include "res/install.h"
#include "res/resource.h"
#include "tests/platform/window_fixture.h"

#include <QImage>
#include <cstdio>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <set>
#include <string>

using platform::HWND;
using platform::kNoWindow;
using windowtest::AppThread;

namespace {

// Reads a window's state without choosing a renderer: the layer runs the Qt one here.
class QtRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The layer must report "qt"; otherwise every test here would run against another
        // renderer.
        ASSERT_EQ(platform::InitWindowLayer("qt").Name(), "qt");
        res::InstallResources();
        windowtest::RegisterTestTemplates();
    }
};

// Counts every distinct pixel value; the test treats two or fewer as a blank picture.
std::size_t DistinctColours(const QImage& image) {
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    return colours.size();
}

// Puts some content into the windows whose controls start empty, as the program would.
void FillForPicture(CDialog& dialog, int id) {
    // Templates not named here are pictured as created, with their controls empty.
    switch (id) {
    case IDD_FLASHER_DIALOG: {
        auto* list = static_cast<CListBox*>(dialog.GetDlgItem(IDC_MAIN_ACTIVITY_LIST));
        list->AddString("Program window opened.");
        list->AddString("S-record file 'image.s19' parsed into 3 contiguous blocks.");
        dialog.SetDlgItemText(IDC_MAIN_VERSION, "Version 1.3");
        dialog.SetDlgItemText(IDC_MAIN_PART_ID, "0x1800001D");
        dialog.SetDlgItemText(IDC_MAIN_MCU, "VRK8124");
        break;
    }
    case IDD_MEMORY_WINDOW: {
        auto* list = static_cast<CListCtrl*>(dialog.GetDlgItem(IDC_MEMORY_LIST));
        // Gives the memory list an address column 100 wide and four word columns "+0", "+4", "+8"
        // and "+12", the last 81 wide and the others 75.
        list->InsertColumn(0, "ADDRESS", LVCFMT_LEFT, 100);
        for (int c = 0; c < 4; ++c)
            list->InsertColumn(c + 1, "+" + std::to_string(c * 4), LVCFMT_LEFT, c == 3 ? 81 : 75);
        for (int r = 0; r < 3; ++r) {
            // Row r is labelled "0x0000" + r + "000", so row 1 reads "0x00001000".
            list->InsertItem(r, "0x0000" + std::to_string(r) + "000");
            for (int c = 1; c <= 4; ++c)
                list->SetItemText(r, c, "FFFFFFFF");
        }
        list->SetExtendedStyle(LVS_EX_GRIDLINES);
        dialog.CheckDlgButton(IDC_MEMORY_WORD, BST_CHECKED);
        break;
    }
    case IDD_ACTIVITY:
        dialog.SetDlgItemText(IDC_ACTIVITY_TEXT, "Programming...");
        dialog.SetDlgItemText(IDC_ACTIVITY_SECONDS, "12.3 sec");
        dialog.SetDlgItemText(IDC_ACTIVITY_TOTAL_LABEL, "Total time:");
        dialog.SetDlgItemText(IDC_ACTIVITY_TOTAL_SECONDS, "14.0 sec");
        break;
    case IDD_TARGET_CONFIGURATION:
        dialog.CheckDlgButton(IDC_CONFIG_PE_PARALLEL, BST_CHECKED);
        break;
    default:
        break;
    }
}

// Qt closes its windows while its own objects are still there.
class QtShutdown : public ::testing::Environment {
public:
    void TearDown() override { platform::ShutdownWindowLayer(); }
};
// Registered during static initialization so that Google Test, which takes ownership of the
// environment, runs its TearDown after all tests.
const auto* const g_shutdown = ::testing::AddGlobalTestEnvironment(new QtShutdown);

} // namespace

TEST_F(QtRenderTest, EveryTemplateRendersToANonBlankPicture) {
    const std::filesystem::path folder = FLASHER_SCREENSHOT_DIR;
    std::filesystem::create_directories(folder);
    const int ids[] = {100, 102, 129, 130, 132, 133, 134, 135, 136, 144, 145, 157};
    for (int id : ids) {
        const std::string path = (folder / (std::to_string(id) + ".png")).string();
        // An old picture from an earlier run is removed first, so the load check below passes only
        // on a file written now.
        std::filesystem::remove(path);
        CDialog dialog(id);
        ASSERT_TRUE(dialog.Create(id)) << id;
        FillForPicture(dialog, id);
        dialog.ShowWindow(SW_SHOW);
        ASSERT_TRUE(platform::render::SaveScreenshot(dialog.GetSafeHwnd(), path)) << id;
        dialog.DestroyWindow();
        QImage image;
        ASSERT_TRUE(image.load(QString::fromStdString(path))) << path;
        EXPECT_GT(image.width(), 100) << id;
        EXPECT_GT(DistinctColours(image), 2u) << id;
    }
}

namespace {

// Two thread messages just above WM_USER: kStart opens the popup, and kFinish closes it and ends
// the thread.
constexpr std::uint32_t kStart = platform::WM_USER + 1;
constexpr std::uint32_t kFinish = platform::WM_USER + 2;

class PopupThread : public CWinThread {
public:
    BOOL InitInstance() override { return TRUE; }
    const MessageMap* GetMessageMap() const override {
        static const MessageMap map(nullptr,
                                    {msgmap::ThreadMessage(kStart, &PopupThread::OnStart),
                                     msgmap::ThreadMessage(kFinish, &PopupThread::OnFinish)});
        return &map;
    }
    // Creates and shows the popup on this thread and publishes its handle, then rewrites the text
    // with a rising tick every 5 ms. It returns only once a kFinish message is waiting;
    // PM_NOREMOVE leaves that message queued, so the thread's loop then delivers it to OnFinish.
    void OnStart(WPARAM, LPARAM) {
        m_popup = std::make_unique<CDialog>(IDD_ACTIVITY);
        m_popup->Create(IDD_ACTIVITY);
        m_popup->ShowWindow(SW_SHOWNORMAL);
        popup = m_popup->GetSafeHwnd();
        for (int tick = 0;; ++tick) {
            platform::MSG waiting;
            if (platform::PeekMessage(&waiting, kNoWindow, kFinish, kFinish, platform::PM_NOREMOVE))
                return;
            m_popup->SetDlgItemText(IDC_ACTIVITY_TEXT, std::to_string(tick));
            platform::Sleep(5);
        }
    }
    void OnFinish(WPARAM, LPARAM) {
        // The popup is destroyed on its own thread before the quit message ends the loop.
        m_popup.reset();
        platform::PostQuitMessage(0);
    }
    // Atomic because the test thread polls it while this thread sets it.
    std::atomic<HWND> popup{kNoWindow};

private:
    std::unique_ptr<CDialog> m_popup;
};

} // namespace

TEST_F(QtRenderTest, BusyMainThreadDoesNotFreezeAnotherThreadsWindow) {
    std::promise<void> release;
    std::atomic<HWND> main{kNoWindow};
    auto* thread = new PopupThread;
    // The object must outlive the thread: the test waits on m_hThread and deletes the object
    // itself.
    thread->m_bAutoDelete = false;
    AppThread<int> app([&] {
        CDialog dialog(windowtest::kMainTemplate);
        dialog.Create(windowtest::kMainTemplate);
        dialog.SetDlgItemText(windowtest::kEdit, "busy");
        dialog.ShowWindow(SW_SHOW);
        main = dialog.GetSafeHwnd();
        thread->CreateThread();
        platform::PostThreadMessage(thread->m_nThreadID, kStart, 0, 0);
        // This thread handles no messages while blocked, so any change seen in the popup comes
        // from the popup's own thread.
        release.get_future().wait(); // a long call: no message is handled meanwhile
        return 0;
    });
    while (thread->popup == kNoWindow)
        std::this_thread::yield();
    const std::string first = platform::render::MirroredText(thread->popup, IDC_ACTIVITY_TEXT);
    std::string later = first;
    // Polls up to 2000 times at 2 ms, about 4 s, until the mirrored text differs from the first
    // reading.
    for (int i = 0; i < 2000 && later == first; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        later = platform::render::MirroredText(thread->popup, IDC_ACTIVITY_TEXT);
    }
    EXPECT_NE(later, first) << "the popup's mirror moves on";
    // The blocked thread's window still mirrors the text set before it blocked.
    EXPECT_EQ(platform::render::MirroredText(main, windowtest::kEdit), "busy");
    // Order matters: the app thread is released and joined before kFinish is posted, and the
    // thread object is deleted only after its handle signals.
    release.set_value();
    app.Result();
    platform::PostThreadMessage(thread->m_nThreadID, kFinish, 0, 0);
    WaitForSingleObject(thread->m_hThread, INFINITE);
    delete thread;
}

TEST_F(QtRenderTest, MessageBoxWaitsForTheOperatorWhileItsThreadKeepsHandlingMessages) {
    // Stays 0 until the caller thread publishes its id, which the posted task needs.
    std::atomic<platform::ThreadId> app{0};
    std::atomic<bool> taskRan{false};
    AppThread<int> caller([&] {
        app = platform::GetCurrentThreadId();
        platform::EnsureMessageQueue();
        // Blocks on the box until the operator accepts it, then returns IDOK.
        return platform::WarningBox("Error opening binary file!");
    });
    std::optional<std::string> text;
    platform::render::ScriptedOperator op;
    // While the box is open its thread runs what is posted to it.
    ASSERT_TRUE(op.WaitUntil([&] { return app.load() != 0; }));
    // Retried until a post succeeds and its task has run; a retry can post again, which only sets
    // the same flag.
    ASSERT_TRUE(op.WaitUntil(
        [&] { return platform::PostThreadTask(app, [&] { taskRan = true; }) && taskRan.load(); }));
    ASSERT_TRUE(
        op.WaitUntil([&] { return (text = platform::render::AcceptMessageBox()).has_value(); }));
    EXPECT_EQ(*text, "Error opening binary file!");
    EXPECT_EQ(caller.Result(), IDOK);
}

TEST_F(QtRenderTest, ClicksAndKeysOnTheMirrorRunHandlersOnTheOwnerThread) {
    // Routes clicks on the USB radio button to OnUsb, which records the thread it ran on.
    struct Dialog : CDialog {
        Dialog() : CDialog(windowtest::kRadioTemplate) {}
        const MessageMap* GetMessageMap() const override {
            static const MessageMap map(CDialog::GetMessageMap(),
                                        {msgmap::Clicked(IDC_CONFIG_PE_USB, &Dialog::OnUsb)});
            return &map;
        }
        void OnUsb() { handlerThread = platform::GetCurrentThreadId(); }
        std::atomic<platform::ThreadId> handlerThread{0};
    };
    std::atomic<HWND> hwnd{kNoWindow};
    std::atomic<platform::ThreadId> owner{0}, handler{0};
    std::atomic<bool> usbChecked{false};
    AppThread<std::intptr_t> app([&] {
        Dialog dialog;
        owner = platform::GetCurrentThreadId();
        struct Watch : CDialog {};
        const auto result = [&] {
            // The dialog's handle is published once the modal loop runs.
            std::thread publisher([&] {
                platform::render::ScriptedOperator op;
                hwnd = op.WaitForWindow("Radio Test");
            });
            publisher.detach();
            return dialog.DoModal();
        }();
        // Read after DoModal returns, on the owner thread.
        handler = dialog.handlerThread.load();
        usbChecked = dialog.IsDlgButtonChecked(IDC_CONFIG_PE_USB) != 0;
        return result;
    });
    platform::render::ScriptedOperator op;
    ASSERT_TRUE(op.WaitUntil([&] { return hwnd != kNoWindow; }));
    // The handler runs on the owner thread, not here, so the check state is polled rather than
    // read once.
    ASSERT_TRUE(platform::render::ClickMirror(hwnd, IDC_CONFIG_PE_USB));
    ASSERT_TRUE(op.WaitUntil([&] { return op.IsChecked(hwnd, IDC_CONFIG_PE_USB); }));
    // Escape ends the modal loop with IDCANCEL.
    EXPECT_TRUE(platform::render::PressKeyOnMirror(hwnd, platform::render::MirrorKey::Escape));
    EXPECT_EQ(app.Result(), IDCANCEL);
    // The handler ran on the thread that owns the dialog, not on the thread that clicked.
    EXPECT_EQ(handler.load(), owner.load());
}

namespace {

struct QtFileDialogCase {
    const char* name;
    BOOL open;
    std::uint32_t flags;
    const char* defaultExtension;
    // What the shown dialog must report for existence checking and for the overwrite question.
    bool fileMustExist;
    bool confirmOverwrite;
    const char* typed;  // in a fresh folder that holds only "image.bin"
    const char* chosen; // what the program gets
    // Lets Google Test print a case by its name.
    friend void PrintTo(const QtFileDialogCase& c, std::ostream* os) { *os << c.name; }
};

class QtFileDialogTest : public QtRenderTest,
                         public ::testing::WithParamInterface<QtFileDialogCase> {};

} // namespace

// The Qt dialog enforces what the flags ask and adds the default extension itself, so that the
// name it checks (for existence, for the overwrite question) is the name the program gets.
TEST_P(QtFileDialogTest, DialogFollowsTheFlagsAndTheDefaultExtension) {
    const auto& c = GetParam();
    // One folder per case, emptied first and holding only the empty "image.bin" made below.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("flasher_qt_file_dialog_" + std::string(c.name));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::FILE* existing = std::fopen((folder / "image.bin").string().c_str(), "wb");
    ASSERT_NE(existing, nullptr);
    std::fclose(existing);

    AppThread<std::string> app([&] {
        // The filter lists description and pattern pairs separated by '|', ending with "||".
        CFileDialog dialog(c.open, c.defaultExtension, nullptr, c.flags, "*.bin|*.bin|*.*|*.*||");
        // A cancel yields "cancelled", so a wrong answer shows up as a mismatch below.
        return dialog.DoModal() == IDOK ? dialog.GetPathName() : std::string("cancelled");
    });
    platform::render::ScriptedOperator op;
    std::optional<platform::render::ShownFileDialog> shown;
    // Polls until the Qt dialog is up, then checks that it shows what the flags ask for.
    ASSERT_TRUE(
        op.WaitUntil([&] { return (shown = platform::render::FileDialogShown()).has_value(); }));
    EXPECT_EQ(shown->open, c.open != FALSE);
    EXPECT_EQ(shown->fileMustExist, c.fileMustExist);
    EXPECT_EQ(shown->confirmOverwrite, c.confirmOverwrite);
    // A null default extension is expected as an empty suffix.
    EXPECT_EQ(shown->defaultSuffix, c.defaultExtension ? c.defaultExtension : "");
    ASSERT_TRUE(platform::render::AnswerFileDialog((folder / c.typed).string()));
    // The dialog adds the default extension itself: "image" with "bin" comes back as "image.bin",
    // while "missing.s19" with no default extension comes back unchanged.
    EXPECT_EQ(app.Result(), (folder / c.chosen).string());
    std::filesystem::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(
    Flags, QtFileDialogTest,
    ::testing::Values(
        // Program and Verify: any name is accepted and left to the reader.
        QtFileDialogCase{"open_any_name", TRUE, OFN_ENABLESIZING, nullptr, false, false,
                         "missing.s19", "missing.s19"},
        QtFileDialogCase{"open_must_exist", TRUE, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, "bin", true,
                         false, "image", "image.bin"},
        // Save Screen: the open form with a default extension.
        QtFileDialogCase{"open_with_extension", TRUE, OFN_ENABLESIZING, "txt", false, false, "log",
                         "log.txt"},
        // Upload: the save form without the overwrite question.
        QtFileDialogCase{"save_without_prompt", FALSE, OFN_ENABLESIZING | OFN_HIDEREADONLY, "bin",
                         false, false, "image", "image.bin"},
        QtFileDialogCase{"save_with_prompt", FALSE, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "bin",
                         false, true, "fresh", "fresh.bin"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The mirror of a window destroyed while the operator has its system menu open goes only after
// the menu has closed: the menu's loop runs inside the mirror's own event handling.
TEST_F(QtRenderTest, WindowDestroyedWhileItsSystemMenuIsOpen) {
    CDialog dialog(windowtest::kMainTemplate);
    ASSERT_TRUE(dialog.Create(windowtest::kMainTemplate));
    dialog.SetDlgItemText(windowtest::kEdit, "menu");
    dialog.ShowWindow(SW_SHOW);
    const HWND hwnd = dialog.GetSafeHwnd();
    ASSERT_TRUE(platform::render::OpenSystemMenu(hwnd));
    dialog.DestroyWindow();
    EXPECT_EQ(platform::render::MirroredText(hwnd, windowtest::kEdit), "")
        << "the mirror is gone at once";
    ASSERT_TRUE(platform::render::CloseMenu());
    // The GUI thread goes on with the other windows.
    CDialog next(windowtest::kChildTemplate);
    ASSERT_TRUE(next.Create(windowtest::kChildTemplate));
    next.SetDlgItemText(windowtest::kEdit, "after");
    next.ShowWindow(SW_SHOW);
    EXPECT_EQ(platform::render::MirroredText(next.GetSafeHwnd(), windowtest::kEdit), "after");
}
