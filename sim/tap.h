// The IEEE 1149.1 TAP state graph: the sixteen states and the next state by TMS. The board's
// TAP controller and the stand-in cables that walk the TAP themselves share it.
#pragma once

#include <cstdint>

namespace vrksim {

enum class TapState : std::uint8_t {
    TestLogicReset,
    RunTestIdle,
    SelectDr,
    CaptureDr,
    ShiftDr,
    Exit1Dr,
    PauseDr,
    Exit2Dr,
    UpdateDr,
    SelectIr,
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
    // By state, in declaration order: the next state with TMS low, then with TMS high.
    constexpr TapState kNext[kTapStates][2] = {
        {S::RunTestIdle, S::TestLogicReset}, // TestLogicReset
        {S::RunTestIdle, S::SelectDr},       // RunTestIdle
        {S::CaptureDr, S::SelectIr},         // SelectDr
        {S::ShiftDr, S::Exit1Dr},            // CaptureDr
        {S::ShiftDr, S::Exit1Dr},            // ShiftDr
        {S::PauseDr, S::UpdateDr},           // Exit1Dr
        {S::PauseDr, S::Exit2Dr},            // PauseDr
        {S::ShiftDr, S::UpdateDr},           // Exit2Dr
        {S::RunTestIdle, S::SelectDr},       // UpdateDr
        {S::CaptureIr, S::TestLogicReset},   // SelectIr
        {S::ShiftIr, S::Exit1Ir},            // CaptureIr
        {S::ShiftIr, S::Exit1Ir},            // ShiftIr
        {S::PauseIr, S::UpdateIr},           // Exit1Ir
        {S::PauseIr, S::Exit2Ir},            // PauseIr
        {S::ShiftIr, S::UpdateIr},           // Exit2Ir
        {S::RunTestIdle, S::SelectDr},       // UpdateIr
    };
    return kNext[static_cast<unsigned>(state)][tms ? 1 : 0];
}

} // namespace vrksim
