// Every control of every dialog template of the program, field by field: id, kind and styles
// in words, text as the template writes it ("&&" shows one "&"), position and size in dialog
// units. Style bits without a word show in hexadecimal, so no style can slip in unnoticed.
#include "platform/resources.h"
#include "platform/winstyles.h"
#include "res/install.h"
#include "res/resource.h"

#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <vector>

using platform::ControlClass;
using platform::ControlTemplate;
using platform::DialogTemplate;

// Resource ids as the windows are designed with them.
static_assert(IDD_ABOUTBOX == 100 && IDD_FLASHER_DIALOG == 102 && IDD_TARGET_CONFIGURATION == 129 &&
              IDD_MEMORY_WINDOW == 130 && IDD_FILL == 132 && IDD_ERASE == 133 &&
              IDD_PROGRAM == 134 && IDD_VERIFY == 135 && IDD_UPLOAD == 136 &&
              IDD_SCRIPT_CONTROL == 144 && IDD_ACTIVITY == 145 && IDD_BLANK_CHECK == 157);
// The about-box string, the main icon and the menu command id keep their designed values too.
static_assert(IDS_ABOUTBOX == 101 && IDR_MAINFRAME == 128 && IDM_ABOUTBOX == 0x10);
// The activity bitmap ids skip 150, which resources_test.cpp relies on when it expects no bitmap
// with that id.
static_assert(IDB_ACTIVITY_1 == 146 && IDB_ACTIVITY_2 == 147 && IDB_ACTIVITY_3 == 148 &&
              IDB_ACTIVITY_4 == 149 && IDB_ACTIVITY_5 == 151 && IDB_ACTIVITY_6 == 152 &&
              IDB_ACTIVITY_7 == 153 && IDB_ACTIVITY_8 == 154 && IDB_ACTIVITY_9 == 155 &&
              IDB_ACTIVITY_10 == 156);

