#include "ui/flasherapp.h"

#include "ui/flasherdlg.h"

BOOL CFlasherApp::InitInstance() {
    InitCommonControls();
    CWinApp::InitInstance();
    AfxEnableControlContainer();

    auto* dialog = new CFlasherDlg(nullptr);
    // No main window of the framework's: a dialog created later without a parent takes the
    // window active at that moment as its owner.
    m_pMainWnd = nullptr;
    dialog->DoModal();
    delete dialog;
    return FALSE;
}
