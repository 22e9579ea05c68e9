#include "platform/file.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/nonregular_files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/file.h>
#include <tuple>
#include <unistd.h>
#include <vector>

// This test binary's flock: the C library's, unless a test makes it answer as a file system
// without the lock does. A read-only opener can then be refused the exclusive lock (EBADF,
// as on a network file system where flock needs write access), or every lock (ENOLCK).
namespace {
enum class LockRule { Real, NoExclusiveForReaders, NoLocks };
std::atomic<LockRule> g_lockRule{LockRule::Real};

class LockRuleScope {
public:
    explicit LockRuleScope(LockRule rule) { g_lockRule = rule; }
    ~LockRuleScope() { g_lockRule = LockRule::Real; }
    LockRuleScope(const LockRuleScope&) = delete;
    LockRuleScope& operator=(const LockRuleScope&) = delete;
};
} // namespace

extern "C" int flock(int fd, int operation) noexcept {
    using Flock = int (*)(int, int);
    static const auto real = reinterpret_cast<Flock>(::dlsym(RTLD_NEXT, "flock"));
    const bool readOnly = (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY;
    switch (g_lockRule.load()) {
    case LockRule::NoExclusiveForReaders:
        if ((operation & LOCK_EX) != 0 && readOnly) {
            errno = EBADF;
            return -1;
        }
        break;
    case LockRule::NoLocks:
        if ((operation & LOCK_UN) == 0) {
            errno = ENOLCK;
            return -1;
        }
        break;
    case LockRule::Real:
        break;
    }
    return real(fd, operation);
}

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

// ---- replacing a file's contents whole or not at all ----

class ReplaceTest : public FileTest {
protected:
    std::string Read(const char* name) const {
        std::ifstream in(Path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The names in the test's folder: a new file left behind would show here.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(ReplaceTest, ReplacesTheWholeContentsAndKeepsThePermissionBits) {
    std::ofstream(Path("a")) << "old content, longer than the new one";
    fs::permissions(Path("a"),
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(platform::ReplaceFileContents(Path("a"), "new\r\n"),
              platform::ReplaceResult::Replaced);
    EXPECT_EQ(Read("a"), "new\r\n");
    EXPECT_EQ(fs::status(Path("a")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(Names(), std::vector<std::string>{"a"});

    EXPECT_EQ(platform::ReplaceFileContents(Path("a"), ""), platform::ReplaceResult::Replaced);
    EXPECT_EQ(Read("a"), "");
}

TEST_F(ReplaceTest, CreatesAMissingFileAsAnOrdinaryCreateWould) {
    std::ofstream(Path("ordinary")) << "x";
    EXPECT_EQ(platform::ReplaceFileContents(Path("new"), "text"),
              platform::ReplaceResult::Replaced);
    EXPECT_EQ(Read("new"), "text");
    EXPECT_EQ(fs::status(Path("new")).permissions(), fs::status(Path("ordinary")).permissions());
    EXPECT_EQ(Names(), (std::vector<std::string>{"new", "ordinary"}));
}

TEST_F(ReplaceTest, ALinkStaysAndTheFileItNamesIsReplaced) {
    fs::create_directories(dir / "real");
    std::ofstream(Path("real/target")) << "old";
    fs::create_symlink("real/target", dir / "link");
    fs::create_symlink("link", dir / "second"); // a link to the link
    EXPECT_EQ(platform::ReplaceFileContents(Path("second"), "new"),
              platform::ReplaceResult::Replaced);
    EXPECT_TRUE(fs::is_symlink(dir / "second"));
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(Read("real/target"), "new");

    // A link to a file that does not exist yet creates that file, as an open would.
    fs::create_symlink("real/later", dir / "dangling");
    EXPECT_EQ(platform::ReplaceFileContents(Path("dangling"), "made"),
              platform::ReplaceResult::Replaced);
    EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
    EXPECT_EQ(Read("real/later"), "made");

    // A link that goes round in circles names no file.
    fs::create_symlink("round", dir / "round");
    EXPECT_EQ(platform::ReplaceFileContents(Path("round"), "x"),
              platform::ReplaceResult::NotOpened);
    EXPECT_TRUE(fs::is_symlink(dir / "round"));
}

TEST_F(ReplaceTest, AHeldFileAFolderAndAMissingFolderAreNotOpened) {
    std::ofstream(Path("held")) << "kept";
    {
        auto holder = platform::File::OpenAlways(Path("held"), false);
        ASSERT_TRUE(holder);
        EXPECT_EQ(platform::ReplaceFileContents(Path("held"), "new"),
                  platform::ReplaceResult::NotOpened);
    }
    EXPECT_EQ(Read("held"), "kept");
    fs::create_directories(dir / "folder");
    EXPECT_EQ(platform::ReplaceFileContents(Path("folder"), "new"),
              platform::ReplaceResult::NotOpened);
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    EXPECT_EQ(platform::ReplaceFileContents(Path("missing/a"), "new"),
              platform::ReplaceResult::NotOpened);
    EXPECT_EQ(Names(), (std::vector<std::string>{"folder", "held"}));
}

TEST_F(ReplaceTest, AWriteThatFailsLeavesTheOldFileWholeAndNothingBeside) {
    const std::string old = "old content that must survive\r\n" + std::string(100, 'o');
    std::ofstream(Path("a")) << old;
    const std::string text(200, 'n');
    {
        const testsupport::FileSizeLimit limit(64); // the new file cannot hold the text
        EXPECT_EQ(platform::ReplaceFileContents(Path("a"), text),
                  platform::ReplaceResult::NotWritten);
        EXPECT_EQ(platform::ReplaceFileContents(Path("b"), text),
                  platform::ReplaceResult::NotWritten);
    }
    EXPECT_EQ(Read("a"), old);
    EXPECT_EQ(Names(), std::vector<std::string>{"a"});
    // Once the text fits, the same call replaces the file.
    EXPECT_EQ(platform::ReplaceFileContents(Path("a"), text), platform::ReplaceResult::Replaced);
    EXPECT_EQ(Read("a"), text);
}

// ---- files that are no regular files ----

struct SpecialCase {
    const char* name;
    std::function<std::string(const std::string&)> make; // makes it at the path given
};

struct OpenCase {
    const char* name;
    std::function<bool(const std::string&)> opens;
};

void PrintTo(const SpecialCase& c, std::ostream* out) {
    *out << c.name;
}
void PrintTo(const OpenCase& c, std::ostream* out) {
    *out << c.name;
}

// A replacement that got past the open of the file there.
bool ReplaceOpens(const std::string& path) {
    return platform::ReplaceFileContents(path, "x") != platform::ReplaceResult::NotOpened;
}

class SpecialFileTest : public FileTest,
                        public ::testing::WithParamInterface<std::tuple<SpecialCase, OpenCase>> {};

TEST_P(SpecialFileTest, IsRefusedWithoutWaiting) {
    const auto& [special, open] = GetParam();
    const std::string path = special.make(Path("special"));
    bool opened = true;
    EXPECT_TRUE(testsupport::EndsPromptly([&] { opened = open.opens(path); }, {path}));
    EXPECT_FALSE(opened);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SpecialFileTest,
    ::testing::Combine(
        ::testing::Values(SpecialCase{"Fifo", testsupport::MakeFifo},
                          SpecialCase{"LinkToDevZero", testsupport::MakeLinkToZero}),
        ::testing::Values(
            OpenCase{"OpenExistingForRead",
                     [](const std::string& p) {
                         return platform::File::OpenExistingForRead(p).has_value();
                     }},
            OpenCase{"OpenAlways",
                     [](const std::string& p) {
                         return platform::File::OpenAlways(p, true).has_value();
                     }},
            OpenCase{
                "CreateTruncate",
                [](const std::string& p) { return platform::File::CreateTruncate(p).has_value(); }},
            OpenCase{"CopyFileOverFrom",
                     [](const std::string& p) { return platform::CopyFileOver(p, p + ".copy"); }},
            OpenCase{"ReplaceFileContents", ReplaceOpens},
            OpenCase{"FileSize",
                     [](const std::string& p) { return platform::FileSize(p).has_value(); }})),
    [](const auto& param) {
        return std::string(std::get<0>(param.param).name) + "_" + std::get<1>(param.param).name;
    });

// ---- the lock where the file system limits it ----

TEST_F(FileTest, ReadersTakeASharedLockWhereTheExclusiveOneNeedsWriteAccess) {
    std::ofstream(Path("a")) << "hello";
    const LockRuleScope rule(LockRule::NoExclusiveForReaders);

    auto first = platform::File::OpenExistingForRead(Path("a"));
    ASSERT_TRUE(first);
    std::uint8_t buf[16];
    EXPECT_EQ(first->Read(buf), 5u);
    // Readers share; a writer, who asks for the exclusive lock, is kept out until they go.
    EXPECT_TRUE(platform::File::OpenExistingForRead(Path("a")).has_value());
    EXPECT_FALSE(platform::File::OpenAlways(Path("a"), true).has_value());
    first->Close();
    auto writer = platform::File::OpenAlways(Path("a"), true);
    ASSERT_TRUE(writer);
    // An exclusive holder still keeps the readers out.
    EXPECT_FALSE(platform::File::OpenExistingForRead(Path("a")).has_value());
}

TEST_F(FileTest, ReadersOpenWithoutALockWhereThereIsNone) {
    std::ofstream(Path("a")) << "hello";
    const LockRuleScope rule(LockRule::NoLocks);

    auto reader = platform::File::OpenExistingForRead(Path("a"));
    ASSERT_TRUE(reader);
    std::uint8_t buf[16];
    EXPECT_EQ(reader->Read(buf), 5u);
    // Openers that write keep needing the lock.
    EXPECT_FALSE(platform::File::OpenAlways(Path("a"), true).has_value());
}
