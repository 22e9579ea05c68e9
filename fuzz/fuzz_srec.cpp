// Fuzzes the S-record reader: each input becomes the content of a file that CSrecData::Parse
// reads, into one image that serves every input (allocating its 3 MiB buffer per input would
// cost most of the time). Message boxes are answered silently. Besides the sanitizers, the
// block list must stay consistent whatever the input: every block lies inside the data buffer
// and its end is its start plus its length.
#include "fuzz/scratch.h"
#include "image/srecdata.h"
#include "platform/msgbox.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace {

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
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = fuzzing::ScratchFile("input.s19");
    static CSrecData image;
    fuzzing::WriteScratch(path, std::span(data, size));
    bool terminated = false;
    image.Parse(path, &terminated);
    CheckBlocks(image); // listed blocks stay consistent on success and failure alike
    return 0;
}
