// The Program window (template IDD_PROGRAM). Placeholder: the window opens and closes; its
// operation is not built yet.
#pragma once

#include "platform/dialog.h"
#include "res/resource.h"

class CFlashProgrammer;

class CProgramDlg : public CDialog {
public:
    CProgramDlg(CWnd* parent, CFlashProgrammer* programmer);

    CFlashProgrammer* m_pProgrammer;
};
