// Overlap check and block merge of parsed S-record images.
//
// A parsed image lists its blocks in file order. Before an image is programmed or verified,
// the engine checks that no two blocks overlap and merges them into a new, address-ordered
// image in which blocks that share an 8-byte flash double word are joined, the gap between
// them filled with 0xFF. After the merge no double word lies in two blocks.
#include "engine/flashprogrammer.h"
#include "platform/msgbox.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr std::uint8_t kFillByte = 0xFF;

constexpr const char* kMergedImageTooLarge =
    "The merged s-record image is larger than the programmer's 3 MiB buffer. Terminating...";

// Two blocks [a, b) and [c, d) overlap when an end of one lies inside the other. The
// comparisons are unsigned, as the addresses are; a block of length 0 counts as overlapping
// a block that holds its address or ends right before it.
bool BlocksOverlap(const CSrecBlock& i, const CSrecBlock& j) {
    const std::uint32_t a = i.m_dwStart;
    const std::uint32_t b = i.m_dwEnd;
    const std::uint32_t c = j.m_dwStart;
    const std::uint32_t d = j.m_dwEnd;
    return (a <= c && c < b) || (a <= d - 1 && d - 1 < b) || (c <= a && a < d) ||
           (c <= b - 1 && b - 1 < d);
}

// Block next joins block prev when it starts in the double word that holds prev's last byte.
bool JoinsPrevious(const CSrecBlock& prev, const CSrecBlock& next) {
    return (next.m_dwStart >> 3) == ((prev.m_dwEnd - 1) >> 3);
}

} // namespace

int CFlashProgrammer::CheckOverlap(CSrecData* image) {
    const auto& blocks = image->m_blocks;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        for (std::size_t j = i + 1; j < blocks.size(); ++j) {
            if (BlocksOverlap(*blocks[i], *blocks[j]))
                return OVERLAP_FOUND;
        }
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

    // Selection sort by start address; a later block is taken only when its start is
    // strictly smaller, so blocks with equal starts keep their order.
    for (std::size_t i = 0; i + 1 < n; ++i) {
        std::size_t smallest = i;
        for (std::size_t k = i + 1; k < n; ++k) {
            if (blocks[k]->m_dwStart < blocks[smallest]->m_dwStart)
                smallest = k;
        }
        if (smallest != i)
            SwapBlocks(blocks[smallest].get(), blocks[i].get());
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
