// The range checks and the block-select masks the erase algorithm takes (bit k = block k of
// the low, mid or high space): of a range, and of erase all.
#include "engine/flashlayout.h"
#include "engine/flashprogrammer.h"
#include "engine/parts.h"
#include "engine/targetdescription.h"

#include <algorithm>
#include <cstddef>

namespace {

enum class AddressKind { Low, Mid, High, Other };

struct Classified {
    AddressKind kind;
    std::uint32_t index; // block index within the space; 0 for Other
};

// Bits a through b inclusive; none when a > b.
std::uint32_t BitRange(std::uint32_t a, std::uint32_t b) {
    if (a > b || a > 31) {
        return 0;
    }
    const std::uint32_t top = b >= 31 ? 0xFFFFFFFFu : (1u << (b + 1)) - 1;
    return top & ~((1u << a) - 1);
}

std::uint32_t AllBlocks(const CFlashSpace& space) {
    return space.m_nBlocks == 0 ? 0 : BitRange(0, space.m_nBlocks - 1);
}

std::uint32_t BlockIndex(const CFlashSpace& space, std::uint32_t address) {
    std::uint32_t remainder = address - space.m_dwStart;
    std::uint32_t index = 0;
    while (index < space.m_nBlocks && remainder >= space.m_pdwBlockSize[index]) {
        remainder -= space.m_pdwBlockSize[index];
        ++index;
    }
    return index;
}

// The low and mid spaces end where the next one starts; the high space ends at its size.
Classified Classify(const CFlashLayout& layout, std::uint32_t address) {
    const CFlashSpace& low = layout.m_spaceLow;
    const CFlashSpace& mid = layout.m_spaceMid;
    const CFlashSpace& high = layout.m_spaceHigh;
    if (address >= low.m_dwStart && address < mid.m_dwStart) {
        return {AddressKind::Low, BlockIndex(low, address)};
    }
    if (address >= mid.m_dwStart && address < high.m_dwStart) {
        return {AddressKind::Mid, BlockIndex(mid, address)};
    }
    if (address >= high.m_dwStart && address - high.m_dwStart < high.m_dwSize) {
        return {AddressKind::High, BlockIndex(high, address)};
    }
    return {AddressKind::Other, 0};
}

// Mid and high blocks of the layout's block address table: entries 6 and 7 start the mid
// blocks, entries 8 to 19 the high blocks; an entry of 0 starts none.
constexpr std::uint32_t kFirstMidEntry = 6;
constexpr std::uint32_t kMidEntries = 2;
constexpr std::uint32_t kFirstHighEntry = 8;
constexpr std::uint32_t kHighEntries = 12;

// The mask bit of the mid or high block that starts at a physical address, ORed into mid or
// high; false when no block of the table starts there.
bool SelectBlockAt(const CFlashLayout& layout, std::uint32_t physical, std::uint32_t* mid,
                   std::uint32_t* high) {
    bool found = false;
    for (std::uint32_t m = 0; m < kMidEntries; ++m) {
        const std::uint32_t block = layout.m_adwBlockAddress[kFirstMidEntry + m];
        if (block != 0 && block == physical) {
            *mid |= 1u << m;
            found = true;
        }
    }
    for (std::uint32_t m = 0; m < kHighEntries; ++m) {
        const std::uint32_t block = layout.m_adwBlockAddress[kFirstHighEntry + m];
        if (block != 0 && block == physical) {
            *high |= 1u << m;
            found = true;
        }
    }
    return found;
}

// The first 64 KiB page of an address's virtual 128 KiB block.
std::uint32_t VirtualBlockPage(std::uint32_t address) {
    return (address >> 16) & ~1u;
}

// The mid and high blocks behind the virtual blocks from first's to last's, ORed into mid and
// high; false when one of those virtual blocks is not mapped or maps to no block of the
// layout's table.
bool MappedMasks(const CFlashLayout& layout, std::uint32_t first, std::uint32_t last,
                 std::uint32_t* mid, std::uint32_t* high) {
    const std::size_t filled = FilledPageMapEntries(layout);
    bool selectable = true;
    for (std::uint32_t p = VirtualBlockPage(first); p <= VirtualBlockPage(last); p += 2) {
        if (p >= filled) {
            return false;
        }
        selectable =
            SelectBlockAt(layout, layout.m_aPageMap[p].dwPhysical, mid, high) && selectable;
    }
    return selectable;
}

// The high blocks that the VRK8124's keyword marks on a contiguous layout: consecutive set bits
// from bit 11 down, at most as many as the usable flash holds above the high space's start.
std::uint32_t KeywordHighMask(const CFlashLayout& layout) {
    const std::uint32_t steps =
        layout.m_dwUsableSize > FLASH_HIGH_START
            ? (layout.m_dwUsableSize - FLASH_HIGH_START) / FLASH_LARGE_BLOCK_SIZE
            : 0;
    std::uint32_t marked = 0;
    for (int bit = 11; bit >= 0 && ((layout.m_dwShadowKeyword >> bit) & 1u) != 0; --bit) {
        ++marked;
    }
    marked = std::min(marked, steps);
    return marked == 0 ? 0 : BitRange(0, marked - 1);
}

} // namespace

