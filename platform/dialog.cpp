/*
 * Builds dialogs from their templates and runs them either modally, in a nested message loop on
 * the calling thread, or modeless. DoModal disables the owner and calls CreateWindows, which
 * creates the windows, takes the handle, runs OnInitDialog and focuses the first tab stop; it then
 * shows the dialog and loops in RunModalLoop, destroys the dialog and gives the owner back its
 * state. The loop and EndDialog share m_modal, m_endModal and m_result, and EndDialog may run on
 * another thread. DefWindowProc sends IDOK and IDCANCEL clicks and WM_CLOSE to OnOK and OnCancel.
 */
#include "platform/dialog.h"

#include "platform/layer.h"
#include "platform/queue.h"
#include "platform/registry.h"
#include "platform/renderer.h"
#include "platform/winmgr.h"

using platform::HWND;
using platform::kNoWindow;
using platform::detail::ModelMutex;
using platform::detail::WindowKind;

namespace {

// The first control of the dialog that takes the focus: a tab stop, visible and enabled.
HWND FirstTabStop(HWND dialog) {
    // The lock is held for the whole walk, so the child list and each child's flags are read
    // together.
    std::lock_guard lock(ModelMutex());
    auto model = platform::detail::FindWindowLocked(dialog);
    if (!model)
        return kNoWindow;
    // Children are tried in the model's order, so the first match in that order wins.
    for (HWND child : model->children) {
        auto control = platform::detail::FindWindowLocked(child);
        if (control && (control->style & WS_TABSTOP) && control->visible && control->enabled)
            return child;
    }
    return kNoWindow;
}

} // namespace

void DDX_Control(CDataExchange* pDX, int id, CWnd& control) {
    // Without a dialog, or with an id that names none of its controls, the control object stays
    // unbound.
    if (!pDX || !pDX->m_pDlgWnd)
        return;
    const HWND hwnd = platform::detail::FindControl(pDX->m_pDlgWnd->GetSafeHwnd(), id);
    if (hwnd == kNoWindow)
        return;
    control.AttachModel(hwnd);
    pDX->m_pDlgWnd->BindControl(id, &control);
}

CDialog::CDialog(int templateId, CWnd* parent) : m_templateId(templateId), m_pParentWnd(parent) {}

CDialog::~CDialog() = default;

const MessageMap* CDialog::GetMessageMap() const {
    static const MessageMap map(nullptr, {});
    return &map;
}

BOOL CDialog::CreateWindows(HWND owner) {
    platform::InitWindowLayer();
    auto dialogTemplate = platform::FindDialogTemplate(m_templateId);
    if (!dialogTemplate)
        return FALSE;
    const HWND hwnd = platform::detail::CreateDialogWindows(*dialogTemplate, owner, this);
    // The handle is taken before OnInitDialog so that its data exchange can find the controls
    // through GetSafeHwnd.
    TakeWindow(hwnd);
    const BOOL defaultFocus = OnInitDialog();
    // The handle is checked again because the dialog may have no window once OnInitDialog returns.
    if (defaultFocus && GetSafeHwnd() != kNoWindow)
        if (HWND first = FirstTabStop(hwnd); first != kNoWindow)
            platform::detail::MoveFocus(first);
    return TRUE;
}

std::intptr_t CDialog::DoModal() {
    platform::InitWindowLayer();
    const HWND owner = m_pParentWnd
                           ? m_pParentWnd->GetSafeHwnd()
                           : platform::detail::ActiveWindowOf(platform::GetCurrentThreadId());
    // The owner is enabled again at the end only when this call returned true.
    const bool ownerWasEnabled =
        owner != kNoWindow && platform::detail::SetWindowEnabled(owner, false);
    // The flags are reset before the windows exist because OnInitDialog may already call
    // EndDialog; -1 is what a failed creation returns.
    m_modal = true;
    m_endModal = false;
    m_result = -1;
    if (CreateWindows(owner)) {
        // A dialog ended during OnInitDialog is never shown and runs no loop.
        if (!m_endModal && GetSafeHwnd() != kNoWindow) {
            ShowWindow(SW_SHOW);
            RunModalLoop();
        }
        DestroyWindow();
    }
    if (ownerWasEnabled)
        platform::detail::SetWindowEnabled(owner, true);
    if (owner != kNoWindow)
        platform::detail::Activate(owner);
    m_modal = false;
    return m_result;
}

