// The Upload dialog (template IDD_UPLOAD): reads a range of target flash back into a raw
// binary file, as the bytes lie in target memory, with a progress thread timing the read.
// It keeps its two addresses in the settings file.
#pragma once

#include "platform/dialog.h"
#include "res/resource.h"
#include "ui/settings.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>

class CFlashProgrammer;

// The window's keys: upload_start, upload_end.
std::span<const SettingKey> UploadKeys();

// What reading a range for an upload came to.
struct UploadOutcome {
    bool written = true;           // every read's bytes were taken by the writer
    std::uint32_t failedReads = 0; // reads whose status was not "read" (their bytes are 0)
};

// Reads start to end (inclusive) over Nexus the way an upload does: a 32-byte burst where the
// address is 32-byte aligned and 32 bytes remain, else a word where it is word aligned and 4
// bytes remain, else a byte; each read's bytes go to write at once, in target byte order. A
// write that fails ends the reading.
UploadOutcome ReadRangeForUpload(CFlashProgrammer& engine, std::uint32_t start, std::uint32_t end,
                                 const std::function<bool(std::span<const std::uint8_t>)>& write);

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
