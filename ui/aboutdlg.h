// The About box, opened from the main window's system menu.
#pragma once

#include "platform/dialog.h"

inline constexpr int IDD_ABOUTBOX = 100;

class CAboutDlg : public CDialog {
public:
    CAboutDlg() : CDialog(IDD_ABOUTBOX) {}
    void DoDataExchange(CDataExchange* pDX) override { CDialog::DoDataExchange(pDX); }
};
