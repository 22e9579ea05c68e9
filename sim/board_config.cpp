// The board file: "key = value" lines, '#' starts a comment.
#include "sim/board.h"
#include "sim/parts.h"

#include <charconv>
#include <sstream>
#include <string_view>

namespace vrksim {
namespace {

// Strips spaces, tabs and carriage returns, so CRLF files parse; an all-blank string gives an
// empty view.
std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Decimal, or hexadecimal with 0x.
std::optional<std::uint64_t> ParseNumber(std::string_view text) {
    int base = 10;
    // A bare "0x" is not treated as hex: read as decimal it leaves the x unconsumed and fails.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // Signs, trailing characters, overflow past 64 bits and empty text are all rejected. Example:
    // "0x1F" gives 31, while "12k" fails.
    if (ec != std::errc{} || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// "VRK8124", "8124" or "0x8124".
std::optional<std::uint16_t> ParsePart(std::string_view text) {
    // The prefix must be all upper or all lower case, and the digits are always read as hex, so
    // "8124" and "0x8124" are the same part.
    if (text.size() > 3 && (text.substr(0, 3) == "VRK" || text.substr(0, 3) == "vrk")) {
        text.remove_prefix(3);
    }
    std::uint16_t number = 0;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
    }
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number, 16);
    // Numbers over 0xFFFF fail as out of range, and the part must also be one that `FindPart`
    // knows.
    if (ec != std::errc{} || end != text.data() + text.size() || FindPart(number) == nullptr) {
        return std::nullopt;
    }
    return number;
}

struct FaultName {
    std::string_view name;
    Fault fault;
};
constexpr FaultName kFaultNames[] = {
    {"tdo_stuck_low", Fault::TdoStuckLow}, {"tdo_stuck_high", Fault::TdoStuckHigh},
    {"never_halts", Fault::NeverHalts},    {"program_fails", Fault::ProgramFails},
    {"erase_fails", Fault::EraseFails},    {"hv_busy", Fault::HighVoltageBusy},
    {"slow_erase", Fault::SlowErase},
};

// Comma-separated fault names, or "none".
std::optional<std::uint32_t> ParseFaults(std::string_view text) {
    // Example: "hv_busy, slow_erase" gives HighVoltageBusy | SlowErase. An empty value gives no
    // faults, "none" entries add nothing, and an empty item between two commas is unknown and
    // fails.
    std::uint32_t faults = 0;
    while (!text.empty()) {
        const auto comma = text.find(',');
        const std::string_view name = Trim(text.substr(0, comma));
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
        if (name == "none") {
            continue;
        }
        bool known = false;
        for (const FaultName& entry : kFaultNames) {
            if (entry.name == name) {
                faults |= static_cast<std::uint32_t>(entry.fault);
                known = true;
            }
        }
        if (!known) {
            return std::nullopt;
        }
    }
    return faults;
}

// The keys with a number for a value: the largest value, a step it must be a multiple of,
// the words that say so, and where the value goes.
struct NumberKey {
    std::string_view key;
    std::uint64_t max;
    std::uint64_t multiple;
    std::string_view range;
    void (*set)(BoardConfig&, std::uint64_t);
};
// For each key, `ApplyKey` checks the maximum, then the multiple. Example: sram_size 0x1002 is
// refused because it is not a multiple of 4.
constexpr NumberKey kNumberKeys[] = {
    {"revision", 0xFF, 1, "0 to 255",
     [](BoardConfig& c, std::uint64_t n) { c.revision = static_cast<std::uint8_t>(n); }},
    {"idcode_version", 0xF, 1, "0 to 15",
     [](BoardConfig& c, std::uint64_t n) { c.idcodeVersion = static_cast<std::uint8_t>(n); }},
    {"idcode", 0xFFFFFFFF, 1, "a 32-bit number",
     [](BoardConfig& c, std::uint64_t n) { c.idcode = static_cast<std::uint32_t>(n); }},
    {"sram_size", 0x100000, 4, "a multiple of 4 up to 0x100000",
     [](BoardConfig& c, std::uint64_t n) { c.sramSize = static_cast<std::uint32_t>(n); }},
    {"keyword", 0xFFFFFFFF, 1, "a 32-bit number",
     [](BoardConfig& c, std::uint64_t n) { c.shadowKeyword = static_cast<std::uint32_t>(n); }},
    {"marker", 0xFFFFFFFF, 1, "a 32-bit number",
     [](BoardConfig& c, std::uint64_t n) { c.markerWord = static_cast<std::uint32_t>(n); }},
    {"erase_cycles", ~std::uint64_t{0}, 1, "a 64-bit number",
     [](BoardConfig& c, std::uint64_t n) { c.eraseCycles = n; }},
    {"program_cycles", ~std::uint64_t{0}, 1, "a 64-bit number",
     [](BoardConfig& c, std::uint64_t n) { c.programCycles = n; }},
    {"faults_after_tck", ~std::uint64_t{0}, 1, "a 64-bit number",
     [](BoardConfig& c, std::uint64_t n) { c.faultsAfterTck = n; }},
};

std::string Quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

// Applies one key; returns what is wrong with it, or nothing.
std::string ApplyKey(BoardConfig& config, std::string_view key, std::string_view value) {
    // Keys apply in file order onto the same config, so a repeated key keeps its last value.
    if (key == "part") {
        const auto part = ParsePart(value);
        config.partNumber = part.value_or(0);
        return part ? std::string{}
                    : "unknown part " + Quoted(value) +
                          " (VRK8124, VRK8123, VRK8114, VRK8135, VRK8137, VRK8136, VRK8112, "
                          "VRK8113 or VRK8131)";
    }
    if (key == "flash_image") {
        config.flashImage = std::string(value);
        return {};
    }
    if (key == "faults") {
        const auto faults = ParseFaults(value);
        config.faults = faults.value_or(0);
        return faults ? std::string{} : "unknown fault in " + Quoted(value);
    }
    for (const NumberKey& entry : kNumberKeys) {
        if (entry.key != key) {
            continue;
        }
        const auto number = ParseNumber(value);
        // The range text in the error comes from the table. Example: revision 300 gives "revision
        // must be 0 to 255, not '300'".
        if (!number || *number > entry.max || *number % entry.multiple != 0) {
            return std::string(key) + " must be " + std::string(entry.range) + ", not " +
                   Quoted(value);
        }
        entry.set(config, *number);
        return {};
    }
    return "unknown key " + Quoted(key);
}

} // namespace

std::optional<BoardConfig> ParseBoardConfig(const std::string& text, std::string* error) {
    // Parsing starts from the defaults, so any key not in the file keeps its default.
    BoardConfig config;
    std::istringstream lines(text);
    std::string line;
    int lineNumber = 0;
    while (std::getline(lines, line)) {
        ++lineNumber;
        std::string_view content = line;
        // A '#' anywhere cuts the rest of the line, even in the middle of a flash_image path.
        content = Trim(content.substr(0, content.find('#')));
        if (content.empty()) {
            continue;
        }
        const auto equals = content.find('=');
        const std::string_view key =
            equals == std::string_view::npos ? content : Trim(content.substr(0, equals));
        const std::string_view value = equals == std::string_view::npos
                                           ? std::string_view{}
                                           : Trim(content.substr(equals + 1));
        const std::string problem = equals == std::string_view::npos ? "expected key = value"
                                                                     : ApplyKey(config, key, value);
        if (!problem.empty()) {
            if (error != nullptr) {
                *error = "board file line " + std::to_string(lineNumber) + " " + Quoted(content) +
                         ": " + problem;
            }
            return std::nullopt;
        }
    }
    return config;
}

} // namespace vrksim
