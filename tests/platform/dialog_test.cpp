/*
 * Tests the platform's dialog, message box, file dialog and application classes. Each window test
 * runs its dialog on an AppThread and steers it from the test thread through op: waiting for a
 * window by caption, clicking, typing, pressing keys, and queueing or holding box answers. The
 * lambda's return value is then read with app.Result(). Helper dialogs add handlers through static
 * MessageMaps chained to CDialog's map. The tests cover owner disabling, default buttons, edit
 * limits, radio groups, modeless self-deleting windows, system menus, nested and cross-thread
 * EndDialog, file-dialog names and AfxWinMain.
 */
#include "platform/filedlg.h"
#include "platform/msgbox.h"
#include "platform/winapp.h"
#include "tests/platform/window_fixture.h"

#include <atomic>
#include <string>
#include <vector>

using namespace windowtest;
using platform::HWND;
using platform::kNoWindow;

namespace {

// Its Act button shows a warning box owned by the dialog and writes "ok" or "cancel" into the
// edit. On destroy it copies the edit's text and counts the call, so tests can see what the
// controls held at that moment.
class AskDialog : public CDialog {
public:
    explicit AskDialog(CWnd* parent = nullptr) : CDialog(kChildTemplate, parent) {}
    const MessageMap* GetMessageMap() const override {
        // The map is built once and chains CDialog's map, so messages not listed here still reach
        // the base handling.
        static const MessageMap map(CDialog::GetMessageMap(),
                                    {msgmap::Clicked(kActButton, &AskDialog::OnAsk),
                                     msgmap::Message(platform::WM_DESTROY, &AskDialog::OnDestroy)});
        return &map;
    }
    void OnAsk() {
        const int answer = MessageBox("Proceed?", {}, MB_OK | MB_ICONWARNING);
        SetDlgItemText(kEdit, answer == IDOK ? "ok" : "cancel");
    }
    void OnDestroy() {
        // Tests expect the edit's text to be read after this base call, so the controls must still
        // be readable at that point.
        CDialog::OnDestroy();
        GetDlgItemText(kEdit, textAtDestroy);
        ++destroyed;
    }
    std::string textAtDestroy;
    int destroyed = 0;
};

} // namespace

TEST_F(WindowTest, ModalHandlerRunsNestedMessageBoxOwnedByTheDialog) {
    platform::SetApplicationName("Tarnel Flasher");
    // The answer is queued before the box exists, so the box returns IDCANCEL as soon as it opens.
    op.AnswerNextMessageBox(IDCANCEL);
    // Written on the app thread and read on the test thread, hence atomic.
    std::atomic<HWND> mainHwnd{kNoWindow};
    AppThread<std::intptr_t> app([&] {
        CDialog main(kMainTemplate);
        // main is created and shown first. The parentless AskDialog then gets it as owner, as the
        // Owner check below shows.
        main.Create(kMainTemplate);
        main.ShowWindow(SW_SHOW);
        mainHwnd = main.GetSafeHwnd();
        AskDialog ask;
        const auto result = ask.DoModal();
        EXPECT_EQ(ask.destroyed, 1);
        EXPECT_EQ(ask.textAtDestroy, "cancel");
        // Once DoModal returns, the owner is enabled again.
        EXPECT_TRUE(main.IsWindowEnabled());
        return result;
    });
    const HWND dialog = op.WaitForWindow("Child Test");
    ASSERT_NE(dialog, kNoWindow);
    EXPECT_EQ(op.Owner(dialog), mainHwnd.load());
    EXPECT_FALSE(op.IsEnabled(mainHwnd));
    // A click on a disabled window is refused and returns false.
    EXPECT_FALSE(op.Click(mainHwnd, kActButton)) << "the owner is disabled while the dialog runs";

    ASSERT_TRUE(op.Click(dialog, kActButton));
    ASSERT_TRUE(op.WaitForBoxes(1));
    // Sync makes sure the handler has finished writing the edit before it is read.
    ASSERT_TRUE(op.Sync(dialog));
    const auto box = op.Boxes().at(0);
    EXPECT_EQ(box.text, "Proceed?");
    // The empty caption passed at the call falls back to the application name set above.
    EXPECT_EQ(box.caption, "Tarnel Flasher");
    EXPECT_EQ(box.owner, dialog);
    EXPECT_EQ(box.type, platform::MB_OK | platform::MB_ICONWARNING);
    EXPECT_EQ(box.answer, IDCANCEL);
    EXPECT_EQ(op.Text(dialog, kEdit), "cancel");
    EXPECT_EQ(op.Focus(dialog), kActButton) << "the click moved the focus to the button";

    // IDOK ends the dialog with that result and destroys its window.
    ASSERT_TRUE(op.Click(dialog, IDOK));
    EXPECT_EQ(app.Result(), IDOK);
    EXPECT_FALSE(op.Exists(dialog));
}

TEST_F(WindowTest, EscapeEndsTheDialogWithCancelAndDestroyReadsTheControls) {
    AppThread<std::intptr_t> app([] {
        AskDialog ask;
        const auto result = ask.DoModal();
        // The typed text is still in the edit when OnDestroy reads it.
        EXPECT_EQ(ask.textAtDestroy, "typed");
        EXPECT_EQ(ask.destroyed, 1);
        return result;
    });
    const HWND dialog = op.WaitForWindow("Child Test");
    ASSERT_TRUE(op.Type(dialog, kEdit, "typed"));
    ASSERT_TRUE(op.PressEscape(dialog));
    EXPECT_EQ(app.Result(), IDCANCEL);
}

