// Inside the Qt renderer: the widgets of a mirror, each made from its model and brought up to
// date with it.
#pragma once

#include "platform/resources.h"
#include "platform/window_model.h"

#include <QFont>
#include <QPixmap>
#include <string>
#include <vector>

class QWidget;

namespace platform::render::qtdetail {

struct Mirror;

// A model's state without the rows of a list box, which are taken row by row.
struct ControlState {
    detail::WindowModel model;
    bool restartRows = false; // the widget's rows are no longer a prefix of the model's
    std::vector<std::string> newRows;
};

QPixmap PixmapOf(ImageKind kind, int id);
// The font of a dialog's mirror.
QFont DialogFont(const detail::WindowModel& dialog);
// The widget of a control, inside the mirror's window; tabStopPixels: 32 dialog units.
QWidget* MakeWidget(HWND dialog, const detail::WindowModel& control, QWidget* window,
                    int tabStopPixels);
// Brings a control's widget up to date with its model.
void ApplyState(Mirror& mirror, HWND hwnd, QWidget* widget, ControlState& state);

} // namespace platform::render::qtdetail
