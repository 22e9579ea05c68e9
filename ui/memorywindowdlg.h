// The Memory Window (template IDD_MEMORY_WINDOW): modeless, created by its constructor, one at a
// time (bMemoryWindowOpen). Placeholder: the window opens and closes; it shows nothing yet.
#pragma once

#include "platform/dialog.h"
#include "res/resource.h"

class CFlashProgrammer;

class CMemoryWindowDlg : public CDialog {
public:
    // Creates the modeless window at once; the main window shows it.
    CMemoryWindowDlg(CWnd* parent, CFlashProgrammer* programmer);

    const MessageMap* GetMessageMap() const override;

    CFlashProgrammer* m_pProgrammer;

protected:
    void OnDestroy();
    void OnCloseButton();
    // The window frees itself once it is gone.
    void PostNcDestroy() override;
};
