/*
 * Runs worker and user-interface threads on detached std::threads and records how each one ends.
 * CreateThread makes a ThreadState handle and a StartGate, then blocks until the new thread has
 * its message queue and id; with CREATE_SUSPENDED the thread then waits on the gate until
 * ResumeThread. ThreadMain runs either proc(param) or InitInstance, Run and ExitInstance, destroys
 * the windows the thread still owns, may delete its object, closes its queue and signals the
 * handle last. A thread_local pointer backs AfxGetThread, and DispatchLoopMessage sends window and
 * task messages to DispatchMessage and the rest to that thread's message map.
 */
#include "platform/winthread.h"

#include "platform/clock.h"
#include "platform/layer.h"
#include "platform/queue.h"
#include "platform/winmgr.h"

#include <mutex>
#include <thread>

namespace platform {

// The flag and code are set under the mutex, so a waiter cannot miss the change between its check
// and its wait; the notify comes after the lock is released.
void ThreadState::Finish(std::uint32_t exitCode) {
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
        m_exitCode = exitCode;
    }
    m_ended.notify_all();
}

bool ThreadState::Wait(std::uint32_t milliseconds) {
    // INFINITE blocks on the condition variable; any other value polls in 1 ms steps. Wait(0)
    // returns Finished() at once, because 0 - 0 >= 0 ends the loop on its first pass.
    if (milliseconds == INFINITE) {
        std::unique_lock lock(m_mutex);
        m_ended.wait(lock, [&] { return m_finished; });
        return true;
    }
    // A finite wait runs on the layer's clock, so a test clock decides when it is over.
    const std::uint64_t start = ProcessMilliseconds();
    for (;;) {
        if (Finished())
            return true;
        if (ProcessMilliseconds() - start >= milliseconds)
            return false;
        Sleep(1);
    }
}

bool ThreadState::Finished() const {
    std::lock_guard lock(m_mutex);
    return m_finished;
}

std::uint32_t ThreadState::ExitCode() const {
    std::lock_guard lock(m_mutex);
    return m_exitCode;
}

} // namespace platform

namespace {

thread_local CWinThread* t_currentThread = nullptr;

} // namespace

