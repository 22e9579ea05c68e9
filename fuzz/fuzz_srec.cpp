// Fuzzes the S-record reader: each input becomes the content of a file that CSrecData::Parse
// reads. Message boxes are answered silently. Besides the sanitizers, the block list must
// stay consistent whatever the input: every block lies inside the data buffer and its end is
// its start plus its length.
#include "image/srecdata.h"
#include "platform/file.h"
#include "platform/msgbox.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <unistd.h>

namespace {

// One scratch file per fuzzing process, removed when the process exits.
const std::string& ScratchPath() {
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/fuzz_srec-XXXXXX";
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) {
            std::perror("fuzz_srec: mkstemp");
            std::abort();
        }
        ::close(fd);
        return pattern;
    }();
    return path;
}

void RemoveScratch() {
    ::unlink(ScratchPath().c_str());
}

void CheckBlocks(const CSrecData& image) {
    const std::uint8_t* const begin = image.m_pbData.get();
    const std::uint8_t* const end = begin + CSrecData::kBufferSize;
    std::size_t total = 0;
    for (const auto& block : image.m_blocks) {
        if (block->m_pbData < begin || block->m_pbData > end ||
            block->m_dwLength > static_cast<std::size_t>(end - block->m_pbData) ||
            block->m_dwEnd != block->m_dwStart + block->m_dwLength)
            __builtin_trap();
        total += block->m_dwLength;
    }
    if (total > CSrecData::kBufferSize || image.m_blocks.size() > std::size_t(image.m_nBlocks))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    platform::SetMessageBoxPresenter(
        [](const platform::MessageBoxRequest&) { return platform::IDOK; });
    std::atexit(RemoveScratch);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        auto file = platform::File::CreateTruncate(ScratchPath());
        if (!file || !file->Write(std::span(data, size)))
            __builtin_trap();
    }
    CSrecData image;
    bool terminated = false;
    image.Parse(ScratchPath(), &terminated);
    CheckBlocks(image); // listed blocks stay consistent on success and failure alike
    return 0;
}
