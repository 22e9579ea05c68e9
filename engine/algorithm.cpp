// Download and run of the flash algorithms.
//
// Erase, program and blank check are done by small algorithms that the engine downloads from
// S-record files into the target's SRAM and runs on the target's core. The engine passes
// the parameters in SRAM, stops the algorithm with a hardware breakpoint at its exit address
// and reads the result code from core register 3. While an algorithm runs, a watcher thread
// polls the debug status for the breakpoint; the main thread only polls flags and the clock.
#include "engine/flashprogrammer.h"
#include "engine/parts.h"
#include "engine/progress.h"
#include "engine/startupdir.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/msgbox.h"
#include "target/debugport.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <thread>

std::string strStartupDir;

std::atomic<bool> bBreakpointHit{false};
CHwBreakpoint aHwBreakpoints[4];
std::mutex csBreakpointWatcher;
std::atomic<bool> bProgramTimeout{false};
std::atomic<bool> bEraseTimeout{false};

namespace {

// Enable bits in DBCR0 and status bits in DBSR, IAC1 to IAC4.
constexpr std::array<std::uint32_t, 4> kIacBits = {0x00800000, 0x00400000, 0x00200000, 0x00100000};
constexpr std::uint32_t kAnyIacHit = 0x00F00000;

// Limit of a blank-check run, in calendar seconds.
constexpr std::int64_t kBlankCheckSeconds = 20;

// The core leaves debug mode through a no-op placed just before the entry address.
constexpr std::uint32_t kNoOp = 0x60000000; // ori r0,r0,0

std::size_t ComparatorIndex(std::uint16_t comparator) {
    return comparator < 3 ? comparator : 3;
}

std::string AlgorithmPath(int operation) {
    const AlgorithmFiles& files = AlgorithmFilesFor(nFlashVersion);
    const char* name = operation == ALGORITHM_PROGRAM ? files.program
                       : operation == ALGORITHM_ERASE ? files.erase
                                                      : files.blankCheck;
    return strStartupDir + platform::kPathSeparator + name;
}

std::uint32_t ExitAddress(int operation) {
    switch (operation) {
    case ALGORITHM_PROGRAM:
        return PROGRAM_EXIT;
    case ALGORITHM_ERASE:
        return ERASE_EXIT;
    default:
        return BLANK_CHECK_EXIT;
    }
}

// True when the image's data hold every byte of the entry instruction.
bool CoversEntry(const CSrecData& image) {
    for (std::uint64_t address = ALGORITHM_ENTRY; address < ALGORITHM_ENTRY + 4ull; ++address) {
        const bool covered =
            std::any_of(image.m_blocks.begin(), image.m_blocks.end(), [&](const auto& block) {
                return block->m_dwStart <= address &&
                       address < std::uint64_t{block->m_dwStart} + block->m_dwLength;
            });
        if (!covered)
            return false;
    }
    return true;
}

// The debug module's fixed capture bits in the low two bits of every instruction scan.
constexpr std::uint32_t kCaptureMask = 0x3;
constexpr std::uint32_t kCaptureBits = 0x1;
// What a register reads when TDO is stuck high.
constexpr std::uint32_t kAllOnes = 0xFFFFFFFF;

} // namespace

int CFlashProgrammer::LoadAlgorithm(int operation) {
    const std::string path = AlgorithmPath(operation);
    m_pAlgorithmImage = new CSrecData();
    std::unique_ptr<CSrecData> image(m_pAlgorithmImage);

    bool terminated = false; // a file without a termination record loads like any other
    // A file without data at the entry (empty, comments only, cut short) has nothing to run:
    // it fails like an unreadable one, before anything is written to the target.
    const bool loadable = image->Parse(path, &terminated) && CoversEntry(*image);
    if (loadable) {
        for (const auto& block : image->m_blocks)
            WriteRamBlock(block->m_pbData, block->m_dwLength, block->m_dwStart);
    }
    image.reset();
    m_pAlgorithmImage = nullptr;
    return loadable ? ALGORITHM_LOADED : ALGORITHM_LOAD_FAILED;
}

void CFlashProgrammer::SetBreakpoint(CHwBreakpoint bp) {
    std::uint32_t dbcr0 = 0;
    m_pDebugPort->ReadRegister(DEBUG_REG_DBCR0, &dbcr0);
    const std::size_t index = ComparatorIndex(bp.m_wComparator);
    dbcr0 |= kIacBits[index];
    m_pDebugPort->WriteRegister(DEBUG_REG_DBCR0, &dbcr0);
    const std::uint32_t address = bp.m_dwAddress;
    m_pDebugPort->WriteRegister(DEBUG_REG_IAC1 + static_cast<std::uint32_t>(index), &address);
}

