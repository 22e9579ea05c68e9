/*
 * Provides a scripted target, temporary algorithm files and a test fixture for driving the flash
 * engine without hardware. AlgorithmTarget sits on top of ScriptedTarget. When the engine resumes
 * the core with a no-op at kResumePc, it records the four parameter words and the stack register
 * as a run, places the next queued result in gpr[3], and can raise the IAC1 hit in DBSR so the
 * engine sees the algorithm stop. AlgorithmFolder writes one S-record file per algorithm name.
 * FakeEngineTest::SetUp points strStartupDir at that folder, selects the cable with the model and
 * builds the VRK8124 layout. Marks turns the per-block erased flags into a bitmask.
 */
#include "fake_engine.h"

#include "engine/startupdir.h"
#include "target/debugport.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <unistd.h>

namespace flashtest {

namespace {

// Update counts a run only when this no-op is executed at this address, which is how the engine
// resumes the core into an algorithm.
constexpr std::uint32_t kResumePc = 0x40001000;
constexpr std::uint32_t kNoOp = 0x60000000;
// Caps how many bytes of the program buffer are copied for each run, whatever size word 1
// requests.
constexpr std::uint32_t kMaxBuffer = 0x8000;

const char* const kAlgorithmNames[] = {
    "program_k3ma.out.mot",           "erase_k3ma.out.mot",
    "program_k3ma_3.0.9.out.mot",     "erase_k3ma_3.0.9.out.mot",
    "program_k3ma_3.1.2c.out.mot",    "erase_k3ma_3.1.2c.out.mot",
    "program_k3ma_3.2.2.out.mot",     "erase_k3ma_3.2.2.out.mot",
    "program_k3mb_3.2.2.out.mot",     "erase_k3mb_3.2.2.out.mot",
    "blank_check_k3ma_3.2.2.out.mot", "blank_check_k3mb_3.2.2.out.mot",
};

// One record with 4 address bytes (S3 data, S7 termination): count, address, data, checksum.
std::string Record(char type, std::uint32_t address, const std::vector<std::uint8_t>& data) {
    // The count covers the 4 address bytes, the data and the checksum byte, so 16 data bytes give
    // 0x15.
    const auto count = static_cast<unsigned>(data.size() + 5);
    unsigned sum = count;
    std::string line = {'S', type};
    char hex[3];
    auto put = [&](unsigned byte) {
        std::snprintf(hex, sizeof hex, "%02X", byte & 0xFFu);
        line += hex;
    };
    put(count);
    for (int shift = 24; shift >= 0; shift -= 8) {
        put(address >> shift);
        sum += (address >> shift) & 0xFFu;
    }
    for (std::uint8_t byte : data) {
        put(byte);
        sum += byte;
    }
    // The checksum is the ones' complement of the low byte of count plus address bytes plus data.
    // put keeps only the low byte of ~sum.
    put(~sum);
    return line + "\n";
}

// Gives each folder in a process its own suffix, and the pid keeps concurrently running test
// processes apart.
std::atomic<int> folderCount{0};

} // namespace

void AlgorithmTarget::Update(bool instruction, int bits, const enginetest::Bits& value) {
    const std::size_t executedBefore = executed.size();
    const std::size_t writesBefore = registerWrites.size();
    // Taken before the base update so that the write-one-to-clear rule below applies to the old
    // value and not to whatever the base stored.
    const std::uint32_t dbsrBefore = debugRegisters[DEBUG_REG_DBSR];
    ScriptedTarget::Update(instruction, bits, value);

    // DBSR is write-one-to-clear.
    if (registerWrites.size() > writesBefore && registerWrites.back().first == DEBUG_REG_DBSR) {
        // Bits written as 1 are cleared and all others are kept. Any DBSR write also ends a
        // running algorithm. With lostAtExit set, TDO goes bad at this point instead of at resume.
        debugRegisters[DEBUG_REG_DBSR] = dbsrBefore & ~registerWrites.back().second;
        if (m_running && lostAtExit)
            tdo = lostTdo;
        m_running = false;
    }

    // Anything other than the resume no-op is left entirely to the scripted target.
    if (executed.size() == executedBefore || executed.back().pc != kResumePc ||
        executed.back().instruction != kNoOp)
        return;
    // The core was resumed into an algorithm.
    m_running = true;
    if (!lostAtExit)
        tdo = lostTdo;
    AlgorithmRun run{};
    // The run snapshots parameter words 0 to 3 from kSramBase at resume time, and r1 as the stack
    // pointer.
    for (std::uint32_t i = 0; i < 4; ++i)
        run.word[i] = Word(kSramBase + 4 * i);
    run.stack = gpr[1];
    runs.push_back(run);
    // A run whose word 2 equals kProgramBuffer is treated as a program call. Word 1 gives the byte
    // count to copy, capped at kMaxBuffer.
    if (run.word[2] == kProgramBuffer)
        buffers.push_back(Memory(kProgramBuffer, std::min(run.word[1], kMaxBuffer)));
    // When no result is queued, the algorithm reports 0, so unscripted runs succeed.
    gpr[3] = 0;
    if (!results.empty()) {
        gpr[3] = results.front();
        results.pop_front();
    }
    // With exits false, DBSR never shows the hit, so the engine keeps waiting until its time-out.
    if (exits)
        debugRegisters[DEBUG_REG_DBSR] |= kIac1Hit;
}

enginetest::Bits AlgorithmTarget::Capture(bool instruction) {
    // The stuck states replace every capture with 8 bits of all zeros or all ones. Answers defers
    // to the script.
    switch (tdo) {
    case Tdo::StuckLow:
        return enginetest::Bits(8, 0u);
    case Tdo::StuckHigh:
        return enginetest::Bits(8, 0xFFFFFFFFu);
    case Tdo::Answers:
        break;
    }
    return ScriptedTarget::Capture(instruction);
}

std::vector<std::uint8_t> AlgorithmTarget::Memory(std::uint32_t address,
                                                  std::uint32_t count) const {
    std::vector<std::uint8_t> bytes(count);
    for (std::uint32_t i = 0; i < count; ++i)
        bytes[i] = Byte(address + i);
    return bytes;
}

std::ostream& operator<<(std::ostream& out, const Posted& posted) {
    // Switches back to decimal so later output on the same stream is unaffected.
    return out << "{0x" << std::hex << posted.message << ", 0x" << posted.parameter << std::dec
               << "}";
}

AlgorithmFolder::AlgorithmFolder(const std::vector<std::string>& omit) {
    m_dir =
        std::filesystem::temp_directory_path() / ("flash-algorithms-" + std::to_string(::getpid()) +
                                                  "-" + std::to_string(folderCount.fetch_add(1)));
    std::filesystem::create_directories(m_dir);
    // Every file gets the same text: a header record, one S3 record holding Code() at
    // kAlgorithmAddress, and an S7 termination record addressed at kAlgorithmAddress + 4.
    const std::string text = "S0030000FC\n" + Record('3', kAlgorithmAddress, Code()) +
                             Record('7', kAlgorithmAddress + 4, {});
    for (const char* name : kAlgorithmNames) {
        // Leaving a name out makes loading that algorithm fail, which is how tests force
        // ALGORITHM_LOAD_FAILED.
        if (std::find(omit.begin(), omit.end(), name) != omit.end())
            continue;
        std::ofstream(m_dir / name) << text;
    }
}

AlgorithmFolder::~AlgorithmFolder() {
    // Uses the error_code overload so that a failed cleanup cannot throw from the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
}

std::vector<std::uint8_t> AlgorithmFolder::Code() {
    return {0x60, 0x00, 0x00, 0x00, 0x38, 0x60, 0x00, 0x00,
            0x48, 0x00, 0x00, 0x00, 0x12, 0x34, 0x56, 0x78};
}

void FakeEngineTest::SetUp() {
    platform::EnsureMessageQueue();
    m_self = platform::GetCurrentThreadId();
    Posts(); // nothing left over from an earlier test
    strStartupDir = algorithms.Path();

    harness.Select(enginetest::Cable::PeParallel, model);
    dwDebugPc = 0x00001000;
    nFlashVersion = 0x10;
    target.SetPart(PART_VRK8124);
    BuildFlashLayout(PART_VRK8124);
    // Set after BuildFlashLayout so these values override what the layout built.
    pFlashLayout->m_dwUsableSize = 0x200000;
    pFlashLayout->m_bContiguous = 1;
    model.debugRegisters[DEBUG_REG_DBCR0] = 0x80000000; // external debug mode, as connected
    // Both flags are reset because tests set them, and they would otherwise carry over.
    bProgramTimeout = false;
    bEraseTimeout = false;
}

std::vector<Posted> FakeEngineTest::Posts() {
    std::vector<Posted> posts;
    platform::MSG msg;
    // PM_REMOVE takes each message off the queue, so the loop ends once the queue is empty.
    while (platform::PeekMessage(&msg, platform::kNoWindow, 0, 0, platform::PM_REMOVE))
        posts.push_back({msg.message, msg.wParam});
    return posts;
}

int FakeEngineTest::Marks(const CFlashSpace& space) const {
    int marks = 0;
    // Bit k is set when block k has a non-zero erased flag. Only the first m_nBlocks entries are
    // read.
    for (std::uint32_t k = 0; k < space.m_nBlocks; ++k) {
        if (space.m_pnErased[k] != 0)
            marks |= 1 << k;
    }
    return marks;
}

} // namespace flashtest
