// The Script Control dialog, behind the main window's hidden Script Control button. There is
// no script language: Browse and Execute Script do nothing, and the edit is never read.
#pragma once

#include "platform/dialog.h"
#include "res/resource.h"

class CScriptCtrlDlg : public CDialog {
public:
    explicit CScriptCtrlDlg(CWnd* parent = nullptr) : CDialog(IDD_SCRIPT_CONTROL, parent) {}

    const MessageMap* GetMessageMap() const override {
        static const MessageMap map(
            CDialog::GetMessageMap(),
            {msgmap::Clicked(IDC_SCRIPT_BROWSE, &CScriptCtrlDlg::OnBrowse),
             msgmap::Clicked(IDC_SCRIPT_EXECUTE, &CScriptCtrlDlg::OnExecuteScript)});
        return &map;
    }
    void OnBrowse() {}
    void OnExecuteScript() {}
};
