// The core's instruction semantics: snippets assembled by GNU as run on the core, and the
// registers and memory they leave are compared with values worked out by hand.
#include "sim/testing.h"
#include "tests/sim/snippets.h"

#include <gtest/gtest.h>
#include <ostream>
#include <random>
#include <utility>
#include <vector>

namespace {

namespace vt = vrksim::testing;

// Snippets run from here, 0x1000 into SRAM. The exception handlers are loaded at 0x40000000 plus
// their offset, below this address.
constexpr std::uint32_t kCode = 0x40001000;

class CoreTest : public ::testing::Test {
protected:
    vrksim::Board board;
    // The order matters: the core is reset, then given mappings, then given vectors. Every test
    // relies on SRAM being mapped and on vectors lying at 0x40000000 plus their offset, as the
    // handler addresses below assume.
    void SetUp() override {
        vt::ResetCore(board);
        vt::MapLikeConnect(board);
        vt::SetVectorsLikeConnect(board);
    }
    // Loads the snippet at an address and returns the address just past it.
    std::uint32_t Load(const std::string& name, std::uint32_t address) {
        const auto code = simtest::Snippet(name);
        // An empty result means no snippet has that name. EXPECT lets the test go on and fail
        // further along with a clearer picture.
        EXPECT_FALSE(code.empty()) << name;
        EXPECT_TRUE(vt::LoadBytes(address, code, board));
        // The returned address is one past the last instruction. Used as RunTo's stop, it means
        // the whole snippet has run.
        return address + static_cast<std::uint32_t>(code.size());
    }
    // Runs from kCode until the core reaches `stop`.
    void RunTo(std::uint32_t stop) {
        vt::SetPc(kCode, board);
        vt::SetBreakpoint(stop, board);
        // 10000 instructions is the budget. A snippet that loops or goes astray uses it up, and
        // the run ends without halting.
        const vt::RunResult r = vt::Run(10000, board);
        ASSERT_TRUE(r.halted);
        // Checks that the halt came from the breakpoint at `stop` and not from some other stop.
        EXPECT_EQ(r.pc, stop);
    }
};

// A snippet and the general-purpose registers to check, as pairs of register number and expected
// value. Registers not listed are not checked.
struct Case {
    const char* snippet;
    std::vector<std::pair<unsigned, std::uint32_t>> gprs;
};
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.snippet;
}

class SnippetTest : public CoreTest, public ::testing::WithParamInterface<Case> {};

TEST_P(SnippetTest, LeavesTheExpectedRegisters) {
    RunTo(Load(GetParam().snippet, kCode));
    for (const auto& [reg, value] : GetParam().gprs) {
        EXPECT_EQ(vt::Gpr(reg, board), value) << GetParam().snippet << " r" << reg;
    }
}

// The high word of the 64-bit unsigned product, the reference for mulhwu. 0x12340000 squared is
// 0x1234 squared shifted left by 32, so the high word is 0x1234 squared, 0x014B5A90.
const std::uint32_t kMulhwu =
    static_cast<std::uint32_t>((std::uint64_t{0x12340000} * 0x12340000) >> 32);

