/*
 * Reads an environment variable with getenv and reports it as unset, set, or too long for the
 * caller's buffer.
 */
#include "platform/env.h"

#include <cstdlib>
#include <cstring>

namespace platform {

EnvironmentValue ReadEnvironmentVariable(std::string_view name, std::size_t bufferSize) {
    const std::string key(name);
    const char* raw = std::getenv(key.c_str());
    if (raw == nullptr || *raw == '\0')
        return {};
    const std::size_t length = std::strlen(raw);
    // A bufferSize of 8 fits up to 7 bytes; a bufferSize of 0 fits none.
    if (bufferSize == 0 || length > bufferSize - 1)
        return {EnvironmentValue::State::TooLong, {}};
    return {EnvironmentValue::State::Set, std::string(raw, length)};
}

} // namespace platform
