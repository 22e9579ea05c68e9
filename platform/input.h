// The operator's input, as renderers and the scripted operator deliver it. Each call checks
// that the window can take input (it exists, is shown and enabled, and so is its dialog),
// and hands the input to the window's owner thread, where it runs once the thread handles
// its messages; handlers therefore always run on the owner thread. A call returns false
// when the window cannot take input now.
#pragma once

#include "platform/msgbox.h"

#include <string_view>

namespace platform::input {

// A mouse click on a button: focus, automatic check or radio state, BN_CLICKED.
bool Click(HWND dialog, int controlId);
// Gives a control the focus (a click into an edit).
bool Focus(HWND dialog, int controlId);
// Typing into an edit: it gets the focus, its text is replaced (cut to its limit, counted in
// bytes of UTF-8 and cut between characters; nothing for a read-only edit), and EN_CHANGE
// follows.
bool Type(HWND dialog, int controlId, std::string_view text);
// An edit's text as the operator is editing it in a renderer's own edit field, which keeps
// typing within the limit as the platform's edit does: the model takes it at once (nothing
// for a read-only edit), EN_CHANGE follows on the owner thread. A text the program set beyond
// the limit stays whole while the operator only shortens it; the model cuts a text that grew
// past both the limit and its old length.
bool EditTextChanged(HWND dialog, int controlId, std::string_view text);
// The Enter key: the focused push button, else the default button (IDOK without one).
bool PressEnter(HWND dialog);
// An arrow key on a control: on an automatic radio button, the next radio of its group
// (forward: Down and Right, in template order; backward: Up and Left, going round) gets the
// focus and is checked, as a click on it does; nothing on other controls.
bool PressArrow(HWND dialog, int controlId, bool forward);
// The Escape key: IDCANCEL.
bool PressEscape(HWND dialog);
// The close box of the caption: WM_CLOSE (a dialog takes it as IDCANCEL).
bool Close(HWND dialog);
// A system-menu entry: WM_SYSCOMMAND with the entry's id.
bool SysCommand(HWND dialog, unsigned id);
// Makes a dialog the active window of its thread (a click on its caption).
bool Activate(HWND dialog);

} // namespace platform::input
