// The Macraigor shift back end and the debug port over the Wiggler, against the recording
// fake of jtag_wig: byte layouts of the scans and the reset pin.
#include "target/debugport.h"
#include "target/macraigor_backend.h"
#include "tests/fakes/fake_control.h"
#include "tests/target/target_test_support.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

using fakes::Call;
using Bytes = std::vector<std::uint8_t>;

// Each test starts from the same state: cable flags cleared, the Wiggler opened through
// jtagio_open, the recording fake's log reset so that only the test's own calls appear, and the
// Macraigor cable selected so that CDebugPort routes to this back end.
class Macraigor : public ::testing::Test {
protected:
    void SetUp() override {
        target_test::ClearCableFlags();
        // Both overrides are locals, so they hold only until SetUp returns. That covers the
        // jtagio_open call below, which opens with both variables unset.
        target_test::EnvOverride folder("MACRAIGOR_PATH", std::nullopt);
        target_test::EnvOverride dll("MACRAIGOR_DLL", std::nullopt);
        jtagio_open(1, 1);
        ASSERT_EQ(bJtagError, 0);
        fake = std::make_unique<fakes::FakeLibrary>(fakes::kWigglerLibrary);
        // jtagio_open has already called into the library (the missing-entry test sees
        // init_jtag_controller logged), so the log is cleared here to leave only the test's calls.
        fake->Reset();
        SelectCable(Cable::Macraigor);
    }
    void TearDown() override { fake.reset(); }

    // Builds the scan_io record to expect: the register selector, the bit count, three fixed
    // arguments and the bytes shifted out. In these tests the selector is 0 for command and
    // instruction scans and 1 for data scans.
    static Call Scan(std::uint64_t reg, std::uint64_t bits, Bytes out) {
        return {"scan_io", {reg, bits, 0, 0, 1}, std::move(out)};
    }

    testsupport::CableChoiceGuard m_cableChoice;
    std::unique_ptr<fakes::FakeLibrary> fake;
    CDebugPort port;
};

// The captured bytes combine low byte first: 0x09 | 0x02 << 8 = 0x209. The 10-bit command also
// goes out low byte first, as 0xCA then 0x00.
TEST_F(Macraigor, TenBitCommandScanAndItsStatusBytes) {
    fake->PushCapture({0x09, 0x02});
    EXPECT_EQ(port.ReadDebugStatus(), 0x209u);
    EXPECT_EQ(fake->Calls(), std::vector<Call>{Scan(0, 10, {0xCA, 0x00})});
}

// Only bit 3 of the captured status decides. 0x08 has it set, so the answer is true; 0x3F7 has it
// clear, so the answer is false.
TEST_F(Macraigor, DebugModeTestShifts0xCA) {
    fake->PushCapture({0x08, 0x00});
    EXPECT_TRUE(port.IsInDebugMode());
    fake->PushCapture({0xF7, 0x03});
    EXPECT_FALSE(port.IsInDebugMode());
    EXPECT_EQ(fake->Calls(),
              (std::vector<Call>{Scan(0, 10, {0xCA, 0x00}), Scan(0, 10, {0xCA, 0x00})}));
}

// The words are laid out little-endian with word 0 first. 0x03020100 becomes bytes 00 01 02 03, so
// the 192-bit scan carries the bytes 0 to 23 in order.
TEST_F(Macraigor, CpuScanRegisterWriteIs24BytesWordZeroFirst) {
    const std::uint32_t words[6] = {0x03020100, 0x07060504, 0x0B0A0908,
                                    0x0F0E0D0C, 0x13121110, 0x17161514};
    port.WriteRegister(DEBUG_REG_CPU_SCAN, words);
    Bytes expected;
    for (std::uint8_t b = 0; b < 24; ++b)
        expected.push_back(b);
    EXPECT_EQ(fake->Calls(),
              (std::vector<Call>{Scan(0, 10, {0x10, 0x00}), Scan(1, 192, expected)}));
}

// A 32-bit register sends only word 0, as 78 56 34 12; word 1 never appears in the scan.
TEST_F(Macraigor, RegisterWriteOf32BitsUsesWordZeroOnly) {
    const std::uint32_t words[2] = {0x12345678, 0xFFFFFFFF};
    port.WriteRegister(DEBUG_REG_CONTROL, words);
    EXPECT_EQ(fake->Calls(), (std::vector<Call>{Scan(0, 10, {0x12, 0x00}),
                                                Scan(1, 32, {0x78, 0x56, 0x34, 0x12})}));
}

