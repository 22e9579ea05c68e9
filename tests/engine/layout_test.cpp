// Target description, flash layout per part code, range checks and block-select masks (of a
// range, and of erase all where it does not need a connected board).
#include "engine/flashlayout.h"
#include "engine/flashprogrammer.h"
#include "engine/targetdescription.h"
#include "tests/engine/block_masks_print.h"
#include "tests/support/engine_globals.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Holds the values SetPart is expected to fill for one part code.
struct PartRow {
    std::int32_t code;
    const char* name;
    std::uint32_t flashSize;
    std::uint32_t sramSize;
    std::uint32_t shadowStart;
    std::uint32_t shadowSize;
};

// Names each parameterized case by its part name in test output.
void PrintTo(const PartRow& row, std::ostream* os) {
    *os << row.name;
}

class TargetDescriptionTest : public ::testing::TestWithParam<PartRow> {};

// Family, flash start, flash register block and SRAM base are expected to be the same for all nine
// part codes. Only name, code, sizes and shadow row vary.
TEST_P(TargetDescriptionTest, SetPartFillsEveryMember) {
    const PartRow& row = GetParam();
    CTargetDescription target;
    target.SetPart(row.code);
    EXPECT_EQ(target.m_strName, row.name);
    EXPECT_EQ(target.m_nPartCode, row.code);
    EXPECT_EQ(target.m_nFamily, 100);
    EXPECT_EQ(target.m_dwFlashStart, 0u);
    EXPECT_EQ(target.m_dwFlashSize, row.flashSize);
    EXPECT_EQ(target.m_dwFlashRegBase, 0xC3F88000u);
    EXPECT_EQ(target.m_dwFlashRegSize, 0x8000u);
    EXPECT_EQ(target.m_dwShadowStart, row.shadowStart);
    EXPECT_EQ(target.m_dwShadowSize, row.shadowSize);
    EXPECT_EQ(target.m_dwSramSize, row.sramSize);
    EXPECT_EQ(target.m_dwSramBase, 0x40000000u);
}

INSTANTIATE_TEST_SUITE_P(
    AllParts, TargetDescriptionTest,
    ::testing::Values(PartRow{101, "VRK8124", 0x200000, 0x10000, 0xFFFC00, 0x400},
                      PartRow{102, "VRK8123", 0x180000, 0x10000, 0xFFFC00, 0x400},
                      PartRow{103, "VRK8114", 0x100000, 0x10000, 0xFF8000, 0x8000},
                      PartRow{104, "VRK8135", 0x200000, 0x10000, 0xFFFC00, 0x400},
                      PartRow{105, "VRK8137", 0x200000, 0x10000, 0xFFFC00, 0x400},
                      PartRow{106, "VRK8136", 0x300000, 0x20000, 0xFFFC00, 0x400},
                      PartRow{107, "VRK8112", 0x100000, 0xC000, 0xFF8000, 0x8000},
                      PartRow{108, "VRK8113", 0xC0000, 0xC000, 0xFF8000, 0x8000},
                      PartRow{109, "VRK8131", 0x100000, 0x30000, 0xFFFC00, 0x400}));

TEST(TargetDescription, StartsEmptyAndIgnoresUnknownCodes) {
    CTargetDescription target;
    EXPECT_TRUE(target.m_strName.empty());
    EXPECT_EQ(target.m_nPartCode, 0);
    EXPECT_EQ(target.m_dwSramSize, 0u);

    // Codes outside 101 to 109 leave the description unchanged. They neither fill an empty
    // description nor clear one already set, as the 104-then-110 sequence below checks.
    target.SetPart(110);
    target.SetPart(100);
    EXPECT_TRUE(target.m_strName.empty());
    EXPECT_EQ(target.m_nPartCode, 0);

    target.SetPart(104);
    target.SetPart(110);
    EXPECT_EQ(target.m_strName, "VRK8135");
    EXPECT_EQ(target.m_nPartCode, 104);
}

// ---- Layout ----

struct LayoutRow {
    // highBlocks counts the 0x20000 high blocks. addressesFilled counts how many of the 20
    // block-address entries the layout fills, where 0 means none.
    std::int32_t code;
    std::uint32_t highBlocks;
    std::uint32_t shadowStart;
    std::uint32_t shadowSize;
    std::uint32_t addressesFilled;
};

