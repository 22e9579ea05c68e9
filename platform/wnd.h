// The base of every window: a C++ object tied to a window model by its handle. Calls on a
// window may come from any thread; they read or change the model under the layer's lock and
// never wait for the owner thread. Handlers of the window run on its owner thread.
#pragma once

#include "platform/message.h"
#include "platform/msgmap.h"
#include "platform/window_model.h"
#include "platform/winstyles.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

// An icon resource as a window uses it: the resource id, 0 for none.
using HICON = std::uint32_t;

class CMenu;

class CWnd : public CCmdTarget {
public:
    CWnd();
    // Destroying the object destroys its window (without running the object's own destroy
    // handling, as the object is already going).
    ~CWnd() override;

    platform::HWND GetSafeHwnd() const;
    int GetDlgCtrlID() const;

    void SetWindowText(std::string_view text);
    std::string GetWindowText() const;
    void GetWindowText(std::string& text) const { text = GetWindowText(); }
    int GetWindowTextLength() const;

    // Returns whether the window was disabled before.
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    // Returns whether the window was visible before.
    BOOL ShowWindow(int command);
    BOOL IsWindowVisible() const;
    // Whether the window is minimised (SC_MINIMIZE; SC_RESTORE undoes it).
    BOOL IsIconic() const;
    // Gives this control the focus of its dialog.
    void SetFocus();
    BOOL DestroyWindow();
    BOOL PostMessage(std::uint32_t message, WPARAM wParam = 0, LPARAM lParam = 0);

    // Controls of a dialog, by id. The object returned belongs to the dialog (the bound
    // member where one is bound, otherwise an object of the control's class); null when the
    // dialog has no such control.
    CWnd* GetDlgItem(int id) const;
    void CheckDlgButton(int id, int check);
    unsigned IsDlgButtonChecked(int id) const;
    // Checks one radio button of the range first..last and clears the others.
    void CheckRadioButton(int first, int last, int check);
    void SetDlgItemText(int id, std::string_view text);
    int GetDlgItemText(int id, std::string& text) const;

    // Window icons: big (the task bar and Alt+Tab) and small (the caption).
    HICON SetIcon(HICON icon, BOOL big);
    // The window's system menu (its entries beyond the standard ones); null without
    // WS_SYSMENU.
    CMenu* GetSystemMenu(BOOL revert);

    // A message box owned by this window; no caption means the application name.
    int MessageBox(std::string_view text, std::string_view caption = {},
                   unsigned type = platform::MB_OK);

    // Runs a window message on the owner thread: the message map first, then the default
    // handling.
    virtual void WindowProc(const platform::MSG& msg);
    // Called once the window is gone, when the object outlives it. The base does nothing.
    virtual void PostNcDestroy() {}

    // Base handlers that derived handlers call first ("the base handling").
    void OnDestroy() {}
    void OnSysCommand(unsigned id, LPARAM lParam);
    // Renderers draw windows themselves and send no WM_PAINT; a WM_PAINT entry of a message
    // map only runs when the program sends the message itself.
    void OnPaint() {}

    // Ties this object to an existing window model (a control of a dialog).
    void AttachModel(platform::HWND hwnd);
    // Makes a member the object that GetDlgItem(id) returns (data exchange does this).
    void BindControl(int id, CWnd* control);
    // Inside the layer: the window of this object has been destroyed.
    void WindowDestroyed();

    platform::HWND m_hWnd = platform::kNoWindow;

protected:
    // Default handling of a message that no map entry took.
    virtual void DefWindowProc(const platform::MSG& msg);
    // Makes this object the one whose handlers the window runs.
    void TakeWindow(platform::HWND hwnd);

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
    // The model of this object's window (shared with the layer) or of the object alone.
    std::shared_ptr<platform::detail::WindowModel> Model() const;

private:
    std::shared_ptr<platform::detail::WindowModel> m_model;
    mutable std::mutex m_childMutex;
    std::map<int, CWnd*> m_bound;
    mutable std::map<int, std::unique_ptr<CWnd>> m_wrappers;
    std::unique_ptr<CMenu> m_systemMenu;
};
