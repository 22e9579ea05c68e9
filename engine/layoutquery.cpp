// The range check and the block-select masks the erase algorithm takes (bit k = block k of
// the low, mid or high space).
#include "engine/flashlayout.h"
#include "engine/flashprogrammer.h"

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
    const CFlashLayout& layout = *pFlashLayout;
    const std::size_t filled = FilledPageMapEntries(layout);
    const std::uint32_t p0 = (first >> 16) & ~1u;
    const std::uint32_t p1 = (last >> 16) & ~1u;
    for (std::uint32_t p = p0; p <= p1 && p < filled; p += 2) {
        const std::uint32_t physical = layout.m_aPageMap[p].dwPhysical;
        for (std::uint32_t m = 0; m < 2; ++m) {
            const std::uint32_t block = layout.m_adwBlockAddress[6 + m];
            if (block != 0 && block == physical) {
                *mid |= 1u << m;
            }
        }
        for (std::uint32_t m = 0; m < 12; ++m) {
            const std::uint32_t block = layout.m_adwBlockAddress[8 + m];
            if (block != 0 && block == physical) {
                *high |= 1u << m;
            }
        }
    }
}
