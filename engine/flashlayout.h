// The flash of the identified part as erase blocks in four address spaces (low, mid, high,
// shadow row), with the known-blank marks and what Connect learns about the working flash.
#pragma once

#include <cstddef>
#include <cstdint>

// The fixed geometry of every layout: the high space starts at FLASH_HIGH_START, and the mid
// and high spaces are made of blocks of FLASH_LARGE_BLOCK_SIZE.
inline constexpr std::uint32_t FLASH_HIGH_START = 0x80000;
inline constexpr std::uint32_t FLASH_LARGE_BLOCK_SIZE = 0x20000;

class CFlashSpace {
public:
    std::uint32_t m_dwStart = 0;
    std::uint32_t m_nBlocks = 0;
    std::uint32_t m_dwSize = 0;
    std::uint32_t* m_pdwBlockSize = nullptr; // malloc'd, m_nBlocks entries; freed by the owner
    std::int32_t* m_pnErased = nullptr;      // malloc'd, m_nBlocks entries; freed by the owner
};

struct FLASH_PAGE_MAP {
    std::uint32_t dwVirtual = 0;  // 64 KiB page, low 16 bits 0
    std::uint32_t dwPhysical = 0; // flash page it maps to
};

class CFlashLayout {
public:
    CFlashSpace m_spaceLow;
    CFlashSpace m_spaceMid;
    CFlashSpace m_spaceHigh;
    CFlashSpace m_spaceShadow;
    std::uint32_t m_dwUsableSize = 0;
    std::uint8_t m_bContiguous = 0;
    FLASH_PAGE_MAP m_aPageMap[24] = {};
    std::uint32_t m_adwBlockAddress[20] = {};
    std::uint32_t m_dwShadowKeyword = 0;
};

// The current layout; one at a time.
extern CFlashLayout* pFlashLayout;

// Creates a new layout for the part code, stores it in pFlashLayout and returns it. The
// caller has freed the previous one. (The main window's BuildFlashLayout calls this.)
CFlashLayout* BuildFlashLayout(std::int32_t partCode);
// Frees the eight arrays (low, mid, high, shadow; sizes before marks) and deletes the layout.
void FreeFlashLayout(CFlashLayout* layout);
// Sets every known-blank mark of the layout to 0, the shadow mark included.
void ClearKnownBlankMarks(CFlashLayout& layout);
// Sets the mark of every block of the space whose bit is set in the mask (bit k = block k) to
// the given value; bits at or above the block count are ignored.
void SetKnownBlankMarks(CFlashSpace& space, std::uint32_t mask, std::int32_t mark);

// On a remapped layout, the number of page-map entries that Connect filled, from entry 0: two
// per remapped 128 KiB block of the usable range. Only these carry a mapping.
std::size_t FilledPageMapEntries(const CFlashLayout& layout);

// Block-select masks, as the erase algorithm takes them: bit k selects block k of the
// layout's low, mid or high space.
struct BlockMasks {
    std::uint32_t low = 0;
    std::uint32_t mid = 0;
    std::uint32_t high = 0;

    bool Empty() const { return low == 0 && mid == 0 && high == 0; }
    bool operator==(const BlockMasks&) const = default;
};

// The masks of "Erase all" for the target description's part code on the layout that Connect
// completed. The VRK8124 (101) erases, on a contiguous layout, the low and mid blocks and the
// high blocks that the shadow-row keyword marks from bit 11 down, at most as many as the
// usable flash holds above the high space's start; on a remapped layout only the mid and high
// blocks behind its working pages. Every other part erases every low and mid block and the
// number of high blocks that the part table gives it; a code outside 101 to 109 erases
// nothing.
BlockMasks EraseAllMasks(std::int32_t partCode, const CFlashLayout& layout);
