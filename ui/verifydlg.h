// The Verify window (template IDD_VERIFY). Placeholder: the window opens and closes; its operation
// is not built yet.
#pragma once

#include "platform/dialog.h"
#include "res/resource.h"

class CFlashProgrammer;

class CVerifyDlg : public CDialog {
public:
    CVerifyDlg(CWnd* parent, CFlashProgrammer* programmer);

    CFlashProgrammer* m_pProgrammer;
};
