/*
 * The main window's handlers. OnInitDialog records the start-up folder, opens the settings file,
 * runs the target configuration on a new target description, builds the engine on it, opens the
 * cable and runs one silent identification. Every operation button goes through the m_bBusy guard
 * and the link check before its window opens, and a failed check disables all seven buttons until
 * an identification or a configuration enables them again. OnDestroy takes the pieces down in the
 * reverse order: the activity list, the engine, the target, then the description.
 */
#include "ui/flasherdlg.h"

#include "engine/activitylist.h"
#include "engine/flashprogrammer.h"
#include "engine/identification.h"
#include "engine/startupdir.h"
#include "engine/targetdescription.h"
#include "platform/file.h"
#include "platform/filedlg.h"
#include "platform/format.h"
#include "platform/winapp.h"
#include "target/debugport.h"
#include "ui/aboutdlg.h"
#include "ui/blankcheckdlg.h"
#include "ui/erasedlg.h"
#include "ui/filldlg.h"
#include "ui/memorywindowdlg.h"
#include "ui/operationguard.h"
#include "ui/programdlg.h"
#include "ui/scriptctrldlg.h"
#include "ui/settings.h"
#include "ui/targetconfigdlg.h"
#include "ui/uithread.h"
#include "ui/uploaddlg.h"
#include "ui/verifydlg.h"

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

std::uint8_t bMemoryWindowOpen = 0;
// OnResetCpu reads this to leave out its "Reset CPU button clicked." line.
std::uint8_t bStartupReset = 0;

namespace {

// The program's version as the main window shows it.
constexpr float kVersion = 1.3f;

// CheckTargetLink compares only the low 8 bits of the device ID with this; any other low byte
// gives LINK_NO_DEVICE.
constexpr std::uint32_t kIdcodeLowByte = 0x1D;

// The start-up folder: the current working folder, whatever its length; "." when it cannot
// be read, so that the program's files are still looked for in the working folder.
std::string CurrentFolder() {
    std::error_code error;
    // The error_code overload reports failure in error instead of throwing, so start-up never
    // stops here.
    const std::filesystem::path folder = std::filesystem::current_path(error);
    return error ? std::string(".") : folder.string();
}

} // namespace

// The icon is loaded only when an application object exists. Pointing pActivityList at this
// window's list lets AppendActivityLine write to it; OnDestroy withdraws it again.
CFlasherDlg::CFlasherDlg(CWnd* parent) : CDialog(IDD_FLASHER_DIALOG, parent) {
    if (CWinApp* app = AfxGetApp())
        m_hIcon = app->LoadIcon(IDR_MAINFRAME);
    pActivityList = &m_listActivity;
}

CFlasherDlg::~CFlasherDlg() = default;

const MessageMap* CFlasherDlg::GetMessageMap() const {
    // Built once, on the first call, and chained to CDialog's map, so messages not listed here go
    // to the base class.
    static const MessageMap map(
        CDialog::GetMessageMap(),
        {msgmap::SysCommand(&CFlasherDlg::OnSysCommand),
         msgmap::Clicked(IDC_MAIN_TARGET_CONFIGURATION, &CFlasherDlg::OnTargetConfiguration),
         msgmap::Message(platform::WM_DESTROY, &CFlasherDlg::OnDestroy),
         msgmap::Clicked(IDC_MAIN_MEMORY_WINDOW, &CFlasherDlg::OnMemoryWindow),
         msgmap::Clicked(IDC_MAIN_FILL, &CFlasherDlg::OnFill),
         msgmap::Clicked(IDC_MAIN_ERASE_FLASH, &CFlasherDlg::OnEraseFlash),
         msgmap::Clicked(IDC_MAIN_PROGRAM_FLASH, &CFlasherDlg::OnProgramFlash),
         msgmap::Clicked(IDC_MAIN_VERIFY_FLASH, &CFlasherDlg::OnVerifyFlash),
         msgmap::Clicked(IDC_MAIN_UPLOAD_FLASH, &CFlasherDlg::OnUploadFlash),
         msgmap::Clicked(IDC_MAIN_RESET_CPU, &CFlasherDlg::OnResetCpu),
         msgmap::Clicked(IDC_MAIN_SAVE_SCREEN, &CFlasherDlg::OnSaveScreen),
         msgmap::Clicked(IDC_MAIN_CLEAR_SCREEN, &CFlasherDlg::OnClearScreen),
         msgmap::Clicked(IDC_MAIN_SCRIPT_CONTROL, &CFlasherDlg::OnScriptControl),
         msgmap::Clicked(IDC_MAIN_BLANK_CHECK, &CFlasherDlg::OnBlankCheck)});
    return &map;
}

void CFlasherDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    // Binds m_listActivity to the list control, which must happen before OnInitDialog sets its
    // extent or anything appends a line.
    DDX_Control(pDX, IDC_MAIN_ACTIVITY_LIST, m_listActivity);
}

