#include "ui/memorywindowdlg.h"

#include "ui/flasherdlg.h"

CMemoryWindowDlg::CMemoryWindowDlg(CWnd* parent, CFlashProgrammer* programmer)
    : CDialog(IDD_MEMORY_WINDOW, parent), m_pProgrammer(programmer) {
    Create(IDD_MEMORY_WINDOW, parent);
}

const MessageMap* CMemoryWindowDlg::GetMessageMap() const {
    static const MessageMap map(
        CDialog::GetMessageMap(),
        {msgmap::Message(platform::WM_DESTROY, &CMemoryWindowDlg::OnDestroy),
         msgmap::Clicked(IDC_MEMORY_CLOSE, &CMemoryWindowDlg::OnCloseButton)});
    return &map;
}

void CMemoryWindowDlg::OnDestroy() {
    CDialog::OnDestroy();
    bMemoryWindowOpen = 0;
}

void CMemoryWindowDlg::OnCloseButton() {
    DestroyWindow();
}

void CMemoryWindowDlg::PostNcDestroy() {
    delete this;
}
