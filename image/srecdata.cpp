/*
 * Reads an S-record file into one data buffer and records each run of contiguous addresses as a
 * block. Parse resets the image and calls ParseRecords, which finds each record header and hands
 * it to ReadRecord to read the address, the data or the skipped bytes, and the checksum. Every
 * character comes from a 64 KiB chunk buffer that ReadByte refills from the file, and ReadHexBytes
 * decodes straight from that buffer when it can. Data records are appended at m_dataUsed and
 * either extend the open block or list it and open a new one.
 */
#include "image/srecdata.h"

#include "platform/format.h"
#include "platform/msgbox.h"

#include <algorithm>
#include <array>
#include <span>

namespace {

// Used only when the search for a record start fails; errors inside a record use the messages
// below.
constexpr const char* kInvalidRecordBetween = "Invalid S-record! Terminating";
constexpr const char* kInvalidRecord = "Invalid S-record! Terminating...";
constexpr const char* kInvalidChecksum = "Invalid checksum! Terminating...";
constexpr const char* kTooMuchData =
    "The s-record file holds more data than the programmer's 3 MiB buffer. Terminating...";

constexpr std::size_t kReadChunk = 64 * 1024;
// Any byte of this value read before the parse stops fails it, whether ReadByte or the fast path
// of ReadHexBytes meets it.
constexpr std::uint8_t kInvalidByte = 0xFF;

enum class RecordKind { Header, Data, Termination, Skipped };

struct RecordLayout {
    RecordKind kind;
    std::size_t addressBytes;
};

// Record kind and address length by the type character after the S.
constexpr RecordLayout LayoutOf(std::uint8_t type) {
    switch (type) {
    case '0':
        return {RecordKind::Header, 0}; // its address bytes are read with its text
    case '1':
        return {RecordKind::Data, 2};
    case '2':
        return {RecordKind::Data, 3};
    case '3':
        return {RecordKind::Data, 4};
    // The address of a termination record is read and summed into the checksum, but it is not
    // used.
    case '7':
        return {RecordKind::Termination, 4};
    case '8':
        return {RecordKind::Termination, 3};
    case '9':
        return {RecordKind::Termination, 2};
    default:
        return {RecordKind::Skipped, 0}; // S4, S5 and S6
    }
}

// For example, 'b' and 'B' both map to 11, so a digit decodes with one lookup.
constexpr std::array<std::uint8_t, 256> MakeHexTable() {
    std::array<std::uint8_t, 256> table{}; // any other character counts as 0
    for (int c = '0'; c <= '9'; ++c)
        table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c)
        table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'A' + 10);
    for (int c = 'a'; c <= 'f'; ++c)
        table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'a' + 10);
    return table;
}

constexpr std::array<std::uint8_t, 256> kHexValue = MakeHexTable();

} // namespace

CSrecData::CSrecData() : m_pbData(std::make_unique_for_overwrite<std::uint8_t[]>(kBufferSize)) {}

CSrecData::~CSrecData() = default;

bool CSrecData::Parse(const std::string& path, bool* pbTerminated) {
    *pbTerminated = true;
    // Together with m_dataUsed = 0 below, this lets a new parse overwrite the previous file's data
    // in the same buffer.
    m_blocks.clear();
    m_openBlock.reset();
    m_pCurrentBlock = nullptr;
    m_nBlocks = 0;
    m_file = platform::File::OpenExistingForRead(path);
    if (!m_file) {
        platform::WarningBox(platform::Format("Error opening s-record file: '%s'!", path.c_str()));
        return false;
    }
    if (!m_readBuffer) // kept for a later parse into the same image
        m_readBuffer = std::make_unique_for_overwrite<std::uint8_t[]>(kReadChunk);
    m_readPos = m_readEnd = 0;
    m_dataUsed = 0;

    const bool ok = ParseRecords(pbTerminated);

    m_file.reset();
    return ok;
}

bool CSrecData::ParseRecords(bool* pbTerminated) {
    for (;;) {
        std::uint8_t type = 0;
        std::uint8_t count = 0;
        const ReadResult header = ReadRecordHeader(&type, &count);
        if (header == ReadResult::Failed)
            return false;
        if (header == ReadResult::End)
            break;
        const RecordResult record = ReadRecord(type, count);
        // On failure the open block is not moved into m_blocks, and m_pCurrentBlock still names it
        // until the next Parse.
        if (record == RecordResult::Failed)
            return false;
        if (record == RecordResult::Terminated)
            return true;
    }
    *pbTerminated = false;
    ListOpenBlock();
    return true;
}

