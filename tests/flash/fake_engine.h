// Test support for the flash operations against the scripted target behind a recording fake
// cable: the target notes every algorithm run (parameter words, stack pointer, the program
// buffer) and answers it with a scripted result code, or never reaches the exit breakpoint.
#pragma once

#include "engine/flashlayout.h"
#include "engine/flashprogrammer.h"
#include "engine/progress.h"
#include "engine/targetdescription.h"
#include "platform/message.h"
#include "tests/engine/cable_harness.h"
#include "tests/engine/jtag_model.h"
#include "tests/support/activity_capture.h"
#include "tests/support/box_recorder.h"
#include "tests/support/engine_globals.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace flashtest {

inline constexpr std::uint32_t kSramBase = 0x40000000;
inline constexpr std::uint32_t kProgramBuffer = 0x40008000; // 64 KiB SRAM: upper 32 KiB
inline constexpr std::uint32_t kIac1Hit = 0x00800000;

// One algorithm run as the target saw it when the core was resumed.
struct AlgorithmRun {
    std::uint32_t word[4];
    std::uint32_t stack; // r1
};

// What TDO does once the link is lost: every captured bit 0 or 1, as with a cable pulled.
enum class Tdo { Answers, StuckLow, StuckHigh };

class AlgorithmTarget : public enginetest::ScriptedTarget {
public:
    enginetest::Bits Capture(bool instruction) override;
    void Update(bool instruction, int bits, const enginetest::Bits& value) override;

    // ---- script ----
    bool exits = true;                 // the core reaches the exit breakpoint
    std::deque<std::uint32_t> results; // r3 at the exit, one per run; 0 when used up
    // The link is lost as the core is resumed into a run, or (lostAtExit) as the watcher
    // clears DBSR after the breakpoint, before r3 is read.
    Tdo lostTdo = Tdo::Answers;
    bool lostAtExit = false;
    Tdo tdo = Tdo::Answers; // now

    // ---- observations ----
    std::vector<AlgorithmRun> runs;
    std::vector<std::uint8_t> Memory(std::uint32_t address, std::uint32_t count) const;
    // Every run's first count bytes of the program buffer (count = parameter word 1).
    std::vector<std::vector<std::uint8_t>> buffers;

private:
    bool m_running = false; // resumed into a run, DBSR not cleared since
};

// Messages posted to a thread, read back from its queue.
struct Posted {
    std::uint32_t message;
    std::uintptr_t parameter;
    bool operator==(const Posted&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Posted& posted);

inline Posted NextOperation(int kind) {
    return {WM_NEXT_OPERATION, static_cast<std::uintptr_t>(kind)};
}
inline Posted Abort() {
    return {WM_FINISH_OPERATION, static_cast<std::uintptr_t>(FINISH_ABORT)};
}

// Writes a small S-record "algorithm" under each of the twelve file names into a folder of
// its own, optionally leaving some names out.
class AlgorithmFolder {
public:
    explicit AlgorithmFolder(const std::vector<std::string>& omit = {});
    ~AlgorithmFolder();
    AlgorithmFolder(const AlgorithmFolder&) = delete;
    AlgorithmFolder& operator=(const AlgorithmFolder&) = delete;

    std::string Path() const { return m_dir.string(); }
    // The bytes every file loads at kAlgorithmAddress.
    static std::vector<std::uint8_t> Code();
    static constexpr std::uint32_t kAlgorithmAddress = 0x40001000;

private:
    std::filesystem::path m_dir;
};

// An engine on the P&E parallel cable with the scripted target behind it, on a VRK8124 with
// a contiguous 2 MiB flash; message boxes, activity lines and posts to this thread recorded.
class FakeEngineTest : public ::testing::Test {
protected:
    void SetUp() override;

    // The posts since the last call.
    std::vector<Posted> Posts();
    platform::ThreadId ProgressThread() const { return m_self; }
    std::vector<std::string> Trace() const { return harness.Trace(); }
    int Marks(const CFlashSpace& space) const; // bit k = mark of block k

    testsupport::EngineGlobalsGuard globals;
    AlgorithmTarget model;
    enginetest::CableHarness harness;
    CTargetDescription target;
    CFlashProgrammer engine{&target};
    AlgorithmFolder algorithms;
    testsupport::BoxRecorder boxes;
    testsupport::ActivityCapture activity;

private:
    platform::ThreadId m_self = 0;
};

} // namespace flashtest
