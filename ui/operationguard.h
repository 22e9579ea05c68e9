// Marks a piece of work (an identification, an operation) as running for as long as the guard
// lives. A window whose handler may show a box without an owner stays enabled meanwhile, so a
// second click can arrive inside the first one's handling: the second guard sees the work
// running and its handler returns without starting anything.
#pragma once

class OperationGuard {
public:
    explicit OperationGuard(bool& running) : m_running(running), m_entered(!running) {
        m_running = true;
    }
    ~OperationGuard() {
        if (m_entered)
            m_running = false;
    }
    OperationGuard(const OperationGuard&) = delete;
    OperationGuard& operator=(const OperationGuard&) = delete;

    // False when the work was already running: the caller returns at once.
    bool Entered() const { return m_entered; }

private:
    bool& m_running;
    bool m_entered;
};
