// Simulated TCK clocks per second while a JTAG master scans Nexus word writes and reads into
// SRAM, the traffic that dominates a download. Prints "tck_per_s N".
#include "sim/board.h"
#include "sim/testing.h"
#include "tests/sim/jtag_driver.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const long rounds = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 40000;
    vrksim::Board& board = vrksim::TheBoard();
    simtest::JtagDriver jtag(board);
    jtag.ResetTap();
    jtag.SelectDebugModule();
    jtag.ResetIntoDebugMode(); // the core halted, as during a download

    const std::uint64_t startTck = board.Count().tck;
    const auto start = std::chrono::steady_clock::now();
    std::uint32_t check = 0;
    for (long i = 0; i < rounds; ++i) {
        const auto address = static_cast<std::uint32_t>(0x40000000 + (i * 4) % 0x10000);
        jtag.NexusWriteRwd(address, 0xD0000004, static_cast<std::uint32_t>(i));
        check ^= jtag.NexusReadRwd(address, 0x90000004);
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    const std::uint64_t clocks = board.Count().tck - startTck;
    std::printf("rounds %ld tck %llu seconds %.3f check %08x\n", rounds,
                static_cast<unsigned long long>(clocks), seconds.count(), check);
    std::printf("tck_per_s %.0f\n", static_cast<double>(clocks) / seconds.count());

    // For reference: the running core, in a counted loop in SRAM (4 instructions per TCK).
    namespace vt = vrksim::testing;
    vt::ResetCore(board);
    vt::MapLikeConnect(board);
    const std::uint32_t loop[] = {0x38600000, 0x3C800100,
                                  0x7C8903A6,              // li r3,0; lis r4,256; mtctr r4
                                  0x38630001, 0x4200FFFC}; // 1: addi r3,r3,1; bdnz 1b
    vt::LoadWords(0x40001000, loop, board);
    vt::SetPc(0x40001000, board);
    const auto coreStart = std::chrono::steady_clock::now();
    const vt::RunResult run = vt::Run(20000000, board);
    const std::chrono::duration<double> coreSeconds = std::chrono::steady_clock::now() - coreStart;
    std::printf("core_instructions_per_s %.0f\n",
                static_cast<double>(run.instructions) / coreSeconds.count());
    return 0;
}
