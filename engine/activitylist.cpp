/*
 * Appends report lines to the shared list while pActivityList is set, then scrolls so the newest
 * lines show.
 */
#include "engine/activitylist.h"

#include "platform/listbox.h"

CListBox* pActivityList = nullptr;

void AppendActivityLine(std::string_view line) {
    if (pActivityList == nullptr) {
        return;
    }
    pActivityList->AddString(line);
    ScrollActivityList();
}

void ScrollActivityList() {
    if (pActivityList == nullptr) {
        return;
    }
    ScrollActivityList(*pActivityList);
}

void ScrollActivityList(CListBox& list) {
    // With 12 lines the top index becomes 7, the first of the last five.
    list.SetTopIndex(list.GetCount() - 5);
}
