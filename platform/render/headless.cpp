/*
 * Records every box and file dialog, then either answers it at once from the queued answers or,
 * while holding, parks its completion callback with the record's index for ReleaseHeld. All state
 * sits under m_mutex, and each change bumps m_changes and wakes WaitForChange. Completion
 * callbacks run only after the lock is released, so they may show further boxes or dialogs.
 */
#include "platform/render/headless.h"

#include <chrono>

namespace platform::render {

// The count is bumped under the lock and the notification sent after it, so a woken waiter's
// predicate sees the new count.
void HeadlessRenderer::Changed() {
    {
        std::lock_guard lock(m_mutex);
        ++m_changes;
    }
    m_changed.notify_all();
}

void HeadlessRenderer::WindowChanged(HWND) {
    Changed();
}

// Answers are used in queue order: with 2 then 1 queued, the first box answered gets IDCANCEL, the
// next gets IDOK, and any after that get IDOK as the default.
int HeadlessRenderer::TakeBoxAnswerLocked() {
    if (m_boxAnswers.empty())
        return IDOK;
    const int answer = m_boxAnswers.front();
    m_boxAnswers.pop_front();
    return answer;
}

std::optional<std::string> HeadlessRenderer::TakeFileAnswerLocked() {
    if (m_fileAnswers.empty())
        return std::nullopt;
    std::optional<std::string> answer = std::move(m_fileAnswers.front());
    m_fileAnswers.pop_front();
    return answer;
}

void HeadlessRenderer::ShowMessageBox(const MessageBoxRequest& request,
                                      std::function<void(int)> done) {
    std::unique_lock lock(m_mutex);
    m_boxes.push_back(RecordedBox{request.owner, request.text, request.caption, request.type, 0,
                                  GetCurrentThreadId()});
    // The record is kept by index rather than by pointer because later push_backs may move the
    // vector's elements; its answer stays 0 until ReleaseHeld fills it.
    if (m_hold) {
        m_heldBoxes.push_back(HeldBox{m_boxes.size() - 1, std::move(done)});
        lock.unlock();
        Changed();
        return;
    }
    // The answer is stored in the record before waiters are woken, so a test that sees the box
    // also sees its answer.
    const int answer = m_boxes.back().answer = TakeBoxAnswerLocked();
    lock.unlock();
    Changed();
    done(answer);
}

void HeadlessRenderer::ShowFileDialog(const FileDialogRequest& request,
                                      std::function<void(std::optional<std::string>)> done) {
    std::unique_lock lock(m_mutex);
    m_fileDialogs.push_back(RecordedFileDialog{request, std::nullopt});
    if (m_hold) {
        m_heldFileDialogs.push_back(HeldFileDialog{m_fileDialogs.size() - 1, std::move(done)});
        lock.unlock();
        Changed();
        return;
    }
    std::optional<std::string> answer = m_fileDialogs.back().answer = TakeFileAnswerLocked();
    lock.unlock();
    Changed();
    done(std::move(answer));
}

void HeadlessRenderer::HoldAnswers(bool hold) {
    std::lock_guard lock(m_mutex);
    m_hold = hold;
}

std::size_t HeadlessRenderer::ReleaseHeld() {
    // The answers are taken under the lock, the callbacks run outside it.
    std::vector<std::function<void()>> answers;
    {
        std::lock_guard lock(m_mutex);
        for (auto& held : m_heldBoxes) {
            const int answer = TakeBoxAnswerLocked();
            if (held.record < m_boxes.size())
                m_boxes[held.record].answer = answer;
            answers.emplace_back([done = std::move(held.done), answer] { done(answer); });
        }
        for (auto& held : m_heldFileDialogs) {
            std::optional<std::string> answer = TakeFileAnswerLocked();
            if (held.record < m_fileDialogs.size())
                m_fileDialogs[held.record].answer = answer;
            answers.emplace_back(
                [done = std::move(held.done), answer = std::move(answer)] { done(answer); });
        }
        m_heldBoxes.clear();
        m_heldFileDialogs.clear();
    }
    // Because the held lists were already cleared, a callback that shows another box while hold is
    // on parks that box for a later release.
    for (const auto& answer : answers)
        answer();
    Changed();
    return answers.size();
}

void HeadlessRenderer::QueueMessageBoxAnswer(int answer) {
    std::lock_guard lock(m_mutex);
    m_boxAnswers.push_back(answer);
}

void HeadlessRenderer::QueueFileDialogAnswer(std::optional<std::string> path) {
    std::lock_guard lock(m_mutex);
    m_fileAnswers.push_back(std::move(path));
}

std::vector<RecordedBox> HeadlessRenderer::Boxes() const {
    std::lock_guard lock(m_mutex);
    return m_boxes;
}

std::vector<RecordedFileDialog> HeadlessRenderer::FileDialogs() const {
    std::lock_guard lock(m_mutex);
    return m_fileDialogs;
}

void HeadlessRenderer::Reset() {
    // Hold is turned off first so that boxes shown by the released callbacks are answered at once
    // rather than parked again; held boxes still consume queued answers before the queues are
    // cleared.
    HoldAnswers(false);
    ReleaseHeld();
    std::lock_guard lock(m_mutex);
    m_boxAnswers.clear();
    m_fileAnswers.clear();
    m_boxes.clear();
    m_fileDialogs.clear();
}

std::uint64_t HeadlessRenderer::ChangeCount() const {
    std::lock_guard lock(m_mutex);
    return m_changes;
}

// Returns after at most sliceMilliseconds even with no change, so callers loop and recheck their
// own condition.
void HeadlessRenderer::WaitForChange(std::uint64_t seen, std::uint32_t sliceMilliseconds) const {
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::milliseconds(sliceMilliseconds),
                       [&] { return m_changes != seen; });
}

HeadlessRenderer* Headless() {
    return dynamic_cast<HeadlessRenderer*>(CurrentRenderer());
}

} // namespace platform::render
