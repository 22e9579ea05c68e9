// S-record files written by srec_cat (package srecord) parse into exactly the blocks and
// bytes that srec_cat wrote: the expected blocks come from the data records in the file's
// order, the expected bytes from the random input that srec_cat was given.
#include "image/srecdata.h"
#include "image_test_support.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#ifndef SREC_CAT_PATH
#define SREC_CAT_PATH ""
#endif

namespace {

using imagetest::Bytes;

// A run of random input bytes placed at an address.
struct Region {
    std::uint32_t address;
    std::size_t length;
    std::uint32_t stream;
};

struct ExpectedBlock {
    std::uint32_t start;
    std::uint32_t length;
};

// One data record of an S-record text: where it is and how many data bytes it has.
struct DataRecord {
    std::string line;
    std::uint32_t address;
    std::uint32_t length;
};

std::uint32_t HexValue(std::string_view digits) {
    return static_cast<std::uint32_t>(std::stoul(std::string(digits), nullptr, 16));
}

// The lines of an S-record text, line ends removed.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
    }
    return lines;
}

bool IsDataRecord(const std::string& line) {
    return line.size() >= 4 && line[0] == 'S' && line[1] >= '1' && line[1] <= '3';
}

bool IsTerminationRecord(const std::string& line) {
    return line.size() >= 4 && line[0] == 'S' && line[1] >= '7' && line[1] <= '9';
}

DataRecord ReadDataRecord(const std::string& line) {
    const std::size_t addressBytes = static_cast<std::size_t>(line[1] - '0') + 1;
    const std::uint32_t count = HexValue(line.substr(2, 2));
    return {line, HexValue(line.substr(4, 2 * addressBytes)),
            count - static_cast<std::uint32_t>(addressBytes) - 1};
}

// The data records before the first termination record.
std::vector<DataRecord> DataRecords(const std::string& text) {
    std::vector<DataRecord> records;
    for (const std::string& line : Lines(text)) {
        if (IsTerminationRecord(line))
            break;
        if (IsDataRecord(line))
            records.push_back(ReadDataRecord(line));
    }
    return records;
}

// The blocks that records in this order make: a record that starts at the open block's end
// extends it, any other opens a new block.
std::vector<ExpectedBlock> BlocksOf(const std::vector<DataRecord>& records) {
    std::vector<ExpectedBlock> blocks;
    for (const DataRecord& r : records) {
        if (!blocks.empty() && blocks.back().start + blocks.back().length == r.address)
            blocks.back().length += r.length;
        else
            blocks.push_back({r.address, r.length});
    }
    return blocks;
}

class SrecCatTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(SREC_CAT_PATH))
            << "srec_cat (package srecord) was not found when the build was configured ('"
            << SREC_CAT_PATH << "'): install srecord and configure again";
    }

    // Writes each region's random bytes to a file and returns srec_cat's input arguments.
    std::string InputArguments(const std::vector<Region>& regions) {
        std::string args;
        for (const Region& region : regions) {
            const std::string path =
                m_dir.Write("in" + std::to_string(m_inputs++) + ".bin",
                            imagetest::RandomBytes(region.stream, region.length));
            args += " '" + path + "' -binary -offset " + std::to_string(region.address);
        }
        return args;
    }

    // Runs srec_cat with the given inputs and output options; returns the output's text.
    std::string SrecCat(const std::vector<Region>& regions, const std::string& outputOptions) {
        const std::string output = m_dir.File("out" + std::to_string(m_outputs++) + ".srec");
        const std::string errors = m_dir.File("srec_cat.err");
        const std::string command = std::string("'") + SREC_CAT_PATH + "'" +
                                    InputArguments(regions) + " -o '" + output + "' -motorola " +
                                    outputOptions + " 2>'" + errors + "'";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << "\n"
                                                                   << imagetest::ReadText(errors);
        return imagetest::ReadText(output);
    }

    // Parses text and checks it against the blocks its data records make and the input bytes.
    void ExpectParsedAsWritten(const std::string& text, const std::vector<Region>& regions,
                               bool terminated) {
        const std::vector<DataRecord> records = DataRecords(text);
        const std::vector<ExpectedBlock> expected = BlocksOf(records);
        ASSERT_FALSE(records.empty());

        const std::string path = m_dir.Write("image.srec", text);
        CSrecData image;
        bool flag = false;
        ASSERT_TRUE(image.Parse(path, &flag));
        EXPECT_TRUE(m_recorder.Boxes().empty());
        EXPECT_EQ(flag, terminated);
        EXPECT_EQ(image.m_nBlocks, static_cast<std::int32_t>(expected.size()));
        ASSERT_EQ(image.m_blocks.size(), expected.size());

        std::size_t total = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE("block " + std::to_string(i));
            const CSrecBlock& block = *image.m_blocks[i];
            EXPECT_EQ(block.m_dwStart, expected[i].start);
            EXPECT_EQ(block.m_dwLength, expected[i].length);
            EXPECT_EQ(block.m_dwEnd, expected[i].start + expected[i].length);
            ExpectInputBytes(block, regions);
            total += block.m_dwLength;
        }
        std::size_t written = 0;
        for (const Region& region : regions)
            written += region.length;
        EXPECT_EQ(total, written);
    }

    // Every byte of the block equals the input byte that srec_cat placed at its address.
    static void ExpectInputBytes(const CSrecBlock& block, const std::vector<Region>& regions) {
        for (const Region& region : regions) {
            const Bytes input = imagetest::RandomBytes(region.stream, region.length);
            const std::uint64_t from = std::max<std::uint64_t>(block.m_dwStart, region.address);
            const std::uint64_t to =
                std::min<std::uint64_t>(std::uint64_t{block.m_dwStart} + block.m_dwLength,
                                        std::uint64_t{region.address} + region.length);
            for (std::uint64_t at = from; at < to; ++at)
                ASSERT_EQ(block.m_pbData[at - block.m_dwStart], input[at - region.address])
                    << "at address " << at;
        }
    }

    imagetest::TempDir m_dir;
    testsupport::BoxRecorder m_recorder;
    int m_inputs = 0;
    int m_outputs = 0;
};

