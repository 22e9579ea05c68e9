// Parse, overlap check and merge of S-record files with many blocks, as a Program or Verify
// click runs them. Two files, made in a scratch folder:
//   descending  3 MiB of data in 32-byte S3 records, written by srec_cat and then listed from
//               the highest address down, so each record is a block of its own (98,304);
//   empty       1,000,000 S3 records without data bytes, each at the address after the
//               previous one, so each is an empty block of its own (srec_cat writes no data
//               record without data, so this one is written here).
// Prints one line per file: its blocks, the best seconds of several runs for the parse, the
// overlap check and the merge, and the merged blocks. Fails when a file does not parse to the
// expected blocks or the check or merge gives another answer than expected.
#include "bench/bench_setup.h"
#include "engine/flashprogrammer.h"
#include "engine/targetdescription.h"
#include "image/srecdata.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kRuns = 5;
constexpr std::size_t kRecordBytes = 32;
constexpr std::size_t kDescendingBlocks = CSrecData::kBufferSize / kRecordBytes;
constexpr std::uint32_t kEmptyRecords = 1'000'000;

class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "bench-merge-XXXXXX");
        if (::mkdtemp(pattern.data()) != nullptr)
            m_path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    bool Made() const { return !m_path.empty(); }
    std::string File(const char* name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
}

// srec_cat's S3 file of the data in 32-byte records, its data records then turned round.
bool MakeDescendingFile(const ScratchFolder& scratch, const std::string& path) {
    const std::string data = scratch.File("data.bin");
    const std::string ascending = scratch.File("ascending.s37");
    if (!WriteBytes(data, bench::BenchData(CSrecData::kBufferSize)))
        return false;
    const std::string command =
        std::string("'") + SREC_CAT_PATH + "' '" + data + "' -binary -o '" + ascending +
        "' -motorola -address-length=4 -output-block-size=" + std::to_string(kRecordBytes);
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "bench_merge: %s failed\n", command.c_str());
        return false;
    }

    std::ifstream in(ascending);
    std::vector<std::string> head, records, tail;
    for (std::string line; std::getline(in, line);) {
        const bool isData = line.size() > 1 && line[1] >= '1' && line[1] <= '3';
        (isData ? records : records.empty() ? head : tail).push_back(line);
    }
    std::reverse(records.begin(), records.end());
    std::ofstream out(path);
    for (const auto* lines : {&head, &records, &tail})
        for (const auto& line : *lines)
            out << line << '\n';
    out.close();
    return records.size() == kDescendingBlocks && !out.fail();
}

bool MakeEmptyRecordsFile(const std::string& path) {
    std::string text;
    text.reserve(16 * static_cast<std::size_t>(kEmptyRecords) + 16);
    char record[32];
    for (std::uint32_t address = 0; address < kEmptyRecords; ++address) {
        unsigned sum = 5;
        for (int shift = 0; shift < 32; shift += 8)
            sum += (address >> shift) & 0xFFu;
        std::snprintf(record, sizeof record, "S305%08X%02X\n", address, ~sum & 0xFFu);
        text += record;
    }
    text += "S70500000000FA\n";
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    return !out.fail();
}

struct Figures {
    double parse = 0;
    double check = 0;
    double merge = 0;
};

template <class Step> double Seconds(Step step) {
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One click's worth on a fresh image; false when an answer is not the expected one.
bool RunOnce(const std::string& path, std::size_t blocks, std::int32_t mergedBlocks,
             Figures* figures) {
    CSrecData image;
    bool terminated = false;
    bool parsed = false;
    figures->parse = Seconds([&] { parsed = image.Parse(path, &terminated); });
    if (!parsed || image.m_blocks.size() != blocks) {
        std::fprintf(stderr, "bench_merge: %s parsed to %zu blocks, not %zu\n", path.c_str(),
                     image.m_blocks.size(), blocks);
        return false;
    }

    CTargetDescription target;
    CFlashProgrammer engine(&target);
    int overlap = 0;
    figures->check = Seconds([&] { overlap = engine.CheckOverlap(&image); });
    CSrecData* merged = nullptr;
    figures->merge = Seconds([&] { merged = engine.MergeBlocks(&image); });
    const std::unique_ptr<CSrecData> mergedImage(engine.m_pMergedImage);
    if (overlap != OVERLAP_NONE || merged == nullptr || engine.m_nMergedBlocks != mergedBlocks) {
        std::fprintf(stderr, "bench_merge: %s: overlap %d, %d merged blocks\n", path.c_str(),
                     overlap, engine.m_nMergedBlocks);
        return false;
    }
    return true;
}

bool Measure(const char* name, const std::string& path, std::size_t blocks,
             std::int32_t mergedBlocks) {
    Figures best;
    for (int run = 0; run < kRuns; ++run) {
        Figures figures;
        if (!RunOnce(path, blocks, mergedBlocks, &figures))
            return false;
        best.parse = run == 0 ? figures.parse : std::min(best.parse, figures.parse);
        best.check = run == 0 ? figures.check : std::min(best.check, figures.check);
        best.merge = run == 0 ? figures.merge : std::min(best.merge, figures.merge);
    }
    std::printf("%s blocks %zu parse_s %.3f check_overlap_s %.3f merge_s %.3f merged_blocks %d\n",
                name, blocks, best.parse, best.check, best.merge, mergedBlocks);
    return true;
}

} // namespace

int main() {
    ScratchFolder scratch;
    if (!scratch.Made()) {
        std::perror("bench_merge: mkdtemp");
        return 1;
    }
    const std::string descending = scratch.File("descending.s37");
    const std::string empty = scratch.File("empty.s37");
    if (!MakeDescendingFile(scratch, descending) || !MakeEmptyRecordsFile(empty)) {
        std::fprintf(stderr, "bench_merge: cannot write the files\n");
        return 1;
    }
    // The descending records are 32 bytes on double-word boundaries: none joins another.
    const bool ok = Measure("descending", descending, kDescendingBlocks,
                            static_cast<std::int32_t>(kDescendingBlocks)) &&
                    Measure("empty", empty, kEmptyRecords, 0);
    return ok ? 0 : 1;
}
