// The stand-in cable libraries, loaded by name through the binders, driving the simulated
// board over each of the three cables: TAP walk, IDCODE, debug module, debug mode after a
// reset with debug request, and SRAM words over Nexus.
#include "sim/board.h"
#include "target/debugport.h"
#include "target/macraigor_backend.h"
#include "target/pe_backend.h"
#include "tests/target/target_test_support.h"

#include <array>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace {

// A cable, and for the Wiggler the interface code its controller is opened with.
struct Link {
    Cable cable;
    // The first argument to jtagio_open for the Macraigor cables; zero and unused for the PE
    // cables.
    std::uint16_t macraigorInterface;
    const char* name;
};

// Lets gtest print the cable's name for a failing instance.
void PrintTo(const Link& link, std::ostream* out) {
    *out << link.name;
}

// Four instances: the two PE port types and two Macraigor interface codes, 1 and 0x35. Each name
// also becomes the test's suffix.
constexpr Link kLinks[] = {
    {Cable::PeParallel, 0, "PeParallel"},
    {Cable::PeUsb, 0, "PeUsb"},
    {Cable::Macraigor, 1, "MacraigorWiggler"},
    {Cable::Macraigor, 0x35, "MacraigorUsb"},
};

// Instructions are 5 bits long; ChipInstruction shifts exactly five.
constexpr std::uint32_t kIdcodeInstruction = 0x01;
constexpr std::uint32_t kDebugModuleInstruction = 0x11;
constexpr std::uint32_t kDefaultIdcode = 0x0800001D; // VRK8124, version field 0
constexpr std::uint32_t kSram = 0x40000000;
// These are Nexus register selects. Each write select is its read select plus one: 0x0F and 0x0E
// for RWCS, 0x15 and 0x14 for RWD.
constexpr std::uint8_t kWriteRwa = 0x13;
constexpr std::uint8_t kWriteRwcs = 0x0F;
constexpr std::uint8_t kReadRwcs = 0x0E;
constexpr std::uint8_t kWriteRwd = 0x15;
constexpr std::uint8_t kReadRwd = 0x14;
constexpr std::uint32_t kWriteWord = 0xD0000004; // start, write, word size, one access
constexpr std::uint32_t kReadWord = 0x90000004;  // start, read, word size, one access

// Reverses the byte order, so 0x12345678 becomes 0x78563412. A word stored at the lowest address
// first appears in RWD with its first byte in the least significant position, so values are
// swapped on the way in and on the way out.
std::uint32_t ByteSwap(std::uint32_t value) {
    return (value >> 24) | ((value >> 8) & 0xFF00) | ((value << 8) & 0xFF0000) | (value << 24);
}

class StandinCable : public ::testing::TestWithParam<Link> {
protected:
    // The steps run in this order: clear the cable flags, reset the board and its counters, open
    // the chosen cable, and only then SelectCable. Selecting last means the debug port routes
    // through a cable that is already open. The two overrides unset MACRAIGOR_PATH and
    // MACRAIGOR_DLL only while jtagio_open runs, so the binder loads by its default name through
    // the library path. For the PE cables, port type 3 (USB) or 1 (parallel) with port number 1
    // must return 1.
    void SetUp() override {
        target_test::ClearCableFlags();
        vrksim::TheBoard().Reset(vrksim::BoardConfig{});
        vrksim::TheBoard().ResetCounters();
        if (Macraigor()) {
            target_test::EnvOverride folder("MACRAIGOR_PATH", std::nullopt);
            target_test::EnvOverride dll("MACRAIGOR_DLL", std::nullopt);
            jtagio_open(GetParam().macraigorInterface, 1);
            ASSERT_EQ(bJtagError, 0);
        } else {
            ASSERT_TRUE(load_unitppcnexus());
            ASSERT_EQ(ptOpenPort(GetParam().cable == Cable::PeUsb ? 3 : 1, 1), 1);
        }
        SelectCable(GetParam().cable);
    }
    // Only the PE port is closed, and only when its library is loaded; the Macraigor side is left
    // as it is.
    void TearDown() override {
        if (bPeDLLLoaded)
            ptClosePort();
    }

    // Declared before port, so it is destroyed after port, because members are destroyed in
    // reverse order.
    testsupport::CableChoiceGuard m_cableChoice;

    bool Macraigor() const { return GetParam().cable == Cable::Macraigor; }

