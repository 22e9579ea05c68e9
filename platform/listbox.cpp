/*
 * CListBox keeps its rows and scroll position in a WindowModel. Each method runs one lambda
 * through CWnd's Update or Read, so the whole change or lookup happens in one call.
 */
#include "platform/listbox.h"

#include <algorithm>

using platform::detail::WindowKind;
using platform::detail::WindowModel;

namespace {

// False for a negative index or one at or past the row count.
bool InRange(const WindowModel& m, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < m.rows.size();
}

} // namespace

// Marks the model as a list box so it is treated as one.
CListBox::CListBox() {
    Update([](WindowModel& m) { m.kind = WindowKind::ListBox; });
}

int CListBox::AddString(std::string_view text) {
    return Update([&](WindowModel& m) {
        m.rows.emplace_back(text);
        return static_cast<int>(m.rows.size() - 1);
    });
}

int CListBox::GetCount() const {
    return Read([](const WindowModel& m) { return static_cast<int>(m.rows.size()); });
}

// With 3 rows, SetTopIndex(10) sets top index 2. With no rows, last is -1 and the top index stays
// 0.
int CListBox::SetTopIndex(int index) {
    if (index < 0)
        return LB_ERR;
    return Update([&](WindowModel& m) {
        const int last = static_cast<int>(m.rows.size()) - 1;
        m.topIndex = std::max(0, std::min(index, last));
        return 0;
    });
}

int CListBox::GetTopIndex() const {
    return Read([](const WindowModel& m) { return m.topIndex; });
}

std::string CListBox::GetText(int index) const {
    return Read(
        [&](const WindowModel& m) { return InRange(m, index) ? m.rows[index] : std::string(); });
}

// The returned length is in bytes; text is left untouched when the index is out of range.
int CListBox::GetText(int index, std::string& text) const {
    return Read([&](const WindowModel& m) {
        if (!InRange(m, index))
            return LB_ERR;
        text = m.rows[index];
        return static_cast<int>(text.size());
    });
}

int CListBox::GetTextLen(int index) const {
    return Read([&](const WindowModel& m) {
        return InRange(m, index) ? static_cast<int>(m.rows[index].size()) : LB_ERR;
    });
}

// Also moves the view back to the top and counts the reset in resets.
void CListBox::ResetContent() {
    Update([](WindowModel& m) {
        m.rows.clear();
        m.topIndex = 0;
        ++m.resets;
    });
}

void CListBox::SetHorizontalExtent(int pixels) {
    Update([&](WindowModel& m) { m.horizontalExtent = pixels; });
}

int CListBox::GetHorizontalExtent() const {
    return Read([](const WindowModel& m) { return m.horizontalExtent; });
}
