/*
 * Holds the table of supported parts with their flash, shadow and SRAM sizes and answers lookups
 * by part number. Flash size is derived from each part's high block count, and two helpers replace
 * table values for particular part and revision pairs.
 */
#include "sim/parts.h"

#include <algorithm>
#include <array>

namespace vrksim {
namespace {

constexpr std::uint32_t kKiB = 1024;
constexpr std::uint32_t kSmallShadow = 0x00FFFC00; // 1 KiB
constexpr std::uint32_t kLargeShadow = 0x00FF8000; // 32 KiB

// All bytes below kHighBase plus the high blocks, e.g. 12 blocks give kHighBase + 12 *
// kBigBlockSize.
constexpr std::uint32_t FlashBytes(unsigned highBlocks) {
    return kHighBase + highBlocks * kBigBlockSize;
}

constexpr std::array<PartInfo, 9> kParts{{
    {0x8124, 0x0800001D, FlashBytes(12), 12, kSmallShadow, 64 * kKiB},
    {0x8123, 0x0802301D, FlashBytes(8), 8, kSmallShadow, 64 * kKiB},
    {0x8114, 0x0811401D, FlashBytes(4), 4, kLargeShadow, 64 * kKiB},
    {0x8135, 0x0813501D, FlashBytes(12), 12, kSmallShadow, 64 * kKiB},
    {0x8137, 0x0813501D, FlashBytes(12), 12, kSmallShadow, 64 * kKiB},
    {0x8136, 0x0813601D, FlashBytes(20), 20, kSmallShadow, 128 * kKiB},
    {0x8112, 0x0811201D, FlashBytes(4), 4, kLargeShadow, 48 * kKiB},
    {0x8113, 0x0801401D, FlashBytes(2), 2, kLargeShadow, 48 * kKiB},
    {0x8131, 0x0813101D, FlashBytes(4), 4, kSmallShadow, 192 * kKiB},
}};

} // namespace

const PartInfo* FindPart(std::uint16_t number) {
    // Linear search returning the first entry with that number, or nullptr for an unknown part.
    for (const PartInfo& part : kParts) {
        if (part.number == number) {
            return &part;
        }
    }
    return nullptr;
}

std::uint32_t LargestFlashSize() {
    std::uint32_t largest = 0;
    // Maximum flashSize over the nine entries, which is that of the 20-block part.
    for (const PartInfo& part : kParts) {
        largest = std::max(largest, part.flashSize);
    }
    return largest;
}

std::uint32_t PartSramSize(const PartInfo& part, std::uint8_t revision) {
    // Only revision 0x10 of this part departs from the table's SRAM size.
    if (part.number == 0x8137 && revision == 0x10) {
        return 80 * kKiB;
    }
    return part.sramSize;
}

std::uint32_t FlashModuleKind(std::uint16_t number, std::uint8_t revision) {
    // Kind 2 for two parts at any revision and for 0x8114 at revision 1 or 0x10; every other case
    // gives 1.
    const bool second = (number == 0x8114 && (revision == 1 || revision == 0x10)) ||
                        number == 0x8112 || number == 0x8113;
    return second ? 2 : 1;
}

} // namespace vrksim
