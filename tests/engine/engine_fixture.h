// Test support: an engine on one cable with the scripted target behind it, recorded message
// boxes and activity lines, and a manual clock.
#pragma once

#include "engine/activitylist.h"
#include "engine/flashlayout.h"
#include "engine/flashprogrammer.h"
#include "engine/targetdescription.h"
#include "platform/clock.h"
#include "tests/engine/cable_harness.h"
#include "tests/support/activity_capture.h"
#include "tests/support/box_recorder.h"
#include "tests/support/clock_scope.h"
#include "tests/support/engine_globals.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace enginetest {

// Builds an expected trace; Flush() marks where the USB cable processes its queue.
class Expect {
public:
    Expect& Ir(std::uint32_t command) { return Add(ScanText(true, 10, {command})); }
    Expect& Select(std::uint32_t select) { return Add(ScanText(false, 8, {select})); }
    Expect& Data(std::uint32_t value) { return Add(ScanText(false, 32, {value})); }
    Expect& Flush() { return Add(kFlush); }
    Expect& Add(const std::string& entry) {
        m_trace.push_back(entry);
        return *this;
    }
    // Nexus: select, 32-bit data scan, flushed or not.
    Expect& Write(std::uint32_t select, std::uint32_t value, bool flush) {
        Select(select).Data(value);
        return flush ? Flush() : *this;
    }
    Expect& Read(std::uint32_t select) { return Select(select).Data(0).Flush(); }
    // What the cable shows: every FLUSH on USB, none on the other two.
    std::vector<std::string> On(Cable cable) const {
        return cable == Cable::PeUsb ? m_trace : WithoutFlushes(m_trace);
    }

private:
    std::vector<std::string> m_trace;
};

class EngineOnCable : public ::testing::TestWithParam<Cable> {
protected:
    void SetUp() override {
        dwDebugPc = 0x00001000;
        harness.Select(GetParam(), model);
    }
    std::vector<std::string> Trace() const { return harness.Trace(); }

    testsupport::EngineGlobalsGuard globals;
    ScriptedTarget model;
    CableHarness harness;
    CTargetDescription target;
    CFlashProgrammer engine{&target};
    platform::ManualClock clock;
    testsupport::ClockScope clockScope{&clock};
    testsupport::ActivityCapture activity;
    testsupport::BoxRecorder boxes;
};

} // namespace enginetest
