// Window, dialog and control styles, control notifications, commands and the other small
// constants that dialog code and dialog templates use. Values follow the classic desktop
// convention, so templates written as data read like their originals.
#pragma once

#include "platform/msgbox.h"

#include <cstdint>

// Window styles.
inline constexpr std::uint32_t WS_OVERLAPPED = 0x00000000;
inline constexpr std::uint32_t WS_POPUP = 0x80000000;
inline constexpr std::uint32_t WS_CHILD = 0x40000000;
inline constexpr std::uint32_t WS_MINIMIZE = 0x20000000;
inline constexpr std::uint32_t WS_VISIBLE = 0x10000000;
inline constexpr std::uint32_t WS_DISABLED = 0x08000000;
// WS_CAPTION is WS_BORDER | WS_DLGFRAME (0x00800000 | 0x00400000 = 0x00C00000), so (style &
// WS_CAPTION) != 0 holds when either bit alone is set; compare with == WS_CAPTION to require both.
inline constexpr std::uint32_t WS_CAPTION = 0x00C00000;
inline constexpr std::uint32_t WS_BORDER = 0x00800000;
inline constexpr std::uint32_t WS_DLGFRAME = 0x00400000;
inline constexpr std::uint32_t WS_VSCROLL = 0x00200000;
inline constexpr std::uint32_t WS_HSCROLL = 0x00100000;
inline constexpr std::uint32_t WS_SYSMENU = 0x00080000;
inline constexpr std::uint32_t WS_THICKFRAME = 0x00040000;
inline constexpr std::uint32_t WS_GROUP = 0x00020000;
inline constexpr std::uint32_t WS_TABSTOP = 0x00010000;
// These share their bits with WS_GROUP and WS_TABSTOP, so a test for WS_GROUP on a top-level
// window also matches WS_MINIMIZEBOX.
inline constexpr std::uint32_t WS_MINIMIZEBOX = 0x00020000; // only on top-level windows
inline constexpr std::uint32_t WS_MAXIMIZEBOX = 0x00010000; // only on top-level windows

// Extended styles reuse bit values of the WS_ word (WS_EX_STATICEDGE and WS_GROUP are both
// 0x00020000), so they have to be kept apart from it.
inline constexpr std::uint32_t WS_EX_TOPMOST = 0x00000008;
inline constexpr std::uint32_t WS_EX_TOOLWINDOW = 0x00000080;
inline constexpr std::uint32_t WS_EX_APPWINDOW = 0x00040000;
inline constexpr std::uint32_t WS_EX_CLIENTEDGE = 0x00000200;
inline constexpr std::uint32_t WS_EX_STATICEDGE = 0x00020000;

// Dialog styles.
inline constexpr std::uint32_t DS_SETFONT = 0x0040;
inline constexpr std::uint32_t DS_MODALFRAME = 0x0080;
inline constexpr std::uint32_t DS_FIXEDSYS = 0x0008;
inline constexpr std::uint32_t DS_CENTER = 0x0800;
// DS_SETFONT | DS_FIXEDSYS = 0x0040 | 0x0008 = 0x0048.
inline constexpr std::uint32_t DS_SHELLFONT = DS_SETFONT | DS_FIXEDSYS;

// Buttons.
inline constexpr std::uint32_t BS_PUSHBUTTON = 0x0000;
inline constexpr std::uint32_t BS_DEFPUSHBUTTON = 0x0001;
inline constexpr std::uint32_t BS_CHECKBOX = 0x0002;
inline constexpr std::uint32_t BS_AUTOCHECKBOX = 0x0003;
inline constexpr std::uint32_t BS_RADIOBUTTON = 0x0004;
inline constexpr std::uint32_t BS_GROUPBOX = 0x0007;
inline constexpr std::uint32_t BS_AUTORADIOBUTTON = 0x0009;
// The button type is the low four bits, compared after masking: BS_DEFPUSHBUTTON | BS_NOTIFY is
// 0x4001, and 0x4001 & BS_TYPEMASK = 1 = BS_DEFPUSHBUTTON. BS_NOTIFY lies outside the mask and
// adds focus notifications.
inline constexpr std::uint32_t BS_TYPEMASK = 0x000F;
inline constexpr std::uint32_t BS_NOTIFY = 0x4000;

