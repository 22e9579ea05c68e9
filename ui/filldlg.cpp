/*
 * Fills an inclusive address range with a repeated 32-bit value by building a one-block binary
 * image in memory, programming it, and verifying it afterwards when asked. OnFill checks the three
 * hex fields and the range, then calls FillRange. FillRange drives a progress thread around
 * ProgramImage and VerifyImage and frees the image again. m_pImage points at that temporary image
 * only while FillRange runs. The verify choice, range and value are loaded from the settings file
 * when the dialog opens and rewritten there when it is destroyed.
 */
#include "ui/filldlg.h"

#include "engine/activitylist.h"
#include "engine/flashprogrammer.h"
#include "engine/progress.h"
#include "image/binary.h"
#include "platform/format.h"
#include "ui/dialogsettings.h"
#include "ui/hexedit.h"
#include "ui/operation.h"
#include "ui/operationguard.h"
#include "ui/uithread.h"

#include <array>
#include <memory>

namespace {

// Eight hex digits hold any 32-bit start, end or value.
constexpr int kEditLimit = 8;

// The lines for the failures of ProgramImage, tested in this order; the engine has shown its
// box for each.
constexpr ResultRow kFillResults[] = {
    {ALGORITHM_LOAD_FAILED, nullptr, "ERROR: Filled failed."},
    {RUN_PROGRAM_TIMEOUT, nullptr, "ERROR: Fill timeout."},
    {RUN_ERASE_TIMEOUT, nullptr, "ERROR: Erase timeout."},
    {ALG_PART_ID_UNSUPPORTED, nullptr, "ERROR: Part ID not supported by this programmer."},
    {ALG_HV_BUSY, nullptr, "ERROR: High voltage operation in progress."},
    {ALG_RANGE_ERROR, nullptr, "ERROR: Invalid address range."},
    {ALG_ALIGNMENT_ERROR, nullptr, "ERROR: Invalid alignment."},
    {ALG_ERASE_FAILED, nullptr, "ERROR: Erase failed."},
    {ALG_PROGRAM_FAILED, nullptr, "ERROR: Fill failed."},
};

// The range was checked before the call, so only a clean run is a success: the codes the
// table does not list (a failed reset after the erase, a lost link) are failures, and nothing
// is verified after them.
constexpr int kFillSuccesses[] = {ALG_OK};

constexpr OperationResults kFillOperation{"Fill", kFillSuccesses, kFillResults,
                                          /*engineEndsProgress=*/true};

} // namespace

std::span<const SettingKey> FillKeys() {
    static const std::array<SettingKey, 4> keys = {
        CheckKey{"fill_verify", IDC_FILL_VERIFY},
        TextKey{"fill_start", IDC_FILL_START},
        TextKey{"fill_end", IDC_FILL_END},
        TextKey{"fill_data", IDC_FILL_VALUE},
    };
    return keys;
}

CFillDlg::CFillDlg(CWnd* parent, CFlashProgrammer* programmer)
    : CDialog(IDD_FILL, parent), m_pProgrammer(programmer) {}

void CFillDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_FILL_VERIFY, m_btnVerify);
}

BOOL CFillDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    for (int id : {IDC_FILL_START, IDC_FILL_END, IDC_FILL_VALUE})
        static_cast<CEdit*>(GetDlgItem(id))->LimitText(kEditLimit);
    DialogSettingsControls controls(*this);
    LoadSettings(hSettingsFile, FillKeys(), controls);
    return TRUE;
}

const MessageMap* CFillDlg::GetMessageMap() const {
    static const MessageMap map(
        CDialog::GetMessageMap(),
        {msgmap::Clicked(IDC_FILL_FILL, &CFillDlg::OnFill),
         msgmap::Message(platform::WM_DESTROY, &CFillDlg::OnDestroy),
         msgmap::Command(IDC_FILL_VALUE, EN_SETFOCUS, &CFillDlg::OnEditFocus),
         msgmap::Command(IDC_FILL_START, EN_SETFOCUS, &CFillDlg::OnEditFocus),
         msgmap::Command(IDC_FILL_END, EN_SETFOCUS, &CFillDlg::OnEditFocus)});
    return &map;
}

