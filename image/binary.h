// Binary image: one file read whole into a 4 MiB buffer, as one block whose address the
// caller sets.
#pragma once

#include "image/binarydata.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class CBinaryImage {
public:
    static constexpr std::size_t kBufferSize = 0x400000; // 4 MiB

    CBinaryImage();
    virtual ~CBinaryImage();
    CBinaryImage(const CBinaryImage&) = delete;
    CBinaryImage& operator=(const CBinaryImage&) = delete;

    bool Load(const std::string& path);

    CBinaryBlock* m_pBlock = nullptr;           // not owned: the user deletes it first
    std::uint8_t* m_pbWrite = nullptr;          // Load's write position
    std::unique_ptr<std::uint8_t[]> m_pbBuffer; // owned
};