// A null handle counts as already signalled.
std::uint32_t WaitForSingleObject(const platform::ThreadHandle& thread,
                                  std::uint32_t milliseconds) {
    if (!thread)
        return WAIT_OBJECT_0;
    return thread->Wait(milliseconds) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

// Until Finish runs, the code read here is STILL_ACTIVE.
BOOL GetExitCodeThread(const platform::ThreadHandle& thread, std::uint32_t* exitCode) {
    if (!thread || !exitCode)
        return FALSE;
    *exitCode = thread->ExitCode();
    return TRUE;
}

CWinThread::CWinThread() = default;

CWinThread::CWinThread(AFX_THREADPROC proc, void* param)
    : m_pfnThreadProc(proc), m_pThreadParams(param) {}

CWinThread::~CWinThread() {
    if (t_currentThread == this)
        t_currentThread = nullptr;
}

// stackSize and security are ignored. The lambda takes its own copy of the gate, so the gate
// outlives the object even when the thread deletes it.
BOOL CWinThread::CreateThread(std::uint32_t createFlags, unsigned, void*) {
    m_hThread = std::make_shared<platform::ThreadState>();
    auto gate = std::make_shared<StartGate>();
    gate->suspended = (createFlags & CREATE_SUSPENDED) != 0;
    m_gate = gate;
    try {
        std::thread([this, gate] { ThreadMain(gate); }).detach();
    } catch (const std::system_error&) {
        return FALSE;
    }
    std::unique_lock lock(gate->mutex);
    gate->changed.wait(lock, [&] { return gate->started; });
    return TRUE;
}

// Returns the previous suspend count as 1 or 0; a second call, or a call on a thread that was not
// suspended, returns 0.
std::uint32_t CWinThread::ResumeThread() {
    // Only a suspended thread is waiting here, so the object is still alive.
    const std::shared_ptr<StartGate> gate = m_gate;
    if (!gate)
        return 0;
    std::lock_guard lock(gate->mutex);
    const std::uint32_t previous = gate->suspended ? 1 : 0;
    gate->suspended = false;
    gate->changed.notify_all();
    return previous;
}

// The queue exists before started is set, so the creator may post to m_nThreadID as soon as
// CreateThread returns. The handle is copied to a local because m_hThread is gone after delete
// this.
void CWinThread::ThreadMain(const std::shared_ptr<StartGate>& gate) {
    platform::EnsureMessageQueue();
    const platform::ThreadHandle handle = m_hThread;
    {
        std::lock_guard lock(gate->mutex);
        // Written under the gate mutex, so the creator reads it safely once its wait on started
        // ends.
        m_nThreadID = platform::GetCurrentThreadId();
        gate->started = true;
        gate->changed.notify_all();
    }
    {
        std::unique_lock lock(gate->mutex);
        gate->changed.wait(lock, [&] { return !gate->suspended; });
    }

    t_currentThread = this;
    int exitCode = 0;
    // A thread procedure takes precedence; with none, InitInstance returning FALSE skips the loop
    // and exits through ExitInstance.
    if (m_pfnThreadProc)
        exitCode = static_cast<int>(m_pfnThreadProc(m_pThreadParams));
    else if (InitInstance())
        exitCode = Run();
    else
        exitCode = ExitInstance();
    // Windows do not outlive their thread (nothing could reach or destroy them later); their
    // destroy handling runs here, while the thread object still exists.
    platform::detail::DestroyThreadWindows();
    t_currentThread = nullptr;

    // After this line no member may be touched; only the local handle and free functions are used.
    if (m_bAutoDelete)
        delete this;
    // From here on the thread counts as ended: posts to it are refused. The last thing it
    // does: whoever sees its handle signalled also sees everything it did.
    platform::detail::CloseCurrentQueue();
    handle->Finish(static_cast<std::uint32_t>(exitCode));
}

// A base CWinThread without a procedure ends at once with m_nQuitCode, which starts at 0.
BOOL CWinThread::InitInstance() {
    return FALSE;
}

int CWinThread::ExitInstance() {
    return m_nQuitCode;
}

// GetMessage returns false on WM_QUIT; its wParam becomes the quit code, so a WM_QUIT with wParam
// 3 makes the default ExitInstance return 3.
int CWinThread::Run() {
    for (;;) {
        platform::MSG msg;
        if (!platform::GetMessage(&msg, platform::kNoWindow, 0, 0)) {
            m_nQuitCode = static_cast<int>(msg.wParam);
            break;
        }
        platform::detail::DispatchLoopMessage(msg);
    }
    return ExitInstance();
}

void CWinThread::AttachToCallingThread() {
    platform::EnsureMessageQueue();
    m_nThreadID = platform::GetCurrentThreadId();
    t_currentThread = this;
}

// Thread messages are looked up with notification code and id 0.
bool CWinThread::DispatchThreadMessage(const platform::MSG& msg) {
    const MessageMap* map = GetMessageMap();
    if (!map)
        return false;
    const MessageMapEntry* entry = map->Find(msg.message, 0, 0);
    if (!entry)
        return false;
    entry->call(this, msg.wParam, msg.lParam);
    return true;
}

// The priority argument is ignored; on failure the object is deleted and null is returned.
CWinThread* AfxBeginThread(AFX_THREADPROC proc, void* param, int, unsigned stackSize,
                           std::uint32_t createFlags, void* security) {
    auto* thread = new CWinThread(proc, param);
    if (!thread->CreateThread(createFlags, stackSize, security)) {
        delete thread;
        return nullptr;
    }
    return thread;
}

CWinThread* AfxGetThread() {
    return t_currentThread;
}

// A message with a window or a task goes to DispatchMessage; a plain thread message goes to the
// calling thread's map, and is dropped when the thread has no CWinThread.
void platform::detail::DispatchLoopMessage(const MSG& msg) {
    if (msg.hwnd != kNoWindow || msg.task) {
        DispatchMessage(msg);
        return;
    }
    if (CWinThread* thread = AfxGetThread())
        thread->DispatchThreadMessage(msg);
}
