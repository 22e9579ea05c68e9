// The operation windows against the simulated board: the start-up folder holds the built flash
// algorithms (or those of a test folder), the program runs on the chosen cable, and the test
// reads the board's flash behind the tool's back and the activity list in two parts: the
// windows' and the engine's lines, and the progress thread's time lines.
#pragma once

#include "platform/clock.h"
#include "sim/board.h"
#include "tests/support/clock_scope.h"
#include "tests/system/system_fixture.h"
#include "ui/uithread.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace systemtest {

struct CableCase {
    const char* name;
    int radio;
};

inline constexpr CableCase kCables[] = {
    {"PeParallel", IDC_CONFIG_PE_PARALLEL},
    {"PeUsb", IDC_CONFIG_PE_USB},
    {"Macraigor", IDC_CONFIG_MACRAIGOR},
};

inline void PrintTo(const CableCase& c, std::ostream* out) {
    *out << c.name;
}

inline std::string CableName(const ::testing::TestParamInfo<CableCase>& info) {
    return info.param.name;
}

// A line the progress thread writes when an operation ends with success.
inline bool IsTimeLine(const std::string& line) {
    static const char* const kStarts[] = {"Parsed file in ",       "Erase performed in ",
                                          "Program performed in ", "Verify performed in ",
                                          "Upload performed in ",  "Total time is "};
    return line.ends_with(" seconds.") &&
           std::any_of(std::begin(kStarts), std::end(kStarts),
                       [&](const char* start) { return line.starts_with(start); });
}

// The phase of a time line: its first word ("Parsed", "Erase", ...; "Total" for the total).
inline std::string TimeLinePhase(const std::string& line) {
    return line.substr(0, line.find(' '));
}

// A process clock that keeps real time until told to hurry; from then on it runs a hundred
// seconds for every tick of the progress thread, so that the phase being timed times out
// within a few ticks. One clock for the whole process (Shared), never destroyed: a progress
// thread may still be inside its Sleep when the test that installed it has ended.
class HurryingClock : public platform::Clock {
public:
    // The clock, keeping real time again.
    static HurryingClock& Shared() {
        static auto* clock = new HurryingClock;
        clock->m_hurry = false;
        return *clock;
    }

    std::uint64_t ProcessMilliseconds() override { return m_ms; }
    std::int64_t CalendarSeconds() override { return static_cast<std::int64_t>(m_ms / 1000); }
    void Sleep(std::uint32_t milliseconds) override {
        if (m_hurry) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            m_ms += std::uint64_t{milliseconds} * 1000;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
            m_ms += milliseconds;
        }
    }
    void Hurry() { m_hurry = true; }

private:
    std::atomic<std::uint64_t> m_ms{0};
    std::atomic<bool> m_hurry{false};
};

// srec_cat with the given arguments; true when it succeeded.
inline bool SrecCat(const std::string& arguments) {
    const std::string command = std::string(SREC_CAT_PATH) + " " + arguments;
    return std::system(command.c_str()) == 0;
}

// The address and the byte count of an S1, S2 or S3 record line.
inline std::pair<std::uint32_t, std::uint32_t> DataRecordRange(const std::string& line) {
    const std::size_t addressDigits = 2 * static_cast<std::size_t>(line[1] - '0' + 1);
    const auto count = static_cast<std::uint32_t>(std::stoul(line.substr(2, 2), nullptr, 16));
    const auto address =
        static_cast<std::uint32_t>(std::stoul(line.substr(4, addressDigits), nullptr, 16));
    return {address, count - static_cast<std::uint32_t>(addressDigits / 2) - 1};
}

// Rewrites an S-record file with its runs of contiguous data records (S1, S2, S3) in reverse
// order, each run's records kept in order, so that the reader's blocks come in descending
// address order; the other records stay where they were (header first, count and termination
// last), the termination record (S7, S8, S9) dropped when asked.
inline void ReverseSrecBlocks(const std::string& path, bool keepTermination = true) {
    std::istringstream in(ReadFile(path));
    std::vector<std::string> head, tail;
    std::vector<std::vector<std::string>> runs;
    std::uint32_t next = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.size() < 2)
            continue;
        const char type = line[1];
        if (type >= '1' && type <= '3') {
            const auto [address, length] = DataRecordRange(line);
            if (runs.empty() || address != next)
                runs.emplace_back();
            runs.back().push_back(line);
            next = address + length;
        } else if (type >= '7' && type <= '9' && !keepTermination) {
            continue;
        } else {
            (runs.empty() ? head : tail).push_back(line);
        }
    }
    std::reverse(runs.begin(), runs.end());
    std::string text;
    for (const std::string& line : head)
        text += line + "\n";
    for (const auto& run : runs)
        for (const std::string& line : run)
            text += line + "\n";
    for (const std::string& line : tail)
        text += line + "\n";
    WriteFile(path, text);
}

