// The Qt renderer: Qt 6 Widgets on a GUI thread of its own, mirroring the window models.
#pragma once

#include "platform/renderer.h"

#include <functional>
#include <memory>

class QWidget;

namespace platform::render {

std::unique_ptr<Renderer> MakeQtRenderer();
// Ends Qt's event loop when the process exits without ShutdownWindowLayer.
void StopQtRenderer();

// For the test hooks (qt_testhooks.h): runs work on the GUI thread, after the pending model
// changes, and waits for it; false, without running it, when the Qt renderer was never made
// or has stopped (also when it stops before the GUI thread gets to the work).
bool RunOnQtGui(const std::function<void()>& work);
// On the GUI thread only: the mirror of a dialog and the widget of one of its controls (null
// when there is none).
QWidget* QtMirror(HWND dialog);
QWidget* QtMirrorControl(HWND dialog, int controlId);

} // namespace platform::render
