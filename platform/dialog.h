// Dialogs built from templates: modal (DoModal runs a nested message loop on the calling
// thread, with the owner disabled) and modeless (Create). A dialog created without a parent
// takes the calling thread's active window as its owner; a modeless dialog is destroyed,
// with its destroy handling, when its owner is destroyed.
#pragma once

#include "platform/controls.h"
#include "platform/wnd.h"

#include <atomic>
#include <cstdint>

// Data exchange: binds dialog controls to members (DDX_Control) when a dialog initialises.
class CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate)
        : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
    CWnd* m_pDlgWnd;
    BOOL m_bSaveAndValidate;
};

// Makes `control` the object of the dialog's control `id`: from then on it reads and changes
// that control, and GetDlgItem(id) returns it.
void DDX_Control(CDataExchange* pDX, int id, CWnd& control);

class CDialog : public CWnd {
public:
    explicit CDialog(int templateId = 0, CWnd* parent = nullptr);
    ~CDialog() override;

    // Runs the dialog modally on the calling thread and returns the value given to
    // EndDialog (-1 when the dialog could not be created).
    virtual std::intptr_t DoModal();
    // Creates the dialog modeless; visible when its template says so.
    BOOL Create(int templateId, CWnd* parent = nullptr);
    // Ends a modal dialog with a result (its loop returns once the current handler is done);
    // hides a modeless one.
    void EndDialog(int result);

    // Called once the controls exist; the base runs the data exchange. TRUE: the layer gives
    // the focus to the first control with a tab stop.
    virtual BOOL OnInitDialog();
    // The framework's OK and Cancel (Enter on IDOK, the Escape key, the close box): a modal
    // dialog ends with IDOK or IDCANCEL, a modeless one is destroyed.
    virtual void OnOK();
    virtual void OnCancel();
    virtual void DoDataExchange(CDataExchange* pDX);
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    // The button that Enter clicks while the focus is not on a push button.
    void SetDefID(int id);
    int GetDefID() const;
    // Moves the focus to a control of this dialog.
    void GotoDlgCtrl(CWnd* control);

    const MessageMap* GetMessageMap() const override;

protected:
    void DefWindowProc(const platform::MSG& msg) override;

private:
    BOOL CreateWindows(platform::HWND owner);
    void RunModalLoop();

    int m_templateId;
    CWnd* m_pParentWnd;
    std::atomic<bool> m_modal{false}; // read by EndDialog from any thread
    std::atomic<bool> m_endModal{false};
    std::atomic<std::intptr_t> m_result{-1};
};
