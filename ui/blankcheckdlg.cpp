#include "ui/blankcheckdlg.h"

CBlankCheckDlg::CBlankCheckDlg(CWnd* parent, CFlashProgrammer* programmer,
                               CTargetDescription* target)
    : CDialog(IDD_BLANK_CHECK, parent), m_pProgrammer(programmer), m_pTarget(target) {}
