// The IEEE 1149.1 TAP state graph and the shortest TMS path between two states, for cable
// libraries that walk the TAP themselves.
#pragma once

#include <array>
#include <cstdint>
#include <queue>
#include <vector>

namespace standin {

enum class TapState : std::uint8_t {
    TestLogicReset,
    RunTestIdle,
    SelectDrScan,
    CaptureDr,
    ShiftDr,
    Exit1Dr,
    PauseDr,
    Exit2Dr,
    UpdateDr,
    SelectIrScan,
    CaptureIr,
    ShiftIr,
    Exit1Ir,
    PauseIr,
    Exit2Ir,
    UpdateIr,
};
inline constexpr int kTapStates = 16;

// The state after one TCK with the given TMS.
constexpr TapState NextTapState(TapState state, bool tms) {
    using S = TapState;
    switch (state) {
    case S::TestLogicReset:
        return tms ? S::TestLogicReset : S::RunTestIdle;
    case S::RunTestIdle:
    case S::UpdateDr:
    case S::UpdateIr:
        return tms ? S::SelectDrScan : S::RunTestIdle;
    case S::SelectDrScan:
        return tms ? S::SelectIrScan : S::CaptureDr;
    case S::CaptureDr:
    case S::ShiftDr:
        return tms ? S::Exit1Dr : S::ShiftDr;
    case S::Exit2Dr:
        return tms ? S::UpdateDr : S::ShiftDr;
    case S::Exit1Dr:
        return tms ? S::UpdateDr : S::PauseDr;
    case S::PauseDr:
        return tms ? S::Exit2Dr : S::PauseDr;
    case S::SelectIrScan:
        return tms ? S::TestLogicReset : S::CaptureIr;
    case S::CaptureIr:
    case S::ShiftIr:
        return tms ? S::Exit1Ir : S::ShiftIr;
    case S::Exit2Ir:
        return tms ? S::UpdateIr : S::ShiftIr;
    case S::Exit1Ir:
        return tms ? S::UpdateIr : S::PauseIr;
    case S::PauseIr:
        return tms ? S::Exit2Ir : S::PauseIr;
    }
    return S::TestLogicReset;
}

// The TMS values of the shortest path from `from` to `to` (empty when they are equal).
// Test-Logic-Reset is always reached with five TMS-high clocks, whatever the start.
inline std::vector<bool> TapPath(TapState from, TapState to) {
    if (to == TapState::TestLogicReset)
        return std::vector<bool>(5, true);
    std::array<int, kTapStates> previous;
    std::array<bool, kTapStates> viaTms{};
    previous.fill(-1);
    std::queue<TapState> open;
    open.push(from);
    previous[static_cast<int>(from)] = static_cast<int>(from);
    while (!open.empty() && previous[static_cast<int>(to)] < 0) {
        const TapState state = open.front();
        open.pop();
        for (bool tms : {false, true}) {
            const TapState next = NextTapState(state, tms);
            if (previous[static_cast<int>(next)] >= 0)
                continue;
            previous[static_cast<int>(next)] = static_cast<int>(state);
            viaTms[static_cast<int>(next)] = tms;
            open.push(next);
        }
    }
    std::vector<bool> path;
    for (int s = static_cast<int>(to); s != static_cast<int>(from); s = previous[s])
        path.insert(path.begin(), viaTms[s]);
    return path;
}

} // namespace standin
