/*
 * Turns flash-algorithm S-record files into flat images by running srec_cat through the shell, and
 * provides the helpers the algorithm tests share: big-endian word lookup in an image, printable
 * and test-name forms of an AlgorithmFile, the build's algorithm folders, and line reading. Byte 0
 * of an image is target address kLoadAddress, and Word and End both count from there.
 */
#include "tests/flash/algorithms/algorithm_image.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace algotest {

std::optional<std::uint32_t> AlgorithmImage::Word(std::uint32_t address) const {
    // Bounds are checked as offsets from kLoadAddress. With 8 bytes, address 0x40001004 gives
    // offset 4, and 4 + 4 = 8 passes. Address 0x40001005 gives 9 and returns nullopt.
    if (address < kLoadAddress || address - kLoadAddress + 4 > bytes.size()) {
        return std::nullopt;
    }
    const std::size_t at = address - kLoadAddress;
    return static_cast<std::uint32_t>(bytes[at]) << 24 |
           static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
}

void PrintTo(const AlgorithmFile& file, std::ostream* out) {
    *out << file.name;
}

std::string ParamName(const testing::TestParamInfo<AlgorithmFile>& param) {
    std::string name(param.param.name);
    // gtest test names allow only letters, digits and underscores, so program_k3ma_3.0.9.out.mot
    // becomes program_k3ma_3_0_9_out_mot.
    std::replace_if(
        name.begin(), name.end(),
        [](char c) { return std::isalnum(static_cast<unsigned char>(c)) == 0; }, '_');
    return name;
}

std::filesystem::path AlgorithmDir() {
    return FLASHER_ALGO_DIR;
}
std::filesystem::path AlgorithmTestDir() {
    return FLASHER_ALGO_TEST_DIR;
}

std::optional<AlgorithmImage> LoadAlgorithmImage(const std::filesystem::path& file,
                                                 std::string* error) {
    // The process id and the parent folder's name keep temp files apart when the same file name is
    // loaded from several folders or by parallel processes.
    const std::filesystem::path out =
        std::filesystem::temp_directory_path() /
        ("algo-" + std::to_string(::getpid()) + "-" + file.parent_path().filename().string() + "-" +
         file.filename().string() + ".bin");
    const std::string command = std::string("'") + SREC_CAT_PATH + "' '" + file.string() +
                                "' -offset -0x40001000 -o '" + out.string() + "' -binary 2>&1";
    if (std::system(command.c_str()) != 0) {
        *error = "srec_cat failed: " + command;
        std::filesystem::remove(out);
        return std::nullopt;
    }
    std::ifstream in(out, std::ios::binary);
    AlgorithmImage image;
    image.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    in.close();
    std::filesystem::remove(out);
    return image;
}

std::vector<std::string> ReadLines(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

} // namespace algotest
