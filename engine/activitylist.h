// The main window's activity list, through which the engine and every window report.
#pragma once

#include <string_view>

class CListBox;

// Set by the main window's constructor, cleared when that window goes.
extern CListBox* pActivityList;

// Appends one complete line, then sets the top index to the count minus 5 so that the
// newest lines are in view. Does nothing while there is no list.
void AppendActivityLine(std::string_view line);
// Scrolls so that the last five lines are in view.
void ScrollActivityList();
// The same for a list that a thread took earlier (pActivityList may name another by now).
void ScrollActivityList(CListBox& list);
