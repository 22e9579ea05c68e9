// Single instructions in debug mode: the CPU scan register images the engine executes for
// register and SPR writes, tlbwe and the SRAM initialisation, and the debug-port wrappers.
#include "tests/engine/engine_fixture.h"

namespace enginetest {
namespace {

using CoreExecution = EngineOnCable;
using Image = ScriptedTarget::Executed;

// Matches the dwDebugPc value the fixture's SetUp installs, so every image below carries it as its
// PC word.
constexpr std::uint32_t kPc = 0x00001000;

// Control 0x400 feeds the data word forward, so ori r3,r3,0 (0x60630000) leaves 0xCAFEF00D in r3.
// The expected trace is one 192-bit scan of six words, the data word first, then PC and
// instruction, followed by IR 0x311 and a one-bit data scan.
TEST_P(CoreExecution, WriteGprFeedsTheValueThroughOri) {
    engine.WriteGpr(3, 0xCAFEF00D);
    EXPECT_EQ(model.executed, (std::vector<Image>{{0xCAFEF00D, kPc, 0x60630000, 0x400}}));
    EXPECT_EQ(model.gpr[3], 0xCAFEF00Du);
    // Only the final IR command differs between cables: 0x0CA on the Macraigor, 0x202 on the
    // others.
    const std::string test = GetParam() == Cable::Macraigor ? "IR10:0CA" : "IR10:202";
    // On() keeps the Flush markers only for the USB cable, so one expectation serves all three
    // cables.
    EXPECT_EQ(Trace(), Expect()
                           .Ir(0x010)
                           .Add(ScanText(false, 192, {0xCAFEF00D, 0, 0, kPc, 0x60630000, 0x400}))
                           .Flush()
                           .Ir(0x311)
                           .Add("DR1:0")
                           .Add(test)
                           .Flush()
                           .On(GetParam()));
}

// Data 0 with control 0 means nothing is fed forward, so ori r30,r30,0 leaves r30 unchanged. The
// value the call returns comes back from the target.
TEST_P(CoreExecution, ReadGprExecutesOriWithoutFeedForwardAndReturnsWordZero) {
    model.gpr[30] = 0x13572468;
    EXPECT_EQ(engine.ReadGpr(30), 0x13572468u);
    EXPECT_EQ(model.executed, (std::vector<Image>{{0, kPc, 0x63DE0000, 0}}));
    EXPECT_EQ(model.gpr[30], 0x13572468u);
}

// SPR 624 takes two images. The first loads r30 by feed-forward. The second runs mtspr with
// control 0. That is why r30 still holds the value afterwards.
TEST_P(CoreExecution, WriteSprOfAMasRegisterGoesThroughR30) {
    engine.WriteSpr(624, 0x10050000);
    EXPECT_EQ(model.executed, (std::vector<Image>{{0x10050000, kPc, 0x63DE0000, 0x400},
                                                  {0, kPc, 0x7FD09BA6, 0}})); // mtspr 624,r30
    EXPECT_EQ(model.spr[624], 0x10050000u);
    EXPECT_EQ(model.gpr[30], 0x10050000u);
}

// One image per SPR, with the value fed forward into mtspr's r15 operand. For example, SPR 400 is
// 0x190; its five-bit halves 0x10 and 0x0C are swapped into field 0x20C, giving 0x7DF063A6.
TEST_P(CoreExecution, WriteSprOfOtherRegistersFeedsR15Forward) {
    model.gpr[15] = 0x0BADF00D;
    engine.WriteSpr(63, 0x40000000);
    engine.WriteSpr(400, 0x00000000);
    engine.WriteSpr(530, 0x00000220);
    EXPECT_EQ(model.executed, (std::vector<Image>{{0x40000000, kPc, 0x7DFF0BA6, 0x400},
                                                  {0x00000000, kPc, 0x7DF063A6, 0x400},
                                                  {0x00000220, kPc, 0x7DF283A6, 0x400}}));
    EXPECT_EQ(model.spr[63], 0x40000000u);
    EXPECT_EQ(model.spr[530], 0x220u);
    EXPECT_EQ(model.gpr[15], 0x0BADF00Du); // r15 is not changed
}

// The 15 SPRs in the first list take the two-image r30 path. The neighbours of each range in the
// second list prove that the selection is by exact number. Writing spr*3 or spr*5 gives every
// register a distinct value.
TEST_P(CoreExecution, EveryListedSprIsWrittenThroughR30) {
    for (std::uint32_t spr : {48u, 515u, 624u, 625u, 626u, 627u, 628u, 629u, 630u, 688u, 689u,
                              1010u, 1012u, 1015u, 1016u}) {
        model.executed.clear();
        engine.WriteSpr(spr, spr * 3);
        ASSERT_EQ(model.executed.size(), 2u) << spr;
        EXPECT_EQ(model.executed[0].instruction, 0x63DE0000u) << spr;
        EXPECT_EQ(model.executed[1].control, 0u) << spr;
        EXPECT_EQ(model.spr[spr], spr * 3) << spr;
    }
    for (std::uint32_t spr : {1u, 8u, 47u, 49u, 514u, 516u, 623u, 631u, 1011u}) {
        model.executed.clear();
        engine.WriteSpr(spr, spr * 5);
        ASSERT_EQ(model.executed.size(), 1u) << spr;
        EXPECT_EQ(model.executed[0].control, 0x400u) << spr;
        EXPECT_EQ(model.spr[spr], spr * 5) << spr;
    }
}

// SPR 624 is set before the tlbwe word 0x7C0007A4 runs. Exactly one TLB write must be recorded.
TEST_P(CoreExecution, ExecuteInstructionRunsTheWordOnceWithNothingFedForward) {
    model.spr[624] = 0x10010000;
    engine.ExecuteInstruction(0x7C0007A4);
    EXPECT_EQ(model.executed, (std::vector<Image>{{0, kPc, 0x7C0007A4, 0}}));
    EXPECT_EQ(model.tlbWrites.size(), 1u);
}

// dwDebugPc is changed after SetUp. Images from both calls must still carry the new value.
TEST_P(CoreExecution, EveryImageCarriesTheDebugPc) {
    dwDebugPc = 0xFFF0AB00;
    engine.WriteGpr(1, 2);
    engine.ExecuteInstruction(0x60000000);
    for (const Image& image : model.executed) {
        EXPECT_EQ(image.pc, 0xFFF0AB00u);
    }
}

// stmw r0,0(r31) (0xBC1F0000) stores all 32 registers, which is 128 bytes. The store count is
// therefore the size divided by 128, rounded down. For example, 0x14000 / 0x80 = 640, while 0x7F
// gives 0 and 0x10040 still gives 512.
TEST_P(CoreExecution, InitSramStoresAllRegistersOnceEvery128Bytes) {
    struct Case {
        std::uint32_t size;
        std::uint32_t stores;
    };
    for (const Case c : {Case{0x10000, 512}, Case{0x14000, 640}, Case{0x30000, 1536}, Case{0x7F, 0},
                         Case{0x80, 1}, Case{0x10040, 512}}) {
        // Both recordings are cleared because each case checks entries from index 0.
        model.stmwBases.clear();
        model.executed.clear();
        target.m_dwSramSize = c.size;
        // The bases start at 0x40000000 whatever this base is.
        target.m_dwSramBase = 0x12340000; // not consulted
        engine.InitSram();
        ASSERT_EQ(model.stmwBases.size(), c.stores) << std::hex << c.size;
        for (std::uint32_t i = 0; i < c.stores; ++i) {
            ASSERT_EQ(model.stmwBases[i], 0x40000000u + 128 * i);
            ASSERT_EQ(model.executed[i], (Image{0x40000000u + 128 * i, kPc, 0xBC1F0000, 0x400}));
        }
        // The last of 512 stores is at 0x40000000 + 128 × 511 = 0x4000FF80.
        if (c.stores == 512) {
            EXPECT_EQ(model.stmwBases.back(), 0x4000FF80u);
        }
    }
}

// Writing all ones to register 48 clears every status bit; it takes a single flushed data scan.
TEST_P(CoreExecution, ClearDebugStatusWritesOnesToDbsr) {
    engine.ClearDebugStatus();
    EXPECT_EQ(model.registerWrites,
              (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{48, 0xFFFFFFFF}}));
    EXPECT_EQ(Trace(), Expect().Ir(0x030).Data(0xFFFFFFFF).Flush().On(GetParam()));
}

// The read of register 49 is flushed before the write. Its 0x00800000 is then ORed with bit 31 to
// give 0x80800000.
TEST_P(CoreExecution, EnableExternalDebugSetsEdmAndKeepsTheOtherBits) {
    model.debugRegisters[49] = 0x00800000;
    engine.EnableExternalDebug();
    EXPECT_EQ(model.registerWrites,
              (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{49, 0x80800000}}));
    EXPECT_EQ(Trace(),
              Expect().Ir(0x231).Data(0).Flush().Ir(0x031).Data(0x80800000).Flush().On(GetParam()));
}

