// The identified part: name, part code and geometry, filled from the part code.
#pragma once

#include <cstdint>
#include <string>

// Part codes 101 to 109.
inline constexpr std::int32_t PART_VRK8124 = 101;
inline constexpr std::int32_t PART_VRK8123 = 102;
inline constexpr std::int32_t PART_VRK8114 = 103;
inline constexpr std::int32_t PART_VRK8135 = 104;
inline constexpr std::int32_t PART_VRK8137 = 105;
inline constexpr std::int32_t PART_VRK8136 = 106;
inline constexpr std::int32_t PART_VRK8112 = 107;
inline constexpr std::int32_t PART_VRK8113 = 108;
inline constexpr std::int32_t PART_VRK8131 = 109;

class CTargetDescription {
public:
    CTargetDescription() = default;
    ~CTargetDescription() = default;

    // Fills every member for a code from 101 to 109; any other code changes nothing.
    void SetPart(std::int32_t partCode);

    std::string m_strName;
    std::int32_t m_nPartCode = 0;
    std::int32_t m_nFamily = 0;
    std::uint32_t m_dwFlashStart = 0;
    std::uint32_t m_dwFlashSize = 0;
    std::uint32_t m_dwFlashRegBase = 0;
    std::uint32_t m_dwFlashRegSize = 0;
    std::uint32_t m_dwShadowStart = 0;
    std::uint32_t m_dwShadowSize = 0;
    std::uint32_t m_dwSramSize = 0;
    std::uint32_t m_dwSramBase = 0;
};
