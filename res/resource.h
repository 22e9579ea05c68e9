// Resource ids of the program: dialog templates, string, icon, bitmaps and the controls of
// every dialog. Several dialogs reuse a control id for different controls, so each dialog's
// controls carry its own prefix.
#pragma once

// Dialog templates.
inline constexpr int IDD_ABOUTBOX = 100;
// This is the only template with WS_VISIBLE and WS_EX_APPWINDOW; DialogTemplates registers one
// template for each of these twelve ids.
inline constexpr int IDD_FLASHER_DIALOG = 102;
inline constexpr int IDD_TARGET_CONFIGURATION = 129;
inline constexpr int IDD_MEMORY_WINDOW = 130;
inline constexpr int IDD_FILL = 132;
inline constexpr int IDD_ERASE = 133;
inline constexpr int IDD_PROGRAM = 134;
inline constexpr int IDD_VERIFY = 135;
inline constexpr int IDD_UPLOAD = 136;
inline constexpr int IDD_SCRIPT_CONTROL = 144;
// The progress popup is the one template without a caption: a centred, topmost, bordered box whose
// read-only fields the progress thread rewrites.
inline constexpr int IDD_ACTIVITY = 145;
inline constexpr int IDD_BLANK_CHECK = 157;

// String, icon and bitmaps.
inline constexpr int IDS_ABOUTBOX = 101;
// InstallImages registers the drawn 32 x 32 chip icon under this id, and the About box's picture
// control shows it.
inline constexpr int IDR_MAINFRAME = 128;
// These ids run 146 to 149 and then 151 to 156, so a frame's id can't be computed as
// IDB_ACTIVITY_1 plus an offset; kActivityBitmaps gives them in order, and InstallImages pairs its
// entries with wheel frames 0 to 9.
inline constexpr int IDB_ACTIVITY_1 = 146;
inline constexpr int IDB_ACTIVITY_2 = 147;
inline constexpr int IDB_ACTIVITY_3 = 148;
inline constexpr int IDB_ACTIVITY_4 = 149;
inline constexpr int IDB_ACTIVITY_5 = 151;
inline constexpr int IDB_ACTIVITY_6 = 152;
inline constexpr int IDB_ACTIVITY_7 = 153;
inline constexpr int IDB_ACTIVITY_8 = 154;
inline constexpr int IDB_ACTIVITY_9 = 155;
inline constexpr int IDB_ACTIVITY_10 = 156;
// The ten activity bitmaps in the order the progress thread loads them.
inline constexpr int kActivityBitmaps[] = {
    IDB_ACTIVITY_1, IDB_ACTIVITY_2, IDB_ACTIVITY_3, IDB_ACTIVITY_4, IDB_ACTIVITY_5,
    IDB_ACTIVITY_6, IDB_ACTIVITY_7, IDB_ACTIVITY_8, IDB_ACTIVITY_9, IDB_ACTIVITY_10};

// The About entry of the main window's system menu.
inline constexpr unsigned IDM_ABOUTBOX = 0x0010;

// Main window (IDD_FLASHER_DIALOG).
inline constexpr int IDC_MAIN_FILL = 1001;
inline constexpr int IDC_MAIN_MEMORY_WINDOW = 1002;
inline constexpr int IDC_MAIN_UPLOAD_FLASH = 1003;
inline constexpr int IDC_MAIN_ERASE_FLASH = 1004;
inline constexpr int IDC_MAIN_TARGET_CONFIGURATION = 1005;
inline constexpr int IDC_MAIN_VERIFY_FLASH = 1017;
inline constexpr int IDC_MAIN_PROGRAM_FLASH = 1020;
inline constexpr int IDC_MAIN_RESET_CPU = 1037;
// The list box under the buttons, with both scroll bars always shown, tab stops, and no selection.
inline constexpr int IDC_MAIN_ACTIVITY_LIST = 1060;
inline constexpr int IDC_MAIN_CLEAR_SCREEN = 1061;
inline constexpr int IDC_MAIN_SAVE_SCREEN = 1062;
inline constexpr int IDC_MAIN_VERSION = 1068;
inline constexpr int IDC_MAIN_SCRIPT_CONTROL = 1069;
// 1075 is also IDC_ACTIVITY_SECONDS and IDC_BLANK_SIZE, so the same number names a different
// control in each of those dialogs.
inline constexpr int IDC_MAIN_PART_ID = 1075;
// 1080 is also IDC_ACTIVITY_MINUTES and IDC_BLANK_START.
inline constexpr int IDC_MAIN_MCU = 1080;
// 1083 is also IDC_BLANK_CHECK, the Blank Check dialog's own button with the same caption.
inline constexpr int IDC_MAIN_BLANK_CHECK = 1083;

