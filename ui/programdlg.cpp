#include "ui/programdlg.h"

CProgramDlg::CProgramDlg(CWnd* parent, CFlashProgrammer* programmer)
    : CDialog(IDD_PROGRAM, parent), m_pProgrammer(programmer) {}
