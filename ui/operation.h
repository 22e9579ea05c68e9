// Pieces every operation window's handler uses: the posts to its progress thread, and the line
// for a result code that the window's table of results does not list.
#pragma once

#include "platform/format.h"
#include "platform/thread.h"

#include <cstdint>
#include <string>

// Posts one message of the operation's protocol (engine/progress.h) to its progress thread.
inline void PostProgress(platform::ThreadId thread, std::uint32_t message, int parameter) {
    platform::PostThreadMessage(thread, message, static_cast<std::uintptr_t>(parameter), 0);
}

// A nonzero result that the window's table does not list (a failed reset after the erase, a
// lost target, a range that the engine refused) is a failure: never the success line, always
// an error that names the code.
inline std::string UnlistedResultLine(const char* operation, int code) {
    return platform::Format("ERROR: %s ended with result code 0x%08X.", operation,
                            static_cast<unsigned>(code));
}
