// Faults scheduled by the board file: the configuration's faults take effect once a number of
// TCK have been clocked since power-on, in the middle of whatever the cable is doing then.
#include "tests/sim/jtag_driver.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

using simtest::JtagDriver;
using vrksim::Board;
using vrksim::BoardConfig;
using vrksim::Fault;

constexpr std::uint32_t kIdcode = 0x0800001D; // VRK8124, version 0

BoardConfig Scheduled(Fault fault, std::uint64_t afterTck) {
    BoardConfig config;
    config.faults = static_cast<std::uint32_t>(fault);
    config.faultsAfterTck = afterTck;
    return config;
}

class FaultSchedule : public ::testing::Test {
protected:
    Board board;
    JtagDriver jtag{board};
};

TEST_F(FaultSchedule, FaultsTakeEffectOnTheClockAfterTheLastHealthyOne) {
    board.Reset(Scheduled(Fault::TdoStuckLow, 50));
    for (int clock = 1; clock <= 50; ++clock) {
        ASSERT_TRUE(board.Clock(false, false)) << clock; // Run-Test/Idle: the pull-up
        EXPECT_EQ(board.Faults(), 0u) << clock;
    }
    EXPECT_FALSE(board.Clock(false, false));
    EXPECT_EQ(board.Faults(), static_cast<std::uint32_t>(Fault::TdoStuckLow));
    EXPECT_EQ(jtag.ReadIdcode(), 0u);
}

TEST_F(FaultSchedule, ACableLostInTheMiddleOfAScan) {
    // Six clocks to idle, eleven for the 5-bit IDCODE instruction, three into Shift-DR: the
    // eight low bits of the IDCODE still come through, the rest read as the stuck line.
    board.Reset(Scheduled(Fault::TdoStuckHigh, 6 + 11 + 3 + 8));
    jtag.ResetTap();
    jtag.ShiftIr(0x01, 5);
    ASSERT_EQ(board.Count().tck, 17u);
    EXPECT_EQ(jtag.ShiftDr(0, 32), (kIdcode & 0xFF) | 0xFFFFFF00);
    EXPECT_EQ(jtag.ReadIdcode(), 0xFFFFFFFFu);
}

TEST_F(FaultSchedule, BeforeItsClocksTheBoardIsHealthy) {
    board.Reset(Scheduled(Fault::TdoStuckHigh, 1000));
    jtag.ResetTap();
    EXPECT_EQ(jtag.ReadIdcode(), kIdcode);
    board.ResetCounters(); // counters are the tests'; the schedule counts from power-on
    jtag.Idle(1000);
    EXPECT_EQ(jtag.ReadIdcode(), 0xFFFFFFFFu);
}

TEST_F(FaultSchedule, ResetStartsTheScheduleAgain) {
    const BoardConfig config = Scheduled(Fault::TdoStuckLow, 100);
    board.Reset(config);
    jtag.Idle(200);
    ASSERT_NE(board.Faults(), 0u);
    board.Reset(config);
    EXPECT_EQ(board.Faults(), 0u);
    jtag.ResetTap();
    EXPECT_EQ(jtag.ReadIdcode(), kIdcode);
}

TEST_F(FaultSchedule, SetFaultsReplacesTheSchedule) {
    board.Reset(Scheduled(Fault::TdoStuckLow, 10));
    board.SetFaults(0);
    jtag.Idle(20);
    EXPECT_EQ(board.Faults(), 0u);
    jtag.ResetTap();
    EXPECT_EQ(jtag.ReadIdcode(), kIdcode);
}

TEST_F(FaultSchedule, ZeroClocksMeansFromPowerOn) {
    board.Reset(Scheduled(Fault::TdoStuckLow, 0));
    EXPECT_EQ(board.Faults(), static_cast<std::uint32_t>(Fault::TdoStuckLow));
}

