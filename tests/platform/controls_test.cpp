/*
 * Drives the platform's list, edit and button control classes directly, without a dialog, checking
 * the calls the program relies on. A final test runs a dialog on an AppThread and steers it
 * through the op fixture to check the order of focus notifications.
 */
#include "platform/controls.h"
#include "tests/platform/window_fixture.h"

#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace windowtest;
using platform::HWND;

TEST(Controls, ReportListColumnsAndRowsAsTheMemoryWindowUsesThem) {
    CListCtrl list;
    // Deleting columns that do not exist changes nothing.
    EXPECT_FALSE(list.DeleteColumn(0));
    EXPECT_EQ(list.InsertColumn(0, "ADDRESS", LVCFMT_LEFT, 100), 0);
    for (int c = 1; c <= 4; ++c)
        EXPECT_EQ(list.InsertColumn(c, "+" + std::to_string(4 * (c - 1)), LVCFMT_LEFT, 75), c);
    ASSERT_EQ(list.GetColumnCount(), 5);
    EXPECT_EQ(list.GetColumnHeading(2), "+4");
    EXPECT_EQ(list.GetColumnWidth(0), 100);
    for (int r = 0; r < 64; ++r) {
        EXPECT_EQ(list.InsertItem(r, "row " + std::to_string(r)), r);
        for (int c = 1; c <= 4; ++c)
            EXPECT_TRUE(list.SetItemText(r, c, c == 3 ? "ERROR" : "0000ABCD"));
    }
    EXPECT_EQ(list.GetItemCount(), 64);
    EXPECT_EQ(list.GetItemText(63, 0), "row 63");
    EXPECT_EQ(list.GetItemText(5, 3), "ERROR");
    // A row past the end reads as empty, and setting text there fails.
    EXPECT_EQ(list.GetItemText(64, 0), "");
    EXPECT_FALSE(list.SetItemText(64, 1, "x"));
    // SetExtendedStyle returns the earlier style, which is 0 on a fresh list.
    EXPECT_EQ(list.SetExtendedStyle(LVS_EX_GRIDLINES), 0u);
    EXPECT_EQ(list.GetExtendedStyle(), LVS_EX_GRIDLINES);
    // A new view: every row, then the columns from the last down to the first.
    EXPECT_TRUE(list.DeleteAllItems());
    for (int c = 4; c >= 0; --c)
        EXPECT_TRUE(list.DeleteColumn(c));
    EXPECT_EQ(list.GetColumnCount(), 0);
    EXPECT_EQ(list.GetItemCount(), 0);
}

TEST(Controls, EditSelectionAndReplacement) {
    CEdit edit;
    edit.SetWindowText("Erasing...");
    struct Case {
        int start, end;
        const char* replacement;
        const char* result;
    };
    const Case cases[] = {
        {0, -1, "Programming", "Programming"}, // the whole text, as the popup does it
        {0, 0, ">", ">Programming"},           // insert at the start
        {-1, 0, "!", ">!Programming"},         // no selection: at the caret, after the last insert
        {1, 4, "", ">ogramming"},              // delete a range
        {50, 60, ".", ">ogramming."},          // past the end: appended
    };
    // All rows act on the same edit, so each row starts from the previous row's result.
    for (const auto& c : cases) {
        edit.SetSel(c.start, c.end);
        edit.ReplaceSel(c.replacement);
        EXPECT_EQ(edit.GetWindowText(), c.result) << c.start << "," << c.end;
    }
    edit.LimitText(8);
    EXPECT_EQ(edit.GetLimitText(), 8);
    edit.SetWindowText("a text longer than the limit");
    EXPECT_EQ(edit.GetWindowTextLength(), 28) << "the limit binds typing only";
}

TEST(Controls, ButtonsKeepTheirCheckAndStyle) {
    CButton button;
    EXPECT_EQ(button.GetCheck(), BST_UNCHECKED);
    button.SetCheck(BST_CHECKED);
    EXPECT_EQ(button.GetCheck(), BST_CHECKED);
    button.SetButtonStyle(BS_DEFPUSHBUTTON);
    EXPECT_EQ(button.GetButtonStyle(), BS_DEFPUSHBUTTON);
    EXPECT_TRUE(button.IsWindowEnabled());
    // EnableWindow returns nonzero only when the window was disabled before the call.
    EXPECT_FALSE(button.EnableWindow(FALSE));
    EXPECT_TRUE(button.EnableWindow(TRUE)) << "it was disabled";
}

TEST_F(WindowTest, FocusMovesBetweenEditsWithKillAndSetNotifications) {
    std::vector<std::string> events;
    std::mutex eventsMutex;
    // Handlers run on the app thread, so the log is guarded by the mutex; the test reads it only
    // after app.Result().
    AppThread<std::intptr_t> app([&] {
        struct Dialog : CDialog {
            Dialog(std::vector<std::string>& log, std::mutex& m)
                : CDialog(kChildTemplate), events(log), mutex(m) {}
            const MessageMap* GetMessageMap() const override {
                static const MessageMap map(
                    CDialog::GetMessageMap(),
                    {msgmap::Command(kEdit, EN_SETFOCUS, &Dialog::OnSet),
                     msgmap::Command(kEdit, EN_KILLFOCUS, &Dialog::OnKill)});
                return &map;
            }
            void OnSet() { Log("set"); }
            void OnKill() { Log("kill"); }
            void Log(const char* what) {
                std::lock_guard lock(mutex);
                events.emplace_back(what);
            }
            std::vector<std::string>& events;
            std::mutex& mutex;
        } dialog(events, eventsMutex);
        return dialog.DoModal();
    });
    const HWND dialog = op.WaitForWindow("Child Test");
    ASSERT_TRUE(op.SetFocus(dialog, kEdit));
    // Focusing the edit that already has focus adds no second "set". The click then moves focus to
    // the button, which gives the one "kill".
    ASSERT_TRUE(op.SetFocus(dialog, kEdit));
    ASSERT_TRUE(op.Click(dialog, kActButton));
    ASSERT_TRUE(op.Sync(dialog));
    EXPECT_EQ(op.Focus(dialog), kActButton);
    ASSERT_TRUE(op.PressEscape(dialog));
    app.Result();
    EXPECT_EQ(events, (std::vector<std::string>{"set", "kill"}));
}
