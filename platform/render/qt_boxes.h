// Inside the Qt renderer: message boxes and file dialogs on the GUI thread, and the answers the
// renderer still owes their callers.
#pragma once

#include "platform/renderer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::render::qtdetail {

// Boxes and file dialogs handed to the GUI thread and not answered yet. Each is answered
// once: by the operator, or with its fallback (OK, cancelled) when the renderer closes before.
class PendingAnswers {
public:
    // Registers the fallback of a new request; nullopt once the renderer has closed.
    std::optional<std::uint64_t> Add(std::function<void()> fallback);
    // True the first time for a request still pending: its answer is the caller's to give.
    bool Take(std::uint64_t id);
    // Refuses later requests and hands over the fallbacks of those still pending.
    std::vector<std::function<void()>> Close();

private:
    std::mutex m_mutex;
    bool m_closed = false;
    std::uint64_t m_next = 0;
    std::map<std::uint64_t, std::function<void()>> m_pending;
};

// Shows a message box; finished runs once the operator has answered it.
void OpenMessageBox(const MessageBoxRequest& request, std::function<void()> finished);
// Shows a file dialog; finished gets the chosen name, or nullopt when it was cancelled.
void OpenFileDialog(const FileDialogRequest& request,
                    std::function<void(std::optional<std::string>)> finished);

} // namespace platform::render::qtdetail
