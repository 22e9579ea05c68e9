/*
 * Converts the hexadecimal text of address and value edits by the rules the header gives, in one
 * pass from left to right. The control overload reads the text and hands it to the string
 * overload.
 */
#include "ui/hexedit.h"

#include "platform/wnd.h"

#include <optional>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::optional<unsigned> HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<unsigned>(c - 'A' + 10);
    return std::nullopt;
}

} // namespace

std::uint32_t HexEditValue(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // "0x" counts as a prefix only when a hexadecimal digit follows; otherwise the "0" alone is
    // the number.
    if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        HexDigit(text[i + 2]))
        i += 2;

    // 64 bits hold one digit past 32 bits, and the clamp keeps further digits from overflowing.
    // Example: "123456789" has nine digits, passes 0xFFFFFFFF and gives 0xFFFFFFFF.
    std::uint64_t value = 0;
    bool overflow = false;
    for (; i < text.size(); ++i) {
        const std::optional<unsigned> digit = HexDigit(text[i]);
        if (!digit)
            break;
        value = value * 16 + *digit;
        if (value > 0xFFFFFFFFu) {
            overflow = true;
            value = 0xFFFFFFFFu;
        }
    }
    if (overflow)
        return 0xFFFFFFFFu;
    const auto result = static_cast<std::uint32_t>(value);
    // Negation is modulo 2^32: "-1" gives 0xFFFFFFFF and "-10" gives 0xFFFFFFF0.
    return negative ? static_cast<std::uint32_t>(0u - result) : result;
}

std::uint32_t HexEditValue(const CWnd& dialog, int controlId) {
    std::string text;
    dialog.GetDlgItemText(controlId, text);
    return HexEditValue(text);
}
