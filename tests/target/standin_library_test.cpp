// The stand-in libraries' own promises, called through the bound entry points: port types,
// the exchange queue, result alignment, the reset line and the Macraigor TAP walk.
#include "sim/board.h"
#include "target/debugport.h"
#include "target/pe_backend.h"
#include "tests/target/target_test_support.h"

#include <gtest/gtest.h>

namespace {

// The default IDCODE of the simulated board.
constexpr std::uint32_t kIdcode = 0x0800001D;
constexpr std::uint32_t kDebugModuleInstruction = 0x11;
// A debug-status bit that is set while the reset line is held.
constexpr std::uint32_t kStatusResetHeld = 0x040;

// Each test starts with cleared cable flags, a reset board and zeroed counters, and the PE library
// loaded. TearDown closes the port even in tests that never opened one.
class StandinPe : public ::testing::Test {
protected:
    void SetUp() override {
        target_test::ClearCableFlags();
        vrksim::TheBoard().Reset(vrksim::BoardConfig{});
        vrksim::TheBoard().ResetCounters();
        ASSERT_TRUE(load_unitppcnexus());
    }
    void TearDown() override { ptClosePort(); }

    testsupport::CableChoiceGuard m_cableChoice;
};

// Only port number 1 opens, and only as type 1 (parallel) or type 3 (USB); success is reported as
// 1 and refusal as 0. The cases run one after another with no close in between.
TEST_F(StandinPe, OpensParallelAndUsbPortOneOnly) {
    const struct {
        unsigned type;
        std::uint16_t number;
        std::uint8_t opened;
    } cases[] = {{1, 1, 1}, {3, 1, 1}, {2, 1, 0}, {1, 2, 0}, {3, 0, 0}, {0, 1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ptOpenPort(c.type, c.number), c.opened) << c.type << "," << c.number;
}

// With no port open, an exchange returns 0 and clocks nothing.
TEST_F(StandinPe, ClosedPortClocksNothing) {
    EXPECT_EQ(ptDataExchange16(0x1F, 0, 5), 0);
    EXPECT_EQ(vrksim::TheBoard().Count().tck, 0u);
}

// Each result is left-aligned in 16 bits. With IDCODE 0x0800001D: the 4-bit exchange gives 0xD <<
// 12 = 0xD000, the 12 bits gives 0x001 << 4 = 0x0010, and the 16 bits gives 0x0800. TCK counts
// every bit of all five exchanges: 5+4+4+12+16 = 41.
TEST_F(StandinPe, ExchangeResultsSitInTheTopBits) {
    ASSERT_EQ(ptOpenPort(1, 1), 1);
    ptDataExchange16(0x1F, 0, 5); // Test-Logic-Reset: IDCODE selected
    ptDataExchange16(0x02, 0, 4); // Run-Test/Idle, Select-DR, Capture-DR, Shift-DR
    EXPECT_EQ(ptDataExchange16(0, 0, 4), (kIdcode & 0xF) << 12);
    EXPECT_EQ(ptDataExchange16(0, 0, 12), ((kIdcode >> 4) & 0xFFF) << 4);
    EXPECT_EQ(ptDataExchange16(0, 0, 16), kIdcode >> 16);
    EXPECT_EQ(vrksim::TheBoard().Count().exchanges, 5u);
    EXPECT_EQ(vrksim::TheBoard().Count().tck, 5u + 4u + 4u + 12u + 16u);
    EXPECT_EQ(vrksim::TheBoard().Count().usbTransactions, 0u);
}

// The queue holds 10000 entries and returns positions 0 to 9999; the next queue attempt gets -1.
// Processing sends everything in one USB transaction and empties the queue. Positions outside the
// range read as 0, and after processing the positions start again at 0.
TEST_F(StandinPe, QueueHandlesAndCapacity) {
    ASSERT_EQ(ptOpenPort(3, 1), 1);
    for (std::int32_t i = 0; i < 10000; ++i)
        ASSERT_EQ(ptQueueDataExchange16(0, 0, 1), i);
    EXPECT_EQ(ptQueueDataExchange16(0, 0, 1), -1);
    EXPECT_EQ(ptCheckNumberOfQueuedExchanges(), 10000);
    ptProcessAllQueuedExchanges();
    EXPECT_EQ(ptCheckNumberOfQueuedExchanges(), 0);
    EXPECT_EQ(vrksim::TheBoard().Count().exchanges, 10000u);
    EXPECT_EQ(vrksim::TheBoard().Count().usbTransactions, 1u);
    EXPECT_EQ(ptGetExchange16Result(-1), 0);
    EXPECT_EQ(ptGetExchange16Result(10000), 0);
    EXPECT_EQ(ptQueueDataExchange16(0x1F, 0, 5), 0); // positions start again
}

// A result can be read any number of times until the next queue call, which discards it, so it
// then reads as 0.
TEST_F(StandinPe, ResultsStayReadableUntilTheNextQueue) {
    ASSERT_EQ(ptOpenPort(3, 1), 1);
    ptQueueDataExchange16(0x1F, 0, 5);
    ptQueueDataExchange16(0x02, 0, 4);
    const std::int32_t low = ptQueueDataExchange16(0, 0, 16);
    ptProcessAllQueuedExchanges();
    EXPECT_EQ(ptGetExchange16Result(low), kIdcode & 0xFFFF);
    EXPECT_EQ(ptGetExchange16Result(low), kIdcode & 0xFFFF);
    ptQueueDataExchange16(0, 0, 16);
    EXPECT_EQ(ptGetExchange16Result(low), 0);
}

// The debug port drives the reset line through the cable's pins, and the simulated status bit
// follows it while held and after release.
TEST_F(StandinPe, ResetLineFollowsSetPinValues) {
    ASSERT_EQ(ptOpenPort(1, 1), 1);
    SelectCable(Cable::PeParallel);
    ptDataExchange16(0x6A, 0, 8);
    const std::uint32_t debugModule = kDebugModuleInstruction;
    pe_shift_ir(5, &debugModule, true);
    CDebugPort port;
    port.AssertReset();
    EXPECT_NE(port.ReadDebugStatus() & kStatusResetHeld, 0u);
    port.ReleaseReset();
    EXPECT_EQ(port.ReadDebugStatus() & kStatusResetHeld, 0u);
}

// The counters are cleared after jtagio_open, so the open's own traffic is not counted.
class StandinWiggler : public ::testing::Test {
protected:
    void SetUp() override {
        target_test::ClearCableFlags();
        vrksim::TheBoard().Reset(vrksim::BoardConfig{});
        target_test::EnvOverride folder("MACRAIGOR_PATH", std::nullopt);
        target_test::EnvOverride dll("MACRAIGOR_DLL", std::nullopt);
        jtagio_open(1, 1);
        ASSERT_EQ(bJtagError, 0);
        vrksim::TheBoard().ResetCounters();
    }
};

// Assembles four bytes little-endian: bytes[0] is the least significant.
std::uint32_t Word(const std::uint8_t* bytes) {
    return bytes[0] | (std::uint32_t{bytes[1]} << 8) | (std::uint32_t{bytes[2]} << 16) |
           (std::uint32_t{bytes[3]} << 24);
}

// The clock counts run as follows. Test-Logic-Reset to Pause-DR takes 5 clocks, and 3 more reach
// Run-Test/Idle, making 8. A move to the current state costs nothing. The move back to
// Test-Logic-Reset costs 5 clocks, giving 13.
TEST_F(StandinWiggler, StateMovesFollowTheShortestTmsPaths) {
    jtagio_state_move(JTAG_STATE_PAUSE_DR); // TLR -> RTI -> Sel-DR -> Cap-DR -> Exit1 -> Pause
    EXPECT_EQ(vrksim::TheBoard().Count().tck, 5u);
    jtagio_state_move(JTAG_STATE_RUN_TEST_IDLE); // Exit2-DR, Update-DR, RTI
    EXPECT_EQ(vrksim::TheBoard().Count().tck, 8u);
    jtagio_state_move(JTAG_STATE_RUN_TEST_IDLE);
    EXPECT_EQ(vrksim::TheBoard().Count().tck, 8u);
    jtagio_state_move(JTAG_STATE_TEST_LOGIC_RESET);
    EXPECT_EQ(vrksim::TheBoard().Count().tck, 13u);
}

// The 32 bits shifted in carry the IDCODE, and Word reads it in order. The second, 12-bit scan
// gets back what the first shifted out. out[0] 0xA5 returns whole in in[0], and the low nibble of
// out[1] 0x5A returns as 0x0A in in[1].
TEST_F(StandinWiggler, ScanCapturesTheIdcodeAndEndsWhereAsked) {
    jtagio_state_move(JTAG_STATE_RUN_TEST_IDLE);
    std::uint8_t out[4] = {0xA5, 0x5A, 0x00, 0x00};
    std::uint8_t in[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    jtagio_scan_io(1, 32, out, in, JTAG_STATE_PAUSE_DR);
    EXPECT_EQ(Word(in), kIdcode);
    EXPECT_EQ(vrksim::TheBoard().Count().scans, 1u);
    // From Pause-DR the next data scan resumes shifting through Exit2-DR, with no new capture:
    // it reads back the bits the first scan shifted in.
    jtagio_scan_io(1, 12, out, in, JTAG_STATE_RUN_TEST_IDLE);
    EXPECT_EQ(in[0], 0xA5);
    EXPECT_EQ(in[1], 0x0A);
    EXPECT_EQ(vrksim::TheBoard().Count().scans, 2u);
}

} // namespace
