#include "engine/targetdescription.h"

#include <array>

namespace {

struct PartGeometry {
    std::int32_t code;
    const char* name;
    std::uint32_t flashSize;
    std::uint32_t sramSize;
    std::uint32_t shadowStart;
    std::uint32_t shadowSize;
};

constexpr std::array<PartGeometry, 9> kParts{{
    {PART_VRK8124, "VRK8124", 0x200000, 0x10000, 0xFFFC00, 0x400},
    {PART_VRK8123, "VRK8123", 0x180000, 0x10000, 0xFFFC00, 0x400},
    {PART_VRK8114, "VRK8114", 0x100000, 0x10000, 0xFF8000, 0x8000},
    {PART_VRK8135, "VRK8135", 0x200000, 0x10000, 0xFFFC00, 0x400},
    {PART_VRK8137, "VRK8137", 0x200000, 0x10000, 0xFFFC00, 0x400},
    {PART_VRK8136, "VRK8136", 0x300000, 0x20000, 0xFFFC00, 0x400},
    {PART_VRK8112, "VRK8112", 0x100000, 0xC000, 0xFF8000, 0x8000},
    {PART_VRK8113, "VRK8113", 0xC0000, 0xC000, 0xFF8000, 0x8000},
    {PART_VRK8131, "VRK8131", 0x100000, 0x30000, 0xFFFC00, 0x400},
}};

constexpr std::int32_t kFamily = 100;
constexpr std::uint32_t kFlashRegBase = 0xC3F88000;
constexpr std::uint32_t kFlashRegSize = 0x8000;
constexpr std::uint32_t kSramBase = 0x40000000;

} // namespace

void CTargetDescription::SetPart(std::int32_t partCode) {
    for (const PartGeometry& part : kParts) {
        if (part.code != partCode) {
            continue;
        }
        m_strName = part.name;
        m_nPartCode = part.code;
        m_nFamily = kFamily;
        m_dwFlashStart = 0;
        m_dwFlashSize = part.flashSize;
        m_dwFlashRegBase = kFlashRegBase;
        m_dwFlashRegSize = kFlashRegSize;
        m_dwShadowStart = part.shadowStart;
        m_dwShadowSize = part.shadowSize;
        m_dwSramSize = part.sramSize;
        m_dwSramBase = kSramBase;
        return;
    }
}
