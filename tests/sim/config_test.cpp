// The board file and the geometry each part gets from it.
#include "sim/board.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using vrksim::BoardConfig;
using vrksim::ParseBoardConfig;

TEST(BoardConfigTest, ParsesEveryKey) {
    std::string error;
    // The board file is written with a comment line, a comment after a value, hex and decimal
    // numbers, a comma-separated fault list and a count above 32 bits (0x10000000000 is 2^40), so
    // one pass covers each key and each value form the parser accepts.
    const auto config = ParseBoardConfig("# a comment\n"
                                         "part = VRK8137\n"
                                         "revision = 0x10\n"
                                         "idcode_version = 3\n"
                                         "idcode = 0x0801401D\n"
                                         "sram_size = 0x8000  # trailing comment\n"
                                         "keyword = 0x5ACFFFFF\n"
                                         "marker = 0x4B544156\n"
                                         "flash_image = /tmp/image.bin\n"
                                         "erase_cycles = 500\n"
                                         "program_cycles = 7\n"
                                         "faults = erase_fails, slow_erase\n"
                                         "faults_after_tck = 0x10000000000\n",
                                         &error);
    // ASSERT rather than EXPECT, so a failed parse stops here with the parser's text instead of
    // going on to dereference an empty result.
    ASSERT_TRUE(config) << error;
    // "VRK8137" lands as 0x8137: the part's digits are read as hex. The bare form "part = 8136"
    // used further down is accepted as well.
    EXPECT_EQ(config->partNumber, 0x8137);
    EXPECT_EQ(config->revision, 0x10);
    EXPECT_EQ(config->idcodeVersion, 3);
    EXPECT_EQ(config->idcode, 0x0801401Du);
    EXPECT_EQ(config->sramSize, 0x8000u);
    EXPECT_EQ(config->shadowKeyword, 0x5ACFFFFFu);
    EXPECT_EQ(config->markerWord, 0x4B544156u);
    EXPECT_EQ(config->flashImage, "/tmp/image.bin");
    EXPECT_EQ(config->eraseCycles, 500u);
    EXPECT_EQ(config->programCycles, 7u);
    // faults is a bit mask, so the two names in the list come back ORed together; their order in
    // the list does not matter to the result.
    EXPECT_EQ(config->faults, static_cast<std::uint32_t>(vrksim::Fault::EraseFails) |
                                  static_cast<std::uint32_t>(vrksim::Fault::SlowErase));
    // Passes only if the value is stored without being cut to 32 bits.
    EXPECT_EQ(config->faultsAfterTck, 0x10000000000u);
}

// Lines that are empty, hold only blanks or hold only a comment add nothing, and the result is the
// default board: part 0x8124, revision 0. The null error pointer is accepted on this successful
// path.
TEST(BoardConfigTest, EmptyTextIsTheDefaultBoard) {
    const auto config = ParseBoardConfig("\n  \n# nothing\n", nullptr);
    ASSERT_TRUE(config);
    EXPECT_EQ(config->partNumber, 0x8124);
    EXPECT_EQ(config->revision, 0);
}

// One line the parser must refuse, and a fragment of the message it must give.
struct BadLine {
    const char* line;
    const char* reason; // part of the error text after the line number
};
// Lets gtest name a failing case by the line's text.
void PrintTo(const BadLine& c, std::ostream* os) {
    *os << c.line;
}

class BadLineTest : public ::testing::TestWithParam<BadLine> {};

TEST_P(BadLineTest, IsRejectedWithItsLineNumberAndWhatIsWrong) {
    std::string error;
    // Only the second line is bad, so this also shows that a valid first line does not save the
    // whole text.
    EXPECT_FALSE(ParseBoardConfig(std::string("part = 8124\n") + GetParam().line, &error));
    EXPECT_NE(error.find("line 2 '"), std::string::npos) << error;
    EXPECT_NE(error.find(GetParam().line), std::string::npos) << error;
    EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
}