TEST_F(WindowTest, CloseBoxActsAsCancel) {
    AppThread<std::intptr_t> app([] { return AskDialog().DoModal(); });
    const HWND dialog = op.WaitForWindow("Child Test");
    ASSERT_TRUE(op.Close(dialog));
    EXPECT_EQ(app.Result(), IDCANCEL);
}

TEST_F(WindowTest, MissingTemplateFailsTheModalRun) {
    // No template has this id, so DoModal returns -1.
    AppThread<std::intptr_t> app([] { return CDialog(4242).DoModal(); });
    EXPECT_EQ(app.Result(), -1);
}

namespace {

// The Fill window's pattern: no default button in the template, the edits make "Act" the
// default when they get the focus.
class DefaultDialog : public CDialog {
public:
    DefaultDialog() : CDialog(kMainTemplate) {}
    const MessageMap* GetMessageMap() const override {
        static const MessageMap map(
            CDialog::GetMessageMap(),
            {msgmap::Clicked(kActButton, &DefaultDialog::OnAct),
             msgmap::Command(kEdit, EN_SETFOCUS, &DefaultDialog::OnEditFocus)});
        return &map;
    }
    void OnAct() { ++acts; }
    // Making Act the default is the only way Enter reaches OnAct in these tests.
    void OnEditFocus() { SetDefID(kActButton); }
    std::atomic<int> acts{0};
};

} // namespace

TEST_F(WindowTest, EnterRightAfterOpeningClicksTheFocusedCloseButton) {
    AppThread<std::intptr_t> app([] { return DefaultDialog().DoModal(); });
    const HWND dialog = op.WaitForWindow("Main Test");
    // With no default button in the template, DefaultId is 0, so Enter clicks the focused IDOK.
    EXPECT_EQ(op.Focus(dialog), IDOK) << "the first tab stop has the focus";
    EXPECT_EQ(op.DefaultId(dialog), 0);
    ASSERT_TRUE(op.PressEnter(dialog));
    EXPECT_EQ(app.Result(), IDOK);
}

TEST_F(WindowTest, EnterAfterAnEditHadTheFocusClicksTheNewDefaultButton) {
    std::atomic<int> acts{0};
    AppThread<std::intptr_t> app([&] {
        DefaultDialog dialog;
        const auto result = dialog.DoModal();
        acts = dialog.acts.load();
        return result;
    });
    const HWND dialog = op.WaitForWindow("Main Test");
    ASSERT_TRUE(op.SetFocus(dialog, kEdit));
    ASSERT_TRUE(op.Sync(dialog));
    EXPECT_EQ(op.DefaultId(dialog), kActButton);
    ASSERT_TRUE(op.PressEnter(dialog));
    ASSERT_TRUE(op.Sync(dialog));
    // Enter ran Act rather than closing. Focusing IDOK afterwards makes Enter close, and acts
    // stays at 1.
    EXPECT_TRUE(op.Exists(dialog)) << "Enter ran the default button, the dialog stays";
    // A click on a push button moves the focus there; Enter then clicks that button.
    ASSERT_TRUE(op.SetFocus(dialog, IDOK));
    ASSERT_TRUE(op.PressEnter(dialog));
    EXPECT_EQ(app.Result(), IDOK);
    EXPECT_EQ(acts.load(), 1);
}

// The text the program sets is kept whole, also beyond the edit's limit; typing replaces it,
// cut to the limit (bytes of UTF-8, never a character cut in two).
TEST_F(WindowTest, TypingStopsAtTheEditLimit) {
    AppThread<std::intptr_t> app([] {
        struct Limited : CDialog {
            Limited() : CDialog(kMainTemplate) {}
            BOOL OnInitDialog() override {
                CDialog::OnInitDialog();
                auto* edit = static_cast<CEdit*>(GetDlgItem(kEdit));
                edit->LimitText(8);
                // Nine characters against a limit of 8; the program's text is kept whole.
                edit->SetWindowText("000000010");
                return TRUE;
            }
        } dialog;
        return dialog.DoModal();
    });
    const HWND dialog = op.WaitForWindow("Main Test");
    ASSERT_TRUE(op.Sync(dialog));
    EXPECT_EQ(op.Text(dialog, kEdit), "000000010");
    EXPECT_EQ(op.Limit(dialog, kEdit), 8);
    struct Case {
        const char* typed;
        const char* taken;
    };
    // Limit 8 bytes: "0x123456789" keeps its first 8 characters. "1234567" plus a 2-byte character
    // would need 9, so the character is dropped. Five 2-byte characters are 10 bytes, so four are
    // kept.
    const Case cases[] = {
        {"0x123456789", "0x123456"},
        {"1234567\xC3\xA9", "1234567"},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(op.Type(dialog, kEdit, c.typed));
        ASSERT_TRUE(op.Sync(dialog));
        EXPECT_EQ(op.Text(dialog, kEdit), c.taken) << c.typed;
    }
    ASSERT_TRUE(op.PressEscape(dialog));
    app.Result();
}