void CFillDlg::OnEditFocus() {
    SetDefID(IDC_FILL_FILL);
}

void CFillDlg::OnFill() {
    // A box without an owner may be open inside a running fill; a click meanwhile is ignored.
    const OperationGuard guard(m_bOperationRunning);
    if (!guard.Entered())
        return;

    const std::uint32_t start = HexEditValue(*this, IDC_FILL_START);
    const std::uint32_t end = HexEditValue(*this, IDC_FILL_END);
    const std::uint32_t value = HexEditValue(*this, IDC_FILL_VALUE);
    // An end equal to start is rejected, so every fill covers at least two bytes.
    if (end <= start) {
        MessageBox("Error: 'End Address' is not greater than 'Start Address'.", {},
                   MB_OK | MB_ICONWARNING);
        return;
    }
    if (m_pProgrammer->CheckSelectableRange(start, end) == RANGE_INVALID) {
        MessageBox("Invalid address range specified! Fill terminated!", {}, MB_OK | MB_ICONWARNING);
        return;
    }
    // The dialog closes after any fill that reached the engine, whether it succeeded or failed.
    FillRange(start, end, value);
    EndDialog(IDOK);
}

void CFillDlg::FillRange(std::uint32_t start, std::uint32_t end, std::uint32_t value) {
    // end > start inside the usable flash, so the length neither wraps nor is 0.
    const std::uint32_t length = end - start + 1;
    auto pattern = std::make_unique<std::uint8_t[]>(length);
    for (std::uint32_t i = 0; i < length; ++i)
        pattern[i] = static_cast<std::uint8_t>(value >> (24 - 8 * (i % 4)));

    auto image = std::make_unique<CBinaryImage>();
    auto block = std::make_unique<CBinaryBlock>();
    // The block borrows the pattern's buffer, which pattern owns until FillRange returns.
    block->m_pbData = pattern.get();
    block->m_dwLength = length;
    block->m_dwStart = start;
    // The block's end is one past the last byte while end is inclusive: start 0x100 and end 0x103
    // give length 4 and m_dwEnd 0x104.
    block->m_dwEnd = end + 1;
    image->m_pBlock = block.get();
    m_pImage = image.get();

    const platform::ThreadId thread = StartProgressThread();
    bProgramTimeout = false;
    PostProgress(thread, WM_START_OPERATION, OPERATION_PENDING);

    const int result = m_pProgrammer->ProgramImage(m_pImage, IMAGE_BINARY, thread);
    const OperationReport report = OperationResultReport(kFillOperation, result);
    // After a failure, the line comes from the table and an abort is posted only when the report
    // asks for one.
    if (!report.success) {
        AppendActivityLine(report.line);
        if (report.postAbort)
            PostProgress(thread, WM_FINISH_OPERATION, FINISH_ABORT);
    } else {
        AppendActivityLine(platform::Format(
            "Filled address:0x%08X to address:0x%08X with value:0x%08X.", start, end, value));
        if (m_btnVerify.GetCheck() == BST_CHECKED) {
            // Verification runs only after a successful fill with Verify ticked, and the progress
            // thread is moved to the verify phase before it starts.
            PostProgress(thread, WM_NEXT_OPERATION, OPERATION_VERIFY);
            if (m_pProgrammer->VerifyImage(m_pImage, IMAGE_FILL, {}) == 1)
                PostProgress(thread, WM_FINISH_OPERATION, FINISH_ABORT);
        }
    }

    // The image's link to the block is cut before either one is freed, so the image never holds a
    // pointer to a freed block.
    image->m_pBlock = nullptr;
    block.reset();
    image.reset();
    m_pImage = nullptr;
    // This success finish is posted on every path, after any abort posted above.
    PostProgress(thread, WM_FINISH_OPERATION, FINISH_SUCCESS);
}

void CFillDlg::OnDestroy() {
    CDialog::OnDestroy();
    RewriteSettings(FillKeys(), DialogSettingsControls(*this), "Fill window closed.");
}
