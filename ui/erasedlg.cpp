/*
 * Erases either every flash block of the part or only the blocks that a start-to-end range
 * touches. OnErase turns that choice into three block masks, taken from EraseAllMasks for the part
 * code and flash layout, or from the programmer's range computation once the range passes its
 * checks. It starts a progress thread, brackets EraseBlocks with start and finish messages, and
 * builds the box and activity line through EraseResultReport. The checkbox and range are loaded
 * from the settings file when the dialog opens and rewritten there when it is destroyed.
 */
#include "ui/erasedlg.h"

#include "engine/activitylist.h"
#include "engine/flashlayout.h"
#include "engine/flashprogrammer.h"
#include "engine/progress.h"
#include "engine/targetdescription.h"
#include "platform/format.h"
#include "platform/msgbox.h"
#include "ui/dialogsettings.h"
#include "ui/hexedit.h"
#include "ui/operationguard.h"
#include "ui/uithread.h"

#include <array>

namespace {

constexpr int kAddressDigits = 8;

// One text serves as both the box and the line of the download-failure row.
constexpr char kDownloadFailure[] = "ERROR: Erase algorithm download failure.";

// In the order in which results are tested; both branches, but for the range branch's line of
// a download failure.
constexpr ResultRow kEraseFailures[] = {
    {ALGORITHM_LOAD_FAILED, kDownloadFailure, kDownloadFailure},
    {ALG_PART_ID_UNSUPPORTED, nullptr, "ERROR: Part ID not supported by this programmer."},
    // The engine has shown its own box already.
    {RUN_ERASE_TIMEOUT, nullptr, "ERROR: Timeout on erase."},
    {ALG_HV_BUSY, "ERROR: High voltage operation in progress.",
     "ERROR: High voltage operation in progress."},
    {ALG_ERASE_FAILED, "ERROR: The erase operation was not successful.",
     "ERROR: The erase operation was not successful."},
    {ALG_NO_DEBUG_AFTER_RESET, "ERROR: Could not re-enter debug mode after reset following erase.",
     "ERROR: Could not re-enter debug mode after reset following erase."},
    {ALG_NO_SHADOW_KEY_AFTER_RESET, "ERROR: Could not read shadow key after reset following erase.",
     "ERROR: Could not read shadow key after reset following erase."},
    {ALG_NO_FLASH_AFTER_RESET, "ERROR: No flash detected after reset following erase.",
     "ERROR: No flash detected after reset following erase."},
};
// The range branch puts this text in place of the table's line for a download failure; the box
// stays as the table gives it.
constexpr char kRangeDownloadFailureLine[] = "Erase algorithm download failure.";

constexpr int kEraseSuccesses[] = {ALG_OK};

// A result no row lists (another algorithm code, a lost link) is still a failure.
constexpr OperationResults kEraseOperation{"Erase", kEraseSuccesses, kEraseFailures,
                                           /*engineEndsProgress=*/false};

} // namespace

std::span<const SettingKey> EraseKeys() {
    static const std::array<SettingKey, 3> keys = {
        CheckKey{"erase_all", IDC_ERASE_ALL},
        TextKey{"erase_start", IDC_ERASE_START},
        TextKey{"erase_end", IDC_ERASE_END},
    };
    return keys;
}

// Only success and a download failure depend on the branch: a successful range erase with start
// 0x0 and end 0xFFFF reads "Erased all blocks in range: 0x00000000 to 0x0000FFFF."
OperationReport EraseResultReport(int result, bool range, std::uint32_t start, std::uint32_t end) {
    OperationReport report = OperationResultReport(kEraseOperation, result);
    if (report.success)
        report.line =
            range ? platform::Format("Erased all blocks in range: 0x%08X to 0x%08X.", start, end)
                  : std::string("Erased all of the flash.");
    else if (range && result == ALGORITHM_LOAD_FAILED)
        report.line = kRangeDownloadFailureLine;
    return report;
}

CEraseDlg::CEraseDlg(CWnd* parent, CFlashProgrammer* programmer, CTargetDescription* target)
    : CDialog(IDD_ERASE, parent), m_pProgrammer(programmer), m_pTarget(target) {}

