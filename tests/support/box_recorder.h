// Records the message boxes shown while it lives and answers each with a chosen result.
#pragma once

#include "platform/msgbox.h"

#include <cstddef>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testsupport {

// Installs itself as the box presenter on construction and puts the previous presenter back
// on destruction. Boxes may come from any thread.
class BoxRecorder {
public:
    explicit BoxRecorder(int answer = platform::IDOK) : m_answer(answer) {
        m_previous = platform::SetMessageBoxPresenter(
            [this](const platform::MessageBoxRequest& box) { return Record(box); });
    }
    ~BoxRecorder() { platform::SetMessageBoxPresenter(std::move(m_previous)); }
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;

    // The answer given to the boxes shown from now on.
    void Answer(int answer) {
        std::lock_guard lock(m_mutex);
        m_answer = answer;
    }

    // The boxes so far, in the order they were shown (a copy).
    std::vector<platform::MessageBoxRequest> Boxes() const {
        std::lock_guard lock(m_mutex);
        return m_boxes;
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& box : Boxes())
            texts.push_back(box.text);
        return texts;
    }
    std::size_t Count() const {
        std::lock_guard lock(m_mutex);
        return m_boxes.size();
    }
    void Clear() {
        std::lock_guard lock(m_mutex);
        m_boxes.clear();
    }

    // Exactly one box, with the given text, in the form of the engine's and the image
    // readers' boxes: warning icon, no owner, the application name as caption.
    ::testing::AssertionResult SingleWarning(std::string_view text) const {
        const auto boxes = Boxes();
        if (boxes.size() != 1)
            return ::testing::AssertionFailure()
                   << boxes.size() << " boxes, expected one: \"" << text << "\"";
        const platform::MessageBoxRequest& box = boxes[0];
        if (box.text != text || box.type != (platform::MB_OK | platform::MB_ICONWARNING) ||
            box.owner != platform::kNoWindow || box.caption != platform::ApplicationName())
            return ::testing::AssertionFailure()
                   << "box \"" << box.text << "\" caption \"" << box.caption << "\" type "
                   << box.type << " owner " << box.owner << ", expected a warning \"" << text
                   << "\"";
        return ::testing::AssertionSuccess();
    }

private:
    int Record(const platform::MessageBoxRequest& box) {
        std::lock_guard lock(m_mutex);
        m_boxes.push_back(box);
        return m_answer;
    }

    mutable std::mutex m_mutex;
    int m_answer;
    std::vector<platform::MessageBoxRequest> m_boxes;
    platform::MessageBoxPresenter m_previous;
};

// Makes a fixed window the active one while it lives (boxes that take the active window as
// owner then show it); afterwards there is no active window query again.
class ActiveWindowScope {
public:
    explicit ActiveWindowScope(platform::HWND window) {
        platform::SetActiveWindowQuery([window] { return window; });
    }
    ~ActiveWindowScope() { platform::SetActiveWindowQuery({}); }
    ActiveWindowScope(const ActiveWindowScope&) = delete;
    ActiveWindowScope& operator=(const ActiveWindowScope&) = delete;
};

} // namespace testsupport
