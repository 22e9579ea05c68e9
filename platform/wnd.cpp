/*
 * Wraps a window's shared WindowModel for dialog code, with reads and writes made through Read and
 * Update callbacks. GetDlgItem hands out controls, first those registered with BindControl, else
 * wrappers of the control's kind cached per id under m_childMutex. Only an object that claimed the
 * model with TakeWindow destroys the window when it is deleted; wrappers attached with AttachModel
 * just share the model. DispatchWindowMessage finds a live window's object and calls WindowProc,
 * which tries the message map and falls back to DefWindowProc. WindowDestroyed clears the handles
 * of the object, its bound controls and its wrappers, then calls PostNcDestroy.
 */
#include "platform/wnd.h"

#include "platform/controls.h"
#include "platform/registry.h"
#include "platform/winmgr.h"

#include <utility>

using platform::HWND;
using platform::kNoWindow;
using platform::detail::FindWindowLocked;
using platform::detail::ModelMutex;
using platform::detail::WindowKind;
using platform::detail::WindowModel;

namespace {

// Dialog kinds, and any kind not listed, get a plain CWnd.
std::unique_ptr<CWnd> MakeWrapper(WindowKind kind) {
    switch (kind) {
    case WindowKind::PushButton:
    case WindowKind::RadioButton:
    case WindowKind::CheckBox:
    case WindowKind::GroupBox:
        return std::make_unique<CButton>();
    case WindowKind::Edit:
        return std::make_unique<CEdit>();
    case WindowKind::ListBox:
        return std::make_unique<CListBox>();
    case WindowKind::ListCtrl:
        return std::make_unique<CListCtrl>();
    case WindowKind::Static:
    case WindowKind::Bitmap:
    case WindowKind::Icon:
        return std::make_unique<CStatic>();
    case WindowKind::Dialog:
        break;
    }
    return std::make_unique<CWnd>();
}

} // namespace

// A fresh model of its own, so reads and writes made before the object attaches to a window touch
// only this object.
CWnd::CWnd() : m_model(std::make_shared<WindowModel>()) {}

CWnd::~CWnd() {
    HWND hwnd = kNoWindow;
    {
        std::lock_guard lock(ModelMutex());
        // Only the owning object clears the link and destroys the window; a wrapper whose model
        // points to another object leaves the window alone. Clearing object first means messages
        // during the destruction find no object here to call.
        if (m_model->object == this) {
            m_model->object = nullptr;
            hwnd = m_model->destroyed ? kNoWindow : m_model->hwnd;
        }
    }
    if (hwnd != kNoWindow)
        platform::detail::DestroyWindowTree(hwnd);
}

// Copied under the lock, because AttachModel and TakeWindow can replace m_model from another
// thread.
std::shared_ptr<WindowModel> CWnd::Model() const {
    std::lock_guard lock(ModelMutex());
    return m_model;
}

// A destroyed window reads as kNoWindow.
HWND CWnd::GetSafeHwnd() const {
    return Read([](const WindowModel& m) { return m.destroyed ? kNoWindow : m.hwnd; });
}

int CWnd::GetDlgCtrlID() const {
    return Read([](const WindowModel& m) { return m.id; });
}

// Resets the selection to 0..0. EN_CHANGE goes only to edits, and only after Update has returned.
void CWnd::SetWindowText(std::string_view text) {
    const bool edit = Update([&](WindowModel& m) {
        m.text = std::string(text);
        m.selStart = m.selEnd = 0;
        return m.kind == WindowKind::Edit;
    });
    if (edit)
        platform::detail::Notify(GetSafeHwnd(), EN_CHANGE);
}

std::string CWnd::GetWindowText() const {
    return Read([](const WindowModel& m) { return m.text; });
}

int CWnd::GetWindowTextLength() const {
    return Read([](const WindowModel& m) { return static_cast<int>(m.text.size()); });
}

BOOL CWnd::EnableWindow(BOOL enable) {
    // std::exchange yields the old enabled flag and the result is its negation: disabling an
    // enabled window returns FALSE, and re-enabling a disabled one returns TRUE.
    return Update([&](WindowModel& m) { return !std::exchange(m.enabled, enable != FALSE); });
}

BOOL CWnd::IsWindowEnabled() const {
    return Read([](const WindowModel& m) { return m.enabled; });
}

