// Test support: a JTAG TAP tracker, a small scripted target behind it (debug module, Nexus
// access registers, a sparse memory and the few core instructions the engine feeds in debug
// mode), and a decoder that turns the recording fakes' call log into a trace of scans.
#pragma once

#include "sim/tap.h"
#include "tests/fakes/fake_control.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace enginetest {

// A value shifted through the TAP: bit 0 of word 0 first.
using Bits = std::vector<std::uint32_t>;

// Whoever sits behind the TAP: gives the value captured at Capture-xR and takes the value
// shifted in at Update-xR.
class TapTarget {
public:
    virtual ~TapTarget() = default;
    virtual Bits Capture(bool instruction) = 0;
    virtual void Update(bool instruction, int bits, const Bits& value) = 0;
};

// Follows the IEEE 1149.1 state machine clock by clock.
class TapTracker {
public:
    explicit TapTracker(TapTarget& target) : m_target(target) {}
    // One TCK; returns TDO.
    bool Clock(bool tms, bool tdi);
    void SetRunTestIdle() { m_state = vrksim::TapState::RunTestIdle; }

private:
    TapTarget& m_target;
    vrksim::TapState m_state = vrksim::TapState::RunTestIdle;
    Bits m_capture;
    bool m_captured = false; // asked lazily, at the first shift clock
    Bits m_shifted;
    int m_bit = 0;
};

// One scan or a queue flush, as the trace shows it.
std::string ScanText(bool instruction, int bits, const Bits& value);
inline const std::string kFlush = "FLUSH";

// Collects every scan with at least one bit, in order.
class TraceRecorder : public TapTarget {
public:
    Bits Capture(bool) override { return {}; }
    void Update(bool instruction, int bits, const Bits& value) override;
    std::vector<std::string> trace;
};

struct TlbEntry {
    std::uint32_t mas0 = 0, mas1 = 0, mas2 = 0, mas3 = 0;
    bool operator==(const TlbEntry&) const = default;
};

// The scripted target. Defaults: IDCODE of a VRK8124, the core halted in debug mode, every
// Nexus access done at once, memory reading 0 where nothing was stored.
class ScriptedTarget : public TapTarget {
public:
    Bits Capture(bool instruction) override;
    void Update(bool instruction, int bits, const Bits& value) override;

    // ---- script ----
    std::uint32_t idcode = 0x0800001D;
    bool halted = true;     // status bit 3
    int haltsAtTest = 0;    // when set: in debug mode from this debug-mode test on (1-based)
    bool loadsFail = false; // executed loads set the status error bit
    std::deque<std::uint32_t> statusScript; // consumed first by status captures (10 bits)
    std::deque<std::uint32_t> rwcsScript;   // consumed first by RWCS reads
    std::uint32_t rwcsFixed = 0;            // when set (non-zero), every RWCS read answers it
    std::uint32_t pc = 0xFFFFF0AC;          // PC word of the CPU scan register
    std::map<std::uint32_t, std::uint32_t> debugRegisters; // 32-bit registers by select

    // ---- memory (big-endian bytes) ----
    void StoreBytes(std::uint32_t address, const std::vector<std::uint8_t>& bytes);
    void StoreWord(std::uint32_t address, std::uint32_t value);
    std::uint8_t Byte(std::uint32_t address) const;
    std::uint32_t Word(std::uint32_t address) const;

    // ---- observations ----
    struct Executed {
        std::uint32_t word0, pc, instruction, control;
        bool operator==(const Executed&) const = default;
    };
    std::vector<Executed> executed; // every image the core executed
    std::uint32_t gpr[32] = {};
    std::map<std::uint32_t, std::uint32_t> spr;
    std::vector<std::uint32_t> sprOrder; // SPR numbers in the order written
    std::vector<TlbEntry> tlbWrites;
    std::vector<std::uint32_t> stmwBases;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> registerWrites; // select, value
    std::vector<int> statusCommandsAtWrite; // statusCommands when each register was written
    int statusCaptures = 0;                 // instruction scans while the debug module is selected
    int statusCommands = 0; // commands 0x202 or 0xCA (debug-mode tests, status reads)
    int rwcsReads = 0;
    int rwdReads = 0;
    bool resetAsserted = false;

private:
    void UpdateInstruction(int bits, std::uint32_t value);
    void UpdateData(int bits, const Bits& value);
    void NexusWrite(std::uint32_t value);
    std::uint32_t NexusRead();
    std::uint32_t Status();
    void Execute(const Bits& image);
    std::uint32_t Load(std::uint32_t address, int bytes) const;

    bool m_debugSelected = true; // as after a connect; a 5-bit scan still reaches the chip
    std::uint32_t m_chipInstruction = 1;
    bool m_lastInstructionChip = true;
    std::uint32_t m_command = 0;
    bool m_expectSelect = true;
    std::uint8_t m_select = 0;
    std::uint32_t m_rwa = 0;
    std::uint32_t m_rwcs = 0;
    std::deque<std::uint32_t> m_rwdOut;
    std::vector<std::uint32_t> m_burstIn;
    Bits m_cpuScan = Bits(6, 0);
    bool m_lastFailed = false;
    std::map<std::uint32_t, std::uint8_t> m_memory;
};

// ---- log decoding ----

// Scans of a P&E exchange log, with FLUSH where the queue was processed.
std::vector<std::string> DecodePeLog(const std::vector<fakes::Call>& calls);
// Scans of a Macraigor scan_io log.
std::vector<std::string> DecodeMacraigorLog(const std::vector<fakes::Call>& calls);
// Runs `count` clocks of an exchange through a tracker; returns the library's result (the
// sampled bits in the top count bits).
std::uint16_t Exchange(TapTracker& tap, std::uint16_t tms, std::uint16_t tdi, std::uint8_t count);

} // namespace enginetest
