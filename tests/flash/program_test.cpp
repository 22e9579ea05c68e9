// ProgramImage against the scripted target: chunks and padding, the erase phase and the
// known-blank marks, range checks, posts to the progress thread, and every failure row with
// its box and lines.
#include "engine/startupdir.h"
#include "fake_engine.h"
#include "images.h"
#include "platform/format.h"

#include <memory>
#include <ostream>
#include <thread>

namespace flashtest {
namespace {

// One program run as the fake target recorded it: the address word and the byte count.
struct Chunk {
    std::uint32_t address;
    std::uint32_t count;
    bool operator==(const Chunk&) const = default;
};
// Prints a chunk as {0x1000, 0x8} in gtest failure messages; std::dec puts the stream back to
// decimal afterwards.
std::ostream& operator<<(std::ostream& out, const Chunk& c) {
    return out << "{0x" << std::hex << c.address << ", 0x" << c.count << std::dec << "}";
}

// Helpers over the fake target's records of algorithm runs and over the layout's known-blank
// marks.
class ProgramTest : public FakeEngineTest {
protected:
    // The program runs (word 2 is the buffer address), as address word and count.
    std::vector<Chunk> ProgramRuns() const {
        std::vector<Chunk> chunks;
        for (const AlgorithmRun& run : model.runs) {
            if (run.word[2] == kProgramBuffer)
                chunks.push_back({run.word[0], run.word[1]});
        }
        return chunks;
    }
    // Every run whose word 2 is not the program buffer counts as an erase run.
    std::vector<AlgorithmRun> EraseRuns() const {
        std::vector<AlgorithmRun> erases;
        for (const AlgorithmRun& run : model.runs) {
            if (run.word[2] != kProgramBuffer)
                erases.push_back(run);
        }
        return erases;
    }
    // Sets the known-blank mark of each block in all four spaces, so ProgramImage finds nothing to
    // erase and runs no erase.
    void MarkAllBlank() {
        for (CFlashSpace* space : {&pFlashLayout->m_spaceLow, &pFlashLayout->m_spaceMid,
                                   &pFlashLayout->m_spaceHigh, &pFlashLayout->m_spaceShadow}) {
            for (std::uint32_t k = 0; k < space->m_nBlocks; ++k)
                space->m_pnErased[k] = 1;
        }
    }
};

// ---- chunks and padding ----

struct ChunkCase {
    const char* name;
    std::uint32_t start;
    std::uint32_t length;
    // Program runs expected, as address and count.
    std::vector<Chunk> runs;
    // Number of 0xFF bytes before the data, which is the start modulo 8: 0x1003 gives 3, 0x10005
    // gives 5.
    std::uint32_t leadingPad;
};
void PrintTo(const ChunkCase& c, std::ostream* os) {
    *os << c.name;
}

class ProgramChunks : public ProgramTest, public ::testing::WithParamInterface<ChunkCase> {};

// Checks the runs, then the bytes fed to them. These must be the leading pad, the image bytes, and
// 0xFF up to the end of the last run, so every run covers whole double words.
TEST_P(ProgramChunks, CoverWholeDoubleWordsPaddedWithFF) {
    const ChunkCase& c = GetParam();
    BinaryImage image(c.start, Pattern(c.length, 0x11));
    model.results = {0, 0, 0};
    EXPECT_EQ(engine.ProgramImage(image.Image(), IMAGE_BINARY, ProgressThread()), ALG_OK);
    ASSERT_EQ(ProgramRuns(), c.runs);

    // The runs together hold the leading pad, the data and the trailing pad, in order.
    std::vector<std::uint8_t> fed;
    for (const auto& buffer : model.buffers)
        fed.insert(fed.end(), buffer.begin(), buffer.end());
    std::vector<std::uint8_t> expected(c.leadingPad, 0xFF);
    expected.insert(expected.end(), image.Bytes().begin(), image.Bytes().end());
    expected.resize(fed.size(), 0xFF);
    EXPECT_EQ(fed, expected);
    // Every recorded run uses ALGORITHM_STACK.
    for (const AlgorithmRun& run : model.runs)
        EXPECT_EQ(run.stack, ALGORITHM_STACK);
    EXPECT_TRUE(bBlocksProgrammed);
}

// A chunk starts at the block's start rounded down to a multiple of 8 and holds at most 0x8000
// bytes, and the last chunk is padded up to 8. In ThreeChunks, pad 5 gives 0x10005 bytes from
// 0x10000: 0x8000 at 0x10000, 0x8000 at 0x18000, and the last 5 bytes at 0x20000, padded to 8.
// OneMoreThanTheBuffer leaves a single byte for its second chunk.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramChunks,
    ::testing::Values(
        ChunkCase{"FiveBytesAt1003", 0x1003, 5, {{0x1000, 8}}, 3},
        ChunkCase{"OneByteAt1000", 0x1000, 1, {{0x1000, 8}}, 0},
        ChunkCase{"OneMoreThanTheBuffer", 0x2000, 0x8001, {{0x2000, 0x8000}, {0xA000, 8}}, 0},
        ChunkCase{"ExactlyTheBuffer", 0x4000, 0x8000, {{0x4000, 0x8000}}, 0},
        ChunkCase{"BufferSizeUnaligned", 0x4003, 0x8000, {{0x4000, 0x8000}, {0xC000, 8}}, 3},
        ChunkCase{"ThreeChunks",
                  0x10005,
                  0x10000,
                  {{0x10000, 0x8000}, {0x18000, 0x8000}, {0x20000, 8}},
                  5}),
    [](const auto& c) { return std::string(c.param.name); });

// 0x8003 bytes from an aligned start: the second chunk holds the last 3 bytes plus 5 fill bytes,
// not a whole buffer of 0x8000.
TEST_F(ProgramTest, LastChunkOfAFullBufferPadsOnlyToItsDoubleWord) {
    BinaryImage image(0x3000, Pattern(0x8000 + 3, 0x22));
    EXPECT_EQ(engine.ProgramImage(image.Image(), IMAGE_BINARY, ProgressThread()), ALG_OK);
    ASSERT_EQ(model.buffers.size(), 2u);
    EXPECT_EQ(model.buffers[1],
              (std::vector<std::uint8_t>{image.Bytes()[0x8000], image.Bytes()[0x8001],
                                         image.Bytes()[0x8002], 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

// ---- erase phase, marks and posts ----

TEST_F(ProgramTest, ErasesTheTouchedBlocksThenProgramsInListOrder) {
    // The first block runs from 0x3FF8 to 0x4007, across the boundary at 0x4000, so two low blocks
    // are erased. A single erase run carries the masks for all spaces, and the program runs follow
    // the image's block order.
    auto image = MakeSrec({{0x3FF8, 0x10}, {0x1C0000, 8}});
    EXPECT_EQ(engine.ProgramImage(image.get(), IMAGE_SREC, ProgressThread()), ALG_OK);
    const auto erases = EraseRuns();
    ASSERT_EQ(erases.size(), 1u);
    EXPECT_EQ(erases[0].word[0], 0x3u); // low blocks 0 and 1
    EXPECT_EQ(erases[0].word[1], 0x0u);
    EXPECT_EQ(erases[0].word[2], 0x400u); // high block 10
    EXPECT_EQ(erases[0].word[3], 0u);
    EXPECT_EQ(ProgramRuns(), (std::vector<Chunk>{{0x3FF8, 0x10}, {0x1C0000, 8}}));
    EXPECT_EQ(Posts(), (std::vector<Posted>{NextOperation(OPERATION_ERASE),
                                            NextOperation(OPERATION_PROGRAM)}));
    // Programmed blocks are no longer known blank.
    EXPECT_EQ(Marks(pFlashLayout->m_spaceLow), 0);
    EXPECT_EQ(Marks(pFlashLayout->m_spaceHigh), 0);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_TRUE(activity.Lines().empty());
    EXPECT_TRUE(bBlocksProgrammed);
}

// Low block 0 is already marked blank, so the mask holds only block 1.
TEST_F(ProgramTest, KnownBlankBlocksAreNotErasedAgain) {
    pFlashLayout->m_spaceLow.m_pnErased[0] = 1;
    auto image = MakeSrec({{0x3FF8, 0x10}});
    EXPECT_EQ(engine.ProgramImage(image.get(), IMAGE_SREC, ProgressThread()), ALG_OK);
    const auto erases = EraseRuns();
    ASSERT_EQ(erases.size(), 1u);
    EXPECT_EQ(erases[0].word[0], 0x2u);
    EXPECT_EQ(Marks(pFlashLayout->m_spaceLow), 0); // both cleared before programming
}

// Both blocks' spaces start all blank, so there is no erase run and no erase post. Only the marks
// of the blocks that were written are cleared.
TEST_F(ProgramTest, AllKnownBlankSkipsTheEraseAndItsPost) {
    MarkAllBlank();
    auto image = MakeSrec({{0x1000, 0x20}, {0x50000, 0x10}});
    EXPECT_EQ(engine.ProgramImage(image.get(), IMAGE_SREC, ProgressThread()), ALG_OK);
    EXPECT_TRUE(EraseRuns().empty());
    EXPECT_EQ(ProgramRuns().size(), 2u);
    EXPECT_EQ(Posts(), (std::vector<Posted>{NextOperation(OPERATION_PROGRAM)}));
    EXPECT_EQ(Marks(pFlashLayout->m_spaceLow), 0x3E); // block 0 now programmed
    EXPECT_EQ(Marks(pFlashLayout->m_spaceMid), 0x2);  // mid block 0 programmed
}

// The first call clears the block's mark by programming it, so the second call finds it not blank
// and erases it again.
TEST_F(ProgramTest, SecondCallErasesTheSameBlocksAgain) {
    auto image = MakeSrec({{0x1000, 0x20}});
    EXPECT_EQ(engine.ProgramImage(image.get(), IMAGE_SREC, ProgressThread()), ALG_OK);
    EXPECT_EQ(engine.ProgramImage(image.get(), IMAGE_SREC, ProgressThread()), ALG_OK);
    const auto erases = EraseRuns();
    ASSERT_EQ(erases.size(), 2u);
    EXPECT_EQ(erases[1].word[0], 0x1u);
}

TEST_F(ProgramTest, EraseTimeoutFromTheProgressThreadEndsTheCall) {
    // A progress thread stand-in: when the erase phase is announced it lets the phase time
    // out, as the real one does after 600 s.
    model.exits = false;
    // The id stays 0 until the thread has its queue, and the wait below keeps ProgramImage from
    // posting before that.
    std::atomic<platform::ThreadId> id{0};
    std::vector<Posted> seen;
    std::thread progress([&] {
        // The queue must exist before id is published, so that every post made once id is non-zero
        // lands in it.
        platform::EnsureMessageQueue();
        id = platform::GetCurrentThreadId();
        platform::MSG msg;
        while (platform::GetMessage(&msg, platform::kNoWindow, 0, 0)) {
            seen.push_back({msg.message, msg.wParam});
            if (msg.message == WM_NEXT_OPERATION && msg.wParam == OPERATION_ERASE)
                bEraseTimeout = true;
        }
    });
    while (id == 0)
        std::this_thread::yield();
    bEraseTimeout = true; // left over from an earlier phase: ProgramImage clears it
    auto image = MakeSrec({{0x1000, 0x20}});
    EXPECT_EQ(engine.ProgramImage(image.get(), IMAGE_SREC, id), RUN_ERASE_TIMEOUT);
    // WM_QUIT makes GetMessage return 0 and ends the loop. seen is read only after join, so the
    // two threads never touch it at once.
    platform::PostThreadMessage(id, platform::WM_QUIT, 0, 0);
    progress.join();
    EXPECT_EQ(seen, (std::vector<Posted>{NextOperation(OPERATION_ERASE), Abort()}));
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"ERROR: Timeout on erase! Terminating."});
    EXPECT_EQ(ProgramRuns().size(), 0u);
}

// ---- range checks ----

TEST_F(ProgramTest, SrecBlocksOutOfRangeAreSkippedWithTwoLines) {
    // The second block covers 0x1FFFF8 to 0x200007, past 0x200000. It is logged by its index with
    // its first and last address, and the blocks on both sides are still programmed.
    auto image = MakeSrec({{0x1000, 0x10}, {0x1FFFF8, 0x10}, {0x2000, 0x10}});
    EXPECT_EQ(engine.ProgramImage(image.get(), IMAGE_SREC, ProgressThread()), ALG_OK);
    EXPECT_EQ(activity.Lines(), (std::vector<std::string>{
                                    "Invalid range for s-record block 1. Skipped block.",
                                    "   Specified address range was: 0x001FFFF8 - 0x00200007"}));
    EXPECT_EQ(ProgramRuns(), (std::vector<Chunk>{{0x1000, 0x10}, {0x2000, 0x10}}));
    EXPECT_EQ(EraseRuns().at(0).word[2], 0u); // the invalid block selects nothing
}

// The result follows the last block: the first block is programmed, yet the call returns
// RANGE_INVALID.
TEST_F(ProgramTest, LastSrecBlockOutOfRangeGivesTheRangeResult) {
    auto image = MakeSrec({{0x1000, 0x10}, {0x300000, 0x10}});
    EXPECT_EQ(engine.ProgramImage(image.get(), IMAGE_SREC, ProgressThread()),
              static_cast<int>(RANGE_INVALID));
    EXPECT_TRUE(bBlocksProgrammed);
}

// With every block skipped, nothing is erased or run, but the algorithm code is still at its load
// address and the program phase is posted. bBlocksProgrammed stays false in s-record mode.
TEST_F(ProgramTest, AllSrecBlocksOutOfRangeStillDownloadAndPostTheProgramPhase) {
    auto image = MakeSrec({{0x200000, 0x10}, {0xFFFC00, 0x8}});
    EXPECT_EQ(engine.ProgramImage(image.get(), IMAGE_SREC, ProgressThread()),
              static_cast<int>(RANGE_INVALID));
    EXPECT_TRUE(model.runs.empty());
    EXPECT_EQ(model.Memory(AlgorithmFolder::kAlgorithmAddress, 16), AlgorithmFolder::Code());
    EXPECT_EQ(Posts(), (std::vector<Posted>{NextOperation(OPERATION_PROGRAM)}));
    EXPECT_EQ(activity.Lines(), (std::vector<std::string>{
                                    "Invalid range for s-record block 0. Skipped block.",
                                    "   Specified address range was: 0x00200000 - 0x0020000F",
                                    "Invalid range for s-record block 1. Skipped block.",
                                    "   Specified address range was: 0x00FFFC00 - 0x00FFFC07"}));
    EXPECT_FALSE(bBlocksProgrammed);
}

// The VRK8114's layout (high space up to 0x100000) with the 2 MiB of flash version 0x10: a
// block that reaches past the layout passes the range check, but no mask selects its flash,
// so it is skipped as out of range instead of being programmed unerased.
class ProgramPastTheLayoutTest : public ProgramTest {
protected:
    // Replaces the fixture's layout with the PART_VRK8114 one and widens the usable size, so
    // blocks past the layout pass the range check. Shadow block 0 is marked blank, so a block
    // counted against the shadow row would show up as a cleared mark.
    void SetUp() override {
        ProgramTest::SetUp();
        FreeFlashLayout(pFlashLayout);
        BuildFlashLayout(PART_VRK8114);
        pFlashLayout->m_dwUsableSize = 0x200000;
        pFlashLayout->m_bContiguous = 1;
        pFlashLayout->m_spaceShadow.m_pnErased[0] = 1;
    }
};

TEST_F(ProgramPastTheLayoutTest, SrecBlocksThereAreSkippedWithTwoLines) {
    // Blocks 1 and 2 reach past 0x100000, block 2 by its last 8 bytes. Block 3 ends at 0xFFFF8,
    // inside the layout, and is programmed.
    auto image = MakeSrec({{0x1000, 8}, {0x150000, 8}, {0xFFFF8, 0x10}, {0xFFFF0, 8}});
    EXPECT_EQ(engine.ProgramImage(image.get(), IMAGE_SREC, ProgressThread()), ALG_OK);
    EXPECT_EQ(activity.Lines(), (std::vector<std::string>{
                                    "Invalid range for s-record block 1. Skipped block.",
                                    "   Specified address range was: 0x00150000 - 0x00150007",
                                    "Invalid range for s-record block 2. Skipped block.",
                                    "   Specified address range was: 0x000FFFF8 - 0x00100007"}));
    EXPECT_EQ(ProgramRuns(), (std::vector<Chunk>{{0x1000, 8}, {0xFFFF0, 8}}));
    const auto erases = EraseRuns();
    ASSERT_EQ(erases.size(), 1u);
    EXPECT_EQ(erases[0].word[0], 0x1u); // low block 0
    EXPECT_EQ(erases[0].word[1], 0u);
    EXPECT_EQ(erases[0].word[2], 0x8u);               // high block 3, the layout's last
    EXPECT_EQ(Marks(pFlashLayout->m_spaceShadow), 1); // nothing counted as the shadow row
    EXPECT_TRUE(bBlocksProgrammed);
}

// Both blocks lie past the layout, so nothing is erased or run, yet the program phase is still
// posted and each block adds its two lines.
TEST_F(ProgramPastTheLayoutTest, OnlySrecBlocksThereGiveTheRangeResultAndNoErase) {
    auto image = MakeSrec({{0x100000, 0x10}, {0x1FFFF8, 8}});
    EXPECT_EQ(engine.ProgramImage(image.get(), IMAGE_SREC, ProgressThread()),
              static_cast<int>(RANGE_INVALID));
    EXPECT_TRUE(model.runs.empty());
    EXPECT_EQ(Posts(), (std::vector<Posted>{NextOperation(OPERATION_PROGRAM)}));
    EXPECT_EQ(activity.Lines().size(), 4u);
    EXPECT_FALSE(bBlocksProgrammed);
}

TEST_F(ProgramPastTheLayoutTest, BinaryBlockThereEndsTheCallAtOnce) {
    // Both starts fail: 0x100000 lies past the layout, and 0xFFFFC with 8 bytes reaches 0x100003.
    // Each pass clears the lines and the log, so it sees only its own call.
    for (const std::uint32_t start : {0x100000u, 0xFFFFCu}) {
        SCOPED_TRACE(start);
        activity.Clear();
        BinaryImage image(start, Pattern(8, 1));
        harness.ClearLog();
        EXPECT_EQ(engine.ProgramImage(image.Image(), IMAGE_BINARY, ProgressThread()),
                  static_cast<int>(RANGE_INVALID));
        EXPECT_EQ(activity.Lines(),
                  (std::vector<std::string>{
                      "Invalid range for binary block.  Block was not programmed",
                      platform::Format("   Specified address range was: 0x%08X - 0x%08X", start,
                                       start + 7)}));
        EXPECT_TRUE(Posts().empty());
        EXPECT_TRUE(Trace().empty()); // no erase, no download
        EXPECT_FALSE(bBlocksProgrammed);
    }
}

// On a remapped layout a block is programmed only where its virtual blocks map to blocks of
// the layout's table: the VRK8114's ends with high block 3 (0xE0000).
TEST_F(ProgramTest, RemappedBlockBehindNoBlockOfTheLayoutIsSkipped) {
    FreeFlashLayout(pFlashLayout);
    BuildFlashLayout(PART_VRK8114);
    // Virtual pages of 0x10000 map in pairs onto these blocks: pages 2 and 3 to 0x80000, pages 4
    // and 5 to 0xE0000, pages 6 and 7 to 0x100000, which lies past the layout's table.
    const std::uint32_t blocks[4] = {0x40000, 0x80000, 0xE0000, 0x100000};
    for (std::uint32_t page = 0; page < 8; ++page)
        pFlashLayout->m_aPageMap[page] = {page * 0x10000, blocks[page / 2] + page % 2 * 0x10000};
    pFlashLayout->m_dwUsableSize = 0x80000;
    pFlashLayout->m_bContiguous = 0;
    // 0x20000 is page 2 and maps to 0x80000. 0x60000 is page 6 and maps past the table, so it is
    // skipped. 0x40000 is page 4 and maps to 0xE0000. The program runs keep the virtual addresses.
    auto image = MakeSrec({{0x20000, 8}, {0x60000, 8}, {0x40000, 8}});
    EXPECT_EQ(engine.ProgramImage(image.get(), IMAGE_SREC, ProgressThread()), ALG_OK);
    EXPECT_EQ(activity.Lines(), (std::vector<std::string>{
                                    "Invalid range for s-record block 1. Skipped block.",
                                    "   Specified address range was: 0x00060000 - 0x00060007"}));
    const auto erases = EraseRuns();
    ASSERT_EQ(erases.size(), 1u);
    EXPECT_EQ(erases[0].word[0], 0u);
    EXPECT_EQ(erases[0].word[1], 0u);
    EXPECT_EQ(erases[0].word[2], 0x9u); // high blocks 0 and 3
    EXPECT_EQ(ProgramRuns(), (std::vector<Chunk>{{0x20000, 8}, {0x40000, 8}}));
}

// With no block to program, the call returns the algorithm load result, and the program phase is
// still posted.
TEST_F(ProgramTest, ImageWithoutBlocksGivesTheLoadResult) {
    auto image = MakeSrec({});
    EXPECT_EQ(engine.ProgramImage(image.get(), IMAGE_SREC, ProgressThread()), ALGORITHM_LOADED);
    EXPECT_EQ(Posts(), (std::vector<Posted>{NextOperation(OPERATION_PROGRAM)}));
    EXPECT_FALSE(bBlocksProgrammed);
}

// The block covers 0x1FFFFC to 0x200003, past 0x200000. Clearing the log first leaves only this
// call's traffic in Trace.
TEST_F(ProgramTest, BinaryBlockOutOfRangeEndsTheCallAtOnce) {
    BinaryImage image(0x1FFFFC, Pattern(8, 1));
    harness.ClearLog();
    EXPECT_EQ(engine.ProgramImage(image.Image(), IMAGE_BINARY, ProgressThread()),
              static_cast<int>(RANGE_INVALID));
    EXPECT_EQ(activity.Lines(), (std::vector<std::string>{
                                    "Invalid range for binary block.  Block was not programmed",
                                    "   Specified address range was: 0x001FFFFC - 0x00200003"}));
    EXPECT_TRUE(Posts().empty());
    EXPECT_TRUE(Trace().empty()); // no erase, no download
    EXPECT_FALSE(bBlocksProgrammed);
}

TEST_F(ProgramTest, EmptyBinaryBlockDownloadsButNeverRuns) {
    // Low block 1 starts marked blank. An empty block runs nothing, so the mark stays and the call
    // returns the load result.
    pFlashLayout->m_spaceLow.m_pnErased[1] = 1;
    BinaryImage image(0x4000, {});
    EXPECT_EQ(engine.ProgramImage(image.Image(), IMAGE_BINARY, ProgressThread()), ALGORITHM_LOADED);
    EXPECT_TRUE(model.runs.empty());
    EXPECT_EQ(Posts(), (std::vector<Posted>{NextOperation(OPERATION_PROGRAM)}));
    EXPECT_EQ(Marks(pFlashLayout->m_spaceLow), 0x2); // no mark changed
    EXPECT_TRUE(bBlocksProgrammed);
}

// The leading pad goes to the buffer before the chunk loop, so an empty block still gets it;
// only the run is left out.
TEST_F(ProgramTest, EmptyUnalignedBinaryBlockStillWritesItsLeadingPad) {
    BinaryImage image(0x4003, {});
    EXPECT_EQ(engine.ProgramImage(image.Image(), IMAGE_BINARY, ProgressThread()), ALGORITHM_LOADED);
    EXPECT_TRUE(model.runs.empty());
    // 0x4003 modulo 8 is 3, so three 0xFF bytes land at the start of the buffer and the fourth
    // byte is left untouched.
    EXPECT_EQ(model.Memory(kProgramBuffer, 4), (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0}));
}

// ---- failure rows ----

struct FailureCase {
    const char* name;
    // Result returned by the fake's first run.
    std::uint32_t code;
    // Expected text of the warning box.
    const char* box;
    // Whether the same text also goes to the activity lines.
    bool listed;
};
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class EraseFailures : public ProgramTest, public ::testing::WithParamInterface<FailureCase> {};

// The erase run is the only run and returns the row's code. The call returns that code, posts
// Abort after the erase phase and shows the row's box; the rows for 102 to 104 also log it.
TEST_P(EraseFailures, EndTheCallWithAbortBoxAndLine) {
    const FailureCase& c = GetParam();
    model.results = {c.code};
    BinaryImage image(0x1000, Pattern(0x10, 3));
    EXPECT_EQ(engine.ProgramImage(image.Image(), IMAGE_BINARY, ProgressThread()),
              static_cast<int>(c.code));
    EXPECT_EQ(Posts(), (std::vector<Posted>{NextOperation(OPERATION_ERASE), Abort()}));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, c.box);
    EXPECT_EQ(boxes.Boxes()[0].owner, platform::kNoWindow);
    EXPECT_EQ(boxes.Boxes()[0].type, platform::MB_OK | platform::MB_ICONWARNING);
    EXPECT_EQ(activity.Lines(),
              c.listed ? std::vector<std::string>{c.box} : std::vector<std::string>{});
    EXPECT_EQ(model.runs.size(), 1u); // the erase only
    EXPECT_TRUE(bBlocksProgrammed);   // set before the erase in binary mode
}

INSTANTIATE_TEST_SUITE_P(
    Rows, EraseFailures,
    ::testing::Values(
        FailureCase{"HighVoltage", 0x300, "ERROR: High voltage operation in progress.", false},
        FailureCase{"PartId", 16, "ERROR: Part ID not supported by this programmer.", false},
        FailureCase{"EraseFailed", 0x500, "ERROR: The erase operation was not successful.", false},
        FailureCase{"NoDebug", 102,
                    "ERROR: Could not re-enter debug mode after reset following erase.", true},
        FailureCase{"NoFlash", 103, "ERROR: No flash detected after reset following erase.", true},
        FailureCase{"NoShadowKey", 104,
                    "ERROR: Could not read shadow key after reset following erase.", true}),
    [](const auto& c) { return std::string(c.param.name); });

// Results 0x100, 0x200, 0x600 and 0xABCD are not erase failures, so the program run follows with
// result 0.
TEST_F(ProgramTest, EraseResultsOutsideTheTableGoOnToProgram) {
    for (const std::uint32_t code : {0x100u, 0x200u, 0x600u, 0xABCDu}) {
        SCOPED_TRACE(code);
        model.runs.clear();
        model.results = {code, 0};
        BinaryImage image(0x1000, Pattern(0x10, 3));
        EXPECT_EQ(engine.ProgramImage(image.Image(), IMAGE_BINARY, ProgressThread()), ALG_OK);
        EXPECT_EQ(model.runs.size(), 2u);
        EXPECT_EQ(Posts(), (std::vector<Posted>{NextOperation(OPERATION_ERASE),
                                                NextOperation(OPERATION_PROGRAM)}));
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(ProgramTest, EraseAlgorithmMissing) {
    // The folder leaves out the named file. Pointing strStartupDir at it makes the erase download
    // fail after the erase phase is posted.
    AlgorithmFolder partial({"erase_k3ma_3.2.2.out.mot"});
    strStartupDir = partial.Path();
    BinaryImage image(0x1000, Pattern(0x10, 3));
    EXPECT_EQ(engine.ProgramImage(image.Image(), IMAGE_BINARY, ProgressThread()),
              ALGORITHM_LOAD_FAILED);
    ASSERT_EQ(boxes.Boxes().size(), 2u); // the reader's, then ours
    EXPECT_EQ(boxes.Boxes()[1].text, "Unable to download the erase algorithm s-record!");
    EXPECT_EQ(Posts(), (std::vector<Posted>{NextOperation(OPERATION_ERASE), Abort()}));
}

TEST_F(ProgramTest, ProgramAlgorithmMissing) {
    // Here the erase algorithm loads and erases low block 0, then the program download fails.
    AlgorithmFolder partial({"program_k3ma_3.2.2.out.mot"});
    strStartupDir = partial.Path();
    BinaryImage image(0x1000, Pattern(0x10, 3));
    EXPECT_EQ(engine.ProgramImage(image.Image(), IMAGE_BINARY, ProgressThread()),
              ALGORITHM_LOAD_FAILED);
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[1].text, "Unable to download the program algorithm s-record!");
    EXPECT_EQ(Posts(), (std::vector<Posted>{NextOperation(OPERATION_ERASE), Abort()}));
    EXPECT_EQ(Marks(pFlashLayout->m_spaceLow), 0x1); // erased, and not programmed since
}

class ProgramFailures : public ProgramTest, public ::testing::WithParamInterface<FailureCase> {};

// With all blocks blank there is no erase run, so the single result goes to the first program
// chunk. The rest of the first block and the whole second block never run, and no activity line is
// written.
TEST_P(ProgramFailures, EndTheCallAfterTheFailingChunk) {
    const FailureCase& c = GetParam();
    MarkAllBlank();
    model.results = {c.code};
    // Two blocks, the first of two chunks: only the first chunk runs.
    auto image = MakeSrec({{0x2000, 0x8008}, {0x50000, 8}});
    EXPECT_EQ(engine.ProgramImage(image.get(), IMAGE_SREC, ProgressThread()),
              static_cast<int>(c.code));
    EXPECT_EQ(ProgramRuns(), (std::vector<Chunk>{{0x2000, 0x8000}}));
    EXPECT_EQ(Posts(), (std::vector<Posted>{NextOperation(OPERATION_PROGRAM), Abort()}));
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{c.box});
    EXPECT_TRUE(activity.Lines().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ProgramFailures,
    ::testing::Values(FailureCase{"Alignment", 0x100, "Alignment Error! Terminating.", false},
                      FailureCase{"PartId", 16, "ERROR: Part ID not supported by this programmer.",
                                  false},
                      FailureCase{"Range", 0x200, "Range Error! Terminating.", false},
                      FailureCase{"HighVoltage", 0x300,
                                  "High Voltage operation in progress! Terminating.", false},
                      FailureCase{"ProgramFailed", 0x400, "Program failed! Terminating.", false}),
    [](const auto& c) { return std::string(c.param.name); });

// None of these results is in the program table, so all three chunks run and the call returns the
// last result.
TEST_F(ProgramTest, ProgramResultsOutsideTheTableCountAsSuccess) {
    MarkAllBlank();
    model.results = {0x500, 0x20000000, 0xABCD}; // a code, not a time-out
    auto image = MakeSrec({{0x2000, 0x8008}, {0x50000, 8}});
    EXPECT_EQ(engine.ProgramImage(image.get(), IMAGE_SREC, ProgressThread()), 0xABCD);
    EXPECT_EQ(ProgramRuns(), (std::vector<Chunk>{{0x2000, 0x8000}, {0xA000, 8}, {0x50000, 8}}));
    EXPECT_TRUE(boxes.Boxes().empty());
}

// Only the first program run happens. The timeout ends the call with an Abort post and a box, and
// the block at 0x2000 is never programmed.
TEST_F(ProgramTest, ProgramTimeout) {
    MarkAllBlank();
    model.exits = false;
    bProgramTimeout = true; // as the progress thread leaves it after 360 s
    auto image = MakeSrec({{0x1000, 0x10}, {0x2000, 0x10}});
    EXPECT_EQ(engine.ProgramImage(image.get(), IMAGE_SREC, ProgressThread()), RUN_PROGRAM_TIMEOUT);
    EXPECT_EQ(ProgramRuns().size(), 1u);
    EXPECT_EQ(Posts(), (std::vector<Posted>{NextOperation(OPERATION_PROGRAM), Abort()}));
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Time out on programming! Terminating."});
}

// 0xFFFFFF names no thread with a queue, so the posts fail; ProgramImage ignores that and still
// returns ALG_OK.
TEST_F(ProgramTest, PostsToAThreadWithoutQueueAreHarmless) {
    auto image = MakeSrec({{0x1000, 0x10}});
    EXPECT_EQ(engine.ProgramImage(image.get(), IMAGE_SREC, 0xFFFFFF), ALG_OK);
    EXPECT_TRUE(Posts().empty());
}

} // namespace
} // namespace flashtest
