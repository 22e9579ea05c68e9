// Threads: user-interface threads (CWinThread with its own message queue, loop and
// thread-message map), worker threads (AfxBeginThread), thread handles that can be waited
// for, and critical sections.
#pragma once

#include "platform/message.h"
#include "platform/msgmap.h"
#include "platform/thread.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

class CWnd;

inline constexpr std::uint32_t CREATE_SUSPENDED = 0x00000004;
inline constexpr int THREAD_PRIORITY_NORMAL = 0;
inline constexpr std::uint32_t INFINITE = 0xFFFFFFFF;
inline constexpr std::uint32_t WAIT_OBJECT_0 = 0;
inline constexpr std::uint32_t WAIT_TIMEOUT = 0x102;
inline constexpr std::uint32_t STILL_ACTIVE = 0x103;

namespace platform {

// The end of a thread, shared by everyone who holds its handle; it outlives the thread
// object, so a thread that deletes itself can still be waited for.
class ThreadState {
public:
    void Finish(std::uint32_t exitCode);
    // Waits until the thread has ended or the time (milliseconds, INFINITE) has passed on the
    // layer's clock. True when it has ended.
    bool Wait(std::uint32_t milliseconds);
    bool Finished() const;
    std::uint32_t ExitCode() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_finished = false;
    std::uint32_t m_exitCode = STILL_ACTIVE;
};

using ThreadHandle = std::shared_ptr<ThreadState>;

} // namespace platform

std::uint32_t WaitForSingleObject(const platform::ThreadHandle& thread, std::uint32_t milliseconds);
BOOL GetExitCodeThread(const platform::ThreadHandle& thread, std::uint32_t* exitCode);

using AFX_THREADPROC = unsigned (*)(void*);

class CWinThread : public CCmdTarget {
public:
    // A user-interface thread: derive, override InitInstance, map thread messages.
    CWinThread();
    // A worker thread that runs proc(param).
    CWinThread(AFX_THREADPROC proc, void* param);
    ~CWinThread() override;

    // Starts the thread. Returns once the new thread has its message queue (so messages may
    // be posted to m_nThreadID at once); with CREATE_SUSPENDED it then waits for
    // ResumeThread before running.
    BOOL CreateThread(std::uint32_t createFlags = 0, unsigned stackSize = 0,
                      void* security = nullptr);
    std::uint32_t ResumeThread();

    // Runs first in the new thread; TRUE enters the message loop, FALSE ends the thread.
    virtual BOOL InitInstance();
    // Runs last in the thread; returns the thread's exit code.
    virtual int ExitInstance();
    // The message loop: thread messages go to the thread-message map, window messages to
    // their windows, until WM_QUIT.
    virtual int Run();
    // Makes this object the thread object of the calling thread (the application's main
    // thread, which is not started by CreateThread).
    void AttachToCallingThread();
    // Runs one thread message through the map; false when no entry takes it.
    bool DispatchThreadMessage(const platform::MSG& msg);

    platform::ThreadId m_nThreadID = 0;
    platform::ThreadHandle m_hThread;
    // The object deletes itself when its thread ends.
    bool m_bAutoDelete = true;
    CWnd* m_pMainWnd = nullptr;

protected:
    int m_nQuitCode = 0;

private:
    // The start of the thread, shared by the creator and the thread, so that neither touches
    // the other's memory once the object may have deleted itself.
    struct StartGate {
        std::mutex mutex;
        std::condition_variable changed;
        bool started = false;
        bool suspended = false;
    };

    void ThreadMain(const std::shared_ptr<StartGate>& gate);

    AFX_THREADPROC m_pfnThreadProc = nullptr;
    void* m_pThreadParams = nullptr;
    std::shared_ptr<StartGate> m_gate;
};

// Starts a worker thread running proc(param). The object deletes itself when the thread
// ends unless m_bAutoDelete is cleared while it is suspended; its m_hThread stays valid.
CWinThread* AfxBeginThread(AFX_THREADPROC proc, void* param, int priority = THREAD_PRIORITY_NORMAL,
                           unsigned stackSize = 0, std::uint32_t createFlags = 0,
                           void* security = nullptr);
// The user-interface thread object of the calling thread, or null.
CWinThread* AfxGetThread();

// A critical section: one thread at a time between Lock and Unlock.
class CCriticalSection {
public:
    BOOL Lock() {
        m_mutex.lock();
        return TRUE;
    }
    BOOL Unlock() {
        m_mutex.unlock();
        return TRUE;
    }

private:
    std::mutex m_mutex;
};