std::size_t FilledPageMapEntries(const CFlashLayout& layout) {
    constexpr std::size_t kPages = sizeof(layout.m_aPageMap) / sizeof(layout.m_aPageMap[0]);
    const std::size_t filled = layout.m_dwUsableSize / 0x10000;
    return filled < kPages ? filled : kPages;
}

std::uint32_t CFlashProgrammer::CheckRange(std::uint32_t first, std::uint32_t last) {
    if (pFlashLayout == nullptr) {
        return RANGE_INVALID;
    }
    const std::uint32_t usable = pFlashLayout->m_dwUsableSize;
    return first < usable && last < usable ? RANGE_VALID : RANGE_INVALID;
}

void CFlashProgrammer::ComputeBlockMasks(std::uint32_t first, std::uint32_t last,
                                         std::uint32_t* low, std::uint32_t* mid,
                                         std::uint32_t* high, bool* shadowHit) {
    *shadowHit = false;
    if (pFlashLayout == nullptr) {
        return;
    }
    const CFlashLayout& layout = *pFlashLayout;
    const Classified f = Classify(layout, first);
    const Classified l = Classify(layout, last);
    const std::uint32_t lowBlocks = layout.m_spaceLow.m_nBlocks;
    const std::uint32_t midBlocks = layout.m_spaceMid.m_nBlocks;

    switch (f.kind) {
    case AddressKind::Low:
        if (l.kind == AddressKind::Low) {
            *low |= BitRange(f.index, l.index);
        } else if (l.kind == AddressKind::Mid) {
            *low |= BitRange(f.index, lowBlocks - 1);
            *mid |= BitRange(0, l.index);
        } else {
            *low |= BitRange(f.index, lowBlocks - 1);
            *mid |= AllBlocks(layout.m_spaceMid);
            *high |= BitRange(0, l.index);
        }
        break;
    case AddressKind::Mid:
        if (l.kind == AddressKind::Mid) {
            *mid |= BitRange(f.index, l.index);
        } else if (l.kind == AddressKind::High) {
            *mid |= BitRange(f.index, midBlocks - 1);
            *high |= BitRange(0, l.index);
        }
        break;
    case AddressKind::High:
        *high |= BitRange(f.index, l.index);
        break;
    case AddressKind::Other:
        *shadowHit = true;
        break;
    }
}

void CFlashProgrammer::ComputeMappedBlockMasks(std::uint32_t first, std::uint32_t last,
                                               std::uint32_t* /*low*/, std::uint32_t* mid,
                                               std::uint32_t* high) {
    if (pFlashLayout == nullptr) {
        return;
    }
    MappedMasks(*pFlashLayout, first, last, mid, high);
}

std::uint32_t CFlashProgrammer::CheckSelectableRange(std::uint32_t first, std::uint32_t last) {
    if (CheckRange(first, last) != RANGE_VALID) {
        return RANGE_INVALID;
    }
    const CFlashLayout& layout = *pFlashLayout;
    if (layout.m_bContiguous) {
        const CFlashSpace& high = layout.m_spaceHigh;
        const std::uint32_t end = high.m_dwStart + high.m_dwSize;
        return first < end && last < end ? RANGE_VALID : RANGE_INVALID;
    }
    // Order-free, as CheckRange is: the walk goes from the lower address's block up.
    std::uint32_t mid = 0;
    std::uint32_t high = 0;
    return MappedMasks(layout, std::min(first, last), std::max(first, last), &mid, &high)
               ? RANGE_VALID
               : RANGE_INVALID;
}

void CFlashProgrammer::ComputeRangeMasks(std::uint32_t first, std::uint32_t last,
                                         std::uint32_t* low, std::uint32_t* mid,
                                         std::uint32_t* high, bool* shadowHit) {
    bool hit = false;
    if (pFlashLayout != nullptr && pFlashLayout->m_bContiguous) {
        ComputeBlockMasks(first, last, low, mid, high, &hit);
    } else {
        ComputeMappedBlockMasks(first, last, low, mid, high);
    }
    if (shadowHit != nullptr) {
        *shadowHit = hit;
    }
}

BlockMasks EraseAllMasks(std::int32_t partCode, const CFlashLayout& layout) {
    const PartInfo* part = FindPart(partCode);
    if (part == nullptr) {
        return {};
    }
    if (partCode == PART_VRK8124 && !layout.m_bContiguous) {
        BlockMasks masks;
        if (layout.m_dwUsableSize != 0) {
            MappedMasks(layout, 0, layout.m_dwUsableSize - 1, &masks.mid, &masks.high);
        }
        return masks;
    }
    const std::uint32_t high =
        partCode == PART_VRK8124 ? KeywordHighMask(layout)
                                 : (part->highBlocks == 0 ? 0 : BitRange(0, part->highBlocks - 1));
    return {AllBlocks(layout.m_spaceLow), AllBlocks(layout.m_spaceMid), high};
}
