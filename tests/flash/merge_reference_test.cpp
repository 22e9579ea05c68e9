// The overlap check and the block merge against a direct reference on random block lists: the
// overlap answer from every pair's four conditions, and the merge from a plain selection sort
// with swaps followed by the joins, written here without any of the engine's shortcuts.
#include "engine/flashprogrammer.h"
#include "engine/targetdescription.h"
#include "images.h"
#include "tests/support/box_recorder.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using flashtest::BlockSpec;
using flashtest::FillSrec;

// The four fields of a listed block.
struct Fields {
    std::uint8_t* data = nullptr;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint32_t length = 0;

    bool operator==(const Fields&) const = default;
};

struct MergedBlock {
    std::uint32_t start;
    std::uint32_t end;
    std::uint32_t length;
    std::size_t offset; // from the start of the merged image's buffer
    std::vector<std::uint8_t> bytes;

    bool operator==(const MergedBlock&) const = default;
};

std::vector<Fields> FieldsOf(const CSrecData& image) {
    std::vector<Fields> fields;
    for (const auto& block : image.m_blocks)
        fields.push_back({block->m_pbData, block->m_dwStart, block->m_dwEnd, block->m_dwLength});
    return fields;
}

std::vector<MergedBlock> MergedBlocksOf(const CSrecData& merged) {
    std::vector<MergedBlock> blocks;
    for (const auto& block : merged.m_blocks) {
        blocks.push_back({block->m_dwStart,
                          block->m_dwEnd,
                          block->m_dwLength,
                          static_cast<std::size_t>(block->m_pbData - merged.m_pbData.get()),
                          {block->m_pbData, block->m_pbData + block->m_dwLength}});
    }
    return blocks;
}

// ---- The reference ----

bool PairOverlaps(const Fields& i, const Fields& j) {
    const std::uint32_t a = i.start;
    const std::uint32_t b = i.end;
    const std::uint32_t c = j.start;
    const std::uint32_t d = j.end;
    return (a <= c && c < b) || (a <= d - 1 && d - 1 < b) || (c <= a && a < d) ||
           (c <= b - 1 && b - 1 < d);
}

int ReferenceOverlap(const std::vector<Fields>& blocks) {
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        for (std::size_t j = i + 1; j < blocks.size(); ++j) {
            if (PairOverlaps(blocks[i], blocks[j]))
                return OVERLAP_FOUND;
        }
    }
    return OVERLAP_NONE;
}

enum class Outcome { InputReturned, Merged, Refused };

struct ReferenceMerge {
    Outcome outcome = Outcome::Merged;
    std::vector<Fields> input; // the input's list afterwards
    std::int32_t mergedBlocks = 0;
    std::vector<MergedBlock> merged;
    Fields swapTemporary; // what the swap's temporary holds afterwards
};

ReferenceMerge MergeByReference(std::vector<Fields> blocks) {
    ReferenceMerge result;
    std::erase_if(blocks, [](const Fields& f) { return f.length == 0; });
    const std::size_t n = blocks.size();
    if (n == 0) {
        result.outcome = Outcome::InputReturned;
        return result;
    }
    for (std::size_t i = 0; i + 1 < n; ++i) {
        std::size_t smallest = i;
        for (std::size_t k = i + 1; k < n; ++k) {
            if (blocks[k].start < blocks[smallest].start)
                smallest = k;
        }
        if (smallest != i) {
            result.swapTemporary = blocks[smallest];
            blocks[smallest] = blocks[i];
            blocks[i] = result.swapTemporary;
        }
    }
    result.input = blocks;

    std::vector<bool> joins(n, false);
    std::uint64_t bytes = blocks[0].length;
    std::int32_t count = static_cast<std::int32_t>(n);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        bytes += blocks[i + 1].length;
        if ((blocks[i + 1].start >> 3) == ((blocks[i].end - 1) >> 3)) {
            joins[i + 1] = true;
            --count;
            bytes += blocks[i + 1].start - blocks[i].end;
        }
    }
    if (bytes > CSrecData::kBufferSize) {
        result.outcome = Outcome::Refused;
        return result;
    }
    result.mergedBlocks = count;

    std::size_t offset = 0;
    for (std::size_t k = 0; k < n; ++k) {
        if (!joins[k]) {
            result.merged.push_back({blocks[k].start, 0, 0, offset, {}});
        } else {
            result.merged.back().bytes.insert(result.merged.back().bytes.end(),
                                              blocks[k].start - blocks[k - 1].end, 0xFF);
        }
        MergedBlock& into = result.merged.back();
        into.bytes.insert(into.bytes.end(), blocks[k].data, blocks[k].data + blocks[k].length);
        into.length = static_cast<std::uint32_t>(into.bytes.size());
        into.end = into.start + into.length;
        if (k + 1 == n || !joins[k + 1])
            offset += into.length;
    }
    return result;
}

