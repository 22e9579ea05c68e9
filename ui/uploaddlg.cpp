#include "ui/uploaddlg.h"

CUploadDlg::CUploadDlg(CWnd* parent, CFlashProgrammer* programmer)
    : CDialog(IDD_UPLOAD, parent), m_pProgrammer(programmer) {}
