// Simulated TCK clocks per second while a JTAG master scans Nexus word writes and reads into
// SRAM, the traffic that dominates a download. Prints "tck_per_s N".
#include "sim/board.h"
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
    return 0;
}
