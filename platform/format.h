// printf-style formatting into a std::string, for the program's fixed message texts.
#pragma once

#include <cstdarg>
#include <string>

namespace platform {

[[gnu::format(printf, 1, 2)]] std::string Format(const char* format, ...);
std::string FormatV(const char* format, std::va_list args);

} // namespace platform