namespace {

// Maps a flag, or a set of bits that must all be present together, to the word written for it.
struct Word {
    std::uint32_t bits;
    const char* word;
};

// Appends the word of every flag that is set and clears its bits from `rest`.
void Words(std::string& out, std::uint32_t& rest, std::initializer_list<Word> words) {
    // Order matters. A matched word's bits are cleared from rest, so a later word that shares any
    // of those bits can no longer match, and each bit is named at most once.
    for (const Word& w : words) {
        // All bits of the word must be set, not just one of them. The zero check keeps a flag
        // whose value is 0 from matching every style and always being printed.
        if ((rest & w.bits) == w.bits && w.bits != 0) {
            out += ' ';
            out += w.word;
            rest &= ~w.bits;
        }
    }
}

// Appends the bits no word has claimed, or nothing when none are left. For example, rest
// 0x00000400 appends " ?00000400".
void Unknown(std::string& out, std::uint32_t rest) {
    if (rest == 0)
        return;
    // Sixteen bytes hold the eleven characters written here (a space, a question mark and eight
    // hex digits) plus the terminator.
    char hex[16];
    std::snprintf(hex, sizeof hex, " ?%08X", rest);
    out += hex;
}

// Returns the kind word for the control's class. For buttons and statics it also removes the type
// field from rest, so later steps see only the remaining flags.
std::string KindOf(const ControlTemplate& c, std::uint32_t& rest) {
    switch (c.controlClass) {
    case ControlClass::Button: {
        // The button type is a number within BS_TYPEMASK, not a flag, so it is compared whole; for
        // example, a default push button's masked value equals BS_DEFPUSHBUTTON and yields
        // "defpush".
        const std::uint32_t type = rest & BS_TYPEMASK;
        // Cleared even when the type is unknown, because the number is already printed after
        // "button?" and must not show up again as hex.
        rest &= ~BS_TYPEMASK;
        switch (type) {
        case BS_PUSHBUTTON:
            return "push";
        case BS_DEFPUSHBUTTON:
            return "defpush";
        case BS_AUTOCHECKBOX:
            return "autocheck";
        case BS_AUTORADIOBUTTON:
            return "autoradio";
        case BS_GROUPBOX:
            return "groupbox";
        default:
            return "button?" + std::to_string(type);
        }
    }
    // Edits, list boxes and list views have no type field, so rest is left whole for the flag
    // words.
    case ControlClass::Edit:
        return "edit";
    case ControlClass::Static: {
        // Statics keep their type in SS_TYPEMASK in the same way. SS_LEFT gives "text", and any
        // unlisted type shows its number.
        const std::uint32_t type = rest & SS_TYPEMASK;
        rest &= ~SS_TYPEMASK;
        switch (type) {
        case SS_LEFT:
            return "text";
        case SS_ICON:
            return "icon";
        case SS_BITMAP:
            return "bitmap";
        default:
            return "static?" + std::to_string(type);
        }
    }
    case ControlClass::ListBox:
        return "listbox";
    case ControlClass::ListView:
        return "listview";
    }
    // Reached only for a class value outside the enumerators the switch handles.
    return "?";
}

// "hidden" for a control without WS_VISIBLE; every control is a child window.
std::string Describe(const ControlTemplate& c) {
    // Works on a copy of the style. Each step takes out the bits it has named, and whatever is
    // left at the end shows as hex.
    std::uint32_t rest = c.style;
    std::string out = KindOf(c, rest);
    // Tested after KindOf, which only clears type-field bits, and before WS_VISIBLE is cleared. A
    // visible control gets no word for it, so only hidden ones stand out.
    if (!(rest & WS_VISIBLE))
        out += " hidden";
    // Both bits are dropped without a word: WS_VISIBLE was handled just above, and WS_CHILD would
    // appear on every row.
    rest &= ~(WS_VISIBLE | WS_CHILD);
    // Example, the main window's Close button: KindOf gives "defpush", WS_VISIBLE and WS_CHILD go
    // without words, and WS_TABSTOP gives "tab". Nothing remains, so the result is "defpush tab".
    Words(out, rest,
          {{WS_BORDER, "border"},
           {WS_VSCROLL, "vscroll"},
           {WS_HSCROLL, "hscroll"},
           {WS_GROUP, "group"},
           {WS_TABSTOP, "tab"},
           {WS_DISABLED, "disabled"}});
    // Class-specific words are looked up only for the control's own class. Each bit is therefore
    // named by its meaning for that class, and a bit that only another class names stays as hex.
    switch (c.controlClass) {
    case ControlClass::Button:
        Words(out, rest, {{BS_NOTIFY, "notify"}});
        break;
    case ControlClass::Edit:
        Words(out, rest,
              {{ES_RIGHT, "right"},
               {ES_CENTER, "center"},
               {ES_AUTOHSCROLL, "autohscroll"},
               {ES_READONLY, "readonly"}});
        break;
    case ControlClass::Static:
        Words(out, rest, {{SS_NOPREFIX, "noprefix"}, {SS_CENTERIMAGE, "centerimage"}});
        break;
    case ControlClass::ListBox:
        Words(out, rest,
              {{LBS_NOTIFY, "notify"},
               {LBS_SORT, "sort"},
               {LBS_USETABSTOPS, "usetabstops"},
               {LBS_NOINTEGRALHEIGHT, "nointegralheight"},
               {LBS_DISABLENOSCROLL, "disablenoscroll"},
               {LBS_NOSEL, "nosel"}});
        break;
    case ControlClass::ListView:
        Words(out, rest, {{LVS_REPORT, "report"}});
        break;
    }
    // Leftover style bits come first, then every extended style bit, since no extended style has a
    // word for controls.
    Unknown(out, rest);
    Unknown(out, c.exStyle);
    // Icons and bitmaps also name their image; the about box icon, for example, describes as "icon
    // image=128", the IDR_MAINFRAME value.
    if (c.imageId != 0)
        out += " image=" + std::to_string(c.imageId);
    return out;
}

// Describes a dialog frame the same way: window and dialog style words, hex for what is left, then
// extended style words and their hex leftovers.
std::string DescribeFrame(const DialogTemplate& t) {
    std::uint32_t rest = t.style;
    std::string out;
    Words(out, rest,
          {{WS_POPUP, "popup"},
           {WS_CAPTION, "caption"},
           {WS_BORDER, "border"},
           {DS_MODALFRAME, "modalframe"},
           {WS_SYSMENU, "sysmenu"},
           {WS_MINIMIZEBOX, "minimizebox"},
           {WS_MAXIMIZEBOX, "maximizebox"},
           {WS_THICKFRAME, "thickframe"},
           {WS_VISIBLE, "visible"},
           {DS_CENTER, "center"},
           {DS_SHELLFONT, "shellfont"}});
    // Leftover frame style bits are printed before the extended words, so a stray bit shows up in
    // the middle of the string.
    Unknown(out, rest);
    std::uint32_t ex = t.exStyle;
    Words(out, ex,
          {{WS_EX_TOOLWINDOW, "toolwindow"},
           {WS_EX_TOPMOST, "topmost"},
           {WS_EX_APPWINDOW, "appwindow"}});
    Unknown(out, ex);
    // Every word was appended with a leading space. Dropping the first character gives, for
    // example, "popup caption modalframe shellfont", and a frame with no bits at all stays empty.
    return out.empty() ? out : out.substr(1);
}

// One expected control. kind is the exact Describe output, text is the raw template text with
// doubled ampersands, and id -1 marks statics that the templates give no id.
struct Row {
    int id;
    const char* kind;
    const char* text;
    int x, y, cx, cy;
};

// One expected dialog. frame is the exact DescribeFrame output, and controls are compared index by
// index, so any reordering of the controls, and with it the tab order, fails the test.
struct Expected {
    int id;
    const char* caption;
    const char* frame;
    int cx, cy;
    std::vector<Row> controls; // in template order
};

// Frames: a modal frame with caption, with or without system menu, tool-window caption.
constexpr const char* kModal = "popup caption modalframe shellfont";
constexpr const char* kModalSysMenu = "popup caption modalframe sysmenu shellfont";
// Tool-window frames differ from kModal only by the extended style word, which DescribeFrame
// always puts last.
constexpr const char* kModalTool = "popup caption modalframe shellfont toolwindow";

// Texts are written as the templates write them; positions and sizes in dialog units.
const std::vector<Expected>& Designs() {
    // Built once on first call and shared by the test body and the name generator. The twelve
    // entries must match the Range bound below, and the position of each entry is its test
    // parameter.
    static const std::vector<Expected> designs = {
        {100,
         "About Tarnel Flasher",
         kModalSysMenu,
         235,
         55,
         {
             {-1, "icon image=128", "", 11, 17, 20, 20},
             {-1, "text noprefix", "Tarnel Flasher Version 1.2", 40, 10, 119, 8},
             {1, "defpush tab", "OK", 145, 7, 50, 16},
         }},
        {102,
         "Tarnel Flasher",
         "popup caption modalframe sysmenu minimizebox visible shellfont appwindow",
         285,
         254,
         {
             {1, "defpush tab", "Close", 114, 231, 50, 16},
             {1020, "push tab", "Program Flash", 24, 29, 62, 18},
             {1001, "push tab", "Fill", 110, 29, 62, 18},
             {1002, "push tab", "Memory Window", 195, 54, 62, 18},
             {1003, "push tab", "Upload Flash", 110, 80, 62, 18},
             {1004, "push tab", "Erase Flash", 24, 54, 62, 18},
             {1005, "push hidden tab", "Target Configuration", 7, 230, 74, 17},
             {1017, "push tab", "Verify Flash", 195, 29, 62, 18},
             {1037, "push tab", "Reset CPU", 101, 105, 81, 21},
             {1060, "listbox border vscroll hscroll tab usetabstops disablenoscroll nosel", "", 7,
              128, 270, 100},
             {1061, "push tab", "Clear Screen", 14, 107, 49, 11},
             {1062, "push tab", "Save Screen", 216, 107, 49, 11},
             {1068, "edit border tab readonly", "", 221, 233, 56, 14},
             {1069, "push hidden tab", "Script Control", 195, 80, 62, 17},
             {-1, "text", "Part ID:", 193, 12, 28, 8},
             {-1, "text", "MCU:", 201, 2, 18, 8},
             {1080, "edit border tab readonly", "", 223, 2, 54, 12},
             {1075, "edit border tab readonly", "", 223, 12, 54, 14},
             {-1, "text hidden", "Internal Release", 29, 8, 61, 8},
             {1083, "push tab", "Blank Check", 110, 55, 62, 18},
         }},
        {129,
         "Target Configuration",
         kModalTool,
         158,
         88,
         {
             {1, "defpush tab", "OK", 51, 67, 50, 14},
             {-1, "groupbox", "Hardware", 15, 8, 127, 55},
             {1065, "autoradio tab", "Macraigor Wiggler", 23, 47, 73, 10},
             {1036, "autoradio tab", "P&&E Wiggler (Parallel Port)", 23, 21, 100, 10},
             {1081, "autoradio tab", "P&&E Wiggler (USB)", 23, 34, 96, 10},
         }},
        {130,
         "Memory Window",
         "popup caption shellfont toolwindow",
         274,
         297,
         {
             {1007, "listview border tab report", "", 7, 52, 260, 215},
             {1008, "autoradio group tab", "Word", 27, 32, 33, 10},
             {1009, "autoradio tab", "Halfword", 75, 32, 45, 10},
             {1010, "autoradio tab", "Byte", 132, 32, 31, 10},
             {-1, "groupbox", "Size", 8, 23, 172, 24},
             {1011, "edit border tab autohscroll", "", 56, 7, 51, 14},
             {-1, "text", "Address:  0x", 14, 9, 42, 8},
             {1000, "defpush tab", "View", 120, 7, 59, 14},
             {1015, "push tab", "Close", 217, 276, 50, 14},
         }},
        {132,
         "Fill",
         kModalTool,
         241,
         86,
         {
             {1, "push tab", "Close", 196, 65, 38, 14},
             {1001, "push tab", "Fill", 139, 34, 50, 14},
             {1012, "edit border tab autohscroll", "", 67, 15, 47, 14},
             {1013, "edit border tab autohscroll", "", 184, 15, 48, 14},
             {1014, "edit border tab autohscroll", "", 67, 35, 48, 14},
             {-1, "text", "Start Address:  0x", 7, 17, 60, 8},
             {-1, "text", "End Address:  0x", 128, 17, 56, 8},
             {-1, "text", "Fill Value:  0x", 24, 37, 43, 8},
             {1025, "autocheck tab", "Verify after fill.", 139, 50, 64, 10},
         }},
        {133,
         "Erase",
         kModalSysMenu,
         200,
         185,
         {
             {1, "defpush tab", "Close", 143, 164, 50, 14},
             {1028, "push tab", "Erase", 20, 114, 60, 18},
             {1063, "edit border tab autohscroll", "", 97, 27, 56, 14},
             {1064, "edit border tab autohscroll", "", 97, 51, 56, 14},
             {-1, "text", "Start Address:  0x", 38, 31, 59, 8},
             {-1, "text", "End Address:  0x", 42, 53, 55, 8},
             {-1, "groupbox", "Range", 21, 17, 154, 63},
             {1067, "edit hidden border tab readonly", "", 62, 93, 106, 14},
             {1065, "autocheck tab", "Erase all", 20, 92, 41, 10},
         }},
        {134,
         "Program",
         kModalTool,
         252,
         97,
         {
             {1, "push tab", "Close", 195, 76, 50, 14},
             {-1, "text group", "File Type:", 27, 23, 32, 8},
             {1026, "text group", "Address:  0x", 30, 57, 42, 8},
             {1021, "autoradio", "S-record", 63, 23, 43, 10},
             {1022, "autoradio", "Binary Image", 63, 32, 60, 10},
             {1023, "edit border tab autohscroll", "", 71, 55, 46, 14},
             {1024, "defpush tab", "Program", 132, 31, 58, 18},
             {1025, "autocheck tab", "Verify after program.", 132, 53, 84, 10},
         }},
        {135,
         "Verify",
         kModalTool,
         223,
         91,
         {
             {1, "push tab", "Close", 166, 70, 50, 14},
             {1029, "edit border tab autohscroll", "", 77, 51, 45, 14},
             {1016, "autoradio", "S-record", 68, 22, 43, 10},
             {1030, "autoradio", "Binary Image", 68, 34, 62, 10},
             {-1, "text group", "File Type:", 32, 22, 32, 8},
             {1032, "text group", "Address:  0x", 35, 53, 42, 8},
             {1025, "defpush tab", "Verify", 130, 24, 58, 19},
         }},
        {136,
         "Upload",
         kModal,
         186,
         102,
         {
             {1, "push tab", "Close", 129, 81, 50, 14},
             {1033, "edit border tab autohscroll", "", 78, 29, 53, 14},
             {1034, "edit border tab autohscroll", "", 78, 50, 54, 14},
             {-1, "text", "Start Address:  0x", 18, 31, 60, 8},
             {-1, "text", "EndAddress:  0x", 24, 52, 54, 8},
             {1035, "defpush tab", "Upload", 28, 79, 60, 16},
         }},
        {144,
         "Script Control",
         kModalSysMenu,
         235,
         90,
         {
             {1, "defpush tab", "Close", 178, 69, 50, 14},
             {1072, "push tab", "Browse", 185, 23, 43, 14},
             {1070, "edit border tab autohscroll", "", 7, 22, 177, 14},
             {1071, "push tab", "Execute Script", 65, 39, 56, 14},
         }},
        {145,
         "",
         "popup border center shellfont toolwindow topmost",
         167,
         47,
         {
             {1074, "edit tab readonly", "", 15, 7, 87, 15},
             {1080, "edit tab right readonly", "", 88, 7, 24, 14},
             {1075, "edit tab right readonly", "", 114, 7, 47, 14},
             {1077, "edit tab right readonly", "", 15, 26, 52, 14},
             {1082, "edit tab right readonly", "", 88, 26, 23, 14},
             {1076, "edit tab right readonly", "", 114, 26, 52, 14},
             {1073, "bitmap centerimage", "", 160, 7, 1, 33},
         }},
        {157,
         "Blank Check",
         kModalSysMenu,
         235,
         106,
         {
             {1, "defpush tab", "Close", 178, 85, 50, 14},
             {1080, "edit border tab autohscroll", "", 67, 14, 55, 14},
             {1075, "edit border tab autohscroll", "", 67, 37, 55, 14},
             {1025, "autocheck tab", "Blank Check All", 127, 63, 63, 10},
             {1083, "defpush tab", "Blank Check", 67, 59, 56, 14},
             {-1, "text", "Start Address: 0x", 9, 18, 58, 8},
             {-1, "text", "Size: 0x", 41, 39, 26, 8},
             {-1, "text", "(Must start on 8 byte boundary)", 127, 17, 104, 8},
             {-1, "text", "(Must be multiple of 8 bytes)", 127, 40, 92, 8},
         }},
    };
    return designs;
}

// Parameterised by index into Designs() rather than by id, so each case reaches its Expected entry
// directly.
class TemplateDesign : public ::testing::TestWithParam<std::size_t> {};

} // namespace

