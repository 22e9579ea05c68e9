// The shortest TMS path between two TAP states, for cable libraries that walk the TAP
// themselves.
#pragma once

#include "sim/tap.h"

#include <array>
#include <cstdint>
#include <queue>
#include <vector>

namespace standin {

using vrksim::kTapStates;
using vrksim::NextTapState;
using vrksim::TapState;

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
