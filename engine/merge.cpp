// Overlap check and block merge of parsed S-record images.
//
// A parsed image lists its blocks in file order. Before an image is programmed or verified,
// the engine checks that no two blocks overlap and merges them into a new, address-ordered
// image in which blocks that share an 8-byte flash double word are joined, the gap between
// them filled with 0xFF. After the merge no double word lies in two blocks. Both take
// O(n log n) time for n blocks, so a file of millions of records is answered at once.
#include "engine/flashprogrammer.h"
#include "platform/msgbox.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

namespace {

constexpr std::uint8_t kFillByte = 0xFF;

constexpr const char* kMergedImageTooLarge =
    "The merged s-record image is larger than the programmer's 3 MiB buffer. Terminating...";

// Blocks [a, b) and [c, d) overlap when a <= c < b, a <= d - 1 < b, c <= a < d or
// c <= b - 1 < d, all unsigned, with b - 1 and d - 1 taken modulo 2^32. Put otherwise: each
// block has two probe addresses, its start and its end - 1, and an interval that holds the
// addresses x with start <= x < end, none when end <= start (a block of length 0, or one whose
// end wrapped past 0xFFFFFFFF); two blocks overlap when a probe of one lies in the interval of
// the other. So a block of length 0 overlaps a block that holds its address or ends there, and
// blocks that only touch do not overlap.
//
// The check sorts the intervals that hold addresses. If two of them intersect, the later
// start lies in the earlier interval: an overlap. Otherwise they are disjoint, and each probe
// lies in at most one of them, found by binary search; the pair overlaps unless that interval
// is the probe's own block.
struct Interval {
    std::uint32_t start;
    std::uint32_t end;
    std::size_t block; // position in the image's list
};

std::vector<Interval> SortedIntervals(const std::vector<std::unique_ptr<CSrecBlock>>& blocks) {
    std::vector<Interval> intervals;
    intervals.reserve(blocks.size());
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (blocks[i]->m_dwStart < blocks[i]->m_dwEnd)
            intervals.push_back({blocks[i]->m_dwStart, blocks[i]->m_dwEnd, i});
    }
    std::ranges::sort(intervals, {}, &Interval::start);
    return intervals;
}

bool AnyTwoIntersect(const std::vector<Interval>& sorted) {
    return std::ranges::adjacent_find(sorted, [](const Interval& earlier, const Interval& later) {
               return later.start < earlier.end;
           }) != sorted.end();
}

// Whether some interval of another block than `block` holds the address; the intervals are
// sorted and disjoint.
bool HeldByAnother(const std::vector<Interval>& sorted, std::uint32_t address, std::size_t block) {
    auto after = std::ranges::upper_bound(sorted, address, {}, &Interval::start);
    if (after == sorted.begin())
        return false;
    const Interval& holder = *std::prev(after);
    return address < holder.end && holder.block != block;
}

// Block next joins block prev when it starts in the double word that holds prev's last byte.
bool JoinsPrevious(const CSrecBlock& prev, const CSrecBlock& next) {
    return (next.m_dwStart >> 3) == ((prev.m_dwEnd - 1) >> 3);
}

// The selection sort's choice at each step: the first position, among those not yet placed,
// of the smallest start. A tree of minima over the positions answers it in O(1) and follows a
// swap or a placed position in O(log n). Each leaf holds its block's start in the high half
// and its position in the low half, so the smaller key is the smaller start and, among equal
// starts, the earlier position. Positions fit 32 bits: a list of 2^32 blocks would not fit in
// memory.
class SmallestStartTree {
public:
    explicit SmallestStartTree(const std::vector<std::unique_ptr<CSrecBlock>>& blocks)
        : m_leaves(blocks.size()), m_tree(2 * blocks.size(), kPlaced) {
        for (std::size_t p = 0; p < m_leaves; ++p)
            m_tree[m_leaves + p] = Key(blocks[p]->m_dwStart, p);
        for (std::size_t node = m_leaves - 1; node > 0; --node)
            m_tree[node] = std::min(m_tree[2 * node], m_tree[2 * node + 1]);
    }

    // The position of the smallest start among the positions not yet placed.
    std::size_t Smallest() const { return static_cast<std::size_t>(m_tree[1] & 0xFFFFFFFFu); }

    // The block at position p now starts at start.
    void Changed(std::size_t p, std::uint32_t start) { Set(p, Key(start, p)); }
    // Position p holds its final block and is no longer chosen.
    void Placed(std::size_t p) { Set(p, kPlaced); }

private:
    static constexpr std::uint64_t kPlaced = ~std::uint64_t{0};

    static std::uint64_t Key(std::uint32_t start, std::size_t position) {
        return (std::uint64_t{start} << 32) | static_cast<std::uint32_t>(position);
    }

