// Test helpers: record the message boxes and activity-list lines an operation produces.
#pragma once

#include "engine/activitylist.h"
#include "platform/listbox.h"
#include "platform/msgbox.h"

#include <string>
#include <vector>

namespace flashtest {

// Records every message box shown while it lives, answering each with OK.
class BoxRecorder {
public:
    BoxRecorder() {
        m_previous = platform::SetMessageBoxPresenter([this](const platform::MessageBoxRequest& r) {
            m_boxes.push_back(r);
            return platform::IDOK;
        });
    }
    ~BoxRecorder() { platform::SetMessageBoxPresenter(m_previous); }
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;

    const std::vector<platform::MessageBoxRequest>& Boxes() const { return m_boxes; }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& box : m_boxes)
            texts.push_back(box.text);
        return texts;
    }

private:
    platform::MessageBoxPresenter m_previous;
    std::vector<platform::MessageBoxRequest> m_boxes;
};

// Gives the engine an activity list of its own while it lives.
class ActivityCapture {
public:
    ActivityCapture() : m_previous(pActivityList) { pActivityList = &m_list; }
    ~ActivityCapture() { pActivityList = m_previous; }
    ActivityCapture(const ActivityCapture&) = delete;
    ActivityCapture& operator=(const ActivityCapture&) = delete;

    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (int i = 0; i < m_list.GetCount(); ++i)
            lines.push_back(m_list.GetText(i));
        return lines;
    }
    int TopIndex() const { return m_list.GetTopIndex(); }
    void Clear() { m_list.ResetContent(); }

private:
    CListBox m_list;
    CListBox* m_previous;
};

} // namespace flashtest
