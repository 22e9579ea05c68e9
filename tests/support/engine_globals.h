// Saves the engine's globals, and the cable flags it branches on, and restores them when it
// goes, so that no test leaves state behind for the next one.
#pragma once

#include "engine/activitylist.h"
#include "engine/flashlayout.h"
#include "engine/flashprogrammer.h"
#include "engine/progress.h"
#include "engine/startupdir.h"
#include "tests/support/cable_choice_guard.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <string>

namespace testsupport {

// Restores on destruction what the globals held on construction. A flash layout that the
// test left in pFlashLayout (built by BuildFlashLayout, directly or through the code under
// test) is freed first. It changes nothing on construction: the fixture sets what it needs.
class EngineGlobalsGuard {
public:
    EngineGlobalsGuard()
        : m_flashLayout(pFlashLayout), m_debugPc(dwDebugPc), m_flashVersion(nFlashVersion),
          m_blocksProgrammed(bBlocksProgrammed), m_breakpointHit(bBreakpointHit.load()),
          m_programTimeout(bProgramTimeout.load()), m_eraseTimeout(bEraseTimeout.load()),
          m_activityList(pActivityList), m_startupDir(strStartupDir) {
        std::copy(std::begin(aHwBreakpoints), std::end(aHwBreakpoints), m_hwBreakpoints.begin());
    }
    ~EngineGlobalsGuard() {
        if (pFlashLayout != m_flashLayout)
            FreeFlashLayout(pFlashLayout);
        pFlashLayout = m_flashLayout;
        dwDebugPc = m_debugPc;
        nFlashVersion = m_flashVersion;
        bBlocksProgrammed = m_blocksProgrammed;
        bBreakpointHit = m_breakpointHit;
        std::copy(m_hwBreakpoints.begin(), m_hwBreakpoints.end(), std::begin(aHwBreakpoints));
        bProgramTimeout = m_programTimeout;
        bEraseTimeout = m_eraseTimeout;
        pActivityList = m_activityList;
        strStartupDir = m_startupDir;
    }
    EngineGlobalsGuard(const EngineGlobalsGuard&) = delete;
    EngineGlobalsGuard& operator=(const EngineGlobalsGuard&) = delete;

private:
    CFlashLayout* m_flashLayout;
    std::uint32_t m_debugPc;
    std::int32_t m_flashVersion;
    bool m_blocksProgrammed;
    bool m_breakpointHit;
    std::array<CHwBreakpoint, std::size(aHwBreakpoints)> m_hwBreakpoints;
    bool m_programTimeout;
    bool m_eraseTimeout;
    CListBox* m_activityList;
    std::string m_startupDir;
    CableChoiceGuard m_cableChoice;
};

} // namespace testsupport