BOOL CFlasherDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_MAIN_VERSION,
                   platform::Format("Version %0.1f", static_cast<double>(kVersion)));
    // Recorded before the settings file is opened, because that file is looked for in the start-up
    // folder.
    strStartupDir = CurrentFolder();
    OpenSettingsFile();
    m_pTarget = new CTargetDescription;

    // Runs before the engine exists, so the engine is built on the configured description; the
    // pointer is valid only during DoModal.
    m_pTargetConfigDlg = new CTargetConfigurationDlg(nullptr, m_pTarget, nullptr);
    m_pTargetConfigDlg->DoModal();
    delete m_pTargetConfigDlg;

    // The About entry is added only when both the system menu and its string exist.
    CMenu* systemMenu = GetSystemMenu(FALSE);
    const std::string about = platform::LoadString(IDS_ABOUTBOX);
    if (systemMenu != nullptr && !about.empty()) {
        systemMenu->AppendMenu(MF_SEPARATOR);
        systemMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, about);
    }
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    // The cable is opened before the first identification needs it.
    m_pProgrammer = new CFlashProgrammer(m_pTarget);
    OpenSelectedCable(*m_pProgrammer);

    bMemoryWindowOpen = 0;
    // In pixels: the list scrolls sideways for lines wider than the box.
    m_listActivity.SetHorizontalExtent(650);

    // Set only around this one call, so the start-up identification adds no button line.
    bStartupReset = 1;
    OnResetCpu();
    bStartupReset = 0;
    return TRUE;
}

void CFlasherDlg::OpenSettingsFile() {
    // The global function is named with :: because an unqualified call would call this member
    // again.
    hSettingsFile = ::OpenSettingsFile(StartupFilePath(kSettingsFileName));
}

void CFlasherDlg::EnableOperationButtons(BOOL enable) {
    // A missing control is skipped instead of being used through a null pointer.
    for (int id : kOperationButtons)
        if (CWnd* button = GetDlgItem(id))
            button->EnableWindow(enable);
}

void CFlasherDlg::OnResetCpu() {
    // A connect's box has no owner, so this window takes clicks while one is open.
    const OperationGuard guard(m_bBusy);
    if (!guard.Entered())
        return;
    if (!bStartupReset)
        AppendActivityLine("Reset CPU button clicked.");
    std::uint32_t idcode = IdentifyTarget(*m_pProgrammer);

    // The buttons are enabled before Connect and disabled again on a failed connect. With
    // CONNECT_NO_DEVICE both fields show "ERROR"; any other result, failed or not, shows the ID
    // and the target's name.
    EnableOperationButtons(TRUE);
    const std::int32_t result = m_pProgrammer->Connect(&idcode);
    if (ConnectFailed(result))
        EnableOperationButtons(FALSE);

    if (result == CONNECT_NO_DEVICE) {
        SetDlgItemText(IDC_MAIN_PART_ID, "ERROR");
        SetDlgItemText(IDC_MAIN_MCU, "ERROR");
        return;
    }
    SetDlgItemText(IDC_MAIN_PART_ID, platform::Format("0x%08X", idcode));
    SetDlgItemText(IDC_MAIN_MCU, platform::Format("%s", m_pTarget->m_strName.c_str()));
}

int CFlasherDlg::CheckTargetLink() {
    // The device ID is read only after the TAP walk; the debug module is selected and debug mode
    // checked only when the low byte matches. Example: 0x1234561D passes the first step,
    // 0x12345600 returns 105 at once.
    m_pProgrammer->MoveTapToIdle();
    if ((m_pProgrammer->GetDeviceId() & 0xFFu) != kIdcodeLowByte)
        return LINK_NO_DEVICE;
    m_pProgrammer->SelectDebugModule();
    return m_pProgrammer->m_pDebugPort->IsInDebugMode() ? LINK_OK : LINK_NO_DEBUG_MODE;
}

void CFlasherDlg::OnSysCommand(unsigned id, LPARAM lParam) {
    // The system uses the low four bits of a command ID, so they are masked off before the
    // compare.
    if ((id & 0xFFF0u) == IDM_ABOUTBOX) {
        CAboutDlg about;
        about.DoModal();
        return;
    }
    CDialog::OnSysCommand(id, lParam);
}

HICON CFlasherDlg::OnQueryDragIcon() {
    return m_hIcon;
}

void CFlasherDlg::OnDestroy() {
    // A progress thread that ends later must find no list: this one goes with the window.
    WithdrawActivityList();
    CDialog::OnDestroy();
    delete m_pProgrammer;
    CloseTarget(); // the layout, then the P&E port
    delete m_pTarget;
}

