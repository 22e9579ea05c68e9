// A scratch folder per fuzzing process, removed with its files when the process exits, and
// the writing of one input into a file there.
#pragma once

#include "platform/file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace fuzzing {

inline const std::string& ScratchDir() {
    // Never destroyed: the exit handler below still needs it.
    static const std::string* const path = new std::string([] {
        // In memory where there is a memory file system: every input truncates and rewrites a
        // file, which on a disk file system waits for the freed blocks to be discarded.
        const char* tmp = std::getenv("TMPDIR");
        std::error_code error;
        const std::string folder = tmp != nullptr && *tmp != '\0'                     ? tmp
                                   : std::filesystem::is_directory("/dev/shm", error) ? "/dev/shm"
                                                                                      : "/tmp";
        std::string pattern = folder + "/flasher-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("fuzz: mkdtemp");
            std::abort();
        }
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(ScratchDir(), ignored);
        });
        return pattern;
    }());
    return *path;
}

inline std::string ScratchFile(std::string_view name) {
    return ScratchDir() + "/" + std::string(name);
}

// Replaces the file's content with the input.
inline void WriteScratch(const std::string& path, std::span<const std::uint8_t> data) {
    auto file = platform::File::CreateTruncate(path);
    if (!file || !file->Write(data))
        __builtin_trap();
}

} // namespace fuzzing
