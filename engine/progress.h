// The progress-timing thread's protocol: thread messages, operation kinds, finish codes and
// the two time-out flags. The operation windows and the engine's program operation post by
// thread identifier; the progress thread sets the flags and the engine polls them.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/thread.h"

inline constexpr std::uint32_t WM_START_OPERATION = platform::WM_USER + 1;
inline constexpr std::uint32_t WM_FINISH_OPERATION = platform::WM_USER + 2;
inline constexpr std::uint32_t WM_NEXT_OPERATION = platform::WM_USER + 3;

inline constexpr int OPERATION_ERASE = 0;
inline constexpr int OPERATION_PROGRAM = 1;
inline constexpr int OPERATION_PENDING = 3;
inline constexpr int OPERATION_VERIFY = 4;
inline constexpr int OPERATION_UPLOAD = 5;
inline constexpr int OPERATION_PARSE = 6;

inline constexpr int FINISH_SUCCESS = 0xBABE;
inline constexpr int FINISH_ABORT = 0xDEAD;

extern std::atomic<bool> bProgramTimeout;
extern std::atomic<bool> bEraseTimeout;
