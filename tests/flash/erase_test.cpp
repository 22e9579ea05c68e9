// Erase and blank check against the scripted target: parameter words, results, the
// known-blank marks, the VRK8124's last high block, load failures and time-outs.
#include "engine/startupdir.h"
#include "fake_engine.h"
#include "test_clock.h"
#include "tests/support/clock_scope.h"

#include <ostream>

namespace flashtest {
namespace {

// The fixture's SetUp gives each test a VRK8124 at flash version 0x10, a complete algorithm folder
// and cleared timeout flags.
class EraseTest : public FakeEngineTest {};

// Words 0 to 2 carry the low, mid and high masks, and word 3 stays 0. Each space's marks equal its
// mask because every set bit names an existing block, so 0x21 marks low blocks 0 and 5.
TEST_F(EraseTest, PassesTheMasksAndMarksTheErasedBlocks) {
    EXPECT_EQ(engine.EraseBlocks(0x21, 0x2, 0x801, false), ALG_OK);
    ASSERT_EQ(model.runs.size(), 1u);
    const AlgorithmRun& run = model.runs[0];
    EXPECT_EQ(run.word[0], 0x21u);
    EXPECT_EQ(run.word[1], 0x2u);
    EXPECT_EQ(run.word[2], 0x801u);
    EXPECT_EQ(run.word[3], 0u);
    EXPECT_EQ(run.stack, ALGORITHM_STACK);
    EXPECT_EQ(Marks(pFlashLayout->m_spaceLow), 0x21);
    EXPECT_EQ(Marks(pFlashLayout->m_spaceMid), 0x2);
    EXPECT_EQ(Marks(pFlashLayout->m_spaceHigh), 0x801);
    EXPECT_EQ(Marks(pFlashLayout->m_spaceShadow), 0);
    EXPECT_TRUE(boxes.Boxes().empty());
}

// Even with shadow set, word 3 reads 0. The shadow request therefore changes only the shadow row's
// mark and not any parameter word.
TEST_F(EraseTest, ShadowFlagOnlyMarksTheShadowRow) {
    EXPECT_EQ(engine.EraseBlocks(0, 0, 0, true), ALG_OK);
    ASSERT_EQ(model.runs.size(), 1u); // all-zero masks still run the algorithm
    EXPECT_EQ(model.runs[0].word[3], 0u);
    EXPECT_EQ(Marks(pFlashLayout->m_spaceShadow), 1);
    EXPECT_EQ(Marks(pFlashLayout->m_spaceLow), 0);
}

// Marks reads only m_nBlocks entries per space, so all-ones masks yield 0x3F and 0x3, the six low
// and two mid blocks of this layout.
TEST_F(EraseTest, MaskBitsBeyondTheBlocksAreIgnored) {
    EXPECT_EQ(engine.EraseBlocks(0xFFFFFFFF, 0xFFFFFFFF, 0, false), ALG_OK);
    EXPECT_EQ(Marks(pFlashLayout->m_spaceLow), 0x3F);
    EXPECT_EQ(Marks(pFlashLayout->m_spaceMid), 0x3);
}

// Expected value for a given part and flash version: the high mask that reaches the algorithm,
// which also equals the high space's marks.
struct HighMaskCase {
    std::int32_t part;
    std::int32_t version;
    std::uint32_t passed;
};

// Printed in failure messages instead of raw bytes. The expected mask is left out.
void PrintTo(const HighMaskCase& c, std::ostream* os) {
    *os << "part " << c.part << " version 0x" << std::hex << c.version;
}

class LastHighBlock : public FakeEngineTest, public ::testing::WithParamInterface<HighMaskCase> {};

// A 0xFFF request reaches the algorithm as 0x7FF for a VRK8124 at versions 1, 3 and 4, with block
// 11 dropped. Version 0x10 and the other parts pass 0xFFF unchanged, and only passed blocks are
// marked.
TEST_P(LastHighBlock, IsLeftOutOnTheVrk8124UnlessItsFlashIsVersion0x10) {
    target.SetPart(GetParam().part);
    nFlashVersion = GetParam().version;
    EXPECT_EQ(engine.EraseBlocks(0, 0, 0xFFF, false), ALG_OK);
    ASSERT_EQ(model.runs.size(), 1u);
    EXPECT_EQ(model.runs[0].word[2], GetParam().passed);
    EXPECT_EQ(Marks(pFlashLayout->m_spaceHigh), static_cast<int>(GetParam().passed));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LastHighBlock,
    ::testing::Values(HighMaskCase{PART_VRK8124, 1, 0x7FF}, HighMaskCase{PART_VRK8124, 3, 0x7FF},
                      HighMaskCase{PART_VRK8124, 4, 0x7FF}, HighMaskCase{PART_VRK8124, 0x10, 0xFFF},
                      HighMaskCase{PART_VRK8135, 1, 0xFFF}, HighMaskCase{PART_VRK8123, 3, 0xFFF}));

TEST_F(EraseTest, FailureCodesComeBackUnchangedAndMarkNothing) {
    // Every code here is non-zero. Each one is returned as the result, and no block is marked,
    // including the shadow row despite the flag.
    for (const std::uint32_t code : {16u, 0x300u, 0x500u, 102u, 103u, 104u, 0xABCDu}) {
        SCOPED_TRACE(code);
        model.results = {code};
        EXPECT_EQ(engine.EraseBlocks(0x3F, 0x3, 0x7FF, true), static_cast<int>(code));
        EXPECT_EQ(Marks(pFlashLayout->m_spaceLow), 0);
        EXPECT_EQ(Marks(pFlashLayout->m_spaceShadow), 0);
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(EraseTest, LoadFailureStillWritesTheParameterWords) {
    // Only the 3.2.2 erase file is missing, so loading fails. Because the masks are already at
    // 0x40000000 onward, the words must be written before the load.
    AlgorithmFolder none({"erase_k3ma_3.2.2.out.mot"});
    strStartupDir = none.Path();
    EXPECT_EQ(engine.EraseBlocks(0x1, 0x2, 0x4, true), ALGORITHM_LOAD_FAILED);
    EXPECT_TRUE(model.runs.empty());
    EXPECT_EQ(model.Word(0x40000000), 0x1u);
    EXPECT_EQ(model.Word(0x40000004), 0x2u);
    EXPECT_EQ(model.Word(0x40000008), 0x4u);
    EXPECT_EQ(Marks(pFlashLayout->m_spaceShadow), 0);
    // The only box is the S-record reader's open error, which starts with this prefix. EraseBlocks
    // adds none of its own.
    ASSERT_EQ(boxes.Boxes().size(), 1u); // the reader's box only
    EXPECT_EQ(boxes.Boxes()[0].text.rfind("Error opening s-record file: ", 0), 0u);
}

TEST_F(EraseTest, TimeoutShowsItsBoxAndMarksNothing) {
    // The algorithm never signals its stop, and bEraseTimeout makes the engine take the erase
    // time-out path.
    model.exits = false;
    bEraseTimeout = true;
    EXPECT_EQ(engine.EraseBlocks(0x3F, 0, 0, false), RUN_ERASE_TIMEOUT);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "ERROR: Timeout on erase! Terminating.");
    EXPECT_EQ(boxes.Boxes()[0].owner, platform::kNoWindow);
    EXPECT_EQ(boxes.Boxes()[0].caption, platform::ApplicationName());
    EXPECT_EQ(boxes.Boxes()[0].type, platform::MB_OK | platform::MB_ICONWARNING);
    EXPECT_EQ(Marks(pFlashLayout->m_spaceLow), 0);
}

// Only bEraseTimeout affects an erase, so a set program flag still gives ALG_OK.
TEST_F(EraseTest, EraseIgnoresTheProgramTimeoutFlag) {
    bProgramTimeout = true;
    EXPECT_EQ(engine.EraseBlocks(0x1, 0, 0, false), ALG_OK);
}

class BlankCheckTest : public FakeEngineTest {};

TEST_F(BlankCheckTest, PassesStartAndSizeAndReturnsTheAlgorithmsCode) {
    // Runs are cleared on each pass so that runs[0] is the current call. Zero and non-zero codes
    // alike come back unchanged.
    for (const std::uint32_t code : {0u, 0x100u, 0x200u, 0x600u, 0xABCDu}) {
        SCOPED_TRACE(code);
        model.runs.clear();
        model.results = {code};
        EXPECT_EQ(engine.BlankCheck(0x4000, 0x1C000), static_cast<int>(code));
        ASSERT_EQ(model.runs.size(), 1u);
        EXPECT_EQ(model.runs[0].word[0], 0x4000u);
        EXPECT_EQ(model.runs[0].word[1], 0x1C000u);
        EXPECT_EQ(model.runs[0].stack, ALGORITHM_STACK);
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(BlankCheckTest, LoadFailureStillWritesTheParameterWords) {
    AlgorithmFolder none({"blank_check_k3ma_3.2.2.out.mot"});
    strStartupDir = none.Path();
    EXPECT_EQ(engine.BlankCheck(0x100, 0x200), ALGORITHM_LOAD_FAILED);
    EXPECT_TRUE(model.runs.empty());
    EXPECT_EQ(model.Word(0x40000000), 0x100u);
    EXPECT_EQ(model.Word(0x40000004), 0x200u);
}

TEST_F(BlankCheckTest, TimeoutIsReturnedWithoutABox) {
    // Without an erase flag, the time-out comes from the clock: each read advances one second
    // until the wait runs out, and ClockScope installs the clock only for this test.
    model.exits = false;
    WatchingClock clock;
    clock.stepSeconds = 1;
    testsupport::ClockScope scope(&clock);
    EXPECT_EQ(engine.BlankCheck(0, 8), RUN_BLANK_CHECK_TIMEOUT);
    EXPECT_TRUE(boxes.Boxes().empty());
}

} // namespace
} // namespace flashtest
