// The debug port of the target's PowerPC core, reached through the chosen cable's back end.
// Stateless: each call looks at the cable choice and shifts through the Macraigor or the P&E
// back end.
#pragma once

#include <cstdint>

// Debug-module register selects.
inline constexpr std::uint32_t DEBUG_REG_CPU_SCAN = 16;
inline constexpr std::uint32_t DEBUG_REG_NONE = 17;
inline constexpr std::uint32_t DEBUG_REG_CONTROL = 18;
inline constexpr std::uint32_t DEBUG_REG_IAC1 = 32;
inline constexpr std::uint32_t DEBUG_REG_IAC2 = 33;
inline constexpr std::uint32_t DEBUG_REG_IAC3 = 34;
inline constexpr std::uint32_t DEBUG_REG_IAC4 = 35;
inline constexpr std::uint32_t DEBUG_REG_DBSR = 48;
inline constexpr std::uint32_t DEBUG_REG_DBCR0 = 49;
inline constexpr std::uint32_t DEBUG_REG_NEXUS_ACCESS = 0x7C;
inline constexpr std::uint32_t DEBUG_REG_ENABLE = 0x7E;

// Command word bits and fixed commands.
inline constexpr std::uint32_t DEBUG_CMD_READ = 0x200;
inline constexpr std::uint32_t DEBUG_CMD_GO = 0x100;
inline constexpr std::uint32_t DEBUG_CMD_EXIT = 0x080;
inline constexpr std::uint32_t DEBUG_CMD_EXECUTE = 0x311;
inline constexpr std::uint32_t DEBUG_CMD_RESUME = 0x391;
inline constexpr std::uint32_t DEBUG_CMD_STATUS = 0xCA;
inline constexpr std::uint32_t DEBUG_CMD_TEST_PE = 0x202;

// Status bits shifted out with every command.
inline constexpr std::uint32_t DEBUG_STATUS_DEBUG = 0x008;
inline constexpr std::uint32_t DEBUG_STATUS_ERROR = 0x100;

class CDebugPort {
public:
    CDebugPort() = default;
    ~CDebugPort() = default;

    // 192 bits (words 0-5) for register 16, 32 bits of word 0 for every other register.
    void WriteRegister(std::uint32_t reg, const std::uint32_t* data);
    void ReadRegister(std::uint32_t reg, std::uint32_t* result);
    void SelectNexusAccess();
    void EnableDebugModule();
    bool IsInDebugMode();
    void ExecuteAndWait();
    void Resume();
    void AssertReset();
    void ReleaseReset();
    void WriteNexusSelect(std::uint8_t select);
    void WriteData32(std::uint32_t value, bool flush);
    std::uint32_t ReadData32();
    std::uint32_t ReadDebugStatus();
    // P&E USB only: eight RWD reads in one queue flush.
    void ReadNexusBurst8(std::uint32_t* words);
    // P&E only: queues one half of a 32-bit data scan of zeros; returns its queue handle.
    std::int32_t QueueData16(bool first);
};