// An edit whose limit the program never set takes the default limit of typing.
TEST_F(WindowTest, TypingStopsAtTheDefaultLimit) {
    AppThread<std::intptr_t> app([] { return CDialog(kMainTemplate).DoModal(); });
    const HWND dialog = op.WaitForWindow("Main Test");
    // 30001 characters typed; 30000 are kept.
    ASSERT_TRUE(op.Type(dialog, kEdit, std::string(30001, '7')));
    ASSERT_TRUE(op.Sync(dialog));
    EXPECT_EQ(op.Text(dialog, kEdit), std::string(30000, '7'));
    ASSERT_TRUE(op.PressEscape(dialog));
    app.Result();
}

TEST_F(WindowTest, AutomaticRadiosOfOneGroupClearEachOther) {
    AppThread<std::intptr_t> app([] { return CDialog(kRadioTemplate).DoModal(); });
    const HWND dialog = op.WaitForWindow("Radio Test");
    struct Step {
        int click;
        bool parallel, usb, macraigor, word, byte;
    };
    // Each row clicks one control and gives the expected state of all five radios. Clicks in one
    // group leave the other group as it was, and clicking an already checked radio keeps it
    // checked.
    const Step steps[] = {
        {IDC_CONFIG_PE_USB, false, true, false, false, false},
        {IDC_CONFIG_MACRAIGOR, false, false, true, false, false},
        {IDC_MEMORY_WORD, false, false, true, true, false},
        {IDC_CONFIG_PE_PARALLEL, true, false, false, true, false},
        {IDC_MEMORY_BYTE, true, false, false, false, true},
        {IDC_MEMORY_BYTE, true, false, false, false, true},
    };
    for (const auto& step : steps) {
        ASSERT_TRUE(op.Click(dialog, step.click));
        ASSERT_TRUE(op.Sync(dialog));
        EXPECT_EQ(op.IsChecked(dialog, IDC_CONFIG_PE_PARALLEL), step.parallel) << step.click;
        EXPECT_EQ(op.IsChecked(dialog, IDC_CONFIG_PE_USB), step.usb) << step.click;
        EXPECT_EQ(op.IsChecked(dialog, IDC_CONFIG_MACRAIGOR), step.macraigor) << step.click;
        EXPECT_EQ(op.IsChecked(dialog, IDC_MEMORY_WORD), step.word) << step.click;
        EXPECT_EQ(op.IsChecked(dialog, IDC_MEMORY_BYTE), step.byte) << step.click;
    }
    // An automatic check box toggles.
    ASSERT_TRUE(op.Click(dialog, IDC_FILL_VERIFY));
    ASSERT_TRUE(op.Sync(dialog));
    EXPECT_TRUE(op.IsChecked(dialog, IDC_FILL_VERIFY));
    ASSERT_TRUE(op.Click(dialog, IDC_FILL_VERIFY));
    ASSERT_TRUE(op.Sync(dialog));
    EXPECT_FALSE(op.IsChecked(dialog, IDC_FILL_VERIFY));
    // The text reads back with its ampersand doubled as stored.
    EXPECT_EQ(op.Text(dialog, IDC_CONFIG_PE_PARALLEL), "P&&E Parallel");
    ASSERT_TRUE(op.PressEnter(dialog));
    EXPECT_EQ(app.Result(), IDOK);
}

// Arrow keys on an automatic radio go round its group in template order, skipping other
// controls, and check the radio they reach as a click does; elsewhere they do nothing.
TEST_F(WindowTest, ArrowKeysCheckTheNextRadioOfTheGroup) {
    constexpr int parallel = IDC_CONFIG_PE_PARALLEL, usb = IDC_CONFIG_PE_USB,
                  macraigor = IDC_CONFIG_MACRAIGOR, word = IDC_MEMORY_WORD, byte = IDC_MEMORY_BYTE,
                  verify = IDC_FILL_VERIFY;
    AppThread<std::intptr_t> app([] { return CDialog(kRadioTemplate).DoModal(); });
    const HWND dialog = op.WaitForWindow("Radio Test");
    // The first click checks a radio in the first group, giving the arrow steps a starting point.
    ASSERT_TRUE(op.Click(dialog, parallel));
    struct Step {
        int from;
        bool forward;
        std::vector<int> group; // of the radio reached
        int reached;            // focused and the only checked radio of its group
    };
    const std::vector<int> cables{parallel, usb, macraigor}, sizes{word, byte};
    // Going back from the first radio of a group wraps to its last, so parallel backward reaches
    // macraigor.
    const Step steps[] = {
        {parallel, true, cables, usb},
        {usb, true, cables, macraigor}, // round past OK and the group box
        {macraigor, false, cables, usb},
        {usb, false, cables, parallel},
        {parallel, false, cables, macraigor},
        {word, true, sizes, byte},
        {byte, true, sizes, word}, // past the check box and the label
    };
    for (const auto& step : steps) {
        ASSERT_TRUE(op.PressArrow(dialog, step.from, step.forward));
        ASSERT_TRUE(op.Sync(dialog));
        EXPECT_EQ(op.Focus(dialog), step.reached) << step.from;
        for (int radio : step.group)
            EXPECT_EQ(op.IsChecked(dialog, radio), radio == step.reached) << step.from;
    }
    // Not a radio: nothing.
    ASSERT_TRUE(op.PressArrow(dialog, verify, true));
    ASSERT_TRUE(op.Sync(dialog));
    EXPECT_FALSE(op.IsChecked(dialog, verify));
    // Focus stays where the last step left it.
    EXPECT_EQ(op.Focus(dialog), word);
    ASSERT_TRUE(op.PressEnter(dialog));
    EXPECT_EQ(app.Result(), IDOK);
}

