/*
 * Checks the dialog resources installed for the program, and how the real templates behave in live
 * windows. Parameterised cases compare each dialog's caption, size, control count and frame bits.
 * A table pins the main window's controls, and direct lookups cover the about string, the
 * ampersand display rule, the icon and the activity bitmaps. The last three tests run a template
 * on an AppThread while the WindowTest fixture's operator op finds the window by caption, clicks
 * radios, reads check states and closes it. Each test calls res::InstallResources before its first
 * lookup.
 */
#include "platform/dialog.h"
#include "platform/render/operator.h"
#include "platform/resources.h"
#include "res/install.h"
#include "res/resource.h"
#include "tests/platform/window_fixture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <ostream>
#include <set>

using platform::ControlClass;
using platform::ControlTemplate;
using platform::DialogTemplate;

namespace {

// Installs the resources and fetches the template for id. A miss is reported with EXPECT rather
// than ASSERT so the helper can still return, and the empty DialogTemplate it then returns makes
// every later comparison fail instead of reading an empty optional.
DialogTemplate Template(int id) {
    res::InstallResources();
    auto found = platform::FindDialogTemplate(id);
    EXPECT_TRUE(found.has_value()) << id;
    return found.value_or(DialogTemplate{});
}

// Linear search of the template's controls by id. Returns the first match, or nullptr when no
// control has that id; the pointer is only valid as long as t is.
const ControlTemplate* ControlById(const DialogTemplate& t, int id) {
    for (const auto& c : t.controls)
        if (c.id == id)
            return &c;
    return nullptr;
}

// One expected dialog. controls is the template's control count; systemMenu and toolWindow are the
// expected states of WS_SYSMENU in style and WS_EX_TOOLWINDOW in exStyle.
struct TemplateCase {
    int id;
    const char* caption;
    int cx, cy;
    std::size_t controls;
    bool systemMenu;
    bool toolWindow;
};
// Lets gtest print a case as its id plus caption. For IDD_ACTIVITY, whose caption is empty, only
// the id is printed.
void PrintTo(const TemplateCase& c, std::ostream* os) {
    *os << c.id;
    if (*c.caption)
        *os << ' ' << c.caption;
}

class DialogTemplates : public ::testing::TestWithParam<TemplateCase> {};

} // namespace

TEST_P(DialogTemplates, CaptionSizeFontAndFrameAreAsDesigned) {
    const auto& c = GetParam();
    const DialogTemplate t = Template(c.id);
    EXPECT_EQ(t.caption, c.caption);
    EXPECT_EQ(t.cx, c.cx);
    EXPECT_EQ(t.cy, c.cy);
    EXPECT_EQ(t.controls.size(), c.controls);
    EXPECT_EQ(t.fontName, "MS Shell Dlg");
    EXPECT_EQ(t.fontSize, 8);
    // Compared as booleans, so only the presence of each bit counts and other style bits play no
    // part here.
    EXPECT_EQ((t.style & WS_SYSMENU) != 0, c.systemMenu);
    EXPECT_EQ((t.exStyle & WS_EX_TOOLWINDOW) != 0, c.toolWindow);
}

// Twelve cases, one per dialog of the program. The name generator below uses the numeric id,
// because one caption is empty and others contain spaces, which gtest names cannot hold.
INSTANTIATE_TEST_SUITE_P(
    Program, DialogTemplates,
    ::testing::Values(TemplateCase{IDD_ABOUTBOX, "About Tarnel Flasher", 235, 55, 3, true, false},
                      TemplateCase{IDD_FLASHER_DIALOG, "Tarnel Flasher", 285, 254, 20, true, false},
                      TemplateCase{IDD_TARGET_CONFIGURATION, "Target Configuration", 158, 88, 5,
                                   false, true},
                      TemplateCase{IDD_MEMORY_WINDOW, "Memory Window", 274, 297, 9, false, true},
                      TemplateCase{IDD_FILL, "Fill", 241, 86, 9, false, true},
                      TemplateCase{IDD_ERASE, "Erase", 200, 185, 9, true, false},
                      TemplateCase{IDD_PROGRAM, "Program", 252, 97, 8, false, true},
                      TemplateCase{IDD_VERIFY, "Verify", 223, 91, 7, false, true},
                      TemplateCase{IDD_UPLOAD, "Upload", 186, 102, 6, false, false},
                      TemplateCase{IDD_SCRIPT_CONTROL, "Script Control", 235, 90, 4, true, false},
                      TemplateCase{IDD_ACTIVITY, "", 167, 47, 7, false, true},
                      TemplateCase{IDD_BLANK_CHECK, "Blank Check", 235, 106, 9, true, false}),
    [](const auto& testInfo) { return std::to_string(testInfo.param.id); });

// The ids listed are the twelve IDD_* values that templates_test.cpp pins with static_assert. The
// test only checks that they are present, so DialogTemplateIds may report others as well.
TEST(Resources, EveryTemplateOfTheProgramIsInstalled) {
    res::InstallResources();
    const auto ids = platform::DialogTemplateIds();
    for (int id : {100, 102, 129, 130, 132, 133, 134, 135, 136, 144, 145, 157})
        EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;
}