TEST_F(FaultSchedule, ResetLineIsCutOnceTheCableIsLost) {
    board.Reset(Scheduled(Fault::TdoStuckHigh, 20));
    jtag.ResetTap();
    jtag.SelectDebugModule(); // 17 clocks
    jtag.Idle(5);
    ASSERT_EQ(board.Faults(), static_cast<std::uint32_t>(Fault::TdoStuckHigh));
    board.SetReset(true); // does not reach the board
    board.SetFaults(0);
    EXPECT_EQ(jtag.Status() & 0x040, 0u); // reset line not held
}

// ScheduleFaults counts from the call, whatever has been clocked since power-on.
TEST_F(FaultSchedule, ScheduledFromNowTakeEffectAfterTheirClocks) {
    board.Reset(BoardConfig{});
    jtag.ResetTap();
    jtag.Idle(1000);
    board.ScheduleFaults(static_cast<std::uint32_t>(Fault::TdoStuckLow), 30);
    for (int clock = 1; clock <= 30; ++clock) {
        ASSERT_TRUE(board.Clock(false, false)) << clock;
        EXPECT_EQ(board.Faults(), 0u) << clock;
    }
    EXPECT_FALSE(board.Clock(false, false));
    EXPECT_EQ(board.Faults(), static_cast<std::uint32_t>(Fault::TdoStuckLow));
}

TEST_F(FaultSchedule, ScheduledFromNowWithNoClocksTakeEffectAtOnce) {
    board.Reset(BoardConfig{});
    board.ScheduleFaults(static_cast<std::uint32_t>(Fault::TdoStuckHigh), 0);
    EXPECT_EQ(board.Faults(), static_cast<std::uint32_t>(Fault::TdoStuckHigh));
    EXPECT_EQ(jtag.ReadIdcode(), 0xFFFFFFFFu);
}

// A schedule from now replaces the pending one (the board file's too); until its clock the
// faults in effect stay; SetFaults drops it.
TEST_F(FaultSchedule, ScheduleFromNowReplacesThePendingOneAndKeepsTheFaultsInEffect) {
    board.Reset(Scheduled(Fault::TdoStuckLow, 10));
    board.ScheduleFaults(static_cast<std::uint32_t>(Fault::TdoStuckHigh), 50);
    jtag.Idle(50);
    EXPECT_EQ(board.Faults(), 0u);
    jtag.Idle(1);
    EXPECT_EQ(board.Faults(), static_cast<std::uint32_t>(Fault::TdoStuckHigh));

    board.SetFaults(static_cast<std::uint32_t>(Fault::EraseFails));
    board.ScheduleFaults(static_cast<std::uint32_t>(Fault::TdoStuckLow), 20);
    jtag.Idle(20);
    EXPECT_EQ(board.Faults(), static_cast<std::uint32_t>(Fault::EraseFails));
    board.SetFaults(0);
    jtag.Idle(20);
    EXPECT_EQ(board.Faults(), 0u);
    jtag.ResetTap();
    EXPECT_EQ(jtag.ReadIdcode(), kIdcode);
}

TEST(FaultScheduleFile, TheBoardFileSchedulesItsFaults) {
    const std::string path =
        ::testing::TempDir() + "vrksim_schedule_" + std::to_string(::getpid()) + ".txt";
    std::ofstream(path) << "faults = tdo_stuck_low\nfaults_after_tck = 100\n";
    setenv("VRKSIM_BOARD", path.c_str(), 1);
    Board board;
    std::string error;
    const bool read = board.ResetFromEnvironment(&error);
    unsetenv("VRKSIM_BOARD");
    std::remove(path.c_str());
    ASSERT_TRUE(read) << error;
    JtagDriver jtag(board);
    jtag.ResetTap();
    EXPECT_EQ(jtag.ReadIdcode(), kIdcode);
    jtag.Idle(100);
    EXPECT_EQ(board.Faults(), static_cast<std::uint32_t>(Fault::TdoStuckLow));
    EXPECT_EQ(jtag.ReadIdcode(), 0u);
}

} // namespace