// Each case is named after its snippet by the last argument. In "cond", r16 and r19 hold kCode +
// 0xB8, an address inside the snippet, so those values hold only because the snippet is loaded at
// kCode.
INSTANTIATE_TEST_SUITE_P(
    GnuAs, SnippetTest,
    ::testing::Values(
        Case{"arith", {{3, 100},        {4, 99},          {5, 0x12340000},  {6, 0x12350000},
                       {7, 199},        {8, 1},           {9, 0xFFFFFF9C},  {10, 9900},
                       {12, 1414},      {15, 0xFFFFFFFC}, {16, 0xFFFFFED4}, {18, 0},
                       {19, 101},       {20, 0xFFFFFFCE}, {22, 0},          {23, 201},
                       {24, kMulhwu},   {25, 0},          {26, 0x20000000}, {28, 0xFFFFFFFE},
                       {29, 0xC0000000}}},
        Case{"logic", {{5, 0x0000000F},  {6, 0xFF000FFF},  {7, 0xFF000FF0},  {8, 0x00FFF000},
                       {9, 0xFF0000F0},  {10, 0xABCD0F0F}, {11, 0xF0},       {12, 0xF0F0},
                       {13, 0x80000F0F}, {14, 0xFFFFF0F0}, {15, 0x00FFF00F}, {17, 0xFFFFFF80},
                       {19, 0xFFFF8001}, {20, 20},         {21, 0x00FFFF0F}, {22, 0xFF0000FF},
                       {23, 0xFFFFF0F0}, {24, 0x40000000}, {25, 0},          {26, 0x20000000}}},
        Case{"shift",
             {{4, 0x34567812},
              {5, 0x23456780},
              {6, 0x01234567},
              {7, 0x5678},
              {8, 0x78},
              {9, 0x34},
              {10, 0x56780000},
              {12, 0x34567800},
              {13, 0x00123456},
              {15, 0},
              {17, 0xFC000000},
              {18, 0x20000000},
              {20, 0xFFFFFFFF},
              {21, 0x34567812},
              {22, 0x78123456},
              {24, 0x10},
              {25, 0},
              {26, 0x10000000},
              {27, 0x40000000}}},
        Case{"branch",
             {{3, 55},
              {5, 1},
              {8, 0xBF},
              {12, 0x20800000},
              {14, 3},
              {15, 0x88800000},
              {16, 3},
              {17, 0xFFFFFFFB}}},
        Case{"loadstore",
             {{4, 0x11223344},
              {5, 0x22},
              {6, 0x3344},
              {8, 0xFFFFFFFE},
              {9, 0xFFFE},
              {11, 0xFFFEABAB},
              {12, 0x40002014},
              {13, 0x11223344},
              {15, 0x11223344},
              {16, 0x44332211},
              {17, 0x40002031},
              {18, 0xAB},
              {20, 0x3344},
              {21, 0},
              {22, 0x44332211},
              {28, 28},
              {29, 29},
              {30, 30},
              {31, 0x40002000}}},
        Case{"spr",
             {{4, 0x1234},
              {6, 77},
              {8, 0x20000000},
              {10, 0x55},
              {11, 0},
              {13, 0x200},
              {14, 0x1234},
              {15, 77}}},
        Case{"tlb", {{9, 0x77}, {11, 0xC0000100}}},
        Case{"carry",
             {{4, 0},
              {5, 0x20000000},
              {7, 0xFFFFFFFF},
              {8, 0},
              {9, 0},
              {10, 0x20000000},
              {12, 0xFFFFFFFE},
              {13, 0},
              {17, 0xC0000000},
              {20, 0xC0000000},
              {23, 0xFFFFFFFD},
              {24, 0x7FFFFFFC},
              {26, 0},
              {27, 0xC0000000},
              {28, 0xFFFFFFFF},
              {29, 1},
              {30, 0xFFFFFFFD},
              {31, 0x80000000}}},
        Case{"chain",
             {{7, 0},
              {8, 4},
              {10, 0xFFFFFFFF},
              {11, 2},
              {12, 0x20000000},
              {13, 1},
              {14, 0},
              {15, 0xFFFFFFFF},
              {16, 0},
              {17, 0},
              {18, 0xFFFFFFFF},
              {19, 0},
              {21, 0},
              {22, 0},
              {24, 0x80000000},
              {25, 0xC0000000},
              {26, 0x7FFFFFFF},
              {27, 0x50000000},
              {28, 0xC0000000}}},
        Case{"cond",
             {{5, 0x00008248},
              {7, 0x10000008},
              {8, 0x00000002},
              {9, 0x20000001},
              {11, 0xA},
              {12, 0xFFFFFFFF},
              {15, 3},
              {16, kCode + 0xB8},
              {18, 0xFFFFFFFC},
              {19, kCode + 0xB8}}},
        Case{"reserve", {{5, 0x56}, {6, 0x20000000}, {7, 0x56}}},
        Case{"crlogic", {{4, 0xA98A0000}, {6, 0x198A0008}, {9, 1}, {10, 2}, {11, 0}}},
        Case{"update", {{5, 0x40002002},  {6, 0x40002002},  {7, 0xFFFFAABB},  {8, 0x40002003},
                        {10, 0x40002003}, {11, 0xBB},       {13, 0x40002008}, {14, 0x40002008},
                        {15, 0x8899AABB}, {17, 0x4000200A}, {18, 0xFFFFAABB}, {19, 0x4000200A},
                        {20, 0xAABB},     {21, 0x40002008}, {22, 0x2000AABB}, {23, 0x40002009},
                        {24, 0x2000},     {25, 0},          {26, 0x40002008}, {27, 0x2000AABB},
                        {28, 0x0020},     {29, 0xBBAAAABB}, {30, 0x8899AABB}, {31, 0x40001FF8}}}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.snippet); });

