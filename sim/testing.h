// Test-only access to the board's core and memory, below the JTAG pins: for the tests of the
// board itself and for the flash algorithms' tests. Not for the cable stand-ins or the tool.
#pragma once

#include "sim/board.h"

#include <cstdint>
#include <span>

namespace vrksim::testing {

// Puts the core into a known state without touching memory: registers cleared, TLB1 empty,
// not in debug mode, reset released, debug control and debug registers clear.
void ResetCore(Board& board = TheBoard());

// Physical memory (flash, shadow row, SRAM) behind the tool's back.
bool LoadBytes(std::uint32_t address, std::span<const std::uint8_t> bytes,
               Board& board = TheBoard());
// Big-endian words, as the core sees them.
bool LoadWords(std::uint32_t address, std::span<const std::uint32_t> words,
               Board& board = TheBoard());
std::uint32_t ReadWord(std::uint32_t address, Board& board = TheBoard());

std::uint32_t Gpr(unsigned n, Board& board = TheBoard());
void SetGpr(unsigned n, std::uint32_t value, Board& board = TheBoard());
std::uint32_t Pc(Board& board = TheBoard());
void SetPc(std::uint32_t value, Board& board = TheBoard());
std::uint32_t Msr(Board& board = TheBoard());
void SetMsr(std::uint32_t value, Board& board = TheBoard());
std::uint32_t Cr(Board& board = TheBoard());
void SetCr(std::uint32_t value, Board& board = TheBoard());
// Any SPR by number (LR 8, CTR 9, XER 1 included).
std::uint32_t Spr(unsigned number, Board& board = TheBoard());
void SetSpr(unsigned number, std::uint32_t value, Board& board = TheBoard());

// One TLB1 entry from its MAS1-MAS3 words (MAS1 0x80000000 valid, size code in bits 11..8).
void WriteTlb1(unsigned entry, std::uint32_t mas1, std::uint32_t mas2, std::uint32_t mas3,
               Board& board = TheBoard());
// The mapping the tool's connect makes, in short: flash 16 MiB at 0 (entry 5), SRAM 256 KiB at
// 0x40000000 (entry 3), registers 1 MiB at 0xC3F00000 (entry 4), all identity-mapped.
void MapLikeConnect(Board& board = TheBoard());
// IVPR 0x40000000 and IVORn = 16 x n, as the tool sets them.
void SetVectorsLikeConnect(Board& board = TheBoard());

// Stops at `address` (IAC1 with external debug mode set in DBCR0).
void SetBreakpoint(std::uint32_t address, Board& board = TheBoard());

struct RunResult {
    bool halted = false;            // entered debug mode
    std::uint32_t pc = 0;           // where the core stands (the halt address when halted)
    std::uint64_t instructions = 0; // executed
};
// Runs the core from its PC until it enters debug mode or has executed maxInstructions.
// The flash controller's clock advances one cycle per instruction.
RunResult Run(std::uint64_t maxInstructions, Board& board = TheBoard());

bool InDebugMode(Board& board = TheBoard());

} // namespace vrksim::testing
