// Machine code assembled from tests/sim/asm/*.S by GNU as during the build.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace simtest {

inline std::vector<std::uint8_t> Snippet(const std::string& name) {
    std::ifstream in(std::string(SIM_ASM_DIR) + "/" + name + ".bin", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace simtest
