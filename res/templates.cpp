// The dialog templates of the program, as data: ids, kinds, texts, positions and sizes in
// dialog units, styles and fonts. In texts, "&&" shows one ampersand.
#include "platform/dlgbuild.h"
#include "res/resource.h"

#include <vector>

namespace res {
namespace {

using namespace platform::dlg;
using platform::DialogTemplate;

// Dialog gives every template this face and point size, so changing either here changes all twelve
// dialogs at once.
constexpr const char* kDialogFont = "MS Shell Dlg";
constexpr int kDialogFontSize = 8;

// A modal frame with a caption: the frame every dialog of the program has but the popup.
constexpr std::uint32_t kModalFrame = DS_SHELLFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION;

// Fills a DialogTemplate field by field; each control's rectangle is {x, y, width, height} in
// dialog units, and the dialog itself is cx by cy.
DialogTemplate Dialog(int id, const char* caption, std::uint32_t style, std::uint32_t exStyle,
                      int cx, int cy, std::vector<platform::ControlTemplate> controls) {
    DialogTemplate t;
    t.id = id;
    t.caption = caption;
    t.style = style;
    t.exStyle = exStyle;
    t.cx = cx;
    t.cy = cy;
    t.fontName = kDialogFont;
    t.fontSize = kDialogFontSize;
    t.controls = std::move(controls);
    return t;
}

// The picture shows the icon registered as IDR_MAINFRAME; SS_NOPREFIX makes the version label show
// any ampersand as typed.
DialogTemplate About() {
    return Dialog(
        IDD_ABOUTBOX, "About Tarnel Flasher", kModalFrame | WS_SYSMENU, 0, 235, 55,
        {
            Picture(IDC_STATIC, SS_ICON, IDR_MAINFRAME, {11, 17, 20, 20}),
            LText(IDC_STATIC, "Tarnel Flasher Version 1.2", {40, 10, 119, 8}, SS_NOPREFIX),
            DefPushButton(IDOK, "OK", {145, 7, 50, 16}),
        });
}

// A trailing style argument after the added ones takes styles away, as the popup's borderless
// edits show; here it removes WS_VISIBLE, so Target Configuration, Script Control and the Internal
// Release label start hidden.
DialogTemplate Main() {
    // The version, MCU and part id fields are read-only edits, so the user can't type into them.
    constexpr std::uint32_t readOnly = ES_READONLY;
    return Dialog(
        IDD_FLASHER_DIALOG, "Tarnel Flasher",
        kModalFrame | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE, WS_EX_APPWINDOW, 285, 254,
        {
            DefPushButton(IDOK, "Close", {114, 231, 50, 16}),
            PushButton(IDC_MAIN_PROGRAM_FLASH, "Program Flash", {24, 29, 62, 18}),
            PushButton(IDC_MAIN_FILL, "Fill", {110, 29, 62, 18}),
            PushButton(IDC_MAIN_MEMORY_WINDOW, "Memory Window", {195, 54, 62, 18}),
            PushButton(IDC_MAIN_UPLOAD_FLASH, "Upload Flash", {110, 80, 62, 18}),
            PushButton(IDC_MAIN_ERASE_FLASH, "Erase Flash", {24, 54, 62, 18}),
            PushButton(IDC_MAIN_TARGET_CONFIGURATION, "Target Configuration", {7, 230, 74, 17}, 0,
                       WS_VISIBLE),
            PushButton(IDC_MAIN_VERIFY_FLASH, "Verify Flash", {195, 29, 62, 18}),
            PushButton(IDC_MAIN_RESET_CPU, "Reset CPU", {101, 105, 81, 21}),
            ListBox(IDC_MAIN_ACTIVITY_LIST, {7, 128, 270, 100},
                    WS_VSCROLL | LBS_DISABLENOSCROLL | WS_HSCROLL | LBS_NOSEL | LBS_USETABSTOPS),
            PushButton(IDC_MAIN_CLEAR_SCREEN, "Clear Screen", {14, 107, 49, 11}),
            PushButton(IDC_MAIN_SAVE_SCREEN, "Save Screen", {216, 107, 49, 11}),
            EditText(IDC_MAIN_VERSION, {221, 233, 56, 14}, readOnly),
            PushButton(IDC_MAIN_SCRIPT_CONTROL, "Script Control", {195, 80, 62, 17}, 0, WS_VISIBLE),
            LText(IDC_STATIC, "Part ID:", {193, 12, 28, 8}),
            LText(IDC_STATIC, "MCU:", {201, 2, 18, 8}),
            EditText(IDC_MAIN_MCU, {223, 2, 54, 12}, readOnly),
            EditText(IDC_MAIN_PART_ID, {223, 12, 54, 14}, readOnly),
            LText(IDC_STATIC, "Internal Release", {29, 8, 61, 8}, 0, WS_VISIBLE),
            PushButton(IDC_MAIN_BLANK_CHECK, "Blank Check", {110, 55, 62, 18}),
        });
}

// The radios are listed Macraigor, parallel, USB, which is their order in the template, although
// on screen Macraigor is lowest (y 47, below 21 and 34).
DialogTemplate TargetConfiguration() {
    // The three radios form one group: no control starts a new one.
    return Dialog(IDD_TARGET_CONFIGURATION, "Target Configuration", kModalFrame, WS_EX_TOOLWINDOW,
                  158, 88,
                  {
                      DefPushButton(IDOK, "OK", {51, 67, 50, 14}),
                      GroupBox(IDC_STATIC, "Hardware", {15, 8, 127, 55}),
                      AutoRadioButton(IDC_CONFIG_MACRAIGOR, "Macraigor Wiggler", {23, 47, 73, 10}),
                      AutoRadioButton(IDC_CONFIG_PE_PARALLEL, "P&&E Wiggler (Parallel Port)",
                                      {23, 21, 100, 10}),
                      AutoRadioButton(IDC_CONFIG_PE_USB, "P&&E Wiggler (USB)", {23, 34, 96, 10}),
                  });
}

// Unlike the other framed dialogs, this one has no DS_MODALFRAME; WS_GROUP on Word starts the size
// radio group, and View is the default button, so Enter in the address edit presses View.
DialogTemplate MemoryWindow() {
    return Dialog(IDD_MEMORY_WINDOW, "Memory Window", DS_SHELLFONT | WS_POPUP | WS_CAPTION,
                  WS_EX_TOOLWINDOW, 274, 297,
                  {
                      ListView(IDC_MEMORY_LIST, {7, 52, 260, 215}),
                      AutoRadioButton(IDC_MEMORY_WORD, "Word", {27, 32, 33, 10}, WS_GROUP),
                      AutoRadioButton(IDC_MEMORY_HALFWORD, "Halfword", {75, 32, 45, 10}),
                      AutoRadioButton(IDC_MEMORY_BYTE, "Byte", {132, 32, 31, 10}),
                      GroupBox(IDC_STATIC, "Size", {8, 23, 172, 24}),
                      EditText(IDC_MEMORY_ADDRESS, {56, 7, 51, 14}, ES_AUTOHSCROLL),
                      LText(IDC_STATIC, "Address:  0x", {14, 9, 42, 8}),
                      DefPushButton(IDC_MEMORY_VIEW, "View", {120, 7, 59, 14}),
                      PushButton(IDC_MEMORY_CLOSE, "Close", {217, 276, 50, 14}),
                  });
}

// Start, end and value each sit after a label ending in "0x"; the Verify after fill check box is
// separate from the Fill button.
DialogTemplate Fill() {
    // No default push button: Enter clicks the focused button, or IDOK.
    return Dialog(IDD_FILL, "Fill", kModalFrame, WS_EX_TOOLWINDOW, 241, 86,
                  {
                      PushButton(IDOK, "Close", {196, 65, 38, 14}),
                      PushButton(IDC_FILL_FILL, "Fill", {139, 34, 50, 14}),
                      EditText(IDC_FILL_START, {67, 15, 47, 14}, ES_AUTOHSCROLL),
                      EditText(IDC_FILL_END, {184, 15, 48, 14}, ES_AUTOHSCROLL),
                      EditText(IDC_FILL_VALUE, {67, 35, 48, 14}, ES_AUTOHSCROLL),
                      LText(IDC_STATIC, "Start Address:  0x", {7, 17, 60, 8}),
                      LText(IDC_STATIC, "End Address:  0x", {128, 17, 56, 8}),
                      LText(IDC_STATIC, "Fill Value:  0x", {24, 37, 43, 8}),
                      AutoCheckBox(IDC_FILL_VERIFY, "Verify after fill.", {139, 50, 64, 10}),
                  });
}

// Erase has a system menu but no tool-window style; the UNUSED edit loses WS_VISIBLE and starts
// hidden, and the Range group box (y 17 to 80) encloses both address edits.
DialogTemplate Erase() {
    return Dialog(IDD_ERASE, "Erase", kModalFrame | WS_SYSMENU, 0, 200, 185,
                  {
                      DefPushButton(IDOK, "Close", {143, 164, 50, 14}),
                      PushButton(IDC_ERASE_ERASE, "Erase", {20, 114, 60, 18}),
                      EditText(IDC_ERASE_START, {97, 27, 56, 14}, ES_AUTOHSCROLL),
                      EditText(IDC_ERASE_END, {97, 51, 56, 14}, ES_AUTOHSCROLL),
                      LText(IDC_STATIC, "Start Address:  0x", {38, 31, 59, 8}),
                      LText(IDC_STATIC, "End Address:  0x", {42, 53, 55, 8}),
                      GroupBox(IDC_STATIC, "Range", {21, 17, 154, 63}),
                      EditText(IDC_ERASE_UNUSED, {62, 93, 106, 14}, ES_READONLY, WS_VISIBLE),
                      AutoCheckBox(IDC_ERASE_ALL, "Erase all", {20, 92, 41, 10}),
                  });
}

// Both labels carry WS_GROUP and both radios lose WS_TABSTOP; Program is the default button, while
// Close is a plain button with IDOK.
DialogTemplate Program() {
    return Dialog(
        IDD_PROGRAM, "Program", kModalFrame, WS_EX_TOOLWINDOW, 252, 97,
        {
            PushButton(IDOK, "Close", {195, 76, 50, 14}),
            LText(IDC_STATIC, "File Type:", {27, 23, 32, 8}, WS_GROUP),
            LText(IDC_PROGRAM_ADDRESS_LABEL, "Address:  0x", {30, 57, 42, 8}, WS_GROUP),
            AutoRadioButton(IDC_PROGRAM_SRECORD, "S-record", {63, 23, 43, 10}, 0, WS_TABSTOP),
            AutoRadioButton(IDC_PROGRAM_BINARY, "Binary Image", {63, 32, 60, 10}, 0, WS_TABSTOP),
            EditText(IDC_PROGRAM_ADDRESS, {71, 55, 46, 14}, ES_AUTOHSCROLL),
            DefPushButton(IDC_PROGRAM_PROGRAM, "Program", {132, 31, 58, 18}),
            AutoCheckBox(IDC_PROGRAM_VERIFY, "Verify after program.", {132, 53, 84, 10}),
        });
}

// Same fields as Program, listed in another order: the address edit and the radios come before the
// labels.
DialogTemplate Verify() {
    return Dialog(
        IDD_VERIFY, "Verify", kModalFrame, WS_EX_TOOLWINDOW, 223, 91,
        {
            PushButton(IDOK, "Close", {166, 70, 50, 14}),
            EditText(IDC_VERIFY_ADDRESS, {77, 51, 45, 14}, ES_AUTOHSCROLL),
            AutoRadioButton(IDC_VERIFY_SRECORD, "S-record", {68, 22, 43, 10}, 0, WS_TABSTOP),
            AutoRadioButton(IDC_VERIFY_BINARY, "Binary Image", {68, 34, 62, 10}, 0, WS_TABSTOP),
            LText(IDC_STATIC, "File Type:", {32, 22, 32, 8}, WS_GROUP),
            LText(IDC_VERIFY_ADDRESS_LABEL, "Address:  0x", {35, 53, 42, 8}, WS_GROUP),
            DefPushButton(IDC_VERIFY_VERIFY, "Verify", {130, 24, 58, 19}),
        });
}

// No tool-window style; Upload is the default button, so Enter presses Upload rather than Close.
DialogTemplate Upload() {
    return Dialog(IDD_UPLOAD, "Upload", kModalFrame, 0, 186, 102,
                  {
                      PushButton(IDOK, "Close", {129, 81, 50, 14}),
                      EditText(IDC_UPLOAD_START, {78, 29, 53, 14}, ES_AUTOHSCROLL),
                      EditText(IDC_UPLOAD_END, {78, 50, 54, 14}, ES_AUTOHSCROLL),
                      LText(IDC_STATIC, "Start Address:  0x", {18, 31, 60, 8}),
                      LText(IDC_STATIC, "EndAddress:  0x", {24, 52, 54, 8}),
                      DefPushButton(IDC_UPLOAD_UPLOAD, "Upload", {28, 79, 60, 16}),
                  });
}

// The file edit scrolls sideways for long paths; Browse sits just past its right end (x 185, after
// 7 + 177).
DialogTemplate ScriptControl() {
    return Dialog(IDD_SCRIPT_CONTROL, "Script Control", kModalFrame | WS_SYSMENU, 0, 235, 90,
                  {
                      DefPushButton(IDOK, "Close", {178, 69, 50, 14}),
                      PushButton(IDC_SCRIPT_BROWSE, "Browse", {185, 23, 43, 14}),
                      EditText(IDC_SCRIPT_FILE, {7, 22, 177, 14}, ES_AUTOHSCROLL),
                      PushButton(IDC_SCRIPT_EXECUTE, "Execute Script", {65, 39, 56, 14}),
                  });
}

// An empty caption with WS_BORDER and no WS_CAPTION gives a bare bordered box; DS_CENTER centres
// it and WS_EX_TOPMOST keeps it above other windows.
DialogTemplate Activity() {
    // Read-only edits without border, as labels that the progress thread rewrites.
    constexpr std::uint32_t field = ES_READONLY;
    // Each field keeps ES_READONLY and adds an alignment, left for the text and right for the time
    // fields; the picture starts with image 0, none, until a bitmap is set, and SS_CENTERIMAGE
    // centres that bitmap on the control.
    return Dialog(
        IDD_ACTIVITY, "", DS_SHELLFONT | DS_CENTER | WS_POPUP | WS_BORDER,
        WS_EX_TOOLWINDOW | WS_EX_TOPMOST, 167, 47,
        {
            EditText(IDC_ACTIVITY_TEXT, {15, 7, 87, 15}, field | ES_LEFT, WS_BORDER),
            EditText(IDC_ACTIVITY_MINUTES, {88, 7, 24, 14}, field | ES_RIGHT, WS_BORDER),
            EditText(IDC_ACTIVITY_SECONDS, {114, 7, 47, 14}, field | ES_RIGHT, WS_BORDER),
            EditText(IDC_ACTIVITY_TOTAL_LABEL, {15, 26, 52, 14}, field | ES_RIGHT, WS_BORDER),
            EditText(IDC_ACTIVITY_TOTAL_MINUTES, {88, 26, 23, 14}, field | ES_RIGHT, WS_BORDER),
            EditText(IDC_ACTIVITY_TOTAL_SECONDS, {114, 26, 52, 14}, field | ES_RIGHT, WS_BORDER),
            Picture(IDC_ACTIVITY_BITMAP, SS_BITMAP | SS_CENTERIMAGE, 0, {160, 7, 1, 33}),
        });
}

// IDC_BLANK_ALL shares 1025 with controls of other dialogs; the notes beside the edits state the
// 8-byte rules, which are left to the code that reads the fields.
DialogTemplate BlankCheck() {
    return Dialog(IDD_BLANK_CHECK, "Blank Check", kModalFrame | WS_SYSMENU, 0, 235, 106,
                  {
                      DefPushButton(IDOK, "Close", {178, 85, 50, 14}),
                      EditText(IDC_BLANK_START, {67, 14, 55, 14}, ES_AUTOHSCROLL),
                      EditText(IDC_BLANK_SIZE, {67, 37, 55, 14}, ES_AUTOHSCROLL),
                      AutoCheckBox(IDC_BLANK_ALL, "Blank Check All", {127, 63, 63, 10}),
                      DefPushButton(IDC_BLANK_CHECK, "Blank Check", {67, 59, 56, 14}),
                      LText(IDC_STATIC, "Start Address: 0x", {9, 18, 58, 8}),
                      LText(IDC_STATIC, "Size: 0x", {41, 39, 26, 8}),
                      LText(IDC_STATIC, "(Must start on 8 byte boundary)", {127, 17, 104, 8}),
                      LText(IDC_STATIC, "(Must be multiple of 8 bytes)", {127, 40, 92, 8}),
                  });
}

} // namespace

// Builds all twelve templates afresh on each call, in the order of their ids in resource.h;
// InstallResources moves each one into the layer.
std::vector<DialogTemplate> DialogTemplates() {
    return {
        About(),  Main(),   TargetConfiguration(), MemoryWindow(), Fill(),      Erase(), Program(),
        Verify(), Upload(), ScriptControl(),       Activity(),     BlankCheck()};
}

} // namespace res
