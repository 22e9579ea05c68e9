/*
 * Creates the activity popup as a modeless window as soon as it is constructed, binds its seven
 * controls, and makes Enter and Escape only hide it. When the window is destroyed, OnDestroy marks
 * the object, and PostNcDestroy, which comes later, then clears the owner's pointer and deletes
 * the object.
 */
#include "ui/activitydlg.h"

CActivityDlg::CActivityDlg(CWnd* parent) : CDialog(IDD_ACTIVITY, parent) {
    Create(IDD_ACTIVITY, parent);
}

void CActivityDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_ACTIVITY_BITMAP, m_staticBitmap);
    DDX_Control(pDX, IDC_ACTIVITY_TEXT, m_editActivity);
    DDX_Control(pDX, IDC_ACTIVITY_SECONDS, m_editSeconds);
    DDX_Control(pDX, IDC_ACTIVITY_TOTAL_SECONDS, m_editTotalSeconds);
    DDX_Control(pDX, IDC_ACTIVITY_TOTAL_LABEL, m_editTotalLabel);
    DDX_Control(pDX, IDC_ACTIVITY_MINUTES, m_editMinutes);
    DDX_Control(pDX, IDC_ACTIVITY_TOTAL_MINUTES, m_editTotalMinutes);
}

BOOL CActivityDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    return TRUE;
}

void CActivityDlg::OnOK() {
    ShowWindow(SW_HIDE);
}

void CActivityDlg::OnCancel() {
    ShowWindow(SW_HIDE);
}

const MessageMap* CActivityDlg::GetMessageMap() const {
    static const MessageMap map(CDialog::GetMessageMap(),
                                {msgmap::Message(platform::WM_DESTROY, &CActivityDlg::OnDestroy)});
    return &map;
}

void CActivityDlg::SetEditText(CEdit& edit, std::string_view text) {
    // Selecting from 0 to -1 selects the whole text, so the replacement overwrites the old text
    // instead of adding to it.
    edit.SetSel(0, -1);
    edit.ReplaceSel(text);
}

void CActivityDlg::OnDestroy() {
    CDialog::OnDestroy();
    // The window went by other means than the deletion of this object: the object follows
    // it once the window is gone.
    m_deleteWhenGone = true;
}

void CActivityDlg::PostNcDestroy() {
    if (!m_deleteWhenGone)
        return;
    // The owner's pointer is cleared only while it still names this popup, so a pointer that
    // already names another popup is left alone.
    if (m_ppOwnerPointer != nullptr && *m_ppOwnerPointer == this)
        *m_ppOwnerPointer = nullptr;
    delete this;
}
