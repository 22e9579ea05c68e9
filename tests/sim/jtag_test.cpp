// The board's JTAG side, driven through TMS/TDI clocks only: TAP, chip instruction register,
// IDCODEs, debug-module commands and registers, reset with the debug request.
#include "tests/sim/jtag_driver.h"

#include <gtest/gtest.h>
#include <mutex>
#include <ostream>
#include <thread>

namespace {

using simtest::JtagDriver;
using vrksim::Board;
using vrksim::BoardConfig;

class JtagTest : public ::testing::Test {
protected:
    Board board;
    JtagDriver jtag{board};
    void SetUp() override { jtag.ResetTap(); }
};

struct PartId {
    std::uint16_t part;
    std::uint8_t revision;
    std::uint32_t idcode;
};
void PrintTo(const PartId& c, std::ostream* os) {
    *os << "VRK" << std::hex << c.part << " rev " << std::dec << unsigned{c.revision};
}

class IdcodeTest : public ::testing::TestWithParam<PartId> {};

TEST_P(IdcodeTest, EachPartAnswersWithItsIdcode) {
    Board board;
    BoardConfig config;
    config.partNumber = GetParam().part;
    config.revision = GetParam().revision;
    board.Reset(config);
    JtagDriver jtag(board);
    jtag.ResetTap();
    EXPECT_EQ(jtag.ReadIdcode(), GetParam().idcode);
}

INSTANTIATE_TEST_SUITE_P(
    Parts, IdcodeTest,
    ::testing::Values(PartId{0x8124, 0, 0x0800001D}, PartId{0x8123, 0, 0x0802301D},
                      PartId{0x8114, 1, 0x0811401D}, PartId{0x8135, 0, 0x0813501D},
                      PartId{0x8137, 0x10, 0x0813501D}, PartId{0x8136, 0, 0x0813601D},
                      PartId{0x8112, 0, 0x0811201D}, PartId{0x8113, 0, 0x0801401D},
                      PartId{0x8131, 0, 0x0813101D}));

TEST_F(JtagTest, IdcodeCarriesTheVersionFieldOrTheOverride) {
    BoardConfig config;
    config.idcodeVersion = 2;
    board.Reset(config);
    jtag.ResetTap();
    EXPECT_EQ(jtag.ReadIdcode(), 0x2800001Du);
    config.idcode = 0x12345678;
    board.Reset(config);
    jtag.ResetTap();
    EXPECT_EQ(jtag.ReadIdcode(), 0x12345678u);
}

TEST_F(JtagTest, TestLogicResetSelectsIdcode) {
    // After Test-Logic-Reset the data path holds the IDCODE without any instruction scan.
    EXPECT_EQ(jtag.ShiftDr(0, 32), 0x0800001Du);
}

TEST_F(JtagTest, InstructionScanCapturesBinary01) {
    EXPECT_EQ(jtag.ShiftIr(0x1F, 5), 0x01u);
    EXPECT_EQ(jtag.ShiftDr(0, 1), 0u); // BYPASS is one bit of 0
    // Bypass passes TDI through one clock late.
    EXPECT_EQ(jtag.ShiftDr(0x5, 4), 0xAu);
}

TEST_F(JtagTest, PauseAndResumeKeepsTheShift) {
    jtag.ShiftIr(0x01, 5);
    // Shift 16 bits, pause, shift 16 more: the IDCODE comes out whole.
    board.Clock(true, false);  // Select-DR
    board.Clock(false, false); // Capture-DR
    board.Clock(false, false); // Shift-DR
    std::uint32_t id = 0;
    for (int i = 0; i < 16; ++i) {
        id |= std::uint32_t{board.Clock(i == 15, false)} << i;
    }
    board.Clock(false, false); // Pause-DR
    board.Clock(true, false);  // Exit2-DR
    board.Clock(false, false); // Shift-DR
    for (int i = 16; i < 32; ++i) {
        id |= std::uint32_t{board.Clock(i == 31, false)} << i;
    }
    board.Clock(true, false);
    board.Clock(false, false);
    EXPECT_EQ(id, 0x0800001Du);
}

// TMS from Run-Test/Idle to each of the sixteen states.
struct TapPath {
    const char* state;
    const char* tms;
};
void PrintTo(const TapPath& c, std::ostream* os) {
    *os << c.state;
}

class TapStateTest : public JtagTest, public ::testing::WithParamInterface<TapPath> {};

TEST_P(TapStateTest, FiveClocksWithTmsHighReachTestLogicResetAndIdcode) {
    // The debug module owns the instruction path and a bypass read is selected, so the walk
    // below updates only debug-module registers; only Test-Logic-Reset brings IDCODE back.
    jtag.SelectDebugModule();
    jtag.Command(0x211);
    EXPECT_EQ(jtag.ShiftDr(0, 32), 0u);
    for (const char* t = GetParam().tms; *t != '\0'; ++t) {
        board.Clock(*t == '1', false);
    }
    for (int i = 0; i < 5; ++i) {
        board.Clock(true, false);
    }
    board.Clock(false, false); // Run-Test/Idle
    EXPECT_EQ(jtag.ShiftDr(0, 32), 0x0800001Du) << GetParam().state;
}

INSTANTIATE_TEST_SUITE_P(
    AllStates, TapStateTest,
    ::testing::Values(TapPath{"TestLogicReset", "111"}, TapPath{"RunTestIdle", ""},
                      TapPath{"SelectDr", "1"}, TapPath{"CaptureDr", "10"},
                      TapPath{"ShiftDr", "100"}, TapPath{"Exit1Dr", "101"},
                      TapPath{"PauseDr", "1010"}, TapPath{"Exit2Dr", "10101"},
                      TapPath{"UpdateDr", "1011"}, TapPath{"SelectIr", "11"},
                      TapPath{"CaptureIr", "110"}, TapPath{"ShiftIr", "1100"},
                      TapPath{"Exit1Ir", "1101"}, TapPath{"PauseIr", "11010"},
                      TapPath{"Exit2Ir", "110101"}, TapPath{"UpdateIr", "11011"}),
    [](const ::testing::TestParamInfo<TapPath>& param) { return std::string(param.param.state); });

TEST_F(JtagTest, InstructionScanSplitByPauseIrLoadsAtUpdateIr) {
    const auto clocks = [this](const char* tms, std::uint32_t tdi = 0) {
        for (unsigned i = 0; tms[i] != '\0'; ++i) {
            board.Clock(tms[i] == '1', ((tdi >> i) & 1) != 0);
        }
    };
    jtag.ShiftIr(0x1F, 5); // BYPASS
    clocks("1100");        // Shift-IR
    clocks("001", 0x1);    // three bits of IDCODE (00001), the third into Exit1-IR
    clocks("00");          // Pause-IR, stay
    clocks("10");          // Exit2-IR, back to Shift-IR
    clocks("01");          // the last two bits, into Exit1-IR
    clocks("10");          // Update-IR, Run-Test/Idle
    EXPECT_EQ(jtag.ShiftDr(0, 32), 0x0800001Du);
}

TEST_F(JtagTest, ToolTapWalkEndsInRunTestIdleFromResetOrIdle) {
    // TMS 0x6A, bit 0 first: through Capture-DR, Pause-DR and Update-DR back to idle.
    const auto walk = [this] {
        for (int i = 0; i < 8; ++i) {
            board.Clock(((0x6A >> i) & 1) != 0, false);
        }
    };
    for (int i = 0; i < 5; ++i) {
        board.Clock(true, false); // Test-Logic-Reset
    }
    walk();
    EXPECT_EQ(jtag.ReadIdcode(), 0x0800001Du);
    walk(); // from Run-Test/Idle
    EXPECT_EQ(jtag.ReadIdcode(), 0x0800001Du);
}

TEST_F(JtagTest, DebugModuleStatusBits) {
    jtag.SelectDebugModule();
    const std::uint32_t running = jtag.Status();
    EXPECT_EQ(running & 0x3, 0x1u);
    EXPECT_EQ(running & 0x200, 0x200u);
    EXPECT_EQ(running & 0x008, 0u);
    board.SetReset(true);
    const std::uint32_t held = jtag.Status();
    EXPECT_EQ(held & 0x040, 0x040u);
    EXPECT_EQ(held & 0x020, 0x020u);
    board.SetReset(false);
    EXPECT_EQ(jtag.Status() & 0x040, 0u);
}

TEST_F(JtagTest, ResetWithDebugRequestHaltsAtTheResetVector) {
    jtag.SelectDebugModule();
    EXPECT_FALSE(jtag.InDebugMode());
    jtag.ResetIntoDebugMode();
    EXPECT_TRUE(jtag.InDebugMode());
    EXPECT_EQ(jtag.Status() & 0x128, 0x028u); // halted, debug mode, no error
    EXPECT_EQ(jtag.ReadCpuScan()[3], 0xFFFFFFFCu);
    EXPECT_EQ(jtag.ReadRegister(0x12), 4u);
}

TEST_F(JtagTest, ResetClearsTheCoreTheDebugRegistersAndTheFlashLocksButKeepsSram) {
    jtag.SelectDebugModule();
    jtag.ResetIntoDebugMode();
    const std::uint32_t pc = jtag.ReadCpuScan()[3] & ~0xFFu;
    jtag.Execute(0x60630000, pc, 0x12345678, true); // ori r3,r3,0
    jtag.WriteRegister(0x31, 0x80800000);
    jtag.WriteRegister(0x20, 0x40001000);
    jtag.Execute(0x00000000, pc); // unknown: the error bit
    EXPECT_NE(jtag.Status() & 0x100, 0u);
    const std::uint8_t sram[] = {1, 2, 3, 4};
    ASSERT_TRUE(board.WriteMemory(0x40000000, sram));
    // Unlock the low blocks through Nexus.
    jtag.NexusWriteRwd(0xC3F88004, 0xD0000004, 0x1111A1A1);
    jtag.NexusWriteRwd(0xC3F88004, 0xD0000004, 0);
    EXPECT_EQ(jtag.NexusReadRwd(0xC3F88004, 0x90000004), 0x80u);

    jtag.ResetIntoDebugMode();
    EXPECT_EQ(jtag.Status() & 0x100, 0u);
    EXPECT_EQ(jtag.ReadCpuScan()[3], 0xFFFFFFFCu);
    EXPECT_EQ(jtag.ReadRegister(0x31), 0u);
    EXPECT_EQ(jtag.ReadRegister(0x20), 0u);
    EXPECT_EQ(jtag.ReadRegister(0x30), 0u);
    EXPECT_EQ(jtag.Execute(0x60630000, pc), 0u);                       // r3 cleared
    EXPECT_EQ(jtag.NexusReadRwd(0xC3F88004, 0x90000004), 0x3F001300u); // locks set again
    std::uint8_t kept[4] = {};
    ASSERT_TRUE(board.ReadMemory(0x40000000, kept));
    EXPECT_EQ(kept[3], 4);
    // TLB1 is empty again: a load of SRAM misses.
    jtag.Execute(0x83FE0000, pc, 0x40000000, true); // lwz r31,0(r30), base fed forward
    EXPECT_NE(jtag.Status() & 0x100, 0u);
}

TEST_F(JtagTest, ResetWithoutDebugRequestRunsAway) {
    jtag.SelectDebugModule();
    board.SetReset(true);
    board.SetReset(false);
    jtag.Idle(100);
    EXPECT_FALSE(jtag.InDebugMode());
}

TEST_F(JtagTest, GoWithExitLeavesDebugModeUnlessRequested) {
    jtag.SelectDebugModule();
    jtag.ResetIntoDebugMode();
    jtag.WriteRegister(0x12, 5); // debug request still set: the core stays
    jtag.Resume(0x40000000);
    EXPECT_TRUE(jtag.InDebugMode());
    jtag.WriteRegister(0x12, 4);
    jtag.Resume(0x40000000);
    EXPECT_FALSE(jtag.InDebugMode());
}

TEST_F(JtagTest, FiveBitScanReachesTheChipWhileTheDebugModuleOwnsThePath) {
    jtag.SelectDebugModule();
    jtag.ResetIntoDebugMode();
    EXPECT_EQ(jtag.ReadIdcode(), 0x0800001Du); // a 5-bit IDCODE, then its 32-bit register
    jtag.SelectDebugModule();
    EXPECT_TRUE(jtag.InDebugMode());
    // Test-Logic-Reset hands the path back to the chip, IDCODE selected.
    jtag.ResetTap();
    EXPECT_EQ(jtag.ShiftDr(0, 32), 0x0800001Du);
}

TEST_F(JtagTest, JtagIdRegisterAndUnknownSelects) {
    jtag.SelectDebugModule();
    EXPECT_EQ(jtag.ReadRegister(0x02), 0x0800001Du);
    jtag.Command(0x211); // no register: one bit
    EXPECT_EQ(jtag.ShiftDr(0x6, 3), 0x4u);
    jtag.Command(0x27F);
    EXPECT_EQ(jtag.ShiftDr(0x1, 2), 0x2u);
}

TEST_F(JtagTest, CpuScanRegisterRoundTripsAll192Bits) {
    jtag.SelectDebugModule();
    jtag.ResetIntoDebugMode();
    const simtest::Words6 image{0x11111111, 0x22222222, 0x33333333,
                                0x44444444, 0x55555555, 0x66666666};
    jtag.WriteCpuScan(image);
    EXPECT_EQ(jtag.ReadCpuScan(), image);
}

TEST_F(JtagTest, DebugRegistersReadBack) {
    jtag.SelectDebugModule();
    jtag.ResetIntoDebugMode();
    for (std::uint32_t select : {0x20u, 0x21u, 0x22u, 0x23u}) {
        jtag.WriteRegister(select, 0x40001000 + select * 4);
        EXPECT_EQ(jtag.ReadRegister(select), 0x40001000 + select * 4);
    }
    jtag.WriteRegister(0x31, 0x80800000);
    EXPECT_EQ(jtag.ReadRegister(0x31), 0x80800000u);
}

TEST_F(JtagTest, CountersCountClocksAndInstructions) {
    jtag.SelectDebugModule();
    jtag.ResetIntoDebugMode();
    board.ResetCounters();
    jtag.ShiftDr(0, 32); // Select, Capture, Shift: 3; 32 bits; Update, idle: 2
    EXPECT_EQ(board.Count().tck, 37u);
    // Command scans take 16 clocks: write the scan register (16 + 197), go (16 + 6), read it
    // back (16 + 197).
    jtag.Execute(0x60000000, 0xFFFFFF00);
    EXPECT_EQ(board.Count().tck, 37u + 448u);
    EXPECT_EQ(board.Count().instructions, 1u); // halted: only the one executed by go
    board.SetFaults(static_cast<std::uint32_t>(vrksim::Fault::TdoStuckLow));
    jtag.Idle(10); // an unplugged cable still clocks
    EXPECT_EQ(board.Count().tck, 37u + 448u + 10u);
}

TEST_F(JtagTest, TwoThreadsTakingTheMutexPerScanSequenceNeverMixTheirScans) {
    jtag.SelectDebugModule();
    jtag.ResetIntoDebugMode();
    jtag.WriteRegister(0x20, 0x40001168);
    int badIds = 0;
    int badIacs = 0;
    std::thread other([&] {
        JtagDriver mine(board);
        for (int i = 0; i < 500; ++i) {
            std::lock_guard lock(board.Mutex());
            mine.SelectDebugModule();
            badIacs += mine.ReadRegister(0x20) != 0x40001168 ? 1 : 0;
        }
    });
    for (int i = 0; i < 500; ++i) {
        std::lock_guard lock(board.Mutex());
        badIds += jtag.ReadIdcode() != 0x0800001D ? 1 : 0;
    }
    other.join();
    EXPECT_EQ(badIds, 0);
    EXPECT_EQ(badIacs, 0);
}

} // namespace