void CFlasherDlg::OnSaveScreen() {
    // An open-style dialog; the dialog is freed once its path has been copied, before the file is
    // written.
    auto dialog =
        std::make_unique<CFileDialog>(TRUE, nullptr, nullptr, OFN_ENABLESIZING, nullptr, this, 76);
    dialog->m_ofn.lpstrDefExt = "txt";
    // Pairs of display text and pattern; the literal's own terminating NUL ends the list.
    static constexpr char kFilter[] = "*.txt\0*.txt\0*.*\0*.*\0";
    dialog->m_ofn.lpstrFilter = kFilter;
    if (dialog->DoModal() != IDOK)
        return;
    const std::string path = dialog->GetPathName();
    dialog.reset();

    // Each entry exactly as it stands, then the text-file line end CR LF.
    std::string text;
    // An empty list writes an empty file; entries "A" and "B" write "A\r\nB\r\n".
    const int count = m_listActivity.GetCount();
    for (int i = 0; i < count; ++i) {
        text += m_listActivity.GetText(i);
        text += "\r\n";
    }
    // A file that someone holds without sharing (the settings file, for one) is not opened; an
    // existing file is replaced only by the whole list, so a failed write leaves it as it was.
    switch (platform::ReplaceFileContents(path, text)) {
    case platform::ReplaceResult::Replaced:
        return;
    case platform::ReplaceResult::NotOpened:
        MessageBox("Error opening file!", {}, MB_OK | MB_ICONWARNING);
        return;
    case platform::ReplaceResult::NotWritten:
        MessageBox("Error writing file!", {}, MB_OK | MB_ICONWARNING);
        return;
    }
}

void CFlasherDlg::OnClearScreen() {
    m_listActivity.ResetContent();
}

// No busy guard and no link check: the buttons are enabled afterwards whatever the link, and the
// next operation's link check disables them again if the target does not answer.
void CFlasherDlg::OnTargetConfiguration() {
    AppendActivityLine("Target Configuration window opened.");
    m_pTargetConfigDlg = new CTargetConfigurationDlg(nullptr, m_pTarget, nullptr);
    m_pTargetConfigDlg->DoModal();
    delete m_pTargetConfigDlg;
    EnableOperationButtons(TRUE);
}

void CFlasherDlg::OnScriptControl() {
    AppendActivityLine("Script Control window opened.");
    m_pScriptCtrlDlg = new CScriptCtrlDlg(nullptr);
    m_pScriptCtrlDlg->DoModal();
    delete m_pScriptCtrlDlg;
}

// The box comes before the activity line, so the line is added only after the operator closes the
// box.
bool CFlasherDlg::PassLinkCheck() {
    const int link = CheckTargetLink();
    if (link == LINK_OK)
        return true;
    EnableOperationButtons(FALSE);
    if (link == LINK_NO_DEVICE) {
        MessageBox("Could not establish communication with device!", {}, MB_OK | MB_ICONWARNING);
        AppendActivityLine("ERROR: Could not establish communication with device.");
    } else {
        MessageBox("Debug mode not detected!", {}, MB_OK | MB_ICONWARNING);
        AppendActivityLine("ERROR: Debug mode not detected!");
    }
    return false;
}

template <class Dialog, class... Args>
void CFlasherDlg::RunOperationWindow(Dialog*& member, const char* openingLine, Args... args) {
    // The guard is taken first, so a click while another window or box is open is dropped before
    // any link traffic.
    const OperationGuard guard(m_bBusy);
    if (!guard.Entered() || !PassLinkCheck())
        return;
    AppendActivityLine(openingLine);
    member = new Dialog(nullptr, args...);
    member->DoModal();
    delete member;
    // The member points at the window only while it runs and never at a freed one.
    member = nullptr;
}

void CFlasherDlg::OnProgramFlash() {
    RunOperationWindow(m_pProgramDlg, "Program window opened.", m_pProgrammer);
}

void CFlasherDlg::OnEraseFlash() {
    RunOperationWindow(m_pEraseDlg, "Erase window opened.", m_pProgrammer, m_pTarget);
}

void CFlasherDlg::OnFill() {
    RunOperationWindow(m_pFillDlg, "Fill window opened.", m_pProgrammer);
}

void CFlasherDlg::OnUploadFlash() {
    RunOperationWindow(m_pUploadDlg, "Upload window opened.", m_pProgrammer);
}

void CFlasherDlg::OnVerifyFlash() {
    RunOperationWindow(m_pVerifyDlg, "Verify window opened.", m_pProgrammer);
}

void CFlasherDlg::OnBlankCheck() {
    RunOperationWindow(m_pBlankCheckDlg, "Blank check window opened.", m_pProgrammer, m_pTarget);
}

// Modeless and one at a time: the window deletes itself when it closes and clears
// bMemoryWindowOpen then. The link check runs even while the window is open.
void CFlasherDlg::OnMemoryWindow() {
    const OperationGuard guard(m_bBusy);
    // The guard ends with this handler, so the other buttons work while the modeless window stays
    // open.
    if (!guard.Entered() || !PassLinkCheck() || bMemoryWindowOpen)
        return;
    AppendActivityLine("Memory window opened.");
    m_pMemoryWindowDlg = new CMemoryWindowDlg(nullptr, m_pProgrammer);
    m_pMemoryWindowDlg->ShowWindow(SW_SHOWNORMAL);
    bMemoryWindowOpen = 1;
}