    // From Test-Logic-Reset, the Macraigor cable moves by named states: through Pause-DR, then to
    // Run-Test/Idle. The PE cables do the walk with one 8-clock exchange carrying the pattern
    // 0x6A.
    void WalkToRunTestIdle() {
        if (Macraigor()) {
            jtagio_state_move(JTAG_STATE_PAUSE_DR);
            jtagio_state_move(JTAG_STATE_RUN_TEST_IDLE);
        } else {
            ptDataExchange16(0x6A, 0, 8);
        }
    }
    void ChipInstruction(std::uint32_t instruction) {
        if (Macraigor())
            macraigor_shift_ir(5, &instruction);
        else
            pe_shift_ir(5, &instruction, true);
    }
    // The value starts at zero and receives the 32 bits captured from the data register.
    std::uint32_t CaptureData32() {
        std::uint32_t value = 0;
        if (Macraigor())
            macraigor_shift_dr_out(32, &value);
        else
            pe_shift_dr_out(32, &value);
        return value;
    }

    // Walk, IDCODE, debug module, debug mode after a reset with debug request.
    void Connect() {
        WalkToRunTestIdle();
        ChipInstruction(kIdcodeInstruction);
        // IDCODE is checked first, so a broken chain fails here before any debug-module access.
        ASSERT_EQ(CaptureData32(), kDefaultIdcode);
        ChipInstruction(kDebugModuleInstruction);
        // Control is written 5 while reset is held, so the core leaves reset in debug mode, which
        // the assertion below checks.
        port.AssertReset();
        const std::uint32_t debugRequest = 5;
        port.WriteRegister(DEBUG_REG_CONTROL, &debugRequest);
        port.ReleaseReset();
        ASSERT_TRUE(port.IsInDebugMode());
        // Only reached once debug mode is confirmed; control is then written 4.
        const std::uint32_t wakeUp = 4;
        port.WriteRegister(DEBUG_REG_CONTROL, &wakeUp);
    }

    // A target word written over Nexus: RWD carries the byte at the lowest address in its
    // least significant byte.
    void WriteWord(std::uint32_t address, std::uint32_t word) {
        // The order is address into RWA, the control word into RWCS, then the data into RWD. Each
        // register is chosen by a select write just before its data. For example, word 0x12345678
        // goes out as 0x78563412 and lands as bytes 12 34 56 78.
        port.SelectNexusAccess();
        port.WriteNexusSelect(kWriteRwa);
        port.WriteData32(address, false);
        port.WriteNexusSelect(kWriteRwcs);
        port.WriteData32(kWriteWord, false);
        port.WriteNexusSelect(kWriteRwd);
        port.WriteData32(ByteSwap(word), true);
    }
    // The same address and control steps as WriteWord, but with the read control word. RWD is then
    // selected for reading, and the byte swap is undone.
    std::uint32_t ReadWord(std::uint32_t address) {
        port.SelectNexusAccess();
        port.WriteNexusSelect(kWriteRwa);
        port.WriteData32(address, false);
        port.WriteNexusSelect(kWriteRwcs);
        port.WriteData32(kReadWord, false);
        port.WriteNexusSelect(kReadRwd);
        return ByteSwap(port.ReadData32());
    }
    // Reads RWCS back; callers mask the low two bits, where 1 means done with no error.
    std::uint32_t ReadControl() {
        port.WriteNexusSelect(kReadRwcs);
        return port.ReadData32();
    }

    CDebugPort port;
};

// The second capture gives the IDCODE again rather than shifting out more bits, because each data
// scan captures the register anew.
TEST_P(StandinCable, ReadsTheIdcodeAfterTheTapWalk) {
    WalkToRunTestIdle();
    ChipInstruction(kIdcodeInstruction);
    EXPECT_EQ(CaptureData32(), kDefaultIdcode);
    EXPECT_EQ(CaptureData32(), kDefaultIdcode); // the register is captured again
}

TEST_P(StandinCable, EntersDebugModeAfterResetWithDebugRequest) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    EXPECT_TRUE(port.IsInDebugMode());
    EXPECT_NE(port.ReadDebugStatus() & DEBUG_STATUS_DEBUG, 0u);
}

