/*
 * Tests CSrecData::Parse by writing S-record text to a temporary file and checking what it
 * returns, how it sets the terminated flag, which warning boxes the recorder catches and which
 * blocks it leaves behind. Accepted inputs run through the SrecAccepted table. That table checks
 * that the blocks follow file order and sit end to end in the image's one buffer. Refused inputs
 * run through the SrecRejected table, which checks for a single warning and for how many blocks
 * stay listed and how many were opened. Separate tests cover files that cannot be opened, a failed
 * system read, and the CSrecData::kBufferSize limit. Most tests then reopen the path to show that
 * Parse let the file go.
 */
#include "image/srecdata.h"
#include "image_test_support.h"
#include "platform/file.h"
#include "tests/support/nonregular_files.h"

#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using imagetest::Bytes;
using imagetest::Record;

// Expected when a byte that may not appear between records, or a failed read, is met while looking
// for the next S. It differs from kInvalidRecord only by the missing trailing dots, so the exact
// text tells which stage refused the input.
constexpr const char* kInvalidBetween = "Invalid S-record! Terminating";
// Expected when a record is cut short by the end of input, holds a 0xFF byte, or has a count too
// small to cover its address and checksum.
constexpr const char* kInvalidRecord = "Invalid S-record! Terminating...";
// Expected when a record's checksum does not match its bytes as the parser read them.
constexpr const char* kInvalidChecksum = "Invalid checksum! Terminating...";
// Expected once the data would no longer fit in CSrecData::kBufferSize bytes.
constexpr const char* kTooMuchData =
    "The s-record file holds more data than the programmer's 3 MiB buffer. Terminating...";

// One expected block. Its end address is never listed; ExpectBlocks derives it as start plus the
// byte count.
struct ExpectedBlock {
    std::uint32_t start;
    Bytes data;
};

// The cast wraps each value modulo 256. For example, Seq(252, 0x40) runs 0x40..0xFF and then
// 0x00..0x3B.
Bytes Seq(std::size_t n, std::uint8_t first) {
    Bytes bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<std::uint8_t>(first + i);
    return bytes;
}

// a is taken by value, so the shared constants such as kA are never changed by joining.
Bytes Join(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The bytes of the text without any terminator, used as payload for header records.
Bytes Text(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Lower-cases the hexadecimal digits, keeping each record's upper-case S.
std::string LowerDigits(std::string text) {
    // The lambda takes unsigned char so tolower never sees a negative value. Digits and newlines
    // pass through unchanged, and a lower-case s would start no record, so S must stay.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return c == 'S' ? 'S' : static_cast<char>(std::tolower(c));
    });
    return text;
}

// Data records of perRecord bytes (the last one shorter) for data placed at start.
std::string DataRecords(char type, std::uint32_t start, const Bytes& data, std::size_t perRecord) {
    std::string text;
    // This is only a capacity hint: two hex characters per data byte plus about 20 per record for
    // S, type, count, address, checksum and newline.
    text.reserve(data.size() * 2 + data.size() / perRecord * 20 + 20);
    // The last record takes whatever is left. For example, 500 bytes at 240 per record gives
    // records of 240, 240 and 20 bytes.
    for (std::size_t at = 0; at < data.size(); at += perRecord) {
        const std::size_t n = std::min(perRecord, data.size() - at);
        // Each record's address is start plus its offset, computed in 32 bits, so consecutive
        // records are contiguous and should parse into a single block.
        imagetest::AppendRecord(text, type, start + static_cast<std::uint32_t>(at),
                                std::span<const std::uint8_t>(data).subspan(at, n));
        text.push_back('\n');
    }
    return text;
}

// kB's values continue kA's, so Join(kA, kB) reads 00..1F. kC is 8 bytes from A0, and kS9 is an S9
// termination at address 0.
const Bytes kA = Seq(16, 0x00);
const Bytes kB = Seq(16, 0x10);
const Bytes kC = Seq(8, 0xA0);
const std::string kS9 = Record('9', 0) + "\n";

