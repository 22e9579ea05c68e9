/*
 * Formats printf-style text into a std::string by measuring the result first and then writing it.
 */
#include "platform/format.h"

#include <cstdio>

namespace platform {

std::string FormatV(const char* format, std::va_list args) {
    std::va_list copy;
    // Measuring consumes a va_list, so a copy is measured and args stays usable for the write.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n <= 0)
        return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    // The size + 1 lets vsnprintf put its terminator in the string's own terminator slot.
    std::vsnprintf(out.data(), out.size() + 1, format, args);
    return out;
}

std::string Format(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::string out = FormatV(format, args);
    va_end(args);
    return out;
}

} // namespace platform
