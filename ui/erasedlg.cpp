#include "ui/erasedlg.h"

CEraseDlg::CEraseDlg(CWnd* parent, CFlashProgrammer* programmer, CTargetDescription* target)
    : CDialog(IDD_ERASE, parent), m_pProgrammer(programmer), m_pTarget(target) {}
