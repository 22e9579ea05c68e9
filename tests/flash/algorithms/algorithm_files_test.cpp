// The flash-algorithm files as built: every name the engine can ask for, the fixed entry and
// exit addresses, the termination record, and the folders of test algorithms. The files are
// read through srec_cat (package srecord).
#include "tests/flash/algorithms/algorithm_image.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

namespace algotest {
namespace {

bool HasTerminationRecord(const std::filesystem::path& file) {
    const auto lines = ReadLines(file);
    return std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.size() >= 2 && line[0] == 'S' && line[1] >= '7' && line[1] <= '9';
    });
}

AlgorithmImage Load(const std::filesystem::path& file) {
    std::string error;
    auto image = LoadAlgorithmImage(file, &error);
    EXPECT_TRUE(image) << error;
    return image.value_or(AlgorithmImage{});
}

// Checks the layout every algorithm file shares: a no-op at 0x40001000, a branch forward from
// the entry, a branch to itself at the operation's exit, and nothing at or above the stack.
void ExpectFixedLayout(const std::filesystem::path& file, Operation operation) {
    SCOPED_TRACE(file.string());
    ASSERT_TRUE(std::filesystem::exists(file));
    const AlgorithmImage image = Load(file);
    EXPECT_EQ(image.Word(kLoadAddress), kNop);
    const auto entry = image.Word(kEntryAddress);
    ASSERT_TRUE(entry);
    EXPECT_EQ(*entry & 0xFC000003u, 0x48000000u) << "the entry holds a relative branch";
    EXPECT_EQ(image.Word(ExitAddress(operation)), kBranchToSelf);
    EXPECT_LE(image.End(), kStackTop);
}

class AlgorithmFileTest : public testing::TestWithParam<AlgorithmFile> {};

TEST_P(AlgorithmFileTest, HasFixedEntryAndExitAndTerminates) {
    const std::filesystem::path file = AlgorithmDir() / GetParam().name;
    ExpectFixedLayout(file, GetParam().operation);
    EXPECT_TRUE(HasTerminationRecord(file));
}

TEST_P(AlgorithmFileTest, CarriesItsOwnNameAfterTheCode) {
    const AlgorithmImage image = Load(AlgorithmDir() / GetParam().name);
    std::string name(GetParam().name);
    name.resize(name.size() - std::string_view(".out.mot").size());
    const std::string text(image.bytes.begin(), image.bytes.end());
    EXPECT_NE(text.find(name + '\0'), std::string::npos) << name;
}

TEST_P(AlgorithmFileTest, EveryTestFolderHoldsTheName) {
    for (const char* folder : {"16", "0x100", "0x200", "0x300", "0x400", "0x500", "0x600", "102",
                               "103", "104", "0xABCD", "never-exits"}) {
        const std::filesystem::path file = AlgorithmTestDir() / folder / GetParam().name;
        ExpectFixedLayout(file, GetParam().operation);
        EXPECT_TRUE(HasTerminationRecord(file)) << file;
    }
}

TEST_P(AlgorithmFileTest, NoTerminationCopyHasTheSameDataWithoutTheRecord) {
    const std::filesystem::path real = AlgorithmDir() / GetParam().name;
    const std::filesystem::path stripped = AlgorithmTestDir() / "no-termination" / GetParam().name;
    ASSERT_TRUE(std::filesystem::exists(stripped));
    EXPECT_FALSE(HasTerminationRecord(stripped));
    EXPECT_EQ(Load(stripped).bytes, Load(real).bytes);
}

INSTANTIATE_TEST_SUITE_P(AllNames, AlgorithmFileTest, testing::ValuesIn(kAlgorithmFiles),
                         ParamName);

} // namespace
} // namespace algotest
