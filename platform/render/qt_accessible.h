// Inside the Qt renderer: what a screen reader meets in the mirrors beyond the widgets
// themselves (Qt's QAccessible, AT-SPI under X11).
#pragma once

#include "platform/window_model.h"

#include <vector>

class QString;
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
// Radios inside the group box that frames them, and edits and lists named by their label.
void ArrangeForReaders(Mirror& mirror, const std::vector<detail::WindowModel>& models,
                       const QString& caption);

} // namespace platform::render::qtdetail