// Target Configuration (IDD_TARGET_CONFIGURATION).
inline constexpr int IDC_CONFIG_PE_PARALLEL = 1036;
// 1065 is also IDC_ERASE_ALL, the Erase dialog's check box.
inline constexpr int IDC_CONFIG_MACRAIGOR = 1065;
inline constexpr int IDC_CONFIG_PE_USB = 1081;

// Memory Window (IDD_MEMORY_WINDOW).
inline constexpr int IDC_MEMORY_VIEW = 1000;
// A list view filling most of the Memory Window, 260 x 215 dialog units.
inline constexpr int IDC_MEMORY_LIST = 1007;
inline constexpr int IDC_MEMORY_WORD = 1008;
inline constexpr int IDC_MEMORY_HALFWORD = 1009;
inline constexpr int IDC_MEMORY_BYTE = 1010;
inline constexpr int IDC_MEMORY_ADDRESS = 1011;
// Close here has its own id rather than IDOK, and View (IDC_MEMORY_VIEW, 1000) is this dialog's
// default button.
inline constexpr int IDC_MEMORY_CLOSE = 1015;

// Fill (IDD_FILL).
inline constexpr int IDC_FILL_FILL = 1001;
inline constexpr int IDC_FILL_START = 1012;
inline constexpr int IDC_FILL_END = 1013;
inline constexpr int IDC_FILL_VALUE = 1014;
// 1025 is also IDC_PROGRAM_VERIFY, IDC_VERIFY_VERIFY and IDC_BLANK_ALL: a check box in Fill,
// Program and Blank Check, but the default Verify button in Verify.
inline constexpr int IDC_FILL_VERIFY = 1025;

// Erase (IDD_ERASE).
inline constexpr int IDC_ERASE_ERASE = 1028;
inline constexpr int IDC_ERASE_START = 1063;
inline constexpr int IDC_ERASE_END = 1064;
inline constexpr int IDC_ERASE_ALL = 1065;
// A read-only edit that the Erase template creates hidden.
inline constexpr int IDC_ERASE_UNUSED = 1067;

// Program (IDD_PROGRAM).
inline constexpr int IDC_PROGRAM_SRECORD = 1021;
inline constexpr int IDC_PROGRAM_BINARY = 1022;
inline constexpr int IDC_PROGRAM_ADDRESS = 1023;
inline constexpr int IDC_PROGRAM_PROGRAM = 1024;
inline constexpr int IDC_PROGRAM_VERIFY = 1025;
// Unlike the IDC_STATIC labels, this address label has an id of its own, so code can reach it
// through GetDlgItem; IDC_VERIFY_ADDRESS_LABEL does the same in Verify.
inline constexpr int IDC_PROGRAM_ADDRESS_LABEL = 1026;

// Verify (IDD_VERIFY).
inline constexpr int IDC_VERIFY_SRECORD = 1016;
inline constexpr int IDC_VERIFY_VERIFY = 1025;
inline constexpr int IDC_VERIFY_ADDRESS = 1029;
inline constexpr int IDC_VERIFY_BINARY = 1030;
inline constexpr int IDC_VERIFY_ADDRESS_LABEL = 1032;

// Upload (IDD_UPLOAD).
inline constexpr int IDC_UPLOAD_START = 1033;
inline constexpr int IDC_UPLOAD_END = 1034;
// Upload is that dialog's default button; IDOK is its Close button.
inline constexpr int IDC_UPLOAD_UPLOAD = 1035;

// Script Control (IDD_SCRIPT_CONTROL).
inline constexpr int IDC_SCRIPT_FILE = 1070;
inline constexpr int IDC_SCRIPT_EXECUTE = 1071;
inline constexpr int IDC_SCRIPT_BROWSE = 1072;

// Activity popup (IDD_ACTIVITY).
inline constexpr int IDC_ACTIVITY_BITMAP = 1073;
// Row one holds the text and its minutes and seconds fields; row two holds the total label and the
// total minutes and seconds.
inline constexpr int IDC_ACTIVITY_TEXT = 1074;
inline constexpr int IDC_ACTIVITY_SECONDS = 1075;
inline constexpr int IDC_ACTIVITY_TOTAL_SECONDS = 1076;
inline constexpr int IDC_ACTIVITY_TOTAL_LABEL = 1077;
inline constexpr int IDC_ACTIVITY_MINUTES = 1080;
inline constexpr int IDC_ACTIVITY_TOTAL_MINUTES = 1082;

// Blank Check (IDD_BLANK_CHECK).
inline constexpr int IDC_BLANK_SIZE = 1075;
// Start and size follow labels ending in "0x"; the labels ask for an 8-byte aligned start and a
// size that is a multiple of 8, but the template enforces neither.
inline constexpr int IDC_BLANK_START = 1080;
inline constexpr int IDC_BLANK_ALL = 1025;
inline constexpr int IDC_BLANK_CHECK = 1083;