void PrintTo(const LayoutRow& row, std::ostream* os) {
    *os << "part " << row.code;
}

class FlashLayoutTest : public ::testing::TestWithParam<LayoutRow> {
protected:
    testsupport::EngineGlobalsGuard globals;
};

// The block count is asserted so that a wrong count stops the check before it indexes past the
// arrays. Every block must also start unmarked, and the size must be the sum of the blocks.
void ExpectSpace(const CFlashSpace& space, std::uint32_t start, std::vector<std::uint32_t> sizes) {
    EXPECT_EQ(space.m_dwStart, start);
    ASSERT_EQ(space.m_nBlocks, sizes.size());
    std::uint32_t total = 0;
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        EXPECT_EQ(space.m_pdwBlockSize[k], sizes[k]) << "block " << k;
        EXPECT_EQ(space.m_pnErased[k], 0) << "block " << k;
        total += sizes[k];
    }
    EXPECT_EQ(space.m_dwSize, total);
}

TEST_P(FlashLayoutTest, SpacesAndBlockAddressesMatchThePart) {
    const LayoutRow& row = GetParam();
    CFlashLayout* layout = BuildFlashLayout(row.code);
    ASSERT_NE(layout, nullptr);
    // Building a layout also publishes it through the global pFlashLayout.
    EXPECT_EQ(pFlashLayout, layout);

    // The low sizes add up to 0x40000 and the mid pair to another 0x40000, so each space starts
    // where the previous one ends, and high starts at 0x80000.
    ExpectSpace(layout->m_spaceLow, 0, {0x4000, 0xC000, 0xC000, 0x4000, 0x10000, 0x10000});
    ExpectSpace(layout->m_spaceMid, 0x40000, {0x20000, 0x20000});
    ExpectSpace(layout->m_spaceHigh, 0x80000, std::vector<std::uint32_t>(row.highBlocks, 0x20000));
    ExpectSpace(layout->m_spaceShadow, row.shadowStart, {row.shadowSize});

    // The first six entries are the running sums of the low block sizes. From entry 6 on, each
    // entry steps by 0x20000 from 0x40000, covering mid and then high. Part 102 fills 16 entries,
    // ending at 0x40000 + 9 * 0x20000 = 0x160000.
    std::vector<std::uint32_t> expected(20, 0);
    if (row.addressesFilled != 0) {
        const std::uint32_t low[6] = {0, 0x4000, 0x10000, 0x1C000, 0x20000, 0x30000};
        for (std::uint32_t k = 0; k < 6; ++k) {
            expected[k] = low[k];
        }
        for (std::uint32_t k = 6; k < row.addressesFilled; ++k) {
            expected[k] = 0x40000 + (k - 6) * 0x20000;
        }
    }
    for (std::uint32_t k = 0; k < 20; ++k) {
        EXPECT_EQ(layout->m_adwBlockAddress[k], expected[k]) << "entry " << k;
    }

    // Usable size, contiguity, shadow keyword and page map all start at zero.
    EXPECT_EQ(layout->m_dwUsableSize, 0u);
    EXPECT_EQ(layout->m_bContiguous, 0);
    EXPECT_EQ(layout->m_dwShadowKeyword, 0u);
    for (const FLASH_PAGE_MAP& page : layout->m_aPageMap) {
        EXPECT_EQ(page.dwVirtual, 0u);
        EXPECT_EQ(page.dwPhysical, 0u);
    }
}

// For parts 107 and 108, the layout's shadow row (0xFFFC00, 0x400) differs from the one their
// target description gives (0xFF8000, 0x8000).
INSTANTIATE_TEST_SUITE_P(AllParts, FlashLayoutTest,
                         ::testing::Values(LayoutRow{101, 12, 0xFFFC00, 0x400, 20},
                                           LayoutRow{102, 8, 0xFFFC00, 0x400, 16},
                                           LayoutRow{103, 4, 0xFF8000, 0x8000, 12},
                                           LayoutRow{104, 12, 0xFFFC00, 0x400, 0},
                                           LayoutRow{105, 12, 0xFFFC00, 0x400, 0},
                                           LayoutRow{106, 20, 0xFFFC00, 0x400, 0},
                                           LayoutRow{107, 4, 0xFFFC00, 0x400, 0},
                                           LayoutRow{108, 2, 0xFFFC00, 0x400, 0},
                                           LayoutRow{109, 4, 0xFFFC00, 0x400, 0}));