void CFlashProgrammer::ClearBreakpoint(CHwBreakpoint bp) {
    std::uint32_t dbcr0 = 0;
    m_pDebugPort->ReadRegister(DEBUG_REG_DBCR0, &dbcr0);
    dbcr0 &= ~kIacBits[ComparatorIndex(bp.m_wComparator)];
    m_pDebugPort->WriteRegister(DEBUG_REG_DBCR0, &dbcr0);
}

void CFlashProgrammer::WriteAlgorithmParameters(std::span<const std::uint32_t> words) {
    std::uint32_t address = ALGORITHM_PARAMETERS;
    for (const std::uint32_t word : words) {
        WriteWord(address, word);
        address += 4;
    }
}

bool CFlashProgrammer::TargetAnswers() {
    return (GetDebugStatus() & kCaptureMask) == kCaptureBits;
}

int CFlashProgrammer::RunAlgorithm(int operation) {
    CHwBreakpoint& exitBreakpoint = aHwBreakpoints[0];
    exitBreakpoint.m_dwAddress = ExitAddress(operation);
    exitBreakpoint.m_wEnabled = 1;
    exitBreakpoint.m_wComparator = 0;
    exitBreakpoint.m_wType = 1;
    SetBreakpoint(exitBreakpoint);

    // On leaving debug mode the core executes the no-op and goes on at the entry address.
    const std::uint32_t scan[6] = {0, 0, 0, ALGORITHM_ENTRY - 4, kNoOp, 0};
    m_pDebugPort->WriteRegister(DEBUG_REG_CPU_SCAN, scan);

    // An IAC bit left from an earlier run (one that timed out and reached its exit later)
    // would end this run at once.
    ClearDebugStatus();
    bBreakpointHit = false;
    m_bTargetLost = false;
    m_pDebugPort->Resume();
    m_bStopWatcher = false;
    m_watcher = std::thread(BreakpointWatcherProc, this);

    // From here until the watcher has ended, only the watcher uses the cable.
    const std::int64_t start = platform::CalendarSeconds();
    int result = 0;
    for (;;) {
        if (bBreakpointHit) {
            result = RUN_BREAKPOINT_HIT;
            break;
        }
        if (m_bTargetLost) {
            result = RUN_TARGET_LOST;
            break;
        }
        if (operation == ALGORITHM_ERASE && bEraseTimeout) {
            result = RUN_ERASE_TIMEOUT;
            break;
        }
        if (operation == ALGORITHM_PROGRAM && bProgramTimeout) {
            result = RUN_PROGRAM_TIMEOUT;
            break;
        }
        if (operation == ALGORITHM_BLANK_CHECK &&
            platform::CalendarSeconds() - start >= kBlankCheckSeconds) {
            result = RUN_BLANK_CHECK_TIMEOUT;
            break;
        }
        std::this_thread::yield(); // no pause: only lets the watcher have the core
    }

    // A watcher that saw the breakpoint or a silent target has ended by itself; after a
    // time-out it is asked to stop. Either way it is gone before anything else touches the
    // cable.
    if (result != RUN_BREAKPOINT_HIT && result != RUN_TARGET_LOST)
        m_bStopWatcher = true;
    m_watcher.join();
    // The watcher may have seen the breakpoint (or lost the target) after the last pass
    // looked: a hit in the last instant is a hit, not a time-out.
    if (bBreakpointHit)
        result = RUN_BREAKPOINT_HIT;
    else if (m_bTargetLost)
        result = RUN_TARGET_LOST;

    ClearBreakpoint(exitBreakpoint);
    return result;
}

AlgorithmCall CFlashProgrammer::CallAlgorithm(int operation) {
    WriteGpr(1, ALGORITHM_STACK);
    AlgorithmCall call{RunAlgorithm(operation), 0};
    if (call.run == RUN_BREAKPOINT_HIT) {
        call.result = static_cast<int>(ReadGpr(3));
        // r3 read over a dead link is 0 or all ones, either of which looks like a result.
        if (!TargetAnswers())
            call.run = RUN_TARGET_LOST;
    }
    if (call.run == RUN_TARGET_LOST)
        platform::WarningBox(kTargetLostText);
    return call;
}

unsigned BreakpointWatcherProc(CFlashProgrammer* engine) {
    // The stop request is also tested outside the critical section, so that a stop never
    // waits behind a run of DBSR reads.
    while (!engine->m_bStopWatcher) {
        std::lock_guard lock(csBreakpointWatcher);
        if (engine->m_bStopWatcher)
            return 0;
        // A target that no longer answers (TDO stuck low or high) is not a hit.
        if (!engine->TargetAnswers()) {
            engine->m_bTargetLost = true;
            return 0;
        }
        std::uint32_t dbsr = 0;
        engine->m_pDebugPort->ReadRegister(DEBUG_REG_DBSR, &dbsr);
        if (dbsr == kAllOnes) {
            engine->m_bTargetLost = true;
            return 0;
        }
        if ((dbsr & kAnyIacHit) != 0) {
            engine->ClearDebugStatus();
            bBreakpointHit = true;
            return 0;
        }
    }
    return 0;
}
