// Where the tables of lost links lose the cable: points spread through the last 700 TCK of an
// operation's reads, measured on a healthy run of the same steps, and the two ways a pulled
// cable reads (TDO stuck high, stuck low).
#pragma once

#include "engine/flashprogrammer.h"
#include "sim/board.h"

#include <cstdint>
#include <ostream>

namespace testsupport {

// TCK before the end of an operation's reads (where its closing confirmation begins) at
// which the cable goes: from 700 down to the last clock of the reads (1) and the confirmation
// itself (0).
inline constexpr std::uint64_t kLossPoints[] = {700, 480, 300, 150, 60, 12, 1, 0};

// A pulled cable: every TDO bit reads as one level.
struct TdoLoss {
    const char* name;
    vrksim::Fault fault;
};
inline void PrintTo(const TdoLoss& loss, std::ostream* out) {
    *out << loss.name;
}
inline constexpr TdoLoss kTdoLosses[] = {
    {"TdoStuckHigh", vrksim::Fault::TdoStuckHigh},
    {"TdoStuckLow", vrksim::Fault::TdoStuckLow},
};

// The TCK of one confirmation that the target answers, measured on the link as it is now
// (the probe is any engine object on the selected cable, while nothing else uses the cable).
inline std::uint64_t ConfirmationTck(CFlashProgrammer& probe) {
    const std::uint64_t before = vrksim::TheBoard().Count().tck;
    probe.TargetAnswers();
    return vrksim::TheBoard().Count().tck - before;
}

// The healthy clocks after which the cable goes, counted from the start of the operation:
// `operation` is the TCK of the whole operation on a healthy run, `confirmation` that of its
// closing confirmation, `point` one of kLossPoints.
inline std::uint64_t HealthyClocksBeforeLoss(std::uint64_t operation, std::uint64_t confirmation,
                                             std::uint64_t point) {
    return operation - confirmation - point;
}

// Schedules the loss on the board, counted from now: call it just before the operation.
inline void LoseCableAfter(const TdoLoss& loss, std::uint64_t clocks) {
    vrksim::TheBoard().ScheduleFaults(static_cast<std::uint32_t>(loss.fault), clocks);
}

} // namespace testsupport
