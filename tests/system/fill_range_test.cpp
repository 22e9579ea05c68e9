// Fill ranges at awkward places: not aligned at either end, across the SRAM buffer's chunk
// size, across flash block boundaries, at the very end of the usable flash. The pattern must
// land exactly on the range, with the value's most significant byte at the start address, and
// every byte around it must stay as it was.
#include "platform/format.h"
#include "tests/system/operation_fixture.h"

#include <gmock/gmock.h>
#include <ostream>

namespace systemtest {
namespace {

struct RangeCase {
    const char* name;
    std::uint32_t start;
    std::uint32_t end; // inclusive
};
void PrintTo(const RangeCase& c, std::ostream* out) {
    *out << c.name;
}

constexpr RangeCase kRanges[] = {
    {"OneByteOverChunk", 0x1, 0x8001},   {"TwoChunksUnaligned", 0x3, 0x10002},
    {"AcrossLowBlocks", 0x3FFD, 0x4002}, {"AcrossLowAndMid", 0x3FFF9, 0x40006},
    {"EndOfFlash", 0x1FFFF9, 0x1FFFFF},  {"LastTwoBytes", 0x1FFFFE, 0x1FFFFF},
};

class FillRangeTest : public OperationTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(FillRangeTest, PatternLandsExactlyOnTheRange) {
    const RangeCase& c = GetParam();
    UseAlgorithms();
    // Known bytes around the range, so that a stray erase or write shows.
    const std::uint32_t before = c.start >= 16 ? c.start - 16 : 0;
    const std::uint32_t after = std::min<std::uint32_t>(c.end + 17, 0x200000);
    const HWND main = Start();
    ASSERT_NE(main, kNoWindow);
    const HWND window = Open(main, IDC_MAIN_FILL, IDD_FILL);
    ASSERT_NE(window, kNoWindow);
    ASSERT_TRUE(op.Type(window, IDC_FILL_START, platform::Format("%X", c.start)));
    ASSERT_TRUE(op.Type(window, IDC_FILL_END, platform::Format("%X", c.end)));
    ASSERT_TRUE(op.Type(window, IDC_FILL_VALUE, "A1B2C3D4"));
    if (!op.IsChecked(window, IDC_FILL_VERIFY)) {
        ASSERT_TRUE(op.Click(window, IDC_FILL_VERIFY));
    }
    ASSERT_TRUE(op.Click(window, IDC_FILL_FILL));
    ASSERT_TRUE(WaitForEnd(main, window, 4));
    EXPECT_THAT(Lines(main), ::testing::Contains("Verify passed on fill.")) << Describe(main);

    const std::vector<std::uint8_t> flash = Flash(before, after - before);
    const std::uint8_t pattern[] = {0xA1, 0xB2, 0xC3, 0xD4};
    for (std::uint32_t a = before; a < after; ++a) {
        const std::uint8_t expected =
            a >= c.start && a <= c.end ? pattern[(a - c.start) % 4] : std::uint8_t{0xFF};
        ASSERT_EQ(flash[a - before], expected) << "at 0x" << std::hex << a;
    }
    CloseProgram(main);
}

INSTANTIATE_TEST_SUITE_P(Ranges, FillRangeTest, ::testing::ValuesIn(kRanges),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace systemtest
