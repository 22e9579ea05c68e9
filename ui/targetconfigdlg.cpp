/*
 * The Target Configuration window loads its one radio key when it is initialised. When it is
 * destroyed, it selects the cable matching the checked radio and then rewrites its settings line
 * without a closing activity line.
 */
#include "ui/targetconfigdlg.h"

#include "target/cable.h"
#include "ui/dialogsettings.h"

#include <array>

std::span<const SettingKey> TargetConfigurationKeys() {
    // An unknown value and a missing key both select the parallel radio. With no radio checked,
    // the rewrite writes "macraigor".
    static const std::array<SettingKey, 1> keys = {
        RadioKey{"wiggler",
                 {{"p&e", IDC_CONFIG_PE_PARALLEL},
                  {"p&e usb", IDC_CONFIG_PE_USB},
                  {"macraigor", IDC_CONFIG_MACRAIGOR}},
                 IDC_CONFIG_PE_PARALLEL,
                 IDC_CONFIG_PE_PARALLEL,
                 "macraigor"},
    };
    return keys;
}

CTargetConfigurationDlg::CTargetConfigurationDlg(CWnd* parent, CTargetDescription* target,
                                                 CFlashProgrammer* programmer)
    : CDialog(IDD_TARGET_CONFIGURATION, parent), m_pTarget(target), m_pProgrammer(programmer) {}

void CTargetConfigurationDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
}

BOOL CTargetConfigurationDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // No radio callback: here the radios change no other controls.
    DialogSettingsControls controls(*this);
    LoadSettings(hSettingsFile, TargetConfigurationKeys(), controls);
    return TRUE;
}

const MessageMap* CTargetConfigurationDlg::GetMessageMap() const {
    static const MessageMap map(
        CDialog::GetMessageMap(),
        {msgmap::Message(platform::WM_DESTROY, &CTargetConfigurationDlg::OnDestroy)});
    return &map;
}

void CTargetConfigurationDlg::OnDestroy() {
    CDialog::OnDestroy();

    // The first checked radio in ascending id order decides; with none the flags stay.
    for (int id : {IDC_CONFIG_PE_PARALLEL, IDC_CONFIG_MACRAIGOR, IDC_CONFIG_PE_USB}) {
        if (IsDlgButtonChecked(id) != static_cast<unsigned>(BST_CHECKED))
            continue;
        // The id chosen above picks the cable; the chained conditional maps each of the three ids
        // to its own cable.
        SelectCable(id == IDC_CONFIG_MACRAIGOR     ? Cable::Macraigor
                    : id == IDC_CONFIG_PE_PARALLEL ? Cable::PeParallel
                                                   : Cable::PeUsb);
        break;
    }

    // The saved value comes from the radios, read independently of the cable selection above.
    DialogSettingsControls controls(*this);
    RewriteSettings(TargetConfigurationKeys(), controls, {});
}
