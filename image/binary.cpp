#include "image/binary.h"

#include "platform/file.h"
#include "platform/msgbox.h"

#include <algorithm>
#include <optional>
#include <span>

namespace {

constexpr const char* kOpenFailed = "Error opening binary file!";
constexpr const char* kTooLarge =
    "The binary file is larger than the programmer's 4 MiB buffer. Terminating...";
constexpr std::uint8_t kErasedByte = 0xFF;

// Reads up to destination.size() bytes; returns how many arrived before the end of the file
// or a failed read.
std::size_t ReadUpTo(platform::File& file, std::span<std::uint8_t> destination) {
    std::size_t stored = 0;
    while (stored < destination.size()) {
        const std::optional<std::size_t> got = file.Read(destination.subspan(stored));
        if (!got || *got == 0)
            break;
        stored += *got;
    }
    return stored;
}

} // namespace

CBinaryImage::CBinaryImage()
    : m_pbBuffer(std::make_unique_for_overwrite<std::uint8_t[]>(kBufferSize)) {
    m_pbWrite = m_pbBuffer.get();
}

CBinaryImage::~CBinaryImage() = default;

bool CBinaryImage::Load(const std::string& path) {
    const std::optional<std::uint64_t> length = platform::FileSize(path);
    std::optional<platform::File> file;
    if (length)
        file = platform::File::OpenExistingForRead(path);
    if (!file) {
        platform::WarningBox(kOpenFailed);
        return false;
    }
    const auto room = static_cast<std::size_t>(m_pbBuffer.get() + kBufferSize - m_pbWrite);
    if (*length > room) {
        platform::WarningBox(kTooLarge);
        return false;
    }

    // Exactly the measured length is stored; should the file deliver less (a read error or a
    // file that shrank), the rest reads as erased flash.
    const std::span<std::uint8_t> destination(m_pbWrite, static_cast<std::size_t>(*length));
    const std::size_t stored = ReadUpTo(*file, destination);
    std::fill(destination.begin() + static_cast<std::ptrdiff_t>(stored), destination.end(),
              kErasedByte);
    m_pbWrite += destination.size();

    m_pBlock = new CBinaryBlock;
    m_pBlock->m_pbData = m_pbBuffer.get();
    m_pBlock->m_dwLength = static_cast<std::uint32_t>(destination.size());
    return true;
}