// Range checks are tried both with a number out of range and with text that is no number:
// "revision = 256" and "revision = ten" get the same message. "erase_cycles = -1" shows that
// negative values are refused as 64-bit numbers. A key with nothing after "=" is refused too, and
// the message quotes the value as ''.
INSTANTIATE_TEST_SUITE_P(
    Lines, BadLineTest,
    ::testing::Values(BadLine{"colour = red", "unknown key 'colour'"},
                      BadLine{"part = VRK9999", "unknown part 'VRK9999'"},
                      BadLine{"revision = 256", "revision must be 0 to 255, not '256'"},
                      BadLine{"revision = ten", "revision must be 0 to 255, not 'ten'"},
                      BadLine{"idcode_version = 16", "idcode_version must be 0 to 15"},
                      BadLine{"idcode = 0x100000000", "idcode must be a 32-bit number"},
                      BadLine{"sram_size = 3", "sram_size must be a multiple of 4"},
                      BadLine{"sram_size = 0x100004", "sram_size must be a multiple of 4"},
                      BadLine{"faults = melting", "unknown fault in 'melting'"},
                      BadLine{"erase_cycles = -1", "erase_cycles must be a 64-bit number"},
                      BadLine{"faults_after_tck = soon",
                              "faults_after_tck must be a 64-bit number"},
                      BadLine{"just words", "expected key = value"},
                      BadLine{"keyword =", "keyword must be a 32-bit number, not ''"}));

// The board file and the image are named after the process id. TearDown unsets VRKSIM_BOARD and
// deletes both files, so the next test starts without a board file.
class EnvironmentTest : public ::testing::Test {
protected:
    // Per process: test binaries of several build folders may run at the same time.
    std::string path = ::testing::TempDir() + "vrksim_board_" + std::to_string(::getpid()) + ".txt";
    std::string image =
        ::testing::TempDir() + "vrksim_image_" + std::to_string(::getpid()) + ".bin";
    void TearDown() override {
        unsetenv("VRKSIM_BOARD");
        std::remove(path.c_str());
        std::remove(image.c_str());
    }
    void WriteFile(const std::string& file, const std::string& text) {
        // The temporary stream is flushed and closed at the end of this statement, before the
        // variable is set and before any board reads the file.
        std::ofstream(file, std::ios::binary) << text;
        // The variable always names `path`, whatever `file` was written.
        setenv("VRKSIM_BOARD", path.c_str(), 1);
    }
};

// Without the variable, the default part gives 2 MiB of flash and 64 KiB of SRAM, the same as the
// 0x8124 row of the geometry table.
TEST_F(EnvironmentTest, NoVariableGivesTheDefaultBoard) {
    unsetenv("VRKSIM_BOARD");
    vrksim::Board board;
    EXPECT_TRUE(board.ResetFromEnvironment());
    EXPECT_EQ(board.FlashSize(), 0x200000u);
    EXPECT_EQ(board.SramSize(), 0x10000u);
}

// Part 8136 gives 3 MiB of flash and 128 KiB of SRAM. The 4-byte image goes to flash address 0,
// and the fifth byte reads 0xFF, so flash past the image keeps that value.
TEST_F(EnvironmentTest, FileChoosesPartAndLoadsTheImage) {
    std::ofstream(image, std::ios::binary) << "ABCD";
    WriteFile(path, "part = 8136\nflash_image = " + image + "\n");
    vrksim::Board board;
    std::string error;
    ASSERT_TRUE(board.ResetFromEnvironment(&error)) << error;
    EXPECT_EQ(board.FlashSize(), 0x300000u);
    EXPECT_EQ(board.SramSize(), 0x20000u);
    std::vector<std::uint8_t> bytes(5);
    ASSERT_TRUE(board.ReadMemory(0, bytes));
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{'A', 'B', 'C', 'D', 0xFF}));
}

// Each failure below leaves part 0x8124 in place, even though the file asks for 8131 or 8113. A
// refused file is not applied in part.
TEST_F(EnvironmentTest, BadFilesFallBackToTheDefaultWithAClearError) {
    vrksim::Board board;
    std::string error;
    setenv("VRKSIM_BOARD", (path + ".missing").c_str(), 1);
    EXPECT_FALSE(board.ResetFromEnvironment(&error));
    EXPECT_NE(error.find("cannot read board file"), std::string::npos) << error;
    EXPECT_EQ(board.Config().partNumber, 0x8124);

    WriteFile(path, "part = 8131\nspeed = fast\n");
    EXPECT_FALSE(board.ResetFromEnvironment(&error));
    EXPECT_NE(error.find("speed = fast"), std::string::npos) << error;
    EXPECT_EQ(board.Config().partNumber, 0x8124);

    WriteFile(path, "part = 8131\nflash_image = " + image + ".missing\n");
    EXPECT_FALSE(board.ResetFromEnvironment(&error));
    EXPECT_NE(error.find("cannot read flash image"), std::string::npos) << error;

    // 0xC0001 bytes is one more than the 0xC0000 of VRK8113's flash, according to the geometry
    // table.
    std::ofstream(image, std::ios::binary) << std::string(0xC0001, 'x');
    WriteFile(path, "part = 8113\nflash_image = " + image + "\n");
    EXPECT_FALSE(board.ResetFromEnvironment(&error));
    EXPECT_NE(error.find("larger than the flash"), std::string::npos) << error;
}

