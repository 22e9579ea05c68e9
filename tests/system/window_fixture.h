// The Erase, Blank Check, Upload and Memory windows against the simulated board: the operation
// fixture with the board's memory behind the tool's back and the waits these windows' tests
// share.
#pragma once

#include "sim/testing.h"
#include "tests/system/operation_fixture.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace systemtest {

// Board memory behind the tool's back.
inline std::vector<std::uint8_t> BoardBytes(std::uint32_t address, std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    EXPECT_TRUE(vrksim::TheBoard().ReadMemory(address, bytes));
    return bytes;
}
inline void LoadBoardBytes(std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
    EXPECT_TRUE(vrksim::TheBoard().WriteMemory(address, bytes));
}
// A pattern that is never 0xFF, distinct per address.
inline std::vector<std::uint8_t> Pattern(std::uint32_t address, std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(((address + i) * 7 + (address + i) / 251) % 255);
    return bytes;
}

class WindowTest : public OperationTest {
protected:
    void TearDown() override {
        // A test that failed half-way: its operation window goes first, so the main window
        // can close.
        for (int id : {IDD_ERASE, IDD_BLANK_CHECK, IDD_UPLOAD, IDD_MEMORY_WINDOW})
            if (const HWND window = op.FindDialog(id); window != kNoWindow) {
                op.PressEscape(window);
                op.WaitUntilGone(window);
            }
        OperationTest::TearDown();
    }

    void UseRealAlgorithms() { UseAlgorithms(); }
    // Restarts the board with a configuration (before the program starts).
    static void UseBoard(const vrksim::BoardConfig& config) { vrksim::TheBoard().Reset(config); }

    // Waits until a window takes input again (a box it owned has been answered).
    bool WaitEnabled(HWND window) {
        return op.WaitUntil([&] { return op.IsEnabled(window); });
    }
    // Clicks a window's button that ends it and waits until it is gone.
    bool ClickAndWaitGone(HWND window, int button) {
        return op.Click(window, button) && op.WaitUntilGone(window);
    }
    // The activity list once a line that begins with prefix is in it (the progress thread
    // writes its time lines from its own thread).
    std::vector<std::string> ActivityWith(HWND main, std::string_view prefix) {
        std::vector<std::string> lines;
        op.WaitUntil([&] {
            lines = Activity(main);
            return HasLineStarting(lines, prefix);
        });
        return lines;
    }
    // The lines without the progress thread's time lines.
    static std::vector<std::string> WithoutTimes(std::vector<std::string> lines) {
        std::erase_if(lines, IsTimeLine);
        return lines;
    }
    static bool HasLineStarting(const std::vector<std::string>& lines, std::string_view prefix) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.starts_with(prefix); });
    }
};

// A test over each of the three cables.
class CableTest : public WindowTest, public ::testing::WithParamInterface<CableCase> {
protected:
    HWND StartOnCable() { return Start(GetParam().radio); }
};

} // namespace systemtest
