// The flash of the identified part as erase blocks in four address spaces (low, mid, high,
// shadow row), with the known-blank marks and what Connect learns about the working flash.
#pragma once

#include <cstddef>
#include <cstdint>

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