// Every block of every space is marked first, so that a space ClearKnownBlankMarks skips would
// show up.
TEST(FlashLayout, ClearKnownBlankMarksClearsEverySpaceAndFreeForgetsTheLayout) {
    CFlashLayout* layout = BuildFlashLayout(101);
    for (CFlashSpace* space :
         {&layout->m_spaceLow, &layout->m_spaceMid, &layout->m_spaceHigh, &layout->m_spaceShadow}) {
        for (std::uint32_t k = 0; k < space->m_nBlocks; ++k) {
            space->m_pnErased[k] = 1;
        }
    }
    ClearKnownBlankMarks(*layout);
    for (CFlashSpace* space :
         {&layout->m_spaceLow, &layout->m_spaceMid, &layout->m_spaceHigh, &layout->m_spaceShadow}) {
        for (std::uint32_t k = 0; k < space->m_nBlocks; ++k) {
            EXPECT_EQ(space->m_pnErased[k], 0);
        }
    }
    // Freeing also clears the global pointer, and freeing null is accepted.
    FreeFlashLayout(layout);
    EXPECT_EQ(pFlashLayout, nullptr);
    FreeFlashLayout(nullptr); // harmless
}

// ---- Range check and masks ----

class LayoutQueryTest : public ::testing::Test {
protected:
    // Part 101: six low, two mid and twelve high blocks, ending at 0x80000 + 12 * 0x20000 =
    // 0x200000.
    void SetUp() override { BuildFlashLayout(101); }

    testsupport::EngineGlobalsGuard m_globals;
    CTargetDescription m_target;
    CFlashProgrammer m_engine{&m_target};
};

// Both ends must lie below the usable size, so 0x1DFFFF passes and 0x1E0000 fails. Shadow
// addresses fail even though the layout has a shadow space, and a zero usable size refuses every
// range.
TEST_F(LayoutQueryTest, CheckRangeComparesBothEndsWithTheUsableSize) {
    pFlashLayout->m_dwUsableSize = 0x1E0000;
    EXPECT_EQ(m_engine.CheckRange(0, 0x1DFFFF), RANGE_VALID);
    EXPECT_EQ(m_engine.CheckRange(0, 0x1E0000), RANGE_INVALID);
    EXPECT_EQ(m_engine.CheckRange(0x1E0000, 0x1E0000), RANGE_INVALID);
    EXPECT_EQ(m_engine.CheckRange(0x10, 0x0F), RANGE_VALID); // order is not tested
    EXPECT_EQ(m_engine.CheckRange(0xFFFC00, 0xFFFC00), RANGE_INVALID);
    EXPECT_EQ(m_engine.CheckRange(0xFF8000, 0xFF8003), RANGE_INVALID);
    EXPECT_EQ(m_engine.CheckRange(0xFFFFFFFF, 0), RANGE_INVALID);
    pFlashLayout->m_dwUsableSize = 0;
    EXPECT_EQ(m_engine.CheckRange(0, 0), RANGE_INVALID);
}

// In each expected mask, bit k stands for block k of its space.
struct MaskCase {
    std::int32_t code;
    std::uint32_t first;
    std::uint32_t last;
    std::uint32_t low;
    std::uint32_t mid;
    std::uint32_t high;
    bool shadow;
};

void PrintTo(const MaskCase& c, std::ostream* os) {
    *os << "part " << c.code << " 0x" << std::hex << c.first << "-0x" << c.last;
}

class BlockMaskTest : public ::testing::TestWithParam<MaskCase> {
protected:
    testsupport::EngineGlobalsGuard globals;
};

