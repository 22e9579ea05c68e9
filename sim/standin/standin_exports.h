// Export helpers of the stand-in cable libraries. Every entry point of a name set is defined
// as a weak no-op that returns 0; the entry points the tool relies on are defined again,
// strongly, in the library's own source, and the linker keeps those.
#pragma once

#define STANDIN_API extern "C" __attribute__((visibility("default")))

namespace standin {
template <class... T> constexpr void Ignore(const T&...) {}
} // namespace standin

#define STANDIN_NOOP(name, Ptr, TYPE, R, params, args)                                             \
    extern "C" __attribute__((visibility("default"), weak)) R name params {                        \
        standin::Ignore args;                                                                      \
        return R();                                                                                \
    }
