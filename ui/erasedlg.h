// The Erase dialog (template IDD_ERASE): erases all of the part's flash, or the flash blocks
// that an address range touches, with a progress thread timing the erase. It closes itself
// after every erase that reached the engine and keeps its choice and range in the settings
// file.
#pragma once

#include "platform/dialog.h"
#include "res/resource.h"
#include "ui/operation.h"
#include "ui/settings.h"

#include <cstdint>
#include <span>

class CFlashProgrammer;
class CTargetDescription;

// The window's keys: erase_all, erase_start, erase_end.
std::span<const SettingKey> EraseKeys();

// What the box (when there is one), the activity list and the progress thread get for an erase
// result; range: the range branch, with its start and inclusive end address.
OperationReport EraseResultReport(int result, bool range, std::uint32_t start, std::uint32_t end);

class CEraseDlg : public CDialog {
public:
    CEraseDlg(CWnd* parent, CFlashProgrammer* programmer, CTargetDescription* target);

    const MessageMap* GetMessageMap() const override;
    BOOL OnInitDialog() override;

    CFlashProgrammer* m_pProgrammer;
    std::uint32_t m_dwLowMask = 0;
    std::uint32_t m_dwMidMask = 0;
    std::uint32_t m_dwHighMask = 0;
    CTargetDescription* m_pTarget;

protected:
    void OnDestroy();
    void OnErase();
    void OnEditFocus();
    void OnEraseAll();

private:
    // A click is being handled (a box without an owner may be open meanwhile).
    bool m_bOperationRunning = false;
};