// Each test gets its own temporary directory and a BoxRecorder that catches the warning boxes
// Parse shows.
class SrecDataTest : public ::testing::Test {
protected:
    // Keeps the image alive after Parse so its blocks and counters can still be inspected.
    struct Outcome {
        bool ok = false;
        bool terminated = false;
        std::unique_ptr<CSrecData> image;
    };

    // Remembers the path so ExpectFileClosed can reopen the same file afterwards.
    Outcome ParseText(std::string_view content) {
        m_path = m_dir.Write("image.s19", content);
        return ParseFile(m_path);
    }

    static Outcome ParseFile(const std::string& path) {
        Outcome outcome{false, false, std::make_unique<CSrecData>()};
        // The flag starts false before Parse writes to it. Refused inputs expect it to come back
        // true, so that result can only come from Parse.
        outcome.terminated = false;
        outcome.ok = outcome.image->Parse(path, &outcome.terminated);
        return outcome;
    }

    // The listed blocks are the expected ones, in order, and their bytes follow one another
    // in the image's buffer from its start.
    static void ExpectBlocks(const CSrecData& image, const std::vector<ExpectedBlock>& expected) {
        // ASSERT stops the test on a count mismatch, so the indexing below stays within m_blocks.
        ASSERT_EQ(image.m_blocks.size(), expected.size());
        // Each block must begin where the previous one ended. For example, blocks of 16 and 8
        // bytes sit at buffer+0 and buffer+16.
        const std::uint8_t* next = image.m_pbData.get();
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE("block " + std::to_string(i));
            const CSrecBlock& block = *image.m_blocks[i];
            const auto length = static_cast<std::uint32_t>(expected[i].data.size());
            EXPECT_EQ(block.m_dwStart, expected[i].start);
            EXPECT_EQ(block.m_dwLength, length);
            // The end is one past the last byte, so 0x100 with 16 bytes ends at 0x110.
            EXPECT_EQ(block.m_dwEnd, expected[i].start + length);
            EXPECT_EQ(block.m_pbData, next);
            EXPECT_TRUE(
                std::equal(expected[i].data.begin(), expected[i].data.end(), block.m_pbData));
            next += length;
        }
    }

    // Parse has let go of the file: another exclusive opener gets it.
    void ExpectFileClosed() const {
        // If Parse still held the file, this opener would be refused;
        // FileHeldByAnotherOpenerIsNotOpened shows such a refusal.
        EXPECT_TRUE(platform::File::OpenExistingForRead(m_path).has_value());
    }

    imagetest::TempDir m_dir;
    testsupport::BoxRecorder m_recorder;
    std::string m_path;
};

// ---- files that parse ----

struct AcceptedCase {
    std::string name;
    std::string content;
    // The expected value of the flag Parse writes. It is true only when an S7, S8 or S9 record was
    // read.
    bool terminated;
    std::vector<ExpectedBlock> blocks;
};

// Three one-byte records whose checksums were computed with a non-hexadecimal character
// (x, G, 0x00) read as digit 0: 0x0A, 0x50 and 0x05 at 0x100, 0x101 and 0x102.
std::string NonHexDigitsCountingAsZero() {
    // In a record's text, the data byte's two digits sit at indexes 8 and 9.
    std::string first = Record('1', 0x100, Bytes{0x0A}); // S1 04 0100 0A cs
    std::string second = Record('1', 0x101, Bytes{0x50});
    std::string third = Record('1', 0x102, Bytes{0x05});
    // Each replaced character is a '0' digit. The checksum therefore still matches only if the
    // parser reads the replacement as 0.
    first[8] = 'x';
    second[9] = 'G';
    third[8] = '\0';
    return first + "\n" + second + "\n" + third + "\n" + kS9;
}