struct WrittenCase {
    const char* name;
    const char* options; // srec_cat's output options
    char dataType;       // the data record type the options give
    std::vector<Region> regions;
    bool terminated;
};

void PrintTo(const WrittenCase& param, std::ostream* os) {
    *os << param.name;
}

class SrecCatWritten : public SrecCatTest, public ::testing::WithParamInterface<WrittenCase> {};

TEST_P(SrecCatWritten, ParsesIntoExactlyTheWrittenBlocks) {
    const WrittenCase& param = GetParam();
    const std::string text = SrecCat(param.regions, param.options);
    ASSERT_FALSE(HasFailure());

    const std::vector<DataRecord> records = DataRecords(text);
    ASSERT_FALSE(records.empty());
    EXPECT_TRUE(std::all_of(records.begin(), records.end(),
                            [&](const DataRecord& r) { return r.line[1] == param.dataType; }));
    ExpectParsedAsWritten(text, param.regions, param.terminated);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SrecCatWritten,
    ::testing::Values(
        WrittenCase{"S19OneRegion",
                    "-address-length=2 -execution-start-address=0x100",
                    '1',
                    {{0x0100, 40000, 1}},
                    true},
        WrittenCase{"S19LongestRecords",
                    "-address-length=2 -obs=252 -execution-start-address=0",
                    '1',
                    {{0x0000, 60000, 2}},
                    true},
        WrittenCase{
            "S28RegionsWithGaps",
            "-address-length=3 -obs=64 -execution-start-address=0x10000",
            '2',
            {{0x010000, 5000, 3}, {0x012000, 3001, 4}, {0x030001, 777, 5}, {0xFFFF00, 256, 6}},
            true},
        WrittenCase{"S37RegionsWithGaps",
                    "-address-length=4 -obs=16 -execution-start-address=0x40000000",
                    '3',
                    {{0x40000000, 10000, 7}, {0x40002711, 999, 8}, {0xFFFFE000, 4096, 9}},
                    true},
        WrittenCase{"S37AdjacentInputsMakeOneBlock",
                    "-address-length=4 -obs=32 -execution-start-address=0x1000",
                    '3',
                    {{0x1000, 0x100, 10}, {0x1100, 0x333, 11}},
                    true},
        WrittenCase{"S37LargeImageCrLf",
                    "-address-length=4 -obs=250 -crlf -execution-start-address=0x00800000",
                    '3',
                    {{0x00800000, 1 << 20, 12}, {0x00A00000, 12345, 13}},
                    true},
        WrittenCase{"S28CountRecordWithoutTermination",
                    "-address-length=3 -obs=48 -enable=data-count",
                    '2',
                    {{0x200000, 7000, 14}, {0x300000, 70, 15}},
                    false}),
    imagetest::CaseName());

// Files whose records are out of address order and hold several blocks, made from the data
// records of separate srec_cat outputs put together in a chosen order.
class SrecCatReordered : public SrecCatTest {
protected:
    std::vector<DataRecord> Records(const Region& region) {
        return DataRecords(SrecCat({region}, "-address-length=4 -obs=32"));
    }

    static void Append(std::string& text, const std::vector<DataRecord>& records) {
        for (const DataRecord& r : records)
            text += r.line + "\n";
    }

    const Region m_a{0x00010000, 1000, 21};
    const Region m_b{0x00020000, 2000, 22};
    const Region m_c{0x00005000, 500, 23};
    const std::string m_header = "S00600004844521B\n"; // "HDR"
    const std::string m_termination = "S70500010000F9\n";
};

TEST_F(SrecCatReordered, RegionsInDescendingOrderAndOneRegionBackwards) {
    std::vector<DataRecord> a = Records(m_a);
    std::reverse(a.begin(), a.end()); // every record of a becomes a block of its own
    std::string text = m_header;
    Append(text, Records(m_b));
    Append(text, a);
    Append(text, Records(m_c));
    text += m_termination;

    ExpectParsedAsWritten(text, {m_a, m_b, m_c}, true);
    EXPECT_EQ(BlocksOf(DataRecords(text)).size(), a.size() + 2);
}

TEST_F(SrecCatReordered, InterleavedRegions) {
    const std::vector<DataRecord> a = Records(m_a);
    const std::vector<DataRecord> b = Records(m_b);
    std::string text = m_header;
    // Pairs of records from a, then one from b: each pair stays one block.
    std::size_t ai = 0;
    std::size_t bi = 0;
    while (ai < a.size() || bi < b.size()) {
        for (int k = 0; k < 2 && ai < a.size(); ++k)
            text += a[ai++].line + "\n";
        if (bi < b.size())
            text += b[bi++].line + "\n";
    }
    text += m_termination;

    ExpectParsedAsWritten(text, {m_a, m_b}, true);
}

TEST_F(SrecCatReordered, TerminationRecordOfSrecCatEndsTheFile) {
    // srec_cat's own termination record, then records that must never be read.
    const std::string written =
        SrecCat({m_a}, "-address-length=4 -execution-start-address=0x10000");
    ASSERT_FALSE(HasFailure());
    std::string text;
    for (const std::string& line : Lines(written))
        if (IsDataRecord(line) || IsTerminationRecord(line))
            text += line + "\n";
    text += "S3FF this is never read\n";

    ExpectParsedAsWritten(text, {m_a}, true);
}

} // namespace