TEST_F(CoreTest, StoresLandBigEndian) {
    RunTo(Load("loadstore", kCode));
    // 52 bytes cover 0x40002000 to 0x40002033, every address the loadstore snippet writes that
    // this test checks.
    std::vector<std::uint8_t> bytes(52);
    ASSERT_TRUE(board.ReadMemory(0x40002000, bytes));
    // The word 0x11223344 lies in memory as 11 22 33 44, highest byte at the lowest address.
    const std::vector<std::uint8_t> head{0x11, 0x22, 0x33, 0x44, 0xFF, 0xFE,
                                         0xAB, 0xAB, 0x44, 0x33, 0x22, 0x11};
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 12), head);
    EXPECT_EQ(vt::ReadWord(0x40002014, board), 0x11223344u);
    // stmw writes r28 to r31 to consecutive words, so r31, which holds 0x40002000, lands 3 × 4
    // bytes further on, at 0x4000202C.
    EXPECT_EQ(vt::ReadWord(0x40002020, board), 28u); // stmw r28..r31
    EXPECT_EQ(vt::ReadWord(0x4000202C, board), 0x40002000u);
    // bytes[49] is address 0x40002031, the value SnippetTest expects in r17 for the same snippet:
    // the byte store goes to that address.
    EXPECT_EQ(bytes[49], 0xAB);
}

TEST_F(CoreTest, TlbweMapsAPageTheStoresGoThrough) {
    RunTo(Load("tlb", kCode));
    // The value 0x77 is found at this address in SRAM, so the stores the snippet makes through its
    // new mapping end up here.
    EXPECT_EQ(vt::ReadWord(0x40003010, board), 0x77u);
}

TEST_F(CoreTest, UnknownInstructionTakesTheProgramException) {
    // Load's return is kept only for the handler. The handler ends where the run stops, and the
    // test then reads what the handler left in r3 to r6.
    const std::uint32_t handlerEnd = Load("handler", 0x40000060); // IVOR6 = 0x60
    Load("illegal", kCode);
    RunTo(handlerEnd);
    EXPECT_EQ(vt::Gpr(3, board), 6u);
    // SRR0 is kCode + 4, so the unknown word is the snippet's second instruction.
    EXPECT_EQ(vt::Gpr(4, board), kCode + 4);   // SRR0: the faulting instruction
    EXPECT_EQ(vt::Gpr(5, board), 0x08000000u); // ESR: illegal instruction
}

TEST_F(CoreTest, FetchWithoutExecutePermissionTakesTheInstructionStorageInterrupt) {
    const std::uint32_t handlerEnd = Load("handler", 0x40000030); // IVOR3 = 0x30
    Load("sum", kCode);
    // Entry 0 covers kCode's page but leaves the handler at 0x40000030 outside it, so the handler
    // can still be fetched through the mappings SetUp made. SRR0 equal to kCode shows that the
    // very first fetch faults.
    vt::WriteTlb1(0, 0x80000100, 0x40001000, 0x4000102F, board); // 4 KiB, no SX, first match
    RunTo(handlerEnd);
    EXPECT_EQ(vt::Gpr(4, board), kCode); // SRR0
    EXPECT_EQ(vt::Gpr(3, board), 6u);
}

TEST_F(CoreTest, FetchInAnotherAddressSpaceTakesTheInstructionTlbMiss) {
    const std::uint32_t handlerEnd = Load("handler", 0x400000E0); // IVOR14 = 0xE0
    Load("sum", kCode);
    // Set before the run, so the first fetch already uses address space 1, where no entry matches.
    vt::SetMsr(0x20, board); // IS: the connect's entries are in space 0
    vt::SetPc(kCode, board);
    vt::SetBreakpoint(handlerEnd, board);
    const vt::RunResult r = vt::Run(10000, board);
    // The handler runs with IS cleared by the interrupt.
    ASSERT_TRUE(r.halted);
    EXPECT_EQ(r.pc, handlerEnd);
    EXPECT_EQ(vt::Gpr(4, board), kCode);
    // SRR1 keeps the IS bit the fault happened with, which shows the interrupt saved the old MSR
    // before clearing it.
    EXPECT_EQ(vt::Spr(27, board), 0x20u); // SRR1: the MSR at the fault
}

