// The Fill dialog (template IDD_FILL): fills an address range of the flash with a repeated
// 32-bit value, most significant byte at the start address, through the engine's program
// operation, and verifies it on request. It keeps its fields in the settings file and closes
// after every fill that passed its two input checks.
#pragma once

#include "platform/controls.h"
#include "platform/dialog.h"
#include "res/resource.h"
#include "ui/settings.h"

#include <cstdint>
#include <span>

class CFlashProgrammer;
class CBinaryImage;

// The dialog's keys: fill_verify, fill_start, fill_end, fill_data.
std::span<const SettingKey> FillKeys();

class CFillDlg : public CDialog {
public:
    CFillDlg(CWnd* parent, CFlashProgrammer* programmer);

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    const MessageMap* GetMessageMap() const override;

    void OnFill();
    // An edit got the focus: Fill becomes the default button, so Enter starts a fill.
    void OnEditFocus();
    void OnDestroy();

    CFlashProgrammer* m_pProgrammer;
    CBinaryImage* m_pImage = nullptr; // the pattern image, only while a Fill click runs
    CButton m_btnVerify;

private:
    // Programs the pattern image and verifies it on request; posts to the progress thread.
    void FillRange(std::uint32_t start, std::uint32_t end, std::uint32_t value);

    // A click is being handled (a box without an owner may be open meanwhile).
    bool m_bOperationRunning = false;
};
