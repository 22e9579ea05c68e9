// The Target Configuration dialog: the operator chooses the JTAG cable. It runs modally at
// every start; when its window is destroyed (OK, Enter, Escape) it sets the three cable flags
// from its radios and saves the choice under the settings key "wiggler".
#pragma once

#include "platform/dialog.h"
#include "res/resource.h"
#include "ui/settings.h"

#include <span>

class CFlashProgrammer;
class CTargetDescription;

// The dialog's one key.
std::span<const SettingKey> TargetConfigurationKeys();

class CTargetConfigurationDlg : public CDialog {
public:
    // Keeps both pointers and uses neither (the engine is still null at start-up).
    CTargetConfigurationDlg(CWnd* parent, CTargetDescription* target, CFlashProgrammer* programmer);

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    const MessageMap* GetMessageMap() const override;

    CTargetDescription* m_pTarget;
    CFlashProgrammer* m_pProgrammer;

protected:
    void OnDestroy();
};