TEST_P(TemplateDesign, EveryControlMatchesItsDesignFieldByField) {
    const Expected& want = Designs()[GetParam()];
    res::InstallResources();
    // ASSERT stops here when the id is not installed, so t is only ever bound to an engaged
    // optional.
    const auto found = platform::FindDialogTemplate(want.id);
    ASSERT_TRUE(found.has_value());
    const DialogTemplate& t = *found;
    EXPECT_EQ(t.caption, want.caption);
    EXPECT_EQ(DescribeFrame(t), want.frame);
    EXPECT_EQ(t.cx, want.cx);
    EXPECT_EQ(t.cy, want.cy);
    EXPECT_EQ(t.fontName, "MS Shell Dlg");
    EXPECT_EQ(t.fontSize, 8);
    // Asserting the count keeps the index loop from reading past the end of t.controls when a
    // control is missing.
    ASSERT_EQ(t.controls.size(), want.controls.size());
    for (std::size_t i = 0; i < want.controls.size(); ++i) {
        const ControlTemplate& c = t.controls[i];
        const Row& row = want.controls[i];
        // Labels every failure in the loop with the control's index as well as its expected id,
        // since statics all share id -1.
        SCOPED_TRACE("control " + std::to_string(i) + " id " + std::to_string(row.id));
        EXPECT_EQ(c.id, row.id);
        EXPECT_EQ(Describe(c), row.kind);
        EXPECT_EQ(c.text, row.text);
        EXPECT_EQ(c.x, row.x);
        EXPECT_EQ(c.y, row.y);
        EXPECT_EQ(c.cx, row.cx);
        EXPECT_EQ(c.cy, row.cy);
    }
}

