// Reads 2 MiB back the way the Upload window does (the engine's read walk) and blank-checks
// 2 MiB, on the default part (VRK8124, all 2 MiB usable) over each of the three cables,
// through the stand-in cable libraries and the simulated board, with the built blank-check
// algorithm. Prints one line per cable and operation: TCK clocks, USB transactions (P&E USB)
// and wall seconds.
//
// The upload's bytes are checked against the board's flash, and its burst count against the
// read loop (an aligned range goes wholly in bursts); the blank check must find the erased
// flash blank. The run fails otherwise.
#include "bench/bench_setup.h"
#include "engine/flashlayout.h"
#include "engine/flashprogrammer.h"
#include "engine/identification.h"
#include "engine/readwalk.h"
#include "engine/startupdir.h"
#include "engine/targetdescription.h"
#include "platform/msgbox.h"
#include "sim/board.h"
#include "target/cable.h"

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr Cable kCables[] = {Cable::Macraigor, Cable::PeParallel, Cable::PeUsb};
constexpr std::uint32_t kBytes = 0x200000;

bool Fail(Cable cable, const char* what) {
    std::fprintf(stderr, "%s: %s\n", CableName(cable), what);
    return false;
}

// Runs an operation and prints its figures.
template <class Operation> void Measure(Cable cable, const char* name, Operation operation) {
    vrksim::Board& board = vrksim::TheBoard();
    board.ResetCounters();
    const auto start = std::chrono::steady_clock::now();
    operation();
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    const vrksim::Counters counters = board.Count();
    const std::string transactions =
        cable == Cable::PeUsb ? std::to_string(counters.usbTransactions) : std::string("-");
    std::printf("%-10s  %-18s  TCK %llu  USB transactions %s  wall %.2f s\n", CableName(cable),
                name, static_cast<unsigned long long>(counters.tck), transactions.c_str(),
                seconds.count());
}

bool RunCable(Cable cable, const std::vector<std::uint8_t>& flash) {
    vrksim::Board& board = vrksim::TheBoard();
    board.Reset(vrksim::BoardConfig{});
    board.WriteMemory(0, flash);
    CTargetDescription target;
    CFlashProgrammer engine(&target);
    SelectCable(cable);
    OpenSelectedCable(engine);
    std::uint32_t idcode = 0;
    if (IdentifyAndConnect(engine, &idcode) != CONNECT_OK)
        return Fail(cable, "connect failed");

    std::vector<std::uint8_t> uploaded;
    uploaded.reserve(kBytes);
    UploadOutcome outcome;
    Measure(cable, "upload 2 MiB", [&] {
        outcome = ReadRangeForUpload(engine, 0, kBytes - 1, [&](std::span<const std::uint8_t> b) {
            uploaded.insert(uploaded.end(), b.begin(), b.end());
            return true;
        });
    });
    const std::uint64_t bursts = board.Count().nexusReadBursts;

    board.WriteMemory(0, std::vector<std::uint8_t>(kBytes, 0xFF));
    int blank = -1;
    Measure(cable, "blank check 2 MiB", [&] { blank = engine.BlankCheck(0, kBytes); });

    CloseTarget();
    SelectCable(Cable::None);
    if (!outcome.linkLasted || outcome.failedReads != 0 || uploaded != flash)
        return Fail(cable, "the upload differs from the flash");
    if (bursts != kBytes / 32)
        return Fail(cable, "the upload did not read in bursts only");
    if (blank != ALG_OK)
        return Fail(cable, "the erased flash did not check blank");
    return true;
}

} // namespace

int main() {
    bench::StartWithAlgorithms(FLASHER_ALGO_DIR);
    const std::vector<std::uint8_t> flash = bench::BenchData(kBytes);

    bool ok = true;
    for (const Cable cable : kCables)
        ok = RunCable(cable, flash) && ok;
    return ok ? 0 : 1;
}
