/*
 * Runs a blank check over a typed range or over the whole usable flash, reads where the check
 * algorithm left the first non-blank address and its data, and turns the result into a warning box
 * and activity-list lines. OnBlankCheck checks the input, calls the programmer's BlankCheck, reads
 * the location only for a not-blank result, and passes it to BlankCheckResultReport. It then
 * reports a lost target and closes the dialog. The whole-flash choice, start and size are loaded
 * from the settings file when the dialog opens and rewritten there when it is destroyed.
 */
#include "ui/blankcheckdlg.h"

#include "engine/activitylist.h"
#include "engine/flashlayout.h"
#include "engine/flashprogrammer.h"
#include "platform/format.h"
#include "platform/msgbox.h"
#include "ui/dialogsettings.h"
#include "ui/hexedit.h"
#include "ui/operation.h"
#include "ui/operationguard.h"

#include <array>

namespace {

// Eight hex digits hold any 32-bit start or size.
constexpr int kFieldDigits = 8;

// Where the blank-check algorithm leaves the first non-blank address and its doubleword.
constexpr std::uint32_t kNonBlankAddress = 0x40000008;
constexpr std::uint32_t kNonBlankHigh = 0x4000000C;
constexpr std::uint32_t kNonBlankLow = 0x40000010;

// The alignment and range errors carry only an activity line, with no box text.
constexpr ResultRow kBlankCheckFailures[] = {
    {ALGORITHM_LOAD_FAILED, "ERROR: Blank check algorithm download failure.",
     "ERROR: Blank check algorithm download failure."},
    {RUN_BLANK_CHECK_TIMEOUT, "ERROR: Timeout on blank check.", "ERROR: Timeout on blank check."},
    {ALG_ALIGNMENT_ERROR, nullptr, "ERROR: The address or size was not aligned properly."},
    {ALG_RANGE_ERROR, nullptr, "ERROR: Address range error."},
};

// The blank and the not-blank result have reports of their own.
constexpr int kBlankCheckSuccesses[] = {ALG_OK, ALG_NOT_BLANK};

// No progress thread runs beside a blank check.
constexpr OperationResults kBlankCheckOperation{"Blank check", kBlankCheckSuccesses,
                                                kBlankCheckFailures,
                                                /*engineEndsProgress=*/false};

} // namespace

std::span<const SettingKey> BlankCheckKeys() {
    static const std::array<SettingKey, 3> keys = {
        CheckKey{"blank_check_all", IDC_BLANK_ALL},
        TextKey{"blank_check_start", IDC_BLANK_START},
        TextKey{"blank_check_size", IDC_BLANK_SIZE},
    };
    return keys;
}

BlankCheckReport BlankCheckResultReport(int result, std::uint32_t start, std::uint32_t size,
                                        const NonBlankLocation& location) {
    // end is one past the last byte checked, so the message shows an exclusive end: start 0x1000
    // and size 0x800 give "0x1000 to 0x1800".
    const std::uint32_t end = start + size;
    switch (result) {
    case ALG_OK:
        return {
            {},
            {platform::Format("The address range specified, 0x%X to 0x%X, is blank.", start, end)}};
    case ALG_NOT_BLANK: {
        BlankCheckReport report{
            {},
            {platform::Format("The address range specified, 0x%X to 0x%X, is not blank.", start,
                              end),
             "First non-blank location:"}};
        // A word that could not be read is no data to show; after a lost link none is, and
        // the loss is reported in its place.
        if (!location.linkLasted)
            return report;
        // read is false if any of the three output words failed to read, and then an error line
        // replaces the address and data.
        report.lines.push_back(location.read
                                   ? platform::Format("Address 0x%X with data 0x%08X%08X.",
                                                      location.address, location.high, location.low)
                                   : std::string("ERROR: Could not read the first non-blank "
                                                 "location."));
        return report;
    }
    default: {
        // Any other code (a lost link among them) is a failure, never silence.
        const OperationReport report = OperationResultReport(kBlankCheckOperation, result);
        return {report.box, {report.line}};
    }
    }
}

CBlankCheckDlg::CBlankCheckDlg(CWnd* parent, CFlashProgrammer* programmer,
                               CTargetDescription* target)
    : CDialog(IDD_BLANK_CHECK, parent), m_pProgrammer(programmer), m_pTarget(target) {}

