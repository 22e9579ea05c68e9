// Overlap check and block merge on hand-built parsed images.
#include "engine/flashprogrammer.h"
#include "engine/targetdescription.h"
#include "images.h"
#include "tests/support/box_recorder.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

namespace {

using flashtest::BlockSpec;
using flashtest::MakeSrec;

// Lists each block's start and end in the block list's order, so a test can compare a whole image
// with expected pairs, or with itself before and after a call. The end is exclusive: the merge
// case {0x1000, 0x20} comes out as {0x1000, 0x1020}.
std::vector<std::pair<std::uint32_t, std::uint32_t>> Ranges(const CSrecData& image) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
    for (const auto& block : image.m_blocks)
        ranges.emplace_back(block->m_dwStart, block->m_dwEnd);
    return ranges;
}

// Copies the block's m_dwLength bytes from m_pbData into a vector, so block contents are compared
// by value and the comparison reads no further than the block's length.
std::vector<std::uint8_t> Bytes(const CSrecBlock& block) {
    return {block.m_pbData, block.m_pbData + block.m_dwLength};
}

// Fixture for tests that call MergeBlocks on one shared engine. target is declared before engine,
// so it is built first and still exists while engine, which holds its address, is in use.
class MergeTest : public ::testing::Test {
protected:
    // In every test here, MergeBlocks leaves a newly made image in m_pMergedImage, even when it
    // returns the input or null, so the fixture deletes the last one. Tests that delete an image
    // themselves delete only earlier ones.
    ~MergeTest() override { delete engine.m_pMergedImage; }

    CTargetDescription target;
    CFlashProgrammer engine{&target};
};

using Ranges_t = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// ---- Overlap check ----

struct OverlapCase {
    const char* name;
    // Start and length pairs handed to MakeSrec, in list order.
    std::vector<BlockSpec> blocks;
    // The value CheckOverlap should return, OVERLAP_NONE or OVERLAP_FOUND.
    int expected;
};

// Lets gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const OverlapCase& c, std::ostream* os) {
    *os << c.name;
}

class OverlapTest : public ::testing::TestWithParam<OverlapCase> {};

// Builds its own target and engine, since this suite does not use the MergeTest fixture.
// CheckOverlap must leave the block list as it was, unlike MergeBlocks, which sorts the input's
// list.
TEST_P(OverlapTest, FindsOverlappingPairs) {
    CTargetDescription target;
    CFlashProgrammer engine(&target);
    auto image = MakeSrec(GetParam().blocks);
    const auto before = Ranges(*image);
    EXPECT_EQ(engine.CheckOverlap(image.get()), GetParam().expected);
    EXPECT_EQ(Ranges(*image), before); // the image is not changed
}

