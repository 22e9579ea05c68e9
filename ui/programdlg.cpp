#include "ui/programdlg.h"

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

constexpr int kAddressLimit = 8;

// The failures of the program operation and their lines, the same for both file types. The
// engine has shown its box for each, but for a 0x500 that the last program run returned.
constexpr ResultRow kProgramResults[] = {
    {ALGORITHM_LOAD_FAILED, nullptr, "Program failed."},
    {RUN_PROGRAM_TIMEOUT, nullptr, "Program timeout."},
    {RUN_ERASE_TIMEOUT, nullptr, "Erase timeout."},
    {ALG_PART_ID_UNSUPPORTED, nullptr, "ERROR: Part ID not supported by this programmer."},
    {ALG_ALIGNMENT_ERROR, nullptr, "ERROR: Invalid alignment."},
    {ALG_RANGE_ERROR, nullptr, "ERROR: Invalid address range."},
    {ALG_HV_BUSY, nullptr, "ERROR: High voltage operation in progress."},
    {ALG_PROGRAM_FAILED, nullptr, "ERROR: Program failed."},
    {ALG_ERASE_FAILED, nullptr, "ERROR: Erase failed."},
};

// The results whose line bBlocksProgrammed chooses, after which the verify runs on request:
// everything programmed; a last S-record block, or the binary block, outside the usable flash
// and skipped with its lines; no data to program. Every other result is a failure: a failed
// reset after the erase, a lost link, an algorithm code without a meaning.
constexpr int kProgramSuccesses[] = {ALG_OK, static_cast<int>(RANGE_INVALID), ALGORITHM_LOADED};

constexpr OperationResults kProgramOperation{"Programming", kProgramSuccesses, kProgramResults,
                                             /*engineEndsProgress=*/true};

} // namespace

std::span<const SettingKey> ProgramKeys() {
    static const std::array<SettingKey, 2> keys = {
        CheckKey{"program_verify", IDC_PROGRAM_VERIFY},
        RadioKey{"program_srecord_select",
                 {{"yes", IDC_PROGRAM_SRECORD}, {"no", IDC_PROGRAM_BINARY}},
                 0,
                 IDC_PROGRAM_SRECORD,
                 "no"},
    };
    return keys;
}

CProgramDlg::CProgramDlg(CWnd* parent, CFlashProgrammer* programmer)
    : CDialog(IDD_PROGRAM, parent), m_pProgrammer(programmer) {}

void CProgramDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
}

BOOL CProgramDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    DialogSettingsControls controls(*this, [this](int id) {
        if (id == IDC_PROGRAM_SRECORD)
            OnSrecordRadio();
        else
            OnBinaryRadio();
    });
    LoadSettings(hSettingsFile, ProgramKeys(), controls);
    static_cast<CEdit*>(GetDlgItem(IDC_PROGRAM_ADDRESS))->LimitText(kAddressLimit);
    // No focus of the framework's own: with the binary choice the address edit keeps it.
    return FALSE;
}

const MessageMap* CProgramDlg::GetMessageMap() const {
    static const MessageMap map(CDialog::GetMessageMap(),
                                {msgmap::Clicked(IDC_PROGRAM_SRECORD, &CProgramDlg::OnSrecordRadio),
                                 msgmap::Clicked(IDC_PROGRAM_BINARY, &CProgramDlg::OnBinaryRadio),
                                 msgmap::Clicked(IDC_PROGRAM_PROGRAM, &CProgramDlg::OnProgram),
                                 msgmap::Message(platform::WM_DESTROY, &CProgramDlg::OnDestroy)});
    return &map;
}

void CProgramDlg::OnSrecordRadio() {
    ShowAddressRow(*this, IDC_PROGRAM_ADDRESS_LABEL, IDC_PROGRAM_ADDRESS, false);
}

void CProgramDlg::OnBinaryRadio() {
    ShowAddressRow(*this, IDC_PROGRAM_ADDRESS_LABEL, IDC_PROGRAM_ADDRESS, true);
}