TEST_F(WindowTest, ProgramChecksRadiosWithoutNotifications) {
    AppThread<int> app([] {
        struct Radios : CDialog {
            Radios() : CDialog(kRadioTemplate) {}
            BOOL OnInitDialog() override {
                CDialog::OnInitDialog();
                // Only radios in the id range parallel..usb are affected: usb is checked and
                // parallel cleared.
                CheckRadioButton(IDC_CONFIG_PE_PARALLEL, IDC_CONFIG_PE_USB, IDC_CONFIG_PE_USB);
                CheckDlgButton(IDC_MEMORY_BYTE, BST_CHECKED);
                return TRUE;
            }
        } dialog;
        dialog.Create(kRadioTemplate);
        // The bits are usb 1, parallel 2, macraigor 4 and byte 8, so the expected 1|8 = 9 means
        // only usb and byte are checked.
        const int state = (dialog.IsDlgButtonChecked(IDC_CONFIG_PE_USB) ? 1 : 0) |
                          (dialog.IsDlgButtonChecked(IDC_CONFIG_PE_PARALLEL) ? 2 : 0) |
                          (dialog.IsDlgButtonChecked(IDC_CONFIG_MACRAIGOR) ? 4 : 0) |
                          (dialog.IsDlgButtonChecked(IDC_MEMORY_BYTE) ? 8 : 0);
        dialog.DestroyWindow();
        return state;
    });
    EXPECT_EQ(app.Result(), 1 | 8);
}

namespace {

// These are globals because the dialog deletes itself and cannot be inspected afterwards. Each
// test that uses them resets them first.
std::atomic<int> g_modelessDestroys{0};
std::atomic<int> g_modelessDeletes{0};

// The memory window's pattern: modeless, owned by the active main window, deletes itself
// when its window is destroyed.
class SelfDeletingDialog : public CDialog {
public:
    // The window exists as soon as the object is built; OnOpen only shows it.
    SelfDeletingDialog() : CDialog(kChildTemplate) { Create(kChildTemplate); }
    ~SelfDeletingDialog() override { ++g_modelessDeletes; }
    const MessageMap* GetMessageMap() const override {
        static const MessageMap map(
            CDialog::GetMessageMap(),
            {msgmap::Message(platform::WM_DESTROY, &SelfDeletingDialog::OnDestroy)});
        return &map;
    }
    void OnDestroy() {
        CDialog::OnDestroy();
        ++g_modelessDestroys;
        // The counts are taken before delete, and nothing touches the object after it.
        delete this;
    }
};

class OwnerDialog : public CDialog {
public:
    OwnerDialog() : CDialog(kMainTemplate) {}
    const MessageMap* GetMessageMap() const override {
        static const MessageMap map(CDialog::GetMessageMap(),
                                    {msgmap::Clicked(kOpenButton, &OwnerDialog::OnOpen)});
        return &map;
    }
    // No pointer is kept: the window's destruction is what frees the object.
    void OnOpen() { (new SelfDeletingDialog)->ShowWindow(SW_SHOWNORMAL); }
};

} // namespace

TEST_F(WindowTest, ModelessWindowIsDestroyedOnceWithItsOwner) {
    g_modelessDestroys = 0;
    g_modelessDeletes = 0;
    AppThread<std::intptr_t> app([] { return OwnerDialog().DoModal(); });
    const HWND main = op.WaitForWindow("Main Test");
    ASSERT_TRUE(op.Click(main, kOpenButton));
    const HWND modeless = op.WaitForWindow("Child Test");
    ASSERT_NE(modeless, kNoWindow);
    EXPECT_EQ(op.Owner(modeless), main);
    EXPECT_TRUE(op.IsEnabled(main)) << "a modeless window leaves its owner usable";
    ASSERT_TRUE(op.PressEscape(main));
    EXPECT_EQ(app.Result(), IDCANCEL);
    // Ending the owner destroyed the modeless window, with exactly one destroy and one delete.
    EXPECT_FALSE(op.Exists(modeless));
    EXPECT_EQ(g_modelessDestroys.load(), 1);
    EXPECT_EQ(g_modelessDeletes.load(), 1);
}

TEST_F(WindowTest, ModelessWindowClosedByEscapeRunsItsDestroyHandlingOnce) {
    g_modelessDestroys = 0;
    g_modelessDeletes = 0;
    AppThread<std::intptr_t> app([] { return OwnerDialog().DoModal(); });
    const HWND main = op.WaitForWindow("Main Test");
    ASSERT_TRUE(op.Click(main, kOpenButton));
    const HWND modeless = op.WaitForWindow("Child Test");
    ASSERT_TRUE(op.PressEscape(modeless));
    // Waiting for the modeless window to be gone before closing main shows that the later teardown
    // does not run its destroy handling a second time.
    ASSERT_TRUE(op.WaitUntilGone(modeless));
    ASSERT_TRUE(op.PressEscape(main));
    app.Result();
    EXPECT_EQ(g_modelessDestroys.load(), 1);
    EXPECT_EQ(g_modelessDeletes.load(), 1);
}