// The status comes from a single flushed IR scan of 0x0CA, with no data scan; 0x2AB fits in ten
// bits.
TEST_P(CoreExecution, GetDebugStatusReturnsTheTenStatusBits) {
    model.statusScript = {0x2AB};
    EXPECT_EQ(engine.GetDebugStatus(), 0x2ABu);
    EXPECT_EQ(Trace(), Expect().Ir(0x0CA).Flush().On(GetParam()));
}

// The reset goes through the cable library's pin calls, with Macraigor and the other cables
// driving the levels in opposite order. No scan traffic is produced.
TEST_P(CoreExecution, ResetPairDrivesTheResetLine) {
    engine.AssertReset();
    engine.ReleaseReset();
    std::vector<fakes::Call> pins;
    if (GetParam() == Cable::Macraigor) {
        pins = harness.Library().Calls("write_pin");
        ASSERT_EQ(pins.size(), 2u);
        EXPECT_EQ(pins[0].args, (std::vector<std::uint64_t>{1, 0})); // level 1, pin 0
        EXPECT_EQ(pins[1].args, (std::vector<std::uint64_t>{0, 0}));
    } else {
        pins = harness.Library().Calls("set_pin_values");
        ASSERT_EQ(pins.size(), 2u);
        EXPECT_EQ(pins[0].args, (std::vector<std::uint64_t>{0, 1}));
        EXPECT_EQ(pins[1].args, (std::vector<std::uint64_t>{1, 1}));
    }
    EXPECT_TRUE(Trace().empty());
}

// Each test runs once for every cable in kAllCables.
INSTANTIATE_TEST_SUITE_P(Cables, CoreExecution, ::testing::ValuesIn(kAllCables), CableTestName);

} // namespace
} // namespace enginetest