// Ends are exclusive, so {0x1000, 0x10} and {0x1010, 0x10} only touch. A zero-length block
// overlaps when its start lies inside another block or at either end of it: 0x1010 counts, 0x1011
// does not. For the wrapped cases, 0xFFFFFFF8 + 0x10 wraps to 0x8, and the last address 0x7 lies
// in [0x4, 0x14). 0xFFFFFFF0 + 0x10 wraps to 0, so its last address is 0xFFFFFFFF and the block at
// 0 only touches it.
INSTANTIATE_TEST_SUITE_P(
    Cases, OverlapTest,
    ::testing::Values(
        OverlapCase{"NoBlock", {}, OVERLAP_NONE},
        OverlapCase{"OneBlock", {{0x1000, 0x100}}, OVERLAP_NONE},
        OverlapCase{"Touching", {{0x1000, 0x10}, {0x1010, 0x10}}, OVERLAP_NONE},
        OverlapCase{"TouchingReversed", {{0x1010, 0x10}, {0x1000, 0x10}}, OVERLAP_NONE},
        OverlapCase{"Apart", {{0x1000, 0x10}, {0x2000, 0x10}}, OVERLAP_NONE},
        OverlapCase{"SecondStartsInsideFirst", {{0x1000, 0x10}, {0x100F, 0x10}}, OVERLAP_FOUND},
        OverlapCase{"SecondEndsInsideFirst", {{0x1000, 0x10}, {0x0FF8, 0x9}}, OVERLAP_FOUND},
        OverlapCase{"SecondHoldsFirst", {{0x1004, 0x4}, {0x1000, 0x10}}, OVERLAP_FOUND},
        OverlapCase{"SameRange", {{0x1000, 0x10}, {0x1000, 0x10}}, OVERLAP_FOUND},
        OverlapCase{"PairFoundLaterInList",
                    {{0x0, 0x10}, {0x100, 0x10}, {0x200, 0x10}, {0x108, 0x4}},
                    OVERLAP_FOUND},
        OverlapCase{"EmptyBlockInside", {{0x1000, 0x10}, {0x1008, 0}}, OVERLAP_FOUND},
        OverlapCase{"EmptyBlockAtStart", {{0x1000, 0x10}, {0x1000, 0}}, OVERLAP_FOUND},
        OverlapCase{"EmptyBlockAtEnd", {{0x1000, 0x10}, {0x1010, 0}}, OVERLAP_FOUND},
        OverlapCase{"EmptyBlockFirstAtEnd", {{0x1010, 0}, {0x1000, 0x10}}, OVERLAP_FOUND},
        OverlapCase{"EmptyBlockBeyondEnd", {{0x1000, 0x10}, {0x1011, 0}}, OVERLAP_NONE},
        OverlapCase{"EmptyBlockAtZero", {{0x0, 0}, {0x10, 0x10}}, OVERLAP_NONE},
        // A block whose end wrapped past 0xFFFFFFFF is checked by its start and last address.
        OverlapCase{
            "WrappedLastAddressInsideLowBlock", {{0xFFFFFFF8, 0x10}, {0x4, 0x10}}, OVERLAP_FOUND},
        OverlapCase{
            "WrappedEndTouchesBlockAtZero", {{0xFFFFFFF0, 0x10}, {0x0, 0x10}}, OVERLAP_NONE}),

    [](const auto& c) { return std::string(c.param.name); });

// ---- Merge ----

struct MergeCase {
    const char* name;
    std::vector<BlockSpec> blocks;
    // Expected start and exclusive end of each merged block, in ascending order.
    Ranges_t merged;
};

void PrintTo(const MergeCase& c, std::ostream* os) {
    *os << c.name;
}

class MergeCases : public ::testing::TestWithParam<MergeCase> {};

// Each call must hand back a new image rather than the input, store it as m_pMergedImage, and put
// its block count in m_nMergedBlocks.
TEST_P(MergeCases, JoinsBlocksSharingADoubleWord) {
    CTargetDescription target;
    CFlashProgrammer engine(&target);
    auto image = MakeSrec(GetParam().blocks);
    CSrecData* merged = engine.MergeBlocks(image.get());
    ASSERT_NE(merged, nullptr);
    ASSERT_NE(merged, image.get());
    EXPECT_EQ(merged, engine.m_pMergedImage);
    EXPECT_EQ(Ranges(*merged), GetParam().merged);
    EXPECT_EQ(engine.m_nMergedBlocks, static_cast<std::int32_t>(GetParam().merged.size()));
    // The merged image's own m_nBlocks stays 0 while m_blocks is filled, so the block count is
    // read from the engine.
    EXPECT_EQ(merged->m_nBlocks, 0);
    // The merged blocks lie one after the other from the start of the merged buffer.
    const std::uint8_t* expected = merged->m_pbData.get();
    // Walks the blocks with a running pointer. In the Descending case, three blocks of 0x10 bytes
    // must sit at offsets 0, 0x10 and 0x20 of the merged buffer, and each end must equal its start
    // plus its length.
    for (const auto& block : merged->m_blocks) {
        EXPECT_EQ(block->m_pbData, expected);
        EXPECT_EQ(block->m_dwEnd, block->m_dwStart + block->m_dwLength);
        expected += block->m_dwLength;
    }
    // This engine is local, so the test frees the image itself and clears the engine's pointer to
    // it.
    delete merged;
    engine.m_pMergedImage = nullptr;
}

