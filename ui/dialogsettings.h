// The settings load and rewrite working on a dialog's controls.
#pragma once

#include "platform/wnd.h"
#include "ui/settings.h"

#include <functional>

class DialogSettingsControls : public SettingsControls {
public:
    // onRadioSelected runs the dialog's own handling of a radio that a loaded value or a
    // default selected (the click handling of radios that change other controls).
    explicit DialogSettingsControls(CWnd& dialog,
                                    std::function<void(int)> onRadioSelected = nullptr)
        : m_dialog(dialog), m_onRadioSelected(std::move(onRadioSelected)) {}

    bool IsChecked(int id) const override {
        return m_dialog.IsDlgButtonChecked(id) == static_cast<unsigned>(BST_CHECKED);
    }
    void SetChecked(int id, bool checked) override {
        m_dialog.CheckDlgButton(id, checked ? BST_CHECKED : BST_UNCHECKED);
    }
    std::string GetText(int id) const override {
        std::string text;
        m_dialog.GetDlgItemText(id, text);
        return text;
    }
    void SetText(int id, std::string_view text) override { m_dialog.SetDlgItemText(id, text); }
    void RadioSelected(int id) override {
        if (m_onRadioSelected)
            m_onRadioSelected(id);
    }

private:
    CWnd& m_dialog;
    std::function<void(int)> m_onRadioSelected;
};