// A directory named as the board file, or as the flash image, is reported as a read error, and the
// board keeps the default part.
TEST_F(EnvironmentTest, ADirectoryForAFileIsAnErrorNotACrash) {
    vrksim::Board board;
    std::string error;
    setenv("VRKSIM_BOARD", ::testing::TempDir().c_str(), 1);
    EXPECT_FALSE(board.ResetFromEnvironment(&error));
    EXPECT_NE(error.find("cannot read board file"), std::string::npos) << error;

    WriteFile(path, "part = 8131\nflash_image = " + ::testing::TempDir() + "\n");
    EXPECT_FALSE(board.ResetFromEnvironment(&error));
    EXPECT_NE(error.find("cannot read flash image"), std::string::npos) << error;
    EXPECT_EQ(board.Config().partNumber, 0x8124);
}

// Files that are no regular file, or too large for any part, are refused before anything is
// read: no wait for a FIFO's writer, no allocation of a device's endless contents.
class FileKindTest : public EnvironmentTest {
protected:
    // One FIFO per process. If SetUp's ASSERT fails, the test stops before any case runs. TearDown
    // removes the FIFO and then runs the base TearDown, so the environment variable and the files
    // are cleared as well.
    std::string fifo = ::testing::TempDir() + "vrksim_fifo_" + std::to_string(::getpid());
    void SetUp() override { ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0); }
    void TearDown() override {
        std::remove(fifo.c_str());
        EnvironmentTest::TearDown();
    }
    // A file of `size` bytes that takes no room (a hole).
    void MakeSparse(const std::string& file, off_t size) {
        // The file is created empty and then grown with truncate, so even the 1 TiB file below
        // takes almost no disk space.
        std::ofstream(file, std::ios::binary).close();
        ASSERT_EQ(::truncate(file.c_str(), size), 0);
    }
    // Points the variable at the given file and expects a refusal that leaves the default part and
    // no flash image. It returns the message so the caller can check its wording.
    std::string Refused(const std::string& boardFile) {
        setenv("VRKSIM_BOARD", boardFile.c_str(), 1);
        vrksim::Board board;
        std::string error;
        EXPECT_FALSE(board.ResetFromEnvironment(&error));
        EXPECT_EQ(board.Config().partNumber, 0x8124);
        EXPECT_TRUE(board.Config().flashImage.empty());
        return error;
    }
};

TEST_F(FileKindTest, BoardFileThatIsNoRegularFile) {
    for (const std::string& file : {std::string("/dev/zero"), fifo}) {
        const std::string error = Refused(file);
        EXPECT_NE(error.find("cannot read board file '" + file + "': not a regular file"),
                  std::string::npos)
            << error;
    }
}

TEST_F(FileKindTest, FlashImageThatIsNoRegularFile) {
    const std::string link = image + ".link";
    // The link leads to /dev/zero. Refusing it as "not a regular file" shows that the kind check
    // follows the link rather than looking at the link itself.
    ASSERT_EQ(::symlink("/dev/zero", link.c_str()), 0);
    for (const std::string& file : {std::string("/dev/zero"), fifo, link}) {
        // The board file is rewritten for each candidate. The error quotes the image path exactly
        // as the file gives it.
        std::ofstream(path, std::ios::binary) << "part = 8136\nflash_image = " << file << "\n";
        const std::string error = Refused(path);
        EXPECT_NE(error.find("cannot read flash image '" + file + "': not a regular file"),
                  std::string::npos)
            << error;
    }
    std::remove(link.c_str());
}

TEST_F(FileKindTest, BoardFileLargerThanTheLargestFlash) {
    // 0x300001 is 3145729 bytes, one more than the 3145728 of VRK8136, the largest flash in the
    // geometry table.
    MakeSparse(path, 0x300001); // the largest part has 3 MiB
    const std::string error = Refused(path);
    EXPECT_NE(error.find("board file '" + path + "' is larger than 3145728 bytes"),
              std::string::npos)
        << error;

    // At exactly the limit the size check passes, so the limit is inclusive. The board still
    // fails, but the error comes from the file's content and does not mention size.
    MakeSparse(path, 0x300000); // as large as allowed: read, and holds no key (zeros)
    const std::string atLimit = Refused(path);
    EXPECT_EQ(atLimit.find("larger"), std::string::npos) << atLimit;
}