const MessageMap* CBlankCheckDlg::GetMessageMap() const {
    static const MessageMap map(
        CDialog::GetMessageMap(),
        {msgmap::Clicked(IDC_BLANK_CHECK, &CBlankCheckDlg::OnBlankCheck),
         msgmap::Message(platform::WM_DESTROY, &CBlankCheckDlg::OnDestroy)});
    return &map;
}

BOOL CBlankCheckDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    for (int id : {IDC_BLANK_START, IDC_BLANK_SIZE})
        if (auto* edit = static_cast<CEdit*>(GetDlgItem(id)))
            edit->LimitText(kFieldDigits);
    DialogSettingsControls controls(*this);
    LoadSettings(hSettingsFile, BlankCheckKeys(), controls);
    return TRUE;
}

void CBlankCheckDlg::OnBlankCheck() {
    const OperationGuard guard(m_bOperationRunning);
    if (!guard.Entered())
        return;
    std::uint32_t start = 0;
    std::uint32_t size = 0;
    // With All ticked, the typed fields are ignored: start stays 0 and size is the usable flash
    // size, or 0 when no layout is loaded.
    if (IsDlgButtonChecked(IDC_BLANK_ALL) == static_cast<unsigned>(BST_CHECKED)) {
        size = pFlashLayout != nullptr ? pFlashLayout->m_dwUsableSize : 0;
    } else {
        start = HexEditValue(*this, IDC_BLANK_START);
        size = HexEditValue(*this, IDC_BLANK_SIZE);
        if (size == 0) {
            MessageBox("Please choose a size not equal to zero.", {}, MB_OK | MB_ICONWARNING);
            return;
        }
        // The range is checked with its inclusive last address: start 0x1000 and size 0x10 check
        // up to 0x100F.
        if (m_pProgrammer->CheckRange(start, start + size - 1) == RANGE_INVALID) {
            MessageBox("Invalid address range.", {}, MB_OK | MB_ICONWARNING);
            return;
        }
    }

    const int result = m_pProgrammer->BlankCheck(start, size);
    // For any other result, a default location has read and linkLasted both true, so no lost
    // target is reported.
    const NonBlankLocation location =
        result == ALG_NOT_BLANK ? ReadNonBlankLocation() : NonBlankLocation{};
    const BlankCheckReport report = BlankCheckResultReport(result, start, size, location);
    if (!report.box.empty())
        MessageBox(report.box, {}, MB_OK | MB_ICONWARNING);
    for (const std::string& line : report.lines)
        AppendActivityLine(line);
    // The lost target is reported after the lines are appended, so the activity list already holds
    // the not-blank header.
    if (!location.linkLasted)
        m_pProgrammer->ReportTargetLost();
    ScrollActivityList();
    // The dialog closes after any check that reached the engine, whatever its result; only input
    // errors above keep it open.
    EndDialog(IDOK);
}

NonBlankLocation CBlankCheckDlg::ReadNonBlankLocation() {
    NonBlankLocation location;
    // One status is shared by the three reads, and each read's result is tested before the next
    // read overwrites it.
    std::int32_t status = READ_DONE;
    location.address = m_pProgrammer->ReadWord(kNonBlankAddress, &status, ACCESS_NEXUS);
    // The flag only ever drops from true to false, so one failed read marks the whole location as
    // unread.
    location.read = location.read && status == READ_DONE;
    location.high = m_pProgrammer->ReadWord(kNonBlankHigh, &status, ACCESS_NEXUS);
    location.read = location.read && status == READ_DONE;
    location.low = m_pProgrammer->ReadWord(kNonBlankLow, &status, ACCESS_NEXUS);
    location.read = location.read && status == READ_DONE;
    // The link is tested after the reads, so a read that failed because the target went away is
    // treated as a lost link, not as bad data.
    location.linkLasted = m_pProgrammer->TargetAnswers();
    return location;
}

void CBlankCheckDlg::OnDestroy() {
    CDialog::OnDestroy();
    RewriteSettings(BlankCheckKeys(), DialogSettingsControls(*this), "Blank check window closed.");
}
