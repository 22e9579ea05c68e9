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
#include <grp.h>
#include <gtest/gtest.h>
#include <iterator>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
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
        const testsupport::IgnoredSignal ignored(SIGXFSZ);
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

// ---- keeping the file what it was: renamed over where that keeps it, else written in place ----

// Two users and their groups for the tests that need someone else's file: the file's owner and
// another member of its group. Only the superuser can make such files; elsewhere those tests
// are skipped.
constexpr uid_t kOwner = 12345;
constexpr uid_t kMember = 34567;
constexpr gid_t kSharedGroup = 23456;

bool IsSuperuser() {
    return ::geteuid() == 0;
}

// Runs work in a child process and returns its report, for what must run as another user or
// in a mount namespace of its own; a child that could not run reports why.
std::string InChild(const std::function<std::string()>& work) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child < 0)
        return "no child";
    if (child == 0) {
        ::close(pipeFds[0]);
        const std::string report = work();
        std::size_t sent = 0;
        while (sent < report.size()) {
            const ssize_t n = ::write(pipeFds[1], report.data() + sent, report.size() - sent);
            if (n <= 0)
                break;
            sent += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string report;
    char buffer[256];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child ended abnormally";
    return report;
}

// work run as uid with the primary group gid and the shared group besides.
std::string AsUser(uid_t uid, gid_t gid, const std::function<std::string()>& work) {
    return InChild([&]() -> std::string {
        const gid_t groups[] = {kSharedGroup};
        if (::setgroups(1, groups) != 0 || ::setresgid(gid, gid, gid) != 0 ||
            ::setresuid(uid, uid, uid) != 0)
            return "could not become the user";
        return work();
    });
}

// The result of a replacement as a word, for reports from a child.
std::string Word(platform::ReplaceResult result) {
    switch (result) {
    case platform::ReplaceResult::Replaced:
        return "Replaced";
    case platform::ReplaceResult::NotOpened:
        return "NotOpened";
    case platform::ReplaceResult::NotWritten:
        return "NotWritten";
    }
    return "?";
}

struct stat StatOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

class KeepTest : public ReplaceTest {
protected:
    // A file with the given text, owner, group and mode.
    void Make(const char* name, const std::string& text, uid_t uid, gid_t gid, mode_t mode) {
        std::ofstream(Path(name)) << text;
        ASSERT_EQ(::chown(Path(name).c_str(), uid, gid), 0);
        ASSERT_EQ(::chmod(Path(name).c_str(), mode), 0);
    }
    // Owner, group, mode bits and link count of a file, as one comparable value.
    std::tuple<uid_t, gid_t, mode_t, nlink_t> What(const char* name) const {
        const struct stat st = StatOf(Path(name));
        return {st.st_uid, st.st_gid, st.st_mode & 07777, st.st_nlink};
    }
    ino_t Inode(const char* name) const { return StatOf(Path(name)).st_ino; }
};

TEST_F(KeepTest, AFileTheSaverMayGiveAwayIsRenamedOverWithItsOwnerGroupAndMode) {
    if (!IsSuperuser())
        GTEST_SKIP() << "only the superuser can give a file to another user";
    Make("list.txt", "old list\r\n", kOwner, kSharedGroup, 0660);
    const auto before = What("list.txt");
    const ino_t inode = Inode("list.txt");
    EXPECT_EQ(platform::ReplaceFileContents(Path("list.txt"), "new list\r\n"),
              platform::ReplaceResult::Replaced);
    EXPECT_EQ(Read("list.txt"), "new list\r\n");
    EXPECT_EQ(What("list.txt"), before);
    EXPECT_NE(Inode("list.txt"), inode) << "a new file took the name";
    EXPECT_EQ(Names(), std::vector<std::string>{"list.txt"});
}

TEST_F(KeepTest, AGroupSharedFileSavedByAnotherMemberStaysTheOwnersAndIsWrittenInPlace) {
    if (!IsSuperuser())
        GTEST_SKIP() << "only the superuser can make a file of another user's and save as a third";
    fs::permissions(dir, fs::perms::all); // the folder takes new files: only the owner matters
    Make("list.txt", "the owner's list, longer than the new one\r\n", kOwner, kSharedGroup, 0660);
    const auto before = What("list.txt");
    const ino_t inode = Inode("list.txt");
    const std::string text = "saved by another member of the group\r\n";
    EXPECT_EQ(AsUser(kMember, kMember,
                     [&] { return Word(platform::ReplaceFileContents(Path("list.txt"), text)); }),
              "Replaced");
    EXPECT_EQ(Read("list.txt"), text);
    EXPECT_EQ(What("list.txt"), before);
    EXPECT_EQ(Inode("list.txt"), inode);
    EXPECT_EQ(Names(), std::vector<std::string>{"list.txt"});
}

TEST_F(KeepTest, EveryNameOfAHardLinkedFileShowsTheNewText) {
    std::ofstream(Path("a")) << "old text, longer than the new one";
    fs::create_hard_link(dir / "a", dir / "b");
    EXPECT_EQ(platform::ReplaceFileContents(Path("a"), "new"), platform::ReplaceResult::Replaced);
    EXPECT_EQ(Read("a"), "new");
    EXPECT_EQ(Read("b"), "new");
    EXPECT_EQ(Inode("a"), Inode("b"));
    EXPECT_EQ(std::get<3>(What("a")), 2u);
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b"}));

    // And a longer text.
    const std::string longer(10000, 'L');
    EXPECT_EQ(platform::ReplaceFileContents(Path("b"), longer), platform::ReplaceResult::Replaced);
    EXPECT_EQ(Read("a"), longer);
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b"}));
}

// A folder that takes no new file (read-only) or lets no one but the owner rename another's
// file (sticky, such as /tmp): a file the saver may write is written in place.
struct FolderCase {
    const char* name;
    fs::perms folder;
    uid_t fileOwner; // 0: the saver's own (the superuser saves as nobody)
};

void PrintTo(const FolderCase& c, std::ostream* out) {
    *out << c.name;
}

class FolderTest : public KeepTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(FolderTest, AWritableFileIsWrittenInPlace) {
    constexpr uid_t kNobody = 65534;
    const FolderCase& c = GetParam();
    if (!IsSuperuser() && c.fileOwner != 0)
        GTEST_SKIP() << "only the superuser can make a file of another user's";
    const uid_t saver = IsSuperuser() ? kNobody : ::geteuid();
    Make("list.txt", "old list\r\n", c.fileOwner != 0 ? c.fileOwner : saver,
         IsSuperuser() ? kSharedGroup : ::getegid(), 0666);
    const auto before = What("list.txt");
    fs::permissions(dir, c.folder);
    const auto save = [&] { return Word(platform::ReplaceFileContents(Path("list.txt"), "new")); };
    const std::string result = IsSuperuser() ? AsUser(saver, saver, save) : save();
    fs::permissions(dir, fs::perms::owner_all);
    EXPECT_EQ(result, "Replaced");
    EXPECT_EQ(Read("list.txt"), "new");
    EXPECT_EQ(What("list.txt"), before);
    EXPECT_EQ(Names(), std::vector<std::string>{"list.txt"});
}

INSTANTIATE_TEST_SUITE_P(
    Folders, FolderTest,
    ::testing::Values(
        FolderCase{"ReadOnly",
                   fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                       fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec,
                   0},
        FolderCase{"StickyWithAnotherUsersFile", fs::perms::all | fs::perms::sticky_bit, kOwner}),
    [](const auto& param) { return std::string(param.param.name); });

// A write that cannot be completed, on either path: the old file whole under every name, and
// nothing left beside it.
struct FailedWriteCase {
    const char* name;
    bool linked;       // a second name, so that the file is written in place
    std::size_t old;   // bytes of the old file
    std::size_t text;  // bytes of the new text
    std::size_t limit; // the file-size limit
};

void PrintTo(const FailedWriteCase& c, std::ostream* out) {
    *out << c.name;
}

class FailedWriteTest : public KeepTest, public ::testing::WithParamInterface<FailedWriteCase> {};

TEST_P(FailedWriteTest, AFileSizeLimitLeavesTheOldFileWhole) {
    const FailedWriteCase& c = GetParam();
    const std::string old(c.old, 'o');
    std::ofstream(Path("a")) << old;
    if (c.linked)
        fs::create_hard_link(dir / "a", dir / "b");
    const std::vector<std::string> names = Names();
    const ino_t inode = Inode("a");
    {
        const testsupport::IgnoredSignal ignored(SIGXFSZ);
        const testsupport::FileSizeLimit limit(c.limit);
        EXPECT_EQ(platform::ReplaceFileContents(Path("a"), std::string(c.text, 'n')),
                  platform::ReplaceResult::NotWritten);
    }
    EXPECT_EQ(Read("a"), old);
    if (c.linked) {
        EXPECT_EQ(Read("b"), old);
    }
    EXPECT_EQ(Inode("a"), inode);
    EXPECT_EQ(Names(), names);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, FailedWriteTest,
    ::testing::Values(
        // The new file beside comes up short at the limit.
        FailedWriteCase{"RenamedLimitBetweenOldAndNew", false, 100, 300, 200},
        FailedWriteCase{"RenamedOldAlreadyPastTheLimit", false, 300, 250, 200},
        // In place the limit is found before the first byte: the reservation would pass the
        // limit, or (the old file already past it) the write would stop part-way at it.
        FailedWriteCase{"InPlaceLimitBetweenOldAndNew", true, 100, 300, 200},
        FailedWriteCase{"InPlaceOldAlreadyPastTheLimit", true, 300, 250, 200}),
    [](const auto& param) { return std::string(param.param.name); });

// A full disk: a small file system of its own (tmpfs in a mount namespace of a child), with
// one page left. The new file beside comes up short; in place, the reservation finds that
// the new length does not fit, and without it the write would stop part-way.
class FullDiskTest : public KeepTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FullDiskTest, LeavesTheOldFileWhole) {
    const bool linked = GetParam(); // a second name, so that the file is written in place
    if (!IsSuperuser())
        GTEST_SKIP() << "only the superuser can mount a small file system";
    const std::string folder = dir.string();
    const std::string report = InChild([&]() -> std::string {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0)
            return "skip";
        const std::string old(3000, 'o'); // one page
        std::ofstream(folder + "/a") << old;
        if (linked)
            ::link((folder + "/a").c_str(), (folder + "/b").c_str());
        {
            // Fill the rest, then give one page back.
            std::ofstream filler(folder + "/filler", std::ios::binary);
            const std::string page(4096, 'f');
            for (int i = 0; i < 64 && filler.write(page.data(), page.size()); ++i) {
            }
        }
        const auto full = fs::file_size(folder + "/filler");
        fs::resize_file(folder + "/filler", full >= 4096 ? full - 4096 : 0);
        const std::vector<std::string> names = Names();
        const std::string result =
            Word(platform::ReplaceFileContents(folder + "/a", std::string(10000, 'n')));
        std::string found = result;
        if (Read("a") != old)
            found += ", the old file changed";
        if (linked && Read("b") != old)
            found += ", its other name changed";
        if (Names() != names)
            found += ", something was left beside it";
        return found;
    });
    if (report == "skip")
        GTEST_SKIP() << "no small file system could be mounted here";
    EXPECT_EQ(report, "NotWritten");
}

INSTANTIATE_TEST_SUITE_P(Paths, FullDiskTest, ::testing::Bool(),
                         [](const auto& param) { return param.param ? "InPlace" : "Renamed"; });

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
