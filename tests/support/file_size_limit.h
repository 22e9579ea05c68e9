// A write that fails as on a full disk, for the tests of paths that must keep a file whole:
// while a FileSizeLimit lives, no regular file of the process can grow beyond the given size.
// A write past it raises SIGXFSZ, which the program ignores from its start (AfxWinMain), so
// that the write fails with EFBIG; a test that does not run the program's start-up ignores
// the signal itself with an IgnoredSignal. Both put back what they changed when they go. They
// apply to every thread of the process, so keep them alive only around the writes under test.
#pragma once

#include <csignal>
#include <sys/resource.h>

namespace testsupport {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &m_saved); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved{};
};

class IgnoredSignal {
public:
    explicit IgnoredSignal(int signal) : m_signal(signal) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(m_signal, &ignore, &m_saved);
    }
    ~IgnoredSignal() { ::sigaction(m_signal, &m_saved, nullptr); }
    IgnoredSignal(const IgnoredSignal&) = delete;
    IgnoredSignal& operator=(const IgnoredSignal&) = delete;

private:
    int m_signal;
    struct sigaction m_saved {};
};

// How the process handles a signal now: SIG_DFL, SIG_IGN or a handler.
inline void (*SignalHandling(int signal))(int) {
    struct sigaction now {};
    ::sigaction(signal, nullptr, &now);
    return now.sa_handler;
}

} // namespace testsupport
