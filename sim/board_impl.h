// The inside of the board: the TAP with the chip's instruction register, the debug module,
// the Nexus read/write access registers, the bus and the core. Shared by board.cpp and the
// test interface (testing.cpp); nothing outside sim/ includes it.
#pragma once

#include "sim/board.h"
#include "sim/bus.h"
#include "sim/core.h"
#include "sim/parts.h"
#include "sim/tap.h"

#include <array>
#include <cstdint>
#include <mutex>

namespace vrksim {

// Core instruction slots per TCK clock: while the core runs it executes this many
// instructions per clock; the flash controller's clock advances by as many cycles.
inline constexpr unsigned kInstructionsPerTck = 4;

namespace chipir {
inline constexpr std::uint32_t kIdcode = 0x01;
inline constexpr std::uint32_t kDebugModule = 0x11;
inline constexpr std::uint32_t kBypass = 0x1F;
} // namespace chipir

namespace dbgreg {
inline constexpr std::uint32_t kJtagId = 0x02;
inline constexpr std::uint32_t kCpuScan = 0x10;
inline constexpr std::uint32_t kControl = 0x12;
inline constexpr std::uint32_t kIac1 = 0x20;
inline constexpr std::uint32_t kIac4 = 0x23;
inline constexpr std::uint32_t kDbsr = 0x30;
inline constexpr std::uint32_t kDbcr0 = 0x31;
inline constexpr std::uint32_t kNexus = 0x7C;
} // namespace dbgreg

namespace status {
inline constexpr std::uint32_t kClockRunning = 0x200;
inline constexpr std::uint32_t kError = 0x100;
inline constexpr std::uint32_t kResetHeld = 0x040;
inline constexpr std::uint32_t kHalted = 0x020;
inline constexpr std::uint32_t kDebugMode = 0x008;
inline constexpr std::uint32_t kFixed = 0x001; // bits 1..0 = 01
} // namespace status

inline constexpr std::uint32_t kControlDebugRequest = 1u << 0;
inline constexpr std::uint32_t kDbcr0Edm = 0x80000000;
inline constexpr std::uint32_t kCtlFeedForward = 0x400;
inline constexpr std::uint32_t kNop = 0x60000000;

// Nexus read/write access.
namespace nexus {
inline constexpr std::uint32_t kRwcs = 7, kRwa = 9, kRwd = 10;
inline constexpr std::uint32_t kStart = 1u << 31, kWrite = 1u << 30, kBurst = 1u << 21;
inline constexpr std::uint32_t kDone = 1u << 0, kErr = 1u << 1;
} // namespace nexus

struct Board::Impl {
    // ---- configuration and shared pieces ----
    BoardConfig config;
    const PartInfo* part = nullptr;
    std::uint32_t idcode = 0;
    std::uint32_t faults = 0;
    // Faults waiting for their clock: from power-on the configuration's (faultsAfterTck),
    // or those of ScheduleFaults; they take effect once tckSincePowerOn reaches faultsAtTck.
    bool faultsScheduled = false;
    std::uint32_t scheduledFaults = 0;
    std::uint64_t faultsAtTck = 0;
    std::uint64_t tckSincePowerOn = 0;
    Counters counters;
    Bus bus;
    Core core;
    std::mutex mutex;

    // ---- TAP and scan path ----
    TapState tap = TapState::TestLogicReset;
    std::uint32_t chipIr = chipir::kIdcode;
    // The register being scanned: the captured value goes out on TDO, the bits shifted in
    // go into a 256-bit ring; on Update the last `width` bits form the register's new value.
    std::array<std::uint64_t, 3> captured{};
    std::array<std::uint64_t, 4> shifted{};
    std::uint32_t width = 1;
    std::uint64_t count = 0; // bits shifted since Capture

    // ---- debug module ----
    std::uint32_t command = 0; // last 10-bit debug command
    bool goPending = false;
    bool debugMode = false;
    bool resetHeld = false;
    bool error = false;
    std::uint32_t control = 0;
    std::array<std::uint32_t, 6> cpuScan{}; // WBBR low, high, MSR, PC, IR, CTL
    bool nexusData = false;                 // next Nexus scan is data (else a select byte)
    std::uint32_t nexusSelect = 0;

    // ---- Nexus read/write access ----
    std::uint32_t rwcs = 0;
    std::uint32_t rwa = 0;
    std::uint32_t rwd = 0;
    std::array<std::uint8_t, 32> rwBuffer{};
    unsigned rwWords = 0; // RWD words of the current transfer
    unsigned rwIndex = 0; // next RWD word

    // ---- running ----
    bool Running() const { return !debugMode && !resetHeld; }

    void PowerOn(const BoardConfig& newConfig);
    // Puts the scheduled faults into effect once their clocks have run.
    void ApplyScheduledFaults() {
        if (faultsScheduled && tckSincePowerOn >= faultsAtTck) {
            faults = scheduledFaults;
            faultsScheduled = false;
        }
    }
    void DriveReset(bool active);
    void Capture(bool instructionPath);
    void Update(bool instructionPath);
    std::uint64_t ShiftedValue() const; // for registers up to 64 bits
    void ShiftedValue192(std::array<std::uint32_t, 6>& words) const;

    std::uint32_t Status() const;
    std::uint32_t ReadDebugRegister(std::uint32_t select) const;
    void WriteDebugRegister(std::uint32_t select, std::uint32_t value);
    void Go(bool exit);
    void EnterDebugMode();
    void LeaveDebugMode(std::uint32_t nextPc);
    // Runs up to `slots` instructions; stops early on entering debug mode.
    void Run(std::uint64_t slots);
    // One TCK's worth of core time: the running core's instructions, the flash clock.
    void Advance() {
        if (Running()) {
            Run(kInstructionsPerTck);
        } else {
            bus.cycles += kInstructionsPerTck;
        }
    }
    bool IacHit();

    std::uint32_t ReadNexus(std::uint32_t reg) const;
    void WriteNexus(std::uint32_t reg, std::uint32_t value);
    void NexusDataRead(); // an RWD read was scanned: step to the next word
    void StartNexusAccess();
    void FinishNexusWrite();
};

} // namespace vrksim
