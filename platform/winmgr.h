// Inside the window layer: creating and destroying windows, delivering messages to their
// owner threads, activation and focus. Not for use outside platform/.
#pragma once

#include "platform/queue.h"
#include "platform/resources.h"
#include "platform/window_model.h"
#include "platform/winstyles.h"

#include <cstdint>
#include <memory>

namespace platform::detail {

// Builds a dialog and its controls from a template on the calling thread, owned by the
// window owner (0: none). The window starts hidden. Returns the dialog's handle.
HWND CreateDialogWindows(const DialogTemplate& dialogTemplate, HWND owner, CWnd* object);

// Destroys a window on its owner thread (posted there from another thread): its owned
// windows first, then WM_DESTROY to its object while its controls still exist, then the
// controls and the window itself. False when the window does not exist or is already being
// destroyed.
bool DestroyWindowTree(HWND hwnd);

// Destroys the windows that the calling thread still owns, each dialog with the windows it
// owns and with its destroy handling, as for a thread that is ending.
void DestroyThreadWindows();

// Runs a window message now when the calling thread owns the window, else posts it to the
// owner thread.
void Deliver(HWND hwnd, std::uint32_t message, WPARAM wParam, LPARAM lParam);
// A control notification to the control's dialog (WM_COMMAND with id and code).
void Notify(HWND control, std::uint16_t code);

// The control with an id in a dialog, or 0.
HWND FindControl(HWND dialog, int id);

// Activation: the active window of a thread is its most recently activated dialog that is
// visible, enabled and not being destroyed.
void Activate(HWND dialog);
HWND ActiveWindowOf(ThreadId thread);

// Moves a dialog's focus to one of its controls and sends the focus notifications (edits
// always, buttons with BS_NOTIFY).
void MoveFocus(HWND control);

// The button's click as the operator makes it: focus, automatic check or radio state, and
// the BN_CLICKED notification. Owner thread only.
void ClickButton(HWND control);

// The next automatic radio button of the control's group that can take input, going round
// the group forward (template order) or backward; 0 when the control is no automatic radio or
// no other radio of its group can take input.
HWND NextRadioInGroup(HWND control, bool forward);

// The button that the Enter key clicks in a dialog: the focused push button, else the default
// button (IDOK when the dialog has none). With the model lock held.
int EnterButtonIdLocked(const WindowModel& dialog);

// Enables or disables a window; returns whether it was enabled (false when it does not exist).
bool SetWindowEnabled(HWND hwnd, bool enabled);

// Whether the operator can reach a window: it and its dialog exist, are visible and enabled.
bool IsUsable(HWND hwnd);

} // namespace platform::detail