void CProgramDlg::OnProgram() {
    // A box without an owner may be open inside a running operation; a click meanwhile is
    // ignored.
    const OperationGuard guard(m_bOperationRunning);
    if (!guard.Entered())
        return;

    // With neither radio checked the binary path is taken.
    const bool srecord =
        IsDlgButtonChecked(IDC_PROGRAM_SRECORD) == static_cast<unsigned>(BST_CHECKED);
    const std::optional<ChosenImageFile> file = ChooseImageFile(this);
    if (!file)
        return;
    m_strFileName = file->name;
    m_strPathName = file->path;

    const platform::ThreadId thread = StartProgressThread();
    PostProgress(thread, WM_START_OPERATION, OPERATION_PENDING);
    const bool programmed = srecord ? ProgramSrecordFile(thread) : ProgramBinaryFile(thread);
    if (!programmed)
        return;
    // After a failure the thread has already finished and drops this.
    PostProgress(thread, WM_FINISH_OPERATION, FINISH_SUCCESS);
    EndDialog(0);
}

bool CProgramDlg::ProgramSrecordFile(platform::ThreadId thread) {
    SrecImageFile file(*m_pProgrammer);
    PostProgress(thread, WM_NEXT_OPERATION, OPERATION_PARSE);

    bool terminated = true;
    if (!file.Parse(m_strPathName, &terminated)) {
        PostProgress(thread, WM_FINISH_OPERATION, FINISH_ABORT);
        return false;
    }
    if (file.Overlaps()) {
        MessageBox(kOverlapBoxText, {}, MB_OK | MB_ICONWARNING);
        AppendActivityLine("ERROR: The s-record file specified an overlap in memory.");
        PostProgress(thread, WM_FINISH_OPERATION, FINISH_ABORT);
        return false;
    }
    CSrecData* merged = file.Merge();
    if (merged == nullptr) {
        // The merged data would not fit: the engine has shown its box, nothing is programmed.
        PostProgress(thread, WM_FINISH_OPERATION, FINISH_ABORT);
        return false;
    }
    AppendActivityLine(platform::Format("S-record file '%s' parsed into %d contiguous blocks.",
                                        m_strFileName.c_str(),
                                        static_cast<int>(merged->m_blocks.size())));
    if (!terminated)
        AppendActivityLine(NoTerminationLine(m_strFileName));
    bProgramTimeout = false;
    const int code = m_pProgrammer->ProgramImage(merged, IMAGE_SREC, thread);
    if (ReportResult(code, thread, "Finished programming s-record file: %s",
                     "No blocks programmed for s-record file: %s"))
        VerifyOnRequest(merged, IMAGE_SREC, thread);
    return true;
}

bool CProgramDlg::ProgramBinaryFile(platform::ThreadId thread) {
    BinaryImageFile file;
    PostProgress(thread, WM_NEXT_OPERATION, OPERATION_PARSE);

    if (!file.Load(m_strPathName)) {
        PostProgress(thread, WM_FINISH_OPERATION, FINISH_ABORT);
        return false;
    }
    file.Place(HexEditValue(*this, IDC_PROGRAM_ADDRESS));
    bProgramTimeout = false;
    const int code = m_pProgrammer->ProgramImage(file.Image(), IMAGE_BINARY, thread);
    if (ReportResult(code, thread, "Finished programming binary file: %s",
                     "Nothing programmed for binary file: %s"))
        VerifyOnRequest(file.Image(), IMAGE_BINARY, thread);
    return true;
}

bool CProgramDlg::ReportResult(int code, platform::ThreadId thread, const char* programmedLine,
                               const char* nothingLine) {
    const OperationReport report = OperationResultReport(kProgramOperation, code);
    if (!report.success) {
        AppendActivityLine(report.line);
        if (report.postAbort)
            PostProgress(thread, WM_FINISH_OPERATION, FINISH_ABORT);
        return false;
    }
    AppendActivityLine(
        platform::Format(bBlocksProgrammed ? programmedLine : nothingLine, m_strFileName.c_str()));
    return true;
}

void CProgramDlg::VerifyOnRequest(void* image, int kind, platform::ThreadId thread) {
    if (IsDlgButtonChecked(IDC_PROGRAM_VERIFY) != static_cast<unsigned>(BST_CHECKED))
        return;
    PostProgress(thread, WM_NEXT_OPERATION, OPERATION_VERIFY);
    if (m_pProgrammer->VerifyImage(image, kind, m_strFileName) == 1)
        PostProgress(thread, WM_FINISH_OPERATION, FINISH_ABORT);
}

void CProgramDlg::OnDestroy() {
    CDialog::OnDestroy();
    RewriteSettings(ProgramKeys(), DialogSettingsControls(*this), "Program window closed.");
}
