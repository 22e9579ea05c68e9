// Erase of flash blocks and blank check of an address range, both through their flash
// algorithms, and the known-blank marks that let programming skip blocks erased earlier.
#include "engine/flashlayout.h"
#include "engine/flashprogrammer.h"
#include "engine/targetdescription.h"
#include "platform/msgbox.h"

namespace {

// On the VRK8124 with any flash version but 0x10 the last of the twelve high blocks is never
// erased.
constexpr std::uint32_t kHighBlocksWithoutLast = 0x7FF;
constexpr std::int32_t kFlashVersionAllHighBlocks = 0x10;

} // namespace

void SetKnownBlankMarks(CFlashSpace& space, std::uint32_t mask, std::int32_t mark) {
    for (std::uint32_t k = 0; k < space.m_nBlocks && k < 32; ++k) {
        if ((mask >> k) & 1u)
            space.m_pnErased[k] = mark;
    }
}

int CFlashProgrammer::EraseBlocks(std::uint32_t low, std::uint32_t mid, std::uint32_t high,
                                  bool shadow) {
    if (m_pTarget->m_nPartCode == PART_VRK8124 && nFlashVersion != kFlashVersionAllHighBlocks)
        high &= kHighBlocksWithoutLast;

    const int loaded = LoadAlgorithm(ALGORITHM_ERASE);
    const std::uint32_t parameters[] = {low, mid, high, 0};
    WriteAlgorithmParameters(parameters);
    if (loaded != ALGORITHM_LOADED)
        return loaded;

    const AlgorithmCall call = CallAlgorithm(ALGORITHM_ERASE);
    if (call.run == RUN_ERASE_TIMEOUT)
        platform::WarningBox("ERROR: Timeout on erase! Terminating.");
    if (call.run != RUN_BREAKPOINT_HIT)
        return call.run;
    if (call.result != ALG_OK)
        return call.result;

    SetKnownBlankMarks(pFlashLayout->m_spaceLow, low, 1);
    SetKnownBlankMarks(pFlashLayout->m_spaceMid, mid, 1);
    SetKnownBlankMarks(pFlashLayout->m_spaceHigh, high, 1);
    if (shadow)
        SetKnownBlankMarks(pFlashLayout->m_spaceShadow, 1, 1);
    return ALG_OK;
}

int CFlashProgrammer::BlankCheck(std::uint32_t start, std::uint32_t size) {
    const int loaded = LoadAlgorithm(ALGORITHM_BLANK_CHECK);
    const std::uint32_t parameters[] = {start, size};
    WriteAlgorithmParameters(parameters);
    if (loaded != ALGORITHM_LOADED)
        return loaded;

    const AlgorithmCall call = CallAlgorithm(ALGORITHM_BLANK_CHECK);
    return call.run == RUN_BREAKPOINT_HIT ? call.result : call.run;
}
