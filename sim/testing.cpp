/*
 * Gives tests direct reach into the board's internal Impl, for core registers, TLB1 entries,
 * exception vectors and a breakpoint, and loads memory through the board's public read and write.
 * ResetCore and Run take the board mutex; the register getters and setters, TLB and vector helpers
 * and InDebugMode take no lock. A test can load code, map and vector the core as the tool's
 * connect does, set the PC and a breakpoint, then Run until the core halts or uses up its
 * instruction budget.
 */
#include "sim/testing.h"

#include "sim/board_impl.h"

#include <vector>

namespace vrksim::testing {
namespace {

Board::Impl& Inside(Board& board) {
    return board.impl();
}

} // namespace

void ResetCore(Board& board) {
    Board::Impl& b = Inside(board);
    std::lock_guard lock(b.mutex);
    b.core.Reset(&b.bus);
    // Peripherals are reset here, but flash, shadow row and SRAM contents are left as they are.
    b.bus.ResetPeripherals();
    b.debugMode = false;
    b.resetHeld = false;
    b.error = false;
    b.control = 0;
    b.cpuScan = {};
}

bool LoadBytes(std::uint32_t address, std::span<const std::uint8_t> bytes, Board& board) {
    return board.WriteMemory(address, bytes);
}

bool LoadWords(std::uint32_t address, std::span<const std::uint32_t> words, Board& board) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(words.size() * 4);
    for (const std::uint32_t w : words) {
        // Big-endian: 0x11223344 becomes the bytes 11 22 33 44.
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes.push_back(static_cast<std::uint8_t>(w >> shift));
        }
    }
    return board.WriteMemory(address, bytes);
}

std::uint32_t ReadWord(std::uint32_t address, Board& board) {
    std::uint8_t bytes[4] = {};
    if (!board.ReadMemory(address, bytes)) {
        // A failed read is indistinguishable from a stored zero word.
        return 0;
    }
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | bytes[3];
}

std::uint32_t Gpr(unsigned n, Board& board) {
    // n & 31 wraps out-of-range numbers, so n = 33 reaches r1.
    return Inside(board).core.gpr[n & 31];
}
void SetGpr(unsigned n, std::uint32_t value, Board& board) {
    Inside(board).core.gpr[n & 31] = value;
}
std::uint32_t Pc(Board& board) {
    return Inside(board).core.pc;
}
void SetPc(std::uint32_t value, Board& board) {
    Inside(board).core.pc = value;
}
std::uint32_t Msr(Board& board) {
    return Inside(board).core.msr;
}
void SetMsr(std::uint32_t value, Board& board) {
    Inside(board).core.msr = value;
}
std::uint32_t Cr(Board& board) {
    return Inside(board).core.cr;
}
void SetCr(std::uint32_t value, Board& board) {
    Inside(board).core.cr = value;
}
std::uint32_t Spr(unsigned number, Board& board) {
    return Inside(board).core.ReadSpr(number);
}
void SetSpr(unsigned number, std::uint32_t value, Board& board) {
    // DBSR is written straight into storage rather than through WriteSpr, so the test gets exactly
    // the value it passes.
    if (number == spr::kDbsr) {
        Inside(board).core.SprStorage(number) = value;
        return;
    }
    Inside(board).core.WriteSpr(number, value);
}

void WriteTlb1(unsigned entry, std::uint32_t mas1, std::uint32_t mas2, std::uint32_t mas3,
               Board& board) {
    Inside(board).core.WriteTlb1(entry, mas1, mas2, mas3);
}

void MapLikeConnect(Board& board) {
    // The MAS1 size codes 4, 5 and 7 in bits 11..8 give 256 KiB, 1 MiB and 16 MiB.
    WriteTlb1(3, 0xC0000400, 0x40000008, 0x4000003F, board);
    WriteTlb1(4, 0xC0000500, 0xC3F00008, 0xC3F0003F, board);
    WriteTlb1(5, 0xC0000700, 0x00000000, 0x0000003F, board);
}

void SetVectorsLikeConnect(Board& board) {
    Core& core = Inside(board).core;
    core.WriteSpr(spr::kIvpr, kSramBase);
    for (unsigned n = 0; n < 16; ++n) {
        // IVORn = 16 x n, so IVOR5 = 0x50 places that vector at 0x40000050.
        core.WriteSpr(spr::kIvor0 + n, 16 * n);
    }
    for (unsigned n = 0; n < 3; ++n) {
        // IVOR32 to IVOR34 are set to 0x200, 0x210 and 0x220.
        core.WriteSpr(spr::kIvor32 + n, 0x200 + 16 * n);
    }
}

void SetBreakpoint(std::uint32_t address, Board& board) {
    Core& core = Inside(board).core;
    // The low two bits are dropped: 0x1003 stops at 0x1000.
    core.SprStorage(spr::kIac1) = address & ~3u;
    // This ORs bits into DBCR0, so the bits already set there stay set.
    core.SprStorage(spr::kDbcr0) |= kDbcr0Edm | 0x00800000;
}

RunResult Run(std::uint64_t maxInstructions, Board& board) {
    Board::Impl& b = Inside(board);
    std::lock_guard lock(b.mutex);
    // Clears any earlier halt or held reset so the core actually runs.
    b.debugMode = false;
    b.resetHeld = false;
    const std::uint64_t before = b.counters.instructions;
    RunResult result;
    // Steps one b.Run(1) at a time and checks debug mode after each, so a halt stops the loop at
    // once.
    while (b.counters.instructions - before < maxInstructions) {
        b.Run(1);
        if (b.debugMode) {
            result.halted = true;
            break;
        }
    }
    result.pc = b.core.pc;
    result.instructions = b.counters.instructions - before;
    return result;
}

bool InDebugMode(Board& board) {
    // Reads the flag without taking the lock.
    return Inside(board).debugMode;
}

} // namespace vrksim::testing
