// Test support for the engine against the simulated board: the engine, its target description
// and the test guards, with the main window's cable opening and identification.
#pragma once

#include "engine/flashprogrammer.h"
#include "engine/identification.h"
#include "engine/targetdescription.h"
#include "platform/clock.h"
#include "target/cable.h"
#include "tests/support/activity_capture.h"
#include "tests/support/box_recorder.h"
#include "tests/support/clock_scope.h"
#include "tests/support/engine_globals.h"

#include <cstdint>

namespace enginetest {

class BoardFixture {
protected:
    void Open(Cable cable) {
        SelectCable(cable);
        OpenSelectedCable(engine);
    }

    // The main window's identification: TAP walk, IDCODE, layout by the IDCODE alone (101
    // for an unknown one), marks cleared, connect.
    std::int32_t Identify() { return IdentifyAndConnect(engine, &idcode); }

    testsupport::EngineGlobalsGuard globals;
    CTargetDescription target;
    CFlashProgrammer engine{&target};
    platform::ManualClock clock;
    testsupport::ClockScope clockScope{&clock};
    testsupport::ActivityCapture activity;
    testsupport::BoxRecorder boxes;
    std::uint32_t idcode = 0;
};

} // namespace enginetest
