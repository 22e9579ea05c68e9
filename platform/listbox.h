// A list box: rows of text kept in insertion order. A list box object works on its own rows
// until it is bound to a dialog's list-box control; then it is that control's model. Any
// thread may call it; each call is done in one piece, so lines appended from two threads are
// neither lost nor doubled.
#pragma once

#include "platform/wnd.h"

#include <string>
#include <string_view>

inline constexpr int LB_ERR = -1;

class CListBox : public CWnd {
public:
    CListBox();

    // Appends a row; returns its index.
    int AddString(std::string_view text);
    int GetCount() const;
    // Scrolls so that row index is the first in view. A negative index scrolls nothing and
    // returns LB_ERR; an index past the end is clamped to the last row.
    int SetTopIndex(int index);
    int GetTopIndex() const;
    // The text of a row; empty for an index out of range.
    std::string GetText(int index) const;
    // Copies the row's text; returns its length, or LB_ERR for an index out of range.
    int GetText(int index, std::string& text) const;
    // Length of a row's text, or LB_ERR for an index out of range.
    int GetTextLen(int index) const;
    void ResetContent();
    // The width in pixels over which the horizontal scroll bar scrolls.
    void SetHorizontalExtent(int pixels);
    int GetHorizontalExtent() const;
};
