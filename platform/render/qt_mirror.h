// Inside the Qt renderer, on its GUI thread only: the mirrors. Every dialog model has one (a
// top-level widget with one widget per control), made when the dialog first changes, brought up
// to date whenever its model or a control's changes, and deleted with the dialog.
#pragma once

#include "platform/window_model.h"

#include <cstdint>
#include <map>
#include <set>
#include <vector>

class QWidget;

namespace platform::render::qtdetail {

// The mirror of one dialog.
struct Mirror {
    QWidget* window = nullptr;
    std::map<HWND, QWidget*> controls;
    std::map<HWND, std::size_t> rowsShown; // list boxes: rows already in the widget
    std::map<HWND, std::uint64_t> resetsSeen;
    double baseX = 6, baseY = 13; // dialog base units in pixels
    HWND focusShown = kNoWindow;
    int iconShown = 0; // the icon resource the window was given
    // The controls in template order as their accessible names were last made from them (no
    // rows or items).
    std::vector<detail::WindowModel> layout;

    int X(int units) const { return static_cast<int>(units * baseX / 4.0 + 0.5); }
    int Y(int units) const { return static_cast<int>(units * baseY / 8.0 + 0.5); }
};

class MirrorSet {
public:
    // Brings the mirrors of the windows that changed (dialogs and controls) up to date.
    void Update(const std::set<HWND>& changed);
    // The mirror of a dialog and the widget of one of its controls; null when there is none.
    QWidget* WindowOf(HWND dialog) const;
    QWidget* ControlOf(HWND dialog, int controlId) const;
    // Deletes every mirror (the renderer's end).
    void DeleteAll();

private:
    void SyncDialog(HWND hwnd);
    void SyncControl(HWND hwnd);
    void ShowOrHide(Mirror& mirror, const detail::WindowModel& dialog);
    void Place(Mirror& mirror, const detail::WindowModel& dialog);
    void Build(Mirror& mirror, const detail::WindowModel& dialog,
               const std::vector<HWND>& children);

    std::map<HWND, Mirror> m_mirrors;
};

} // namespace platform::render::qtdetail
