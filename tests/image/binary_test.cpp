/*
 * Tests CBinaryImage::Load on files of different sizes and kinds, checking the one block it
 * returns, the write pointer into its buffer and the warning boxes it records. Each test gets its
 * own temp folder, box recorder and image through the fixture. Success cases expect no boxes, a
 * block at the buffer start that covers the file's measured length, and a file that can be opened
 * again. Failure cases expect exactly one warning and no block.
 */
#include "image/binary.h"
#include "image_test_support.h"
#include "platform/file.h"
#include "tests/support/nonregular_files.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace {

using imagetest::Bytes;

// The exact warning texts, which SingleWarning compares against the single box the recorder
// caught.
constexpr const char* kOpenFailed = "Error opening binary file!";
constexpr const char* kTooLarge =
    "The binary file is larger than the programmer's 4 MiB buffer. Terminating...";

class BinaryImageTest : public ::testing::Test {
protected:
    // Loads path into m_image; the block, when there is one, is the test's to delete.
    bool Load(const std::string& path) {
        const bool ok = m_image->Load(path);
        // The block is taken after every Load, failed ones too, so anything the image left behind
        // is freed; failure tests expect it to be null.
        m_block.reset(m_image->m_pBlock);
        return ok;
    }

    imagetest::TempDir m_dir;
    testsupport::BoxRecorder m_recorder;
    std::unique_ptr<CBinaryImage> m_image = std::make_unique<CBinaryImage>();
    std::unique_ptr<CBinaryBlock> m_block;
};

struct SizeCase {
    const char* name;
    std::size_t length;
};

// Makes gtest print only the case name rather than the struct's raw bytes.
void PrintTo(const SizeCase& param, std::ostream* os) {
    *os << param.name;
}

class BinaryLoadSize : public BinaryImageTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(BinaryLoadSize, ReadsTheWholeFileIntoOneBlockAtTheBufferStart) {
    // A fixed stream, so every run and platform writes the same bytes.
    const Bytes content = imagetest::RandomBytes(21, GetParam().length);
    const std::string path = m_dir.Write("image.bin", content);

    ASSERT_TRUE(Load(path));

    EXPECT_TRUE(m_recorder.Boxes().empty());
    ASSERT_NE(m_block, nullptr);
    EXPECT_EQ(m_block->m_pbData, m_image->m_pbBuffer.get());
    EXPECT_EQ(m_block->m_dwLength, content.size());
    EXPECT_EQ(m_image->m_pbWrite, m_image->m_pbBuffer.get() + content.size());
    EXPECT_TRUE(std::equal(content.begin(), content.end(), m_block->m_pbData));
    // The file is closed again.
    EXPECT_TRUE(platform::File::OpenExistingForRead(path).has_value());
}

