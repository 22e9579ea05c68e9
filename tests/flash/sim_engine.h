// Test support for the flash operations end to end: the engine on one of the three cables,
// bound by name to the stand-in cable libraries (LD_LIBRARY_PATH), the simulated board behind
// them, identified and connected as the main window does it.
#pragma once

#include "engine/flashlayout.h"
#include "engine/flashprogrammer.h"
#include "engine/targetdescription.h"
#include "sim/board.h"
#include "tests/engine/cables.h"
#include "tests/support/activity_capture.h"
#include "tests/support/box_recorder.h"
#include "tests/support/engine_globals.h"

#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace flashtest {

using enginetest::Cable;

// Sets the cable flags and opens the cable through the engine, as the main window does.
void OpenCable(CFlashProgrammer& engine, Cable cable);
// Frees the layout, closes the P&E port when one is open and clears the cable flags.
void CloseCable();
// The identification sequence and connect: TAP walk, IDCODE, layout for its part code, marks
// cleared, Connect. Returns Connect's result.
std::int32_t Identify(CFlashProgrammer& engine);

// Physical memory of the board, read behind the tool's back.
std::vector<std::uint8_t> BoardMemory(std::uint32_t address, std::uint32_t count);

// The board reset to a configuration, the engine connected over a cable (P&E parallel unless
// a derived fixture says otherwise), the start-up folder at the built flash algorithms;
// message boxes and activity lines recorded.
class SimEngineBase : public ::testing::Test {
protected:
    virtual Cable SelectedCable() const { return Cable::PeParallel; }
    void SetUp() override { Start(vrksim::BoardConfig{}); }
    void TearDown() override;
    // (Re)starts with another board.
    void Start(const vrksim::BoardConfig& config);
    // Connects again, as Reset CPU does (layout rebuilt, marks cleared).
    void Reconnect();
    // Uses one of the test-algorithm folders ("0x500", "never-exits", ...).
    void UseTestAlgorithms(const std::string& folder);
    void UseRealAlgorithms();

    testsupport::EngineGlobalsGuard globals;
    CTargetDescription target;
    CFlashProgrammer engine{&target};
    testsupport::BoxRecorder boxes;
    testsupport::ActivityCapture activity;

private:
    void UseAlgorithmsFrom(const std::filesystem::path& folder);

    std::filesystem::path m_algorithmCopy;
};

// The same, once per cable.
class SimEngineTest : public SimEngineBase, public ::testing::WithParamInterface<Cable> {
protected:
    Cable SelectedCable() const override { return GetParam(); }
};

} // namespace flashtest
