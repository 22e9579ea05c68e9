// The simulated VRK81xx board: one per process, in the shared library vrksim, which the
// stand-in cable libraries and the tests both link. The cable side sees only pins (TCK with
// TMS/TDI, TDO, the reset line); tests also reach the board's control interface.
//
// The board has no thread of its own: everything happens inside Clock(), in step with the
// clocks the cable drives. Calls must not overlap. The pin functions (Clock, SetReset) take no
// lock, for speed: a caller that may be on more than one thread (a cable library used by the
// main thread and the breakpoint watcher) holds Mutex() around each exchange or scan. The
// control functions take the mutex themselves, so they must not be called while holding it.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vrksim {

// Everything a board file (VRKSIM_BOARD) can set. Defaults: a VRK8124 at revision 0.
struct BoardConfig {
    std::uint16_t partNumber =
        0x8124; // 0x8124, 0x8123, 0x8114, 0x8135, 0x8137, 0x8136, 0x8112, 0x8113, 0x8131
    std::uint8_t revision = 0;             // bits 7..0 of the MCU identification register
    std::uint8_t idcodeVersion = 0;        // IDCODE bits 31..28
    std::optional<std::uint32_t> idcode;   // overrides the part's IDCODE (version field included)
    std::optional<std::uint32_t> sramSize; // overrides the part's SRAM size
    std::uint32_t shadowKeyword = 0xFFFFFFFF; // word at 0xFFFCE0
    std::uint32_t markerWord = 0xFFFFFFFF;    // word at 0xFFFCC8
    std::string flashImage;                   // raw binary preloaded at flash address 0
    std::uint64_t eraseCycles = 20000;        // core cycles an erase keeps DONE low
    std::uint64_t programCycles = 20;         // core cycles a doubleword program keeps DONE low
    std::uint32_t faults = 0;                 // OR of Fault values
    std::uint64_t faultsAfterTck = 0;         // faults take effect once this many TCK ran
};

// Parses "key = value" lines; unknown keys or bad values give an error text.
std::optional<BoardConfig> ParseBoardConfig(const std::string& text, std::string* error);

enum class Fault : std::uint32_t {
    None = 0,
    TdoStuckLow = 1u << 0,     // cable unplugged, TDO reads 0
    TdoStuckHigh = 1u << 1,    // cable unplugged, TDO reads 1
    NeverHalts = 1u << 2,      // the core never enters debug mode
    ProgramFails = 1u << 3,    // every program operation ends with PEG clear
    EraseFails = 1u << 4,      // every erase ends with PEG clear
    HighVoltageBusy = 1u << 5, // DONE stays low: a high-voltage operation never ends
    SlowErase = 1u << 6,       // erases take 1000 times longer
};

struct Counters {
    std::uint64_t tck = 0;             // TCK clocks
    std::uint64_t exchanges = 0;       // P&E exchanges (counted by the stand-in library)
    std::uint64_t usbTransactions = 0; // P&E USB transactions (counted by the stand-in library)
    std::uint64_t scans = 0;           // Macraigor scan_io calls (counted by the stand-in library)
    std::uint64_t instructions = 0;    // core instructions executed
    std::uint64_t flashPrograms = 0;   // doublewords programmed
    std::uint64_t flashErases = 0;     // erase operations
    // Nexus reads that completed, by access size (a burst: doublewords).
    std::uint64_t nexusReadBursts = 0;
    std::uint64_t nexusReadWords = 0;
    std::uint64_t nexusReadHalfwords = 0;
    std::uint64_t nexusReadBytes = 0;
};

class Board {
public:
    // ---- pins (the cable side) ----
    // One TCK: returns TDO as the cable samples it on this clock, then the TAP takes TMS and
    // TDI on the rising edge.
    bool Clock(bool tms, bool tdi);
    // The target reset line: true drives it active.
    void SetReset(bool active);
    // Held by callers of the pin functions that may run on more than one thread.
    std::mutex& Mutex();

    // ---- control (tests and tools) ----
    // Back to power-on with the given configuration (flash erased unless an image is given).
    void Reset(const BoardConfig& config);
    // Reset from the file named by VRKSIM_BOARD, or the default board; false and an error
    // text when the file is unreadable or malformed (the default board is used then).
    bool ResetFromEnvironment(std::string* error = nullptr);
    const BoardConfig& Config() const;

    std::uint32_t FlashSize() const;
    std::uint32_t SramSize() const;
    // Physical memory behind the tool's back (flash, shadow row, SRAM); false when unmapped.
    bool ReadMemory(std::uint32_t address, std::span<std::uint8_t> out) const;
    bool WriteMemory(std::uint32_t address, std::span<const std::uint8_t> data);

    // The faults in effect now, at once, dropping any still scheduled.
    void SetFaults(std::uint32_t faults); // OR of Fault values
    // The faults take effect once afterTck more TCK have been clocked from now (clock
    // afterTck + 1 from now is the first to see them; 0: at once); until then the faults in
    // effect stay. Replaces any schedule still pending.
    void ScheduleFaults(std::uint32_t faults, std::uint64_t afterTck);
    // The faults in effect now (none yet while the configuration's are still scheduled).
    std::uint32_t Faults() const;

    Counters& Count();
    void ResetCounters();

    struct Impl;
    Board();
    ~Board();
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;
    Impl& impl() { return *m_impl; }

private:
    Impl* m_impl;
};

// The one board of this process.
Board& TheBoard();

} // namespace vrksim
