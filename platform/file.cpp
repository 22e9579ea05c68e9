#include "platform/file.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform {
namespace {

// Opens without waiting (opening a FIFO for reading would wait for a writer) and keeps the
// descriptor only for a regular file: a FIFO, a device or a folder is no file the program reads
// or writes (a FIFO's read waits for ever, /dev/zero never ends).
int OpenRegular(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// The advisory whole-file lock that stands for "no sharing". An opener that only reads and
// cannot have the exclusive lock for another reason than a holder (on a network file system
// flock becomes a lock that needs write access) takes a shared lock, which still keeps out
// exclusive holders, or none when the file system offers no lock at all.
bool Lock(int fd, bool readOnly) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return true;
    if (errno == EWOULDBLOCK || !readOnly)
        return false;
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0)
        return true;
    return errno != EWOULDBLOCK;
}

int OpenLocked(const std::string& path, int flags) {
    const int fd = OpenRegular(path, flags);
    if (fd < 0)
        return -1;
    if (!Lock(fd, (flags & O_ACCMODE) == O_RDONLY)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Writes everything or fails.
bool WriteAll(int fd, std::span<const std::uint8_t> data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data = data.subspan(static_cast<std::size_t>(n));
    }
    return true;
}

// Creates a file that did not exist yet in the folder of target, with mode less the umask;
// its name goes to name. -1 when none can be made there.
int CreateBeside(const std::string& target, mode_t mode, std::string& name) {
    constexpr int kAttempts = 100;
    const std::filesystem::path folder = std::filesystem::path(target).parent_path();
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        name = (folder /
                (".replace-" + std::to_string(::getpid()) + "-" + std::to_string(attempt) + "~"))
                   .string();
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// What a replacement writes: length bytes, which write puts out from the descriptor's
// position (true when all of them went out).
struct NewContents {
    std::uint64_t length;
    std::function<bool(int)> write;
};

// Writes the contents through fd, flushes and closes it; false when any of it failed.
bool WriteFlushClose(int fd, const NewContents& contents) {
    bool written = contents.write(fd);
    written = ::fsync(fd) == 0 && written;
    return ::close(fd) == 0 && written;
}

// A file that did not exist is written beside its name and renamed into place once whole, so
// that a failed write leaves nothing under the name. It gets mode less the umask, as an
// ordinary create would give it.
ReplaceResult CreateWhole(const std::string& target, mode_t mode, const NewContents& contents) {
    std::string temp;
    const int fd = CreateBeside(target, mode, temp);
    if (fd < 0)
        return ReplaceResult::NotOpened;
    if (WriteFlushClose(fd, contents) && ::rename(temp.c_str(), target.c_str()) == 0)
        return ReplaceResult::Replaced;
    ::unlink(temp.c_str());
    return ReplaceResult::NotWritten;
}

// Whether the file carries extended attributes (an access control list, a security label),
// which a new file would not have; a file system without them has none.
bool HasExtendedAttributes(int fd) {
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    return size > 0 || (size < 0 && errno != ENOTSUP);
}

// A new file beside target that is the old file's equal: its owner, group and permission
// bits. -1 when the folder takes no new file or the new one cannot be made equal (only the
// owner or the superuser may give a file away; only a member may give it a group).
int CreateEqualBeside(const std::string& target, const struct stat& old, std::string& temp) {
    const int fd = CreateBeside(target, S_IRUSR | S_IWUSR, temp);
    if (fd < 0)
        return -1;
    // Owner and group first: changing them clears the set-id bits, which the mode sets again.
    struct stat made {};
    if (::fchown(fd, old.st_uid, old.st_gid) == 0 && ::fchmod(fd, old.st_mode & 07777) == 0 &&
        ::fstat(fd, &made) == 0 && made.st_uid == old.st_uid && made.st_gid == old.st_gid &&
        (made.st_mode & 07777) == (old.st_mode & 07777))
        return fd;
    ::close(fd);
    ::unlink(temp.c_str());
    return -1;
}

// Writes the contents over the held file itself. The whole new length is reserved first and
// the file-size limit checked, so that a full disk or the limit is found before the first
// byte changes and the old file stays whole.
ReplaceResult WriteInPlace(int fd, const struct stat& old, const NewContents& contents) {
    rlimit limit{};
    if (contents.length > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) ||
        (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
         contents.length > limit.rlim_cur))
        return ReplaceResult::NotWritten;
    const auto length = static_cast<off_t>(contents.length);
    if (length > 0 && ::posix_fallocate(fd, 0, length) != 0) {
        // A reservation that failed part-way may have made the file longer: cut it back (were
        // that to fail as well, the old bytes would still all be there, followed by zeros).
        [[maybe_unused]] const int cut = ::ftruncate(fd, old.st_size);
        return ReplaceResult::NotWritten;
    }
    const bool written = ::lseek(fd, 0, SEEK_SET) == 0 && contents.write(fd) &&
                         ::ftruncate(fd, length) == 0 && ::fsync(fd) == 0;
    return written ? ReplaceResult::Replaced : ReplaceResult::NotWritten;
}

// Replaces the held file at target. A new file renamed over it only where that keeps the file
// what it was: it has no other name, a new file beside it can be made its equal, and the folder
// lets the new one take its name (a sticky folder may not). Otherwise it is written in place.
ReplaceResult ReplaceHeld(const std::string& target, int held, const struct stat& old,
                          const NewContents& contents) {
    if (old.st_nlink == 1 && !HasExtendedAttributes(held)) {
        std::string temp;
        if (const int fd = CreateEqualBeside(target, old, temp); fd >= 0) {
            if (!WriteFlushClose(fd, contents)) {
                ::unlink(temp.c_str());
                return ReplaceResult::NotWritten;
            }
            if (::rename(temp.c_str(), target.c_str()) == 0)
                return ReplaceResult::Replaced;
            ::unlink(temp.c_str());
        }
    }
    return WriteInPlace(held, old, contents);
}

// The file that path names once its symbolic links are followed (as an open would); a link
// that goes round in circles is left as it is, for the open to refuse.
std::string FollowLinks(const std::string& path) {
    constexpr int kMaxLinks = 40;
    std::filesystem::path current(path);
    for (int link = 0; link < kMaxLinks; ++link) {
        std::error_code error;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(current, error)))
            break;
        const std::filesystem::path next = std::filesystem::read_symlink(current, error);
        if (error)
            break;
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    return current.string();
}

} // namespace

