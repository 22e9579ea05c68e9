// The Upload dialog (template IDD_UPLOAD). Placeholder: the window opens and closes; its operation
// is not built yet.
#pragma once

#include "platform/dialog.h"
#include "res/resource.h"

class CFlashProgrammer;

class CUploadDlg : public CDialog {
public:
    CUploadDlg(CWnd* parent, CFlashProgrammer* programmer);

    CFlashProgrammer* m_pProgrammer;
};
