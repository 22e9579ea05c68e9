#include "platform/file.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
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

// Writes a new file beside target through write and renames it over target once it has been
// written, flushed and closed without an error; otherwise the new file is removed and target
// stays as it was. The new file gets mode less the umask, or mode itself when exact.
ReplaceResult WriteBesideThenRename(const std::string& target, mode_t mode, bool exact,
                                    const std::function<bool(int)>& write) {
    std::string temp;
    const int fd = CreateBeside(target, mode, temp);
    if (fd < 0)
        return ReplaceResult::NotOpened;
    bool written = (!exact || ::fchmod(fd, mode) == 0) && write(fd);
    written = ::fsync(fd) == 0 && written;
    written = ::close(fd) == 0 && written;
    if (written && ::rename(temp.c_str(), target.c_str()) == 0)
        return ReplaceResult::Replaced;
    ::unlink(temp.c_str());
    return ReplaceResult::NotWritten;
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

bool CopyFileOver(const std::string& source, const std::string& destination) {
    const int in = OpenRegular(source, O_RDONLY);
    if (in < 0)
        return false;
    // Written beside the destination, then renamed over it, so a failed copy never leaves a
    // half-written destination.
    const ReplaceResult result =
        WriteBesideThenRename(destination, 0644, /*exact=*/false, [in](int out) {
            std::vector<std::uint8_t> buf(64 * 1024);
            for (;;) {
                const ssize_t n = ::read(in, buf.data(), buf.size());
                if (n == 0)
                    return true;
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0 || !WriteAll(out, std::span(buf).first(static_cast<std::size_t>(n))))
                    return false;
            }
        });
    ::close(in);
    return result == ReplaceResult::Replaced;
}

ReplaceResult ReplaceFileContents(const std::string& path, std::string_view text) {
    const std::string target = FollowLinks(path);
    mode_t mode = 0666;
    bool exact = false;
    int held = -1;
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        // The file there must be one this program may write and nobody holds; it stays held
        // until it has been replaced, and the new file keeps its permission bits.
        held = OpenLocked(target, O_WRONLY);
        if (held < 0)
            return ReplaceResult::NotOpened;
        mode = st.st_mode & 07777;
        exact = true;
    } else if (errno != ENOENT) {
        return ReplaceResult::NotOpened;
    }
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    const ReplaceResult result =
        WriteBesideThenRename(target, mode, exact, [bytes](int fd) { return WriteAll(fd, bytes); });
    if (held >= 0)
        ::close(held);
    return result;
}

bool DeleteFileAt(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

} // namespace platform