TEST(Resources, MainWindowControlsMatchTheirTable) {
    const DialogTemplate t = Template(IDD_FLASHER_DIALOG);
    struct Row {
        int id;
        const char* text;
        int x, y, cx, cy;
        bool visible;
    };
    // Expected text, position and size in dialog units, and whether WS_VISIBLE is set; the two
    // hidden buttons are 1005 and 1069.
    const Row rows[] = {
        {IDOK, "Close", 114, 231, 50, 16, true},
        {1020, "Program Flash", 24, 29, 62, 18, true},
        {1001, "Fill", 110, 29, 62, 18, true},
        {1002, "Memory Window", 195, 54, 62, 18, true},
        {1003, "Upload Flash", 110, 80, 62, 18, true},
        {1004, "Erase Flash", 24, 54, 62, 18, true},
        {1005, "Target Configuration", 7, 230, 74, 17, false},
        {1017, "Verify Flash", 195, 29, 62, 18, true},
        {1037, "Reset CPU", 101, 105, 81, 21, true},
        {1060, "", 7, 128, 270, 100, true},
        {1061, "Clear Screen", 14, 107, 49, 11, true},
        {1062, "Save Screen", 216, 107, 49, 11, true},
        {1068, "", 221, 233, 56, 14, true},
        {1069, "Script Control", 195, 80, 62, 17, false},
        {1080, "", 223, 2, 54, 12, true},
        {1075, "", 223, 12, 54, 14, true},
        {1083, "Blank Check", 110, 55, 62, 18, true},
    };
    for (const auto& row : rows) {
        const ControlTemplate* c = ControlById(t, row.id);
        // ASSERT ends the test at the first missing id. Because IDOK, 1060, 1068, 1075 and 1080
        // are all rows, the lookups after the loop are only reached once each of them has been
        // found.
        ASSERT_NE(c, nullptr) << row.id;
        EXPECT_EQ(c->text, row.text) << row.id;
        EXPECT_EQ(c->x, row.x) << row.id;
        EXPECT_EQ(c->y, row.y) << row.id;
        EXPECT_EQ(c->cx, row.cx) << row.id;
        EXPECT_EQ(c->cy, row.cy) << row.id;
        EXPECT_EQ((c->style & WS_VISIBLE) != 0, row.visible) << row.id;
    }
    // The button type is a value inside BS_TYPEMASK, so it is masked and compared whole rather
    // than tested as a flag.
    EXPECT_EQ(ControlById(t, IDOK)->style & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    // The log list: no selection, and unsorted so lines stay in the order they are added. It has a
    // horizontal scroll bar that stays shown even when there is nothing to scroll.
    const std::uint32_t list = ControlById(t, 1060)->style;
    EXPECT_TRUE(list & LBS_NOSEL);
    EXPECT_FALSE(list & LBS_SORT);
    EXPECT_TRUE(list & WS_HSCROLL);
    EXPECT_TRUE(list & LBS_DISABLENOSCROLL);
    for (int id : {1068, 1075, 1080})
        EXPECT_TRUE(ControlById(t, id)->style & ES_READONLY) << id;
}

TEST(Resources, StringIconAndBitmaps) {
    res::InstallResources();
    // LoadString returns the text with its mnemonic ampersand. DisplayText drops a single '&' and
    // turns '&&' into one '&', as the next two checks show.
    EXPECT_EQ(platform::LoadString(IDS_ABOUTBOX), "&About Tarnel Flasher...");
    EXPECT_EQ(platform::DisplayText("&About Tarnel Flasher..."), "About Tarnel Flasher...");
    EXPECT_EQ(platform::DisplayText("P&&E Wiggler (USB)"), "P&E Wiggler (USB)");
    const auto icon = platform::FindImage(platform::ImageKind::Icon, IDR_MAINFRAME);
    ASSERT_TRUE(icon.has_value());
    // One pixel value per pixel; for example, a 32 by 32 image needs 1024 entries.
    EXPECT_EQ(icon->width * icon->height, static_cast<int>(icon->pixels.size()));
    // Id 150 falls in the gap between IDB_ACTIVITY_4 (149) and IDB_ACTIVITY_5 (151), so no bitmap
    // may answer to it.
    EXPECT_FALSE(platform::FindImage(platform::ImageKind::Bitmap, 150).has_value());
    for (int id : kActivityBitmaps) {
        CBitmap bitmap;
        ASSERT_TRUE(bitmap.LoadBitmap(id)) << id;
        EXPECT_EQ(bitmap.Width(), 67);
        EXPECT_EQ(bitmap.Height(), 67);
        const auto image = platform::FindImage(platform::ImageKind::Bitmap, id);
        // Counts distinct pixel values. More than two rules out a blank or two-tone image, and at
        // most sixteen keeps each bitmap within a 16-colour palette.
        const std::set<std::uint32_t> colours(image->pixels.begin(), image->pixels.end());
        EXPECT_LE(colours.size(), 16u) << id;
        EXPECT_GT(colours.size(), 2u) << id;
    }
}

// The real templates behave as their windows need, driven by the scripted operator.

using windowtest::AppThread;
using windowtest::WindowTest;

TEST_F(WindowTest, TargetConfigurationRadiosFormOneGroup) {
    res::InstallResources();
    // A bare CDialog with no handlers of its own, so only the template's styles decide how the
    // radios behave.
    AppThread<std::intptr_t> app([] { return CDialog(IDD_TARGET_CONFIGURATION).DoModal(); });
    const auto dialog = op.WaitForWindow("Target Configuration");
    // Clicking each radio in turn must leave exactly that one checked. If the three were split
    // into separate groups, an earlier radio would stay checked and the inner loop would catch it.
    for (int id : {IDC_CONFIG_PE_USB, IDC_CONFIG_MACRAIGOR, IDC_CONFIG_PE_PARALLEL}) {
        ASSERT_TRUE(op.Click(dialog, id));
        ASSERT_TRUE(op.Sync(dialog));
        for (int other : {IDC_CONFIG_PE_USB, IDC_CONFIG_MACRAIGOR, IDC_CONFIG_PE_PARALLEL})
            EXPECT_EQ(op.IsChecked(dialog, other), other == id) << id << " " << other;
    }
    // Enter presses the default OK button, so DoModal must return IDOK.
    ASSERT_TRUE(op.PressEnter(dialog));
    EXPECT_EQ(app.Result(), IDOK);
}

TEST_F(WindowTest, ProgramAndVerifyRadiosExcludeEachOther) {
    res::InstallResources();
    struct Case {
        int templateId;
        const char* caption;
        int srecord, binary;
    };
    for (const Case& c : {Case{IDD_PROGRAM, "Program", IDC_PROGRAM_SRECORD, IDC_PROGRAM_BINARY},
                          Case{IDD_VERIFY, "Verify", IDC_VERIFY_SRECORD, IDC_VERIFY_BINARY}}) {
        AppThread<std::intptr_t> app([&] { return CDialog(c.templateId).DoModal(); });
        const auto dialog = op.WaitForWindow(c.caption);
        // In both templates Close (IDOK) is the first control with WS_TABSTOP, and a dialog gives
        // initial focus to its first tab stop.
        EXPECT_EQ(op.Focus(dialog), IDOK) << "Close is the first tab stop";
        // Neither radio has WS_GROUP, so they share one group and checking Binary clears S-record.
        ASSERT_TRUE(op.Click(dialog, c.srecord));
        ASSERT_TRUE(op.Click(dialog, c.binary));
        ASSERT_TRUE(op.Sync(dialog));
        EXPECT_FALSE(op.IsChecked(dialog, c.srecord));
        EXPECT_TRUE(op.IsChecked(dialog, c.binary));
        // Escape cancels the modal dialog, so DoModal returns IDCANCEL and the next case starts
        // with no dialog open.
        ASSERT_TRUE(op.PressEscape(dialog));
        EXPECT_EQ(app.Result(), IDCANCEL);
    }
}

TEST_F(WindowTest, MemoryWindowSizeRadiosFormOneGroupAndViewIsTheDefault) {
    res::InstallResources();
    // Runs the modeless path by hand: create the window, note whether it came up hidden, show it,
    // and pump messages until the window is gone. The lambda returns 1 when the template left the
    // window hidden.
    AppThread<int> app([&] {
        CDialog window(IDD_MEMORY_WINDOW);
        window.Create(IDD_MEMORY_WINDOW);
        // The Memory Window template has no WS_VISIBLE, so Create alone must not show it.
        const bool hidden = !window.IsWindowVisible();
        window.ShowWindow(SW_SHOWNORMAL);
        platform::MSG msg;
        // Stops as soon as the window has been destroyed, or when GetMessage returns false on
        // WM_QUIT.
        while (window.GetSafeHwnd() != platform::kNoWindow &&
               platform::GetMessage(&msg, platform::kNoWindow, 0, 0))
            platform::DispatchMessage(msg);
        return hidden ? 1 : 0;
    });
    const auto window = op.WaitForWindow("Memory Window");
    // View is the template's only BS_DEFPUSHBUTTON control.
    EXPECT_EQ(op.DefaultId(window), IDC_MEMORY_VIEW);
    // Click Byte, then Halfword. Only the last one clicked may stay checked, with Word clear,
    // because Word's WS_GROUP starts a single group holding all three.
    ASSERT_TRUE(op.Click(window, IDC_MEMORY_BYTE));
    ASSERT_TRUE(op.Click(window, IDC_MEMORY_HALFWORD));
    ASSERT_TRUE(op.Sync(window));
    EXPECT_FALSE(op.IsChecked(window, IDC_MEMORY_BYTE));
    EXPECT_TRUE(op.IsChecked(window, IDC_MEMORY_HALFWORD));
    EXPECT_FALSE(op.IsChecked(window, IDC_MEMORY_WORD));
    // Escape destroys a modeless window.
    ASSERT_TRUE(op.PressEscape(window));
    EXPECT_EQ(app.Result(), 1) << "created hidden";
}
