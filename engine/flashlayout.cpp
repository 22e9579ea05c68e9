/*
 * Builds the erase-block layout for a part code and tears it down again. Each of the four spaces
 * gets two malloc'd arrays, one of block sizes and one of known-blank marks, each sized to its
 * block count. BuildFlashLayout records the new layout in pFlashLayout, FreeFlashLayout clears
 * that pointer only when it names the freed layout, and ClearKnownBlankMarks resets the marks of
 * all four spaces.
 */
#include "engine/flashlayout.h"

#include "engine/parts.h"

#include <array>
#include <cstdlib>
#include <new>

CFlashLayout* pFlashLayout = nullptr;

namespace {

// The six low sizes add up to 0x40000, so the low space ends exactly at kMidStart. Each entry of
// kLowBlockAddresses is the one before it plus that block's size, for example 0x10000 + 0xC000 =
// 0x1C000.
constexpr std::array<std::uint32_t, 6> kLowBlockSizes{0x4000, 0xC000,  0xC000,
                                                      0x4000, 0x10000, 0x10000};
constexpr std::array<std::uint32_t, 6> kLowBlockAddresses{0,       0x4000,  0x10000,
                                                          0x1C000, 0x20000, 0x30000};
constexpr std::uint32_t kMidStart = 0x40000;
// Two blocks of 0x20000 from 0x40000 end at 0x80000, which is FLASH_HIGH_START.
constexpr std::uint32_t kMidBlocks = 2;

// The row of a part code; codes outside the table get the layout of the first part, as an
// unknown IDCODE does at identification.
const PartInfo& ShapeOf(std::int32_t code) {
    const PartInfo* part = FindPart(code);
    return part != nullptr ? *part : Parts().front();
}

template <typename T> T* AllocateArray(std::uint32_t count) {
    // A count of 0 still allocates one element, so a null result can only mean allocation failure.
    void* memory = std::malloc(sizeof(T) * (count == 0 ? 1 : count));
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return static_cast<T*>(memory);
}

// Fills a space of `count` blocks from `start`, with block sizes from `sizes` (or all
// `uniformSize` when `sizes` is null) and every known-blank mark 0.
void FillSpace(CFlashSpace& space, std::uint32_t start, std::uint32_t count,
               const std::uint32_t* sizes, std::uint32_t uniformSize) {
    space.m_dwStart = start;
    space.m_nBlocks = count;
    space.m_pdwBlockSize = AllocateArray<std::uint32_t>(count);
    space.m_pnErased = AllocateArray<std::int32_t>(count);
    space.m_dwSize = 0;
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint32_t size = sizes != nullptr ? sizes[k] : uniformSize;
        space.m_pdwBlockSize[k] = size;
        space.m_pnErased[k] = 0;
        space.m_dwSize += size;
    }
}

void FreeSpace(CFlashSpace& space) {
    std::free(space.m_pdwBlockSize);
    std::free(space.m_pnErased);
    // Nulling the pointers makes a second free of the same space harmless.
    space.m_pdwBlockSize = nullptr;
    space.m_pnErased = nullptr;
}

void ClearMarks(CFlashSpace& space) {
    for (std::uint32_t k = 0; k < space.m_nBlocks; ++k) {
        space.m_pnErased[k] = 0;
    }
}

} // namespace

CFlashLayout* BuildFlashLayout(std::int32_t partCode) {
    const PartInfo& shape = ShapeOf(partCode);
    auto* layout = new CFlashLayout;
    pFlashLayout = layout;

    FillSpace(layout->m_spaceLow, 0, kLowBlockSizes.size(), kLowBlockSizes.data(), 0);
    FillSpace(layout->m_spaceMid, kMidStart, kMidBlocks, nullptr, FLASH_LARGE_BLOCK_SIZE);
    FillSpace(layout->m_spaceHigh, FLASH_HIGH_START, shape.highBlocks, nullptr,
              FLASH_LARGE_BLOCK_SIZE);
    FillSpace(layout->m_spaceShadow, shape.layoutShadowStart, 1, nullptr, shape.layoutShadowSize);

    if (shape.blockAddresses != 0) {
        for (std::size_t k = 0; k < kLowBlockAddresses.size(); ++k) {
            layout->m_adwBlockAddress[k] = kLowBlockAddresses[k];
        }
        // Entries from 6 on step through the mid space in large blocks: k=6 gives 0x40000 and k=7
        // gives 0x60000.
        for (std::uint32_t k = 6; k < shape.blockAddresses; ++k) {
            layout->m_adwBlockAddress[k] = kMidStart + (k - 6) * FLASH_LARGE_BLOCK_SIZE;
        }
    }
    return layout;
}

void FreeFlashLayout(CFlashLayout* layout) {
    if (layout == nullptr) {
        return;
    }
    FreeSpace(layout->m_spaceLow);
    FreeSpace(layout->m_spaceMid);
    FreeSpace(layout->m_spaceHigh);
    FreeSpace(layout->m_spaceShadow);
    if (pFlashLayout == layout) {
        pFlashLayout = nullptr;
    }
    delete layout;
}

void ClearKnownBlankMarks(CFlashLayout& layout) {
    ClearMarks(layout.m_spaceLow);
    ClearMarks(layout.m_spaceMid);
    ClearMarks(layout.m_spaceHigh);
    ClearMarks(layout.m_spaceShadow);
}
