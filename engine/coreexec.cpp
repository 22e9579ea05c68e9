// Single instructions executed by the halted core through the CPU scan register: register
// accesses, tlbwe, the SRAM initialisation, and the thin wrappers of the debug port.
#include "engine/flashprogrammer.h"
#include "engine/targetdescription.h"
#include "target/debugport.h"

#include <algorithm>
#include <array>

namespace {

// Control state that feeds image word 0 forward as the first source operand.
constexpr std::uint32_t kFeedForward = 0x400;

constexpr std::uint32_t kStmwR0R31 = 0xBC1F0000; // stmw r0,0(r31)
constexpr std::uint32_t kSramBase = 0x40000000;
constexpr std::uint32_t kStmwBytes = 128; // r0 to r31
constexpr std::uint32_t kExternalDebugMode = 0x80000000;
constexpr std::uint32_t kClearAll = 0xFFFFFFFF;

// SPRs written through r30 (MAS0 to MAS6 among them); every other one is written from the
// fed-forward operand of mtspr spr,r15.
constexpr std::array<std::uint32_t, 15> kSprsThroughR30{48,  515, 624, 625,  626,  627,  628, 629,
                                                        630, 688, 689, 1010, 1012, 1015, 1016};

std::uint32_t Ori(std::uint32_t n) {
    return 0x60000000u + (n << 21) + (n << 16);
}

std::uint32_t Mtspr(std::uint32_t spr, std::uint32_t rs) {
    const std::uint32_t field = ((spr & 0x1F) << 5) | ((spr >> 5) & 0x1F);
    return 0x7C0003A6u + (rs << 21) + (field << 11);
}

// Writes the whole CPU scan register image and lets the core execute its instruction.
void Execute(CDebugPort& port, std::uint32_t operand, std::uint32_t instruction,
             std::uint32_t control) {
    const std::uint32_t image[6] = {operand, 0, 0, dwDebugPc, instruction, control};
    port.WriteRegister(DEBUG_REG_CPU_SCAN, image);
    port.ExecuteAndWait();
}

} // namespace

void CFlashProgrammer::WriteGpr(std::uint32_t n, std::uint32_t value) {
    Execute(*m_pDebugPort, value, Ori(n), kFeedForward);
}

std::uint32_t CFlashProgrammer::ReadGpr(std::uint32_t n) {
    Execute(*m_pDebugPort, 0, Ori(n), 0);
    std::uint32_t image[6] = {};
    m_pDebugPort->ReadRegister(DEBUG_REG_CPU_SCAN, image);
    return image[0];
}

void CFlashProgrammer::WriteSpr(std::uint32_t spr, std::uint32_t value) {
    const bool throughR30 =
        std::find(kSprsThroughR30.begin(), kSprsThroughR30.end(), spr) != kSprsThroughR30.end();
    if (throughR30) {
        WriteGpr(30, value);
        Execute(*m_pDebugPort, 0, Mtspr(spr, 30), 0);
    } else {
        Execute(*m_pDebugPort, value, Mtspr(spr, 15), kFeedForward);
    }
}

void CFlashProgrammer::ExecuteInstruction(std::uint32_t instruction) {
    Execute(*m_pDebugPort, 0, instruction, 0);
}

void CFlashProgrammer::InitSram() {
    const std::uint32_t size = m_pTarget != nullptr ? m_pTarget->m_dwSramSize : 0;
    const std::uint32_t count = size / kStmwBytes;
    for (std::uint32_t i = 0; i < count; ++i) {
        Execute(*m_pDebugPort, kSramBase + kStmwBytes * i, kStmwR0R31, kFeedForward);
    }
}

void CFlashProgrammer::ClearDebugStatus() {
    const std::uint32_t all = kClearAll;
    m_pDebugPort->WriteRegister(DEBUG_REG_DBSR, &all);
}

void CFlashProgrammer::AssertReset() {
    m_pDebugPort->AssertReset();
}

void CFlashProgrammer::ReleaseReset() {
    m_pDebugPort->ReleaseReset();
}

void CFlashProgrammer::EnableExternalDebug() {
    std::uint32_t dbcr0 = 0;
    m_pDebugPort->ReadRegister(DEBUG_REG_DBCR0, &dbcr0);
    dbcr0 |= kExternalDebugMode;
    m_pDebugPort->WriteRegister(DEBUG_REG_DBCR0, &dbcr0);
}

std::uint32_t CFlashProgrammer::GetDebugStatus() {
    return m_pDebugPort->ReadDebugStatus();
}
