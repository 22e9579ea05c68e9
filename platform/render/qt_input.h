// Inside the Qt renderer: the operator's keys, focus changes and closing on a mirror become
// input for the window's owner thread (platform/input.h).
#pragma once

#include "platform/msgbox.h"

class QObject;
class QPoint;
class QWidget;

namespace platform::render::qtdetail {

// Set on a mirror's window while its dialog is disabled (the owner of a modal dialog or box):
// the window looks as before and refuses the operator's input.
constexpr const char* kRefusesInput = "flasherRefusesInput";

// The filter that turns the operator's input on a mirror into input for its dialog; owned by
// the window. Every widget of the mirror is to pass it.
QObject* MakeInputFilter(HWND dialog, QWidget* window);
// The system menu of a dialog, at a point of its mirror's window; returns when it closes.
void ShowSystemMenu(HWND dialog, QWidget* window, const QPoint& at);

} // namespace platform::render::qtdetail