TEST_F(WindowTest, DeletingAModelessObjectDestroysItsWindowWithoutItsOwnHandler) {
    AppThread<int> app([] {
        struct Counting : CDialog {
            Counting() : CDialog(kPopupTemplate) { Create(kPopupTemplate); }
            const MessageMap* GetMessageMap() const override {
                static const MessageMap map(
                    CDialog::GetMessageMap(),
                    {msgmap::Message(platform::WM_DESTROY, &Counting::OnDestroy)});
                return &map;
            }
            void OnDestroy() { ++count; }
            int count = 0;
        };
        auto* popup = new Counting;
        const HWND hwnd = popup->GetSafeHwnd();
        delete popup;
        // Returns 1 only if the window still exists after delete; 0 is expected.
        return hwnd != kNoWindow && platform::render::ScriptedOperator().Exists(hwnd) ? 1 : 0;
    });
    EXPECT_EQ(app.Result(), 0);
}

namespace {

class SystemMenuDialog : public CDialog {
public:
    SystemMenuDialog() : CDialog(kMainTemplate) {}
    const MessageMap* GetMessageMap() const override {
        static const MessageMap map(CDialog::GetMessageMap(),
                                    {msgmap::SysCommand(&SystemMenuDialog::OnSysCommand)});
        return &map;
    }
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        if (CMenu* menu = GetSystemMenu(FALSE)) {
            menu->AppendMenu(MF_SEPARATOR);
            menu->AppendMenu(MF_STRING, 0x10, "&About Test...");
        }
        SetIcon(128, TRUE);
        SetIcon(128, FALSE);
        return TRUE;
    }
    void OnSysCommand(unsigned id, LPARAM lParam) {
        // The low four bits of the id are masked off before comparing, so only this entry counts
        // as About. Every other command goes to the base handler.
        if ((id & 0xFFF0) == 0x10)
            ++abouts;
        else
            CDialog::OnSysCommand(id, lParam);
        // Records after each command whether the window is minimized, for the test thread to read.
        if (minimizedFlag)
            *minimizedFlag = IsIconic() != FALSE;
    }
    std::atomic<int> abouts{0};
    // Stays null unless the test points it at its own flag.
    std::atomic<bool>* minimizedFlag = nullptr;
};

} // namespace

TEST_F(WindowTest, SystemMenuEntryReachesOnSysCommandAndCloseGoesToTheBase) {
    std::atomic<int> abouts{0};
    std::atomic<bool> minimized{false};
    AppThread<std::intptr_t> app([&] {
        SystemMenuDialog dialog;
        dialog.minimizedFlag = &minimized;
        const auto result = dialog.DoModal();
        abouts = dialog.abouts.load();
        return result;
    });
    const HWND dialog = op.WaitForWindow("Main Test");
    const auto menu = op.SystemMenu(dialog);
    ASSERT_EQ(menu.size(), 2u);
    // The separator is reported with id 0.
    EXPECT_EQ(menu[0].first, 0u);
    EXPECT_EQ(menu[1], std::make_pair(0x10u, std::string("&About Test...")));
    EXPECT_EQ(op.Icon(dialog, true), 128);
    EXPECT_EQ(op.Icon(dialog, false), 128);
    ASSERT_TRUE(op.SysCommand(dialog, 0x10));
    // SC_MINIMIZE has no entry here, so it reaches the base handler, which minimizes the window.
    ASSERT_TRUE(op.SysCommand(dialog, SC_MINIMIZE));
    ASSERT_TRUE(op.Sync(dialog));
    EXPECT_TRUE(minimized.load());
    // Close through the system menu ends the modal run with IDCANCEL.
    ASSERT_TRUE(op.SysCommand(dialog, SC_CLOSE));
    EXPECT_EQ(app.Result(), IDCANCEL);
    EXPECT_EQ(abouts.load(), 1);
}

TEST_F(WindowTest, DisabledAndHiddenControlsTakeNoInput) {
    AppThread<std::intptr_t> app([] {
        struct Dialog : CDialog {
            Dialog() : CDialog(kMainTemplate) {}
            BOOL OnInitDialog() override {
                CDialog::OnInitDialog();
                GetDlgItem(kActButton)->EnableWindow(FALSE);
                GetDlgItem(kOpenButton)->ShowWindow(SW_HIDE);
                return TRUE;
            }
        } dialog;
        return dialog.DoModal();
    });
    const HWND dialog = op.WaitForWindow("Main Test");
    EXPECT_FALSE(op.IsEnabled(dialog, kActButton));
    EXPECT_FALSE(op.IsVisible(dialog, kOpenButton));
    EXPECT_FALSE(op.Click(dialog, kActButton));
    EXPECT_FALSE(op.Click(dialog, kOpenButton));
    // An id with no control behind it is refused like a disabled or hidden one.
    EXPECT_FALSE(op.Click(dialog, 4711)) << "no such control";
    ASSERT_TRUE(op.PressEscape(dialog));
    app.Result();
}

