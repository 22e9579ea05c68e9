// The Blank Check dialog (template IDD_BLANK_CHECK). Placeholder: the window opens and closes; its
// operation is not built yet.
#pragma once

#include "platform/dialog.h"
#include "res/resource.h"

class CFlashProgrammer;
class CTargetDescription;

class CBlankCheckDlg : public CDialog {
public:
    CBlankCheckDlg(CWnd* parent, CFlashProgrammer* programmer, CTargetDescription* target);

    CFlashProgrammer* m_pProgrammer;
    CTargetDescription* m_pTarget;
};