// Edits.
inline constexpr std::uint32_t ES_LEFT = 0x0000;
inline constexpr std::uint32_t ES_CENTER = 0x0001;
inline constexpr std::uint32_t ES_RIGHT = 0x0002;
inline constexpr std::uint32_t ES_AUTOHSCROLL = 0x0080;
inline constexpr std::uint32_t ES_READONLY = 0x0800;

// Statics.
inline constexpr std::uint32_t SS_LEFT = 0x0000;
inline constexpr std::uint32_t SS_ICON = 0x0003;
inline constexpr std::uint32_t SS_BITMAP = 0x000E;
// The static type is the low five bits, so SS_BITMAP (0x0E) and SS_ICON are compared after
// masking; SS_NOPREFIX and SS_CENTERIMAGE lie above the mask and combine with any type.
inline constexpr std::uint32_t SS_TYPEMASK = 0x001F;
inline constexpr std::uint32_t SS_NOPREFIX = 0x0080;
inline constexpr std::uint32_t SS_CENTERIMAGE = 0x0200;

// List boxes.
inline constexpr std::uint32_t LBS_NOTIFY = 0x0001;
inline constexpr std::uint32_t LBS_SORT = 0x0002;
inline constexpr std::uint32_t LBS_USETABSTOPS = 0x0080;
inline constexpr std::uint32_t LBS_NOINTEGRALHEIGHT = 0x0100;
inline constexpr std::uint32_t LBS_DISABLENOSCROLL = 0x1000;
inline constexpr std::uint32_t LBS_NOSEL = 0x4000;

// List controls.
inline constexpr std::uint32_t LVS_REPORT = 0x0001;
inline constexpr std::uint32_t LVS_EX_GRIDLINES = 0x00000001;
// Column formats are ints, not style words.
inline constexpr int LVCFMT_LEFT = 0x0000;
inline constexpr int LVCFMT_RIGHT = 0x0001;
inline constexpr int LVCFMT_CENTER = 0x0002;

// Dialog command ids and message-box styles (the same values as the message boxes use).
using platform::IDCANCEL;
using platform::IDOK;
using platform::MB_ICONERROR;
using platform::MB_ICONWARNING;
using platform::MB_OK;
// MAKEWPARAM masks -1 to 0xFFFF, and CWnd::WindowProc casts the low word through int16_t, so a
// command from an IDC_STATIC control arrives with id -1 again.
inline constexpr int IDC_STATIC = -1;

// Control notifications (the high word of WM_COMMAND's first parameter).
inline constexpr std::uint16_t BN_CLICKED = 0;
inline constexpr std::uint16_t BN_SETFOCUS = 6;
inline constexpr std::uint16_t BN_KILLFOCUS = 7;
inline constexpr std::uint16_t EN_SETFOCUS = 0x0100;
inline constexpr std::uint16_t EN_KILLFOCUS = 0x0200;
inline constexpr std::uint16_t EN_CHANGE = 0x0300;

// Button check states.
inline constexpr int BST_UNCHECKED = 0;
inline constexpr int BST_CHECKED = 1;

// System commands.
inline constexpr unsigned SC_CLOSE = 0xF060;
inline constexpr unsigned SC_MINIMIZE = 0xF020;
inline constexpr unsigned SC_RESTORE = 0xF120;

// Menus.
inline constexpr unsigned MF_STRING = 0x0000;
inline constexpr unsigned MF_SEPARATOR = 0x0800;

// Show commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_RESTORE = 9;

// The classic boolean of dialog code (OnInitDialog, InitInstance).
using BOOL = int;
#ifndef TRUE
inline constexpr BOOL TRUE = 1;
#endif
#ifndef FALSE
inline constexpr BOOL FALSE = 0;
#endif

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;

// Each half is masked to 16 bits: MAKEWPARAM(0x12345, 6) keeps 0x2345 as the low word and gives
// 0x00062345.
inline constexpr WPARAM MAKEWPARAM(unsigned low, unsigned high) {
    return static_cast<WPARAM>((low & 0xFFFFu) | ((high & 0xFFFFu) << 16));
}
// LOWORD and HIWORD undo MAKEWPARAM: for 0x00062345 they return 0x2345 and 6.
inline constexpr unsigned LOWORD(WPARAM value) {
    return static_cast<unsigned>(value & 0xFFFFu);
}
inline constexpr unsigned HIWORD(WPARAM value) {
    return static_cast<unsigned>((value >> 16) & 0xFFFFu);
}
