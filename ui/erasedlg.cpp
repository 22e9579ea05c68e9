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

#include <algorithm>
#include <array>

namespace {

constexpr int kAddressDigits = 8;

// The high mask of erase all for the parts other than the first: one bit per high block.
std::uint32_t HighMaskOfPart(std::int32_t partCode) {
    switch (partCode) {
    case PART_VRK8123:
        return 0xFF;
    case PART_VRK8114:
    case PART_VRK8112:
    case PART_VRK8131:
        return 0xF;
    case PART_VRK8135:
    case PART_VRK8137:
        return 0xFFF;
    case PART_VRK8136:
        return 0xFFFFF;
    case PART_VRK8113:
        return 0x3;
    default:
        return 0;
    }
}

// Contiguous first part: the high blocks of the usable flash above 0x80000 that the
// shadow-row keyword marks, counted down from keyword bit 11.
std::uint32_t ContiguousHighMask(const CFlashLayout& layout) {
    constexpr std::uint32_t kHighStart = 0x80000;
    constexpr std::uint32_t kHighBlockSize = 0x20000;
    const std::uint32_t steps = layout.m_dwUsableSize > kHighStart
                                    ? (layout.m_dwUsableSize - kHighStart) / kHighBlockSize
                                    : 0;
    std::uint32_t marked = 0;
    for (int bit = 11; bit >= 0 && (layout.m_dwShadowKeyword >> bit) & 1u; --bit)
        ++marked;
    marked = std::min(marked, steps);
    return marked >= 32 ? 0xFFFFFFFFu : (1u << marked) - 1u;
}

// Remapped first part: the mid and high blocks behind the working pages; the first page of
// each remapped block equals that block's start address.
EraseMasks RemappedMasks(const CFlashLayout& layout) {
    EraseMasks masks;
    const std::size_t pages =
        std::min<std::size_t>(layout.m_dwUsableSize / 0x10000, std::size(layout.m_aPageMap));
    for (std::size_t i = 0; i < pages; ++i) {
        const std::uint32_t physical = layout.m_aPageMap[i].dwPhysical;
        for (int k = 0; k < 2; ++k)
            if (physical == layout.m_adwBlockAddress[6 + k])
                masks.mid |= 1u << k;
        for (int k = 0; k < 12; ++k)
            if (physical == layout.m_adwBlockAddress[8 + k])
                masks.high |= 1u << k;
    }
    return masks;
}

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

EraseMasks EraseAllMasks(std::int32_t partCode, const CFlashLayout& layout) {
    if (partCode == PART_VRK8124) {
        if (!layout.m_bContiguous)
            return RemappedMasks(layout);
        return {0x3F, 0x3, ContiguousHighMask(layout)};
    }
    if (partCode < PART_VRK8124 || partCode > PART_VRK8131)
        return {};
    return {0x3F, 0x3, HighMaskOfPart(partCode)};
}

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

void CEraseDlg::OnEditFocus() {
    SetDefID(IDC_ERASE_ERASE);
}

void CEraseDlg::OnEraseAll() {
    SetDefID(IDC_ERASE_ERASE);
}

void CEraseDlg::OnErase() {
    const OperationGuard guard(m_bOperationRunning);
    if (!guard.Entered())
        return;
    m_dwLowMask = 0;
    m_dwMidMask = 0;
    m_dwHighMask = 0;

    const bool eraseAll = IsDlgButtonChecked(IDC_ERASE_ALL) == static_cast<unsigned>(BST_CHECKED);
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    if (eraseAll) {
        EraseMasks masks;
        if (pFlashLayout != nullptr && m_pTarget != nullptr)
            masks = EraseAllMasks(m_pTarget->m_nPartCode, *pFlashLayout);
        m_dwLowMask = masks.low;
        m_dwMidMask = masks.mid;
        m_dwHighMask = masks.high;
    } else {
        start = HexEditValue(*this, IDC_ERASE_START);
        end = HexEditValue(*this, IDC_ERASE_END);
        if (end < start) {
            platform::WarningBox("End address is lower than start address.");
            return;
        }
        if (m_pProgrammer->CheckRange(start, end) == RANGE_INVALID) {
            platform::WarningBox("Invalid address range.");
            return;
        }
        if (pFlashLayout != nullptr && pFlashLayout->m_bContiguous) {
            bool shadowHit = false;
            m_pProgrammer->ComputeBlockMasks(start, end, &m_dwLowMask, &m_dwMidMask, &m_dwHighMask,
                                             &shadowHit);
        } else {
            m_pProgrammer->ComputeMappedBlockMasks(start, end, &m_dwLowMask, &m_dwMidMask,
                                                   &m_dwHighMask);
        }
    }

    const platform::ThreadId progress = StartProgressThread();
    bEraseTimeout = false;
    PostProgress(progress, WM_START_OPERATION, OPERATION_ERASE);
    const int result = m_pProgrammer->EraseBlocks(m_dwLowMask, m_dwMidMask, m_dwHighMask, false);
    const OperationReport report = EraseResultReport(result, !eraseAll, start, end);
    PostProgress(progress, WM_FINISH_OPERATION, report.postAbort ? FINISH_ABORT : FINISH_SUCCESS);

    if (!report.box.empty())
        platform::WarningBox(report.box);
    AppendActivityLine(report.line);
    EndDialog(IDOK);
}

void CEraseDlg::OnDestroy() {
    CDialog::OnDestroy();
    RewriteSettings(EraseKeys(), DialogSettingsControls(*this), "Erase window closed.");
}
