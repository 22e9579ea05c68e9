// Building dialog templates in code, in the manner of a resource script: each control
// function gives the control its usual styles (child, visible, and a tab stop for controls
// that take the focus), to which `style` adds; `remove` takes styles away (for example
// WS_TABSTOP or WS_VISIBLE).
#pragma once

#include "platform/resources.h"
#include "platform/winstyles.h"

#include <string>
#include <string_view>

namespace platform::dlg {

struct Box {
    int x, y, cx, cy;
};

inline ControlTemplate Control(int id, ControlClass cls, std::string_view text, Box box,
                               std::uint32_t style, std::uint32_t remove = 0) {
    // The default of nothing to remove keeps every style bit that Control and its callers add.
    ControlTemplate c;
    c.id = id;
    c.controlClass = cls;
    // The text is copied, so the template owns it and no longer depends on the caller's view.
    c.text = std::string(text);
    // remove is cleared last, so it beats both the defaults and style: PushButton with remove
    // WS_TABSTOP loses the tab stop it would otherwise add.
    c.style = (WS_CHILD | WS_VISIBLE | style) & ~remove;
    c.x = box.x;
    c.y = box.y;
    c.cx = box.cx;
    c.cy = box.cy;
    return c;
}

inline ControlTemplate PushButton(int id, std::string_view text, Box box, std::uint32_t style = 0,
                                  std::uint32_t remove = 0) {
    // The tab stop is part of style, not of the base bits, so a caller's remove can take it away.
    return Control(id, ControlClass::Button, text, box, BS_PUSHBUTTON | WS_TABSTOP | style, remove);
}
inline ControlTemplate DefPushButton(int id, std::string_view text, Box box,
                                     std::uint32_t style = 0, std::uint32_t remove = 0) {
    return Control(id, ControlClass::Button, text, box, BS_DEFPUSHBUTTON | WS_TABSTOP | style,
                   remove);
}
inline ControlTemplate AutoRadioButton(int id, std::string_view text, Box box,
                                       std::uint32_t style = 0, std::uint32_t remove = 0) {
    return Control(id, ControlClass::Button, text, box, BS_AUTORADIOBUTTON | WS_TABSTOP | style,
                   remove);
}
inline ControlTemplate AutoCheckBox(int id, std::string_view text, Box box, std::uint32_t style = 0,
                                    std::uint32_t remove = 0) {
    return Control(id, ControlClass::Button, text, box, BS_AUTOCHECKBOX | WS_TABSTOP | style,
                   remove);
}
// A group box takes no tab stop, and with no remove parameter its child and visible bits always
// stay.
inline ControlTemplate GroupBox(int id, std::string_view text, Box box, std::uint32_t style = 0) {
    return Control(id, ControlClass::Button, text, box, BS_GROUPBOX | style);
}
inline ControlTemplate EditText(int id, Box box, std::uint32_t style = 0,
                                std::uint32_t remove = 0) {
    // An edit always starts with empty text and has a border.
    return Control(id, ControlClass::Edit, "", box, ES_LEFT | WS_BORDER | WS_TABSTOP | style,
                   remove);
}
inline ControlTemplate LText(int id, std::string_view text, Box box, std::uint32_t style = 0,
                             std::uint32_t remove = 0) {
    return Control(id, ControlClass::Static, text, box, SS_LEFT | style, remove);
}
// With no remove parameter, the border and tab stop of a list box stay.
inline ControlTemplate ListBox(int id, Box box, std::uint32_t style = 0) {
    return Control(id, ControlClass::ListBox, "", box, WS_BORDER | WS_TABSTOP | style);
}
inline ControlTemplate ListView(int id, Box box, std::uint32_t style = 0) {
    // A list view is always in report mode, with a border and a tab stop that cannot be removed.
    return Control(id, ControlClass::ListView, "", box,
                   LVS_REPORT | WS_BORDER | WS_TABSTOP | style);
}
inline ControlTemplate Picture(int id, std::uint32_t kind, int imageId, Box box,
                               std::uint32_t style = 0) {
    // kind supplies the static's style bits, and style adds to them.
    ControlTemplate c = Control(id, ControlClass::Static, "", box, kind | style);
    // The image id is stored in the template next to empty text.
    c.imageId = imageId;
    return c;
}

} // namespace platform::dlg
