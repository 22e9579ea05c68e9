#include "platform/render/headless.h"

#include <chrono>

namespace platform::render {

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

void HeadlessRenderer::ShowMessageBox(const MessageBoxRequest& request,
                                      std::function<void(int)> done) {
    int answer = IDOK;
    {
        std::lock_guard lock(m_mutex);
        if (!m_boxAnswers.empty()) {
            answer = m_boxAnswers.front();
            m_boxAnswers.pop_front();
        }
        m_boxes.push_back(RecordedBox{request.owner, request.text, request.caption, request.type,
                                      answer, GetCurrentThreadId()});
    }
    Changed();
    done(answer);
}

void HeadlessRenderer::ShowFileDialog(const FileDialogRequest& request,
                                      std::function<void(std::optional<std::string>)> done) {
    std::optional<std::string> answer;
    {
        std::lock_guard lock(m_mutex);
        if (!m_fileAnswers.empty()) {
            answer = m_fileAnswers.front();
            m_fileAnswers.pop_front();
        }
        m_fileDialogs.push_back(RecordedFileDialog{request, answer});
    }
    Changed();
    done(answer);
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

void HeadlessRenderer::WaitForChange(std::uint64_t seen, std::uint32_t sliceMilliseconds) const {
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::milliseconds(sliceMilliseconds),
                       [&] { return m_changes != seen; });
}

HeadlessRenderer* Headless() {
    return dynamic_cast<HeadlessRenderer*>(CurrentRenderer());
}

} // namespace platform::render