// Covers the empty file, one byte, a length well past one read, and exactly kBufferSize; one more
// byte than that is refused further down.
INSTANTIATE_TEST_SUITE_P(Lengths, BinaryLoadSize,
                         ::testing::Values(SizeCase{"Empty", 0}, SizeCase{"OneByte", 1},
                                           SizeCase{"SeveralReadChunks", 200'003},
                                           SizeCase{"ExactlyTheBuffer", CBinaryImage::kBufferSize}),
                         imagetest::CaseName());

TEST_F(BinaryImageTest, CallerSetsTheAddressesOfTheBlock) {
    ASSERT_TRUE(Load(m_dir.Write("one.bin", Bytes{0x42})));
    // Load fills only data and length, so the caller places the block: 0x4000 plus a length of 1
    // gives an end of 0x4001.
    m_block->m_dwStart = 0x4000;
    m_block->m_dwEnd = m_block->m_dwStart + m_block->m_dwLength;
    EXPECT_EQ(m_block->m_dwEnd, 0x4001u);
    EXPECT_EQ(m_block->m_pbData[0], 0x42);
}

TEST_F(BinaryImageTest, NameAndExtensionPlayNoPart) {
    // Load copies the bytes as they are, so S-record text in a .s19 file comes back as its raw
    // characters.
    const std::string text = "S1130100000102030405060708090A0B0C0D0E0FE3\nS9030000FC\n";
    ASSERT_TRUE(Load(m_dir.Write("looks-like.s19", text)));
    ASSERT_EQ(m_block->m_dwLength, text.size());
    EXPECT_TRUE(std::equal(text.begin(), text.end(), m_block->m_pbData));
}

TEST_F(BinaryImageTest, BytesTheFileDoesNotDeliverReadAsErasedFlash) {
    // A system attribute file measures one page but holds a few bytes: the read comes up short
    // of the measured length.
    const std::string path = "/sys/devices/system/cpu/online";
    const std::string content = imagetest::ReadText(path);
    const std::optional<std::uint64_t> measured = platform::FileSize(path);
    // This needs a file that reads shorter than its measured size, otherwise there is no short
    // read to check.
    if (!measured || content.empty() || *measured <= content.size())
        GTEST_SKIP() << path << " is missing or not shorter than its measured length here";

    ASSERT_TRUE(Load(path));

    EXPECT_TRUE(m_recorder.Boxes().empty());
    // The length is the measured size, not the bytes read: a 4-byte read of a file measured at
    // 4096 leaves 4092 bytes that must all be 0xFF.
    ASSERT_EQ(m_block->m_dwLength, *measured);
    EXPECT_EQ(m_image->m_pbWrite, m_image->m_pbBuffer.get() + *measured);
    EXPECT_TRUE(std::equal(content.begin(), content.end(), m_block->m_pbData));
    const std::span<const std::uint8_t> rest(m_block->m_pbData + content.size(),
                                             m_block->m_pbData + m_block->m_dwLength);
    EXPECT_TRUE(std::all_of(rest.begin(), rest.end(), [](std::uint8_t b) { return b == 0xFF; }));
}

// The Fill dialog's use: no Load, a block of the user's own around its pattern buffer. The image
// leaves the block alone when it is destroyed; the user deletes it afterwards.
TEST_F(BinaryImageTest, FillPatternBlockBelongsToTheUser) {
    // Before any Load there is no block and the write pointer sits at the buffer start.
    EXPECT_EQ(m_image->m_pBlock, nullptr);
    EXPECT_EQ(m_image->m_pbWrite, m_image->m_pbBuffer.get());

    Bytes pattern(64, 0x5A);
    auto block = std::make_unique<CBinaryBlock>();
    block->m_pbData = pattern.data();
    block->m_dwStart = 0x1000;
    block->m_dwEnd = 0x1040;
    block->m_dwLength = static_cast<std::uint32_t>(pattern.size());
    m_image->m_pBlock = block.get();

    // The image is destroyed before the block, which must still hold its fields; the unique_ptr
    // frees it afterwards.
    m_image.reset();

    EXPECT_EQ(block->m_pbData, pattern.data());
    EXPECT_EQ(block->m_dwLength, 64u);
}

TEST_F(BinaryImageTest, FileLargerThanTheBufferIsRefused) {
    const std::string path =
        m_dir.Write("big.bin", imagetest::RandomBytes(22, CBinaryImage::kBufferSize + 1));

    // kBufferSize + 1 bytes are refused, the write pointer stays put and the file is closed again.
    EXPECT_FALSE(Load(path));

    EXPECT_TRUE(m_recorder.SingleWarning(kTooLarge));
    EXPECT_EQ(m_block, nullptr);
    EXPECT_EQ(m_image->m_pbWrite, m_image->m_pbBuffer.get());
    EXPECT_TRUE(platform::File::OpenExistingForRead(path).has_value());
}

struct OpenFailureCase {
    const char* name;
    // Builds the path inside this test's own folder, so each case starts clean.
    std::string (*make)(const imagetest::TempDir& dir);
};

void PrintTo(const OpenFailureCase& param, std::ostream* os) {
    *os << param.name;
}

class BinaryOpenFailure : public BinaryImageTest,
                          public ::testing::WithParamInterface<OpenFailureCase> {};

TEST_P(BinaryOpenFailure, ShowsOpenErrorAndLeavesNoBlock) {
    const std::string path = GetParam().make(m_dir);
    bool loaded = true;
    // loaded starts true, so if Load hangs on the fifo or on the endless zero device, the
    // EXPECT_FALSE below fails as well.
    EXPECT_TRUE(testsupport::EndsPromptly([&] { loaded = Load(path); }, {path}));
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(m_recorder.SingleWarning(kOpenFailed));
    EXPECT_EQ(m_block, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, BinaryOpenFailure,
    ::testing::Values(
        OpenFailureCase{"MissingFile",
                        [](const imagetest::TempDir& dir) { return dir.File("missing.bin"); }},
        OpenFailureCase{"Folder", [](const imagetest::TempDir& dir) { return dir.File(""); }},
        OpenFailureCase{"Fifo",
                        [](const imagetest::TempDir& dir) {
                            return testsupport::MakeFifo(dir.File("fifo.bin"));
                        }},
        OpenFailureCase{"LinkToDevZero",
                        [](const imagetest::TempDir& dir) {
                            return testsupport::MakeLinkToZero(dir.File("zero.bin"));
                        }}),
    imagetest::CaseName());

TEST_F(BinaryImageTest, FileHeldByAnotherOpenerIsNotOpened) {
    const std::string path = m_dir.Write("held.bin", Bytes{1, 2, 3});
    // The file stays open for the whole test, so Load has to fail with the open error.
    const auto holder = platform::File::OpenExistingForRead(path);
    ASSERT_TRUE(holder.has_value());

    EXPECT_FALSE(Load(path));
    EXPECT_TRUE(m_recorder.SingleWarning(kOpenFailed));
    EXPECT_EQ(m_block, nullptr);
}

} // namespace
