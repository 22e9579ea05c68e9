#include "engine/parts.h"

#include "engine/targetdescription.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::uint32_t kSmallShadowStart = 0xFFFC00; // 1 KiB shadow row
constexpr std::uint32_t kSmallShadowSize = 0x400;
constexpr std::uint32_t kLargeShadowStart = 0xFF8000; // 32 KiB shadow row
constexpr std::uint32_t kLargeShadowSize = 0x8000;

// The description gives the VRK8112 and the VRK8113 the 32 KiB shadow row they have, while
// their layout keeps the 1 KiB row at 0xFFFC00, as the identification has always built it.
// The difference is intended and harmless: the layout is the geometry the engine uses, and
// the shadow row is never inside the usable flash, so no range that passes the range check
// reaches it on either part.
//
// Columns: code, name, IDCODEs, refined from, part number, flash version, versions by revision;
// description: flash size, SRAM size, shadow row; layout: high blocks, shadow row, entries of
// the block address table.
// clang-format off
constexpr std::array<PartInfo, 9> kParts{{
    {PART_VRK8124, "VRK8124", {0x0800001D, 0}, 0, 0x8124, 0x10, {{1, 1}, {2, 1}},
     0x200000, 0x10000, kSmallShadowStart, kSmallShadowSize, 12, kSmallShadowStart, kSmallShadowSize, 20},
    {PART_VRK8123, "VRK8123", {0x0802301D, 0}, 0, 0x8123, 0x100, {},
     0x180000, 0x10000, kSmallShadowStart, kSmallShadowSize, 8, kSmallShadowStart, kSmallShadowSize, 16},
    {PART_VRK8114, "VRK8114", {0x0801401D, 0x0811401D}, 0, 0x8114, 0x1000, {{1, 0x1001}, {0x10, 0x1002}},
     0x100000, 0x10000, kLargeShadowStart, kLargeShadowSize, 4, kLargeShadowStart, kLargeShadowSize, 12},
    {PART_VRK8135, "VRK8135", {0x0813501D, 0}, 0, 0x8135, 0x1100, {},
     0x200000, 0x10000, kSmallShadowStart, kSmallShadowSize, 12, kSmallShadowStart, kSmallShadowSize, 0},
    {PART_VRK8137, "VRK8137", {0, 0}, PART_VRK8135, 0x8137, 0x1200, {{0x10, 0x1201}},
     0x200000, 0x10000, kSmallShadowStart, kSmallShadowSize, 12, kSmallShadowStart, kSmallShadowSize, 0},
    {PART_VRK8136, "VRK8136", {0x0813601D, 0}, 0, 0x8136, 0x1300, {},
     0x300000, 0x20000, kSmallShadowStart, kSmallShadowSize, 20, kSmallShadowStart, kSmallShadowSize, 0},
    {PART_VRK8112, "VRK8112", {0x0811201D, 0}, 0, 0x8112, 0x1500, {},
     0x100000, 0xC000, kLargeShadowStart, kLargeShadowSize, 4, kSmallShadowStart, kSmallShadowSize, 0},
    {PART_VRK8113, "VRK8113", {0, 0}, PART_VRK8114, 0x8113, 0x1400, {},
     0xC0000, 0xC000, kLargeShadowStart, kLargeShadowSize, 2, kSmallShadowStart, kSmallShadowSize, 0},
    {PART_VRK8131, "VRK8131", {0x0813101D, 0}, 0, 0x8131, 0x1600, {},
     0x100000, 0x30000, kSmallShadowStart, kSmallShadowSize, 4, kSmallShadowStart, kSmallShadowSize, 0},
}};
// clang-format on

constexpr AlgorithmFiles kK3maFiles{"program_k3ma.out.mot", "erase_k3ma.out.mot",
                                    "blank_check_k3ma_3.2.2.out.mot"};
constexpr AlgorithmFiles kK3ma309Files{"program_k3ma_3.0.9.out.mot", "erase_k3ma_3.0.9.out.mot",
                                       "blank_check_k3ma_3.2.2.out.mot"};
constexpr AlgorithmFiles kK3ma312cFiles{"program_k3ma_3.1.2c.out.mot", "erase_k3ma_3.1.2c.out.mot",
                                        "blank_check_k3mb_3.2.2.out.mot"};
constexpr AlgorithmFiles kK3ma322Files{"program_k3ma_3.2.2.out.mot", "erase_k3ma_3.2.2.out.mot",
                                       "blank_check_k3ma_3.2.2.out.mot"};
constexpr AlgorithmFiles kK3mb322Files{"program_k3mb_3.2.2.out.mot", "erase_k3mb_3.2.2.out.mot",
                                       "blank_check_k3mb_3.2.2.out.mot"};

// A usable size of 0x1E0000 leaves out the last 128 KiB block of a 2 MiB flash.
constexpr std::array<FlashVersionInfo, 15> kFlashVersions{{
    {FLASH_VERSION_KEYWORD, 0, false, 0, kK3maFiles},
    {3, 0x1E0000, true, 0, kK3ma309Files},
    {4, 0x1E0000, true, 0, kK3ma322Files},
    {FLASH_VERSION_DEFAULT, 0x200000, true, 0, kK3ma322Files},
    {0x1100, 0x200000, true, 0, kK3ma322Files},
    {0x1200, 0x200000, true, 0, kK3ma322Files},
    {0x1201, 0x200000, true, 0x14000, kK3ma322Files},
    {0x100, 0x180000, false, 0, kK3ma322Files},
    {0x1000, 0x100000, false, 0, kK3ma312cFiles},
    {0x1001, 0x100000, false, 0, kK3mb322Files},
    {0x1002, 0x100000, false, 0, kK3mb322Files},
    {0x1300, 0x300000, false, 0, kK3ma322Files},
    {0x1400, 0xC0000, false, 0, kK3mb322Files},
    {0x1500, 0x100000, false, 0, kK3mb322Files},
    {0x1600, 0x100000, false, 0, kK3ma322Files},
}};

template <typename Match> const PartInfo* FindPartWhere(Match match) {
    const auto it = std::find_if(kParts.begin(), kParts.end(), match);
    return it == kParts.end() ? nullptr : &*it;
}

} // namespace

std::span<const PartInfo> Parts() {
    return kParts;
}

const PartInfo* FindPart(std::int32_t code) {
    return FindPartWhere([code](const PartInfo& part) { return part.code == code; });
}

const PartInfo* FindPartByIdcode(std::uint32_t idcode) {
    const std::uint32_t masked = idcode & 0x0FFFFFFF;
    if (masked == 0)
        return nullptr; // the value of a row's unused IDCODE entries
    return FindPartWhere([masked](const PartInfo& part) {
        return std::find(std::begin(part.idcodes), std::end(part.idcodes), masked) !=
               std::end(part.idcodes);
    });
}

const PartInfo* FindPartByNumber(std::uint32_t partNumber) {
    return FindPartWhere(
        [partNumber](const PartInfo& part) { return part.partNumber == partNumber; });
}

const FlashVersionInfo* FindFlashVersion(std::int32_t version) {
    const auto it =
        std::find_if(kFlashVersions.begin(), kFlashVersions.end(),
                     [version](const FlashVersionInfo& row) { return row.code == version; });
    return it == kFlashVersions.end() ? nullptr : &*it;
}

const AlgorithmFiles& AlgorithmFilesFor(std::int32_t version) {
    const FlashVersionInfo* row = FindFlashVersion(version);
    return row != nullptr ? row->files : kK3ma322Files;
}
