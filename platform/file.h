// Files as the tool uses them: exclusive opens, byte reads, size, and the calls the
// settings rewrite needs. "Exclusive" means no other opener that also asks for
// exclusivity (an advisory whole-file lock), the closest Linux has to a share mode of 0; an
// opener that only reads falls back to a shared lock, or none, where the file system gives
// readers no exclusive lock. Every open takes regular files only and never waits: a FIFO, a
// device or a folder is refused like a missing file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

class File {
public:
    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    ~File();

    // Opens an existing file for reading; fails when it is missing or another opener holds it.
    static std::optional<File> OpenExistingForRead(const std::string& path);
    // Opens for reading and writing, creating the file when missing (existing content stays);
    // hidden is honoured where the file system has such an attribute. Fails when held elsewhere.
    static std::optional<File> OpenAlways(const std::string& path, bool hidden);
    // Opens for writing and truncates (created when missing).
    static std::optional<File> CreateTruncate(const std::string& path);

    bool IsOpen() const { return m_fd >= 0; }
    // Bytes read, 0 at the end of the file, nullopt when the system read fails.
    std::optional<std::size_t> Read(std::span<std::uint8_t> buffer);
    // Writes everything or fails.
    bool Write(std::span<const std::uint8_t> data);
    bool Write(std::string_view text);
    std::optional<std::uint64_t> Size() const;
    bool Seek(std::uint64_t offset);
    // The current position, nullopt when there is none (not open).
    std::optional<std::uint64_t> Tell() const;
    // Cuts the file at the current position.
    bool SetEndOfFile();
    // False when the system reports that the file's data could not be kept.
    bool Close();

private:
    explicit File(int fd) : m_fd(fd) {}
    int m_fd = -1;
};

// Length of a file in bytes, nullopt when it cannot be measured.
std::optional<std::uint64_t> FileSize(const std::string& path);
bool FileExists(const std::string& path);
// Replaces the contents of destination with a copy of source's, as ReplaceFileContents does.
bool CopyFileOver(const std::string& source, const std::string& destination);

// How a replacement of a file's contents ended.
enum class ReplaceResult {
    Replaced,
    NotOpened,  // held by another opener, not writable, no regular file, or no room beside it
    NotWritten, // the text could not be written whole: the file is as it was
};
// Replaces the contents of the file at path with text, whole or not at all, and keeps the
// file what it was. A symbolic link is followed: the file it names is replaced and the link
// stays. A file that nobody may hold meanwhile (it is held for the whole replacement):
// - is replaced by a new file written beside it and renamed over it once written and closed
//   without an error, where that keeps the file as it was: it has one name, no extended
//   attributes, the new file takes its owner, group and permission bits, and the folder takes
//   the new file and lets it have the name;
// - is otherwise written in place, after the whole new length has been reserved and checked
//   against the file-size limit, so that a full disk or the limit leaves the old file whole;
//   then cut to the new length and flushed.
// A missing file is written beside its name and renamed into place once whole, with the mode
// an ordinary create gives.
ReplaceResult ReplaceFileContents(const std::string& path, std::string_view text);
bool DeleteFileAt(const std::string& path);
// The folder separator of this platform ('/' here).
inline constexpr char kPathSeparator = '/';

} // namespace platform
