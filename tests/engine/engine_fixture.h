// Test support: an engine on one cable with the scripted target behind it, a recording
// message-box presenter, an activity list and a manual clock.
#pragma once

#include "engine/activitylist.h"
#include "engine/flashlayout.h"
#include "engine/flashprogrammer.h"
#include "engine/targetdescription.h"
#include "platform/clock.h"
#include "platform/listbox.h"
#include "platform/msgbox.h"
#include "tests/engine/cable_harness.h"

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
        m_previousPresenter =
            platform::SetMessageBoxPresenter([this](const platform::MessageBoxRequest& box) {
                boxes.push_back(box);
                return platform::IDOK;
            });
        m_previousClock = platform::SetClock(&clock);
        pActivityList = &activity;
        dwDebugPc = 0x00001000;
        harness.Select(GetParam(), model);
    }
    void TearDown() override {
        pActivityList = nullptr;
        platform::SetClock(m_previousClock);
        platform::SetMessageBoxPresenter(m_previousPresenter);
        FreeFlashLayout(pFlashLayout);
    }
    std::vector<std::string> Trace() const { return harness.Trace(); }
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (int i = 0; i < activity.GetCount(); ++i) {
            lines.push_back(activity.GetText(i));
        }
        return lines;
    }

    ScriptedTarget model;
    CableHarness harness;
    CTargetDescription target;
    CFlashProgrammer engine{&target};
    platform::ManualClock clock;
    CListBox activity;
    std::vector<platform::MessageBoxRequest> boxes;

private:
    platform::MessageBoxPresenter m_previousPresenter;
    platform::Clock* m_previousClock = nullptr;
};

} // namespace enginetest
