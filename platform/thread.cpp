/*
 * Gives each thread that asks for one a message queue, created lazily in a thread_local holder and
 * listed in a process-wide registry by thread id so other threads can post to it. Posting looks
 * the queue up in the registry, appends under the queue's mutex and wakes any waiter. PeekMessage
 * and GetMessage scan the calling thread's own queue for the first message matching a window and a
 * message range. When the thread ends, or CloseCurrentQueue is called, the queue leaves the
 * registry and is closed, so later posts fail and pending messages are discarded.
 */
#include "platform/queue.h"

#include <atomic>
#include <map>
#include <utility>

namespace platform {
namespace detail {
namespace {

// The registry outlives every thread (threads may still end while the process exits), so it
// is never destroyed.
std::mutex& RegistryMutex() {
    static auto* m = new std::mutex;
    return *m;
}
std::map<ThreadId, std::shared_ptr<MessageQueue>>& Registry() {
    static auto* queues = new std::map<ThreadId, std::shared_ptr<MessageQueue>>;
    return *queues;
}

bool Matches(const MSG& msg, HWND hwnd, std::uint32_t filterMin, std::uint32_t filterMax) {
    if (hwnd != kNoWindow && msg.hwnd != hwnd)
        return false;
    // Both bounds zero means no message filter, so (0, 0) matches every message while (WM_USER,
    // WM_USER) matches only WM_USER.
    if (filterMin == 0 && filterMax == 0)
        return true;
    return msg.message >= filterMin && msg.message <= filterMax;
}

// Unregisters the thread's queue when the thread ends, so later posts are refused.
class QueueHolder {
public:
    explicit QueueHolder(ThreadId id) : m_queue(std::make_shared<MessageQueue>(id)) {
        std::lock_guard lock(RegistryMutex());
        Registry()[id] = m_queue;
    }
    ~QueueHolder() {
        {
            std::lock_guard lock(RegistryMutex());
            Registry().erase(m_queue->Owner());
        }
        // The queue is unregistered before it is closed, so a poster that looks it up afterwards
        // finds nothing. One that already holds the shared pointer sees m_closed and gets false.
        m_queue->Close();
    }
    MessageQueue& Queue() { return *m_queue; }

private:
    std::shared_ptr<MessageQueue> m_queue;
};

} // namespace

bool MessageQueue::Post(MSG msg) {
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return false;
        m_messages.push_back(std::move(msg));
    }
    m_arrived.notify_all();
    return true;
}

bool MessageQueue::TakeLocked(MSG* msg, HWND hwnd, std::uint32_t filterMin, std::uint32_t filterMax,
                              bool remove) {
    // Messages are taken in posting order: the first one that matches wins, and non-matching
    // messages before it stay queued.
    for (auto it = m_messages.begin(); it != m_messages.end(); ++it) {
        if (!Matches(*it, hwnd, filterMin, filterMax))
            continue;
        if (remove) {
            *msg = std::move(*it);
            m_messages.erase(it);
        } else {
            *msg = *it;
        }
        return true;
    }
    return false;
}

bool MessageQueue::Peek(MSG* msg, HWND hwnd, std::uint32_t filterMin, std::uint32_t filterMax,
                        bool remove) {
    std::lock_guard lock(m_mutex);
    return TakeLocked(msg, hwnd, filterMin, filterMax, remove);
}

void MessageQueue::Get(MSG* msg, HWND hwnd, std::uint32_t filterMin, std::uint32_t filterMax) {
    std::unique_lock lock(m_mutex);
    // The predicate both tests and removes, so when the wait returns *msg already holds the
    // message.
    m_arrived.wait(lock, [&] { return TakeLocked(msg, hwnd, filterMin, filterMax, true); });
}

void MessageQueue::Close() {
    std::deque<MSG> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        // The swapped-out messages, tasks included, are destroyed when dropped leaves scope, after
        // the mutex is released.
        dropped.swap(m_messages);
    }
}

std::shared_ptr<MessageQueue> QueueOf(ThreadId thread) {
    std::lock_guard lock(RegistryMutex());
    auto it = Registry().find(thread);
    return it == Registry().end() ? nullptr : it->second;
}

MessageQueue& CurrentQueue() {
    thread_local QueueHolder holder(GetCurrentThreadId());
    return holder.Queue();
}

void CloseCurrentQueue() {
    MessageQueue& queue = CurrentQueue();
    {
        std::lock_guard lock(RegistryMutex());
        Registry().erase(queue.Owner());
    }
    queue.Close();
}

} // namespace detail

ThreadId GetCurrentThreadId() {
    static std::atomic<ThreadId> next{1};
    // Ids start at 1 and are handed out on each thread's first call, so 0 never names a thread.
    thread_local const ThreadId id = next.fetch_add(1);
    return id;
}

bool PostThreadMessage(ThreadId thread, std::uint32_t message, std::uintptr_t wParam,
                       std::intptr_t lParam) {
    auto queue = detail::QueueOf(thread);
    return queue && queue->Post(MSG{kNoWindow, message, wParam, lParam, {}});
}

bool PostThreadTask(ThreadId thread, std::function<void()> task) {
    auto queue = detail::QueueOf(thread);
    return queue && queue->Post(MSG{kNoWindow, WM_LAYER_TASK, 0, 0, std::move(task)});
}

bool PeekMessage(MSG* msg, HWND hwnd, std::uint32_t filterMin, std::uint32_t filterMax,
                 unsigned removeFlags) {
    return detail::CurrentQueue().Peek(msg, hwnd, filterMin, filterMax,
                                       (removeFlags & PM_REMOVE) != 0);
}

bool GetMessage(MSG* msg, HWND hwnd, std::uint32_t filterMin, std::uint32_t filterMax) {
    detail::CurrentQueue().Get(msg, hwnd, filterMin, filterMax);
    // False only for WM_QUIT, whose wParam carries the exit code PostQuitMessage gave.
    return msg->message != WM_QUIT;
}

void PostQuitMessage(int exitCode) {
    detail::CurrentQueue().Post(
        MSG{kNoWindow, WM_QUIT, static_cast<std::uintptr_t>(exitCode), 0, {}});
}

void EnsureMessageQueue() {
    detail::CurrentQueue();
}

} // namespace platform
