// Gives the engine and the windows an activity list of the test's own while it lives.
#pragma once

#include "engine/activitylist.h"
#include "platform/listbox.h"

#include <string>
#include <vector>

namespace testsupport {

// Installs its list as pActivityList on construction and puts the previous list back on
// destruction.
class ActivityCapture {
public:
    ActivityCapture() : m_previous(pActivityList) { pActivityList = &m_list; }
    ~ActivityCapture() { pActivityList = m_previous; }
    ActivityCapture(const ActivityCapture&) = delete;
    ActivityCapture& operator=(const ActivityCapture&) = delete;

    // Every line so far, oldest first.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (int i = 0; i < m_list.GetCount(); ++i)
            lines.push_back(m_list.GetText(i));
        return lines;
    }
    int Count() const { return m_list.GetCount(); }
    int TopIndex() const { return m_list.GetTopIndex(); }
    void Clear() { m_list.ResetContent(); }
    // The list itself, for what the accessors above do not cover.
    CListBox& List() { return m_list; }

private:
    CListBox m_list;
    CListBox* m_previous;
};

} // namespace testsupport
