#include "platform/file.h"

#include <cerrno>
#include <fcntl.h>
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
    if (m_fd < 0)
        return false;
    while (!data.empty()) {
        ssize_t n = ::write(m_fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data = data.subspan(static_cast<std::size_t>(n));
    }
    return true;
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
    int in = OpenRegular(source, O_RDONLY);
    if (in < 0)
        return false;
    // Write beside the destination, then rename over it, so a failed copy never leaves a
    // half-written destination.
    std::string tmp = destination + ".copy~";
    int out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        ::close(in);
        return false;
    }
    std::vector<char> buf(64 * 1024);
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(in, buf.data(), buf.size());
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buf.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok)
            break;
    }
    ::close(in);
    ok = (::fsync(out) == 0) && ok;
    ok = (::close(out) == 0) && ok;
    if (!ok || ::rename(tmp.c_str(), destination.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

bool DeleteFileAt(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

} // namespace platform
