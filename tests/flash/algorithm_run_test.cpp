// Download and run of flash algorithms against the scripted target: what the download
// writes, the breakpoint, the resume image, the watcher, the time-out flags and their order.
#include "engine/startupdir.h"
#include "fake_engine.h"
#include "platform/clock.h"
#include "target/debugport.h"
#include "test_clock.h"
#include "tests/support/clock_scope.h"
#include "tests/support/nonregular_files.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace flashtest {
namespace {

using Write = std::pair<std::uint32_t, std::uint32_t>; // debug register select, value

struct ExitCase {
    int operation;
    std::uint32_t exit;
};

class RunAlgorithmTest : public FakeEngineTest {};

TEST_F(RunAlgorithmTest, DownloadWritesEveryBlockAtItsAddress) {
    EXPECT_EQ(engine.LoadAlgorithm(ALGORITHM_PROGRAM), ALGORITHM_LOADED);
    EXPECT_EQ(model.Memory(AlgorithmFolder::kAlgorithmAddress, 16), AlgorithmFolder::Code());
    EXPECT_EQ(engine.m_pAlgorithmImage, nullptr);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(RunAlgorithmTest, FileWithoutTerminationRecordLoads) {
    std::ofstream(algorithms.Path() + "/erase_k3ma_3.2.2.out.mot")
        << "S30940001004AABBCCDD94\n"; // the entry word, no termination record
    EXPECT_EQ(engine.LoadAlgorithm(ALGORITHM_ERASE), ALGORITHM_LOADED);
    EXPECT_EQ(model.Memory(0x40001004, 4), (std::vector<std::uint8_t>{0xAA, 0xBB, 0xCC, 0xDD}));
}

// Files that parse but hold nothing to run at the entry address fail to load like unreadable
// ones, with nothing written to the target; a file cut inside a record fails its parse.
struct UnloadableFile {
    const char* name;
    std::string text;
    std::vector<std::string> boxes; // the reader's own
};
void PrintTo(const UnloadableFile& c, std::ostream* os) {
    *os << c.name;
}

class UnloadableAlgorithm : public RunAlgorithmTest,
                            public ::testing::WithParamInterface<UnloadableFile> {};

TEST_P(UnloadableAlgorithm, FailsToLoadAndWritesNothing) {
    const UnloadableFile& c = GetParam();
    std::ofstream(algorithms.Path() + "/program_k3ma_3.2.2.out.mot", std::ios::binary) << c.text;
    harness.ClearLog();
    EXPECT_EQ(engine.LoadAlgorithm(ALGORITHM_PROGRAM), ALGORITHM_LOAD_FAILED);
    EXPECT_TRUE(Trace().empty());
    EXPECT_EQ(boxes.Texts(), c.boxes);
    EXPECT_EQ(engine.m_pAlgorithmImage, nullptr);
}

// The one data record of the fake folder's files, and a header.
const std::string kHeader = "S0030000FC\n";
const std::string kEntryWordOnly = "S30940001004AABBCCDD94\n";

INSTANTIATE_TEST_SUITE_P(
    Files, UnloadableAlgorithm,
    ::testing::Values(UnloadableFile{"Empty", "", {}},
                      UnloadableFile{"CommentsOnly", "; no records here\n; none at all\n", {}},
                      UnloadableFile{"Zeroed", std::string(4096, '\0'), {}},
                      UnloadableFile{"HeaderOnly", kHeader, {}},
                      UnloadableFile{"HeaderAndTermination", kHeader + "S70500000000FA\n", {}},
                      // Data, but not at the entry: below it, and ending inside the entry word.
                      UnloadableFile{"DataElsewhere", "S30900002000AABBCCDDC8\n", {}},
                      UnloadableFile{"EntryWordCutShort", "S30740001004AABB3F\n", {}},
                      UnloadableFile{"CutInsideARecord",
                                     kHeader + kEntryWordOnly.substr(0, 12) + "\n",
                                     {"Invalid S-record! Terminating..."}}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(RunAlgorithmTest, EntryWordSpreadOverTwoBlocksLoads) {
    // Two records out of address order: two blocks, together holding the entry word.
    std::ofstream(algorithms.Path() + "/program_k3ma_3.2.2.out.mot") << "S30740001006CCDDF9\n"
                                                                     << "S30740001004AABB3F\n";
    EXPECT_EQ(engine.LoadAlgorithm(ALGORITHM_PROGRAM), ALGORITHM_LOADED);
    EXPECT_EQ(model.Memory(0x40001004, 4), (std::vector<std::uint8_t>{0xAA, 0xBB, 0xCC, 0xDD}));
}

TEST_F(RunAlgorithmTest, MissingFileFailsWithoutTouchingTheTarget) {
    AlgorithmFolder partial({"blank_check_k3ma_3.2.2.out.mot"});
    strStartupDir = partial.Path();
    harness.ClearLog();
    EXPECT_EQ(engine.LoadAlgorithm(ALGORITHM_BLANK_CHECK), ALGORITHM_LOAD_FAILED);
    EXPECT_EQ(boxes.Texts(),
              std::vector<std::string>{"Error opening s-record file: '" + partial.Path() +
                                       "/blank_check_k3ma_3.2.2.out.mot'!"});
    EXPECT_TRUE(Trace().empty());
}

// An algorithm file that is no regular file (a FIFO nobody writes to, a link to a device)
// fails to load as it is opened, with the open's box, instead of waiting for a writer or
// reading for ever.
struct NotAFileCase {
    const char* name;
    std::string (*make)(const std::string& path);
};
void PrintTo(const NotAFileCase& c, std::ostream* os) {
    *os << c.name;
}

class AlgorithmNotAFile : public RunAlgorithmTest,
                          public ::testing::WithParamInterface<NotAFileCase> {};

TEST_P(AlgorithmNotAFile, FailsToLoadWithoutWaitingOrTouchingTheTarget) {
    const std::string path = algorithms.Path() + "/erase_k3ma_3.2.2.out.mot";
    std::filesystem::remove(path);
    GetParam().make(path);
    harness.ClearLog();
    int loaded = ALGORITHM_LOADED;
    EXPECT_TRUE(
        testsupport::EndsPromptly([&] { loaded = engine.LoadAlgorithm(ALGORITHM_ERASE); }, {path}));
    EXPECT_EQ(loaded, ALGORITHM_LOAD_FAILED);
    EXPECT_EQ(boxes.Texts(),
              std::vector<std::string>{"Error opening s-record file: '" + path + "'!"});
    EXPECT_TRUE(Trace().empty());
    EXPECT_EQ(engine.m_pAlgorithmImage, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Kinds, AlgorithmNotAFile,
                         ::testing::Values(NotAFileCase{"Fifo", testsupport::MakeFifo},
                                           NotAFileCase{"LinkToDevZero",
                                                        testsupport::MakeLinkToZero}),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(RunAlgorithmTest, BadChecksumFailsWithoutTouchingTheTarget) {
    std::ofstream(algorithms.Path() + "/program_k3ma_3.2.2.out.mot") << "S30900002000AABBCCDD00\n";
    harness.ClearLog();
    EXPECT_EQ(engine.LoadAlgorithm(ALGORITHM_PROGRAM), ALGORITHM_LOAD_FAILED);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Invalid checksum! Terminating..."});
    EXPECT_TRUE(Trace().empty());
}

TEST_F(RunAlgorithmTest, EachRunArmsItsExitResumesAtTheEntryAndDisarms) {
    for (const ExitCase c :
         {ExitCase{ALGORITHM_PROGRAM, 0x40001168}, ExitCase{ALGORITHM_ERASE, 0x40001170},
          ExitCase{ALGORITHM_BLANK_CHECK, 0x40001088}}) {
        SCOPED_TRACE(c.operation);
        model.registerWrites.clear();
        model.executed.clear();
        EXPECT_EQ(engine.RunAlgorithm(c.operation), RUN_BREAKPOINT_HIT);
        // DBSR is cleared before the resume and again by the watcher at the hit.
        EXPECT_EQ(model.registerWrites, (std::vector<Write>{{DEBUG_REG_DBCR0, 0x80800000},
                                                            {DEBUG_REG_IAC1, c.exit},
                                                            {DEBUG_REG_DBSR, 0xFFFFFFFF},
                                                            {DEBUG_REG_DBSR, 0xFFFFFFFF},
                                                            {DEBUG_REG_DBCR0, 0x80000000}}));
        ASSERT_EQ(model.executed.size(), 1u);
        EXPECT_EQ(model.executed[0],
                  (enginetest::ScriptedTarget::Executed{0, 0x40001000, 0x60000000, 0}));
        EXPECT_EQ(aHwBreakpoints[0].m_dwAddress, c.exit);
        EXPECT_EQ(aHwBreakpoints[0].m_wEnabled, 1);
        EXPECT_EQ(aHwBreakpoints[0].m_wComparator, 0);
        EXPECT_EQ(aHwBreakpoints[0].m_wType, 1);
        EXPECT_TRUE(bBreakpointHit);
        EXPECT_FALSE(engine.m_watcher.joinable());
        EXPECT_EQ(model.debugRegisters[DEBUG_REG_DBSR], 0u); // cleared by the watcher
    }
}

TEST_F(RunAlgorithmTest, ComparatorsSelectTheirEnableBitAndRegister) {
    struct Case {
        std::uint16_t comparator;
        std::uint32_t bit;
        std::uint32_t iac;
    };
    for (const Case c : {Case{0, 0x00800000, DEBUG_REG_IAC1}, Case{1, 0x00400000, DEBUG_REG_IAC2},
                         Case{2, 0x00200000, DEBUG_REG_IAC3}, Case{3, 0x00100000, DEBUG_REG_IAC4},
                         Case{9, 0x00100000, DEBUG_REG_IAC4}}) {
        SCOPED_TRACE(c.comparator);
        model.registerWrites.clear();
        model.debugRegisters[DEBUG_REG_DBCR0] = 0x80000001;
        CHwBreakpoint bp;
        bp.m_dwAddress = 0x1234;
        bp.m_wComparator = c.comparator;
        engine.SetBreakpoint(bp);
        engine.ClearBreakpoint(bp);
        EXPECT_EQ(model.registerWrites, (std::vector<Write>{{DEBUG_REG_DBCR0, 0x80000001 | c.bit},
                                                            {c.iac, 0x1234},
                                                            {DEBUG_REG_DBCR0, 0x80000001}}));
    }
}

TEST_F(RunAlgorithmTest, ProgramTimeoutStopsTheWatcherAndDisarms) {
    model.exits = false;
    bProgramTimeout = true;
    EXPECT_EQ(engine.RunAlgorithm(ALGORITHM_PROGRAM), RUN_PROGRAM_TIMEOUT);
    EXPECT_FALSE(engine.m_watcher.joinable());
    EXPECT_FALSE(bBreakpointHit);
    // The breakpoint is disarmed; DBSR was cleared only before the resume, not by a watcher.
    EXPECT_EQ(model.registerWrites, (std::vector<Write>{{DEBUG_REG_DBCR0, 0x80800000},
                                                        {DEBUG_REG_IAC1, 0x40001168},
                                                        {DEBUG_REG_DBSR, 0xFFFFFFFF},
                                                        {DEBUG_REG_DBCR0, 0x80000000}}));
}

// A run that timed out can reach its exit later and leave its IAC bit in DBSR; the next run
// clears it before resuming, so it does not end at once with a hit it never had.
TEST_F(RunAlgorithmTest, StaleIacBitDoesNotEndTheNextRun) {
    model.exits = false;
    model.debugRegisters[DEBUG_REG_DBSR] = kIac1Hit;
    WatchingClock clock;
    clock.onStart = [] {
        for (int i = 0; i < 2000; ++i) // the watcher has plenty of passes to see a stale bit
            std::this_thread::yield();
        bProgramTimeout = true;
    };
    testsupport::ClockScope scope(&clock);
    EXPECT_EQ(engine.RunAlgorithm(ALGORITHM_PROGRAM), RUN_PROGRAM_TIMEOUT);
    EXPECT_FALSE(bBreakpointHit);
}

// The watcher sees the breakpoint just after the main thread's last look at the hit flag,
// while it reads the clock that ends the blank check: the run is a hit, not a time-out.
TEST_F(RunAlgorithmTest, HitInTheLastInstantIsAHit) {
    model.exits = false;
    WatchingClock clock;
    clock.stepSeconds = 20; // the first pass's clock read ends the blank check
    clock.onLaterRead = [this] {
        {
            std::lock_guard lock(csBreakpointWatcher); // the watcher reads DBSR under it
            model.debugRegisters[DEBUG_REG_DBSR] |= kIac1Hit;
        }
        while (!bBreakpointHit)
            std::this_thread::yield();
    };
    testsupport::ClockScope scope(&clock);
    EXPECT_EQ(engine.RunAlgorithm(ALGORITHM_BLANK_CHECK), RUN_BREAKPOINT_HIT);
    EXPECT_EQ(clock.reads, 2);
    EXPECT_FALSE(engine.m_watcher.joinable());
}

TEST_F(RunAlgorithmTest, EraseTimeoutEndsAnEraseRun) {
    model.exits = false;
    bEraseTimeout = true;
    EXPECT_EQ(engine.RunAlgorithm(ALGORITHM_ERASE), RUN_ERASE_TIMEOUT);
    EXPECT_FALSE(engine.m_watcher.joinable());
}

// Each run polls only its own flag: with the other flag set from the start, the run goes on
// until a progress thread raises its own.
TEST_F(RunAlgorithmTest, EachRunIgnoresTheOtherOperationsFlag) {
    struct Case {
        int operation;
        std::atomic<bool>* otherFlag;
        std::atomic<bool>* ownFlag;
        int result;
    };
    for (const Case c :
         {Case{ALGORITHM_ERASE, &bProgramTimeout, &bEraseTimeout, RUN_ERASE_TIMEOUT},
          Case{ALGORITHM_PROGRAM, &bEraseTimeout, &bProgramTimeout, RUN_PROGRAM_TIMEOUT}}) {
        SCOPED_TRACE(c.operation);
        model.exits = false;
        bProgramTimeout = false;
        bEraseTimeout = false;
        *c.otherFlag = true;
        WatchingClock clock;
        testsupport::ClockScope scope(&clock);
        std::thread progress([&] {
            while (!clock.started)
                std::this_thread::yield();
            for (int i = 0; i < 2000; ++i) // let the run poll the other flag for a while
                std::this_thread::yield();
            *c.ownFlag = true;
        });
        EXPECT_EQ(engine.RunAlgorithm(c.operation), c.result);
        progress.join();
    }
}

TEST_F(RunAlgorithmTest, HitIsReportedBeforeATimeoutSeenInTheSamePass) {
    for (const int operation : {ALGORITHM_PROGRAM, ALGORITHM_ERASE, ALGORITHM_BLANK_CHECK}) {
        SCOPED_TRACE(operation);
        WatchingClock clock;
        clock.stepSeconds = 20; // a blank check would time out at its first pass
        // The start time is read after the watcher started: wait there for the hit, then
        // raise every time-out before the first pass.
        clock.onStart = [] {
            while (!bBreakpointHit)
                std::this_thread::yield();
            bProgramTimeout = true;
            bEraseTimeout = true;
        };
        testsupport::ClockScope scope(&clock);
        EXPECT_EQ(engine.RunAlgorithm(operation), RUN_BREAKPOINT_HIT);
        bProgramTimeout = false;
        bEraseTimeout = false;
    }
}

TEST_F(RunAlgorithmTest, BlankCheckTimesOutAtTwentySeconds) {
    model.exits = false;
    WatchingClock clock;
    clock.stepSeconds = 1; // each read one second later than the one before
    testsupport::ClockScope scope(&clock);
    EXPECT_EQ(engine.RunAlgorithm(ALGORITHM_BLANK_CHECK), RUN_BLANK_CHECK_TIMEOUT);
    EXPECT_EQ(clock.reads, 21); // the start, then one read per pass until 20 s have passed
    EXPECT_FALSE(engine.m_watcher.joinable());
}

TEST_F(RunAlgorithmTest, BlankCheckIgnoresBothFlags) {
    model.exits = false;
    bProgramTimeout = true;
    bEraseTimeout = true;
    WatchingClock clock;
    clock.stepSeconds = 1;
    testsupport::ClockScope scope(&clock);
    EXPECT_EQ(engine.RunAlgorithm(ALGORITHM_BLANK_CHECK), RUN_BLANK_CHECK_TIMEOUT);
    EXPECT_EQ(clock.reads, 21);
}

TEST_F(RunAlgorithmTest, ProgramAndEraseRunsReadTheClockOnce) {
    model.exits = false;
    WatchingClock clock;
    clock.stepSeconds = 1000;
    testsupport::ClockScope scope(&clock);
    bProgramTimeout = true;
    EXPECT_EQ(engine.RunAlgorithm(ALGORITHM_PROGRAM), RUN_PROGRAM_TIMEOUT);
    EXPECT_EQ(clock.reads, 1);
}

TEST_F(RunAlgorithmTest, RunAfterATimeoutHasAFreshWatcher) {
    model.exits = false;
    bProgramTimeout = true;
    EXPECT_EQ(engine.RunAlgorithm(ALGORITHM_PROGRAM), RUN_PROGRAM_TIMEOUT);
    const std::size_t readsAfterTimeout = model.registerWrites.size();

    bProgramTimeout = false;
    model.exits = true;
    model.results = {0x1234};
    EXPECT_EQ(engine.RunAlgorithm(ALGORITHM_PROGRAM), RUN_BREAKPOINT_HIT);
    EXPECT_EQ(engine.ReadGpr(3), 0x1234u);
    // Two DBSR clears: before the resume, and the new watcher's at the hit.
    int clears = 0;
    for (std::size_t i = readsAfterTimeout; i < model.registerWrites.size(); ++i)
        clears += model.registerWrites[i].first == DEBUG_REG_DBSR ? 1 : 0;
    EXPECT_EQ(clears, 2);
}

} // namespace
} // namespace flashtest