CSrecData::RecordResult CSrecData::ReadRecord(std::uint8_t type, std::uint8_t count) {
    const RecordLayout layout = LayoutOf(type);
    if (layout.kind == RecordKind::Skipped)
        return RecordResult::Next; // the search for the next S goes on after the count
    // count covers the address, data and checksum bytes. An S1 record needs at least 3, and with
    // count 3 it holds no data.
    if (count < layout.addressBytes + 1) {
        // No room for the checksum: the record cannot be read as one.
        platform::WarningBox(kInvalidRecord);
        return RecordResult::Failed;
    }

    unsigned sum = count;
    std::array<std::uint8_t, 4> addressField{};
    if (!ReadHexBytes(addressField.data(), layout.addressBytes, &sum))
        return RecordResult::Failed;
    std::uint32_t address = 0;
    for (std::size_t i = 0; i < layout.addressBytes; ++i)
        address = (address << 8) | addressField[i];
    // This cannot underflow after the check above. An S1 record with count 0x13 leaves 16 data
    // bytes.
    const std::size_t remaining = count - layout.addressBytes - 1;

    switch (layout.kind) {
    case RecordKind::Data:
        return ReadDataRecord(address, remaining, sum);
    case RecordKind::Termination: {
        // The block is listed before the tail is read, so it stays listed even if this record's
        // checksum then fails.
        ListOpenBlock();
        const RecordResult tail = ReadRecordTail(remaining, sum);
        return tail == RecordResult::Next ? RecordResult::Terminated : tail;
    }
    case RecordKind::Header:
    case RecordKind::Skipped:
        break;
    }
    return ReadRecordTail(remaining, sum);
}

CSrecData::RecordResult CSrecData::ReadDataRecord(std::uint32_t address, std::size_t dataBytes,
                                                  unsigned sum) {
    // m_dataUsed never exceeds kBufferSize, so the subtraction cannot wrap. With 0x2FFFF0 bytes
    // used, only 16 remain, so a record of 32 data bytes is refused.
    if (dataBytes > kBufferSize - m_dataUsed) {
        platform::WarningBox(kTooMuchData);
        return RecordResult::Failed;
    }
    const auto length = static_cast<std::uint32_t>(dataBytes);
    // The open block's data ends at m_pbData + m_dataUsed, which is where this record's bytes go.
    // A record starting at the block's end therefore only lengthens it. Any other address, lower
    // or higher, lists the block and opens a new one.
    if (m_pCurrentBlock == nullptr) {
        OpenBlock(address, length);
    } else if (address == m_pCurrentBlock->m_dwEnd) {
        m_pCurrentBlock->m_dwEnd += length;
        m_pCurrentBlock->m_dwLength += length;
    } else {
        ListOpenBlock();
        OpenBlock(address, length);
    }

    std::uint8_t* write = m_pbData.get() + m_dataUsed;
    m_dataUsed += dataBytes;
    if (!ReadHexBytes(write, dataBytes, &sum))
        return RecordResult::Failed;
    return CheckChecksum(sum);
}

// Reads bytes that are summed but not kept, then the checksum.
CSrecData::RecordResult CSrecData::ReadRecordTail(std::size_t remaining, unsigned sum) {
    // count is a single byte, so a tail holds at most 254 bytes.
    std::array<std::uint8_t, 255> discard{};
    if (!ReadHexBytes(discard.data(), remaining, &sum))
        return RecordResult::Failed;
    return CheckChecksum(sum);
}

CSrecData::RecordResult CSrecData::CheckChecksum(unsigned sum) {
    std::uint8_t checksum = 0;
    if (ReadHexByte(&checksum) != ReadResult::Ok) {
        platform::WarningBox(kInvalidRecord);
        return RecordResult::Failed;
    }
    // Only the low byte of the complemented sum counts. For count 04, address 10 00 and data 55
    // the sum is 0x69, so the checksum must be 0x96.
    if (static_cast<std::uint8_t>(~sum) != checksum) {
        platform::WarningBox(kInvalidChecksum);
        return RecordResult::Failed;
    }
    return RecordResult::Next;
}

bool CSrecData::ReadHexBytes(std::uint8_t* out, std::size_t n, unsigned* sum) {
    unsigned total = *sum;
    // The digits that lie in the read buffer are decoded straight from it. A byte 0xFF stops
    // this loop; the byte-wise loop below then meets it and reports it.
    const std::size_t buffered = std::min(n, (m_readEnd - m_readPos) / 2);
    const std::uint8_t* text = m_readBuffer.get() + m_readPos;
    std::size_t i = 0;
    // For example, with 5 characters left and n = 4, two bytes decode here. The other two go
    // through ReadHexByte, which refills the buffer between the fifth character and the one that
    // pairs with it.
    for (; i < buffered; ++i, text += 2) {
        const std::uint8_t high = text[0];
        const std::uint8_t low = text[1];
        if (high == kInvalidByte || low == kInvalidByte)
            break;
        out[i] = static_cast<std::uint8_t>((kHexValue[high] << 4) | kHexValue[low]);
        total += out[i];
    }
    // Only the decoded pairs are consumed, so the loop below resumes at the pair holding the 0xFF,
    // or at the first pair not wholly buffered.
    m_readPos += 2 * i;
    for (; i < n; ++i) {
        if (ReadHexByte(&out[i]) != ReadResult::Ok) {
            platform::WarningBox(kInvalidRecord);
            return false;
        }
        total += out[i];
    }
    *sum = total;
    return true;
}

