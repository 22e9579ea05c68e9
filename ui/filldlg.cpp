#include "ui/filldlg.h"

CFillDlg::CFillDlg(CWnd* parent, CFlashProgrammer* programmer)
    : CDialog(IDD_FILL, parent), m_pProgrammer(programmer) {}
