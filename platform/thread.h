// Thread identifiers and thread messages. Every thread that runs a message loop through the
// window layer has a queue; posting to a thread that has no queue (never had one, or has
// ended) is harmless and returns false.
#pragma once

#include <cstdint>

namespace platform {

using ThreadId = std::uint32_t;

inline constexpr std::uint32_t WM_QUIT = 0x0012;
inline constexpr std::uint32_t WM_USER = 0x0400;

bool PostThreadMessage(ThreadId thread, std::uint32_t message, std::uintptr_t wParam,
                       std::intptr_t lParam);
// The identifier of the calling thread.
ThreadId GetCurrentThreadId();

} // namespace platform
