// What the engine-level benchmarks share before they measure: boxes go to standard error and
// are answered with OK, the start-up folder is the built flash-algorithm folder, and the data
// they write are the same pseudo-random bytes on every run.
#pragma once

#include "engine/startupdir.h"
#include "platform/msgbox.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

namespace bench {

inline void StartWithAlgorithms(const char* algorithmFolder) {
    platform::SetMessageBoxPresenter([](const platform::MessageBoxRequest& box) {
        std::fprintf(stderr, "message box: %s\n", box.text.c_str());
        return platform::IDOK;
    });
    strStartupDir = algorithmFolder;
}

inline std::vector<std::uint8_t> BenchData(std::size_t count) {
    std::vector<std::uint8_t> data(count);
    std::mt19937 random(2024);
    for (auto& byte : data)
        byte = static_cast<std::uint8_t>(random());
    return data;
}

} // namespace bench
