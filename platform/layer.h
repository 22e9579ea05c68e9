// Inside the window layer: waiting for a renderer's answer while the calling thread keeps
// handling its own messages. Not for use outside platform/.
#pragma once

#include "platform/message.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace platform::detail {

// Runs one message taken by a message loop of the layer (a thread's loop, a modal dialog's, a
// box's or file dialog's wait): a thread message goes to the thread-message map of the
// calling thread's CWinThread, anything else to DispatchMessage.
void DispatchLoopMessage(const MSG& msg);

// Runs body with the owner window disabled, when the owner is a window of the calling thread
// (a modal box or file dialog), and enables it again afterwards if it was enabled.
void WithOwnerDisabled(HWND owner, const std::function<void()>& body);

// Asks the program's main thread (the application object's) to end: a quit message ends its
// modal loops one after the other, each dialog destroyed with its usual handling, and then
// the application's start-up returns. False when there is no such thread.
bool QuitMainThread(int exitCode);

// Starts something that answers through a callback (from any thread), and handles the
// calling thread's messages until the answer is there. A quit message that arrives meanwhile
// is kept for the thread's outer loop.
template <typename T> T AwaitAnswer(const std::function<void(std::function<void(T)>)>& start) {
    struct Shared {
        std::mutex mutex;
        std::optional<T> answer;
    };
    auto shared = std::make_shared<Shared>();
    const ThreadId thread = GetCurrentThreadId();
    EnsureMessageQueue();
    start([shared, thread](T answer) {
        {
            std::lock_guard lock(shared->mutex);
            shared->answer = std::move(answer);
        }
        PostThreadTask(thread, [] {});
    });
    std::optional<int> quit;
    for (;;) {
        {
            std::lock_guard lock(shared->mutex);
            if (shared->answer)
                break;
        }
        MSG msg;
        if (!GetMessage(&msg, kNoWindow, 0, 0)) {
            quit = static_cast<int>(msg.wParam);
            continue;
        }
        DispatchLoopMessage(msg);
    }
    if (quit)
        PostQuitMessage(*quit);
    std::lock_guard lock(shared->mutex);
    return std::move(*shared->answer);
}

} // namespace platform::detail