// Range(0, 12) is half-open and covers the twelve Designs entries; a thirteenth design needs the
// bound raised. Names come from the dialog ids, for example
// "Program/TemplateDesign.EveryControlMatchesItsDesignFieldByField/134".
INSTANTIATE_TEST_SUITE_P(Program, TemplateDesign, ::testing::Range<std::size_t>(0, 12),
                         [](const auto& testInfo) {
                             return std::to_string(Designs()[testInfo.param].id);
                         });

// Collects, in template order, only the controls whose raw text holds '&'. Both are radios written
// with "&&", so each displays a single '&'.
TEST(TemplateDesign, AmpersandsShowAsTheWindowsDisplayThem) {
    res::InstallResources();
    const auto config = platform::FindDialogTemplate(IDD_TARGET_CONFIGURATION);
    ASSERT_TRUE(config.has_value());
    std::vector<std::string> shown;
    for (const auto& c : config->controls)
        if (c.text.find('&') != std::string::npos)
            shown.push_back(platform::DisplayText(c.text));
    EXPECT_EQ(shown,
              (std::vector<std::string>{"P&E Wiggler (Parallel Port)", "P&E Wiggler (USB)"}));
    // If the string is missing, FindString's empty fallback displays as an empty string and fails
    // the comparison instead of throwing.
    EXPECT_EQ(platform::DisplayText(platform::FindString(IDS_ABOUTBOX).value_or("")),
              "About Tarnel Flasher...");
}