File::File(File&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

File::~File() {
    Close();
}

std::optional<File> File::OpenExistingForRead(const std::string& path) {
    int fd = OpenLocked(path, O_RDONLY);
    if (fd < 0)
        return std::nullopt;
    return File(fd);
}

std::optional<File> File::OpenAlways(const std::string& path, bool /*hidden*/) {
    int fd = OpenLocked(path, O_RDWR | O_CREAT);
    if (fd < 0)
        return std::nullopt;
    return File(fd);
}

std::optional<File> File::CreateTruncate(const std::string& path) {
    int fd = OpenRegular(path, O_WRONLY | O_CREAT | O_TRUNC);
    if (fd < 0)
        return std::nullopt;
    return File(fd);
}

std::optional<std::size_t> File::Read(std::span<std::uint8_t> buffer) {
    if (m_fd < 0)
        return std::nullopt;
    for (;;) {
        ssize_t n = ::read(m_fd, buffer.data(), buffer.size());
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno != EINTR)
            return std::nullopt;
    }
}

bool File::Write(std::span<const std::uint8_t> data) {
    return m_fd >= 0 && WriteAll(m_fd, data);
}

bool File::Write(std::string_view text) {
    return Write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::optional<std::uint64_t> File::Size() const {
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

bool File::Seek(std::uint64_t offset) {
    return m_fd >= 0 && ::lseek(m_fd, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

std::optional<std::uint64_t> File::Tell() const {
    const off_t pos = m_fd < 0 ? -1 : ::lseek(m_fd, 0, SEEK_CUR);
    if (pos < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(pos);
}

bool File::SetEndOfFile() {
    if (m_fd < 0)
        return false;
    off_t pos = ::lseek(m_fd, 0, SEEK_CUR);
    return pos >= 0 && ::ftruncate(m_fd, pos) == 0;
}

bool File::Close() {
    if (m_fd < 0)
        return true;
    const bool closed = ::close(m_fd) == 0;
    m_fd = -1;
    return closed;
}

std::optional<std::uint64_t> FileSize(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

namespace {

// Replaces the contents of the file that path names (its links followed), creating it with
// mode (less the umask) when it is missing.
ReplaceResult Replace(const std::string& path, mode_t mode, const NewContents& contents) {
    const std::string target = FollowLinks(path);
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0)
        return errno == ENOENT ? CreateWhole(target, mode, contents) : ReplaceResult::NotOpened;
    // The file there must be one this program may write and nobody holds; it stays held until
    // it has been replaced.
    const int held = OpenLocked(target, O_WRONLY);
    if (held < 0)
        return ReplaceResult::NotOpened;
    ReplaceResult result = ReplaceResult::NotOpened;
    if (::fstat(held, &st) == 0)
        result = ReplaceHeld(target, held, st, contents);
    if (::close(held) != 0 && result == ReplaceResult::Replaced)
        result = ReplaceResult::NotWritten;
    return result;
}

} // namespace

bool CopyFileOver(const std::string& source, const std::string& destination) {
    const int in = OpenRegular(source, O_RDONLY);
    if (in < 0)
        return false;
    struct stat st {};
    if (::fstat(in, &st) != 0) {
        ::close(in);
        return false;
    }
    const auto length = static_cast<std::uint64_t>(st.st_size);
    // The whole source from its start, however often the replacement asks for it.
    const auto copy = [in, length](int out) {
        std::vector<std::uint8_t> buf(64 * 1024);
        std::uint64_t left = length;
        if (::lseek(in, 0, SEEK_SET) != 0)
            return false;
        while (left > 0) {
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(left, buf.size()));
            const ssize_t n = ::read(in, buf.data(), want);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0 || !WriteAll(out, std::span(buf).first(static_cast<std::size_t>(n))))
                return false;
            left -= static_cast<std::uint64_t>(n);
        }
        return true;
    };
    const ReplaceResult result = Replace(destination, 0644, {length, copy});
    ::close(in);
    return result == ReplaceResult::Replaced;
}

ReplaceResult ReplaceFileContents(const std::string& path, std::string_view text) {
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    return Replace(path, 0666, {bytes.size(), [bytes](int fd) { return WriteAll(fd, bytes); }});
}

bool DeleteFileAt(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

} // namespace platform
