// The supported parts and their flash versions: one table that the IDCODE lookup, the
// target description, the flash layout, Connect's refinement, flash version and layout
// completion, and the choice of algorithm files all read.
#pragma once

#include <cstdint>
#include <span>

// A flash version of the MCU identification register's revision byte.
struct RevisionVersion {
    std::uint8_t revision;
    std::int32_t version;
};

struct PartInfo {
    std::int32_t code; // part code, 101 to 109
    const char* name;
    std::uint32_t idcodes[2];  // IDCODEs (version field cleared) that name it; 0: none
    std::int32_t refinedFrom;  // the part whose IDCODE it shares, told apart by its part number
    std::uint16_t partNumber;  // bits 31..16 of the MCU identification register
    std::int32_t flashVersion; // flash version code, unless a revision below says otherwise
    RevisionVersion revisionVersions[2]; // version 0 ends the list
    // Target description.
    std::uint32_t flashSize;
    std::uint32_t sramSize;
    std::uint32_t shadowStart;
    std::uint32_t shadowSize;
    // Flash layout: high blocks of 128 KiB, shadow row, entries of the block address table.
    std::uint32_t highBlocks;
    std::uint32_t layoutShadowStart;
    std::uint32_t layoutShadowSize;
    std::uint32_t blockAddresses;
};

// The flash-algorithm files of one flash version, without the start-up folder.
struct AlgorithmFiles {
    const char* program;
    const char* erase;
    const char* blankCheck;
};

struct FlashVersionInfo {
    std::int32_t code;
    std::uint32_t usableSize; // 0: from the shadow-row keyword (version 1)
    bool setsKeyword;         // the layout's keyword becomes 0x5ACFFFFF
    std::uint32_t sramSize;   // the description's SRAM size; 0: the part's own
    AlgorithmFiles files;
};

inline constexpr std::int32_t FLASH_VERSION_KEYWORD = 1; // usable flash from the keyword
inline constexpr std::int32_t FLASH_VERSION_DEFAULT = 0x10;

std::span<const PartInfo> Parts();
// The row of a part code; nullptr for a code outside 101 to 109.
const PartInfo* FindPart(std::int32_t code);
// The row that an IDCODE names (version field ignored); nullptr when none does.
const PartInfo* FindPartByIdcode(std::uint32_t idcode);
// The row of a part number of the MCU identification register; nullptr when none has it.
const PartInfo* FindPartByNumber(std::uint32_t partNumber);
// The row of a flash version code; nullptr for a code no part has.
const FlashVersionInfo* FindFlashVersion(std::int32_t version);
// The files of a flash version; every code without files of its own takes the k3ma 3.2.2
// files.
const AlgorithmFiles& AlgorithmFilesFor(std::int32_t version);