// The cases show the join rule: a block joins the previous one when it starts before the previous
// end rounded up to a multiple of 8. With {0x1000, 3}, the end 0x1003 rounds up to 0x1008, so a
// start of 0x1006 joins and 0x1009 stays apart. An end of 0x1008 is already a multiple, so a block
// at 0x1008 stays apart. ThreeChained joins twice: 0x1005 < 0x1008, then 0x100E < 0x1010.
INSTANTIATE_TEST_SUITE_P(
    Cases, MergeCases,
    ::testing::Values(
        MergeCase{"OneBlock", {{0x1000, 0x20}}, {{0x1000, 0x1020}}},
        MergeCase{"SharedDoubleWordNoGap", {{0x1000, 4}, {0x1004, 0xC}}, {{0x1000, 0x1010}}},
        MergeCase{"SharedDoubleWordWithGap", {{0x1000, 3}, {0x1006, 0xA}}, {{0x1000, 0x1010}}},
        MergeCase{"TouchAtDoubleWordBoundary",
                  {{0x1000, 8}, {0x1008, 8}},
                  {{0x1000, 0x1008}, {0x1008, 0x1010}}},
        MergeCase{"NextDoubleWordStaysApart",
                  {{0x1000, 3}, {0x1009, 3}},
                  {{0x1000, 0x1003}, {0x1009, 0x100C}}},
        MergeCase{"ThreeChained", {{0x1000, 3}, {0x1005, 6}, {0x100E, 2}}, {{0x1000, 0x1010}}},
        MergeCase{"Descending",
                  {{0x3000, 0x10}, {0x2000, 0x10}, {0x1000, 0x10}},
                  {{0x1000, 0x1010}, {0x2000, 0x2010}, {0x3000, 0x3010}}},
        MergeCase{"OutOfOrderJoin",
                  {{0x1006, 2}, {0x2000, 1}, {0x1000, 3}},
                  {{0x1000, 0x1008}, {0x2000, 0x2001}}}),
    [](const auto& c) { return std::string(c.param.name); });

// The expected bytes take MakeSrec's data as counting up from 1 across the blocks in list order.
// The three bytes from 0x1003 to 0x1005 are filled with 0xFF, giving 3 + 3 + 10 = 16 bytes from
// 0x1000.
TEST_F(MergeTest, GapInsideADoubleWordIsFilledWithFF) {
    auto image = MakeSrec({{0x1000, 3}, {0x1006, 10}});
    CSrecData* merged = engine.MergeBlocks(image.get());
    ASSERT_EQ(merged->m_blocks.size(), 1u);
    const std::vector<std::uint8_t> expected = {1, 2, 3, 0xFF, 0xFF, 0xFF, 4,  5,
                                                6, 7, 8, 9,    10,   11,   12, 13};
    EXPECT_EQ(Bytes(*merged->m_blocks[0]), expected);
    EXPECT_EQ(merged->m_blocks[0]->m_dwLength, 16u);
}

// MakeSrec numbered the bytes in the original list order, so the block at 0x3000 holds 1 and 2
// even though it sorts last.
TEST_F(MergeTest, DescendingInputIsSortedInPlaceAndCopied) {
    auto image = MakeSrec({{0x3000, 2}, {0x1000, 2}, {0x2000, 2}});
    CSrecData* merged = engine.MergeBlocks(image.get());
    const Ranges_t ascending = {{0x1000, 0x1002}, {0x2000, 0x2002}, {0x3000, 0x3002}};
    EXPECT_EQ(Ranges(*image), ascending); // the input's list is sorted too
    ASSERT_EQ(merged->m_blocks.size(), 3u);
    EXPECT_EQ(Bytes(*merged->m_blocks[0]), (std::vector<std::uint8_t>{3, 4}));
    EXPECT_EQ(Bytes(*merged->m_blocks[1]), (std::vector<std::uint8_t>{5, 6}));
    EXPECT_EQ(Bytes(*merged->m_blocks[2]), (std::vector<std::uint8_t>{1, 2}));
    // The merged image holds copies: it outlives the parsed image.
    image.reset();
    EXPECT_EQ(merged->m_blocks[2]->m_pbData[0], 1);
}

