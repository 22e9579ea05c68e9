// The flash operations end to end over each cable: images written by srec_cat from random
// data, and binary images, programmed with the built flash algorithms into the simulated
// board and verified; the board's flash read behind the tool's back; blank check, a remapped
// part, board faults, the test algorithms' fixed result codes, and time-outs.
#include "engine/progress.h"
#include "images.h"
#include "platform/message.h"
#include "sim_engine.h"
#include "test_clock.h"
#include "tests/support/clock_scope.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace flashtest {
namespace {

std::vector<std::uint8_t> RandomBytes(std::uint32_t stream, std::size_t length) {
    std::mt19937 random(stream);
    std::vector<std::uint8_t> bytes(length);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random());
    return bytes;
}

std::uint32_t BigEndian(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// A folder of its own for the files of one test.
class TempFolder {
public:
    TempFolder() {
        static std::atomic<int> count{0};
        m_dir = std::filesystem::temp_directory_path() /
                ("flash-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(count++));
        std::filesystem::create_directories(m_dir);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        const std::string path = (m_dir / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    std::string Path(const std::string& name) const { return (m_dir / name).string(); }

private:
    std::filesystem::path m_dir;
};

// Random data at an address.
struct Region {
    std::uint32_t address;
    std::uint32_t length;
    std::uint32_t stream;
};

// The image as a map of address to byte.
std::map<std::uint32_t, std::uint8_t> Contents(const std::vector<Region>& regions) {
    std::map<std::uint32_t, std::uint8_t> contents;
    for (const Region& r : regions) {
        const auto bytes = RandomBytes(r.stream, r.length);
        for (std::uint32_t i = 0; i < r.length; ++i)
            contents[r.address + i] = bytes[i];
    }
    return contents;
}

// Writes the regions through srec_cat into an S-record file, its data records shuffled so
// that they come out of address order; returns the path.
std::string SrecCatImage(const TempFolder& dir, const std::vector<Region>& regions,
                         std::uint32_t shuffleSeed) {
    std::string command = SREC_CAT_PATH;
    for (std::size_t i = 0; i < regions.size(); ++i) {
        const Region& r = regions[i];
        command += " '" +
                   dir.Write("r" + std::to_string(i) + ".bin", RandomBytes(r.stream, r.length)) +
                   "' -binary -offset " + std::to_string(r.address);
    }
    const std::string ordered = dir.Path("ordered.s19");
    command += " -o '" + ordered + "' -Motorola";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;

    std::ifstream in(ordered);
    std::vector<std::string> head, data, tail;
    for (std::string line; std::getline(in, line);) {
        if (line.size() < 2)
            continue;
        if (line[1] >= '1' && line[1] <= '3')
            data.push_back(line);
        else if (data.empty())
            head.push_back(line);
        else
            tail.push_back(line);
    }
    std::shuffle(data.begin(), data.end(), std::mt19937(shuffleSeed));
    const std::string path = dir.Path("image.s19");
    std::ofstream out(path);
    for (const auto* part : {&head, &data, &tail})
        for (const std::string& line : *part)
            out << line << "\n";
    return path;
}

// Posted messages seen by a stand-in for the progress thread, which lets a phase time out as
// soon as it is announced when asked to.
class ProgressStandIn {
public:
    explicit ProgressStandIn(int timeOutPhase = -1) {
        m_thread = std::thread([this, timeOutPhase] {
            platform::EnsureMessageQueue();
            m_id = platform::GetCurrentThreadId();
            platform::MSG msg;
            while (platform::GetMessage(&msg, platform::kNoWindow, 0, 0)) {
                m_seen.push_back(msg.message == WM_FINISH_OPERATION
                                     ? "finish " + std::to_string(msg.wParam)
                                     : "next " + std::to_string(msg.wParam));
                if (msg.message == WM_NEXT_OPERATION &&
                    static_cast<int>(msg.wParam) == timeOutPhase)
                    (timeOutPhase == OPERATION_ERASE ? bEraseTimeout : bProgramTimeout) = true;
            }
        });
        while (m_id == 0)
            std::this_thread::yield();
    }
    ~ProgressStandIn() { Stop(); }
    platform::ThreadId Id() const { return m_id; }
    // Ends the thread; returns what it saw.
    std::vector<std::string> Stop() {
        if (m_thread.joinable()) {
            platform::PostThreadMessage(m_id, platform::WM_QUIT, 0, 0);
            m_thread.join();
        }
        return m_seen;
    }

private:
    std::thread m_thread;
    std::atomic<platform::ThreadId> m_id{0};
    std::vector<std::string> m_seen;
};

const std::string kNextErase = "next " + std::to_string(OPERATION_ERASE);
const std::string kNextProgram = "next " + std::to_string(OPERATION_PROGRAM);
const std::string kAbort = "finish " + std::to_string(FINISH_ABORT);

class EndToEnd : public SimEngineTest {
protected:
    static int Marks(const CFlashSpace& space) {
        int marks = 0;
        for (std::uint32_t k = 0; k < space.m_nBlocks; ++k)
            marks |= space.m_pnErased[k] != 0 ? 1 << k : 0;
        return marks;
    }
    // Fills flash blocks with junk behind the tool's back, so that an erase shows.
    static void Junk(std::uint32_t address, std::uint32_t length) {
        ASSERT_TRUE(
            vrksim::TheBoard().WriteMemory(address, std::vector<std::uint8_t>(length, 0x5A)));
    }
    // Every byte of [first, first + length) holds the image's byte, or 0xFF where the image
    // has none.
    static void ExpectFlash(const std::map<std::uint32_t, std::uint8_t>& contents,
                            std::uint32_t first, std::uint32_t length,
                            std::uint32_t physical = 0xFFFFFFFF) {
        const auto memory = BoardMemory(physical == 0xFFFFFFFF ? first : physical, length);
        int wrong = 0;
        for (std::uint32_t i = 0; i < length && wrong < 5; ++i) {
            const auto it = contents.find(first + i);
            const std::uint8_t expected = it == contents.end() ? 0xFF : it->second;
            if (memory[i] != expected) {
                ADD_FAILURE() << "at 0x" << std::hex << first + i << ": 0x" << int{memory[i]}
                              << " instead of 0x" << int{expected};
                ++wrong;
            }
        }
    }
};

TEST_P(EndToEnd, SrecCatImageIsProgrammedVerifiedAndBlankChecked) {
    TempFolder dir;
    // Blocks with a gap inside a double word, in three spaces of the flash.
    const std::vector<Region> regions = {{0x1003, 0x2F0, 1},
                                         {0x12F5, 0x100, 2},
                                         {0x4000, 0x1000, 3},
                                         {0x41000, 0x803, 4},
                                         {0x1C0001, 0x10, 5}};
    const auto contents = Contents(regions);
    Junk(0x0, 0x10000);   // low blocks 0 and 1
    Junk(0x10000, 0x100); // low block 2: not touched by the image
    Junk(0x40000, 0x2000);

    CSrecData parsed;
    bool terminated = false;
    ASSERT_TRUE(parsed.Parse(SrecCatImage(dir, regions, 7), &terminated));
    EXPECT_GT(parsed.m_blocks.size(), 10u); // the shuffled records make many blocks
    ASSERT_EQ(engine.CheckOverlap(&parsed), OVERLAP_NONE);
    CSrecData* merged = engine.MergeBlocks(&parsed);
    ASSERT_NE(merged, nullptr);
    // Address order; every image byte in exactly one block; the rest 0xFF fill inside a
    // double word that the block shares with image data.
    std::uint32_t previousEnd = 0;
    std::size_t covered = 0;
    for (const auto& block : merged->m_blocks) {
        EXPECT_GE(block->m_dwStart, previousEnd);
        previousEnd = block->m_dwEnd;
        for (std::uint32_t i = 0; i < block->m_dwLength; ++i) {
            const auto it = contents.find(block->m_dwStart + i);
            if (it != contents.end()) {
                EXPECT_EQ(block->m_pbData[i], it->second);
                ++covered;
            } else {
                EXPECT_EQ(block->m_pbData[i], 0xFF);
            }
        }
    }
    EXPECT_EQ(covered, contents.size());
    EXPECT_EQ(merged->m_blocks.front()->m_dwEnd, 0x13F5u); // joined across the 2-byte gap

    ProgressStandIn progress;
    EXPECT_EQ(engine.ProgramImage(merged, IMAGE_SREC, progress.Id()), ALG_OK);
    EXPECT_EQ(progress.Stop(), (std::vector<std::string>{kNextErase, kNextProgram}));
    EXPECT_TRUE(bBlocksProgrammed);
    EXPECT_TRUE(boxes.Boxes().empty());

    // The erased blocks hold the image and 0xFF elsewhere; the others are untouched.
    ExpectFlash(contents, 0x0, 0x10000);
    ExpectFlash(contents, 0x40000, 0x20000);
    ExpectFlash(contents, 0x1C0000, 0x20000);
    EXPECT_EQ(BoardMemory(0x10000, 4), (std::vector<std::uint8_t>{0x5A, 0x5A, 0x5A, 0x5A}));

    EXPECT_EQ(engine.VerifyImage(merged, IMAGE_SREC, "image.s19"), 0);
    EXPECT_EQ(activity.Lines(),
              std::vector<std::string>{"Verify passed on s-record file: image.s19"});

    // Blank check: blank up to the programmed data, then the first programmed double word.
    EXPECT_EQ(engine.BlankCheck(0x40000, 0x1000), ALG_OK);
    EXPECT_EQ(engine.BlankCheck(0x40000, 0x2000), ALG_NOT_BLANK);
    std::int32_t status = 0;
    EXPECT_EQ(engine.ReadWord(0x40000008, &status, ACCESS_NEXUS), 0x41000u);
    const auto first = RandomBytes(4, 8);
    EXPECT_EQ(engine.ReadWord(0x4000000C, &status, ACCESS_NEXUS), BigEndian(first.data()));
    EXPECT_EQ(engine.ReadWord(0x40000010, &status, ACCESS_NEXUS), BigEndian(first.data() + 4));

    // A byte changed behind the tool's back is found by verify.
    const std::uint8_t flipped = static_cast<std::uint8_t>(contents.at(0x4011) ^ 0xFF);
    ASSERT_TRUE(vrksim::TheBoard().WriteMemory(0x4011, std::vector<std::uint8_t>{flipped}));
    activity.Clear();
    EXPECT_EQ(engine.VerifyImage(merged, IMAGE_SREC, "image.s19"), 1);
    const std::uint32_t expected = BigEndian(&merged->m_blocks[1]->m_pbData[0x10]);
    const std::uint32_t read = (expected & 0xFF00FFFF) | std::uint32_t{flipped} << 16;
    char row[64];
    std::snprintf(row, sizeof row, "0x00004010\t0x%08X\t0x%08X\t1", expected, read);
    EXPECT_EQ(activity.Lines(),
              (std::vector<std::string>{"Verify failed on s-record file: image.s19",
                                        "ADDRESS\tDATA EXPECTED\tDATA READ\tSRECORD BLOCK", row}));
    delete merged;
}

TEST_P(EndToEnd, BinaryImageIsProgrammedAndVerified) {
    TempFolder dir;
    const std::vector<Region> regions = {{0x20003, 0x3001, 11}};
    const auto contents = Contents(regions);
    Junk(0x20000, 0x10000);
    CBinaryImage image;
    ASSERT_TRUE(image.Load(dir.Write("image.bin", RandomBytes(11, 0x3001))));
    image.m_pBlock->m_dwStart = 0x20003;
    image.m_pBlock->m_dwEnd = 0x20003 + image.m_pBlock->m_dwLength;

    EXPECT_EQ(engine.ProgramImage(&image, IMAGE_BINARY, 0), ALG_OK);
    ExpectFlash(contents, 0x20000, 0x10000);
    EXPECT_EQ(engine.VerifyImage(&image, IMAGE_BINARY, "image.bin"), 0);
    EXPECT_EQ(activity.Lines(),
              std::vector<std::string>{"Verify passed on binary file: image.bin"});

    // The block's first byte is read on its own: a byte row.
    ASSERT_TRUE(vrksim::TheBoard().WriteMemory(0x20003, std::vector<std::uint8_t>{0x00}));
    activity.Clear();
    EXPECT_EQ(engine.VerifyImage(&image, IMAGE_BINARY, "image.bin"), 1);
    char row[64];
    std::snprintf(row, sizeof row, "0x00020003\t0x%02X\t\t0x00", contents.at(0x20003));
    EXPECT_EQ(activity.Lines().back(), row);
    delete image.m_pBlock;
}

TEST_P(EndToEnd, AlgorithmsWithoutTerminationRecordWorkAlike) {
    UseTestAlgorithms("no-termination");
    BinaryImage image(0x8000, RandomBytes(21, 0x40));
    EXPECT_EQ(engine.ProgramImage(image.Image(), IMAGE_BINARY, 0), ALG_OK);
    EXPECT_EQ(BoardMemory(0x8000, 0x40), image.Bytes());
    EXPECT_EQ(engine.BlankCheck(0x8040, 0x100), ALG_OK);
}

TEST_P(EndToEnd, RemappedPartProgramsThroughItsPageMap) {
    vrksim::BoardConfig config;
    config.revision = 1;               // flash version 1: the keyword decides
    config.shadowKeyword = 0x5AC03C00; // working blocks 0x40000, 0x60000, 0x80000, 0xA0000
    Start(config);
    ASSERT_FALSE(pFlashLayout->m_bContiguous);
    ASSERT_EQ(pFlashLayout->m_dwUsableSize, 0x80000u);

    // Virtual 0x1FFF0..0x2000F spans the first two working blocks.
    const std::vector<Region> regions = {{0x1FFF0, 0x20, 31}};
    const auto contents = Contents(regions);
    BinaryImage image(0x1FFF0, RandomBytes(31, 0x20));
    Junk(0x5FFF0, 0x20);
    EXPECT_EQ(engine.ProgramImage(image.Image(), IMAGE_BINARY, 0), ALG_OK);
    EXPECT_EQ(BoardMemory(0x5FFF0, 0x10),
              std::vector<std::uint8_t>(image.Bytes().begin(), image.Bytes().begin() + 16));
    EXPECT_EQ(BoardMemory(0x60000, 0x10),
              std::vector<std::uint8_t>(image.Bytes().begin() + 16, image.Bytes().end()));
    ExpectFlash(contents, 0x0, 0x20000, 0x40000);     // virtual block 0 is physical 0x40000
    ExpectFlash(contents, 0x20000, 0x20000, 0x60000); // virtual block 1 is physical 0x60000
    EXPECT_EQ(engine.VerifyImage(image.Image(), IMAGE_BINARY, "r.bin"), 0);

    ASSERT_TRUE(vrksim::TheBoard().WriteMemory(0x60004, std::vector<std::uint8_t>{0x00}));
    activity.Clear();
    EXPECT_EQ(engine.VerifyImage(image.Image(), IMAGE_BINARY, "r.bin"), 1);
    EXPECT_EQ(activity.Lines().back().substr(0, 11), "0x00020004\t"); // the image's address
}

struct FaultCase {
    const char* name;
    vrksim::Fault fault;
    int result;
    const char* box;
};

TEST_P(EndToEnd, BoardFaultsEndWithTheirBoxesAndCodes) {
    for (const FaultCase& c :
         {FaultCase{"ProgramFails", vrksim::Fault::ProgramFails, ALG_PROGRAM_FAILED,
                    "Program failed! Terminating."},
          FaultCase{"EraseFails", vrksim::Fault::EraseFails, ALG_ERASE_FAILED,
                    "ERROR: The erase operation was not successful."},
          FaultCase{"HighVoltageBusy", vrksim::Fault::HighVoltageBusy, ALG_HV_BUSY,
                    "ERROR: High voltage operation in progress."}}) {
        SCOPED_TRACE(c.name);
        Reconnect();
        vrksim::TheBoard().SetFaults(static_cast<std::uint32_t>(c.fault));
        BinaryImage image(0x1000, RandomBytes(41, 0x20));
        ProgressStandIn progress;
        EXPECT_EQ(engine.ProgramImage(image.Image(), IMAGE_BINARY, progress.Id()), c.result);
        EXPECT_EQ(progress.Stop().back(), kAbort);
        EXPECT_EQ(boxes.Texts().back(), c.box);
        vrksim::TheBoard().SetFaults(0);
    }
}

TEST_P(EndToEnd, EraseThatNeverEndsTimesOut) {
    UseTestAlgorithms("never-exits");
    BinaryImage image(0x1000, RandomBytes(51, 0x20));
    ProgressStandIn progress(OPERATION_ERASE);
    EXPECT_EQ(engine.ProgramImage(image.Image(), IMAGE_BINARY, progress.Id()), RUN_ERASE_TIMEOUT);
    EXPECT_EQ(progress.Stop(), (std::vector<std::string>{kNextErase, kAbort}));
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"ERROR: Timeout on erase! Terminating."});
    EXPECT_FALSE(engine.m_watcher.joinable());

    // The core still runs the algorithm; after a reconnect the next run works again.
    Reconnect();
    UseRealAlgorithms();
    bEraseTimeout = false; // as the Erase window does before its erase
    EXPECT_EQ(engine.EraseBlocks(0x1, 0, 0, false), ALG_OK);
}

TEST_P(EndToEnd, ProgramThatNeverEndsTimesOut) {
    EXPECT_EQ(engine.EraseBlocks(0x1, 0, 0, false), ALG_OK); // known blank: no erase phase
    UseTestAlgorithms("never-exits");
    BinaryImage image(0x1000, RandomBytes(61, 0x20));
    ProgressStandIn progress(OPERATION_PROGRAM);
    EXPECT_EQ(engine.ProgramImage(image.Image(), IMAGE_BINARY, progress.Id()), RUN_PROGRAM_TIMEOUT);
    EXPECT_EQ(progress.Stop(), (std::vector<std::string>{kNextProgram, kAbort}));
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Time out on programming! Terminating."});
    EXPECT_EQ(BoardMemory(0x1000, 4), (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
}

// ---- the cable lost after connect or in the middle of a run ----

enum class LostWhen { AfterConnect, DuringRun };

struct LostRun {
    vrksim::Fault fault;
    LostWhen when;
    int operation;
};

std::string Describe(const LostRun& c) {
    return std::string(c.fault == vrksim::Fault::TdoStuckLow ? "TDO stuck low" : "TDO stuck high") +
           (c.when == LostWhen::AfterConnect ? " after connect, " : " during the run, ") +
           (c.operation == ALGORITHM_ERASE         ? "erase"
            : c.operation == ALGORITHM_BLANK_CHECK ? "blank check"
                                                   : "program");
}

// Every algorithm operation over a pulled cable: the failure code, the one box, program's
// FINISH_ABORT, and no line of success. (A run that missed the loss would never end: the
// progress stand-in raises no time-out.)
TEST_P(EndToEnd, LostCableFailsEveryOperationWithOneBox) {
    for (const vrksim::Fault fault : {vrksim::Fault::TdoStuckLow, vrksim::Fault::TdoStuckHigh}) {
        for (const LostWhen when : {LostWhen::AfterConnect, LostWhen::DuringRun}) {
            for (const int operation :
                 {ALGORITHM_ERASE, ALGORITHM_BLANK_CHECK, ALGORITHM_PROGRAM}) {
                const LostRun c{fault, when, operation};
                SCOPED_TRACE(Describe(c));
                Start(vrksim::BoardConfig{});
                activity.Clear();
                // Block 0 known blank: the program's first run is a program run.
                if (operation == ALGORITHM_PROGRAM) {
                    ASSERT_EQ(engine.EraseBlocks(0x1, 0, 0, false), ALG_OK);
                }
                const std::size_t boxesBefore = boxes.Boxes().size();

                const auto pull = [fault] {
                    vrksim::TheBoard().SetFaults(static_cast<std::uint32_t>(fault));
                };
                WatchingClock clock;
                if (when == LostWhen::DuringRun)
                    clock.onStart = pull; // the core runs the algorithm, the watcher polls
                else
                    pull();
                testsupport::ClockScope scope(&clock);

                ProgressStandIn progress;
                BinaryImage image(0x1000, RandomBytes(81, 0x100));
                int result = 0;
                if (operation == ALGORITHM_ERASE)
                    result = engine.EraseBlocks(0x2, 0, 0, false);
                else if (operation == ALGORITHM_BLANK_CHECK)
                    result = engine.BlankCheck(0x1000, 0x100);
                else
                    result = engine.ProgramImage(image.Image(), IMAGE_BINARY, progress.Id());
                const auto posts = progress.Stop();

                EXPECT_EQ(result, RUN_TARGET_LOST);
                const auto texts = boxes.Texts();
                EXPECT_EQ(std::vector<std::string>(texts.begin() +
                                                       static_cast<std::ptrdiff_t>(boxesBefore),
                                                   texts.end()),
                          std::vector<std::string>{"ERROR: The target stopped answering."});
                if (operation == ALGORITHM_PROGRAM) {
                    EXPECT_EQ(posts, (std::vector<std::string>{kNextProgram, kAbort}));
                }
                EXPECT_TRUE(activity.Lines().empty());
                EXPECT_EQ(Marks(pFlashLayout->m_spaceLow) & 0x2, 0); // no erase was marked
                vrksim::TheBoard().SetFaults(0);
            }
        }
    }
}

// The board's own fault schedule: the cable goes half way through a program of three chunks,
// at a TCK count taken from the same program run healthy (a run repeats exactly).
TEST_P(EndToEnd, CableLostAtAScheduledClockEndsTheProgram) {
    const auto bytes = RandomBytes(91, 0x18000);
    for (const vrksim::Fault fault : {vrksim::Fault::TdoStuckLow, vrksim::Fault::TdoStuckHigh}) {
        SCOPED_TRACE(fault == vrksim::Fault::TdoStuckLow ? "stuck low" : "stuck high");
        Start(vrksim::BoardConfig{});
        const std::uint64_t connected = vrksim::TheBoard().Count().tck;
        BinaryImage healthy(0x20000, bytes);
        ASSERT_EQ(engine.ProgramImage(healthy.Image(), IMAGE_BINARY, 0), ALG_OK);
        const std::uint64_t programmed = vrksim::TheBoard().Count().tck;

        vrksim::BoardConfig config;
        config.faults = static_cast<std::uint32_t>(fault);
        config.faultsAfterTck = connected + (programmed - connected) / 2;
        Start(config);
        const std::size_t boxesBefore = boxes.Texts().size();
        ProgressStandIn progress;
        BinaryImage image(0x20000, bytes);
        EXPECT_EQ(engine.ProgramImage(image.Image(), IMAGE_BINARY, progress.Id()), RUN_TARGET_LOST);
        const auto posts = progress.Stop();
        ASSERT_FALSE(posts.empty());
        EXPECT_EQ(posts.back(), kAbort);
        const auto texts = boxes.Texts();
        EXPECT_EQ(std::vector<std::string>(texts.begin() + static_cast<std::ptrdiff_t>(boxesBefore),
                                           texts.end()),
                  std::vector<std::string>{"ERROR: The target stopped answering."});
        EXPECT_NE(BoardMemory(0x20000, 0x18000), bytes); // the program did not get through
    }
}

// The same half way through a verify: the link does not last to the verify's end, so the
// verify fails with the lost-target box and line, and shows no row of what it read.
TEST_P(EndToEnd, CableLostAtAScheduledClockFailsTheVerify) {
    const auto bytes = RandomBytes(93, 0x2000);
    const auto programAndVerify = [&](const vrksim::BoardConfig& config, std::uint64_t* before,
                                      std::uint64_t* after) {
        Start(config);
        BinaryImage image(0x4000, bytes);
        ASSERT_EQ(engine.ProgramImage(image.Image(), IMAGE_BINARY, 0), ALG_OK);
        activity.Clear();
        *before = vrksim::TheBoard().Count().tck;
        EXPECT_EQ(engine.VerifyImage(image.Image(), IMAGE_BINARY, "half.bin"),
                  config.faults == 0 ? 0 : 1);
        *after = vrksim::TheBoard().Count().tck;
    };
    std::uint64_t before = 0, after = 0;
    programAndVerify(vrksim::BoardConfig{}, &before, &after);
    for (const vrksim::Fault fault : {vrksim::Fault::TdoStuckLow, vrksim::Fault::TdoStuckHigh}) {
        SCOPED_TRACE(fault == vrksim::Fault::TdoStuckLow ? "stuck low" : "stuck high");
        vrksim::BoardConfig config;
        config.faults = static_cast<std::uint32_t>(fault);
        config.faultsAfterTck = before + (after - before) / 2;
        std::uint64_t ignored = 0;
        boxes.Clear();
        programAndVerify(config, &ignored, &ignored);
        EXPECT_EQ(activity.Lines(), std::vector<std::string>{kTargetLostText});
        EXPECT_TRUE(boxes.SingleWarning(kTargetLostText));
    }
}

// Verify over a pulled cable: whatever the image holds (0x00 and 0xFF images alike), the verify
// fails with the lost-target box and line; no pass line, no row.
TEST_P(EndToEnd, LostCableFailsTheVerify) {
    for (const vrksim::Fault fault : {vrksim::Fault::TdoStuckLow, vrksim::Fault::TdoStuckHigh}) {
        for (const std::uint8_t fill : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
            SCOPED_TRACE(std::string(fault == vrksim::Fault::TdoStuckLow ? "low" : "high") +
                         (fill == 0 ? ", zeros" : ", ones"));
            Start(vrksim::BoardConfig{});
            BinaryImage image(0x3000, std::vector<std::uint8_t>(256, fill));
            ASSERT_EQ(engine.ProgramImage(image.Image(), IMAGE_BINARY, 0), ALG_OK);
            activity.Clear();
            boxes.Clear();
            vrksim::TheBoard().SetFaults(static_cast<std::uint32_t>(fault));
            EXPECT_EQ(engine.VerifyImage(image.Image(), IMAGE_BINARY, "same.bin"), 1);
            EXPECT_EQ(activity.Lines(), std::vector<std::string>{kTargetLostText});
            EXPECT_TRUE(boxes.SingleWarning(kTargetLostText));
            vrksim::TheBoard().SetFaults(0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cables, EndToEnd, ::testing::ValuesIn(enginetest::kAllCables),
                         enginetest::CableTestName);

// ---- the program buffer of each SRAM size class ----

struct SramClass {
    const char* name;
    std::uint16_t partNumber;
    std::uint8_t revision;
    std::uint32_t sramSize;
};
void PrintTo(const SramClass& c, std::ostream* os) {
    *os << c.name;
}

class ProgramBuffer : public SimEngineBase, public ::testing::WithParamInterface<SramClass> {};

// An image of two buffers and a double word takes three runs. The buffer is the SRAM above
// its first 32 KiB: after the last run, the buffer still holds the second chunk behind the
// third one's double word, which pins its size to the byte.
TEST_P(ProgramBuffer, ComesFromThePartsSramAndCarriesAnImageLargerThanItself) {
    const SramClass& c = GetParam();
    vrksim::BoardConfig config;
    config.partNumber = c.partNumber;
    config.revision = c.revision;
    Start(config);
    ASSERT_EQ(target.m_dwSramSize, c.sramSize);
    ASSERT_EQ(vrksim::TheBoard().SramSize(), c.sramSize);

    const std::uint32_t buffer = c.sramSize - 0x8000;
    const auto bytes = RandomBytes(c.sramSize, 2 * buffer + 8);
    BinaryImage image(0, bytes);
    EXPECT_EQ(engine.ProgramImage(image.Image(), IMAGE_BINARY, 0), ALG_OK);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_TRUE(BoardMemory(0, static_cast<std::uint32_t>(bytes.size())) == bytes);

    const auto sram = BoardMemory(0x40008000, buffer);
    EXPECT_TRUE(std::equal(sram.begin(), sram.begin() + 8, bytes.begin() + 2 * buffer));
    EXPECT_TRUE(std::equal(sram.begin() + 8, sram.end(), bytes.begin() + buffer + 8));
    EXPECT_EQ(engine.VerifyImage(image.Image(), IMAGE_BINARY, "big.bin"), 0);
}

INSTANTIATE_TEST_SUITE_P(Parts, ProgramBuffer,
                         ::testing::Values(SramClass{"VRK8112_48KiB", 0x8112, 0, 0xC000},
                                           SramClass{"VRK8124_64KiB", 0x8124, 0, 0x10000},
                                           SramClass{"VRK8137rev16_80KiB", 0x8137, 0x10, 0x14000},
                                           SramClass{"VRK8136_128KiB", 0x8136, 0, 0x20000},
                                           SramClass{"VRK8131_192KiB", 0x8131, 0, 0x30000}),
                         [](const auto& c) { return std::string(c.param.name); });

// ---- the test algorithms' fixed results, through the whole download and run ----

struct FixedCase {
    const char* folder;
    int result;
    std::vector<std::string> posts;
    const char* box; // nullptr: none
    bool listed;
};
void PrintTo(const FixedCase& c, std::ostream* os) {
    *os << c.folder;
}

class FixedResults : public SimEngineBase, public ::testing::WithParamInterface<FixedCase> {};

// The same folder serves erase and program, so a code the erase lets pass reaches the program
// run.
TEST_P(FixedResults, MapToTheirBoxesAndLines) {
    const FixedCase& c = GetParam();
    UseTestAlgorithms(c.folder);
    BinaryImage image(0x1000, RandomBytes(71, 0x10));
    ProgressStandIn progress;
    EXPECT_EQ(engine.ProgramImage(image.Image(), IMAGE_BINARY, progress.Id()), c.result);
    EXPECT_EQ(progress.Stop(), c.posts);
    EXPECT_EQ(boxes.Texts(), c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{});
    EXPECT_EQ(activity.Lines(),
              c.listed ? std::vector<std::string>{c.box} : std::vector<std::string>{});
}

const std::vector<std::string> kErasePost = {kNextErase, kAbort};
const std::vector<std::string> kProgramPost = {kNextErase, kNextProgram, kAbort};
const std::vector<std::string> kDone = {kNextErase, kNextProgram};

INSTANTIATE_TEST_SUITE_P(
    Folders, FixedResults,
    ::testing::Values(
        FixedCase{"16", 16, kErasePost, "ERROR: Part ID not supported by this programmer.", false},
        FixedCase{"0x100", 0x100, kProgramPost, "Alignment Error! Terminating.", false},
        FixedCase{"0x200", 0x200, kProgramPost, "Range Error! Terminating.", false},
        FixedCase{"0x300", 0x300, kErasePost, "ERROR: High voltage operation in progress.", false},
        FixedCase{"0x400", 0x400, kProgramPost, "Program failed! Terminating.", false},
        FixedCase{"0x500", 0x500, kErasePost, "ERROR: The erase operation was not successful.",
                  false},
        FixedCase{"0x600", 0x600, kDone, nullptr, false},
        FixedCase{"102", 102, kErasePost,
                  "ERROR: Could not re-enter debug mode after reset following erase.", true},
        FixedCase{"103", 103, kErasePost, "ERROR: No flash detected after reset following erase.",
                  true},
        FixedCase{"104", 104, kErasePost,
                  "ERROR: Could not read shadow key after reset following erase.", true},
        FixedCase{"0xABCD", 0xABCD, kDone, nullptr, false}),
    [](const auto& c) { return std::string("code_") + c.param.folder; });

} // namespace
} // namespace flashtest