// The first capture answers the command scan and the second answers the data scan. The data scan
// shifts out zeros, and the untouched words[1] shows that exactly one word is stored.
TEST_F(Macraigor, RegisterReadCapturesOneWordFirstBitInBitZero) {
    fake->PushCapture({0x00, 0x00});
    fake->PushCapture({0x78, 0x56, 0x34, 0x12});
    std::uint32_t words[2] = {0xFFFFFFFF, 0xAAAAAAAA};
    port.ReadRegister(DEBUG_REG_DBSR, words);
    EXPECT_EQ(words[0], 0x12345678u);
    EXPECT_EQ(words[1], 0xAAAAAAAAu);
    EXPECT_EQ(fake->Calls(),
              (std::vector<Call>{Scan(0, 10, {0x30, 0x02}), Scan(1, 32, Bytes(4, 0))}));
}

// The 24 bytes A0..B7 fill six words low byte first: word 0 is A3A2A1A0 and word 5 is B7B6B5B4.
// The sentinel in words[6] shows that nothing is written past six words.
TEST_F(Macraigor, CapturingScanOf192BitsFillsSixWords) {
    Bytes captured;
    for (std::uint8_t b = 0; b < 24; ++b)
        captured.push_back(static_cast<std::uint8_t>(0xA0 + b));
    fake->PushCapture(captured);
    std::uint32_t words[7] = {1, 1, 1, 1, 1, 1, 0x77};
    macraigor_shift_dr_out(192, words);
    EXPECT_EQ(words[0], 0xA3A2A1A0u);
    EXPECT_EQ(words[5], 0xB7B6B5B4u);
    EXPECT_EQ(words[6], 0x77u);
    EXPECT_EQ(fake->Calls(), std::vector<Call>{Scan(1, 192, Bytes(24, 0))});
}

// An 8-bit capture writes the whole word: 0x5A lands in bits 0 to 7 and the upper bytes are
// cleared rather than kept from 0xFFFFFFFF.
TEST_F(Macraigor, ShortCapturingScanClearsItsWord) {
    fake->PushCapture({0x5A});
    std::uint32_t word = 0xFFFFFFFF;
    macraigor_shift_dr_out(8, &word);
    EXPECT_EQ(word, 0x5Au);
}

// No capture is queued, so every debug-mode poll reads no bit 3. ExecuteAndWait therefore adds 302
// poll scans after its command and one-bit scan.
TEST_F(Macraigor, NexusSelectAndOneBitScans) {
    port.SelectNexusAccess();
    port.WriteNexusSelect(0x13);
    port.ExecuteAndWait();
    const auto calls = fake->Calls();
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[0], Scan(0, 10, {0x7C, 0x00}));
    EXPECT_EQ(calls[1], Scan(1, 8, {0x13}));
    EXPECT_EQ(calls[2], Scan(0, 10, {0x11, 0x03}));
    EXPECT_EQ(calls[3], Scan(1, 1, {0x00}));
    EXPECT_EQ(calls.size(), 4u + 302u);
}

// The first two captures answer the execute command and the one-bit scan. The third poll sees 0x00
// and goes on; the fourth sees bit 3 set and stops, giving 2 + 2 calls.
TEST_F(Macraigor, ExecuteAndWaitStopsAtTheFirstDebugModeAnswer) {
    fake->PushCapture({}); // command
    fake->PushCapture({}); // one-bit scan
    fake->PushCapture({0x00, 0x00});
    fake->PushCapture({0x08, 0x00});
    port.ExecuteAndWait();
    EXPECT_EQ(fake->Calls().size(), 2u + 2u);
}

// Assert and release map to write_pin with the first argument 1 and then 0. The TAP reset is a
// single reset_tap call.
TEST_F(Macraigor, ResetPinLevels) {
    port.AssertReset();
    port.ReleaseReset();
    macraigor_reset_tap();
    EXPECT_EQ(fake->Calls(), (std::vector<Call>{{"write_pin", {1, 0}, {}},
                                                {"write_pin", {0, 0}, {}},
                                                {"reset_tap", {0, 1}, {}}}));
}

TEST_F(Macraigor, DirectInstructionScanOfFiveBits) {
    const std::uint32_t instruction = 0x11;
    macraigor_shift_ir(5, &instruction);
    EXPECT_EQ(fake->Calls(), std::vector<Call>{Scan(0, 5, {0x11})});
}

// None of these lengths is shifted: the instruction scan refuses 17 bits, shift_dr_in refuses 33
// and 191, and shift_dr_out refuses 193 and 0. Nothing is captured into the words either, so the
// words keep their values.
TEST_F(Macraigor, ScansLongerThanTheWorkingAreasShiftNothing) {
    std::uint32_t words[7] = {1, 2, 3, 4, 5, 6, 7};
    macraigor_shift_ir(17, words);
    macraigor_shift_dr_in(33, words);
    macraigor_shift_dr_in(191, words);
    macraigor_shift_dr_out(193, words);
    macraigor_shift_dr_out(0, words);
    EXPECT_TRUE(fake->Calls().empty());
    EXPECT_EQ(words[0], 1u);
    EXPECT_EQ(words[6], 7u);
}

} // namespace