// Returns the previous visibility. A dialog is activated on every show, even when it was already
// visible, but gets WM_SHOWWINDOW only when its visibility changes.
BOOL CWnd::ShowWindow(int command) {
    const bool show = command != SW_HIDE;
    bool wasVisible = false;
    const bool dialog = Update([&](WindowModel& m) {
        wasVisible = std::exchange(m.visible, show);
        return m.kind == WindowKind::Dialog;
    });
    const HWND hwnd = GetSafeHwnd();
    if (dialog && hwnd != kNoWindow) {
        if (show)
            platform::detail::Activate(hwnd);
        if (show != wasVisible)
            platform::detail::Deliver(hwnd, platform::WM_SHOWWINDOW, show ? 1 : 0, 0);
    }
    return wasVisible;
}

BOOL CWnd::IsWindowVisible() const {
    return Read([](const WindowModel& m) { return m.visible; });
}

BOOL CWnd::IsIconic() const {
    return Read([](const WindowModel& m) { return m.minimized; });
}

void CWnd::SetFocus() {
    const HWND hwnd = GetSafeHwnd();
    if (hwnd == kNoWindow)
        return;
    // A dialog is activated; a control takes the focus in its dialog.
    if (Read([](const WindowModel& m) { return m.kind == WindowKind::Dialog; }))
        platform::detail::Activate(hwnd);
    else
        platform::detail::MoveFocus(hwnd);
}

BOOL CWnd::DestroyWindow() {
    const HWND hwnd = GetSafeHwnd();
    return hwnd != kNoWindow && platform::detail::DestroyWindowTree(hwnd);
}

BOOL CWnd::PostMessage(std::uint32_t message, WPARAM wParam, LPARAM lParam) {
    const HWND hwnd = GetSafeHwnd();
    return hwnd != kNoWindow && platform::PostMessage(hwnd, message, wParam, lParam);
}

// A bound control wins over a wrapper. A cached wrapper is rebuilt when its handle no longer
// matches the control's, and a control whose model is not found gets a CStatic. Locks are taken
// child mutex first, then ModelMutex, the same order as in WindowDestroyed.
CWnd* CWnd::GetDlgItem(int id) const {
    const HWND control = platform::detail::FindControl(GetSafeHwnd(), id);
    if (control == kNoWindow)
        return nullptr;
    std::lock_guard lock(m_childMutex);
    if (auto bound = m_bound.find(id); bound != m_bound.end())
        return bound->second;
    auto& wrapper = m_wrappers[id];
    if (!wrapper || wrapper->GetSafeHwnd() != control) {
        WindowKind kind = WindowKind::Static;
        {
            std::lock_guard modelLock(ModelMutex());
            if (auto model = FindWindowLocked(control))
                kind = model->kind;
        }
        wrapper = MakeWrapper(kind);
        wrapper->AttachModel(control);
    }
    return wrapper.get();
}

void CWnd::CheckDlgButton(int id, int check) {
    // Writes the check state directly, with no notification and without touching the other radios
    // of the group.
    if (auto* control = GetDlgItem(id))
        control->Update([&](WindowModel& m) { m.check = check; });
}

unsigned CWnd::IsDlgButtonChecked(int id) const {
    const auto* control = GetDlgItem(id);
    return control
               ? static_cast<unsigned>(control->Read([](const WindowModel& m) { return m.check; }))
               : 0u;
}

// Missing ids are skipped. For first 10, last 12 and check 11, buttons 10 and 12 are unchecked and
// 11 is checked; a check outside the range unchecks all of them.
void CWnd::CheckRadioButton(int first, int last, int check) {
    for (int id = first; id <= last; ++id)
        if (GetDlgItem(id) != nullptr)
            CheckDlgButton(id, id == check ? BST_CHECKED : BST_UNCHECKED);
}

void CWnd::SetDlgItemText(int id, std::string_view text) {
    if (auto* control = GetDlgItem(id))
        control->SetWindowText(text);
}

// A missing control gives an empty text and 0.
int CWnd::GetDlgItemText(int id, std::string& text) const {
    const auto* control = GetDlgItem(id);
    text = control ? control->GetWindowText() : std::string();
    return static_cast<int>(text.size());
}

// Icons are kept as ints in the model; returns the previous icon of the chosen slot.
HICON CWnd::SetIcon(HICON icon, BOOL big) {
    return Update([&](WindowModel& m) {
        int& slot = big ? m.bigIcon : m.smallIcon;
        return static_cast<HICON>(std::exchange(slot, static_cast<int>(icon)));
    });
}

