// S-record image: the data records of one file as contiguous blocks in file order.
#pragma once

#include "platform/file.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CSrecBlock {
public:
    CSrecBlock() = default;
    virtual ~CSrecBlock() = default;

    // Copies the four fields, nothing else.
    void CopyFrom(const CSrecBlock& other) {
        m_pbData = other.m_pbData;
        m_dwStart = other.m_dwStart;
        m_dwEnd = other.m_dwEnd;
        m_dwLength = other.m_dwLength;
    }

    std::uint8_t* m_pbData = nullptr; // into the buffer of the image that lists the block
    std::uint32_t m_dwStart = 0;
    std::uint32_t m_dwEnd = 0; // exclusive: m_dwStart + m_dwLength
    std::uint32_t m_dwLength = 0;
};

class CSrecData {
public:
    static constexpr std::size_t kBufferSize = 0x300000; // 3 MiB of data bytes

    CSrecData();
    virtual ~CSrecData();
    CSrecData(const CSrecData&) = delete;
    CSrecData& operator=(const CSrecData&) = delete;

    // Reads the file at path. *pbTerminated tells whether an S7/S8/S9 record ended it. The
    // image is emptied first, so one image can read file after file (the fuzzer does).
    bool Parse(const std::string& path, bool* pbTerminated);

    CSrecBlock* m_pCurrentBlock = nullptr;             // the open block, not yet listed
    std::vector<std::unique_ptr<CSrecBlock>> m_blocks; // closed blocks, owned
    std::unique_ptr<std::uint8_t[]> m_pbData;          // the data buffer, owned
    std::int32_t m_nBlocks = 0;                        // blocks opened by Parse

private:
    // Internal steps of Parse. ReadByte hands out one byte at a time from a read buffer, so
    // the file is read in large chunks underneath.
    enum class ReadResult { Ok, End, Failed };
    // What became of one record after its header.
    enum class RecordResult { Next, Terminated, Failed };

    ReadResult ReadByte(std::uint8_t* byte);
    static std::uint8_t HexDigit(std::uint8_t c);
    ReadResult ReadHexByte(std::uint8_t* byte);
    ReadResult FindRecordStart();
    ReadResult ReadRecordHeader(std::uint8_t* type, std::uint8_t* count);

    bool ParseRecords(bool* pbTerminated);
    RecordResult ReadRecord(std::uint8_t type, std::uint8_t count);
    RecordResult ReadDataRecord(std::uint32_t address, std::size_t dataBytes, unsigned sum);
    RecordResult ReadRecordTail(std::size_t remaining, unsigned sum);
    bool ReadHexBytes(std::uint8_t* out, std::size_t n, unsigned* sum);
    RecordResult CheckChecksum(unsigned sum);
    ReadResult Refill();
    void OpenBlock(std::uint32_t address, std::uint32_t length);
    void ListOpenBlock();

    std::optional<platform::File> m_file;
    std::unique_ptr<CSrecBlock> m_openBlock; // owns the block m_pCurrentBlock names until listed
    std::unique_ptr<std::uint8_t[]> m_readBuffer;
    std::size_t m_readPos = 0;
    std::size_t m_readEnd = 0;
    std::size_t m_dataUsed = 0; // bytes of m_pbData written so far
};
