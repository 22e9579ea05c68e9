#include "platform/file.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace fs = std::filesystem;

class FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("flasher_file_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Path(const char* name) const { return (dir / name).string(); }
    fs::path dir;
};

TEST_F(FileTest, OpenExistingForReadFailsForMissingFile) {
    EXPECT_FALSE(platform::File::OpenExistingForRead(Path("missing")).has_value());
}

TEST_F(FileTest, OpenExistingForReadRefusesAFolder) {
    fs::create_directories(dir / "folder");
    EXPECT_FALSE(platform::File::OpenExistingForRead(Path("folder")).has_value());
}

TEST_F(FileTest, ReadsWholeFileAndReportsEnd) {
    std::ofstream(Path("a")) << "hello";
    auto f = platform::File::OpenExistingForRead(Path("a"));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->Size(), 5u);
    std::uint8_t buf[16];
    EXPECT_EQ(f->Read(buf), 5u);
    EXPECT_EQ(f->Read(buf), 0u);
}

TEST_F(FileTest, SecondExclusiveOpenerIsRefused) {
    std::ofstream(Path("a")) << "x";
    auto first = platform::File::OpenAlways(Path("a"), true);
    ASSERT_TRUE(first);
    EXPECT_FALSE(platform::File::OpenExistingForRead(Path("a")).has_value());
    EXPECT_FALSE(platform::File::OpenAlways(Path("a"), true).has_value());
    first->Close();
    EXPECT_TRUE(platform::File::OpenExistingForRead(Path("a")).has_value());
}

TEST_F(FileTest, OpenAlwaysCreatesAndKeepsContent) {
    {
        auto f = platform::File::OpenAlways(Path("s"), true);
        ASSERT_TRUE(f);
        EXPECT_TRUE(f->Write("abcdef"));
    }
    auto f = platform::File::OpenAlways(Path("s"), true);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->Size(), 6u);
    ASSERT_TRUE(f->Seek(2));
    ASSERT_TRUE(f->SetEndOfFile());
    EXPECT_EQ(f->Size(), 2u);
}

TEST_F(FileTest, CopyFileOverReplacesDestination) {
    std::ofstream(Path("src")) << "new";
    std::ofstream(Path("dst")) << "old and longer";
    ASSERT_TRUE(platform::CopyFileOver(Path("src"), Path("dst")));
    EXPECT_EQ(platform::FileSize(Path("dst")), 3u);
    EXPECT_FALSE(platform::CopyFileOver(Path("nothing"), Path("dst")));
    EXPECT_EQ(platform::FileSize(Path("dst")), 3u);
}
