// Fuzzes the simulated board's board-file parser (VRKSIM_BOARD): each input is the file's text.
// Besides the sanitizers: a refused file comes with an error text, and an accepted one holds
// only values the board file allows.
#include "sim/board.h"
#include "sim/parts.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    const auto config =
        vrksim::ParseBoardConfig(std::string(reinterpret_cast<const char*>(data), size), &error);
    if (!config) {
        if (error.empty())
            __builtin_trap();
        return 0;
    }
    if (vrksim::FindPart(config->partNumber) == nullptr || config->idcodeVersion > 0xF)
        __builtin_trap();
    if (config->sramSize && (*config->sramSize % 4 != 0 || *config->sramSize > 0x100000))
        __builtin_trap();
    return 0;
}
