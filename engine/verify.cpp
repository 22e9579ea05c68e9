// Verify: compares target flash with an image over Nexus and reports mismatches in the
// activity list. The reads are the read walk's (engine/readwalk.h), through the page map of a
// remapped layout. A read that failed is never a match: it makes a row whatever value it
// gave. A target lost before the walk's confirmation is no result at all: the loss is
// reported and no row, no passed line shows.
#include "engine/activitylist.h"
#include "engine/flashprogrammer.h"
#include "engine/readwalk.h"
#include "image/binary.h"
#include "platform/format.h"

#include <limits>
#include <string>
#include <vector>

namespace {

constexpr std::int32_t KIND_WORD = 1000;
constexpr std::int32_t KIND_BYTE = 1001;

constexpr std::uint32_t kWordBytes = 4;

// One report row.
struct VERIFY_MISMATCH {
    std::int32_t nKind;
    std::int32_t nBlock;
    std::uint32_t dwAddress; // as the image gives it, before translation
    std::uint32_t dwRead;
    std::uint32_t dwExpected;
    std::int32_t nStatus;
    bool bLast;
};

// The texts and row limit of one image kind.
struct ReportStyle {
    int limit;
    bool perBlock;   // the limit applies to each block (s-record) or to the whole image
    bool marksLast;  // the row that reaches the limit is followed by the stopped line
    bool showStatus; // a failed read shows as "ERROR"
};

constexpr ReportStyle kSrecStyle{10, true, true, true};
constexpr ReportStyle kBinaryStyle{100, false, true, true};
constexpr ReportStyle kFillStyle{10, false, false, false};

// The report lines of one image kind. The block index goes to the invalid-range and stopped
// lines, the file name to the failure, passed and nothing-verified lines; a kind whose text
// has no place for them leaves them out.
struct ReportTexts {
    const char* invalidRange;
    const char* failure;
    const char* heading;
    const char* stopped;
    const char* passed;
    const char* nothingVerified;
};

constexpr ReportTexts kSrecTexts{
    "Invalid range for s-record block %d. Skipped block.",
    "Verify failed on s-record file: %s",
    "ADDRESS\tDATA EXPECTED\tDATA READ\tSRECORD BLOCK",
    "Verification stopped on s-record block %d.  Too many errors.",
    "Verify passed on s-record file: %s",
    "No blocks verified for s-record file: %s",
};
constexpr ReportTexts kBinaryTexts{
    "Invalid range for binary block.",   "Verify failed on binary file: %s",
    "ADDRESS\tDATA EXPECTED\tDATA READ", "Verification stopped.  Too many errors.",
    "Verify passed on binary file: %s",  "No verify performed for binary file: %s",
};
constexpr ReportTexts kFillTexts{
    "Invalid range for fill block.",
    "Verify failed on fill.",
    "  ADDRESS       DATA EXPECTED         DATA READ",
    "",
    "Verify passed on fill.",
    "No verify performed for fill.",
};

class Verifier {
public:
    Verifier(CFlashProgrammer& engine, int kind, const std::string& name)
        : m_engine(engine), m_kind(kind), m_name(name),
          m_style(kind == IMAGE_SREC     ? kSrecStyle
                  : kind == IMAGE_BINARY ? kBinaryStyle
                                         : kFillStyle),
          m_texts(kind == IMAGE_SREC     ? kSrecTexts
                  : kind == IMAGE_BINARY ? kBinaryTexts
                                         : kFillTexts) {}

    // The range check of one block; a valid block with data joins the walk.
    void AddBlock(const std::uint8_t* data, std::uint32_t start, std::uint32_t end,
                  std::uint32_t length, int index) {
        if (m_engine.CheckRange(start, end - 1) == RANGE_INVALID) {
            AppendActivityLine(platform::Format(m_texts.invalidRange, index));
            AppendActivityLine(platform::Format("   Specified address range was: 0x%08X - 0x%08X",
                                                start, end - 1));
            return;
        }
        if (length == 0)
            return; // an empty file compares nothing: never a passed verify
        m_verified = true;
        m_ranges.push_back({start, length});
        m_blocks.push_back({data, index});
    }

    // Reads every valid block, comparing as the pieces come; false when the link was lost.
    bool Compare() {
        return ReadWalk(m_engine, m_ranges, ReadAddresses::FlashPages,
                        [this](const ReadPiece& piece) { return ComparePiece(piece); });
    }

    int Report(bool linkLasted) {
        if (!linkLasted)
            return 1; // the walk has reported the lost target; no value read can be shown
        if (!m_rows.empty()) {
            AppendActivityLine(platform::Format(m_texts.failure, m_name.c_str()));
            AppendActivityLine(m_texts.heading);
            for (const auto& row : m_rows) {
                AppendActivityLine(RowLine(row));
                if (row.bLast)
                    AppendActivityLine(platform::Format(m_texts.stopped, row.nBlock));
            }
            // The fill rows show no read status: say that some of their values were never
            // read.
            if (!m_style.showStatus && m_readFailed)
                AppendActivityLine("ERROR: Some reads of the flash failed.");
            return 1;
        }
        AppendActivityLine(platform::Format(m_verified ? m_texts.passed : m_texts.nothingVerified,
                                            m_name.c_str()));
        return 0;
    }

private:
    struct Block {
        const std::uint8_t* data;
        int index;
    };

