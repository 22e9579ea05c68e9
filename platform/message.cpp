// The calls of platform/message.h that reach windows: posting to a window's owner thread and
// running a window message. The queues themselves belong to the operating-system part
// (thread.cpp).
#include "platform/queue.h"

namespace platform {

bool PostMessage(HWND hwnd, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    if (hwnd == kNoWindow)
        return detail::CurrentQueue().Post(MSG{kNoWindow, message, wParam, lParam, {}});
    auto queue = detail::QueueOf(detail::WindowOwnerThread(hwnd));
    return queue && queue->Post(MSG{hwnd, message, wParam, lParam, {}});
}

void DispatchMessage(const MSG& msg) {
    if (msg.task) {
        msg.task();
        return;
    }
    if (msg.hwnd != kNoWindow)
        detail::DispatchWindowMessage(msg);
}

} // namespace platform
