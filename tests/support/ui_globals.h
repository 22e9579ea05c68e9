// Saves the user interface's globals on top of the engine's, and restores them all.
#pragma once

#include "tests/support/engine_globals.h"
#include "ui/flasherdlg.h"
#include "ui/settings.h"
#include "ui/uithread.h"

#include <cstdint>
#include <utility>

namespace testsupport {

// EngineGlobalsGuard, plus the settings file handle, the main window's flags and the progress
// thread's timing state. The settings file open on construction is set aside (closed to the
// test) and reopened, as it was, on destruction; whatever the test opened is closed then.
// Destroy it only after every progress thread the test started has ended.
class UiGlobalsGuard : public EngineGlobalsGuard {
public:
    UiGlobalsGuard()
        : m_settingsFile(std::exchange(hSettingsFile, platform::File())),
          m_memoryWindowOpen(bMemoryWindowOpen),
          m_startupReset(bStartupReset), m_times{dParseTime,  dEraseTime,  dProgramTime,
                                                 dVerifyTime, dUploadTime, dTotalTime},
          m_timed{bParseTimed, bEraseTimed, bProgramTimed, bVerifyTimed, bUploadTimed},
          m_timedPhases(nTimedPhases), m_operationFinished(bOperationFinished) {}
    ~UiGlobalsGuard() {
        // Under the progress threads' own lock: the last one to end wrote the timing state
        // under it.
        const std::lock_guard lock(TimingStateMutex());
        hSettingsFile.Close();
        hSettingsFile = std::move(m_settingsFile);
        bMemoryWindowOpen = m_memoryWindowOpen;
        bStartupReset = m_startupReset;
        dParseTime = m_times[0];
        dEraseTime = m_times[1];
        dProgramTime = m_times[2];
        dVerifyTime = m_times[3];
        dUploadTime = m_times[4];
        dTotalTime = m_times[5];
        bParseTimed = m_timed[0];
        bEraseTimed = m_timed[1];
        bProgramTimed = m_timed[2];
        bVerifyTimed = m_timed[3];
        bUploadTimed = m_timed[4];
        nTimedPhases = m_timedPhases;
        bOperationFinished = m_operationFinished;
    }
    UiGlobalsGuard(const UiGlobalsGuard&) = delete;
    UiGlobalsGuard& operator=(const UiGlobalsGuard&) = delete;

private:
    platform::File m_settingsFile;
    std::uint8_t m_memoryWindowOpen;
    std::uint8_t m_startupReset;
    double m_times[6];
    std::uint8_t m_timed[5];
    std::int8_t m_timedPhases;
    int m_operationFinished;
};

} // namespace testsupport