    // Compares one read with the image; false once the block's (or the image's) row limit is
    // reached, so that the rest of the block is left unread.
    bool ComparePiece(const ReadPiece& piece) {
        if (piece.range != m_range) {
            m_range = piece.range;
            m_blockRows = 0;
            m_block = m_blocks[piece.range].index;
        }
        const std::uint8_t* expected =
            m_blocks[piece.range].data + (piece.address - m_ranges[piece.range].start);
        if (piece.bytes.size() == 1) {
            if (piece.bytes[0] != *expected || piece.status == READ_FAILED)
                AddRow(KIND_BYTE, piece.address, piece.bytes[0], *expected, piece.status);
        } else {
            for (std::uint32_t at = 0; at < piece.bytes.size(); at += kWordBytes)
                CompareWord(piece.address + at, BigEndianWord(&piece.bytes[at]),
                            BigEndianWord(expected + at), piece.status);
        }
        return !LimitReached();
    }

    bool LimitReached() const {
        const std::size_t made = m_style.perBlock ? m_blockRows : m_rows.size();
        return made >= static_cast<std::size_t>(m_style.limit);
    }

    void CompareWord(std::uint32_t address, std::uint32_t read, std::uint32_t expected,
                     std::int32_t status) {
        if (read != expected || status == READ_FAILED)
            AddRow(KIND_WORD, address, read, expected, status);
    }

    void AddRow(std::int32_t kind, std::uint32_t address, std::uint32_t read,
                std::uint32_t expected, std::int32_t status) {
        if (LimitReached())
            return;
        m_readFailed = m_readFailed || status == READ_FAILED;
        ++m_blockRows;
        m_rows.push_back({kind, m_block, address, read, expected, status, false});
        if (m_style.marksLast && LimitReached())
            m_rows.back().bLast = true;
    }

    std::string RowLine(const VERIFY_MISMATCH& row) const {
        const bool failed = m_style.showStatus && row.nStatus == READ_FAILED;
        const bool word = row.nKind == KIND_WORD;
        switch (m_kind) {
        case IMAGE_SREC:
            if (word && failed)
                return platform::Format("0x%08X\t0x%08X\tERROR\t\t%d", row.dwAddress,
                                        row.dwExpected, row.nBlock);
            if (word)
                return platform::Format("0x%08X\t0x%08X\t0x%08X\t%d", row.dwAddress, row.dwExpected,
                                        row.dwRead, row.nBlock);
            if (failed)
                return platform::Format("0x%08X\t0x%02X\t\tERROR\t\t%d", row.dwAddress,
                                        row.dwExpected, row.nBlock);
            return platform::Format("0x%08X\t0x%02X\t\t0x%02X\t\t%d", row.dwAddress, row.dwExpected,
                                    row.dwRead, row.nBlock);
        case IMAGE_BINARY:
            if (word && failed)
                return platform::Format("0x%08X\t0x%08X\tERROR", row.dwAddress, row.dwExpected);
            if (word)
                return platform::Format("0x%08X\t0x%08X\t0x%08X", row.dwAddress, row.dwExpected,
                                        row.dwRead);
            if (failed)
                return platform::Format("0x%08X\t0x%02X\t\tERROR", row.dwAddress, row.dwExpected);
            return platform::Format("0x%08X\t0x%02X\t\t0x%02X", row.dwAddress, row.dwExpected,
                                    row.dwRead);
        default:
            // The fill report keeps no status; the byte read stands under "DATA READ", in
            // line with the low byte of a word read.
            if (word)
                return platform::Format("0x%08X       0x%08X             0x%08X", row.dwAddress,
                                        row.dwExpected, row.dwRead);
            return platform::Format("0x%08X            0x%02X                   0x%02X",
                                    row.dwAddress, row.dwExpected, row.dwRead);
        }
    }

    CFlashProgrammer& m_engine;
    int m_kind;
    const std::string& m_name;
    ReportStyle m_style;
    ReportTexts m_texts;
    std::vector<ReadRange> m_ranges;                               // the valid blocks, in order
    std::vector<Block> m_blocks;                                   // their data and index
    std::size_t m_range = std::numeric_limits<std::size_t>::max(); // of the last piece
    std::vector<VERIFY_MISMATCH> m_rows;
    int m_blockRows = 0;
    int m_block = 0;
    bool m_verified = false;
    bool m_readFailed = false; // a row holds a read that failed
};

} // namespace

int CFlashProgrammer::VerifyImage(void* image, int kind, const std::string& name) {
    Verifier verifier(*this, kind, name);
    if (kind == IMAGE_SREC) {
        int index = 0;
        for (const auto& block : static_cast<const CSrecData*>(image)->m_blocks) {
            verifier.AddBlock(block->m_pbData, block->m_dwStart, block->m_dwEnd, block->m_dwLength,
                              index);
            ++index;
        }
    } else {
        const CBinaryBlock& block = *static_cast<const CBinaryImage*>(image)->m_pBlock;
        verifier.AddBlock(block.m_pbData, block.m_dwStart, block.m_dwEnd, block.m_dwLength, 0);
    }
    return verifier.Report(verifier.Compare());
}
