// Address and value edits hold hexadecimal text. Every window converts that text the way the C
// library's strtoul does with base 16 on the 32-bit system the tool was made for: leading blanks,
// one sign and a "0x" prefix are accepted, conversion stops at the first character that is not a
// hexadecimal digit, text without digits gives 0, a value past 32 bits gives 0xFFFFFFFF and a
// minus sign negates the value modulo 2^32.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class CWnd;

std::uint32_t HexEditValue(std::string_view text);

// The text of a dialog's control, converted as above.
std::uint32_t HexEditValue(const CWnd& dialog, int controlId);
