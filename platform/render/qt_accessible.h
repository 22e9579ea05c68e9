// Inside the Qt renderer: what a screen reader meets in the mirrors beyond the widgets
// themselves (Qt's QAccessible, AT-SPI under X11).
#pragma once

#include "platform/window_model.h"

#include <vector>

class QWidget;

namespace platform::render::qtdetail {

struct Mirror;

// Roles for the accessibility interface, set as a property on the widgets that need one of
// their own: mirrors of windows are dialogs; automatic radios are radio buttons (Qt reports a
// checkable button that is not auto-exclusive as a check box, and the mirror leaves the
// exclusion to the model).
constexpr const char* kAccessibleRole = "flasherAccessibleRole";
constexpr int kWindowRole = 1;
constexpr int kRadioRole = 2;

// Makes Qt ask the mirrors for the roles above; on the GUI thread, after the application.
void InstallAccessibleFactory();
// Gives a widget its role.
void SetAccessibleRole(QWidget* widget, int role);
// Puts the radios of a new mirror inside the group box that frames them, and names its edits
// and lists by their labels (NameControls) from the controls' models in template order.
void ArrangeForReaders(Mirror& mirror, std::vector<detail::WindowModel> models);
// Names the edits and lists by the static text that labels them (which then labels them for a
// screen reader too): the shown label in front of the control on its line, else a shown static
// text just before it in the template; a list without one carries its window's caption.
void NameControls(Mirror& mirror);
// A control's model as the mirror now shows it: when that changes what names are made of (a
// control shown or hidden, a text, a place), the names are made again.
void ControlChanged(Mirror& mirror, const detail::WindowModel& control);

} // namespace platform::render::qtdetail