// Zero-length blocks are removed from the input's own list as well. Three in a row check that
// removing one does not skip the next.
TEST_F(MergeTest, EmptyBlocksAreRemovedEvenWhenConsecutive) {
    auto image = MakeSrec({{0x1000, 0}, {0x1100, 0}, {0x1200, 0}, {0x2000, 4}, {0x3000, 0}});
    CSrecData* merged = engine.MergeBlocks(image.get());
    EXPECT_EQ(Ranges(*image), (Ranges_t{{0x2000, 0x2004}}));
    EXPECT_EQ(Ranges(*merged), (Ranges_t{{0x2000, 0x2004}}));
    EXPECT_EQ(engine.m_nMergedBlocks, 1);
}

// With no data left, the call hands back the input itself, now empty. It still records a fresh
// empty image as m_pMergedImage, which the fixture frees.
TEST_F(MergeTest, AllEmptyReturnsTheInputAndRecordsAnEmptyImage) {
    auto image = MakeSrec({{0x1000, 0}, {0x2000, 0}});
    CSrecData* result = engine.MergeBlocks(image.get());
    EXPECT_EQ(result, image.get());
    EXPECT_TRUE(image->m_blocks.empty());
    EXPECT_EQ(engine.m_nMergedBlocks, 0);
    ASSERT_NE(engine.m_pMergedImage, nullptr);
    EXPECT_NE(engine.m_pMergedImage, image.get());
    EXPECT_TRUE(engine.m_pMergedImage->m_blocks.empty());
}

// An image that starts with no blocks takes the same path.
TEST_F(MergeTest, ImageWithoutBlocksReturnsTheInput) {
    auto image = MakeSrec({});
    EXPECT_EQ(engine.MergeBlocks(image.get()), image.get());
    EXPECT_EQ(engine.m_nMergedBlocks, 0);
    EXPECT_NE(engine.m_pMergedImage, nullptr);
}

// The second call does not free the first image; m_pMergedImage points only to the newest.
TEST_F(MergeTest, EachMergeMakesANewImage) {
    auto first = MakeSrec({{0x1000, 4}});
    CSrecData* one = engine.MergeBlocks(first.get());
    auto second = MakeSrec({{0x2000, 4}});
    CSrecData* two = engine.MergeBlocks(second.get());
    EXPECT_NE(one, two);
    EXPECT_EQ(engine.m_pMergedImage, two);
    delete one; // the dialog that asked for the first merge owns it
}

TEST_F(MergeTest, MergedDataBeyondTheBufferAreRefused) {
    testsupport::BoxRecorder boxes;
    // 0x2FFFFD + 3 bytes fill the parsed buffer exactly; joining the two needs 2 fill bytes
    // more than the merged buffer holds.
    auto image = MakeSrec({{0x0, 0x2FFFFD}, {0x2FFFFF, 3}});
    CSrecData* result = engine.MergeBlocks(image.get());
    // A refused merge returns null but still leaves an empty image in m_pMergedImage and a zero
    // count, after one warning box with no owner window.
    EXPECT_EQ(result, nullptr);
    ASSERT_NE(engine.m_pMergedImage, nullptr);
    EXPECT_TRUE(engine.m_pMergedImage->m_blocks.empty());
    EXPECT_EQ(engine.m_nMergedBlocks, 0);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "The merged s-record image is larger than the programmer's "
                                     "3 MiB buffer. Terminating...");
    EXPECT_EQ(boxes.Boxes()[0].owner, platform::kNoWindow);
    EXPECT_EQ(boxes.Boxes()[0].type, platform::MB_OK | platform::MB_ICONWARNING);
}

TEST_F(MergeTest, MergedDataFillingTheBufferExactlyAreKept) {
    testsupport::BoxRecorder boxes;
    // Here 0x2FFFFB data bytes + 2 fill bytes + 3 data bytes make exactly 0x300000. A merge that
    // fills the buffer to its last byte is kept as one block without a box.
    auto image = MakeSrec({{0x0, 0x2FFFFB}, {0x2FFFFD, 3}});
    CSrecData* result = engine.MergeBlocks(image.get());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(Ranges(*result), (Ranges_t{{0x0, 0x300000}}));
    EXPECT_TRUE(boxes.Boxes().empty());
}

