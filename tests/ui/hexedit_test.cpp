// The hexadecimal edit conversion, checked against the C library's strtoul with base 16 where
// the two agree (values that fit 32 bits), and against the 32-bit rules where they cannot.
#include "ui/hexedit.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace {

struct Case {
    const char* name;
    const char* text;
    std::uint32_t value;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class HexEditTest : public ::testing::TestWithParam<Case> {};

TEST_P(HexEditTest, ConvertsAsStrtoulBase16) {
    EXPECT_EQ(HexEditValue(GetParam().text), GetParam().value);
    // Where the host's 64-bit strtoul cannot differ from the 32-bit one (no sign, value within
    // 32 bits) the two agree.
    const unsigned long library = std::strtoul(GetParam().text, nullptr, 16);
    if (library <= 0xFFFFFFFFul && std::string(GetParam().text).find('-') == std::string::npos) {
        EXPECT_EQ(HexEditValue(GetParam().text), library);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, HexEditTest,
    ::testing::Values(Case{"Empty", "", 0}, Case{"Blanks", "   ", 0}, Case{"Plain", "1000", 0x1000},
                      Case{"Prefixed", "0x1000", 0x1000}, Case{"UpperPrefix", "0X1f", 0x1F},
                      Case{"LeadingBlanks", " \t 7fF", 0x7FF}, Case{"StopsAtJunk", "12g4", 0x12},
                      Case{"JunkFirst", "g12", 0}, Case{"PrefixWithoutDigits", "0x", 0},
                      Case{"PrefixThenJunk", "0xg", 0}, Case{"PlusSign", "+a", 0xA},
                      Case{"MinusOne", "-1", 0xFFFFFFFF},
                      Case{"MinusPrefixed", "-0x10", 0xFFFFFFF0},
                      Case{"EightDigits", "FFFFFFFF", 0xFFFFFFFF},
                      Case{"NineDigitsSaturate", "123456789", 0xFFFFFFFF},
                      Case{"LeadingZeros", "000000000001", 1}, Case{"BlankInside", "12 34", 0x12}),
    [](const auto& param) { return std::string(param.param.name); });

} // namespace
