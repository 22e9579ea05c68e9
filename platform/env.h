// Environment variables read into a buffer of fixed size, as the program's loaders do.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

struct EnvironmentValue {
    enum class State { Unset, Set, TooLong };
    State state = State::Unset;
    std::string value; // empty unless state is Set

    bool IsSet() const { return state == State::Set; }
    bool IsTooLong() const { return state == State::TooLong; }
};

// Reads a variable into a buffer of `bufferSize` bytes, the terminating zero included, so a
// value fits when it has at most bufferSize - 1 bytes. A value that does not fit is reported
// as TooLong and never cut. A variable that is set but empty counts as unset.
EnvironmentValue ReadEnvironmentVariable(std::string_view name, std::size_t bufferSize);

} // namespace platform
