// A small JTAG master that drives the simulated board through TMS/TDI clocks only, as a cable
// would: scans start and end in Run-Test/Idle and shift least significant bit first.
#pragma once

#include "sim/board.h"

#include <array>
#include <cstdint>

namespace simtest {

using Words6 = std::array<std::uint32_t, 6>;

class JtagDriver {
public:
    explicit JtagDriver(vrksim::Board& board) : m_board(board) {}

    // Five clocks with TMS high reach Test-Logic-Reset from anywhere; one more goes to idle.
    void ResetTap() {
        for (int i = 0; i < 5; ++i) {
            m_board.Clock(true, false);
        }
        m_board.Clock(false, false);
    }
    void Idle(int clocks) {
        for (int i = 0; i < clocks; ++i) {
            m_board.Clock(false, false);
        }
    }

    // A scan of up to 192 bits from words (bit 0 of word 0 first); returns the captured bits.
    Words6 Scan(bool instruction, const Words6& in, unsigned bits) {
        m_board.Clock(true, false); // Select-DR-Scan
        if (instruction) {
            m_board.Clock(true, false); // Select-IR-Scan
        }
        m_board.Clock(false, false); // Capture
        m_board.Clock(false, false); // Shift
        Words6 out{};
        for (unsigned i = 0; i < bits; ++i) {
            const bool tdi = ((in[i / 32] >> (i % 32)) & 1) != 0;
            if (m_board.Clock(i + 1 == bits, tdi)) {
                out[i / 32] |= 1u << (i % 32);
            }
        }
        m_board.Clock(true, false);  // Update
        m_board.Clock(false, false); // Run-Test/Idle
        return out;
    }
    std::uint32_t ShiftIr(std::uint32_t value, unsigned bits) {
        return Scan(true, Words6{value}, bits)[0];
    }
    std::uint32_t ShiftDr(std::uint32_t value, unsigned bits) {
        return Scan(false, Words6{value}, bits)[0];
    }

    // ---- chip and debug module ----
    std::uint32_t ReadIdcode() {
        ShiftIr(0x01, 5);
        return ShiftDr(0, 32);
    }
    void SelectDebugModule() { ShiftIr(0x11, 5); }
    // Shifts a 10-bit debug command and returns the status shifted out meanwhile.
    std::uint32_t Command(std::uint32_t command) { return ShiftIr(command, 10); }
    std::uint32_t Status() { return Command(0xCA); }
    bool InDebugMode() { return (Command(0x202) & 0x008) != 0; }

    std::uint32_t ReadRegister(std::uint32_t select) {
        Command(select | 0x200);
        return ShiftDr(0, 32);
    }
    void WriteRegister(std::uint32_t select, std::uint32_t value) {
        Command(select);
        ShiftDr(value, 32);
    }
    Words6 ReadCpuScan() {
        Command(0x210);
        return Scan(false, Words6{}, 192);
    }
    void WriteCpuScan(const Words6& words) {
        Command(0x010);
        Scan(false, words, 192);
    }
    // Executes the instruction with the image {feed, 0, msr 0, pc, instruction, ctl}; returns
    // word 0 afterwards (the value written to the target register).
    std::uint32_t Execute(std::uint32_t instruction, std::uint32_t pc, std::uint32_t feed = 0,
                          bool feedForward = false) {
        WriteCpuScan({feed, 0, 0, pc, instruction, feedForward ? 0x400u : 0u});
        Command(0x311);
        ShiftDr(0, 1);
        return ReadCpuScan()[0];
    }
    void Resume(std::uint32_t pc, std::uint32_t instruction = 0x60000000) {
        WriteCpuScan({0, 0, 0, pc, instruction, 0});
        Command(0x391);
        ShiftDr(0, 1);
    }
    // Reset with the debug request: the core halts at reset release.
    void ResetIntoDebugMode() {
        m_board.SetReset(true);
        WriteRegister(0x12, 5);
        m_board.SetReset(false);
        WriteRegister(0x12, 4);
    }

    // ---- Nexus read/write access ----
    void NexusWrite(std::uint32_t reg, std::uint32_t value) {
        ShiftDr(reg * 2 + 1, 8);
        ShiftDr(value, 32);
    }
    std::uint32_t NexusRead(std::uint32_t reg) {
        ShiftDr(reg * 2, 8);
        return ShiftDr(0, 32);
    }
    // Starts an access; returns RWCS as read back.
    std::uint32_t NexusStart(std::uint32_t address, std::uint32_t rwcs) {
        Command(0x7C);
        NexusWrite(9, address);
        NexusWrite(7, rwcs);
        return NexusRead(7);
    }
    // Word read: the RWD word as shifted (lowest address in bits 7..0), or nullopt-like 0 and
    // ok false when RWCS shows an error.
    std::uint32_t NexusReadRwd(std::uint32_t address, std::uint32_t rwcs, bool* ok = nullptr) {
        const std::uint32_t status = NexusStart(address, rwcs);
        if (ok != nullptr) {
            *ok = (status & 1) != 0;
        }
        return NexusRead(10);
    }
    // Write: returns RWCS afterwards.
    std::uint32_t NexusWriteRwd(std::uint32_t address, std::uint32_t rwcs, std::uint32_t rwd) {
        Command(0x7C);
        NexusWrite(9, address);
        NexusWrite(7, rwcs);
        NexusWrite(10, rwd);
        return NexusRead(7);
    }

    vrksim::Board& board() { return m_board; }

private:
    vrksim::Board& m_board;
};

} // namespace simtest
