/*
 * Implements the controls over a shared window model. Most methods pass a lambda over the
 * control's WindowModel to Read for queries or to Update for changes, and return the lambda's
 * result. CMenu locks the model mutex itself and notifies once the lock is released. CBitmap and
 * LoadString look up resources by id.
 */
#include "platform/controls.h"

#include "platform/registry.h"
#include "platform/resources.h"
#include "platform/winmgr.h"

#include <algorithm>
#include <limits>
#include <utility>

using platform::detail::WindowKind;
using platform::detail::WindowModel;

namespace {

// This keeps an index within [0, size], so with size 4 a value of 9 becomes 4 and -3 becomes 0.
int Clamp(int value, std::size_t size) {
    return std::clamp(value, 0, static_cast<int>(size));
}

} // namespace

// Buttons.

CButton::CButton() {
    Update([](WindowModel& m) { m.kind = WindowKind::PushButton; });
}

int CButton::GetCheck() const {
    return Read([](const WindowModel& m) { return m.check; });
}

void CButton::SetCheck(int check) {
    Update([&](WindowModel& m) { m.check = check; });
}

std::uint32_t CButton::GetButtonStyle() const {
    return Read([](const WindowModel& m) { return m.style & 0xFFu; });
}

void CButton::SetButtonStyle(std::uint32_t style, BOOL) {
    // Only the low byte is replaced and the upper bits are kept, so a style of 0x1203 set to 0x0B
    // becomes 0x120B.
    Update([&](WindowModel& m) { m.style = (m.style & ~0xFFu) | (style & 0xFFu); });
}

// Edits.

CEdit::CEdit() {
    Update([](WindowModel& m) { m.kind = WindowKind::Edit; });
}

void CEdit::SetSel(int start, int end, BOOL) {
    Update([&](WindowModel& m) {
        // A negative start collapses the selection to its current end, clamped to the text.
        if (start < 0) {
            m.selStart = m.selEnd = Clamp(m.selEnd, m.text.size());
            return;
        }
        const int length = static_cast<int>(m.text.size());
        // A negative end means the end of the text, and reversed bounds are sorted, so SetSel(7,
        // 2) on 10 characters selects 2 to 7.
        const int last = end < 0 ? length : Clamp(end, m.text.size());
        const int first = Clamp(start, m.text.size());
        m.selStart = std::min(first, last);
        m.selEnd = std::max(first, last);
    });
}

void CEdit::GetSel(int& start, int& end) const {
    Read([&](const WindowModel& m) {
        start = m.selStart;
        end = m.selEnd;
        return 0;
    });
}

void CEdit::ReplaceSel(std::string_view text, BOOL) {
    Update([&](WindowModel& m) {
        // The bounds are clamped again because the text may have changed since the selection was
        // set. For example, "abcdef" with 1 to 3 selected, replaced by "XY", becomes "aXYdef" with
        // the caret at 3.
        const auto first = static_cast<std::size_t>(Clamp(m.selStart, m.text.size()));
        const auto last = static_cast<std::size_t>(Clamp(m.selEnd, m.text.size()));
        m.text.replace(first, last - first, text);
        m.selStart = m.selEnd = static_cast<int>(first + text.size());
    });
    // EN_CHANGE is sent only after the model has been updated.
    platform::detail::Notify(GetSafeHwnd(), EN_CHANGE);
}

void CEdit::LimitText(int characters) {
    Update([&](WindowModel& m) { m.limit = characters > 0 ? characters : 0; });
}

int CEdit::GetLimitText() const {
    // This goes through TypingLimit rather than returning the stored limit.
    return Read(
        [](const WindowModel& m) { return static_cast<int>(platform::detail::TypingLimit(m)); });
}

// Statics.

CStatic::CStatic() {
    Update([](WindowModel& m) { m.kind = WindowKind::Static; });
}

// Report-view list controls.

CListCtrl::CListCtrl() {
    Update([](WindowModel& m) { m.kind = WindowKind::ListCtrl; });
}

int CListCtrl::InsertColumn(int column, std::string_view heading, int format, int width, int) {
    return Update([&](WindowModel& m) {
        if (column < 0)
            return -1;
        // A column past the end is appended. Rows with at least that many cells gain an empty cell
        // there, which shifts their later cells right, and shorter rows are left as they are.
        const int at = Clamp(column, m.columns.size());
        m.columns.insert(m.columns.begin() + at,
                         platform::detail::ListColumn{std::string(heading), format, width});
        for (auto& row : m.items)
            if (static_cast<std::size_t>(at) <= row.size())
                row.insert(row.begin() + at, std::string());
        return at;
    });
}

