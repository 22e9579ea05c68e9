/*
 * Fills the description from the part table's entry for the code: name, code, flash, shadow and
 * SRAM sizes come from that entry, while the family, flash start, flash-register window and SRAM
 * base are fixed values shared by every part.
 */
#include "engine/targetdescription.h"

#include "engine/parts.h"

namespace {

constexpr std::int32_t kFamily = 100;
constexpr std::uint32_t kFlashRegBase = 0xC3F88000;
constexpr std::uint32_t kFlashRegSize = 0x8000;
constexpr std::uint32_t kSramBase = 0x40000000;

} // namespace

void CTargetDescription::SetPart(std::int32_t partCode) {
    const PartInfo* part = FindPart(partCode);
    if (part == nullptr)
        return;
    m_strName = part->name;
    m_nPartCode = part->code;
    m_nFamily = kFamily;
    m_dwFlashStart = 0;
    m_dwFlashSize = part->flashSize;
    m_dwFlashRegBase = kFlashRegBase;
    m_dwFlashRegSize = kFlashRegSize;
    m_dwShadowStart = part->shadowStart;
    m_dwShadowSize = part->shadowSize;
    m_dwSramSize = part->sramSize;
    m_dwSramBase = kSramBase;
}
