// The Program window (template IDD_PROGRAM): the operator chooses an S-record or binary image
// file, which is programmed into the flash and, on request, verified afterwards. The window
// keeps its two choices in the settings file and closes after every click that reached the
// program operation; after a cancelled file dialog, a failed read or an overlap it stays open.
#pragma once

#include "platform/dialog.h"
#include "platform/thread.h"
#include "res/resource.h"
#include "ui/settings.h"

#include <span>
#include <string>

class CFlashProgrammer;

// The window's keys: program_verify, program_srecord_select.
std::span<const SettingKey> ProgramKeys();

class CProgramDlg : public CDialog {
public:
    CProgramDlg(CWnd* parent, CFlashProgrammer* programmer);

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    const MessageMap* GetMessageMap() const override;

    void OnSrecordRadio();
    void OnBinaryRadio();
    void OnProgram();
    void OnDestroy();

    CFlashProgrammer* m_pProgrammer;
    std::string m_strFileName;
    std::string m_strPathName;

private:
    // Each path returns false when the click ends with the window open (failed read,
    // overlap, merged data too large), true once the program operation has run.
    bool ProgramSrecordFile(platform::ThreadId thread);
    bool ProgramBinaryFile(platform::ThreadId thread);
    // The line of a program result (and the abort of an unlisted failure); true when it was a
    // success, so that the verify may run.
    bool ReportResult(int code, platform::ThreadId thread, const char* programmedLine,
                      const char* nothingLine);
    void VerifyOnRequest(void* image, int kind, platform::ThreadId thread);

    // A click is being handled (a box without an owner may be open meanwhile).
    bool m_bOperationRunning = false;
};