void CSrecData::OpenBlock(std::uint32_t address, std::uint32_t length) {
    m_openBlock = std::make_unique<CSrecBlock>();
    m_openBlock->m_pbData = m_pbData.get() + m_dataUsed;
    m_openBlock->m_dwStart = address;
    m_openBlock->m_dwEnd = address + length;
    m_openBlock->m_dwLength = length;
    m_pCurrentBlock = m_openBlock.get();
    // Every opened block is counted, including one that a failed parse left unlisted, so m_nBlocks
    // is at least m_blocks.size().
    ++m_nBlocks;
}

void CSrecData::ListOpenBlock() {
    if (m_openBlock)
        m_blocks.push_back(std::move(m_openBlock));
    m_pCurrentBlock = nullptr;
}

// An S starts a record only when a type digit follows it. After a stray S (a word in a comment
// line, say) the search goes on from the character after it, so a record right behind it is
// still found.
CSrecData::ReadResult CSrecData::ReadRecordHeader(std::uint8_t* type, std::uint8_t* count) {
    for (;;) {
        const ReadResult start = FindRecordStart();
        if (start != ReadResult::Ok)
            return start;
        if (ReadByte(type) != ReadResult::Ok) {
            platform::WarningBox(kInvalidRecord);
            return ReadResult::Failed;
        }
        if (*type >= '0' && *type <= '9')
            break;
        // ReadByte has just advanced m_readPos within the current buffer, and a refill sets it to
        // 0 before the read, so stepping back stays inside the buffer. With "SS1", the first S is
        // stray and the second starts an S1 record.
        --m_readPos; // the character after the stray S is searched like any other
    }
    if (ReadHexByte(count) != ReadResult::Ok) {
        platform::WarningBox(kInvalidRecord);
        return ReadResult::Failed;
    }
    return ReadResult::Ok;
}

// Skips to the byte after the next upper-case S. End means the input is over: the end of the
// file or a byte 0x00.
CSrecData::ReadResult CSrecData::FindRecordStart() {
    for (;;) {
        std::uint8_t c = 0;
        const ReadResult read = ReadByte(&c);
        if (read == ReadResult::End)
            return ReadResult::End;
        if (read == ReadResult::Failed) {
            platform::WarningBox(kInvalidRecordBetween);
            return ReadResult::Failed;
        }
        if (c == 'S')
            return ReadResult::Ok;
        if (c == 0x00)
            return ReadResult::End;
    }
}

CSrecData::ReadResult CSrecData::ReadHexByte(std::uint8_t* byte) {
    std::uint8_t high = 0;
    std::uint8_t low = 0;
    ReadResult read = ReadByte(&high);
    // End is passed on as it is, and every caller reports it as an invalid record, just like a
    // byte 0xFF.
    if (read != ReadResult::Ok)
        return read;
    read = ReadByte(&low);
    if (read != ReadResult::Ok)
        return read;
    *byte = static_cast<std::uint8_t>((HexDigit(high) << 4) | HexDigit(low));
    return ReadResult::Ok;
}

std::uint8_t CSrecData::HexDigit(std::uint8_t c) {
    return kHexValue[c];
}

CSrecData::ReadResult CSrecData::ReadByte(std::uint8_t* byte) {
    // When Refill returns End or Failed, m_readPos stays at m_readEnd, so the next call tries the
    // file again.
    if (m_readPos == m_readEnd) {
        const ReadResult refill = Refill();
        if (refill != ReadResult::Ok)
            return refill;
    }
    *byte = m_readBuffer[m_readPos++];
    return *byte == kInvalidByte ? ReadResult::Failed : ReadResult::Ok;
}

CSrecData::ReadResult CSrecData::Refill() {
    const std::optional<std::size_t> got = m_file->Read(std::span(m_readBuffer.get(), kReadChunk));
    if (!got)
        return ReadResult::Failed;
    if (*got == 0)
        return ReadResult::End;
    m_readPos = 0;
    m_readEnd = *got;
    return ReadResult::Ok;
}