void CDialog::RunModalLoop() {
    // m_endModal is checked only between messages, so EndDialog takes effect once the current
    // handler returns.
    while (!m_endModal && GetSafeHwnd() != kNoWindow) {
        platform::MSG msg;
        if (!platform::GetMessage(&msg, kNoWindow, 0, 0)) {
            // The thread is quitting: end the dialog and leave the quit to the outer loop.
            platform::PostQuitMessage(static_cast<int>(msg.wParam));
            m_result = IDCANCEL;
            break;
        }
        platform::detail::DispatchLoopMessage(msg);
    }
}

BOOL CDialog::Create(int templateId, CWnd* parent) {
    m_templateId = templateId;
    m_pParentWnd = parent;
    const HWND owner = parent ? parent->GetSafeHwnd()
                              : platform::detail::ActiveWindowOf(platform::GetCurrentThreadId());
    m_modal = false;
    if (!CreateWindows(owner))
        return FALSE;
    // The template's WS_VISIBLE bit decides whether the modeless dialog is shown.
    const bool visible =
        Read([](const platform::detail::WindowModel& m) { return (m.style & WS_VISIBLE) != 0; });
    if (visible && GetSafeHwnd() != kNoWindow)
        ShowWindow(SW_SHOW);
    return TRUE;
}

void CDialog::EndDialog(int result) {
    m_result = result;
    // A modeless dialog is only hidden, though m_result still records the value.
    if (!m_modal) {
        ShowWindow(SW_HIDE);
        return;
    }
    // The flag is set before the wake-up is posted, so the woken loop sees it and stops.
    m_endModal = true;
    // Wake the loop when another thread ended the dialog.
    const HWND hwnd = GetSafeHwnd();
    const auto owner = platform::detail::WindowOwnerThread(hwnd);
    // On the dialog's own thread no wake-up is needed, because the loop reads the flag after the
    // current handler returns.
    if (owner != 0 && owner != platform::GetCurrentThreadId())
        platform::PostThreadTask(owner, [] {});
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    // When the exchange fails the dialog stays open.
    if (!UpdateData(TRUE))
        return;
    if (m_modal)
        EndDialog(IDOK);
    else
        DestroyWindow();
}

void CDialog::OnCancel() {
    if (m_modal)
        EndDialog(IDCANCEL);
    else
        DestroyWindow();
}

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
    CDataExchange exchange(this, saveAndValidate);
    DoDataExchange(&exchange);
    // TRUE is returned whatever DoDataExchange did.
    return TRUE;
}

void CDialog::SetDefID(int id) {
    Update([&](platform::detail::WindowModel& m) { m.defaultId = id; });
}

int CDialog::GetDefID() const {
    return Read([](const platform::detail::WindowModel& m) { return m.defaultId; });
}

void CDialog::GotoDlgCtrl(CWnd* control) {
    if (control)
        platform::detail::MoveFocus(control->GetSafeHwnd());
}

void CDialog::DefWindowProc(const platform::MSG& msg) {
    if (msg.message == platform::WM_COMMAND && HIWORD(msg.wParam) == BN_CLICKED) {
        // The cast through int16_t makes ids above 0x7FFF negative; for example, 0xFFFF becomes
        // -1.
        const int id = static_cast<std::int16_t>(LOWORD(msg.wParam));
        if (id == IDOK) {
            OnOK();
            return;
        }
        if (id == IDCANCEL) {
            OnCancel();
            return;
        }
    }
    // The close box ends the dialog the way Cancel does.
    if (msg.message == platform::WM_CLOSE) {
        OnCancel();
        return;
    }
    CWnd::DefWindowProc(msg);
}
