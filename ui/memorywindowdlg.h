// The Memory Window (template IDD_MEMORY_WINDOW): shows 1024 bytes of target memory from a
// typed address as words, halfwords or bytes, each value read by a load the halted core
// executes. Modeless and one at a time (bMemoryWindowOpen): created by its constructor, shown
// by the main window, and freed by itself once its window is gone.
#pragma once

#include "platform/controls.h"
#include "platform/dialog.h"
#include "res/resource.h"
#include "ui/settings.h"

#include <span>

class CFlashProgrammer;

// How many columns the next view deletes before it inserts its own.
extern int nMemoryWindowColumns;

// The window's keys: memory_window_address, memory_window_size.
std::span<const SettingKey> MemoryWindowKeys();

class CMemoryWindowDlg : public CDialog {
public:
    // Creates the modeless window at once; the main window shows it.
    CMemoryWindowDlg(CWnd* parent, CFlashProgrammer* programmer);
    ~CMemoryWindowDlg() override;

    const MessageMap* GetMessageMap() const override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    CFlashProgrammer* m_pProgrammer;
    CListCtrl m_listMemory;

protected:
    void OnView();
    void OnDestroy();
    void OnCloseButton();
    // Escape and the window's close box: as Close.
    void OnCancel() override;
    // The window frees itself once it is gone.
    void PostNcDestroy() override;

private:
    // Clears the flag, saves the keys and logs the closing line; once per window.
    void RunClosingSteps();

    bool m_bClosed = false;
    // A click is being handled (a box without an owner may be open meanwhile).
    bool m_bOperationRunning = false;
};
