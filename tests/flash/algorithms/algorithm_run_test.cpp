// The flash algorithms run on the simulated board's core, set up as the tool's connect leaves
// it: TLB1 mapping, vectors, parameter words, r1, MSR 0, started at 0x40001000 and stopped by
// a breakpoint at the operation's exit.
#include "sim/board.h"
#include "sim/testing.h"
#include "tests/flash/algorithms/algorithm_image.h"

#include <array>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <numeric>
#include <ostream>
#include <string>
#include <vector>

namespace algotest {
namespace {

namespace sim = vrksim::testing;
using vrksim::BoardConfig;
using vrksim::Fault;
using vrksim::TheBoard;

// The algorithms read their parameter words here. Run always writes four of them. Blank check
// writes its report back at kParams + 8, + 12 and + 16.
constexpr std::uint32_t kParams = 0x40000000;
// Program reads its source bytes from here; Program passes this address as its third parameter
// word.
constexpr std::uint32_t kBuffer = 0x40008000;
// Caps each run, so an algorithm that never reaches its exit returns with halted false instead of
// hanging the test.
constexpr std::uint64_t kMaxInstructions = 20'000'000;

// Codes the algorithms leave in r3. The test-algorithm folders below are named after the same
// values.
constexpr std::uint32_t kOk = 0;
constexpr std::uint32_t kPartIdUnsupported = 0x10;
constexpr std::uint32_t kAlignmentError = 0x100;
constexpr std::uint32_t kRangeError = 0x200;
constexpr std::uint32_t kHvBusy = 0x300;
constexpr std::uint32_t kProgramFailed = 0x400;
constexpr std::uint32_t kEraseFailed = 0x500;
constexpr std::uint32_t kNotBlank = 0x600;

// Boards by controller kind: a VRK8124 has the first controller generation, a VRK8112 the
// second, and a VRK8113 (768 KiB) the second with the smallest flash.
BoardConfig Part(std::uint16_t number) {
    // Only the part number is set; every other setting keeps BoardConfig's default.
    BoardConfig config;
    config.partNumber = number;
    return config;
}
// The moduleKind 1 files are run on this board and the moduleKind 2 files on kKind2Board.
const BoardConfig kKind1Board = Part(0x8124);
const BoardConfig kKind2Board = Part(0x8112);

// Linear search of kAlgorithmFiles. An unknown name records a non-fatal failure and falls back to
// the first entry, so callers always get a reference and the test runs on.
const AlgorithmFile& FileNamed(std::string_view name) {
    for (const AlgorithmFile& file : kAlgorithmFiles) {
        if (file.name == name) {
            return file;
        }
    }
    ADD_FAILURE() << "no algorithm file " << name;
    return kAlgorithmFiles[0];
}

// srec_cat runs once per file and process.
const AlgorithmImage& CachedImage(const std::filesystem::path& path) {
    // Keyed by full path, so a file name in the engine folder and the same name in a test folder
    // are cached apart. The cache lives for the whole process, across tests.
    static std::map<std::filesystem::path, AlgorithmImage> cache;
    auto found = cache.find(path);
    if (found == cache.end()) {
        std::string error;
        auto image = LoadAlgorithmImage(path, &error);
        // A failed conversion is reported once, in the first test that asks for it. An empty image
        // is then cached in its place, so srec_cat is not retried for that path.
        EXPECT_TRUE(image) << error;
        found = cache.emplace(path, image.value_or(AlgorithmImage{})).first;
    }
    // The returned reference stays valid after later emplace calls, because std::map never moves
    // its nodes.
    return found->second;
}

// halted and pc are copied from sim::Run. result is r3 read after the run, where the algorithms
// leave their code.
struct Outcome {
    bool halted = false;
    std::uint32_t pc = 0;
    std::uint32_t result = 0; // r3
};

class AlgorithmRunTest : public testing::Test {
protected:
    // faults is a set of Fault values cast to uint32, and 0 means a healthy board. Each test calls
    // this before touching flash.
    void UseBoard(const BoardConfig& config, std::uint32_t faults = 0) {
        TheBoard().Reset(config);
        TheBoard().SetFaults(faults);
    }