struct InterruptCase {
    const char* snippet;
    // The handler is loaded at this address, and the case expects the interrupt to go there.
    std::uint32_t vector; // IVPR | IVORn
    std::uint32_t srr0;   // offset from the code
    std::uint32_t esr;
};
void PrintTo(const InterruptCase& c, std::ostream* os) {
    *os << c.snippet;
}

class InterruptTest : public CoreTest, public ::testing::WithParamInterface<InterruptCase> {};

TEST_P(InterruptTest, VectorsWithSrr0AndEsr) {
    const std::uint32_t handlerEnd = Load("handler", GetParam().vector);
    // ESR is set to all ones first. syscall's expected ESR of 0xFFFFFFFF then shows that interrupt
    // leaves ESR alone, while misload's 0 shows ESR cleared.
    vt::SetSpr(62, 0xFFFFFFFF, board); // ESR: to see what the interrupt writes
    Load(GetParam().snippet, kCode);
    RunTo(handlerEnd);
    EXPECT_EQ(vt::Gpr(4, board), kCode + GetParam().srr0);
    EXPECT_EQ(vt::Gpr(5, board), GetParam().esr);
}

// trap and trapi go to the same vector with the same ESR. misload and misstore share a vector and
// differ only in ESR. The srr0 offsets depend on where each snippet puts its faulting instruction.
INSTANTIATE_TEST_SUITE_P(GnuAs, InterruptTest,
                         ::testing::Values(InterruptCase{"syscall", 0x40000080, 8, 0xFFFFFFFF},
                                           InterruptCase{"trap", 0x40000060, 4, 0x02000000},
                                           InterruptCase{"trapi", 0x40000060, 8, 0x02000000},
                                           InterruptCase{"misload", 0x40000050, 8, 0},
                                           InterruptCase{"misstore", 0x40000050, 8, 0x00800000}),
                         [](const ::testing::TestParamInfo<InterruptCase>& param) {
                             return std::string(param.param.snippet);
                         });

TEST_F(CoreTest, RfiTakesPcFromSrr0AndMsrFromSrr1) {
    Load("rfi", kCode);
    // The run ends at kCode + 0x1C, where the snippet's rfi has sent it, with the r3 value and MSR
    // that were placed there.
    RunTo(kCode + 0x1C);
    EXPECT_EQ(vt::Gpr(3, board), 7u);
    EXPECT_EQ(vt::Msr(board), 0x200u);
}

TEST_F(CoreTest, UnmappedLoadTakesTheDataTlbMiss) {
    const std::uint32_t handlerEnd = Load("handler", 0x400000D0); // IVOR13 = 0xD0
    Load("unmapped", kCode);
    RunTo(handlerEnd);
    // The load is the third word of the snippet. DEAR holds the address it tried to read.
    EXPECT_EQ(vt::Gpr(4, board), kCode + 8);
    EXPECT_EQ(vt::Gpr(6, board), 0x50000000u); // DEAR
}

struct UserCase {
    // Word index into the assembled privileged snippet.
    unsigned index; // word of privileged.S
    bool privileged;
};
void PrintTo(const UserCase& c, std::ostream* os) {
    *os << "word " << c.index;
}

class UserModeTest : public CoreTest, public ::testing::WithParamInterface<UserCase> {};

TEST_P(UserModeTest, PrivilegedInstructionsTakeTheProgramException) {
    const std::uint32_t handlerEnd = Load("handler", 0x40000060); // IVOR6 = 0x60
    const auto words = simtest::Snippet("privileged");
    // Checks that the word is in range before it is sliced: index 25 needs at least 104 bytes.
    ASSERT_GE(words.size(), 4 * GetParam().index + 4);
    const std::vector<std::uint8_t> word(words.begin() + 4 * GetParam().index,
                                         words.begin() + 4 * GetParam().index + 4);
    ASSERT_TRUE(vt::LoadBytes(kCode, word, board));
    vt::SetGpr(3, 0, board);
    vt::SetPc(kCode, board);
    vt::SetMsr(0x4000, board);           // PR: user mode
    // Two breakpoints split the outcomes. If the one instruction completes, the core halts at
    // kCode + 4; if it traps, the core halts at the handler's end.
    vt::SetBreakpoint(kCode + 4, board); // IAC1: the instruction went through
    vt::SetSpr(313, handlerEnd, board);  // IAC2: the program exception was taken
    // ORs a bit into SPR 308, keeping the bits already set there.
    vt::SetSpr(308, vt::Spr(308, board) | 0x00400000, board);
    // A small budget is enough, since either breakpoint comes within a few instructions.
    const vt::RunResult r = vt::Run(100, board);
    ASSERT_TRUE(r.halted);
    if (GetParam().privileged) {
        EXPECT_EQ(r.pc, handlerEnd);
        EXPECT_EQ(vt::Gpr(4, board), kCode);       // SRR0
        EXPECT_EQ(vt::Gpr(5, board), 0x04000000u); // ESR: privileged instruction
    } else {
        EXPECT_EQ(r.pc, kCode + 4);
    }
}