// ---- Random block lists ----

// How a list's addresses are chosen.
enum class Shape {
    LaidOut,  // in address order with small gaps (none, inside a double word, beyond), shuffled
    Crowded,  // starts in a narrow window: equal starts, duplicates, overlaps
    AtTheTop, // laid out or crowded just below 2^32, some ends wrapping past 0xFFFFFFFF
    AtZero,   // from address 0, where an empty block's end - 1 is 0xFFFFFFFF
};

class ListMaker {
public:
    // List number `number` is the same list on every run.
    explicit ListMaker(std::uint32_t number) : m_random(number) {}

    std::vector<BlockSpec> Make() {
        const auto shape = static_cast<Shape>(Below(4));
        const std::size_t n = Size();
        const bool crowded = shape == Shape::Crowded || (shape == Shape::AtTheTop && Chance(2));
        std::uint32_t base = 0;
        if (shape == Shape::LaidOut || shape == Shape::Crowded)
            base = 0x1000 + Below(64);
        else if (shape == Shape::AtTheTop)
            base = 0u - 8 * static_cast<std::uint32_t>(n) - Below(64);

        std::vector<BlockSpec> specs = crowded ? CrowdedAt(base, n) : LaidOutFrom(base, n);
        AddEmptiesAndDuplicates(specs);
        std::shuffle(specs.begin(), specs.end(), m_random);
        return specs;
    }

private:
    std::uint32_t Below(std::uint32_t limit) {
        return std::uniform_int_distribution<std::uint32_t>(0, limit - 1)(m_random);
    }
    bool Chance(std::uint32_t oneIn) { return Below(oneIn) == 0; }

    // Mostly short lists, where every arrangement is reached; now and then long ones.
    std::size_t Size() {
        if (Chance(40))
            return 500 + Below(1500);
        if (Chance(8))
            return 13 + Below(200);
        return Below(13);
    }

    std::vector<BlockSpec> LaidOutFrom(std::uint32_t address, std::size_t n) {
        const bool withEmpties = Chance(2);
        std::vector<BlockSpec> specs;
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t length = withEmpties && Chance(10) ? 0 : 1 + Below(20);
            specs.push_back({address, length});
            const std::uint32_t gap = Chance(3) ? 0 : Chance(2) ? Below(8) : Below(40);
            address += length + gap;
        }
        return specs;
    }

    std::vector<BlockSpec> CrowdedAt(std::uint32_t base, std::size_t n) {
        const std::uint32_t window = 1 + Below(static_cast<std::uint32_t>(4 * n) + 8);
        std::vector<BlockSpec> specs;
        for (std::size_t i = 0; i < n; ++i)
            specs.push_back({base + Below(window), Chance(4) ? 0 : Below(16)});
        return specs;
    }

    // Empty blocks at the edges of listed blocks, and copies of listed blocks.
    void AddEmptiesAndDuplicates(std::vector<BlockSpec>& specs) {
        if (specs.empty())
            return;
        const std::size_t extra = Chance(2) ? 0 : 1 + Below(3);
        for (std::size_t i = 0; i < extra; ++i) {
            const BlockSpec& some = specs[Below(static_cast<std::uint32_t>(specs.size()))];
            if (Chance(2)) {
                const std::uint32_t edge = Chance(2) ? some.start : some.start + some.length;
                specs.push_back({edge - 1 + Below(3), 0}); // just before, at or after it
            } else
                specs.push_back(some);
        }
    }

    std::mt19937 m_random;
};

std::string Describe(const std::vector<BlockSpec>& specs) {
    std::ostringstream text;
    text << std::hex;
    for (const auto& spec : specs)
        text << " [0x" << spec.start << " +0x" << spec.length << "]";
    return text.str();
}

// ---- The comparison ----

// One engine and one parsed image for many lists: the image's 3 MiB buffer is made once.
class MergeReferenceTest : public ::testing::Test {
protected:
    void ExpectOverlapAsReference(const std::vector<BlockSpec>& specs) {
        FillSrec(image, specs);
        const std::vector<Fields> before = FieldsOf(image);
        EXPECT_EQ(engine.CheckOverlap(&image), ReferenceOverlap(before));
        EXPECT_EQ(FieldsOf(image), before); // the image is not changed
    }