    void Set(std::size_t p, std::uint64_t key) {
        std::size_t node = m_leaves + p;
        m_tree[node] = key;
        for (node /= 2; node > 0; node /= 2)
            m_tree[node] = std::min(m_tree[2 * node], m_tree[2 * node + 1]);
    }

    std::size_t m_leaves;
    std::vector<std::uint64_t> m_tree; // node k holds the smaller of 2k and 2k + 1; leaves last
};

} // namespace

int CFlashProgrammer::CheckOverlap(CSrecData* image) {
    const auto& blocks = image->m_blocks;
    const std::vector<Interval> sorted = SortedIntervals(blocks);
    if (AnyTwoIntersect(sorted))
        return OVERLAP_FOUND;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const std::uint32_t first = blocks[i]->m_dwStart;
        const std::uint32_t last = blocks[i]->m_dwEnd - 1;
        if (HeldByAnother(sorted, first, i) || HeldByAnother(sorted, last, i))
            return OVERLAP_FOUND;
    }
    return OVERLAP_NONE;
}

void CFlashProgrammer::SwapBlocks(CSrecBlock* a, CSrecBlock* b) {
    m_blockSwap.CopyFrom(*a);
    a->CopyFrom(*b);
    b->CopyFrom(m_blockSwap);
}

CSrecData* CFlashProgrammer::MergeBlocks(CSrecData* parsed) {
    m_pMergedImage = new CSrecData();
    auto& blocks = parsed->m_blocks;

    // Drop the empty blocks; each block is tested once.
    std::erase_if(blocks,
                  [](const std::unique_ptr<CSrecBlock>& block) { return block->m_dwLength == 0; });
    const std::size_t n = blocks.size();
    if (n == 0) {
        m_nMergedBlocks = 0;
        return parsed;
    }

    // Selection sort by start address: each position in turn takes the first block at or
    // after it with the smallest start, by a swap of the two blocks' fields.
    SmallestStartTree smallest(blocks);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const std::size_t chosen = smallest.Smallest();
        if (chosen != i) {
            SwapBlocks(blocks[chosen].get(), blocks[i].get());
            smallest.Changed(chosen, blocks[chosen]->m_dwStart);
        }
        smallest.Placed(i);
    }

    // Count the merged blocks and the bytes they will take, fill included.
    std::vector<bool> joinsPrevious(n, false);
    std::size_t mergedBytes = blocks[0]->m_dwLength;
    m_nMergedBlocks = static_cast<std::int32_t>(n);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const CSrecBlock& prev = *blocks[i];
        const CSrecBlock& next = *blocks[i + 1];
        mergedBytes += next.m_dwLength;
        if (JoinsPrevious(prev, next)) {
            joinsPrevious[i + 1] = true;
            --m_nMergedBlocks;
            mergedBytes += next.m_dwStart - prev.m_dwEnd;
        }
    }

    // The merged image's buffer holds as much as a parsed one; an image whose joins would
    // need more is refused rather than written past the buffer's end. Overlapping blocks that
    // would join (the callers refuse overlaps before merging) count a gap that wraps round to
    // about 4 GiB, so they are refused the same way.
    if (mergedBytes > CSrecData::kBufferSize) {
        platform::WarningBox(kMergedImageTooLarge);
        m_nMergedBlocks = 0;
        return nullptr;
    }

    std::uint8_t* write = m_pMergedImage->m_pbData.get();
    std::size_t k = 0;
    for (std::int32_t merged = 0; merged < m_nMergedBlocks; ++merged) {
        auto block = std::make_unique<CSrecBlock>();
        m_pMergedBlock = block.get();
        block->m_pbData = write;
        block->m_dwStart = blocks[k]->m_dwStart;

        std::memcpy(write, blocks[k]->m_pbData, blocks[k]->m_dwLength);
        write += blocks[k]->m_dwLength;
        while (k + 1 < n && joinsPrevious[k + 1]) {
            const std::uint32_t gap = blocks[k + 1]->m_dwStart - blocks[k]->m_dwEnd;
            std::memset(write, kFillByte, gap);
            write += gap;
            std::memcpy(write, blocks[k + 1]->m_pbData, blocks[k + 1]->m_dwLength);
            write += blocks[k + 1]->m_dwLength;
            ++k;
        }

        block->m_dwLength = static_cast<std::uint32_t>(write - block->m_pbData);
        block->m_dwEnd = block->m_dwStart + block->m_dwLength;
        m_pMergedImage->m_blocks.push_back(std::move(block));
        ++k;
    }
    m_pMergedBlock = nullptr;
    return m_pMergedImage;
}