TEST_P(BlockMaskTest, SelectsTheBlocksTheRangeTouches) {
    const MaskCase& c = GetParam();
    BuildFlashLayout(c.code);
    CTargetDescription target;
    CFlashProgrammer engine(&target);
    std::uint32_t low = 0;
    std::uint32_t mid = 0;
    std::uint32_t high = 0;
    // Starts opposite to the expected value, to prove the call writes the flag.
    bool shadow = !c.shadow; // must be overwritten
    engine.ComputeBlockMasks(c.first, c.last, &low, &mid, &high, &shadow);
    EXPECT_EQ(low, c.low);
    EXPECT_EQ(mid, c.mid);
    EXPECT_EQ(high, c.high);
    EXPECT_EQ(shadow, c.shadow);
}

// For example, 0x3FF0 to 0x4000 touches low block 0 (up to 0x3FFF) and block 1 (from 0x4000),
// giving 0x3. Part 108 has two high blocks, so 0xC0000 lies past its high space and counts as
// shadow.
INSTANTIATE_TEST_SUITE_P(
    Ranges, BlockMaskTest,
    ::testing::Values(
        // low .. low
        MaskCase{101, 0x3FF0, 0x4000, 0x3, 0, 0, false}, MaskCase{101, 0, 0, 0x1, 0, 0, false},
        MaskCase{101, 0x30000, 0x3FFFF, 0x20, 0, 0, false},
        // low .. mid
        MaskCase{101, 0x1C000, 0x4FFFF, 0x38, 0x1, 0, false},
        // low .. high
        MaskCase{101, 0x30000, 0x80000, 0x20, 0x3, 0x1, false},
        MaskCase{101, 0, 0x1FFFFF, 0x3F, 0x3, 0xFFF, false},
        // low .. other: low and mid from the first address on, high block 0 only
        MaskCase{103, 0x20000, 0x1FFFFF, 0x30, 0x3, 0x1, false},
        // mid .. mid, mid .. high
        MaskCase{101, 0x60000, 0x7FFFF, 0, 0x2, 0, false},
        MaskCase{101, 0x40000, 0xBFFFF, 0, 0x3, 0x3, false},
        // mid .. low or other: nothing
        MaskCase{101, 0x60000, 0x10, 0, 0, 0, false},
        MaskCase{101, 0x40000, 0x200000, 0, 0, 0, false},
        // high .. high
        MaskCase{101, 0x1E0000, 0x1FFFFF, 0, 0, 0x800, false},
        MaskCase{106, 0x80000, 0x2FFFFF, 0, 0, 0xFFFFF, false},
        // high .. anything else: the last address counts by its index alone (0 past the flash)
        MaskCase{101, 0x80000, 0x200000, 0, 0, 0x1, false},
        MaskCase{101, 0xA0000, 0x200000, 0, 0, 0, false},
        MaskCase{101, 0x80000, 0x60000, 0, 0, 0x3, false},
        // the high space ends at its own size
        MaskCase{108, 0xC0000, 0xC0000, 0, 0, 0, true},
        // other: the shadow row and anything past the flash
        MaskCase{101, 0x200000, 0x200010, 0, 0, 0, true},
        MaskCase{101, 0xFFFC00, 0xFFFFFF, 0, 0, 0, true},
        MaskCase{103, 0xFF8000, 0xFFFFFF, 0, 0, 0, true}));

// Bits preset outside the new range survive, so low becomes 0x100 | 0x3F and high 0x1000 | 0x1.
// Shadow is assigned rather than ORed, so true turns false.
TEST_F(LayoutQueryTest, BlockMasksAreOredIntoTheCallersMasks) {
    std::uint32_t low = 0x100;
    std::uint32_t mid = 0x100;
    std::uint32_t high = 0x1000;
    bool shadow = true;
    m_engine.ComputeBlockMasks(0, 0x80000, &low, &mid, &high, &shadow);
    EXPECT_EQ(low, 0x13Fu);
    EXPECT_EQ(mid, 0x103u);
    EXPECT_EQ(high, 0x1001u);
    EXPECT_FALSE(shadow);
}