    void ExpectMergeAsReference(const std::vector<BlockSpec>& specs) {
        FillSrec(image, specs);
        boxes.Clear();
        engine.m_blockSwap.CopyFrom(CSrecBlock{});
        const ReferenceMerge expected = MergeByReference(FieldsOf(image));
        CSrecData* result = engine.MergeBlocks(&image);
        const std::unique_ptr<CSrecData> merged(engine.m_pMergedImage);
        engine.m_pMergedImage = nullptr;

        EXPECT_EQ(FieldsOf(image), expected.input);
        EXPECT_EQ(engine.m_nMergedBlocks, expected.mergedBlocks);
        const CSrecBlock& swap = engine.m_blockSwap;
        EXPECT_EQ((Fields{swap.m_pbData, swap.m_dwStart, swap.m_dwEnd, swap.m_dwLength}),
                  expected.swapTemporary);
        EXPECT_EQ(boxes.Count(), expected.outcome == Outcome::Refused ? 1u : 0u);
        switch (expected.outcome) {
        case Outcome::InputReturned:
            EXPECT_EQ(result, &image);
            EXPECT_TRUE(merged->m_blocks.empty());
            break;
        case Outcome::Refused:
            EXPECT_EQ(result, nullptr);
            EXPECT_TRUE(merged->m_blocks.empty());
            break;
        case Outcome::Merged:
            EXPECT_EQ(result, merged.get());
            EXPECT_EQ(MergedBlocksOf(*merged), expected.merged);
            break;
        }
    }

    // Runs the expectation on lists number 0 to count - 1, up to the first that fails.
    template <class Expectation> void ForRandomLists(std::uint32_t count, Expectation expect) {
        for (std::uint32_t number = 0; number < count && !HasFailure(); ++number) {
            const std::vector<BlockSpec> specs = ListMaker(number).Make();
            SCOPED_TRACE("list " + std::to_string(number) + ":" + Describe(specs));
            expect(specs);
        }
    }

    void ExpectBothAsReference(const std::vector<BlockSpec>& specs) {
        ExpectOverlapAsReference(specs);
        ExpectMergeAsReference(specs);
    }

    testsupport::BoxRecorder boxes;
    CTargetDescription target;
    CFlashProgrammer engine{&target};
    CSrecData image;
};

// Each merge makes a 3 MiB image, slow to allocate under the address sanitizer: the merge is
// compared on fewer lists than the cheaper check.
constexpr std::uint32_t kCheckedLists = 4000;
constexpr std::uint32_t kMergedLists = 600;

TEST_F(MergeReferenceTest, RandomListsGiveTheReferencesOverlapAnswer) {
    ForRandomLists(kCheckedLists, [this](const auto& specs) { ExpectOverlapAsReference(specs); });
}

TEST_F(MergeReferenceTest, RandomListsMergeAsTheReference) {
    ForRandomLists(kMergedLists, [this](const auto& specs) { ExpectMergeAsReference(specs); });
}

// Lists that a random draw reaches only rarely, each against the reference.
TEST_F(MergeReferenceTest, ChosenListsGiveTheReferencesAnswerAndMerge) {
    const std::vector<std::vector<BlockSpec>> lists = {
        {},
        {{0x1000, 0}},
        {{0x1000, 0}, {0x1000, 0}},
        {{0x0, 0}, {0xFFFFFFFF, 1}},             // end - 1 of the first is 0xFFFFFFFF
        {{0xFFFFFFF0, 0x10}, {0x0, 0x10}},       // the first ends at 0, where the next starts
        {{0xFFFFFFF8, 0x10}, {0x4, 0x10}},       // a wrapped end inside the next block
        {{0xFFFFFFF8, 0x10}, {0xFFFFFFFA, 0}},   // a wrapped block holds no addresses
        {{0x1000, 2}, {0x1000, 4}, {0x0800, 1}}, // equal starts, swapped out of order
        {{0x1010, 8}, {0x1000, 8}, {0x1008, 8}, {0x1000, 8}},
        {{0x3000, 4}, {0x2000, 4}, {0x1000, 4}, {0x1004, 0}, {0x1004, 4}},
    };
    for (const auto& specs : lists) {
        SCOPED_TRACE(Describe(specs));
        ExpectBothAsReference(specs);
    }
}

// A long list in descending order, as a file written from the top down gives it: the merge's
// permutation and the joins of its neighbours, which share double words.
TEST_F(MergeReferenceTest, LongDescendingListWithSharedDoubleWords) {
    std::vector<BlockSpec> specs;
    for (std::uint32_t i = 3000; i-- > 0;)
        specs.push_back({0x8000 + 12 * i, 12});
    ExpectBothAsReference(specs);
}

} // namespace