std::vector<AcceptedCase> AcceptedCases() {
    // a covers 0x100..0x110 and b starts at 0x110, so a+b forms one block. c at 0x200 leaves a gap
    // and opens a second block.
    const std::string a = Record('1', 0x100, kA) + "\n";
    const std::string b = Record('1', 0x110, kB) + "\n";
    const std::string c = Record('1', 0x200, kC) + "\n";
    // A block grows only when a record starts exactly at its end; a lower, repeated or overlapping
    // address opens a new block. Worked cases: 0x123456+16 = 0x123466 joins; 0xFFFFFF00+16 is not
    // 0, so the S3 record at 0 opens a new block; 252 data bytes give the S1 count 2+252+1 = 0xFF.
    // A zero byte ends input as if the file ended: no error and no termination.
    return {
        {"EmptyFile", "", false, {}},
        {"TextWithoutRecords", "hello world\r\nno records here\n", false, {}},
        {"HeaderAndTerminationOnly", Record('0', 0, Text("hdr")) + "\n" + kS9, true, {}},
        {"ContiguousRecordsJoinGapOpensBlock",
         a + b + c + kS9,
         true,
         {{0x100, Join(kA, kB)}, {0x200, kC}}},
        {"LowerAddressOpensNewBlock", c + a + kS9, true, {{0x200, kC}, {0x100, kA}}},
        {"RepeatedAddressOpensNewBlock", a + a + kS9, true, {{0x100, kA}, {0x100, kA}}},
        {"OverlapOpensNewBlock",
         a + Record('1', 0x108, kB) + "\n" + kS9,
         true,
         {{0x100, kA}, {0x108, kB}}},
        {"LowerCaseHexDigits", LowerDigits(a + b + kS9), true, {{0x100, Join(kA, kB)}}},
        {"FillerBetweenRecordsSkipped",
         "\n\n  \t" + a + "\r\n; note: s1 lower-case s starts nothing \x01\x7f\x80\n\n" + b +
             "   \r\n" + kS9,
         true,
         {{0x100, Join(kA, kB)}}},
        {"ZeroByteEndsInput",
         a + std::string(1, '\0') + "S1zz not a record\n" + Record('1', 0x300, kB) + "\n" + kS9,
         false,
         {{0x100, kA}}},
        {"DataAfterTerminationNeverRead", a + kS9 + "S1FF\xFF garbage S", true, {{0x100, kA}}},
        {"S5BeforeS9StillTerminates", a + Record('5', 1) + "\n" + kS9, true, {{0x100, kA}}},
        {"UnusedTypesSkippedAfterCount",
         "S4030000FC\n" + a + "S6040000FB\nSZ00\nSx00\n" + b + kS9,
         true,
         {{0x100, Join(kA, kB)}}},
        {"LongestS1Record",
         Record('1', 0x1000, Seq(252, 0x40)) + "\n" + kS9,
         true,
         {{0x1000, Seq(252, 0x40)}}},
        {"S2DataWithS8Termination",
         Record('2', 0x123456, kA) + "\n" + Record('2', 0x123466, kC) + "\n" +
             Record('8', 0x123456) + "\n",
         true,
         {{0x123456, Join(kA, kC)}}},
        {"S3DataWithS7Termination",
         Record('3', 0xFFFFFF00, kA) + "\n" + Record('3', 0x00000000, kC) + "\n" +
             Record('7', 0x12345678) + "\n",
         true,
         {{0xFFFFFF00, kA}, {0, kC}}},
        {"EmptyRecordExtendsOpenBlockByNothing",
         a + Record('1', 0x110) + "\n" + b + kS9,
         true,
         {{0x100, Join(kA, kB)}}},
        {"EmptyRecordOpensEmptyBlock",
         Record('1', 0x80) + "\n" + a + kS9,
         true,
         {{0x80, {}}, {0x100, kA}}},
        {"TerminationWithExtraBytes",
         a + Record('9', 0x100, Seq(3, 1)) + "\n",
         true,
         {{0x100, kA}}},
        {"NoTerminationKeepsBlocks", a + c, false, {{0x100, kA}, {0x200, kC}}},
        {"NonHexAndNulInsideRecordCountAsZero",
         NonHexDigitsCountingAsZero(),
         true,
         {{0x100, {0x0A, 0x50, 0x05}}}},
        {"HeaderBetweenContiguousRecordsKeepsTheBlock",
         a + Record('0', 0, Text("mid")) + "\n" + b + kS9,
         true,
         {{0x100, Join(kA, kB)}}},
        // A skipped record's checksum is not looked at, and the search for the next S starts
        // right after its count (here inside the S6's body).
        {"SkippedRecordsReadNothingAfterTheCount",
         "S5030001FF\nS6FF" + a + b + kS9,
         true,
         {{0x100, Join(kA, kB)}}},
        // An S without a type digit after it starts no record; the search goes on from the
        // character after it.
        {"StraySInACommentLosesNoRecord",
         "; 2 DATA RECORDS\n" + a + b + kS9,
         true,
         {{0x100, Join(kA, kB)}}},
        {"StraySRightBeforeARecord", "xS" + a + "SS" + b + kS9, true, {{0x100, Join(kA, kB)}}},
        {"StraySAtTheEndOfALine", a + "ENDS\r\n" + b + "S\n" + kS9, true, {{0x100, Join(kA, kB)}}},
        {"ZeroByteAfterAStraySEndsTheInput",
         a + "S" + std::string(1, '\0') + "03\n" + b + kS9,
         false,
         {{0x100, kA}}},
    };
}