// Virtual page p, at p * 0x10000, maps to half p % 2 of working block p / 2. The working blocks
// are at 0x40000, 0x80000, 0xA0000 and 0x100000, which are mid block 0 and high blocks 0, 1 and 4,
// and the usable size is 0x80000.
class MappedMaskTest : public LayoutQueryTest {
protected:
    void SetUp() override {
        LayoutQueryTest::SetUp();
        const std::uint32_t blocks[4] = {0x40000, 0x80000, 0xA0000, 0x100000};
        for (std::uint32_t b = 0; b < 4; ++b) {
            for (std::uint32_t half = 0; half < 2; ++half) {
                pFlashLayout->m_aPageMap[2 * b + half] = {(2 * b + half) * 0x10000,
                                                          blocks[b] + half * 0x10000};
            }
        }
        pFlashLayout->m_dwUsableSize = 0x80000;
        pFlashLayout->m_bContiguous = 0;
    }

    // Low is preset to 0x55 to show that the mapped computation never writes it.
    void Masks(std::uint32_t first, std::uint32_t last) {
        low = 0x55;
        mid = 0;
        high = 0;
        m_engine.ComputeMappedBlockMasks(first, last, &low, &mid, &high);
    }
    std::uint32_t low = 0;
    std::uint32_t mid = 0;
    std::uint32_t high = 0;
};

TEST_F(MappedMaskTest, EachVirtualBlockSelectsItsPhysicalBlock) {
    // All eight pages give mid block 0 and high blocks 0, 1 and 4, which is 0x13.
    Masks(0, 0x7FFFF);
    EXPECT_EQ(mid, 0x1u);
    EXPECT_EQ(high, 0x13u);
    EXPECT_EQ(low, 0x55u); // never touched

    Masks(0x20000, 0x3FFFF);
    EXPECT_EQ(mid, 0u);
    EXPECT_EQ(high, 0x1u);

    // 0x1FFFF lies in page 1, the second half of 0x40000, and 0x20000 lies in page 2, the first
    // half of 0x80000.
    Masks(0x1FFFF, 0x20000); // odd pages round down to their block's first page
    EXPECT_EQ(mid, 0x1u);
    EXPECT_EQ(high, 0x1u);

    Masks(0x7FFFF, 0x7FFFF);
    EXPECT_EQ(mid, 0u);
    EXPECT_EQ(high, 0x10u);
}

TEST_F(MappedMaskTest, PagesConnectDidNotFillSelectNothing) {
    // Virtual 0x80000 and up lies in page entries that were never filled, so nothing is selected.
    Masks(0x80000, 0x17FFFF);
    EXPECT_EQ(mid, 0u);
    EXPECT_EQ(high, 0u);

    // A layout without block addresses (parts past 103) matches no page, not even an
    // unfilled entry's zero.
    FreeFlashLayout(pFlashLayout);
    BuildFlashLayout(104);
    pFlashLayout->m_dwUsableSize = 0x80000;
    Masks(0, 0x7FFFF);
    EXPECT_EQ(mid, 0u);
    EXPECT_EQ(high, 0u);
}

// ---- Ranges that erase or program flash ----

struct SelectableCase {
    const char* name;
    std::int32_t code; // the layout's part code
    std::uint32_t usable;
    std::uint32_t first;
    std::uint32_t last;
    bool valid;
};

void PrintTo(const SelectableCase& c, std::ostream* os) {
    *os << c.name;
}

class SelectableRangeTest : public ::testing::TestWithParam<SelectableCase> {
protected:
    testsupport::EngineGlobalsGuard globals;
};

// With the layout marked contiguous, the range check must pass and both ends must lie below the
// end of the high space.
TEST_P(SelectableRangeTest, OnAContiguousLayoutBothEndsLieBelowTheHighSpacesEnd) {
    const SelectableCase& c = GetParam();
    BuildFlashLayout(c.code);
    pFlashLayout->m_dwUsableSize = c.usable;
    pFlashLayout->m_bContiguous = 1;
    CTargetDescription target;
    CFlashProgrammer engine(&target);
    EXPECT_EQ(engine.CheckSelectableRange(c.first, c.last), c.valid ? RANGE_VALID : RANGE_INVALID);
}

