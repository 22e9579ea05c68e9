// The Blank Check dialog (template IDD_BLANK_CHECK): checks whether a range of flash, or the
// whole usable flash, is blank, and reports the first non-blank location. It closes itself
// once a blank check has run and keeps its choice and range in the settings file.
#pragma once

#include "platform/dialog.h"
#include "res/resource.h"
#include "ui/settings.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class CFlashProgrammer;
class CTargetDescription;

// The window's keys: blank_check_all, blank_check_start, blank_check_size.
std::span<const SettingKey> BlankCheckKeys();

// What a blank-check result gives: the box (empty: none) and the activity-list lines.
struct BlankCheckReport {
    std::string box;
    std::vector<std::string> lines;
};

// The first non-blank location as the algorithm left it; read tells whether all three of its
// words could be read, linkLasted whether the target still answered after them (when it did
// not, nothing of them counts and the lost target is reported instead).
struct NonBlankLocation {
    std::uint32_t address = 0;
    std::uint32_t high = 0;
    std::uint32_t low = 0;
    bool read = true;
    bool linkLasted = true;
};

BlankCheckReport BlankCheckResultReport(int result, std::uint32_t start, std::uint32_t size,
                                        const NonBlankLocation& location);

class CBlankCheckDlg : public CDialog {
public:
    CBlankCheckDlg(CWnd* parent, CFlashProgrammer* programmer, CTargetDescription* target);

    const MessageMap* GetMessageMap() const override;
    BOOL OnInitDialog() override;

    CFlashProgrammer* m_pProgrammer;
    CTargetDescription* m_pTarget;

protected:
    void OnBlankCheck();
    void OnDestroy();

private:
    // Reads the output words of a not-blank result.
    NonBlankLocation ReadNonBlankLocation();

    // A click is being handled (a box without an owner may be open meanwhile).
    bool m_bOperationRunning = false;
};
