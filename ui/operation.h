// Pieces every operation window's handler uses: the posts to its progress thread, and the one
// mapping of an engine result to what the window shows and posts.
#pragma once

#include "engine/flashprogrammer.h"
#include "engine/resultrow.h"
#include "platform/format.h"
#include "platform/thread.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>

// Posts one message of the operation's protocol (engine/progress.h) to its progress thread.
inline void PostProgress(platform::ThreadId thread, std::uint32_t message, int parameter) {
    platform::PostThreadMessage(thread, message, static_cast<std::uintptr_t>(parameter), 0);
}

// How a window reads the results of its engine call.
struct OperationResults {
    const char* operation;               // names the operation in the line of an unlisted result
    std::span<const int> successes;      // results the window reports with its own lines
    std::span<const ResultRow> failures; // the window's failures, tested in order
    // The engine has ended the progress thread with every failure it returns (the program
    // operation); otherwise the window ends it.
    bool engineEndsProgress;
};

// What a window does with one result.
struct OperationReport {
    bool success = false;   // the window writes its own success line(s); box and line are empty
    std::string box;        // the warning box of a failure; empty: none
    std::string line;       // the activity-list line of a failure
    bool postAbort = false; // the window ends its progress thread with FINISH_ABORT
};

// The lost link is a failure in every window: the engine has shown its box already, and the
// list says why, not only a code.
inline constexpr ResultRow kTargetLostRow{RUN_TARGET_LOST, nullptr, kTargetLostText};

// A success, a row of the window's table, the lost link, or else a failure that names its code:
// never silence and never the success line.
inline OperationReport OperationResultReport(const OperationResults& results, int result) {
    OperationReport report;
    if (std::ranges::find(results.successes, result) != results.successes.end()) {
        report.success = true;
        return report;
    }
    const ResultRow* row = FindResultRow(results.failures, result);
    if (row == nullptr && result == kTargetLostRow.result)
        row = &kTargetLostRow;
    if (row != nullptr) {
        report.box = row->box != nullptr ? row->box : "";
        report.line = row->line != nullptr ? row->line : "";
        report.postAbort = !results.engineEndsProgress;
        return report;
    }
    // The engine took it for a success and left the progress thread running.
    report.line = platform::Format("ERROR: %s ended with result code 0x%08X.", results.operation,
                                   static_cast<unsigned>(result));
    report.postAbort = true;
    return report;
}
