// The activity popup: a small always-on-top window, owned by the progress-timing thread, that
// names the running activity and shows its elapsed time and the running total.
#pragma once

#include "platform/controls.h"
#include "platform/dialog.h"
#include "res/resource.h"

class CActivityDlg : public CDialog {
public:
    // Creates the modeless window at once, hidden.
    explicit CActivityDlg(CWnd* parent = nullptr);

    CStatic m_staticBitmap;   // 1073, never set
    CEdit m_editActivity;     // 1074: activity word and 0 to 7 dots
    CEdit m_editSeconds;      // 1075: seconds of the current phase within the minute
    CEdit m_editTotalSeconds; // 1076: seconds of the total within the minute
    CEdit m_editTotalLabel;   // 1077: "Total time:"
    CEdit m_editMinutes;      // 1080: minutes of the current phase, from 60 s
    CEdit m_editTotalMinutes; // 1082: minutes of the total, from 60 s

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    // Enter and Escape only hide the popup: it belongs to its thread, which deletes it.
    void OnOK() override;
    void OnCancel() override;
    const MessageMap* GetMessageMap() const override;

    // Replaces an edit's whole text by selecting it and replacing the selection.
    static void SetEditText(CEdit& edit, std::string_view text);

    // The owner's pointer to this popup, cleared when the popup deletes itself because its
    // window was destroyed by other means than the owner's deletion of it.
    CActivityDlg** m_ppOwnerPointer = nullptr;

protected:
    void OnDestroy();
    void PostNcDestroy() override;

private:
    bool m_deleteWhenGone = false;
};
