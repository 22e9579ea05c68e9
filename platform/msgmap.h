// Message maps: tables that tie a window message, a control notification or a thread
// message to a member handler. A class keeps its table in GetMessageMap and chains it to its
// base class's table:
//
//   const MessageMap* CFillDlg::GetMessageMap() const {
//       static const MessageMap map(CDialog::GetMessageMap(),
//                                   {msgmap::Clicked(1001, &CFillDlg::OnFill),
//                                    msgmap::Message(WM_DESTROY, &CFillDlg::OnDestroy),
//                                    msgmap::Command(1014, EN_SETFOCUS, &CFillDlg::OnEditFocus)});
//       return &map;
//   }
//
// The first entry that matches, the derived class's before its base's, runs.
#pragma once

#include "platform/message.h"
#include "platform/winstyles.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

// The base of everything that has a message map: windows and threads.
class CCmdTarget {
public:
    CCmdTarget() = default;
    virtual ~CCmdTarget() = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;

    virtual const class MessageMap* GetMessageMap() const { return nullptr; }
};

struct MessageMapEntry {
    std::uint32_t message = 0;
    std::uint16_t code = 0; // notification code of WM_COMMAND
    int id = 0;             // control or command id of WM_COMMAND
    std::function<void(CCmdTarget*, WPARAM, LPARAM)> call;
};

class MessageMap {
public:
    MessageMap(const MessageMap* base, std::initializer_list<MessageMapEntry> entries)
        : m_base(base), m_entries(entries) {}

    // The entry for a message: for WM_COMMAND by id and notification code, otherwise by
    // message number alone.
    const MessageMapEntry* Find(std::uint32_t message, std::uint16_t code, int id) const {
        for (const MessageMap* map = this; map != nullptr; map = map->m_base)
            for (const auto& entry : map->m_entries)
                if (entry.message == message &&
                    (message != platform::WM_COMMAND || (entry.code == code && entry.id == id)))
                    return &entry;
        return nullptr;
    }

private:
    const MessageMap* m_base;
    std::vector<MessageMapEntry> m_entries;
};

namespace msgmap {

// A control notification (WM_COMMAND with the control's id and the code).
template <typename T> MessageMapEntry Command(int id, std::uint16_t code, void (T::*handler)()) {
    return {platform::WM_COMMAND, code, id, [handler](CCmdTarget* target, WPARAM, LPARAM) {
                (static_cast<T*>(target)->*handler)();
            }};
}

// A button click, or a command such as IDOK and IDCANCEL.
template <typename T> MessageMapEntry Clicked(int id, void (T::*handler)()) {
    return Command(id, BN_CLICKED, handler);
}

// A window message whose handler takes no parameters (WM_DESTROY, WM_PAINT ...).
template <typename T> MessageMapEntry Message(std::uint32_t message, void (T::*handler)()) {
    return {message, 0, 0, [handler](CCmdTarget* target, WPARAM, LPARAM) {
                (static_cast<T*>(target)->*handler)();
            }};
}

// WM_SYSCOMMAND: the handler gets the command id and the message's second parameter.
template <typename T> MessageMapEntry SysCommand(void (T::*handler)(unsigned, LPARAM)) {
    return {platform::WM_SYSCOMMAND, 0, 0, [handler](CCmdTarget* target, WPARAM w, LPARAM l) {
                (static_cast<T*>(target)->*handler)(static_cast<unsigned>(w), l);
            }};
}

// WM_SHOWWINDOW: the handler gets whether the window is being shown and the status.
template <typename T> MessageMapEntry ShowWindow(void (T::*handler)(BOOL, unsigned)) {
    return {platform::WM_SHOWWINDOW, 0, 0, [handler](CCmdTarget* target, WPARAM w, LPARAM l) {
                (static_cast<T*>(target)->*handler)(static_cast<BOOL>(w), static_cast<unsigned>(l));
            }};
}

// A message with both parameters: a thread message of a user-interface thread, or a window
// message of the program's own.
template <typename T>
MessageMapEntry ThreadMessage(std::uint32_t message, void (T::*handler)(WPARAM, LPARAM)) {
    return {message, 0, 0, [handler](CCmdTarget* target, WPARAM w, LPARAM l) {
                (static_cast<T*>(target)->*handler)(w, l);
            }};
}

} // namespace msgmap
