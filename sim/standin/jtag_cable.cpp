/*
 * Implements the cable operations that both export-name sets share by clocking the simulated board
 * directly, while Cable records which TAP state that clocking has reached. Every public function
 * takes the board's mutex before touching Cable or the board, so the recorded state and the board
 * change together. JtagInitialize has to come first: until it sets `initialised`, moves and scans
 * do nothing, although scans still clear `in`. Moves and scans follow TMS paths from a table built
 * on first use, and each clock advances both the board and the recorded state.
 */
#include "sim/standin/jtag_cable.h"

#include "sim/board.h"
#include "sim/standin/standin_exports.h"
#include "sim/standin/tap_walk.h"

#include <array>
#include <cstring>
#include <mutex>
#include <vector>

namespace standin {
namespace {

// Guarded by the board's mutex.
struct Cable {
    bool initialised = false;
    TapState state = TapState::TestLogicReset;
};

Cable& TheCable() {
    static Cable cable;
    return cable;
}

std::unique_lock<std::mutex> LockBoard() {
    return std::unique_lock<std::mutex>(vrksim::TheBoard().Mutex());
}

// The six state codes a caller can name; JtagStateMove and JtagScanIo ignore any code at or above
// this.
constexpr std::uint8_t kStateCodes = 6;

TapState FromCode(std::uint8_t code) {
    constexpr TapState states[kStateCodes] = {TapState::TestLogicReset, TapState::RunTestIdle,
                                              TapState::PauseDr,        TapState::PauseIr,
                                              TapState::ShiftDr,        TapState::ShiftIr};
    // The code indexes the table with no check, so every caller first tests code < kStateCodes.
    return states[code];
}

bool Clock(Cable& cable, bool tms, bool tdi) {
    const bool tdo = vrksim::TheBoard().Clock(tms, tdi);
    // The recorded state is advanced with the same TMS the board got, so it tracks the board's TAP
    // as long as only this cable clocks it.
    cable.state = NextTapState(cable.state, tms);
    return tdo;
}

// The paths between every pair of states, worked out once.
const std::vector<bool>& CachedPath(TapState from, TapState to) {
    using Row = std::array<std::vector<bool>, kTapStates>;
    // All 16 x 16 paths come from TapPath on the first call; a path into Test-Logic-Reset is five
    // TMS-high clocks even when starting there.
    static const std::array<Row, kTapStates> table = [] {
        std::array<Row, kTapStates> paths;
        for (int f = 0; f < kTapStates; ++f)
            for (int t = 0; t < kTapStates; ++t)
                paths[f][t] = TapPath(static_cast<TapState>(f), static_cast<TapState>(t));
        return paths;
    }();
    return table[static_cast<int>(from)][static_cast<int>(to)];
}

void Walk(Cable& cable, TapState to) {
    // TDI is held at 0. An equal start and end gives an empty path and no clocks, except for
    // Test-Logic-Reset.
    for (bool tms : CachedPath(cable.state, to))
        Clock(cable, tms, false);
}

} // namespace

void JtagInitialize(std::uint16_t port, std::int32_t speed) {
    Ignore(port, speed);
    auto lock = LockBoard();
    Cable& cable = TheCable();
    cable.initialised = true;
    for (int i = 0; i < 5; ++i)
        Clock(cable, true, false);
    // Five TMS-high clocks reach Test-Logic-Reset from any state, so Clock has already recorded
    // it; this assignment makes the reset state explicit.
    cable.state = TapState::TestLogicReset;
}

void JtagStateMove(std::uint8_t state) {
    auto lock = LockBoard();
    Cable& cable = TheCable();
    if (!cable.initialised || state >= kStateCodes)
        return;
    Walk(cable, FromCode(state));
}

void JtagScanIo(std::uint8_t reg, std::uint16_t bits, const std::uint8_t* out, std::uint8_t* in,
                std::uint8_t finalState) {
    auto lock = LockBoard();
    Cable& cable = TheCable();
    if (in != nullptr)
        std::memset(in, 0, (bits + 7u) / 8u);
    if (!cable.initialised || finalState >= kStateCodes)
        return;
    ++vrksim::TheBoard().Count().scans;
    Walk(cable, reg == 0 ? TapState::ShiftIr : TapState::ShiftDr);
    for (unsigned i = 0; i < bits; ++i) {
        // Bit i comes from byte i/8, bit i%8, so i = 9 reads bit 1 of out[1]. A null `out` shifts
        // zeros.
        const bool tdi = out != nullptr && ((out[i / 8] >> (i % 8)) & 1u) != 0;
        const bool last = i + 1 == bits;
        // The last bit leaves the shift state unless the scan is to stay there.
        const bool tdo = Clock(cable, last && FromCode(finalState) != cable.state, tdi);
        if (tdo && in != nullptr)
            in[i / 8] = static_cast<std::uint8_t>(in[i / 8] | (1u << (i % 8)));
    }
    // After the last bit the TAP is in Exit1 (or still in Shift). From Exit1-DR, a Pause-DR final
    // state costs one more TMS-low clock.
    Walk(cable, FromCode(finalState));
}

void JtagWritePin(std::uint8_t level, std::uint8_t pin) {
    auto lock = LockBoard();
    // Only pin 0 acts, and it does so even before initialisation; level 1 asserts reset and any
    // other level releases it.
    if (pin == 0)
        vrksim::TheBoard().SetReset(level == 1);
}

} // namespace standin
