// Inside the window layer: the state of one window. Every window of the program is such a
// model, owned by the thread that created it; renderers only mirror it. One lock guards all
// models, so a call from any thread reads or changes a window in one piece, and no handler
// ever runs while the lock is held.
#pragma once

#include "platform/msgbox.h"
#include "platform/thread.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CWnd;

namespace platform::detail {

enum class WindowKind {
    Dialog,
    PushButton,
    RadioButton,
    CheckBox,
    Edit,
    ListBox,
    ListCtrl,
    Static,
    GroupBox,
    Bitmap,
    Icon,
};

struct ListColumn {
    std::string heading;
    int format = 0;
    int width = 0;
};

struct WindowModel {
    HWND hwnd = kNoWindow;
    ThreadId owner = 0;
    WindowKind kind = WindowKind::Static;
    int id = 0;              // control id; template id for a dialog
    HWND parent = kNoWindow; // the dialog of a control; the owner window of a dialog
    std::string text;
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0; // dialog units
    bool enabled = true;
    bool visible = true;
    bool minimized = false;
    bool destroying = false; // its destroy handling has begun
    bool destroyed = false;

    // Buttons.
    int check = 0;
    // Edits.
    int selStart = 0, selEnd = 0;
    int limit = 0; // 0: the default limit (TypingLimit)
    // List boxes.
    std::vector<std::string> rows;
    int topIndex = 0;
    std::uint64_t resets = 0; // times the rows were emptied
    int horizontalExtent = 0;
    // Report-view list controls.
    std::vector<ListColumn> columns;
    std::vector<std::vector<std::string>> items;
    std::uint32_t listExStyle = 0;
    // Static pictures and window icons.
    int imageId = 0;
    int bigIcon = 0, smallIcon = 0;

    // Dialogs.
    std::vector<HWND> children;
    std::string fontName;
    int fontSize = 0;
    HWND focus = kNoWindow;
    int defaultId = 0;
    std::vector<std::pair<unsigned, std::string>> systemMenu; // id 0: separator
    std::uint64_t activation = 0;                             // larger: activated more recently
    CWnd* object = nullptr; // the C++ object whose handlers run (owner thread only)
};

// The most an edit takes from the operator's typing, in bytes of its text: its limit, or the
// default limit when the program set none. Text the program sets is kept whole, however long.
inline constexpr int kDefaultEditLimit = 30000;
inline std::size_t TypingLimit(const WindowModel& edit) {
    return static_cast<std::size_t>(edit.limit > 0 ? edit.limit : kDefaultEditLimit);
}

std::mutex& ModelMutex();

// Tells the renderer that a window changed. Cheap and non-blocking; callable with or
// without the model lock.
void NotifyChanged(HWND hwnd);

} // namespace platform::detail