// Pseudo-random bytes: the same series for the same series number on every run.
inline std::vector<std::uint8_t> RandomBytes(std::size_t count, unsigned series) {
    std::mt19937 random(series);
    std::vector<std::uint8_t> bytes(count);
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(random());
    return bytes;
}

// How the start-up folder and the board are set up for a failure of the program operation.
enum class Setup {
    None,                // no algorithm file
    EraseOnly,           // the built erase algorithms, no program algorithm
    TestFolder,          // a test-algorithm folder
    NeverProgramming,    // the built erase algorithms, a program algorithm that never exits
    EraseFailsOnBoard,   // the built algorithms on a board whose erases fail
    ProgramFailsOnBoard, // the built algorithms on a board whose programs fail
};

// One failure of the program operation as a window shows it.
struct FailureCase {
    const char* name;
    Setup setup;
    const char* folder;               // the test-algorithm folder
    const char* lastBox;              // the engine's box, the last one shown; null for none
    std::vector<std::string> lines{}; // the window's and the engine's lines of the failure
    const char* timedOut = nullptr;   // the phase that times out ("Erasing", "Programming")
};

inline void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

class OperationTest : public SystemTest {
protected:
    // Boxes and file dialogs of earlier tests are forgotten; every progress thread that the
    // program starts from now on is noted, so that the test can wait for its end.
    void SetUp() override {
        SystemTest::SetUp();
        op.Reset();
        SetProgressThreadObserver(
            [this](const platform::ThreadHandle& handle, platform::ThreadId id) {
                NoteProgressThread(handle, id);
            });
    }
    // Every progress thread that the test started has ended: each operation posted it a
    // finish. (The timing state is shared by all progress threads, so one still ending
    // would disturb the next test.)
    void TearDown() override {
        SystemTest::TearDown();
        EXPECT_TRUE(WaitForProgressThreads())
            << RunningProgressThreads() << " of " << ProgressThreads().size()
            << " progress threads still running";
        SetProgressThreadObserver({});
    }
    // Waits until every progress thread that the program has started in this test has ended.
    // A click right after another operation's end would otherwise start its thread while the
    // earlier one may still be finishing (within a tick), and the timing state is shared.
    bool WaitForProgressThreads() const {
        return op.WaitUntil([&] { return RunningProgressThreads() == 0; });
    }
    struct ProgressThread {
        platform::ThreadHandle handle;
        platform::ThreadId id;
    };
    // Adds a progress thread to those the test waits for (the observer's work).
    void NoteProgressThread(const platform::ThreadHandle& handle, platform::ThreadId id) {
        const std::lock_guard lock(m_progressMutex);
        m_progressThreads.push_back({handle, id});
    }
    // The progress threads started in this test so far, in their order.
    std::vector<ProgressThread> ProgressThreads() const {
        const std::lock_guard lock(m_progressMutex);
        return m_progressThreads;
    }
    std::size_t RunningProgressThreads() const {
        const std::vector<ProgressThread> threads = ProgressThreads();
        return static_cast<std::size_t>(
            std::count_if(threads.begin(), threads.end(),
                          [](const ProgressThread& t) { return !t.handle->Finished(); }));
    }
    // Copies the flash-algorithm files of a folder into the start-up folder.
    void UseAlgorithms(const std::filesystem::path& folder = FLASHER_ALGO_DIR) {
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.is_regular_file())
                std::filesystem::copy_file(entry.path(), Path(entry.path().filename().string()),
                                           std::filesystem::copy_options::overwrite_existing);
    }
    void UseTestAlgorithms(const std::string& folder) {
        UseAlgorithms(std::filesystem::path(FLASHER_ALGO_TEST_DIR) / folder);
    }

    // Starts the program on a cable and returns the main window.
    HWND Start(int cableRadio = 0) {
        StartProgram();
        return ChooseCable(cableRadio);
    }
    // Clicks an operation button of the main window and returns the window it opens.
    HWND Open(HWND main, int button, int templateId) {
        // A window that has just closed gives the main window back once its thread has seen
        // the end.
        EXPECT_TRUE(op.WaitUntil([&] { return op.IsEnabled(main); }));
        EXPECT_TRUE(WaitForProgressThreads());
        EXPECT_TRUE(op.Click(main, button));
        return op.WaitForDialog(templateId);
    }
    // Closes a window with Escape once a box it owned has given it back; true when it has gone.
    bool CloseWithEscape(HWND window) {
        return op.WaitUntil([&] { return op.IsEnabled(window); }) && op.PressEscape(window) &&
               op.WaitUntilGone(window);
    }
    // Waits until the window has gone and the activity list holds at least `lines` lines.
    ::testing::AssertionResult WaitForEnd(HWND main, HWND window, std::size_t lines) {
        if (op.WaitUntilGone(window) &&
            op.WaitUntil([&] { return Activity(main).size() >= lines; }) && op.Sync(main))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << Describe(main);
    }
    // The activity list and the boxes so far, for a failure message.
    std::string Describe(HWND main) const {
        std::string text = "activity:\n";
        for (const std::string& line : Activity(main))
            text += "  " + line + "\n";
        {
            const std::lock_guard lock(TimingStateMutex());
            text += "progress: finished " + std::to_string(bOperationFinished) + " phases " +
                    std::to_string(nTimedPhases) + " timeouts " + std::to_string(bEraseTimeout) +
                    std::to_string(bProgramTimeout) + " running " +
                    std::to_string(RunningProgressThreads()) + "\n";
        }
        text += "boxes:\n";
        for (const auto& box : op.Boxes())
            text += "  " + box.text + "\n";
        return text;
    }

    // Random data in four regions: two that share a double word (2 bytes of gap), one that
    // ends on a double-word boundary and one that starts inside one. Three merged blocks.
    std::string SrecCatImage(const std::string& name, bool terminated = true,
                             unsigned series = 11) {
        WriteBytes(Path("random.bin"), RandomBytes(0x6000, series));
        const std::string path = Path(name);
        EXPECT_TRUE(SrecCat("'" + Path("random.bin") +
                            "' -binary -crop 0 0x3FB 0x3FD 0x900 0x1000 0x1800 0x5004 0x5100 " +
                            (terminated ? "-execution-start-address 0 " : "") + "-o '" + path +
                            "' -Motorola"));
        ReverseSrecBlocks(path, terminated);
        return path;
    }
    // srec_cat's binary of an S-record file from address 0 to end, gaps 0xFF.
    std::vector<std::uint8_t> SrecCatBinary(const std::string& path, std::uint32_t end) {
        const std::string binary = Path("expected.bin");
        EXPECT_TRUE(SrecCat("'" + path + "' -fill 0xFF 0 " + std::to_string(end) + " -o '" +
                            binary + "' -binary"));
        const std::string bytes = ReadFile(binary);
        return {bytes.begin(), bytes.end()};
    }
    // srec_cat files of two ranges that overlap (0x100-0x13F and 0x13C-0x17F), as one file.
    void WriteOverlappingFile(const std::string& path, bool terminated = true) {
        const std::string first = Path("first.s19"), second = Path("second.s19");
        EXPECT_TRUE(SrecCat("-generate 0x100 0x140 -constant 0x11 -o '" + first + "' -Motorola"));
        EXPECT_TRUE(SrecCat("-generate 0x13C 0x180 -constant 0x22 " +
                            std::string(terminated ? "-execution-start-address 0 " : "") + "-o '" +
                            second + "' -Motorola"));
        // The first file's data records, then the whole second file.
        std::string text;
        std::istringstream in(ReadFile(first));
        for (std::string line; std::getline(in, line);)
            if (line.size() > 1 && line[1] == '1')
                text += line + "\n";
        WriteFile(path, text + ReadFile(second));
    }
    // Two blocks of 3 MiB of data in all that share a double word: the merge would need a byte
    // more than its buffer holds.
    void WriteOversizedMergeFile(const std::string& path) {
        EXPECT_TRUE(SrecCat("-generate 0 0x17FFFE -constant 0x11 -generate 0x17FFFF 0x300001 "
                            "-constant 0x22 -execution-start-address 0 -o '" +
                            path + "' -Motorola"));
    }

    // The algorithm files of a failure's set-up in the start-up folder.
    void PrepareFailure(const FailureCase& c) {
        if (c.setup == Setup::TestFolder) {
            UseTestAlgorithms(c.folder);
            return;
        }
        if (c.setup == Setup::None)
            return;
        UseAlgorithms();
        if (c.setup != Setup::EraseOnly && c.setup != Setup::NeverProgramming)
            return;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder))
            if (entry.path().filename().string().starts_with("program_"))
                std::filesystem::remove(entry.path());
        if (c.setup == Setup::NeverProgramming)
            for (const auto& entry : std::filesystem::directory_iterator(
                     std::filesystem::path(FLASHER_ALGO_TEST_DIR) / "never-exits"))
                if (entry.path().filename().string().starts_with("program_"))
                    std::filesystem::copy_file(entry.path(),
                                               Path(entry.path().filename().string()));
    }
    // The board faults of a failure's set-up, in effect from now on.
    static void SetFailureFaults(const FailureCase& c) {
        if (c.setup == Setup::EraseFailsOnBoard)
            vrksim::TheBoard().SetFaults(static_cast<std::uint32_t>(vrksim::Fault::EraseFails));
        if (c.setup == Setup::ProgramFailsOnBoard)
            vrksim::TheBoard().SetFaults(static_cast<std::uint32_t>(vrksim::Fault::ProgramFails));
    }
    // Ends a failure that runs on: hurries the clock once the phase that must time out shows.
    bool LetTimeOut(const FailureCase& c, HurryingClock& clock) {
        if (c.timedOut == nullptr)
            return true;
        if (!WaitForPhase(c.timedOut))
            return false;
        clock.Hurry();
        return true;
    }
    // The engine's box of a failure: the last one shown, without an owner; none for none.
    ::testing::AssertionResult EngineBox(const FailureCase& c) const {
        const auto boxes = op.Boxes();
        if (c.lastBox == nullptr)
            return boxes.empty() ? ::testing::AssertionSuccess()
                                 : ::testing::AssertionFailure() << "box " << boxes[0].text;
        if (boxes.empty() || boxes.back().text != c.lastBox || boxes.back().owner != kNoWindow)
            return ::testing::AssertionFailure() << "expected the box " << c.lastBox;
        return ::testing::AssertionSuccess();
    }

    // Waits until the activity popup shows a phase ("Erasing", "Programming" ...).
    bool WaitForPhase(const std::string& word) const {
        return op.WaitUntil([&] {
            const HWND popup = op.FindDialog(IDD_ACTIVITY);
            return popup != kNoWindow && op.Text(popup, IDC_ACTIVITY_TEXT).starts_with(word);
        });
    }

    // The lines of the windows and the engine, without the time lines.
    std::vector<std::string> Lines(HWND main) const {
        std::vector<std::string> lines = Activity(main);
        std::erase_if(lines, IsTimeLine);
        return lines;
    }
    // The phases of the time lines, in their order ("Erase", "Program", ..., "Total").
    std::vector<std::string> TimedPhases(HWND main) const {
        std::vector<std::string> phases;
        for (const std::string& line : Activity(main))
            if (IsTimeLine(line))
                phases.push_back(TimeLinePhase(line));
        return phases;
    }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : op.Boxes())
            texts.push_back(box.text);
        return texts;
    }

    // The board's flash (physical memory from address 0 on), read behind the tool's back.
    static std::vector<std::uint8_t> Flash(std::uint32_t address, std::uint32_t count) {
        std::vector<std::uint8_t> bytes(count);
        EXPECT_TRUE(vrksim::TheBoard().ReadMemory(address, bytes));
        return bytes;
    }
    static void WriteBytes(const std::string& path, std::span<const std::uint8_t> bytes) {
        WriteFile(path, std::string(bytes.begin(), bytes.end()));
    }

private:
    mutable std::mutex m_progressMutex;
    std::vector<ProgressThread> m_progressThreads;
};

} // namespace systemtest