// Part 103's high space has four blocks, so it ends at 0x80000 + 4 * 0x20000 = 0x100000, while
// these cases give it 2 MiB of usable size.
INSTANTIATE_TEST_SUITE_P(
    Ranges, SelectableRangeTest,
    ::testing::Values(
        // The VRK8114's layout (high space up to 0x100000) with the 2 MiB of flash version 0x10:
        // the usable size lets these pass the range check, but no mask reaches past 0x100000.
        SelectableCase{"PastTheLayout", 103, 0x200000, 0x100000, 0x1FFFFF, false},
        SelectableCase{"FromHighBlock0PastTheLayout", 103, 0x200000, 0x80000, 0x1FFFFF, false},
        SelectableCase{"AcrossTheLayoutsEnd", 103, 0x200000, 0xFFFF8, 0x100007, false},
        SelectableCase{"FirstByteAfterTheLayout", 103, 0x200000, 0x100000, 0x100000, false},
        SelectableCase{"EndsBeforeItStarts", 103, 0x200000, 0x100000, 0x10, false},
        SelectableCase{"LastByteOfTheLayout", 103, 0x200000, 0xFFFFF, 0xFFFFF, true},
        SelectableCase{"WholeLayout", 103, 0x200000, 0, 0xFFFFF, true},
        SelectableCase{"OrderIsNotTested", 103, 0x200000, 0x10, 0xF, true},
        // The same ranges on the VRK8124, whose layout covers them.
        SelectableCase{"Vrk8124UpperMegabyte", 101, 0x200000, 0x100000, 0x1FFFFF, true},
        SelectableCase{"Vrk8124FromHighBlock0", 101, 0x200000, 0x80000, 0x1FFFFF, true},
        // What the range check refuses stays refused.
        SelectableCase{"PastTheUsableSize", 101, 0x1E0000, 0x1E0000, 0x1FFFFF, false},
        SelectableCase{"PastTheFlash", 101, 0x200000, 0, 0x200000, false},
        SelectableCase{"ShadowRow", 101, 0x200000, 0xFFFC00, 0xFFFC03, false},
        SelectableCase{"NoUsableFlash", 101, 0, 0, 0, false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(SelectableRange, NeedsALayout) {
    testsupport::EngineGlobalsGuard globals;
    // Without a layout, even 0 to 0 is refused.
    pFlashLayout = nullptr;
    CTargetDescription target;
    CFlashProgrammer engine(&target);
    EXPECT_EQ(engine.CheckSelectableRange(0, 0), RANGE_INVALID);
}

TEST_F(MappedMaskTest, EveryVirtualBlockOfTheRangeMustMapToABlockOfTheLayout) {
    // Working flash at 0x40000, 0x80000, 0xA0000 and 0x100000: each in the VRK8124's table.
    EXPECT_EQ(m_engine.CheckSelectableRange(0, 0x7FFFF), RANGE_VALID);
    // The ends may come in either order.
    EXPECT_EQ(m_engine.CheckSelectableRange(0x7FFFF, 0), RANGE_VALID);
    EXPECT_EQ(m_engine.CheckSelectableRange(0, 0x80000), RANGE_INVALID); // past the usable size

    // The VRK8114's table ends with high block 3 (0xE0000): the fourth working block, at
    // 0x100000, is behind virtual 0x60000 to 0x7FFFF and no mask selects it.
    std::array<FLASH_PAGE_MAP, 8> pages;
    std::copy_n(pFlashLayout->m_aPageMap, pages.size(), pages.begin());
    FreeFlashLayout(pFlashLayout);
    BuildFlashLayout(103);
    std::copy(pages.begin(), pages.end(), pFlashLayout->m_aPageMap);
    pFlashLayout->m_dwUsableSize = 0x80000;
    pFlashLayout->m_bContiguous = 0;
    EXPECT_EQ(m_engine.CheckSelectableRange(0, 0x5FFFF), RANGE_VALID);
    EXPECT_EQ(m_engine.CheckSelectableRange(0x20000, 0x3FFFF), RANGE_VALID);
    EXPECT_EQ(m_engine.CheckSelectableRange(0x60000, 0x60000), RANGE_INVALID);
    EXPECT_EQ(m_engine.CheckSelectableRange(0, 0x7FFFF), RANGE_INVALID);
    EXPECT_EQ(m_engine.CheckSelectableRange(0x7FFFF, 0x10), RANGE_INVALID);
    // A block between two selectable ends counts too.
    std::swap(pFlashLayout->m_aPageMap[2], pFlashLayout->m_aPageMap[6]);
    std::swap(pFlashLayout->m_aPageMap[3], pFlashLayout->m_aPageMap[7]);
    EXPECT_EQ(m_engine.CheckSelectableRange(0, 0x1FFFF), RANGE_VALID);
    EXPECT_EQ(m_engine.CheckSelectableRange(0x40000, 0x5FFFF), RANGE_VALID);
    EXPECT_EQ(m_engine.CheckSelectableRange(0, 0x5FFFF), RANGE_INVALID);

    // A layout without block addresses (parts past 103) selects no remapped block at all.
    FreeFlashLayout(pFlashLayout);
    BuildFlashLayout(104);
    std::copy(pages.begin(), pages.end(), pFlashLayout->m_aPageMap);
    pFlashLayout->m_dwUsableSize = 0x80000;
    // With no block addresses, no working block is found, so even a single byte fails.
    EXPECT_EQ(m_engine.CheckSelectableRange(0, 0), RANGE_INVALID);
}

TEST_F(MappedMaskTest, RangeMasksFollowTheLayoutsContiguousFlag) {
    bool shadow = true;
    low = 0;
    m_engine.ComputeRangeMasks(0, 0x3FFFF, &low, &mid, &high, &shadow);
    // Non-contiguous layouts take the mapped path: pages 0 to 3 sit in 0x40000 and 0x80000, which
    // are mid block 0 and high block 0. Shadow is set false there too.
    EXPECT_EQ(low, 0u); // remapped: the working pages' blocks, never a low block
    EXPECT_EQ(mid, 0x1u);
    EXPECT_EQ(high, 0x1u);
    EXPECT_FALSE(shadow);

    pFlashLayout->m_bContiguous = 1;
    pFlashLayout->m_dwUsableSize = 0x200000;
    low = mid = high = 0;
    m_engine.ComputeRangeMasks(0, 0x3FFFF, &low, &mid, &high, &shadow);
    // The contiguous path reads 0 to 0x3FFFF as the six low blocks.
    EXPECT_EQ(low, 0x3Fu);
    EXPECT_EQ(mid, 0u);
    EXPECT_EQ(high, 0u);
    EXPECT_FALSE(shadow);

    // The contiguous computation's shadow hit comes back; a null pointer is allowed.
    m_engine.ComputeRangeMasks(0xFFFC00, 0xFFFC03, &low, &mid, &high, &shadow);
    EXPECT_TRUE(shadow);
    // The shadow pointer may be null. 0x80000 to 0x9FFFF is high block 0, ORed into the zero left
    // by the earlier calls.
    m_engine.ComputeRangeMasks(0x80000, 0x9FFFF, &low, &mid, &high, nullptr);
    EXPECT_EQ(high, 0x1u);
}

// Erase all's masks of the layouts that Connect cannot leave (the table over the boards is in
// the board tests).
TEST(EraseAllMasks, UnknownPartCodesAndARemappedLayoutWithoutUsableFlashSelectNothing) {
    testsupport::EngineGlobalsGuard globals;
    CFlashLayout* layout = BuildFlashLayout(PART_VRK8124);
    layout->m_dwUsableSize = 0x200000;
    layout->m_bContiguous = 1;
    layout->m_dwShadowKeyword = 0x5ACFFFFF;
    // Unknown codes give empty masks even when the layout has usable flash and a shadow keyword
    // set.
    for (const std::int32_t code : {0, 100, 110, -1})
        EXPECT_EQ(EraseAllMasks(code, *layout), BlockMasks{}) << code;
    // A contiguous VRK8124 layout selects all six low, both mid and all twelve high blocks.
    EXPECT_EQ(EraseAllMasks(PART_VRK8124, *layout), (BlockMasks{0x3F, 0x3, 0xFFF}));

    layout->m_bContiguous = 0;
    layout->m_dwUsableSize = 0;
    layout->m_aPageMap[0] = {0, 0x40000};
    // Once the layout is not contiguous and has no usable size, nothing is selected, even with a
    // page mapped to 0x40000.
    EXPECT_EQ(EraseAllMasks(PART_VRK8124, *layout), BlockMasks{});
}

} // namespace
