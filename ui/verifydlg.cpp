/*
 * Runs a verify from the Verify window: a saved yes/no choice picks S-record or binary, and the
 * radios show the load-address row only for binary. A click chooses the file and starts a progress
 * thread in the pending state, with nothing shown yet. The chosen path then posts a parse phase,
 * loads the file and posts a verify phase, and the engine compares the flash with the image. An
 * empty result means that path has already posted its abort; otherwise the result decides the
 * finish code and closes the window.
 */
#include "ui/verifydlg.h"

#include "engine/activitylist.h"
#include "engine/flashprogrammer.h"
#include "engine/progress.h"
#include "platform/format.h"
#include "ui/dialogsettings.h"
#include "ui/hexedit.h"
#include "ui/imagefile.h"
#include "ui/operation.h"
#include "ui/operationguard.h"
#include "ui/uithread.h"

#include <array>

namespace {

// Eight hex digits cover a 32-bit load address.
constexpr int kAddressLimit = 8;

} // namespace

std::span<const SettingKey> VerifyKeys() {
    // The choice is stored as "yes" for the S-record radio and "no" for the binary radio.
    static const std::array<SettingKey, 1> keys = {
        RadioKey{"verify_srecord_select",
                 {{"yes", IDC_VERIFY_SRECORD}, {"no", IDC_VERIFY_BINARY}},
                 0,
                 IDC_VERIFY_SRECORD,
                 "no"},
    };
    return keys;
}

CVerifyDlg::CVerifyDlg(CWnd* parent, CFlashProgrammer* programmer)
    : CDialog(IDD_VERIFY, parent), m_pProgrammer(programmer) {}

// No control is bound here; the radios and the address are read from the controls when a click is
// handled.
void CVerifyDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
}

BOOL CVerifyDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // The callback lets a loaded choice show or hide the address row as a click on that radio
    // would.
    DialogSettingsControls controls(*this, [this](int id) {
        if (id == IDC_VERIFY_SRECORD)
            OnSrecordRadio();
        else
            OnBinaryRadio();
    });
    LoadSettings(hSettingsFile, VerifyKeys(), controls);
    static_cast<CEdit*>(GetDlgItem(IDC_VERIFY_ADDRESS))->LimitText(kAddressLimit);
    return TRUE;
}

const MessageMap* CVerifyDlg::GetMessageMap() const {
    static const MessageMap map(CDialog::GetMessageMap(),
                                {msgmap::Clicked(IDC_VERIFY_VERIFY, &CVerifyDlg::OnVerify),
                                 msgmap::Clicked(IDC_VERIFY_BINARY, &CVerifyDlg::OnBinaryRadio),
                                 msgmap::Clicked(IDC_VERIFY_SRECORD, &CVerifyDlg::OnSrecordRadio),
                                 msgmap::Message(platform::WM_DESTROY, &CVerifyDlg::OnDestroy)});
    return &map;
}

// Only the binary path reads the address edit, so the row is hidden for S-records.
void CVerifyDlg::OnSrecordRadio() {
    ShowAddressRow(*this, IDC_VERIFY_ADDRESS_LABEL, IDC_VERIFY_ADDRESS, false);
}

void CVerifyDlg::OnBinaryRadio() {
    ShowAddressRow(*this, IDC_VERIFY_ADDRESS_LABEL, IDC_VERIFY_ADDRESS, true);
}

void CVerifyDlg::OnVerify() {
    // A box without an owner may be open inside a running verify; a click meanwhile is
    // ignored.
    const OperationGuard guard(m_bOperationRunning);
    if (!guard.Entered())
        return;

    // With neither radio checked the binary path is taken.
    const bool srecord =
        IsDlgButtonChecked(IDC_VERIFY_SRECORD) == static_cast<unsigned>(BST_CHECKED);
    const std::optional<ChosenImageFile> file = ChooseImageFile(this);
    if (!file)
        return;
    m_strFileName = file->name;
    m_strPathName = file->path;

    const platform::ThreadId thread = StartProgressThread();
    // A pending start creates the popup without showing or timing it; the paths below post the
    // phases that are shown and timed.
    PostProgress(thread, WM_START_OPERATION, OPERATION_PENDING);
    const std::optional<int> mismatch =
        srecord ? VerifySrecordFile(thread) : VerifyBinaryFile(thread);
    if (!mismatch)
        return;
    // A result of 1 aborts the progress; any other value, such as 0, finishes it as a success.
    PostProgress(thread, WM_FINISH_OPERATION, *mismatch == 1 ? FINISH_ABORT : FINISH_SUCCESS);
    EndDialog(0);
}

std::optional<int> CVerifyDlg::VerifySrecordFile(platform::ThreadId thread) {
    // The parse phase is timed from here until the verify phase is posted.
    PostProgress(thread, WM_NEXT_OPERATION, OPERATION_PARSE);
    SrecImageFile file(*m_pProgrammer);

    bool terminated = true;
    if (!file.Parse(m_strPathName, &terminated)) {
        PostProgress(thread, WM_FINISH_OPERATION, FINISH_ABORT);
        return std::nullopt;
    }
    // The warning comes before the overlap check here.
    if (!terminated)
        AppendActivityLine(NoTerminationLine(m_strFileName));
    // The abort is posted before the box opens, so the progress popup goes before the box waits
    // for the operator.
    if (file.Overlaps()) {
        PostProgress(thread, WM_FINISH_OPERATION, FINISH_ABORT);
        MessageBox(kOverlapBoxText, {}, MB_OK | MB_ICONWARNING);
        return std::nullopt;
    }
    CSrecData* merged = file.Merge();
    if (merged == nullptr) {
        // The merged data would not fit: the engine has shown its box, nothing is read.
        PostProgress(thread, WM_FINISH_OPERATION, FINISH_ABORT);
        return std::nullopt;
    }
    PostProgress(thread, WM_NEXT_OPERATION, OPERATION_VERIFY);
    return m_pProgrammer->VerifyImage(merged, IMAGE_SREC, m_strFileName);
}

std::optional<int> CVerifyDlg::VerifyBinaryFile(platform::ThreadId thread) {
    PostProgress(thread, WM_NEXT_OPERATION, OPERATION_PARSE);
    BinaryImageFile file;

    if (!file.Load(m_strPathName)) {
        PostProgress(thread, WM_FINISH_OPERATION, FINISH_ABORT);
        return std::nullopt;
    }
    // The loaded bytes are placed at the address typed in the hex edit before the comparison.
    file.Place(HexEditValue(*this, IDC_VERIFY_ADDRESS));
    PostProgress(thread, WM_NEXT_OPERATION, OPERATION_VERIFY);
    return m_pProgrammer->VerifyImage(file.Image(), IMAGE_BINARY, m_strFileName);
}

void CVerifyDlg::OnDestroy() {
    CDialog::OnDestroy();
    // The file-type choice is saved whichever way the window closes.
    RewriteSettings(VerifyKeys(), DialogSettingsControls(*this), "Verify window closed.");
}
