// Test images built in memory: parsed or merged S-record images with given blocks, and a
// binary image around a byte vector.
#pragma once

#include "image/binary.h"
#include "image/srecdata.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace flashtest {

struct BlockSpec {
    std::uint32_t start;
    std::uint32_t length;
};

// Bytes that differ from their neighbours: first, first + 7, first + 14, ...
inline std::vector<std::uint8_t> Pattern(std::uint32_t length, std::uint8_t first) {
    std::vector<std::uint8_t> bytes(length);
    for (std::uint32_t i = 0; i < length; ++i)
        bytes[i] = static_cast<std::uint8_t>(first + i * 7);
    return bytes;
}

// Lists the blocks in the image as the reader leaves them: in the given order, their bytes one
// after the other in the image's buffer. The bytes count up from 1 across all blocks. The
// image's earlier blocks are dropped, so one image can be filled again and again.
inline void FillSrec(CSrecData& image, const std::vector<BlockSpec>& specs) {
    image.m_blocks.clear();
    image.m_nBlocks = 0;
    std::uint8_t* write = image.m_pbData.get();
    std::uint8_t value = 1;
    for (const auto& spec : specs) {
        auto block = std::make_unique<CSrecBlock>();
        block->m_pbData = write;
        block->m_dwStart = spec.start;
        block->m_dwLength = spec.length;
        block->m_dwEnd = spec.start + spec.length;
        for (std::uint32_t i = 0; i < spec.length; ++i)
            *write++ = value++;
        image.m_blocks.push_back(std::move(block));
        ++image.m_nBlocks;
    }
}

// A new S-record image filled with FillSrec.
inline std::unique_ptr<CSrecData> MakeSrec(const std::vector<BlockSpec>& specs) {
    auto image = std::make_unique<CSrecData>();
    FillSrec(*image, specs);
    return image;
}

// A binary (or fill) image whose one block holds the given bytes at start.
class BinaryImage {
public:
    BinaryImage(std::uint32_t start, std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {
        m_block.m_pbData = m_bytes.data();
        m_block.m_dwStart = start;
        m_block.m_dwLength = static_cast<std::uint32_t>(m_bytes.size());
        m_block.m_dwEnd = start + m_block.m_dwLength;
        m_image.m_pBlock = &m_block;
    }
    ~BinaryImage() { m_image.m_pBlock = nullptr; }
    BinaryImage(const BinaryImage&) = delete;
    BinaryImage& operator=(const BinaryImage&) = delete;

    CBinaryImage* Image() { return &m_image; }
    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
    CBinaryBlock m_block;
    CBinaryImage m_image;
};

} // namespace flashtest