TEST_F(FileKindTest, HugeFlashImageIsRefusedBeforeReading) {
    // A 1 TiB image. The refusal has to rest on the size from the file's metadata, since reading
    // the file would mean allocating that much.
    MakeSparse(image, off_t{1} << 40);
    std::ofstream(path, std::ios::binary) << "part = 8136\nflash_image = " << image << "\n";
    const std::string error = Refused(path);
    EXPECT_NE(error.find("flash image '" + image + "' is larger than the flash (3145728 bytes)"),
              std::string::npos)
        << error;
}

// An image exactly as large as VRK8113's flash is accepted. Its last byte, at 0xBFFFF, reads 0,
// the image's own content, instead of the 0xFF that fills flash past an image. Setting `last` to
// 0xFF first means a read that wrote nothing would fail the check.
TEST_F(FileKindTest, FlashImageAsLargeAsTheFlashLoads) {
    MakeSparse(image, 0xC0000); // VRK8113: 768 KiB, zeros
    std::ofstream(path, std::ios::binary) << "part = 8113\nflash_image = " << image << "\n";
    setenv("VRKSIM_BOARD", path.c_str(), 1);
    vrksim::Board board;
    std::string error;
    ASSERT_TRUE(board.ResetFromEnvironment(&error)) << error;
    std::uint8_t last = 0xFF;
    ASSERT_TRUE(board.ReadMemory(0xBFFFF, {&last, 1}));
    EXPECT_EQ(last, 0);
}

// The expected geometry of one part and revision. shadowStart is the first readable address above
// the main flash; the addresses between the end of flash and shadowStart cannot be read.
struct Geometry {
    std::uint16_t part;
    std::uint8_t revision;
    std::uint32_t flash;
    std::uint32_t sram;
    std::uint32_t shadowStart;
};
// unsigned{} keeps the uint8_t revision from printing as a character, and std::dec undoes the
// std::hex used for the part.
void PrintTo(const Geometry& c, std::ostream* os) {
    *os << "VRK" << std::hex << c.part << " rev " << std::dec << unsigned{c.revision};
}

class GeometryTest : public ::testing::TestWithParam<Geometry> {};

// Reset takes the configuration directly, with no file and no environment variable. Only part and
// revision are set here; the rest of BoardConfig stays at its defaults.
TEST_P(GeometryTest, FlashSramAndShadowRowPerPart) {
    BoardConfig config;
    config.partNumber = GetParam().part;
    config.revision = GetParam().revision;
    vrksim::Board board;
    board.Reset(config);
    EXPECT_EQ(board.FlashSize(), GetParam().flash);
    EXPECT_EQ(board.SramSize(), GetParam().sram);
    std::uint8_t byte = 0;
    // The shadow row starts readable exactly at shadowStart, and the byte just before it is not.
    EXPECT_TRUE(board.ReadMemory(GetParam().shadowStart, {&byte, 1}));
    EXPECT_FALSE(board.ReadMemory(GetParam().shadowStart - 1, {&byte, 1}));
    // The address equal to the flash size is the first one past the main flash.
    EXPECT_FALSE(board.ReadMemory(GetParam().flash, {&byte, 1}));
    // SRAM is mapped at 0x40000000. Its last byte reads and the next byte does not, for example
    // 0x4000FFFF and 0x40010000 for 64 KiB.
    EXPECT_TRUE(board.ReadMemory(0x40000000 + GetParam().sram - 1, {&byte, 1}));
    EXPECT_FALSE(board.ReadMemory(0x40000000 + GetParam().sram, {&byte, 1}));
}

// VRK8137 gets 0x14000 of SRAM at revision 0x10 but 0x10000 at revision 0, so revision alone
// changes the SRAM size. VRK8112, 8113 and 8114 have their shadow row at 0xFF8000; the others have
// it at 0xFFFC00.
INSTANTIATE_TEST_SUITE_P(Parts, GeometryTest,
                         ::testing::Values(Geometry{0x8124, 0, 0x200000, 0x10000, 0xFFFC00},
                                           Geometry{0x8123, 0, 0x180000, 0x10000, 0xFFFC00},
                                           Geometry{0x8114, 0, 0x100000, 0x10000, 0xFF8000},
                                           Geometry{0x8135, 0, 0x200000, 0x10000, 0xFFFC00},
                                           Geometry{0x8137, 0, 0x200000, 0x10000, 0xFFFC00},
                                           Geometry{0x8137, 0x10, 0x200000, 0x14000, 0xFFFC00},
                                           Geometry{0x8136, 0, 0x300000, 0x20000, 0xFFFC00},
                                           Geometry{0x8112, 0, 0x100000, 0xC000, 0xFF8000},
                                           Geometry{0x8113, 0, 0xC0000, 0xC000, 0xFF8000},
                                           Geometry{0x8131, 0, 0x100000, 0x30000, 0xFFFC00}));

} // namespace
