// The main window: the one modal dialog inside which everything else runs. It owns the flash
// engine, the target description and (through pFlashLayout) the flash layout, holds the
// activity list, identifies the target at start and on Reset CPU, and checks the link to the
// target before each operation.
#pragma once

#include "platform/controls.h"
#include "platform/dialog.h"
#include "res/resource.h"

#include <cstdint>

class CFlashProgrammer;
class CTargetDescription;
class CTargetConfigurationDlg;
class CMemoryWindowDlg;
class CFillDlg;
class CEraseDlg;
class CProgramDlg;
class CUploadDlg;
class CVerifyDlg;
class CScriptCtrlDlg;
class CBlankCheckDlg;

// The seven operation buttons, in the order in which they are enabled and disabled.
inline constexpr int kOperationButtons[] = {
    IDC_MAIN_PROGRAM_FLASH, IDC_MAIN_ERASE_FLASH,   IDC_MAIN_FILL,       IDC_MAIN_UPLOAD_FLASH,
    IDC_MAIN_VERIFY_FLASH,  IDC_MAIN_MEMORY_WINDOW, IDC_MAIN_BLANK_CHECK};

// Results of the link check.
inline constexpr int LINK_OK = 1;
inline constexpr int LINK_NO_DEVICE = 105;
inline constexpr int LINK_NO_DEBUG_MODE = 102;

// The memory window exists (cleared at start-up, set by the Memory Window button, cleared
// when the window closes).
extern std::uint8_t bMemoryWindowOpen;
// 1 only while the main window's initialisation runs the start-up identification.
extern std::uint8_t bStartupReset;

class CFlasherDlg : public CDialog {
public:
    explicit CFlasherDlg(CWnd* parent = nullptr);
    ~CFlasherDlg() override;

    CFlashProgrammer* m_pProgrammer = nullptr;
    CTargetDescription* m_pTarget = nullptr;
    CTargetConfigurationDlg* m_pTargetConfigDlg = nullptr;
    CMemoryWindowDlg* m_pMemoryWindowDlg = nullptr;
    CFillDlg* m_pFillDlg = nullptr;
    CEraseDlg* m_pEraseDlg = nullptr;
    CProgramDlg* m_pProgramDlg = nullptr;
    CUploadDlg* m_pUploadDlg = nullptr;
    CVerifyDlg* m_pVerifyDlg = nullptr;
    CScriptCtrlDlg* m_pScriptCtrlDlg = nullptr;
    CBlankCheckDlg* m_pBlankCheckDlg = nullptr;
    HICON m_hIcon = 0;
    CListBox m_listActivity;

    const MessageMap* GetMessageMap() const override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    // Identification: TAP walk, IDCODE, part code, flash layout, connect, fields and buttons.
    void OnResetCpu();
    // 1: the target answers and is in debug mode; 105: no device; 102: not in debug mode.
    int CheckTargetLink();

    void OnSysCommand(unsigned id, LPARAM lParam);
    HICON OnQueryDragIcon();
    void OnDestroy();
    void OnSaveScreen();
    void OnClearScreen();
    void OnTargetConfiguration();
    void OnScriptControl();

    // The seven operation buttons.
    void OnProgramFlash();
    void OnEraseFlash();
    void OnFill();
    void OnUploadFlash();
    void OnVerifyFlash();
    void OnMemoryWindow();
    void OnBlankCheck();

    // Opens userinfo.fla in the start-up folder into hSettingsFile.
    void OpenSettingsFile();
    // Enables or disables the seven operation buttons together.
    void EnableOperationButtons(BOOL enable);

private:
    // The link check in front of every operation button: true when the target answers in
    // debug mode; otherwise the buttons are disabled, the box and the error line shown.
    bool PassLinkCheck();
    // The frame of a modal operation window: link check, opening line, create, run, delete.
    template <class Dialog, class... Args>
    void RunOperationWindow(Dialog*& member, const char* openingLine, Args... args);

    // An identification, a link check or an operation window is running on the main thread.
    bool m_bBusy = false;
};