// Lets gtest print a case by its name in failure messages.
void PrintTo(const AcceptedCase& param, std::ostream* os) {
    *os << param.name;
}

class SrecAccepted : public SrecDataTest, public ::testing::WithParamInterface<AcceptedCase> {};

TEST_P(SrecAccepted, ParsesIntoBlocksInFileOrder) {
    const AcceptedCase& param = GetParam();
    const Outcome outcome = ParseText(param.content);

    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.terminated, param.terminated);
    // An accepted input shows no warning box at all.
    EXPECT_TRUE(m_recorder.Boxes().empty());
    ExpectBlocks(*outcome.image, param.blocks);
    // For accepted input, the opened-block counter matches the listed blocks; the refused cases
    // show that the two can differ.
    EXPECT_EQ(outcome.image->m_nBlocks, static_cast<std::int32_t>(param.blocks.size()));
    // No block is left open once parsing ends.
    EXPECT_EQ(outcome.image->m_pCurrentBlock, nullptr);
    ExpectFileClosed();
}

INSTANTIATE_TEST_SUITE_P(Files, SrecAccepted, ::testing::ValuesIn(AcceptedCases()),
                         imagetest::CaseName());

// ---- files that are refused ----

struct RejectedCase {
    std::string name;
    std::string content;
    std::string message;
    // Parse refused the input, so these blocks remain listed in the image object after it returns.
    std::size_t listedBlocks; // blocks left in m_blocks for the caller to delete
    // The value m_nBlocks holds after the refusal. For example, a record cut inside its data
    // counts one opened block yet lists none.
    std::int32_t openedBlocks;
};

// For example, Cut(one, 2) removes the two checksum digits, and Cut(one, 5) ends the text inside
// the address.
std::string Cut(const std::string& text, std::size_t dropAtEnd) {
    return text.substr(0, text.size() - dropAtEnd);
}

