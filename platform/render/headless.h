// The headless renderer: windows exist only as models. It records every message box and file
// dialog and answers them from queues that a test fills (a box without a queued answer is
// answered IDOK, a file dialog without one is cancelled). A test may hold the answers back:
// boxes and file dialogs then stay open, their threads keep handling messages, until the test
// releases them.
#pragma once

#include "platform/renderer.h"
#include "platform/thread.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::render {

struct RecordedBox {
    HWND owner = kNoWindow;
    std::string text;
    std::string caption;
    unsigned type = 0;
    int answer = 0;
    ThreadId thread = 0; // the thread that showed it
};

struct RecordedFileDialog {
    FileDialogRequest request;
    std::optional<std::string> answer; // the path chosen; empty: cancelled
};

class HeadlessRenderer : public Renderer {
public:
    std::string_view Name() const override { return "headless"; }
    void WindowChanged(HWND hwnd) override;
    void ShowMessageBox(const MessageBoxRequest& request, std::function<void(int)> done) override;
    void ShowFileDialog(const FileDialogRequest& request,
                        std::function<void(std::optional<std::string>)> done) override;

    void QueueMessageBoxAnswer(int answer);
    // A path to choose, or nullopt to cancel.
    void QueueFileDialogAnswer(std::optional<std::string> path);
    std::vector<RecordedBox> Boxes() const;
    std::vector<RecordedFileDialog> FileDialogs() const;
    // While held, boxes and file dialogs are recorded but left open (their answers read 0 and
    // nullopt until they are answered).
    void HoldAnswers(bool hold);
    // Answers every box and file dialog held open so far, oldest first, from the queues;
    // returns how many it answered.
    std::size_t ReleaseHeld();
    // Answers what is held, stops holding and forgets the records and the queued answers.
    void Reset();

    // Counts every change of the models, boxes and dialogs; WaitForChange returns when the
    // count has moved past `seen` or the real-time slice has passed.
    std::uint64_t ChangeCount() const;
    void WaitForChange(std::uint64_t seen, std::uint32_t sliceMilliseconds) const;

private:
    struct HeldBox {
        std::size_t record;
        std::function<void(int)> done;
    };
    struct HeldFileDialog {
        std::size_t record;
        std::function<void(std::optional<std::string>)> done;
    };

    void Changed();
    int TakeBoxAnswerLocked();
    std::optional<std::string> TakeFileAnswerLocked();

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::uint64_t m_changes = 0;
    std::deque<int> m_boxAnswers;
    std::deque<std::optional<std::string>> m_fileAnswers;
    std::vector<RecordedBox> m_boxes;
    std::vector<RecordedFileDialog> m_fileDialogs;
    bool m_hold = false;
    std::vector<HeldBox> m_heldBoxes;
    std::vector<HeldFileDialog> m_heldFileDialogs;
};

// The layer's renderer when it is the headless one, else null.
HeadlessRenderer* Headless();

} // namespace platform::render
