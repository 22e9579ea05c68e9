// Test support: puts the scripted target behind one of the three cables, through the real
// target layer and the recording fake libraries (found by name on LD_LIBRARY_PATH), and
// decodes what the engine shifted into a trace of scans.
#pragma once

#include "tests/engine/cables.h"
#include "tests/engine/jtag_model.h"
#include "tests/fakes/fake_control.h"

#include <memory>
#include <string>
#include <vector>

namespace enginetest {

class CableHarness {
public:
    // Sets the cable flags, binds the cable's library once per process, clears the fake's
    // log and script and answers every scan from `target`. The TAP starts in Run-Test/Idle.
    void Select(Cable cable, ScriptedTarget& target);
    // Forgets the calls logged so far.
    void ClearLog();
    // The scans since Select or ClearLog; on the USB cable with FLUSH where the queue was
    // processed.
    std::vector<std::string> Trace() const;
    // The raw calls since Select or ClearLog.
    std::vector<fakes::Call> Calls() const;
    fakes::FakeLibrary& Library() const;
    Cable cable() const { return m_cable; }

private:
    Cable m_cable = Cable::PeParallel;
    std::unique_ptr<TapTracker> m_tap;
};

// The trace without its FLUSH entries.
std::vector<std::string> WithoutFlushes(std::vector<std::string> trace);

} // namespace enginetest