std::vector<RejectedCase> RejectedCases() {
    const std::string a = Record('1', 0x100, kA) + "\n";
    const std::string one = Record('1', 0x100, Bytes{0x5A}); // S1 04 0100 5A cs
    std::string nonHex = one;
    nonHex[8] = 'x'; // the data byte 5A becomes 0A
    std::string ffInside = one;
    // Index 6 is an address digit, so the 0xFF is met inside the record before any block is
    // opened.
    ffInside[6] = '\xFF';
    // S1020100FC has count 02, which covers only the address and leaves no byte for the checksum.
    // S000FF has count 0; both are refused as invalid records. The last two numbers in each row
    // state exactly what that failure leaves listed and opened.
    return {
        {"EndRightAfterS", "S", kInvalidRecord, 0, 0},
        {"EndAfterType", "S1", kInvalidRecord, 0, 0},
        {"EndInsideCount", "S10", kInvalidRecord, 0, 0},
        {"EndInsideAddress", Cut(one, 5), kInvalidRecord, 0, 0},
        {"EndInsideData", Cut(a, 8), kInvalidRecord, 0, 1},
        {"EndBeforeChecksum", Cut(one, 2), kInvalidRecord, 0, 1},
        {"EndInsideChecksum", Cut(one, 1), kInvalidRecord, 0, 1},
        {"EndInsideTermination", a + Cut(kS9, 3), kInvalidRecord, 1, 1},
        {"NonHexCharacterCountsAsZero", nonHex + "\n" + kS9, kInvalidChecksum, 0, 1},
        {"BadChecksumInDataRecord", Record('1', 0x100, kA, 1) + "\n" + kS9, kInvalidChecksum, 0, 1},
        {"BadChecksumInHeaderRecord", Record('0', 0, Text("hdr"), -1) + "\n" + a + kS9,
         kInvalidChecksum, 0, 0},
        {"BadChecksumInTermination", a + Record('9', 0, Bytes{}, 1) + "\n", kInvalidChecksum, 1, 1},
        {"ByteFFBetweenRecords", a + "\xFF" + a + kS9, kInvalidBetween, 0, 1},
        {"ByteFFAsTypeCharacter", a + "S\xFF" + "03000000\n", kInvalidRecord, 0, 1},
        {"ByteFFInsideRecord", ffInside + "\n", kInvalidRecord, 0, 0},
        {"S1CountTooShortForChecksum", "S1020100FC\n" + kS9, kInvalidRecord, 0, 0},
        {"S3CountTooShortForChecksum", "S30400000100FA\n" + kS9, kInvalidRecord, 0, 0},
        {"S0CountZero", "S000FF\n" + kS9, kInvalidRecord, 0, 0},
        {"S9CountTooShortForChecksum", a + "S9020000FD\n", kInvalidRecord, 0, 1},
        {"CountTooShortAfterOpenBlock", a + "S2030001FB\n" + kS9, kInvalidRecord, 0, 1},
    };
}

void PrintTo(const RejectedCase& param, std::ostream* os) {
    *os << param.name;
}

class SrecRejected : public SrecDataTest, public ::testing::WithParamInterface<RejectedCase> {};

TEST_P(SrecRejected, ShowsOneWarningAndClosesTheFile) {
    const RejectedCase& param = GetParam();
    const Outcome outcome = ParseText(param.content);

    EXPECT_FALSE(outcome.ok);
    // Exactly one warning box with the case's message, and no other box.
    EXPECT_TRUE(m_recorder.SingleWarning(param.message));
    EXPECT_TRUE(outcome.terminated); // only the end of the input clears the flag
    EXPECT_EQ(outcome.image->m_blocks.size(), param.listedBlocks);
    EXPECT_EQ(outcome.image->m_nBlocks, param.openedBlocks);
    ExpectFileClosed();
}

INSTANTIATE_TEST_SUITE_P(Files, SrecRejected, ::testing::ValuesIn(RejectedCases()),
                         imagetest::CaseName());

// ---- opening ----

TEST_F(SrecDataTest, MissingFileShowsOpenErrorWithThePath) {
    // Nothing is written at this path, so opening it fails.
    const std::string path = m_dir.File("missing.s19");
    const Outcome outcome = ParseFile(path);

    EXPECT_FALSE(outcome.ok);
    // The warning quotes the full path between single quotes.
    EXPECT_TRUE(m_recorder.SingleWarning("Error opening s-record file: '" + path + "'!"));
    EXPECT_TRUE(outcome.image->m_blocks.empty());
}

// A FIFO nobody writes to, or a link to a device, is refused as it is opened: no waiting for a
// writer, no endless read.
struct NotAFileCase {
    const char* name;
    // Builds the special file at the given path and returns the path to parse.
    std::string (*make)(const std::string& path);
};

void PrintTo(const NotAFileCase& param, std::ostream* os) {
    *os << param.name;
}

class SrecNotAFile : public SrecDataTest, public ::testing::WithParamInterface<NotAFileCase> {};

