// The Erase dialog (template IDD_ERASE). Placeholder: the window opens and closes; its operation
// is not built yet.
#pragma once

#include "platform/dialog.h"
#include "res/resource.h"

class CFlashProgrammer;
class CTargetDescription;

class CEraseDlg : public CDialog {
public:
    CEraseDlg(CWnd* parent, CFlashProgrammer* programmer, CTargetDescription* target);

    CFlashProgrammer* m_pProgrammer;
    CTargetDescription* m_pTarget;
};
