// The Verify window (template IDD_VERIFY): the operator chooses an S-record or binary image
// file, and the engine compares the flash with it and reports in the activity list. The
// window keeps its file-type choice in the settings file and closes after every click that
// reached the comparison; after a cancelled file dialog, a failed read or an overlap it stays
// open.
#pragma once

#include "platform/dialog.h"
#include "platform/thread.h"
#include "res/resource.h"
#include "ui/settings.h"

#include <optional>
#include <span>
#include <string>

class CFlashProgrammer;

// The window's key: verify_srecord_select.
std::span<const SettingKey> VerifyKeys();

class CVerifyDlg : public CDialog {
public:
    CVerifyDlg(CWnd* parent, CFlashProgrammer* programmer);

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    const MessageMap* GetMessageMap() const override;

    void OnVerify();
    void OnBinaryRadio();
    void OnSrecordRadio();
    void OnDestroy();

    CFlashProgrammer* m_pProgrammer;
    std::string m_strFileName;
    std::string m_strPathName;

private:
    // Each path gives the verify's result (1: a mismatch), or nothing when the click ends with
    // the window open (failed read, overlap, merged data too large).
    std::optional<int> VerifySrecordFile(platform::ThreadId thread);
    std::optional<int> VerifyBinaryFile(platform::ThreadId thread);

    // A click is being handled (a box without an owner may be open meanwhile).
    bool m_bOperationRunning = false;
};