// Only dialogs with WS_SYSMENU have one. Reverting clears the model's menu items and returns null;
// otherwise one CMenu is created and cached for this object.
CMenu* CWnd::GetSystemMenu(BOOL revert) {
    const bool hasMenu = Read([](const WindowModel& m) {
        return m.kind == WindowKind::Dialog && (m.style & WS_SYSMENU) != 0;
    });
    if (!hasMenu)
        return nullptr;
    std::lock_guard lock(m_childMutex);
    if (revert) {
        Update([](WindowModel& m) { m.systemMenu.clear(); });
        return nullptr;
    }
    if (!m_systemMenu)
        m_systemMenu = std::make_unique<CMenu>(GetSafeHwnd());
    return m_systemMenu.get();
}

int CWnd::MessageBox(std::string_view text, std::string_view caption, unsigned type) {
    return platform::ShowMessageBox(GetSafeHwnd(), text, caption, type);
}

void CWnd::WindowProc(const platform::MSG& msg) {
    std::uint16_t code = 0;
    int id = 0;
    if (msg.message == platform::WM_COMMAND) {
        // Cast through int16_t so that a low word of 0xFFFF matches an entry for id -1
        // (IDC_STATIC). Other messages are looked up with code and id 0.
        id = static_cast<std::int16_t>(LOWORD(msg.wParam));
        code = static_cast<std::uint16_t>(HIWORD(msg.wParam));
    }
    if (const MessageMap* map = GetMessageMap())
        if (const MessageMapEntry* entry = map->Find(msg.message, code, id)) {
            entry->call(this, msg.wParam, msg.lParam);
            return;
        }
    DefWindowProc(msg);
}

void CWnd::DefWindowProc(const platform::MSG& msg) {
    switch (msg.message) {
    case platform::WM_SYSCOMMAND:
        OnSysCommand(static_cast<unsigned>(msg.wParam), msg.lParam);
        break;
    case platform::WM_CLOSE:
        // WM_CLOSE destroys the window unless the message map took it first.
        DestroyWindow();
        break;
    default:
        break;
    }
}

void CWnd::OnSysCommand(unsigned id, LPARAM) {
    // The low four bits are ignored. Close goes through WM_CLOSE, so a mapped WM_CLOSE handler can
    // stop it; minimize and restore only set the model's flag.
    switch (id & 0xFFF0u) {
    case SC_CLOSE:
        platform::detail::Deliver(GetSafeHwnd(), platform::WM_CLOSE, 0, 0);
        break;
    case SC_MINIMIZE:
    case SC_RESTORE:
        Update([&](WindowModel& m) { m.minimized = (id & 0xFFF0u) == SC_MINIMIZE; });
        break;
    default:
        break;
    }
}

// Shares the model without claiming it, so this object neither receives the window's messages nor
// destroys it. An unknown handle leaves the object unchanged.
void CWnd::AttachModel(HWND hwnd) {
    std::lock_guard lock(ModelMutex());
    if (auto model = FindWindowLocked(hwnd)) {
        m_model = std::move(model);
        m_hWnd = hwnd;
    }
}

// Claims the window: its messages go to this object, and deleting the object destroys the window.
void CWnd::TakeWindow(HWND hwnd) {
    std::lock_guard lock(ModelMutex());
    if (auto model = FindWindowLocked(hwnd)) {
        model->object = this;
        m_model = std::move(model);
        m_hWnd = hwnd;
    }
}

// Only the pointer is stored; the control must outlive this window's WindowDestroyed, which writes
// to it.
void CWnd::BindControl(int id, CWnd* control) {
    std::lock_guard lock(m_childMutex);
    m_bound[id] = control;
}

// Handles are cleared under both locks, in the same order as GetDlgItem; PostNcDestroy runs after
// the locks are released.
void CWnd::WindowDestroyed() {
    {
        std::lock_guard childLock(m_childMutex);
        std::lock_guard lock(ModelMutex());
        m_hWnd = kNoWindow;
        for (auto& [id, control] : m_bound)
            control->m_hWnd = kNoWindow;
        for (auto& [id, wrapper] : m_wrappers)
            wrapper->m_hWnd = kNoWindow;
    }
    PostNcDestroy();
}

namespace platform::detail {

// The object is read under the lock and called outside it; messages for destroyed windows, or
// windows with no object, are dropped.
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
