// The Upload dialog (template IDD_UPLOAD): reads a range of target flash back into a raw
// binary file, as the bytes lie in target memory, with a progress thread timing the read.
// It keeps its two addresses in the settings file.
#pragma once

#include "platform/dialog.h"
#include "res/resource.h"
#include "ui/settings.h"

#include <span>
#include <string>

class CFlashProgrammer;

// The window's keys: upload_start, upload_end.
std::span<const SettingKey> UploadKeys();

class CUploadDlg : public CDialog {
public:
    CUploadDlg(CWnd* parent, CFlashProgrammer* programmer);

    const MessageMap* GetMessageMap() const override;
    BOOL OnInitDialog() override;

    CFlashProgrammer* m_pProgrammer;
    std::string m_strFileName;
    std::string m_strPathName;

protected:
    void OnUpload();
    void OnDestroy();

private:
    // A click is being handled (a box without an owner may be open meanwhile).
    bool m_bOperationRunning = false;
};
