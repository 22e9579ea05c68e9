#include "platform/wnd.h"

#include "platform/registry.h"

#include <utility>

using platform::detail::WindowModel;

CWnd::CWnd() : m_model(std::make_shared<WindowModel>()) {}

CWnd::~CWnd() = default;

void CWnd::AttachModel(platform::HWND hwnd) {
    std::lock_guard lock(platform::detail::ModelMutex());
    if (auto model = platform::detail::FindWindowLocked(hwnd)) {
        m_model = std::move(model);
        m_hWnd = hwnd;
    }
}

int CWnd::GetDlgCtrlID() const {
    return Read([](const WindowModel& m) { return m.id; });
}

void CWnd::SetWindowText(std::string_view text) {
    Update([&](WindowModel& m) { m.text = std::string(text); });
}

std::string CWnd::GetWindowText() const {
    return Read([](const WindowModel& m) { return m.text; });
}

int CWnd::GetWindowTextLength() const {
    return Read([](const WindowModel& m) { return static_cast<int>(m.text.size()); });
}

bool CWnd::EnableWindow(bool enable) {
    // Returns whether the window was disabled before.
    return Update([&](WindowModel& m) { return !std::exchange(m.enabled, enable); });
}

bool CWnd::IsWindowEnabled() const {
    return Read([](const WindowModel& m) { return m.enabled; });
}

bool CWnd::ShowWindow(int command) {
    return Update([&](WindowModel& m) { return std::exchange(m.visible, command != SW_HIDE); });
}

bool CWnd::IsWindowVisible() const {
    return Read([](const WindowModel& m) { return m.visible; });
}

void CWnd::WindowProc(const platform::MSG&) {}

namespace platform::detail {

void DispatchWindowMessage(const MSG& msg) {
    CWnd* object = nullptr;
    {
        std::lock_guard lock(ModelMutex());
        if (auto model = FindWindowLocked(msg.hwnd); model && !model->destroyed)
            object = model->object;
    }
    if (object)
        object->WindowProc(msg);
}

} // namespace platform::detail