    // Repeats the state the tool's connect leaves. ReadLocks skips ResetCore and reuses only the
    // mapping, because resetting the core also resets the flash controller.
    static void SetUpCore() {
        sim::ResetCore();
        sim::MapLikeConnect();
        sim::SetVectorsLikeConnect();
    }

    // Downloads and runs one algorithm file; the core stops at the exit breakpoint.
    static Outcome Run(const std::filesystem::path& path, Operation operation,
                       std::vector<std::uint32_t> params,
                       std::uint64_t maxInstructions = kMaxInstructions,
                       const std::function<void()>& adjustCore = {}) {
        // Every run starts from a fresh connect state, so one run's TLB or register changes do not
        // carry into the next.
        SetUpCore();
        // The hook runs after the connect-like setup and before anything is loaded. It can
        // therefore replace TLB entries, as the remapped-blocks test does.
        if (adjustCore) {
            adjustCore();
        }
        const AlgorithmImage& image = CachedImage(path);
        EXPECT_TRUE(sim::LoadBytes(kLoadAddress, image.bytes));
        // Pads missing parameter words with zero and drops any beyond four. BlankCheck's {start,
        // size} becomes {start, size, 0, 0}.
        params.resize(4, 0);
        EXPECT_TRUE(sim::LoadWords(kParams, params));
        sim::SetGpr(1, kStackTop);
        // r3 starts as 0xDEADBEEF, so kOk (0) can only come from the algorithm writing r3.
        sim::SetGpr(3, 0xDEADBEEF);
        sim::SetMsr(0);
        sim::SetPc(kLoadAddress);
        // The run stops at this breakpoint, for example 0x40001168 for Program.
        sim::SetBreakpoint(ExitAddress(operation));
        const sim::RunResult run = sim::Run(maxInstructions);
        return {run.halted, run.pc, sim::Gpr(3)};
    }

    // Runs a real algorithm by file name and expects it to reach its exit.
    static std::uint32_t RunAlgorithm(std::string_view name, std::vector<std::uint32_t> params) {
        // Always runs the file from the engine's folder. r3 is returned even when the exit checks
        // fail, so callers can still compare codes.
        const AlgorithmFile& file = FileNamed(name);
        const Outcome outcome = Run(AlgorithmDir() / file.name, file.operation, std::move(params));
        EXPECT_TRUE(outcome.halted) << name << " did not reach its exit";
        EXPECT_EQ(outcome.pc, ExitAddress(file.operation)) << name;
        return outcome.result;
    }

    static std::uint32_t Program(std::uint32_t address, std::span<const std::uint8_t> data,
                                 std::string_view name = "program_k3ma_3.2.2.out.mot") {
        // The data goes into SRAM before the run. The parameters are {flash address, byte count,
        // buffer address}.
        EXPECT_TRUE(sim::LoadBytes(kBuffer, data));
        return RunAlgorithm(name, {address, static_cast<std::uint32_t>(data.size()), kBuffer});
    }

    static std::uint32_t Erase(std::uint32_t low, std::uint32_t mid, std::uint32_t high,
                               std::string_view name = "erase_k3ma_3.2.2.out.mot") {
        // The three parameters are block masks for the low, mid and high spaces, and the fourth
        // word is zero.
        return RunAlgorithm(name, {low, mid, high, 0});
    }

    static std::uint32_t BlankCheck(std::uint32_t start, std::uint32_t size,
                                    std::string_view name = "blank_check_k3ma_3.2.2.out.mot") {
        return RunAlgorithm(name, {start, size});
    }

    // Reads through the board model directly, not through the core, so the result does not depend
    // on the core's mapping.
    static std::vector<std::uint8_t> Flash(std::uint32_t address, std::uint32_t size) {
        std::vector<std::uint8_t> bytes(size);
        EXPECT_TRUE(TheBoard().ReadMemory(address, bytes));
        return bytes;
    }