TEST_P(SrecNotAFile, ShowsOpenErrorWithoutWaiting) {
    const std::string path = GetParam().make(m_dir.File("special.s19"));
    Outcome outcome;
    // The parse must return promptly, before the outcome is checked.
    EXPECT_TRUE(testsupport::EndsPromptly([&] { outcome = ParseFile(path); }, {path}));

    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(m_recorder.SingleWarning("Error opening s-record file: '" + path + "'!"));
    EXPECT_TRUE(outcome.image->m_blocks.empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, SrecNotAFile,
                         ::testing::Values(NotAFileCase{"Fifo", testsupport::MakeFifo},
                                           NotAFileCase{"LinkToDevZero",
                                                        testsupport::MakeLinkToZero}),
                         imagetest::CaseName());

TEST_F(SrecDataTest, FileHeldByAnotherOpenerIsNotOpened) {
    m_path = m_dir.Write("held.s19", Record('1', 0x100, kA) + "\n" + kS9);
    // The holder stays open for the whole test, so Parse's own open must fail.
    const auto holder = platform::File::OpenExistingForRead(m_path);
    ASSERT_TRUE(holder.has_value());

    const Outcome outcome = ParseFile(m_path);

    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(m_recorder.SingleWarning("Error opening s-record file: '" + m_path + "'!"));
}

TEST_F(SrecDataTest, FailedSystemReadBetweenRecordsIsAnError) {
    // Reading this process's own memory file at offset 0 fails (nothing is mapped there):
    // a failed read that is not the end of the file, before any record.
    m_path = "/proc/self/mem";
    // Skips where the platform offers no such file or refuses to open it.
    if (!platform::File::OpenExistingForRead(m_path).has_value())
        GTEST_SKIP() << m_path << " cannot be opened here";

    const Outcome outcome = ParseFile(m_path);

    EXPECT_FALSE(outcome.ok);
    // A failed read is reported with the same message as a bad byte between records.
    EXPECT_TRUE(m_recorder.SingleWarning(kInvalidBetween));
    EXPECT_TRUE(outcome.image->m_blocks.empty());
    ExpectFileClosed();
}

// ---- the 3 MiB data buffer ----

TEST_F(SrecDataTest, DataFillingTheBufferExactlyIsRead) {
    // Exactly kBufferSize bytes in contiguous 240-byte S3 records, which should give one full
    // block.
    const Bytes data = imagetest::RandomBytes(7, CSrecData::kBufferSize);
    const Outcome outcome =
        ParseText(DataRecords('3', 0x00800000, data, 240) + Record('7', 0x00800000) + "\n");

    EXPECT_TRUE(outcome.ok);
    EXPECT_TRUE(outcome.terminated);
    EXPECT_TRUE(m_recorder.Boxes().empty());
    ExpectBlocks(*outcome.image, {{0x00800000, data}});
}

TEST_F(SrecDataTest, OneByteMoreThanTheBufferIsRefused) {
    // A single byte past the limit is enough for the whole file to be refused.
    const Bytes data = imagetest::RandomBytes(8, CSrecData::kBufferSize + 1);
    const Outcome outcome = ParseText(DataRecords('3', 0, data, 240) + Record('7', 0) + "\n");

    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(m_recorder.SingleWarning(kTooMuchData));
    ExpectFileClosed();
}

TEST_F(SrecDataTest, RecordThatWouldOverrunTheBufferIsRefusedBeforeItsBlock) {
    // The buffer is full but for 100 bytes; the next record, at another address, holds 240.
    const Bytes fill = imagetest::RandomBytes(9, CSrecData::kBufferSize - 100);
    // Records of 250 bytes fill all but 100 bytes. The next record's address is not contiguous, so
    // it would need a new block as well as 240 more bytes.
    const std::string text = DataRecords('3', 0x1000, fill, 250) +
                             Record('3', 0x00F00000, imagetest::RandomBytes(10, 240)) + "\n";
    const Outcome outcome = ParseText(text);

    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(m_recorder.SingleWarning(kTooMuchData));
    EXPECT_EQ(outcome.image->m_nBlocks, 1); // no block was opened for the refused record
    // After this refusal, none of the blocks are left listed.
    EXPECT_TRUE(outcome.image->m_blocks.empty());
}

} // namespace
