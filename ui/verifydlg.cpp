#include "ui/verifydlg.h"

CVerifyDlg::CVerifyDlg(CWnd* parent, CFlashProgrammer* programmer)
    : CDialog(IDD_VERIFY, parent), m_pProgrammer(programmer) {}