    static void FillFlash(std::uint8_t value) {
        // Flash starts at address 0 and spans FlashSize bytes, so this covers all of it.
        const std::vector<std::uint8_t> bytes(TheBoard().FlashSize(), value);
        ASSERT_TRUE(sim::LoadBytes(0, bytes));
    }

    static std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t first = 1) {
        std::vector<std::uint8_t> bytes(size);
        // Bytes wrap as uint8_t. Pattern(0x100, 0x80) gives 0x80 to 0xFF, then 0x00 to 0x7F.
        std::iota(bytes.begin(), bytes.end(), first);
        return bytes;
    }

    // The three lock registers (LMLR, HLR, SLMLR), read by the core itself. The core is not
    // reset, since that would reset the flash controller too.
    static std::array<std::uint32_t, 3> ReadLocks() {
        // Restores the connect mapping without ResetCore, so the loads below reach the registers
        // while the flash controller keeps its state.
        sim::MapLikeConnect();
        constexpr std::uint32_t kAt = 0x40002000;
        // The first two instructions build r31 = 0xC3F80000 | 0x8000 = 0xC3F88000. The three loads
        // read offsets 4, 8 and 12 into r3, r4 and r5.
        const std::uint32_t code[] = {
            0x3FE0C3F8, // lis   r31,0xC3F8
            0x63FF8000, // ori   r31,r31,0x8000
            0x807F0004, // lwz   r3,4(r31)
            0x809F0008, // lwz   r4,8(r31)
            0x80BF000C, // lwz   r5,12(r31)
            0x48000000, // b     .
        };
        EXPECT_TRUE(sim::LoadWords(kAt, code));
        sim::SetPc(kAt);
        // kAt + 20 is the sixth word, the branch to self, which is reached after five
        // instructions; 100 is enough headroom.
        sim::SetBreakpoint(kAt + 20);
        EXPECT_TRUE(sim::Run(100).halted);
        return {sim::Gpr(3), sim::Gpr(4), sim::Gpr(5)};
    }
};

// ---- erase ----

TEST_F(AlgorithmRunTest, EraseSetsTheSelectedBlocksToOnesAndLeavesTheOthers) {
    UseBoard(kKind1Board);
    // All zeros makes every erased byte show up as 0xFF.
    FillFlash(0x00);
    // Low block 1 (0x4000-0xFFFF), mid block 1 (0x60000-0x7FFFF), high blocks 0 and 11.
    ASSERT_EQ(Erase(0x02, 0x02, 0x801), kOk);

    // High block k starts at 0x80000 + k * 0x20000. Mask 0x801 selects k = 0 at 0x80000 and k = 11
    // at 0x1E0000. Low block 1 spans 0x4000 to 0xFFFF (0xC000 bytes), and mid block 1 starts at
    // 0x60000.
    std::vector<std::uint8_t> expected(TheBoard().FlashSize(), 0x00);
    const auto erased = [&](std::uint32_t start, std::uint32_t size) {
        std::fill_n(expected.begin() + start, size, std::uint8_t{0xFF});
    };
    erased(0x4000, 0xC000);
    erased(0x60000, 0x20000);
    erased(0x80000, 0x20000);
    erased(0x1E0000, 0x20000);
    EXPECT_TRUE(Flash(0, TheBoard().FlashSize()) == expected);
    EXPECT_EQ(TheBoard().Count().flashErases, 1u) << "one operation for all selected blocks";
}

TEST_F(AlgorithmRunTest, EraseWithNoBlockSelectedTouchesNothing) {
    UseBoard(kKind1Board);
    FillFlash(0x00);
    // All three masks are zero, so the run must succeed without starting any erase.
    ASSERT_EQ(Erase(0, 0, 0), kOk);
    EXPECT_EQ(TheBoard().Count().flashErases, 0u);
    EXPECT_EQ(Flash(0, 16), std::vector<std::uint8_t>(16, 0x00));
}

TEST_F(AlgorithmRunTest, EraseIgnoresMaskBitsBeyondTheControllersBlocks) {
    UseBoard(kKind1Board);
    FillFlash(0x00);
    // Bit 6 of the low mask and bit 2 of the mid mask name no block.
    ASSERT_EQ(Erase(0x40 | 0x01, 0x04, 0), kOk);
    EXPECT_EQ(Flash(0x3FFF, 2), (std::vector<std::uint8_t>{0xFF, 0x00}));
    EXPECT_EQ(Flash(0x40000, 1), std::vector<std::uint8_t>{0x00});
}

TEST_F(AlgorithmRunTest, EraseAndProgramLeaveTheLocksAsTheyFoundThem) {
    UseBoard(kKind1Board);
    const auto before = ReadLocks();
    // Selects every block of the three spaces (6 low, 2 mid, 12 high) before a program into high
    // space at 0x100000, so every lock register has been exercised.
    ASSERT_EQ(Erase(0x3F, 0x3, 0xFFF), kOk);
    const auto data = Pattern(8);
    ASSERT_EQ(Program(0x100000, data), kOk);
    const auto after = ReadLocks();
    for (std::size_t i = 0; i < before.size(); ++i) {
        // Bit 31 only tells that the password has been given.
        EXPECT_EQ(after[i] & 0x7FFFFFFF, before[i] & 0x7FFFFFFF) << "lock register " << i;
    }
}

// ---- program ----

TEST_F(AlgorithmRunTest, ProgramWritesExactlyItsBytes) {
    UseBoard(kKind1Board);
    const auto data = Pattern(0x40);
    // The board starts erased, so bytes on either side stay 0xFF. 0x40 bytes make eight 8-byte
    // doublewords, hence eight program operations.
    ASSERT_EQ(Program(0x1000, data), kOk);
    EXPECT_EQ(Flash(0x1000, 0x40), data);
    EXPECT_EQ(Flash(0xFF8, 8), std::vector<std::uint8_t>(8, 0xFF));
    EXPECT_EQ(Flash(0x1040, 8), std::vector<std::uint8_t>(8, 0xFF));
    EXPECT_EQ(TheBoard().Count().flashPrograms, 8u) << "one operation per doubleword";
}

TEST_F(AlgorithmRunTest, ProgramAndsTheDataIntoTheArray) {
    UseBoard(kKind1Board);
    FillFlash(0x0F);
    const std::vector<std::uint8_t> data(16, 0x3C);
    // Programming can only clear bits: 0x0F & 0x3C = 0x0C.
    ASSERT_EQ(Program(0x2000, data), kOk);
    EXPECT_EQ(Flash(0x2000, 16), std::vector<std::uint8_t>(16, 0x0C));
}

TEST_F(AlgorithmRunTest, EraseThenProgramGivesTheData) {
    UseBoard(kKind1Board);
    FillFlash(0x00);
    // Low block 0 covers 0 to 0x3FFF, which includes the programmed range 0x100 to 0x1FF.
    ASSERT_EQ(Erase(0x01, 0, 0), kOk);
    const auto data = Pattern(0x100, 0x80);
    ASSERT_EQ(Program(0x100, data), kOk);
    EXPECT_EQ(Flash(0x100, 0x100), data);
}

TEST_F(AlgorithmRunTest, ProgramAcrossBlockBoundaries) {
    UseBoard(kKind1Board);
    // Low 0 to low 1, low 5 to mid 0, mid 1 to high 0, high 10 to high 11, the last doubleword.
    for (const std::uint32_t address : {0x3FF0u, 0x3FFF0u, 0x7FFF0u, 0x1DFFF0u, 0x1FFFE0u}) {
        SCOPED_TRACE(address);
        // The first byte is address >> 4 truncated to 8 bits, for example 0x3FF0 gives 0xFF.
        const auto data = Pattern(0x20, static_cast<std::uint8_t>(address >> 4));
        ASSERT_EQ(Program(address, data), kOk);
        EXPECT_EQ(Flash(address, 0x20), data);
    }
}

TEST_F(AlgorithmRunTest, ProgramOfNoBytesSucceedsWithoutAnOperation) {
    UseBoard(kKind1Board);
    // An empty span means a count of 0.
    ASSERT_EQ(Program(0x1000, {}), kOk);
    EXPECT_EQ(TheBoard().Count().flashPrograms, 0u);
}

TEST_F(AlgorithmRunTest, ProgramThroughRemappedWorkingBlocks) {
    // The remapped layout: 64 KiB pages from effective 0 onto the physical mid blocks, so the
    // algorithm's addresses are not the physical ones.
    UseBoard(kKind1Board);
    const auto data = Pattern(0x20);
    ASSERT_TRUE(sim::LoadBytes(kBuffer, data));
    const auto remap = [] {
        // Entry 5 is zeroed. Entries 31 to 28 then map effective page * 0x10000 onto physical
        // 0x40000 + page * 0x10000. Page 1 maps effective 0x10000 to physical 0x50000, which is
        // where the data must land.
        sim::WriteTlb1(5, 0, 0, 0);
        for (std::uint32_t page = 0; page < 4; ++page) {
            sim::WriteTlb1(31 - page, 0xC0000300, page * 0x10000,
                           (0x40000 + page * 0x10000) | 0x3F);
        }
    };
    // Runs the unversioned program file, passing the remap as the adjustCore hook.
    const Outcome outcome = Run(AlgorithmDir() / "program_k3ma.out.mot", Operation::Program,
                                {0x10000, 0x20, kBuffer}, kMaxInstructions, remap);
    ASSERT_TRUE(outcome.halted);
    EXPECT_EQ(outcome.result, kOk);
    EXPECT_EQ(Flash(0x50000, 0x20), data);
    // The physical address that matches the effective one stays erased.
    EXPECT_EQ(Flash(0x10000, 0x20), std::vector<std::uint8_t>(0x20, 0xFF));
}

// ---- blank check ----

TEST_F(AlgorithmRunTest, BlankCheckOfAnErasedRange) {
    UseBoard(kKind1Board);
    EXPECT_EQ(BlankCheck(0x2000, 0x1000), kOk);
    EXPECT_EQ(BlankCheck(0, TheBoard().FlashSize()), kOk);
    // A zero size must succeed.
    EXPECT_EQ(BlankCheck(0x2000, 0), kOk);
}

TEST_F(AlgorithmRunTest, BlankCheckReportsTheFirstNonBlankDoubleword) {
    UseBoard(kKind1Board);
    const std::uint8_t first[] = {0x7F};
    const std::uint8_t second[] = {0x00};
    // 0x2345 lies in the doubleword at 0x2340, and that doubleword comes before 0x2800. The report
    // gives 0x2340, then the doubleword as two big-endian words: FF FF FF FF and FF 7F FF FF.
    ASSERT_TRUE(sim::LoadBytes(0x2345, first));
    ASSERT_TRUE(sim::LoadBytes(0x2800, second));
    ASSERT_EQ(BlankCheck(0x2000, 0x1000), kNotBlank);
    EXPECT_EQ(sim::ReadWord(kParams + 8), 0x2340u);
    EXPECT_EQ(sim::ReadWord(kParams + 12), 0xFFFFFFFFu);
    EXPECT_EQ(sim::ReadWord(kParams + 16), 0xFF7FFFFFu);
}

TEST_F(AlgorithmRunTest, BlankCheckSeesOnlyItsRange) {
    UseBoard(kKind1Board);
    const std::uint8_t zero[] = {0x00};
    // 0x1FFF lies just before the range and 0x3000 just past it. Widening the size to 0x1008 takes
    // in the doubleword at 0x3000, whose first word reads 0x00FFFFFF.
    ASSERT_TRUE(sim::LoadBytes(0x1FFF, zero));
    ASSERT_TRUE(sim::LoadBytes(0x3000, zero));
    EXPECT_EQ(BlankCheck(0x2000, 0x1000), kOk);
    ASSERT_EQ(BlankCheck(0x2000, 0x1008), kNotBlank);
    EXPECT_EQ(sim::ReadWord(kParams + 8), 0x3000u);
    EXPECT_EQ(sim::ReadWord(kParams + 12), 0x00FFFFFFu);
}

TEST_F(AlgorithmRunTest, BlankCheckNeedsNoFlashController) {
    // A second-generation board with the high voltage busy. Both the k3ma and k3mb blank checks
    // still pass, since neither uses the controller.
    UseBoard(kKind2Board, static_cast<std::uint32_t>(Fault::HighVoltageBusy));
    EXPECT_EQ(BlankCheck(0, 0x100, "blank_check_k3ma_3.2.2.out.mot"), kOk);
    EXPECT_EQ(BlankCheck(0, 0x100, "blank_check_k3mb_3.2.2.out.mot"), kOk);
}

// ---- results for bad parameters, the wrong controller and board faults ----

struct ErrorCase {
    // what names the case in test output, through PrintTo below.
    const char* what;
    BoardConfig board;
    // A set of Fault values passed to UseBoard.
    std::uint32_t faults;
    const char* file;
    // Padded to four words by Run.
    std::vector<std::uint32_t> params;
    std::uint32_t expected;
};

void PrintTo(const ErrorCase& c, std::ostream* out) {
    *out << c.what;
}

class AlgorithmErrorTest : public AlgorithmRunTest,
                           public testing::WithParamInterface<ErrorCase> {};

TEST_P(AlgorithmErrorTest, ReturnsTheCodeAndLeavesTheFlashAlone) {
    const ErrorCase& c = GetParam();
    UseBoard(c.board, c.faults);
    FillFlash(0x00);
    // The program cases read their source from this buffer.
    ASSERT_TRUE(sim::LoadBytes(kBuffer, std::vector<std::uint8_t>(0x100, 0x55)));
    EXPECT_EQ(RunAlgorithm(c.file, c.params), c.expected);
    // Only the first 0x20000 bytes are compared, and no erase may have started.
    EXPECT_EQ(Flash(0, 0x20000), std::vector<std::uint8_t>(0x20000, 0x00));
    EXPECT_EQ(TheBoard().Count().flashErases, 0u);
}

constexpr std::uint32_t kHvBusyFault = static_cast<std::uint32_t>(Fault::HighVoltageBusy);
constexpr std::uint32_t kProgramFault = static_cast<std::uint32_t>(Fault::ProgramFails);
constexpr const char* kProgram = "program_k3ma_3.2.2.out.mot";
constexpr const char* kProgramB = "program_k3mb_3.2.2.out.mot";
constexpr const char* kBlank = "blank_check_k3ma_3.2.2.out.mot";

// clang-format off
const ErrorCase kErrorCases[] = {
    {"program address not a multiple of 8", kKind1Board, 0, kProgram, {0x1004, 8, kBuffer}, kAlignmentError},
    {"program count not a multiple of 8", kKind1Board, 0, kProgram, {0x1000, 12, kBuffer}, kAlignmentError},
    {"blank check start not a multiple of 8", kKind1Board, 0, kBlank, {0x1004, 8}, kAlignmentError},
    {"blank check size not a multiple of 8", kKind1Board, 0, kBlank, {0x1000, 4}, kAlignmentError},
    {"program past the end of the flash", kKind1Board, 0, kProgram, {0x1FFFF8, 16, kBuffer}, kRangeError},
    {"program wrapping past 4 GiB", kKind1Board, 0, kProgram, {0xFFFFFFF8, 16, kBuffer}, kRangeError},
    {"program into the shadow row", kKind1Board, 0, kProgram, {0xFFFC00, 8, kBuffer}, kRangeError},
    {"program past the end of a 768 KiB flash", Part(0x8113), 0, kProgramB, {0xC0000, 8, kBuffer}, kRangeError},
    {"blank check past the end of the flash", kKind1Board, 0, kBlank, {0x1FFFF8, 16}, kRangeError},
    {"blank check past the end of a 3 MiB flash", Part(0x8136), 0, kBlank, {0x2FFFF8, 16}, kRangeError},
    {"k3mb program on a first-generation controller", kKind1Board, 0, kProgramB, {0x1000, 8, kBuffer}, kPartIdUnsupported},
    {"k3mb erase on a first-generation controller", kKind1Board, 0, "erase_k3mb_3.2.2.out.mot", {1, 0, 0}, kPartIdUnsupported},
    {"k3ma program on a second-generation controller", kKind2Board, 0, kProgram, {0x1000, 8, kBuffer}, kPartIdUnsupported},
    {"k3ma erase on a second-generation controller", Part(0x8113), 0, "erase_k3ma.out.mot", {1, 0, 0}, kPartIdUnsupported},
    {"program while the high voltage is busy", kKind1Board, kHvBusyFault, kProgram, {0x1000, 8, kBuffer}, kHvBusy},
    {"erase while the high voltage is busy", kKind1Board, kHvBusyFault, "erase_k3ma_3.2.2.out.mot", {1, 0, 0}, kHvBusy},
    {"program that fails", kKind1Board, kProgramFault, kProgram, {0x1000, 0x100, kBuffer}, kProgramFailed},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, AlgorithmErrorTest, testing::ValuesIn(kErrorCases),
                         [](const testing::TestParamInfo<ErrorCase>& param) {
                             // Cases are named by index, since what contains spaces.
                             return std::to_string(param.index);
                         });

TEST_F(AlgorithmRunTest, EraseThatFailsReturns0x500) {
    // The fault makes the erase of low block 0 report failure while the block keeps its zeros.
    UseBoard(kKind1Board, static_cast<std::uint32_t>(Fault::EraseFails));
    FillFlash(0x00);
    EXPECT_EQ(Erase(0x01, 0, 0), kEraseFailed);
    EXPECT_EQ(Flash(0, 0x4000), std::vector<std::uint8_t>(0x4000, 0x00));
}

TEST_F(AlgorithmRunTest, ProgramStopsAtTheFirstFailedDoubleword) {
    UseBoard(kKind1Board, static_cast<std::uint32_t>(Fault::ProgramFails));
    // 0x40 bytes would take eight operations. The fault makes the first one fail, and the
    // algorithm stops there.
    ASSERT_EQ(Program(0x1000, Pattern(0x40)), kProgramFailed);
    EXPECT_EQ(TheBoard().Count().flashPrograms, 1u);
}

TEST_F(AlgorithmRunTest, ProgramAtTheEndOfTheSmallestFlash) {
    // Part 0x8113 has 768 KiB = 0xC0000 bytes, so 0xBFFF8 to 0xBFFFF is the last doubleword,
    // written with the k3mb file that this controller accepts.
    UseBoard(Part(0x8113));
    const auto data = Pattern(8);
    ASSERT_EQ(Program(0xBFFF8, data, "program_k3mb_3.2.2.out.mot"), kOk);
    EXPECT_EQ(Flash(0xBFFF8, 8), data);
}

// ---- every file on its own controller kind ----

class EveryAlgorithmFileTest : public AlgorithmRunTest,
                               public testing::WithParamInterface<AlgorithmFile> {};

TEST_P(EveryAlgorithmFileTest, WorksOnItsControllerKind) {
    const AlgorithmFile& file = GetParam();
    // moduleKind 1 runs on the first-generation board; any other kind runs on kKind2Board.
    UseBoard(file.moduleKind == 1 ? kKind1Board : kKind2Board);
    switch (file.operation) {
    case Operation::Erase:
        FillFlash(0x00);
        // Mid mask bit 0 erases 0x40000 to 0x5FFFF, while 0x3FFFF, the last byte before it, stays
        // zero.
        ASSERT_EQ(Erase(0, 0x1, 0, file.name), kOk);
        EXPECT_EQ(Flash(0x40000, 0x20000), std::vector<std::uint8_t>(0x20000, 0xFF));
        EXPECT_EQ(Flash(0x3FFFF, 1), std::vector<std::uint8_t>{0x00});
        break;
    case Operation::Program: {
        const auto data = Pattern(0x18);
        ASSERT_EQ(Program(0x8000, data, file.name), kOk);
        EXPECT_EQ(Flash(0x8000, 0x18), data);
        break;
    }
    case Operation::BlankCheck:
        EXPECT_EQ(BlankCheck(0, 0x100, file.name), kOk);
        // Pattern(1) is the single byte 0x01 at 0xF8, which is the first byte of the doubleword
        // reported.
        ASSERT_TRUE(sim::LoadBytes(0xF8, Pattern(1)));
        EXPECT_EQ(BlankCheck(0, 0x100, file.name), kNotBlank);
        EXPECT_EQ(sim::ReadWord(kParams + 8), 0xF8u);
        break;
    }
}

// Names each case after its file name with every other character turned into '_'.
INSTANTIATE_TEST_SUITE_P(AllNames, EveryAlgorithmFileTest, testing::ValuesIn(kAlgorithmFiles),
                         ParamName);

// ---- the engine's test algorithms ----

struct FixedResultFolder {
    // folder is a subfolder of AlgorithmTestDir; code is what every file there must return.
    const char* folder;
    std::uint32_t code;
};

void PrintTo(const FixedResultFolder& c, std::ostream* os) {
    *os << "folder " << c.folder;
}

class TestAlgorithmFolderTest : public AlgorithmRunTest,
                                public testing::WithParamInterface<FixedResultFolder> {};

TEST_P(TestAlgorithmFolderTest, EveryFileReturnsTheFoldersCodeAtItsExit) {
    UseBoard(kKind1Board);
    for (const AlgorithmFile& file : kAlgorithmFiles) {
        SCOPED_TRACE(file.name);
        // No parameters, so all four words are zero. The code must still match whatever the file's
        // operation is.
        const Outcome outcome =
            Run(AlgorithmTestDir() / GetParam().folder / file.name, file.operation, {});
        EXPECT_TRUE(outcome.halted);
        EXPECT_EQ(outcome.pc, ExitAddress(file.operation));
        EXPECT_EQ(outcome.result, GetParam().code);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Codes, TestAlgorithmFolderTest,
    testing::Values(FixedResultFolder{"16", 16}, FixedResultFolder{"0x100", 0x100},
                    FixedResultFolder{"0x200", 0x200}, FixedResultFolder{"0x300", 0x300},
                    FixedResultFolder{"0x400", 0x400}, FixedResultFolder{"0x500", 0x500},
                    FixedResultFolder{"0x600", 0x600}, FixedResultFolder{"102", 102},
                    FixedResultFolder{"103", 103}, FixedResultFolder{"104", 104},
                    FixedResultFolder{"0xABCD", 0xABCD}),
    [](const testing::TestParamInfo<FixedResultFolder>& param) {
        // Folder names are letters and digits only, so they can go into test names as they are.
        return std::string("folder_") + param.param.folder;
    });

TEST_F(AlgorithmRunTest, NeverExitsFolderNeverReachesTheExit) {
    UseBoard(kKind1Board);
    for (const AlgorithmFile& file : kAlgorithmFiles) {
        SCOPED_TRACE(file.name);
        const Outcome outcome =
            Run(AlgorithmTestDir() / "never-exits" / file.name, file.operation, {}, 100'000);
        EXPECT_FALSE(outcome.halted);
        EXPECT_NE(outcome.pc, ExitAddress(file.operation));
    }
}

} // namespace
} // namespace algotest