BOOL CListCtrl::DeleteColumn(int column) {
    return Update([&](WindowModel& m) {
        // Out-of-range columns return FALSE; cells are removed only from rows long enough to hold
        // one.
        if (column < 0 || static_cast<std::size_t>(column) >= m.columns.size())
            return FALSE;
        m.columns.erase(m.columns.begin() + column);
        for (auto& row : m.items)
            if (static_cast<std::size_t>(column) < row.size())
                row.erase(row.begin() + column);
        return TRUE;
    });
}

int CListCtrl::GetColumnCount() const {
    return Read([](const WindowModel& m) { return static_cast<int>(m.columns.size()); });
}

std::string CListCtrl::GetColumnHeading(int column) const {
    return Read([&](const WindowModel& m) {
        return column >= 0 && static_cast<std::size_t>(column) < m.columns.size()
                   ? m.columns[column].heading
                   : std::string();
    });
}

int CListCtrl::GetColumnWidth(int column) const {
    return Read([&](const WindowModel& m) {
        return column >= 0 && static_cast<std::size_t>(column) < m.columns.size()
                   ? m.columns[column].width
                   : 0;
    });
}

int CListCtrl::InsertItem(int item, std::string_view text) {
    return Update([&](WindowModel& m) {
        if (item < 0)
            return -1;
        const int at = Clamp(item, m.items.size());
        // The row has one cell per column, and at least one, so row[0] exists even when there are
        // no columns.
        std::vector<std::string> row(std::max<std::size_t>(m.columns.size(), 1));
        row[0] = std::string(text);
        m.items.insert(m.items.begin() + at, std::move(row));
        return at;
    });
}

BOOL CListCtrl::SetItemText(int item, int subItem, std::string_view text) {
    return Update([&](WindowModel& m) {
        if (item < 0 || static_cast<std::size_t>(item) >= m.items.size() || subItem < 0)
            return FALSE;
        auto& row = m.items[item];
        // The row grows to hold subItem, even past the number of columns.
        if (static_cast<std::size_t>(subItem) >= row.size())
            row.resize(static_cast<std::size_t>(subItem) + 1);
        row[subItem] = std::string(text);
        return TRUE;
    });
}

std::string CListCtrl::GetItemText(int item, int subItem) const {
    return Read([&](const WindowModel& m) {
        if (item < 0 || static_cast<std::size_t>(item) >= m.items.size() || subItem < 0)
            return std::string();
        const auto& row = m.items[item];
        return static_cast<std::size_t>(subItem) < row.size() ? row[subItem] : std::string();
    });
}

int CListCtrl::GetItemCount() const {
    return Read([](const WindowModel& m) { return static_cast<int>(m.items.size()); });
}

BOOL CListCtrl::DeleteAllItems() {
    Update([](WindowModel& m) { m.items.clear(); });
    return TRUE;
}

std::uint32_t CListCtrl::SetExtendedStyle(std::uint32_t style) {
    // The whole style is replaced with no mask, and the previous style is returned.
    return Update([&](WindowModel& m) { return std::exchange(m.listExStyle, style); });
}

std::uint32_t CListCtrl::GetExtendedStyle() const {
    return Read([](const WindowModel& m) { return m.listExStyle; });
}

// The system menu.

BOOL CMenu::AppendMenu(unsigned flags, unsigned id, std::string_view text) {
    {
        // The inner scope releases the lock before NotifyChanged runs. A separator is stored as id
        // 0 with empty text, and a window that is not found gives FALSE.
        std::lock_guard lock(platform::detail::ModelMutex());
        auto model = platform::detail::FindWindowLocked(m_window);
        if (!model)
            return FALSE;
        if (flags & MF_SEPARATOR)
            model->systemMenu.emplace_back(0u, std::string());
        else
            model->systemMenu.emplace_back(id, std::string(text));
    }
    platform::detail::NotifyChanged(m_window);
    return TRUE;
}

int CMenu::GetMenuItemCount() const {
    std::lock_guard lock(platform::detail::ModelMutex());
    auto model = platform::detail::FindWindowLocked(m_window);
    // -1 when the window is not found.
    return model ? static_cast<int>(model->systemMenu.size()) : -1;
}

// Bitmaps.

BOOL CBitmap::LoadBitmap(int id) {
    auto image = platform::FindImage(platform::ImageKind::Bitmap, id);
    // An unknown id returns FALSE and leaves the previous bitmap's id and size as they were.
    if (!image)
        return FALSE;
    m_id = id;
    m_width = image->width;
    m_height = image->height;
    return TRUE;
}

BOOL CBitmap::DeleteObject() {
    // An id of 0 counts as nothing loaded, so this returns TRUE only when a bitmap was held.
    const bool held = m_id != 0;
    m_id = m_width = m_height = 0;
    return held ? TRUE : FALSE;
}

namespace platform {

std::string LoadString(int id) {
    // An id with no string gives an empty string.
    return FindString(id).value_or(std::string());
}

} // namespace platform
