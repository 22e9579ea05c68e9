// The controls of a dialog: buttons, edits, statics, report-view list controls, and the
// system menu. Like the list box, each object works on its own state until it is bound to a
// dialog's control, and any thread may call it.
#pragma once

#include "platform/listbox.h"
#include "platform/wnd.h"

#include <string>
#include <string_view>

class CButton : public CWnd {
public:
    CButton();
    int GetCheck() const;
    void SetCheck(int check);
    std::uint32_t GetButtonStyle() const;
    void SetButtonStyle(std::uint32_t style, BOOL redraw = TRUE);
};

class CEdit : public CWnd {
public:
    CEdit();
    // Selects characters start..end; an end of -1 selects to the end of the text, a start of
    // -1 removes the selection.
    void SetSel(int start, int end, BOOL noScroll = FALSE);
    void GetSel(int& start, int& end) const;
    // Replaces the selection (or inserts at the caret) with text.
    void ReplaceSel(std::string_view text, BOOL canUndo = FALSE);
    // The most characters the operator can type; 0 restores the default.
    void LimitText(int characters = 0);
    int GetLimitText() const;
};

class CStatic : public CWnd {
public:
    CStatic();
};

class CListCtrl : public CWnd {
public:
    CListCtrl();
    // Inserts a column before column index; returns its index or -1.
    int InsertColumn(int column, std::string_view heading, int format = LVCFMT_LEFT, int width = -1,
                     int subItem = -1);
    BOOL DeleteColumn(int column);
    int GetColumnCount() const;
    std::string GetColumnHeading(int column) const;
    int GetColumnWidth(int column) const;
    // Inserts a row before row index with the text of its first column; returns its index.
    int InsertItem(int item, std::string_view text);
    BOOL SetItemText(int item, int subItem, std::string_view text);
    std::string GetItemText(int item, int subItem) const;
    int GetItemCount() const;
    BOOL DeleteAllItems();
    std::uint32_t SetExtendedStyle(std::uint32_t style);
    std::uint32_t GetExtendedStyle() const;
};

// The system menu of a window: only the entries that the program appends.
class CMenu {
public:
    explicit CMenu(platform::HWND window) : m_window(window) {}
    // MF_SEPARATOR, or MF_STRING with the command id and text.
    BOOL AppendMenu(unsigned flags, unsigned id = 0, std::string_view text = {});
    int GetMenuItemCount() const;

private:
    platform::HWND m_window;
};

// A bitmap resource held by the program.
class CBitmap {
public:
    BOOL LoadBitmap(int id);
    BOOL DeleteObject();
    int GetResourceId() const { return m_id; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

private:
    int m_id = 0;
    int m_width = 0;
    int m_height = 0;
};

namespace platform {
// A string resource; empty when there is none.
std::string LoadString(int id);
} // namespace platform