// Words 0 to 14 must trap in user mode and words 15 to 25 must run. Each case is named "word"
// followed by its index.
INSTANTIATE_TEST_SUITE_P(
    GnuAs, UserModeTest,
    ::testing::Values(UserCase{0, true}, UserCase{1, true}, UserCase{2, true}, UserCase{3, true},
                      UserCase{4, true}, UserCase{5, true}, UserCase{6, true}, UserCase{7, true},
                      UserCase{8, true}, UserCase{9, true}, UserCase{10, true}, UserCase{11, true},
                      UserCase{12, true}, UserCase{13, true}, UserCase{14, true},
                      UserCase{15, false}, UserCase{16, false}, UserCase{17, false},
                      UserCase{18, false}, UserCase{19, false}, UserCase{20, false},
                      UserCase{21, false}, UserCase{22, false}, UserCase{23, false},
                      UserCase{24, false}, UserCase{25, false}),
    [](const ::testing::TestParamInfo<UserCase>& param) {
        return "word" + std::to_string(param.param.index);
    });

TEST_F(CoreTest, BusErrorTakesTheMachineCheckWithItsOwnSaveRegisters) {
    const std::uint32_t handlerEnd = Load("handler", 0x40000010); // IVOR1 = 0x10
    Load("unmapped", kCode);
    // The page is mapped but has nothing behind it, so the snippet's load at kCode + 8 takes a bus
    // error and not a TLB miss.
    vt::WriteTlb1(0, 0x80000100, 0x50000000, 0x5000003F, board); // a page with nothing behind it
    vt::SetMsr(0x1000 | 0x200, board);                           // ME, DE
    RunTo(handlerEnd);
    EXPECT_EQ(vt::Spr(570, board), kCode + 8); // MCSRR0: the load
    // MCSRR1 holds the MSR as it was at the fault, ME and DE together.
    EXPECT_EQ(vt::Spr(571, board), 0x1200u);   // MCSRR1
    EXPECT_EQ(vt::Msr(board), 0x200u);         // only DE kept
    EXPECT_EQ(vt::Gpr(6, board), 0x50000000u); // DEAR
    // SRR0 was not written, so the machine check saved its state only in MCSRR0 and MCSRR1.
    EXPECT_EQ(vt::Spr(26, board), 0u);         // SRR0 untouched
}

TEST_F(CoreTest, RunStopsAfterTheInstructionBudget) {
    // A branch to itself, so the core never leaves kCode.
    const std::uint32_t loop[] = {0x48000000}; // b .
    vt::LoadWords(kCode, loop, board);
    vt::SetPc(kCode, board);
    const vt::RunResult r = vt::Run(1000, board);
    EXPECT_FALSE(r.halted);
    // With no breakpoint set, the run ends only by using up the whole budget, and the PC stays on
    // the loop.
    EXPECT_EQ(r.instructions, 1000u);
    EXPECT_EQ(r.pc, kCode);
}

TEST_F(CoreTest, RandomWordsNeverCrashTheCore) {
    // Fill SRAM, vectors included, with random words and let the core loose on them.
    std::mt19937 random(12345);
    // 0x10000 / 4 is 16384 words, 64 KiB, which overwrites the vectors at 0x40000000 and the code
    // at kCode along with the rest.
    std::vector<std::uint32_t> words(0x10000 / 4);
    for (auto& w : words) {
        w = static_cast<std::uint32_t>(random());
    }
    vt::LoadWords(0x40000000, words, board);
    vt::SetPc(kCode, board);
    const vt::RunResult r = vt::Run(200000, board);
    EXPECT_FALSE(r.halted);
    // The core passes if it keeps running and counting instructions to the full budget, whatever
    // the random words do.
    EXPECT_EQ(r.instructions, 200000u);
}

} // namespace