// Blocks with equal starts end up in the order that the selection sort's swaps leave them:
// a later block is taken only when its start is strictly smaller, and a swap can carry a block
// past another with the same start. Such blocks overlap, which the dialogs refuse before any
// merge; joined here they would need a negative gap, so the merge refuses them rather than
// write past its buffer.
struct EqualStartsCase {
    const char* name;
    std::vector<BlockSpec> blocks;
    Ranges_t sorted;
};

void PrintTo(const EqualStartsCase& c, std::ostream* os) {
    *os << c.name;
}

class EqualStarts : public ::testing::TestWithParam<EqualStartsCase> {};

// The input's list comes out sorted even though the merge is refused, so the sort runs before the
// join is refused. The local engine's empty image is deleted by hand.
TEST_P(EqualStarts, FollowTheSelectionSortAndOverlappingJoinsAreRefused) {
    testsupport::BoxRecorder boxes;
    CTargetDescription target;
    CFlashProgrammer engine(&target);
    auto image = MakeSrec(GetParam().blocks);
    EXPECT_EQ(engine.MergeBlocks(image.get()), nullptr);
    EXPECT_EQ(Ranges(*image), GetParam().sorted);
    EXPECT_EQ(boxes.Count(), 1u);
    EXPECT_TRUE(engine.m_pMergedImage->m_blocks.empty());
    delete engine.m_pMergedImage;
}

// Tracing the sort: in KeptInOrder, 0x1000/4 is swapped into slot 0, then 0x1000/2, being below
// 0x2000, into slot 1. In SwappedOutOfOrder, 0x0800 is swapped with slot 0, which moves 0x1000/2
// to slot 2 behind 0x1000/4. The equal starts are then left where they are.
INSTANTIATE_TEST_SUITE_P(
    Cases, EqualStarts,
    ::testing::Values(
        // The smaller start is swapped to the front; the equal starts keep their order.
        EqualStartsCase{"KeptInOrder",
                        {{0x2000, 2}, {0x1000, 4}, {0x1000, 2}},
                        {{0x1000, 0x1004}, {0x1000, 0x1002}, {0x2000, 0x2002}}},
        // The swap to the front carries the first of the equal starts behind the second.
        EqualStartsCase{"SwappedOutOfOrder",
                        {{0x1000, 2}, {0x1000, 4}, {0x0800, 1}},
                        {{0x0800, 0x0801}, {0x1000, 0x1004}, {0x1000, 0x1002}}}),
    [](const auto& c) { return std::string(c.param.name); });

// The data pointers are only markers and are never dereferenced. SwapBlocks goes through the
// engine's m_blockSwap, which afterwards still holds a's old values, as the last check shows.
TEST_F(MergeTest, SwapExchangesTheFourFieldsOnly) {
    CSrecBlock a;
    a.m_pbData = reinterpret_cast<std::uint8_t*>(0x10);
    a.m_dwStart = 1;
    a.m_dwEnd = 2;
    a.m_dwLength = 1;
    CSrecBlock b;
    b.m_pbData = reinterpret_cast<std::uint8_t*>(0x20);
    b.m_dwStart = 5;
    b.m_dwEnd = 9;
    b.m_dwLength = 4;
    engine.SwapBlocks(&a, &b);
    EXPECT_EQ(a.m_dwStart, 5u);
    EXPECT_EQ(a.m_dwLength, 4u);
    EXPECT_EQ(a.m_pbData, reinterpret_cast<std::uint8_t*>(0x20));
    EXPECT_EQ(b.m_dwStart, 1u);
    EXPECT_EQ(b.m_dwEnd, 2u);
    EXPECT_EQ(b.m_pbData, reinterpret_cast<std::uint8_t*>(0x10));
    EXPECT_EQ(engine.m_blockSwap.m_dwStart, 1u);
}

} // namespace
