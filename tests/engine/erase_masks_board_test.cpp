// Erase all's block masks and the ranges that may erase or program flash, on the layout that
// the real identification and Connect leave on the simulated board: every part code, every
// flash version a part gets, the VRK8124's keyword (contiguous with various bit counts,
// remapped with various working blocks), and a VRK8114 whose part number is the VRK8124's, so
// that Connect sets 2 MiB of usable flash over a 1 MiB layout.
#include "engine/flashlayout.h"
#include "engine/flashprogrammer.h"
#include "engine/targetdescription.h"
#include "sim/board.h"
#include "tests/engine/block_masks_print.h"
#include "tests/engine/board_fixture.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>

namespace {

constexpr std::uint32_t kKtavMarker = 0x4B544156;
constexpr std::uint32_t kVrk8114AsVrk8113Idcode = 0x0801401D;

class ConnectedBoard : public enginetest::BoardFixture {
protected:
    // Connects to a board as the main window does, over the P&E parallel cable.
    ::testing::AssertionResult Connect(const vrksim::BoardConfig& config) {
        vrksim::TheBoard().Reset(config);
        Open(Cable::PeParallel);
        const std::int32_t result = Identify();
        if (result != CONNECT_OK)
            return ::testing::AssertionFailure() << "connect gave " << result;
        return ::testing::AssertionSuccess();
    }
};

vrksim::BoardConfig Board(std::uint16_t partNumber, std::uint8_t revision = 0,
                          std::uint32_t keyword = 0xFFFFFFFF,
                          std::optional<std::uint32_t> idcode = std::nullopt,
                          std::uint32_t marker = 0xFFFFFFFF) {
    vrksim::BoardConfig config;
    config.partNumber = partNumber;
    config.revision = revision;
    config.shadowKeyword = keyword;
    config.idcode = idcode;
    config.markerWord = marker;
    return config;
}

// ---- erase all ----

struct EraseAllCase {
    const char* name;
    vrksim::BoardConfig board;
    std::int32_t partCode; // as Connect leaves it in the description
    std::int32_t version;
    BlockMasks masks; // written out by hand
};

void PrintTo(const EraseAllCase& c, std::ostream* os) {
    *os << c.name;
}

const EraseAllCase kEraseAll[] = {
    // The VRK8124 at every flash version: 0x10 has all twelve high blocks usable, 3 and 4
    // leave out the last one.
    {"Vrk8124Rev0", Board(0x8124, 0), 101, 0x10, {0x3F, 0x3, 0xFFF}},
    {"Vrk8124Rev8", Board(0x8124, 8), 101, 0x10, {0x3F, 0x3, 0xFFF}},
    {"Vrk8124Rev3", Board(0x8124, 3), 101, 3, {0x3F, 0x3, 0x7FF}},
    {"Vrk8124Rev3Ktav",
     Board(0x8124, 3, 0xFFFFFFFF, std::nullopt, kKtavMarker),
     101,
     4,
     {0x3F, 0x3, 0x7FF}},
    {"Vrk8124Rev5", Board(0x8124, 5), 101, 4, {0x3F, 0x3, 0x7FF}},
    // Version 1, contiguous keyword (bits 19..12 set): all of bits 11..1 give 0x1E0000 of
    // usable flash and eleven high blocks; any fewer leave only the low and mid spaces.
    {"KeywordAllBits", Board(0x8124, 1, 0x5ACFFFFF), 101, 1, {0x3F, 0x3, 0x7FF}},
    {"KeywordBits11To1", Board(0x8124, 2, 0x5ACFFFFE), 101, 1, {0x3F, 0x3, 0x7FF}},
    {"KeywordBits11To6And4To0", Board(0x8124, 1, 0x5ACFFFDF), 101, 1, {0x3F, 0x3, 0}},
    {"KeywordBits11To9", Board(0x8124, 1, 0x5ACFFE00), 101, 1, {0x3F, 0x3, 0}},
    {"KeywordNoLowBits", Board(0x8124, 1, 0x5ACFF000), 101, 1, {0x3F, 0x3, 0}},
    // Version 1, remapped keyword: the first four working blocks from bit 13 down, no low
    // block.
    {"RemappedBits13To10", Board(0x8124, 1, 0x5AC03C00), 101, 1, {0, 0x3, 0x3}},
    {"RemappedBits13And11And9And2", Board(0x8124, 1, 0x5AC02A04), 101, 1, {0, 0x1, 0x205}},
    {"RemappedBits12And6And3And1", Board(0x8124, 2, 0x5AC0104A), 101, 1, {0, 0x2, 0x520}},
    {"RemappedFirstFourOfTen", Board(0x8124, 1, 0x5AC007FE), 101, 1, {0, 0, 0x1E}},
    {"RemappedBits5To2", Board(0x8124, 1, 0x5AC0003C), 101, 1, {0, 0, 0x3C0}},
    // Every other part: all low and mid blocks and each high block it has.
    {"Vrk8123", Board(0x8123), 102, 0x100, {0x3F, 0x3, 0xFF}},
    {"Vrk8114Rev0", Board(0x8114, 0), 103, 0x1000, {0x3F, 0x3, 0xF}},
    {"Vrk8114Rev1", Board(0x8114, 1), 103, 0x1001, {0x3F, 0x3, 0xF}},
    {"Vrk8114Rev16", Board(0x8114, 0x10), 103, 0x1002, {0x3F, 0x3, 0xF}},
    {"Vrk8114Answering0801401D",
     Board(0x8114, 0, 0xFFFFFFFF, kVrk8114AsVrk8113Idcode),
     103,
     0x1000,
     {0x3F, 0x3, 0xF}},
    {"Vrk8135", Board(0x8135), 104, 0x1100, {0x3F, 0x3, 0xFFF}},
    {"Vrk8137Rev0", Board(0x8137, 0), 105, 0x1200, {0x3F, 0x3, 0xFFF}},
    {"Vrk8137Rev16", Board(0x8137, 0x10), 105, 0x1201, {0x3F, 0x3, 0xFFF}},
    {"Vrk8136", Board(0x8136), 106, 0x1300, {0x3F, 0x3, 0xFFFFF}},
    {"Vrk8112", Board(0x8112), 107, 0x1500, {0x3F, 0x3, 0xF}},
    // The VRK8113 gets the VRK8114's layout (four high blocks) and erases its own two.
    {"Vrk8113", Board(0x8113), 108, 0x1400, {0x3F, 0x3, 0x3}},
    {"Vrk8131", Board(0x8131), 109, 0x1600, {0x3F, 0x3, 0xF}},
    // A VRK8114 with the VRK8124's part number: flash version 0x10 on the VRK8114's layout.
    // Erase all selects every block of that layout; the usable flash above it (0x100000 to
    // 0x1FFFFF) is not in it.
    {"Vrk8114LayoutVersion0x10",
     Board(0x8124, 0, 0xFFFFFFFF, kVrk8114AsVrk8113Idcode),
     103,
     0x10,
     {0x3F, 0x3, 0xF}},
};

class EraseAllMasksTest : public ConnectedBoard, public ::testing::TestWithParam<EraseAllCase> {};

TEST_P(EraseAllMasksTest, SelectTheBlocksOfThePartAndItsFlashVersion) {
    const EraseAllCase& c = GetParam();
    ASSERT_TRUE(Connect(c.board));
    ASSERT_EQ(target.m_nPartCode, c.partCode);
    ASSERT_EQ(nFlashVersion, c.version);
    EXPECT_EQ(EraseAllMasks(target.m_nPartCode, *pFlashLayout), c.masks);
}

INSTANTIATE_TEST_SUITE_P(Boards, EraseAllMasksTest, ::testing::ValuesIn(kEraseAll),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- ranges that erase or program flash ----

struct RangeCase {
    std::uint32_t first;
    std::uint32_t last;
};

class FlashRangesTest : public ConnectedBoard, public ::testing::Test {};

TEST_F(FlashRangesTest, PastTheVrk8114sLayoutTheUsableFlashCanBeReadButNotErased) {
    ASSERT_TRUE(Connect(Board(0x8124, 0, 0xFFFFFFFF, kVrk8114AsVrk8113Idcode)));
    ASSERT_EQ(target.m_nPartCode, PART_VRK8114);
    ASSERT_EQ(pFlashLayout->m_dwUsableSize, 0x200000u);
    for (const RangeCase r : {RangeCase{0x100000, 0x1FFFFF}, RangeCase{0x80000, 0x1FFFFF},
                              RangeCase{0xFFFF8, 0x100007}}) {
        SCOPED_TRACE(::testing::Message() << std::hex << r.first << "-" << r.last);
        EXPECT_EQ(engine.CheckRange(r.first, r.last), RANGE_VALID);
        EXPECT_EQ(engine.CheckSelectableRange(r.first, r.last), RANGE_INVALID);
    }
    EXPECT_EQ(engine.CheckSelectableRange(0x80000, 0xFFFFF), RANGE_VALID);
}

TEST_F(FlashRangesTest, OnTheVrk8124TheSameRangesSelectTheirHighBlocks) {
    ASSERT_TRUE(Connect(Board(0x8124, 0)));
    struct Case {
        RangeCase range;
        std::uint32_t high;
    };
    for (const Case c : {Case{{0x100000, 0x1FFFFF}, 0xFF0}, Case{{0x80000, 0x1FFFFF}, 0xFFF},
                         Case{{0xFFFF8, 0x100007}, 0x18}}) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.range.first << "-" << c.range.last);
        EXPECT_EQ(engine.CheckSelectableRange(c.range.first, c.range.last), RANGE_VALID);
        BlockMasks masks;
        engine.ComputeRangeMasks(c.range.first, c.range.last, &masks.low, &masks.mid, &masks.high,
                                 nullptr);
        EXPECT_EQ(masks, (BlockMasks{0, 0, c.high}));
    }
}

} // namespace
