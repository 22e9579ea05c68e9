// The Fill dialog (template IDD_FILL). Placeholder: the window opens and closes; its operation
// is not built yet.
#pragma once

#include "platform/dialog.h"
#include "res/resource.h"

class CFlashProgrammer;

class CFillDlg : public CDialog {
public:
    CFillDlg(CWnd* parent, CFlashProgrammer* programmer);

    CFlashProgrammer* m_pProgrammer;
};
