// VerifyImage against the scripted target: which reads it makes, translation on a remapped
// layout, the rows and their limits, and the exact report texts of the three image kinds.
#include "fake_engine.h"
#include "images.h"

#include <algorithm>
#include <ostream>
#include <string>

namespace flashtest {
namespace {

// One Nexus read as the trace shows it: its kind and the address it read.
struct Read {
    char kind; // 'B' byte, 'W' word, 'U' burst of 32 bytes
    std::uint32_t address;
    bool operator==(const Read&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Read& r) {
    return out << r.kind << "@0x" << std::hex << r.address << std::dec;
}

// Parses the hex digits after the first colon of a scan line, e.g. "DR8:13" gives 0x13 and
// "DR8:0F" gives 0x0F.
std::uint32_t DataOf(const std::string& scan) {
    return static_cast<std::uint32_t>(std::stoul(scan.substr(scan.find(':') + 1), nullptr, 16));
}

// The reads in a trace: each RWCS read command with the address RWA got before it.
std::vector<Read> ReadsIn(const std::vector<std::string>& trace) {
    std::vector<Read> reads;
    std::uint32_t address = 0;
    // Stops one line short of the end, because each command line is read together with the data
    // line that follows it.
    for (std::size_t i = 0; i + 1 < trace.size(); ++i) {
        if (trace[i] == "DR8:13") { // RWA written
            // Remembered so that every later read command is credited to this address until RWA is
            // written again.
            address = DataOf(trace[i + 1]);
        } else if (trace[i] == "DR8:0F") { // RWCS written
            // Only these three RWCS values count as reads; a write with any other value falls
            // through to default and is left out of the result.
            switch (DataOf(trace[i + 1])) {
            case 0x80000004:
                reads.push_back({'B', address});
                break;
            case 0x90000004:
                reads.push_back({'W', address});
                break;
            case 0x98200010:
                reads.push_back({'U', address});
                break;
            default:
                break;
            }
        }
    }
    return reads;
}

// Expected word reads at consecutive 4-byte addresses, e.g. Words(0x1004, 3) gives W@0x1004,
// W@0x1008, W@0x100C.
std::vector<Read> Words(std::uint32_t from, int count) {
    std::vector<Read> reads;
    for (int i = 0; i < count; ++i)
        reads.push_back({'W', from + 4u * static_cast<std::uint32_t>(i)});
    return reads;
}

// Joins expected read lists so that a case can be written in address order as bytes, then words,
// then bursts.
std::vector<Read> operator+(std::vector<Read> a, const std::vector<Read>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class VerifyTest : public FakeEngineTest {
protected:
    // The target holds exactly the image's bytes.
    void Store(const BinaryImage& image, std::uint32_t at) { model.StoreBytes(at, image.Bytes()); }
    // Target words that differ from the image in their last byte, at every step words.
    void SpoilWords(const BinaryImage& image, std::uint32_t start, int count, int step = 1) {
        for (int i = 0; i < count; ++i) {
            // The offset is the last byte of word i*step, e.g. step 2 and i 3 give offset 27, the
            // last byte of the word at start+24; XOR with 0x5A changes any byte value.
            const std::uint32_t offset = 4u * static_cast<std::uint32_t>(i * step) + 3;
            model.StoreBytes(start + offset,
                             {static_cast<std::uint8_t>(image.Bytes()[offset] ^ 0x5A)});
        }
    }
    int Verify(void* image, int kind, const std::string& name = "image.bin") {
        // Cleared so that what the harness records afterwards belongs to this verify alone.
        harness.ClearLog();
        return engine.VerifyImage(image, kind, name);
    }
};

// ---- reads ----

struct PatternCase {
    const char* name;
    std::uint32_t start;
    std::uint32_t length;
    // The reads the verify must make, in the order the trace shows them.
    std::vector<Read> reads;
};
// Prints only the case name in test output, not the contents of the struct.
void PrintTo(const PatternCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadPattern : public VerifyTest, public ::testing::WithParamInterface<PatternCase> {};

TEST_P(ReadPattern, UsesTheWidestReadTheAddressAndLengthAllow) {
    const PatternCase& c = GetParam();
    BinaryImage image(c.start, Pattern(c.length, 9));
    // The target holds exactly the image, so the verify must pass and only the shape of its reads
    // is under test.
    Store(image, c.start);
    EXPECT_EQ(Verify(image.Image(), IMAGE_BINARY), 0);
    EXPECT_EQ(ReadsIn(Trace()), c.reads);
    EXPECT_EQ(activity.Lines(),
              std::vector<std::string>{"Verify passed on binary file: image.bin"});
}

// Seventy: 0x1002 and 0x1003 are read as bytes up to the word boundary, seven words reach 0x1020,
// a burst covers 0x1020-0x103F, and two words cover the last 8 bytes (2+28+32+8 = 70). TenWords:
// after seven words only 12 bytes remain at 0x1020, too few for a burst, so three more words
// follow. BurstAndThreeBytes: the 3 bytes left after the burst are too few for a word.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadPattern,
    ::testing::Values(PatternCase{"Seventy", 0x1002, 70,
                                  std::vector<Read>{{'B', 0x1002}, {'B', 0x1003}} +
                                      Words(0x1004, 7) + std::vector<Read>{{'U', 0x1020}} +
                                      Words(0x1040, 2)},
                      PatternCase{"TwoBursts", 0x2000, 64, {{'U', 0x2000}, {'U', 0x2020}}},
                      PatternCase{"BurstAndThreeBytes",
                                  0x2000,
                                  35,
                                  {{'U', 0x2000}, {'B', 0x2020}, {'B', 0x2021}, {'B', 0x2022}}},
                      PatternCase{"TenWords", 0x1004, 40, Words(0x1004, 10)},
                      PatternCase{"OneByte", 0x1007, 1, {{'B', 0x1007}}}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(VerifyTest, RemappedLayoutReadsThePhysicalPagesAndReportsImageAddresses) {
    // The layout is not contiguous, so image addresses go through the page map: image page p, at
    // p*0x10000, maps to physical[p].
    pFlashLayout->m_bContiguous = 0;
    pFlashLayout->m_dwUsableSize = 0x80000;
    const std::uint32_t physical[8] = {0x40000, 0x50000, 0x80000,  0x90000,
                                       0xA0000, 0xB0000, 0x100000, 0x110000};
    for (std::uint32_t p = 0; p < 8; ++p)
        pFlashLayout->m_aPageMap[p] = {p * 0x10000, physical[p]};

    BinaryImage image(0xFFF8, Pattern(0x30, 4));
    // Image address 0xFFF8 is in page 0, so it is physical 0x4FFF8; the first 8 bytes end page 0,
    // and the other 40 begin page 1 at 0x50000.
    model.StoreBytes(0x4FFF8, {image.Bytes().begin(), image.Bytes().begin() + 8});
    model.StoreBytes(0x50000, {image.Bytes().begin() + 8, image.Bytes().end()});
    // The word at image address 0x10004 (physical 0x50004) differs in its last byte.
    model.StoreBytes(0x50007, {static_cast<std::uint8_t>(image.Bytes()[0xF] ^ 0xFF)});
    EXPECT_EQ(Verify(image.Image(), IMAGE_BINARY), 1);
    // No read crosses the page boundary: two words finish page 0, then a burst and two words cover
    // the 40 bytes of page 1.
    EXPECT_EQ(ReadsIn(Trace()),
              (std::vector<Read>{
                  {'W', 0x4FFF8}, {'W', 0x4FFFC}, {'U', 0x50000}, {'W', 0x50020}, {'W', 0x50024}}));
    const auto lines = activity.Lines();
    ASSERT_EQ(lines.size(), 3u);
    // Lines are the failed line, the header and one row; the row shows the image address, not the
    // physical address 0x50004.
    EXPECT_EQ(lines[2].substr(0, 11), "0x00010004\t"); // the image's address
}

// ---- rows and limits ----

TEST_F(VerifyTest, SrecRowsStopAtTenPerBlockAndTheNextBlockIsStillVerified) {
    auto image = MakeSrec({{0x1000, 100 * 4}, {0x3000, 8}});
    // Block 0 holds 400 bytes (100 words) at 0x1000, block 1 holds 8 bytes at 0x3000.
    const CSrecBlock& first = *image->m_blocks[0];
    const CSrecBlock& second = *image->m_blocks[1];
    model.StoreBytes(0x1000, {first.m_pbData, first.m_pbData + first.m_dwLength});
    model.StoreBytes(0x3000, {second.m_pbData, second.m_pbData + second.m_dwLength});
    // Every other word (0x1000, 0x1008, ...) differs, so block 0 has 25 mismatches but only the
    // first 10 get rows.
    for (std::uint32_t w = 0; w < 25; ++w)
        model.StoreWord(0x1000 + 8 * w, 0xDEADBEEF); // 25 words differ in block 0
    model.StoreBytes(0x3004, {0xEE});                // one word differs in block 1
    EXPECT_EQ(Verify(image.get(), IMAGE_SREC, "image.s19"), 1);

    std::vector<std::string> expected = {"Verify failed on s-record file: image.s19",
                                         "ADDRESS\tDATA EXPECTED\tDATA READ\tSRECORD BLOCK"};
    for (std::uint32_t w = 0; w < 10; ++w) {
        const std::uint8_t* p = first.m_pbData + 8 * w;
        // The expected word is assembled big-endian from the block bytes, the same order in which
        // the rows print target words.
        const std::uint32_t word =
            std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
        char line[64];
        std::snprintf(line, sizeof line, "0x%08X\t0x%08X\t0xDEADBEEF\t0", 0x1000 + 8 * w, word);
        expected.emplace_back(line);
    }
    expected.emplace_back("Verification stopped on s-record block 0.  Too many errors.");
    const std::uint8_t* q = second.m_pbData + 4;
    char line[64];
    // Only the first byte at 0x3004 differs, so the read value is 0xEE followed by the expected
    // word's other three bytes.
    std::snprintf(line, sizeof line, "0x00003004\t0x%02X%02X%02X%02X\t0xEE%02X%02X%02X\t1", q[0],
                  q[1], q[2], q[3], q[1], q[2], q[3]);
    expected.emplace_back(line);
    EXPECT_EQ(activity.Lines(), expected);
    // The list holds 2 header lines, 10 rows, the stopped line and 1 row, 14 lines in all, so its
    // top index is 9.
    EXPECT_EQ(activity.TopIndex(), static_cast<int>(expected.size()) - 5);
}

TEST_F(VerifyTest, SrecBlockWithExactlyTenMismatchesAlsoGetsTheStoppedLine) {
    auto image = MakeSrec({{0x1000, 40}});
    const CSrecBlock& block = *image->m_blocks[0];
    model.StoreBytes(0x1000, {block.m_pbData, block.m_pbData + block.m_dwLength});
    // Every one of the block's ten words differs, so the limit is reached exactly at the block's
    // last word.
    for (std::uint32_t w = 0; w < 10; ++w)
        model.StoreWord(0x1000 + 4 * w, 0);
    EXPECT_EQ(Verify(image.get(), IMAGE_SREC, "x.s19"), 1);
    const auto lines = activity.Lines();
    // The failed line, the header, 10 rows and the stopped line make 13: the stopped line follows
    // once ten rows are shown, even when no eleventh mismatch exists.
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines.back(), "Verification stopped on s-record block 0.  Too many errors.");
}

TEST_F(VerifyTest, BinaryRowsStopAtAHundredInAll) {
    BinaryImage image(0x8000, Pattern(150 * 8, 2));
    Store(image, 0x8000);
    // The image is 300 words and every second one differs, 150 mismatches; the limit of 100 holds
    // for the whole image, not per block.
    SpoilWords(image, 0x8000, 150, 2);
    EXPECT_EQ(Verify(image.Image(), IMAGE_BINARY, "big.bin"), 1);
    const auto lines = activity.Lines();
    ASSERT_EQ(lines.size(), 2u + 100u + 1u);
    EXPECT_EQ(lines[0], "Verify failed on binary file: big.bin");
    EXPECT_EQ(lines[1], "ADDRESS\tDATA EXPECTED\tDATA READ");
    // The 100th mismatch is i = 99, word 2*99 = 198, at 0x8000 + 198*4 = 0x8318.
    EXPECT_EQ(lines[101].substr(0, 10), "0x00008318"); // the 100th: word 198
    EXPECT_EQ(lines[102], "Verification stopped.  Too many errors.");
}

TEST_F(VerifyTest, FillRowsStopAtTenWithoutAStoppedLine) {
    BinaryImage image(0x8000, Pattern(50 * 4, 2));
    Store(image, 0x8000);
    // All 50 words differ, yet the fill shows only 10 rows and no stopped line: 2 header lines
    // plus 10 rows make 12.
    SpoilWords(image, 0x8000, 50);
    EXPECT_EQ(Verify(image.Image(), IMAGE_FILL), 1);
    const auto lines = activity.Lines();
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0], "Verify failed on fill.");
    EXPECT_EQ(lines[1], "  ADDRESS       DATA EXPECTED         DATA READ");
    // The tenth row is word 9, at 0x8000 + 9*4 = 0x8024.
    EXPECT_EQ(lines[11].substr(0, 10), "0x00008024");
}

// ---- row texts ----

struct TextCase {
    const char* name;
    int kind;
    bool readFails;
    std::vector<std::string> lines;
};
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

class RowTexts : public VerifyTest, public ::testing::WithParamInterface<TextCase> {};

// A word at 0x2000 and a byte at 0x2004, each differing: expected 0x11223344 and 0x55, the
// target holds 0x11223300 and 0x66 (or every read fails and gives 0).
TEST_P(RowTexts, FollowTheKindAndTheReadStatus) {
    const TextCase& c = GetParam();
    const std::vector<std::uint8_t> bytes = {0x11, 0x22, 0x33, 0x44, 0x55};
    BinaryImage binary(0x2000, bytes);
    auto srec = MakeSrec({{0x2000, 5}});
    // The srec block gets the same five bytes, so both image kinds expect the same values.
    std::copy(bytes.begin(), bytes.end(), srec->m_blocks[0]->m_pbData);
    model.StoreBytes(0x2000, {0x11, 0x22, 0x33, 0x00, 0x66});
    if (c.readFails)
        model.rwcsFixed = 0x2; // error: every read fails with value 0
    // Binary and fill both use the BinaryImage; only the srec kind uses the block image.
    void* image = c.kind == IMAGE_SREC ? static_cast<void*>(srec.get()) : binary.Image();
    EXPECT_EQ(Verify(image, c.kind, "f"), 1);
    const auto lines = activity.Lines();
    ASSERT_GE(lines.size(), 2u);
    // Only the rows (and the fill's closing error line) are compared; the first two lines are the
    // failed line and the header.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()), c.lines);
}

// The byte at 0x2004 is a single-byte read, so its columns print two hex digits, and the
// tab-separated kinds add an extra tab after it. Srec rows end with the block number. With failed
// reads, srec and binary print ERROR in the read column, while the fill prints the 0 it read and
// ends with one ERROR line.
INSTANTIATE_TEST_SUITE_P(
    Cases, RowTexts,
    ::testing::Values(
        TextCase{"Srec",
                 IMAGE_SREC,
                 false,
                 {"0x00002000\t0x11223344\t0x11223300\t0", "0x00002004\t0x55\t\t0x66\t\t0"}},
        TextCase{"SrecFailed",
                 IMAGE_SREC,
                 true,
                 {"0x00002000\t0x11223344\tERROR\t\t0", "0x00002004\t0x55\t\tERROR\t\t0"}},
        TextCase{"Binary",
                 IMAGE_BINARY,
                 false,
                 {"0x00002000\t0x11223344\t0x11223300", "0x00002004\t0x55\t\t0x66"}},
        TextCase{"BinaryFailed",
                 IMAGE_BINARY,
                 true,
                 {"0x00002000\t0x11223344\tERROR", "0x00002004\t0x55\t\tERROR"}},
        TextCase{"Fill",
                 IMAGE_FILL,
                 false,
                 {"0x00002000       0x11223344             0x11223300",
                  "0x00002004            0x55                   0x66"}},
        TextCase{"FillFailed",
                 IMAGE_FILL,
                 true,
                 {"0x00002000       0x11223344             0x00000000",
                  "0x00002004            0x55                   0x00",
                  "ERROR: Some reads of the flash failed."}}),
    [](const auto& c) { return std::string(c.param.name); });

// A failed read gives 0; where the image holds 0 too it is still no match: a row with ERROR
// for each kind that shows the status, its own line for the fill, and never the pass line.
TEST_F(VerifyTest, FailedReadOfAZeroIsAFailure) {
    BinaryImage image(0x2000, {0, 0, 0, 0, 0});
    model.rwcsFixed = 0x2;
    // The zeros the image expects equal the 0 each failed read gives, yet every word and the
    // trailing byte still get a row.
    EXPECT_EQ(Verify(image.Image(), IMAGE_BINARY, "zero.bin"), 1);
    EXPECT_EQ(activity.Lines(), (std::vector<std::string>{"Verify failed on binary file: zero.bin",
                                                          "ADDRESS\tDATA EXPECTED\tDATA READ",
                                                          "0x00002000\t0x00000000\tERROR",
                                                          "0x00002004\t0x00\t\tERROR"}));

    activity.Clear();
    auto srec = MakeSrec({{0x2000, 4}});
    // The block data is zeroed so that it, too, expects the failed read's value.
    std::fill_n(srec->m_blocks[0]->m_pbData, 4, 0);
    EXPECT_EQ(Verify(srec.get(), IMAGE_SREC, "zero.s19"), 1);
    EXPECT_EQ(activity.Lines(),
              (std::vector<std::string>{"Verify failed on s-record file: zero.s19",
                                        "ADDRESS\tDATA EXPECTED\tDATA READ\tSRECORD BLOCK",
                                        "0x00002000\t0x00000000\tERROR\t\t0"}));

    activity.Clear();
    // The fill reuses the binary image; its rows show 0, and the closing ERROR line is what marks
    // the failure.
    EXPECT_EQ(Verify(image.Image(), IMAGE_FILL), 1);
    EXPECT_EQ(activity.Lines(),
              (std::vector<std::string>{"Verify failed on fill.",
                                        "  ADDRESS       DATA EXPECTED         DATA READ",
                                        "0x00002000       0x00000000             0x00000000",
                                        "0x00002004            0x00                   0x00",
                                        "ERROR: Some reads of the flash failed."}));
}

// TDO stuck high: RWCS reads all ones, which shows the done bit but is no answer. The read
// fails after one status read, and data of all ones are not taken for the image's 0xFF.
TEST_F(VerifyTest, RwcsOfAllOnesIsAFailedRead) {
    // The image is 64 bytes of 0xFF, so the verify makes two burst reads, at 0x2000 and 0x2020.
    BinaryImage image(0x2000, std::vector<std::uint8_t>(64, 0xFF));
    model.rwcsFixed = 0xFFFFFFFF;
    EXPECT_EQ(Verify(image.Image(), IMAGE_BINARY, "ff.bin"), 1);
    const auto lines = activity.Lines();
    // Each failed burst gives a row for each of its eight words: 2 bursts × 8 words = 16 rows
    // after the two header lines.
    ASSERT_EQ(lines.size(), 2u + 16u); // a row for each word of the two failed bursts
    EXPECT_EQ(lines[2], "0x00002000\t0xFFFFFFFF\tERROR");
    // One RWCS read for each burst, and no RWD read, because no read was taken as an answer.
    EXPECT_EQ(model.rwcsReads, 2);
    EXPECT_EQ(model.rwdReads, 0);
}

// ---- range lines and the closing line ----

TEST_F(VerifyTest, SrecBlockOutOfRangeIsSkippedAndTheOthersVerified) {
    // Block 1 runs from 0x1FFFFC to 0x200003 and gets the invalid-range lines; the verify still
    // returns 0 because the other two blocks match.
    auto image = MakeSrec({{0x1000, 8}, {0x1FFFFC, 8}, {0x3000, 8}});
    for (const auto& block : image->m_blocks)
        model.StoreBytes(block->m_dwStart, {block->m_pbData, block->m_pbData + 8});
    EXPECT_EQ(Verify(image.get(), IMAGE_SREC, "three.s19"), 0);
    EXPECT_EQ(activity.Lines(),
              (std::vector<std::string>{"Invalid range for s-record block 1. Skipped block.",
                                        "   Specified address range was: 0x001FFFFC - 0x00200003",
                                        "Verify passed on s-record file: three.s19"}));
    // Block 1 makes no reads; each of the other 8-byte blocks is read as two words.
    EXPECT_EQ(ReadsIn(Trace()),
              (std::vector<Read>{{'W', 0x1000}, {'W', 0x1004}, {'W', 0x3000}, {'W', 0x3004}}));
}

// Several blocks, one confirmation: after the last read and before any line, the verify reads
// the debug status once.
TEST_F(VerifyTest, OneConfirmationAfterTheLastReadOfAllBlocks) {
    auto image = MakeSrec({{0x1000, 8}, {0x3000, 0x24}});
    EXPECT_EQ(Verify(image.get(), IMAGE_SREC, "two.s19"), 1);
    const std::vector<std::string> trace = Trace();
    // One status read in the whole trace, and it is the last scan: the confirmation comes once,
    // after every block.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "IR10:0CA"), 1);
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back(), "IR10:0CA");
}

// The target silent at the confirmation: the rows it found cannot be trusted, so none shows,
// nor the failed line; the lost-target box and line, and a failure.
TEST_F(VerifyTest, TargetSilentAtTheConfirmationShowsNoRow) {
    auto image = MakeSrec({{0x1000, 8}, {0x3000, 8}}); // four word reads, one command scan each
    // The first four status reads go to the command scans of the four word reads; the fifth, the
    // confirmation's, returns 0x000, and the verify reports the target lost.
    model.statusScript = {0x209, 0x209, 0x209, 0x209, 0x000};
    EXPECT_EQ(Verify(image.get(), IMAGE_SREC, "two.s19"), 1);
    EXPECT_EQ(activity.Lines(), std::vector<std::string>{kTargetLostText});
    EXPECT_TRUE(boxes.SingleWarning(kTargetLostText));
}

struct NothingCase {
    const char* name;
    int kind;
    std::vector<std::string> lines;
};
void PrintTo(const NothingCase& c, std::ostream* os) {
    *os << c.name;
}

class NothingVerified : public VerifyTest, public ::testing::WithParamInterface<NothingCase> {};

TEST_P(NothingVerified, WhenEveryBlockIsOutOfRange) {
    BinaryImage binary(0x200000, Pattern(4, 1));
    // The binary and fill cases share the 4-byte image at 0x200000, so their range line reads
    // 0x00200000 - 0x00200003.
    auto srec = MakeSrec({{0x200000, 4}, {0xFFFC00, 4}});
    void* image = GetParam().kind == IMAGE_SREC ? static_cast<void*>(srec.get()) : binary.Image();
    // Returns 0 although nothing was verified; only the closing line tells that no verify took
    // place.
    EXPECT_EQ(Verify(image, GetParam().kind, "out.img"), 0);
    EXPECT_EQ(activity.Lines(), GetParam().lines);
    EXPECT_TRUE(Trace().empty()); // nothing read, nothing to confirm
}

// Each range line shows start and start + length - 1, e.g. 0xFFFC00 with 4 bytes ends at 0xFFFC03.
INSTANTIATE_TEST_SUITE_P(
    Cases, NothingVerified,
    ::testing::Values(NothingCase{"Srec",
                                  IMAGE_SREC,
                                  {"Invalid range for s-record block 0. Skipped block.",
                                   "   Specified address range was: 0x00200000 - 0x00200003",
                                   "Invalid range for s-record block 1. Skipped block.",
                                   "   Specified address range was: 0x00FFFC00 - 0x00FFFC03",
                                   "No blocks verified for s-record file: out.img"}},
                      NothingCase{"Binary",
                                  IMAGE_BINARY,
                                  {"Invalid range for binary block.",
                                   "   Specified address range was: 0x00200000 - 0x00200003",
                                   "No verify performed for binary file: out.img"}},
                      NothingCase{"Fill",
                                  IMAGE_FILL,
                                  {"Invalid range for fill block.",
                                   "   Specified address range was: 0x00200000 - 0x00200003",
                                   "No verify performed for fill."}}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(VerifyTest, EmptyBinaryInsideTheFlashVerifiesNothing) {
    // An empty image inside the flash gets no range line, only the closing line, and no read.
    BinaryImage image(0x1000, {});
    EXPECT_EQ(Verify(image.Image(), IMAGE_BINARY, "empty.bin"), 0);
    EXPECT_EQ(activity.Lines(),
              (std::vector<std::string>{"No verify performed for binary file: empty.bin"}));
    EXPECT_TRUE(ReadsIn(Trace()).empty());
}

TEST_F(VerifyTest, PassedLinesOfEachKind) {
    BinaryImage image(0x1000, Pattern(16, 5));
    Store(image, 0x1000);
    auto srec = MakeSrec({{0x1000, 16}});
    std::copy(image.Bytes().begin(), image.Bytes().end(), srec->m_blocks[0]->m_pbData);
    EXPECT_EQ(Verify(srec.get(), IMAGE_SREC, "a.s19"), 0);
    EXPECT_EQ(Verify(image.Image(), IMAGE_BINARY, "a.bin"), 0);
    // The fill's passed line carries no name, so the name given here does not appear.
    EXPECT_EQ(Verify(image.Image(), IMAGE_FILL, "unused"), 0);
    EXPECT_EQ(activity.Lines(), (std::vector<std::string>{"Verify passed on s-record file: a.s19",
                                                          "Verify passed on binary file: a.bin",
                                                          "Verify passed on fill."}));
}

TEST_F(VerifyTest, LongFileNameShowsWhole) {
    // The name is over 700 characters and holds printf directives; the line must show it whole and
    // literally.
    const std::string name = "/data/" + std::string(700, 'n') + "%s%d.bin";
    BinaryImage image(0x1000, Pattern(8, 5));
    // Nothing is stored for this image, and the verify returns 1, so the failed line carries the
    // name.
    EXPECT_EQ(Verify(image.Image(), IMAGE_BINARY, name), 1);
    EXPECT_EQ(activity.Lines().at(0), "Verify failed on binary file: " + name);
}

} // namespace
} // namespace flashtest
