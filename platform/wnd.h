// The base of every window: a C++ object tied to a window model by its handle. Calls on a
// window may come from any thread; they read or change the model under the layer's lock and
// never wait for the owner thread. Handlers of the window run on its owner thread.
#pragma once

#include "platform/message.h"
#include "platform/window_model.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOW = 5;

class CWnd {
public:
    CWnd();
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    platform::HWND GetSafeHwnd() const { return m_hWnd; }
    int GetDlgCtrlID() const;

    void SetWindowText(std::string_view text);
    std::string GetWindowText() const;
    void GetWindowText(std::string& text) const { text = GetWindowText(); }
    int GetWindowTextLength() const;

    bool EnableWindow(bool enable = true);
    bool IsWindowEnabled() const;
    bool ShowWindow(int command);
    bool IsWindowVisible() const;

    // Runs a window message on the owner thread. The base does nothing.
    virtual void WindowProc(const platform::MSG& msg);

    // Ties this object to an existing window model (a control of a dialog).
    void AttachModel(platform::HWND hwnd);

    platform::HWND m_hWnd = platform::kNoWindow;

protected:
    // The model that the object works on: a window's, or an object's own while it is not
    // tied to a window.
    std::shared_ptr<platform::detail::WindowModel> m_model;

    template <typename Change> auto Update(Change&& change) {
        std::lock_guard lock(platform::detail::ModelMutex());
        struct Notify {
            platform::HWND hwnd;
            ~Notify() {
                if (hwnd != platform::kNoWindow)
                    platform::detail::NotifyChanged(hwnd);
            }
        } notify{m_model->hwnd};
        return change(*m_model);
    }
    template <typename Query> auto Read(Query&& query) const {
        std::lock_guard lock(platform::detail::ModelMutex());
        return query(static_cast<const platform::detail::WindowModel&>(*m_model));
    }
};
