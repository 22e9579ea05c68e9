// The VRK81xx parts the board can be: JTAG IDCODE, flash geometry, shadow row and SRAM.
#pragma once

#include <cstdint>

namespace vrksim {

struct PartInfo {
    std::uint16_t number;     // part number as in the MCU identification register
    std::uint32_t idcode;     // IDCODE with the version field (bits 31..28) clear
    std::uint32_t flashSize;  // bytes of the flash array from address 0
    unsigned highBlocks;      // 128 KiB blocks from 0x80000
    std::uint32_t shadowBase; // first address of the shadow row
    std::uint32_t sramSize;   // bytes of SRAM at 0x40000000
};

inline constexpr std::uint32_t kSramBase = 0x40000000;
inline constexpr std::uint32_t kShadowEnd = 0x01000000; // every shadow row ends at 16 MiB
inline constexpr std::uint32_t kKeywordAddress = 0x00FFFCE0;
inline constexpr std::uint32_t kMarkerAddress = 0x00FFFCC8;
inline constexpr std::uint32_t kMcuIdAddress = 0xC3F90004;
inline constexpr std::uint32_t kFlashRegsBase = 0xC3F88000;
inline constexpr std::uint32_t kFlashRegsSize = 0x30;

inline constexpr unsigned kLowBlocks = 6;
inline constexpr unsigned kMidBlocks = 2;
inline constexpr std::uint32_t kMidBase = 0x40000;
inline constexpr std::uint32_t kHighBase = 0x80000;
inline constexpr std::uint32_t kBigBlockSize = 0x20000;

// The part with this number, or nullptr.
const PartInfo* FindPart(std::uint16_t number);
// The flash size of the largest part: the most a flash image or a board file may hold.
std::uint32_t LargestFlashSize();
// SRAM size of the part at a revision (the VRK8137 at revision 0x10 has 80 KiB).
std::uint32_t PartSramSize(const PartInfo& part, std::uint8_t revision);
// Flash controller generation: 2 for the parts with the second generation, else 1.
std::uint32_t FlashModuleKind(std::uint16_t number, std::uint8_t revision);

} // namespace vrksim
