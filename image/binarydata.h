// The single block of a binary file or a fill pattern.
#pragma once

#include <cstdint>

class CBinaryBlock {
public:
    CBinaryBlock() = default;
    virtual ~CBinaryBlock() = default;

    std::uint8_t* m_pbData = nullptr; // the image's buffer, or the Fill dialog's pattern
    std::uint32_t m_dwStart = 0;
    std::uint32_t m_dwEnd = 0; // exclusive
    std::uint32_t m_dwLength = 0;
};