TEST_F(WindowTest, OpenBoxDisablesItsOwnerWhileAnotherWindowOfTheThreadTakesInput) {
    // Boxes stay open until ReleaseHeld, so the test can act while one is showing.
    op.HoldAnswers();
    std::atomic<int> acts{0};
    AppThread<int> app([&] {
        AskDialog ask;
        ask.Create(kChildTemplate);
        ask.ShowWindow(SW_SHOW);
        DefaultDialog other;
        other.Create(kMainTemplate);
        other.ShowWindow(SW_SHOW);
        // Both dialogs are modeless, so this loop pumps messages until Escape destroys ask's
        // window.
        while (ask.GetSafeHwnd() != kNoWindow) {
            platform::MSG msg;
            platform::GetMessage(&msg, kNoWindow, 0, 0);
            platform::DispatchMessage(msg);
        }
        acts = other.acts.load();
        return ask.destroyed;
    });
    const HWND ask = op.WaitForWindow("Child Test");
    const HWND other = op.WaitForWindow("Main Test");
    ASSERT_TRUE(op.Click(ask, kActButton));
    ASSERT_TRUE(op.WaitForBoxes(1));
    EXPECT_FALSE(op.IsEnabled(ask)) << "the box's owner is disabled while it is open";
    // The other window of the same thread still takes its click while the box blocks ask's
    // handler.
    ASSERT_TRUE(op.Click(other, kActButton));
    ASSERT_TRUE(op.Sync(other));
    EXPECT_TRUE(op.Exists(ask));
    EXPECT_EQ(op.Text(ask, kEdit), "") << "the box is still open";
    op.AnswerNextMessageBox(IDCANCEL);
    // ReleaseHeld returns 1, the number of boxes released. The held box then returns the queued
    // IDCANCEL.
    EXPECT_EQ(op.ReleaseHeld(), 1u);
    ASSERT_TRUE(op.Sync(ask));
    EXPECT_TRUE(op.IsEnabled(ask));
    EXPECT_EQ(op.Text(ask, kEdit), "cancel");
    EXPECT_EQ(op.Boxes().at(0).answer, IDCANCEL);
    ASSERT_TRUE(op.PressEscape(ask));
    EXPECT_EQ(app.Result(), 1);
    EXPECT_EQ(acts.load(), 1) << "the other window took its click while the box was open";
}

TEST_F(WindowTest, BoxWithoutOwnerShowsTheApplicationNameAndIsRecorded) {
    platform::InitWindowLayer();
    platform::SetApplicationName("Tarnel Flasher");
    // With no answer queued, the box returns IDOK.
    EXPECT_EQ(platform::WarningBox("Error opening binary file!"), IDOK);
    op.AnswerNextMessageBox(IDCANCEL);
    EXPECT_EQ(platform::ShowMessageBox(kNoWindow, "Unable to load", "LoadLibrary ERROR",
                                       platform::MB_OK | platform::MB_ICONERROR),
              IDCANCEL);
    const auto boxes = op.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].owner, kNoWindow);
    EXPECT_EQ(boxes[0].caption, "Tarnel Flasher");
    EXPECT_EQ(boxes[0].type, platform::MB_OK | platform::MB_ICONWARNING);
    EXPECT_EQ(boxes[1].caption, "LoadLibrary ERROR");
    EXPECT_EQ(boxes[1].type, platform::MB_OK | platform::MB_ICONERROR);
}

TEST_F(WindowTest, ActiveWindowIsTheThreadsShownDialog) {
    AppThread<int> app([] {
        const bool noneBefore = platform::GetActiveWindow() == kNoWindow;
        CDialog main(kMainTemplate);
        main.Create(kMainTemplate);
        const bool hiddenNotActive = platform::GetActiveWindow() == kNoWindow;
        main.ShowWindow(SW_SHOW);
        const bool shownActive = platform::GetActiveWindow() == main.GetSafeHwnd();
        // The bits mean no active window before, none while hidden, and the dialog active once
        // shown, so all three give 7.
        return (noneBefore ? 1 : 0) | (hiddenNotActive ? 2 : 0) | (shownActive ? 4 : 0);
    });
    EXPECT_EQ(app.Result(), 7);
}

// File dialogs.

struct FileDialogCase {
    const char* name;
    // TRUE asks for an Open dialog, FALSE for Save; the request's open field must match.
    BOOL open;
    const char* defaultExtension;
    const char* answer;
    std::string path, file, ext, title;
    friend void PrintTo(const FileDialogCase& c, std::ostream* os) { *os << c.name; }
};

class FileDialogTest : public WindowTest, public ::testing::WithParamInterface<FileDialogCase> {};

