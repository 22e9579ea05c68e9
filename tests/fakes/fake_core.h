// Inside of the recording fake cable libraries: every exported entry point records its call
// and answers from the script. Tests reach the log and the script through the fake_* control
// functions (see fake_control.h).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <type_traits>

#define FAKE_API extern "C" __attribute__((visibility("default")))

namespace fake {

struct Arg {
    std::uint64_t value = 0;
    const void* pointer = nullptr; // for pointer arguments; value is then 0
};

template <class T> Arg ToArg(T value) {
    if constexpr (std::is_pointer_v<T>)
        return {0, value};
    else
        return {static_cast<std::uint64_t>(value), nullptr};
}

// Records one call and returns its scripted result.
std::uint64_t Record(const char* name, std::initializer_list<Arg> args);

template <class R> struct Call {
    const char* name;
    template <class... A> R operator()(A... args) const {
        const std::uint64_t result = Record(name, {ToArg(args)...});
        if constexpr (std::is_void_v<R>)
            return;
        else
            return static_cast<R>(result);
    }
};

} // namespace fake

// Defines one exported entry point that records itself.
#define FAKE_EXPORT(name, Ptr, TYPE, R, params, args)                                              \
    extern "C" __attribute__((visibility("default"))) R name params {                              \
        return fake::Call<R>{#name} args;                                                          \
    }
#define FAKE_IGNORE(name, Ptr, TYPE, R, params, args)