const MessageMap* CEraseDlg::GetMessageMap() const {
    static const MessageMap map(
        CDialog::GetMessageMap(),
        {msgmap::Message(platform::WM_DESTROY, &CEraseDlg::OnDestroy),
         msgmap::Clicked(IDC_ERASE_ERASE, &CEraseDlg::OnErase),
         msgmap::Command(IDC_ERASE_START, EN_SETFOCUS, &CEraseDlg::OnEditFocus),
         msgmap::Command(IDC_ERASE_END, EN_SETFOCUS, &CEraseDlg::OnEditFocus),
         msgmap::Clicked(IDC_ERASE_ALL, &CEraseDlg::OnEraseAll)});
    return &map;
}

BOOL CEraseDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    for (int id : {IDC_ERASE_START, IDC_ERASE_END})
        if (auto* edit = static_cast<CEdit*>(GetDlgItem(id)))
            edit->LimitText(kAddressDigits);
    DialogSettingsControls controls(*this);
    LoadSettings(hSettingsFile, EraseKeys(), controls);
    return TRUE;
}

// Focusing either address edit makes Erase the default button, so pressing Enter runs an erase.
void CEraseDlg::OnEditFocus() {
    SetDefID(IDC_ERASE_ERASE);
}

// Ticking All also makes Erase the default button.
void CEraseDlg::OnEraseAll() {
    SetDefID(IDC_ERASE_ERASE);
}

void CEraseDlg::OnErase() {
    const OperationGuard guard(m_bOperationRunning);
    if (!guard.Entered())
        return;
    // The masks are reset on each click, so blocks from an earlier erase never carry into this
    // one.
    m_dwLowMask = 0;
    m_dwMidMask = 0;
    m_dwHighMask = 0;

    const bool eraseAll = IsDlgButtonChecked(IDC_ERASE_ALL) == static_cast<unsigned>(BST_CHECKED);
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    if (eraseAll) {
        BlockMasks masks;
        // Without a flash layout or target description, the default-constructed masks are used
        // unchanged.
        if (pFlashLayout != nullptr && m_pTarget != nullptr)
            masks = EraseAllMasks(m_pTarget->m_nPartCode, *pFlashLayout);
        m_dwLowMask = masks.low;
        m_dwMidMask = masks.mid;
        m_dwHighMask = masks.high;
    } else {
        start = HexEditValue(*this, IDC_ERASE_START);
        end = HexEditValue(*this, IDC_ERASE_END);
        // end is inclusive, so an end equal to start is accepted here.
        if (end < start) {
            platform::WarningBox("End address is lower than start address.");
            return;
        }
        if (m_pProgrammer->CheckSelectableRange(start, end) == RANGE_INVALID) {
            platform::WarningBox("Invalid address range.");
            return;
        }
        m_pProgrammer->ComputeRangeMasks(start, end, &m_dwLowMask, &m_dwMidMask, &m_dwHighMask,
                                         nullptr);
    }

    const platform::ThreadId progress = StartProgressThread();
    // The timeout flag is cleared before each erase, so a timeout from an earlier run does not
    // show up in this one.
    bEraseTimeout = false;
    PostProgress(progress, WM_START_OPERATION, OPERATION_ERASE);
    const int result = m_pProgrammer->EraseBlocks(m_dwLowMask, m_dwMidMask, m_dwHighMask, false);
    const OperationReport report = EraseResultReport(result, !eraseAll, start, end);
    // The progress thread gets its finish message, abort or success, before any warning box opens.
    PostProgress(progress, WM_FINISH_OPERATION, report.postAbort ? FINISH_ABORT : FINISH_SUCCESS);

    if (!report.box.empty())
        platform::WarningBox(report.box);
    AppendActivityLine(report.line);
    // The dialog closes after every erase that reached the engine; the input errors above return
    // early and leave it open.
    EndDialog(IDOK);
}

void CEraseDlg::OnDestroy() {
    CDialog::OnDestroy();
    // The current checkbox and range are written back to the settings file as the window closes.
    RewriteSettings(EraseKeys(), DialogSettingsControls(*this), "Erase window closed.");
}