TEST_P(FileDialogTest, ChosenNameGetsTheDefaultExtensionWhenItHasNone) {
    const auto& c = GetParam();
    op.AnswerNextFileDialog(std::string(c.answer));
    CFileDialog dialog(c.open, nullptr, nullptr, OFN_ENABLESIZING, nullptr, nullptr, 76);
    // lpstrDefExt is set only when the case gives one, so "plain" runs with none.
    if (c.defaultExtension)
        dialog.m_ofn.lpstrDefExt = c.defaultExtension;
    // Pairs of name and pattern separated by NULs; op reports two filters.
    dialog.m_ofn.lpstrFilter = "*.bin\0*.bin\0*.*\0*.*\0";
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetPathName(), c.path);
    EXPECT_EQ(dialog.GetFileName(), c.file);
    EXPECT_EQ(dialog.GetFileExt(), c.ext);
    EXPECT_EQ(dialog.GetFileTitle(), c.title);
    const auto asked = op.FileDialogs().at(0).request;
    EXPECT_EQ(asked.open, c.open != FALSE);
    ASSERT_EQ(asked.filters.size(), 2u);
    EXPECT_EQ(asked.filters[1], std::make_pair(std::string("*.*"), std::string("*.*")));
    EXPECT_EQ(asked.flags, OFN_ENABLESIZING);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileDialogTest,
    ::testing::Values(FileDialogCase{"plain", TRUE, nullptr, "/tmp/a/image.s19", "/tmp/a/image.s19",
                                     "image.s19", "s19", "image"},
                      FileDialogCase{"extension_added", FALSE, "bin", "/tmp/out", "/tmp/out.bin",
                                     "out.bin", "bin", "out"},
                      FileDialogCase{"extension_kept", FALSE, "bin", "/tmp/out.dat", "/tmp/out.dat",
                                     "out.dat", "dat", "out"},
                      FileDialogCase{"dot_in_folder", TRUE, "txt", "/tmp/v1.2/log",
                                     "/tmp/v1.2/log.txt", "log.txt", "txt", "log"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(WindowTest, FileDialogWithoutAnswerIsCancelledAndConstructorFilterIsSplit) {
    // The constructor's filter uses '|' separators and ends with "||"; it becomes two name and
    // pattern pairs.
    CFileDialog dialog(TRUE, nullptr, nullptr, OFN_ENABLESIZING, "*.txt|*.txt|All|*.*||");
    // With no answer queued, the file dialog ends as cancelled and leaves the path empty.
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.GetPathName(), "");
    const auto asked = op.FileDialogs().at(0).request;
    ASSERT_EQ(asked.filters.size(), 2u);
    EXPECT_EQ(asked.filters[0], std::make_pair(std::string("*.txt"), std::string("*.txt")));
    EXPECT_EQ(asked.filters[1], std::make_pair(std::string("All"), std::string("*.*")));
}

TEST_F(WindowTest, ReadOnlyEditsTakeNoTypingAndTypingReportsChanges) {
    std::atomic<int> changes{0};
    AppThread<std::intptr_t> app([&] {
        struct Dialog : CDialog {
            explicit Dialog(std::atomic<int>& count) : CDialog(kMainTemplate), changes(count) {}
            const MessageMap* GetMessageMap() const override {
                static const MessageMap map(CDialog::GetMessageMap(),
                                            {msgmap::Command(kEdit, EN_CHANGE, &Dialog::OnChange)});
                return &map;
            }
            BOOL OnInitDialog() override {
                CDialog::OnInitDialog();
                // The program's replacement also counts as one change notification.
                static_cast<CEdit*>(GetDlgItem(kEdit))->SetSel(0, -1);
                static_cast<CEdit*>(GetDlgItem(kEdit))->ReplaceSel("init");
                return TRUE;
            }
            void OnChange() { ++changes; }
            std::atomic<int>& changes;
        } dialog(changes);
        return dialog.DoModal();
    });
    const HWND dialog = op.WaitForWindow("Main Test");
    EXPECT_EQ(op.Text(dialog, kEdit), "init");
    ASSERT_TRUE(op.Type(dialog, kEdit, "typed"));
    ASSERT_TRUE(op.Sync(dialog));
    EXPECT_EQ(op.Text(dialog, kEdit), "typed");
    EXPECT_EQ(changes.load(), 2) << "one change from the program, one from typing";
    ASSERT_TRUE(op.PressEscape(dialog));
    app.Result();

    AppThread<int> popup([&] {
        CDialog window(kPopupTemplate);
        window.Create(kPopupTemplate);
        window.SetDlgItemText(kPopupText, "Erasing...");
        window.ShowWindow(SW_SHOW);
        // Typing is requested on the window's own thread, so the messages are dispatched below
        // before the text is read.
        const bool typed = op.Type(window.GetSafeHwnd(), kPopupText, "operator");
        // The typing is handed to this thread; let it run.
        platform::MSG msg;
        while (platform::PeekMessage(&msg, kNoWindow, 0, 0, platform::PM_REMOVE))
            platform::DispatchMessage(msg);
        // Bit 1 means the typing was accepted and bit 2 that the text stayed; 3 means both.
        return (typed ? 1 : 0) |
               (window.GetDlgItem(kPopupText)->GetWindowText() == "Erasing..." ? 2 : 0);
    });
    EXPECT_EQ(popup.Result(), 3) << "the edit can be focused, but keeps its text";
}

namespace {

class TestApp : public CWinApp {
public:
    BOOL InitInstance() override {
        ranOn = platform::GetCurrentThreadId();
        // Returning FALSE skips any message loop. AfxWinMain still returns ExitInstance's 42.
        return FALSE;
    }
    int ExitInstance() override { return 42; }
    platform::ThreadId ranOn = 0;
};

} // namespace

TEST_F(WindowTest, ApplicationIsNamedAfterTheExecutableAndRunsInitInstance) {
    // Constructing the object makes it the application that AfxGetApp returns.
    TestApp app;
    EXPECT_EQ(AfxGetApp(), &app);
    // The name comes from the file name, without its folder and without ".exe".
    char path[] = "/opt/tools/Tarnel Flasher.exe";
    char* argv[] = {path, nullptr};
    EXPECT_EQ(AfxWinMain(1, argv), 42);
    EXPECT_EQ(app.m_pszAppName, "Tarnel Flasher");
    EXPECT_EQ(platform::ApplicationName(), "Tarnel Flasher");
    EXPECT_EQ(app.ranOn, platform::GetCurrentThreadId());
    EXPECT_EQ(AfxGetThread(), &app);
}

namespace {

// A modal dialog whose "Ask" button runs a second modal dialog; that one's "Ask" button ends
// both: the outer dialog from inside the inner one's handler.
class OuterDialog : public CDialog {
public:
    OuterDialog() : CDialog(kMainTemplate) {}
    const MessageMap* GetMessageMap() const override {
        static const MessageMap map(CDialog::GetMessageMap(),
                                    {msgmap::Clicked(kActButton, &OuterDialog::OnInner)});
        return &map;
    }
    // Runs InnerDialog modally. It records the inner result and whether this dialog's window still
    // exists once the inner run returns.
    void OnInner();
    std::atomic<std::intptr_t> innerResult{0};
    std::atomic<bool> outerStillRunning{false};
};

class InnerDialog : public CDialog {
public:
    explicit InnerDialog(OuterDialog& outer) : CDialog(kChildTemplate), m_outer(outer) {}
    const MessageMap* GetMessageMap() const override {
        static const MessageMap map(CDialog::GetMessageMap(),
                                    {msgmap::Clicked(kActButton, &InnerDialog::OnEndBoth)});
        return &map;
    }
    void OnEndBoth() {
        // The outer dialog is ended first and the inner one second. The inner DoModal returns 8
        // and the outer one 7.
        m_outer.EndDialog(7);
        EndDialog(8);
    }

private:
    OuterDialog& m_outer;
};

void OuterDialog::OnInner() {
    InnerDialog inner(*this);
    innerResult = inner.DoModal();
    // The outer loop ends once this handler returns, not before.
    outerStillRunning = GetSafeHwnd() != kNoWindow;
}

} // namespace

TEST_F(WindowTest, EndDialogFromANestedDialogsHandlerEndsTheOuterOneAfterIt) {
    std::atomic<std::intptr_t> inner{0};
    std::atomic<bool> stillRunning{false};
    AppThread<std::intptr_t> app([&] {
        // A shown main dialog becomes the outer dialog's owner, so the test can check it is
        // disabled and enabled again.
        CDialog main(kRadioTemplate);
        main.Create(kRadioTemplate);
        main.ShowWindow(SW_SHOW);
        OuterDialog outer;
        const auto result = outer.DoModal();
        inner = outer.innerResult.load();
        stillRunning = outer.outerStillRunning.load();
        // 100 is added only if main is enabled again after the outer run ends.
        return result + (main.IsWindowEnabled() ? 100 : 0);
    });
    const HWND main = op.WaitForWindow("Radio Test");
    const HWND outer = op.WaitForWindow("Main Test");
    EXPECT_FALSE(op.IsEnabled(main));
    ASSERT_TRUE(op.Click(outer, kActButton));
    const HWND innerHwnd = op.WaitForWindow("Child Test");
    ASSERT_NE(innerHwnd, kNoWindow);
    EXPECT_EQ(op.Owner(innerHwnd), outer);
    // Both owners stay disabled while the inner dialog runs.
    EXPECT_FALSE(op.IsEnabled(outer)) << "each modal dialog disables its own owner";
    EXPECT_FALSE(op.IsEnabled(main));
    ASSERT_TRUE(op.Click(innerHwnd, kActButton));
    EXPECT_EQ(app.Result(), 7 + 100) << "the outer dialog's result, its owner enabled again";
    EXPECT_EQ(inner.load(), 8);
    EXPECT_TRUE(stillRunning.load());
    EXPECT_FALSE(op.Exists(outer));
    EXPECT_FALSE(op.Exists(innerHwnd));
}

TEST_F(WindowTest, EndDialogFromAnotherThreadEndsTheModalLoop) {
    std::atomic<CDialog*> running{nullptr};
    AppThread<std::intptr_t> app([&] {
        struct Published : CDialog {
            explicit Published(std::atomic<CDialog*>& slot)
                : CDialog(kChildTemplate), m_slot(slot) {}
            BOOL OnInitDialog() override {
                // The object is published so the test thread can call EndDialog on it directly.
                m_slot = this;
                return CDialog::OnInitDialog();
            }
            std::atomic<CDialog*>& m_slot;
        } dialog(running);
        return dialog.DoModal();
    });
    const HWND dialog = op.WaitForWindow("Child Test");
    ASSERT_NE(dialog, kNoWindow);
    // EndDialog is called from the test thread; DoModal returns its 5 and the window is destroyed.
    running.load()->EndDialog(5);
    EXPECT_EQ(app.Result(), 5);
    EXPECT_FALSE(op.Exists(dialog));
}
