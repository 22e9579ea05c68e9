// A target that stops answering during an algorithm run (TDO stuck low or high), or by the
// time the result register is read: never a breakpoint hit or a result, but one box and a
// failure code from erase, blank check and program, with program's progress thread
// finished by FINISH_ABORT; the load of an algorithm file with nothing to run.
#include "fake_engine.h"
#include "images.h"

#include <fstream>
#include <ostream>
#include <string>

namespace flashtest {
namespace {

const std::vector<std::string> kLostBox = {"ERROR: The target stopped answering."};

struct LostCase {
    const char* name;
    int operation;
    Tdo tdo;
    bool atExit; // lost after the breakpoint, before r3 is read
};
void PrintTo(const LostCase& c, std::ostream* os) {
    *os << c.name;
}

class LostTarget : public FakeEngineTest, public ::testing::WithParamInterface<LostCase> {};

TEST_P(LostTarget, IsAFailureWithOneBox) {
    const LostCase& c = GetParam();
    // Block 0 known blank, so that a program goes straight to its program run.
    ASSERT_EQ(engine.EraseBlocks(0x1, 0, 0, false), ALG_OK);
    Posts();
    model.lostTdo = c.tdo;
    model.lostAtExit = c.atExit;
    model.results = {ALG_OK, ALG_OK};
    int result = 0;
    switch (c.operation) {
    case ALGORITHM_ERASE:
        result = engine.EraseBlocks(0x2, 0, 0, false);
        EXPECT_EQ(Marks(pFlashLayout->m_spaceLow), 0x1); // nothing marked
        break;
    case ALGORITHM_BLANK_CHECK:
        result = engine.BlankCheck(0x1000, 0x100);
        break;
    default: {
        BinaryImage image(0x1000, Pattern(0x10, 3));
        result = engine.ProgramImage(image.Image(), IMAGE_BINARY, ProgressThread());
        EXPECT_EQ(Posts(), (std::vector<Posted>{NextOperation(OPERATION_PROGRAM), Abort()}));
        break;
    }
    }
    EXPECT_EQ(result, RUN_TARGET_LOST);
    EXPECT_EQ(boxes.Texts(), kLostBox);
    EXPECT_FALSE(bBreakpointHit && !c.atExit);
    EXPECT_FALSE(engine.m_watcher.joinable());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LostTarget,
    ::testing::Values(
        LostCase{"EraseStuckLow", ALGORITHM_ERASE, Tdo::StuckLow, false},
        LostCase{"EraseStuckHigh", ALGORITHM_ERASE, Tdo::StuckHigh, false},
        LostCase{"EraseStuckLowAtExit", ALGORITHM_ERASE, Tdo::StuckLow, true},
        LostCase{"EraseStuckHighAtExit", ALGORITHM_ERASE, Tdo::StuckHigh, true},
        LostCase{"BlankCheckStuckLow", ALGORITHM_BLANK_CHECK, Tdo::StuckLow, false},
        LostCase{"BlankCheckStuckHigh", ALGORITHM_BLANK_CHECK, Tdo::StuckHigh, false},
        LostCase{"BlankCheckStuckLowAtExit", ALGORITHM_BLANK_CHECK, Tdo::StuckLow, true},
        LostCase{"BlankCheckStuckHighAtExit", ALGORITHM_BLANK_CHECK, Tdo::StuckHigh, true},
        LostCase{"ProgramStuckLow", ALGORITHM_PROGRAM, Tdo::StuckLow, false},
        LostCase{"ProgramStuckHigh", ALGORITHM_PROGRAM, Tdo::StuckHigh, false},
        LostCase{"ProgramStuckLowAtExit", ALGORITHM_PROGRAM, Tdo::StuckLow, true},
        LostCase{"ProgramStuckHighAtExit", ALGORITHM_PROGRAM, Tdo::StuckHigh, true}),
    [](const auto& c) { return std::string(c.param.name); });

// The run itself: a DBSR of all ones shows every IAC bit but is no hit; a status without the
// capture bits ends the run although no time-out flag is ever raised.
TEST_F(FakeEngineTest, RunOverASilentTargetIsNoHit) {
    for (const Tdo tdo : {Tdo::StuckLow, Tdo::StuckHigh}) {
        SCOPED_TRACE(tdo == Tdo::StuckLow ? "stuck low" : "stuck high");
        model.tdo = Tdo::Answers;
        model.lostTdo = tdo;
        EXPECT_EQ(engine.RunAlgorithm(ALGORITHM_PROGRAM), RUN_TARGET_LOST);
        EXPECT_FALSE(bBreakpointHit);
        EXPECT_FALSE(engine.m_watcher.joinable());
        EXPECT_TRUE(boxes.Boxes().empty()); // the run shows nothing; its caller's call does
    }
}

// An erase in the program's erase phase that loses the target ends the program with the
// one box and FINISH_ABORT, before any download of the program algorithm.
TEST_F(FakeEngineTest, ProgramWhoseEraseLosesTheTargetAborts) {
    model.lostTdo = Tdo::StuckHigh;
    BinaryImage image(0x1000, Pattern(0x10, 5));
    EXPECT_EQ(engine.ProgramImage(image.Image(), IMAGE_BINARY, ProgressThread()), RUN_TARGET_LOST);
    EXPECT_EQ(Posts(), (std::vector<Posted>{NextOperation(OPERATION_ERASE), Abort()}));
    EXPECT_EQ(boxes.Texts(), kLostBox);
    EXPECT_EQ(model.runs.size(), 1u);
}

// A program algorithm file with no data: the program ends on the download's failure, with its
// box and FINISH_ABORT, instead of running nothing until the time-out.
TEST_F(FakeEngineTest, ProgramWithAnEmptyAlgorithmFileFailsToDownload) {
    ASSERT_EQ(engine.EraseBlocks(0x1, 0, 0, false), ALG_OK);
    Posts();
    std::ofstream(algorithms.Path() + "/program_k3ma_3.2.2.out.mot") << "; nothing\n";
    BinaryImage image(0x1000, Pattern(0x10, 5));
    EXPECT_EQ(engine.ProgramImage(image.Image(), IMAGE_BINARY, ProgressThread()),
              ALGORITHM_LOAD_FAILED);
    EXPECT_EQ(Posts(), std::vector<Posted>{Abort()});
    EXPECT_EQ(boxes.Texts(),
              std::vector<std::string>{"Unable to download the program algorithm s-record!"});
    EXPECT_EQ(model.runs.size(), 1u); // the erase only
}

} // namespace
} // namespace flashtest
