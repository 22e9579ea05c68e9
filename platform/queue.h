// Inside the window layer: the per-thread message queues and the hooks between the queues and
// the windows. Not for use outside platform/.
#pragma once

#include "platform/message.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace platform::detail {

class MessageQueue {
public:
    explicit MessageQueue(ThreadId owner) : m_owner(owner) {}

    ThreadId Owner() const { return m_owner; }
    // False once the queue's thread has ended.
    bool Post(MSG msg);
    bool Peek(MSG* msg, HWND hwnd, std::uint32_t filterMin, std::uint32_t filterMax, bool remove);
    // Blocks until a matching message arrives.
    void Get(MSG* msg, HWND hwnd, std::uint32_t filterMin, std::uint32_t filterMax);
    // Marks the queue ended and drops what is in it.
    void Close();

private:
    bool TakeLocked(MSG* msg, HWND hwnd, std::uint32_t filterMin, std::uint32_t filterMax,
                    bool remove);

    const ThreadId m_owner;
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<MSG> m_messages;
    bool m_closed = false;
};

// The queue of a thread, or null when it has none (never had, or has ended).
std::shared_ptr<MessageQueue> QueueOf(ThreadId thread);
// The calling thread's queue, created on first use.
MessageQueue& CurrentQueue();
// Ends the calling thread's queue before the thread itself ends: later posts are refused.
void CloseCurrentQueue();

// Provided by the window layer: the thread that owns a window (0 when there is no such
// window) and the window procedure that runs a window message on its owner thread.
ThreadId WindowOwnerThread(HWND hwnd);
void DispatchWindowMessage(const MSG& msg);

} // namespace platform::detail
