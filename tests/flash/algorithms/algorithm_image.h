// Loads a flash-algorithm S-record file through srec_cat (package srecord), so that the tests
// see the file as a tool outside this project reads it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace algotest {

inline constexpr std::uint32_t kLoadAddress = 0x40001000;
inline constexpr std::uint32_t kEntryAddress = 0x40001004;
inline constexpr std::uint32_t kStackTop = 0x40006000;
inline constexpr std::uint32_t kBranchToSelf = 0x48000000;
inline constexpr std::uint32_t kNop = 0x60000000;

enum class Operation { Program, Erase, BlankCheck };

struct AlgorithmFile {
    std::string_view name; // file name without the folder
    Operation operation;
    std::uint32_t moduleKind; // controller kind the file accepts
};

// Every file name the engine can ask for.
inline constexpr AlgorithmFile kAlgorithmFiles[] = {
    {"program_k3ma.out.mot", Operation::Program, 1},
    {"erase_k3ma.out.mot", Operation::Erase, 1},
    {"program_k3ma_3.0.9.out.mot", Operation::Program, 1},
    {"erase_k3ma_3.0.9.out.mot", Operation::Erase, 1},
    {"program_k3ma_3.1.2c.out.mot", Operation::Program, 1},
    {"erase_k3ma_3.1.2c.out.mot", Operation::Erase, 1},
    {"program_k3ma_3.2.2.out.mot", Operation::Program, 1},
    {"erase_k3ma_3.2.2.out.mot", Operation::Erase, 1},
    {"program_k3mb_3.2.2.out.mot", Operation::Program, 2},
    {"erase_k3mb_3.2.2.out.mot", Operation::Erase, 2},
    {"blank_check_k3ma_3.2.2.out.mot", Operation::BlankCheck, 1},
    {"blank_check_k3mb_3.2.2.out.mot", Operation::BlankCheck, 2},
};

constexpr std::uint32_t ExitAddress(Operation operation) {
    switch (operation) {
    case Operation::Program:
        return 0x40001168;
    case Operation::Erase:
        return 0x40001170;
    case Operation::BlankCheck:
        return 0x40001088;
    }
    return 0;
}

// Test output shows a file by its name.
void PrintTo(const AlgorithmFile& file, std::ostream* out);

// A test-name fragment for a parameterised test over file names.
std::string ParamName(const testing::TestParamInfo<AlgorithmFile>& param);

// The file's bytes from kLoadAddress on (gaps zero), as srec_cat converts them.
struct AlgorithmImage {
    std::vector<std::uint8_t> bytes;

    std::uint32_t End() const { return kLoadAddress + static_cast<std::uint32_t>(bytes.size()); }
    // Big-endian word at a target address; nullopt outside the image.
    std::optional<std::uint32_t> Word(std::uint32_t address) const;
};

std::filesystem::path AlgorithmDir();     // the engine's algorithm folder of the build
std::filesystem::path AlgorithmTestDir(); // the test algorithms' folder of the build

// srec_cat's conversion of the file; an error text in *error when srec_cat fails.
std::optional<AlgorithmImage> LoadAlgorithmImage(const std::filesystem::path& file,
                                                 std::string* error);

// The lines of a text file.
std::vector<std::string> ReadLines(const std::filesystem::path& file);

} // namespace algotest
