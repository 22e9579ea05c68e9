// The board file: "key = value" lines, '#' starts a comment.
#include "sim/board.h"
#include "sim/parts.h"

#include <charconv>
#include <sstream>
#include <string_view>

namespace vrksim {
namespace {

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
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (ec != std::errc{} || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// "VRK8124", "8124" or "0x8124".
std::optional<std::uint16_t> ParsePart(std::string_view text) {
    if (text.size() > 3 && (text.substr(0, 3) == "VRK" || text.substr(0, 3) == "vrk")) {
        text.remove_prefix(3);
    }
    std::uint16_t number = 0;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
    }
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number, 16);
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

// Applies one key; false when the key is unknown or the value bad.
bool ApplyKey(BoardConfig& config, std::string_view key, std::string_view value) {
    if (key == "part") {
        const auto part = ParsePart(value);
        config.partNumber = part.value_or(0);
        return part.has_value();
    }
    if (key == "flash_image") {
        config.flashImage = std::string(value);
        return true;
    }
    if (key == "faults") {
        const auto faults = ParseFaults(value);
        config.faults = faults.value_or(0);
        return faults.has_value();
    }
    const auto number = ParseNumber(value);
    if (!number) {
        return false;
    }
    const std::uint64_t n = *number;
    const auto fits = [n](std::uint64_t limit) { return n <= limit; };
    if (key == "revision" && fits(0xFF)) {
        config.revision = static_cast<std::uint8_t>(n);
    } else if (key == "idcode_version" && fits(0xF)) {
        config.idcodeVersion = static_cast<std::uint8_t>(n);
    } else if (key == "idcode" && fits(0xFFFFFFFF)) {
        config.idcode = static_cast<std::uint32_t>(n);
    } else if (key == "sram_size" && fits(0x100000) && n % 4 == 0) {
        config.sramSize = static_cast<std::uint32_t>(n);
    } else if (key == "keyword" && fits(0xFFFFFFFF)) {
        config.shadowKeyword = static_cast<std::uint32_t>(n);
    } else if (key == "marker" && fits(0xFFFFFFFF)) {
        config.markerWord = static_cast<std::uint32_t>(n);
    } else if (key == "erase_cycles") {
        config.eraseCycles = n;
    } else if (key == "program_cycles") {
        config.programCycles = n;
    } else {
        return false;
    }
    return true;
}

} // namespace

std::optional<BoardConfig> ParseBoardConfig(const std::string& text, std::string* error) {
    BoardConfig config;
    std::istringstream lines(text);
    std::string line;
    int lineNumber = 0;
    while (std::getline(lines, line)) {
        ++lineNumber;
        std::string_view content = line;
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
        if (equals == std::string_view::npos || !ApplyKey(config, key, value)) {
            if (error != nullptr) {
                *error = "board file line " + std::to_string(lineNumber) + ": bad setting '" +
                         std::string(content) + "'";
            }
            return std::nullopt;
        }
    }
    return config;
}

} // namespace vrksim