// The check runs both ways. Words written over Nexus are read straight from board memory to check
// the byte order. Bytes written straight into memory are then read over Nexus, and the earlier
// words are read again.
TEST_P(StandinCable, WritesAndReadsSramWordsOverNexus) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    WriteWord(kSram, 0x12345678);
    WriteWord(kSram + 4, 0xCAFEF00D);
    std::array<std::uint8_t, 8> bytes{};
    ASSERT_TRUE(vrksim::TheBoard().ReadMemory(kSram, bytes));
    EXPECT_EQ(bytes, (std::array<std::uint8_t, 8>{0x12, 0x34, 0x56, 0x78, 0xCA, 0xFE, 0xF0, 0x0D}));

    const std::array<std::uint8_t, 4> behind = {0xA1, 0xB2, 0xC3, 0xD4};
    ASSERT_TRUE(vrksim::TheBoard().WriteMemory(kSram + 8, behind));
    EXPECT_EQ(ReadWord(kSram + 8), 0xA1B2C3D4u);
    // Checks the status left by the read just above.
    EXPECT_EQ(ReadControl() & 3u, 1u); // done, no error
    EXPECT_EQ(ReadWord(kSram + 4), 0xCAFEF00Du);
    EXPECT_EQ(ReadWord(kSram), 0x12345678u);
}

// Every cable clocks TCK, but the counters show which path carried the traffic. The parallel cable
// makes exchanges with no USB transactions. The USB cable batches its exchanges into fewer
// transactions. The Macraigor cable uses scans and no exchanges. FAIL() returns from the test, so
// the None case does not fall through.
TEST_P(StandinCable, CountsTheCableTraffic) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    const vrksim::Counters& count = vrksim::TheBoard().Count();
    EXPECT_GT(count.tck, 0u);
    switch (GetParam().cable) {
    case Cable::None:
        FAIL();
    case Cable::PeParallel:
        EXPECT_GT(count.exchanges, 0u);
        EXPECT_EQ(count.usbTransactions, 0u);
        EXPECT_EQ(count.scans, 0u);
        break;
    case Cable::PeUsb:
        EXPECT_GT(count.usbTransactions, 0u);
        EXPECT_LT(count.usbTransactions, count.exchanges);
        EXPECT_EQ(count.scans, 0u);
        break;
    case Cable::Macraigor:
        EXPECT_EQ(count.exchanges, 0u);
        EXPECT_GT(count.scans, 0u);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Cables, StandinCable, ::testing::ValuesIn(kLinks),
                         [](const auto& p) { return std::string(p.param.name); });

// No debug mode is entered. The test does the TAP walk and the debug-module instruction, then a
// Nexus burst set-up.
TEST(StandinUsb, BurstReadGivesEightWordsInOneTransaction) {
    testsupport::CableChoiceGuard cableChoice;
    target_test::ClearCableFlags();
    vrksim::TheBoard().Reset(vrksim::BoardConfig{});
    ASSERT_TRUE(load_unitppcnexus());
    ASSERT_EQ(ptOpenPort(3, 1), 1);
    SelectCable(Cable::PeUsb);
    CDebugPort port;
    ptDataExchange16(0x6A, 0, 8);
    const std::uint32_t debugModule = kDebugModuleInstruction;
    pe_shift_ir(5, &debugModule, true);
    std::array<std::uint8_t, 32> memory{};
    for (std::size_t i = 0; i < memory.size(); ++i)
        memory[i] = static_cast<std::uint8_t>(i);
    // The bytes are 0 to 31, so after the swap word i holds bytes 4i to 4i+3. For example, word 1
    // reads 0x04050607.
    ASSERT_TRUE(vrksim::TheBoard().WriteMemory(kSram, memory));

    port.SelectNexusAccess();
    port.WriteNexusSelect(kWriteRwa);
    port.WriteData32(kSram, false);
    port.WriteNexusSelect(kWriteRwcs);
    port.WriteData32(0x9E200010, true); // start, read, doubleword, burst, four accesses
    // The counters are cleared after the set-up, so only the burst read is counted.
    vrksim::TheBoard().ResetCounters();
    std::uint32_t words[8] = {};
    // Eight 32-bit words must come back in exactly one USB transaction.
    port.ReadNexusBurst8(words);
    EXPECT_EQ(vrksim::TheBoard().Count().usbTransactions, 1u);
    for (std::uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(ByteSwap(words[i]),
                  (4 * i << 24) | ((4 * i + 1) << 16) | ((4 * i + 2) << 8) | (4 * i + 3))
            << i;
    ptClosePort();
}

} // namespace
