// The engine object, the cable opening, and every read and write of target memory: over the
// Nexus read/write access registers (RWCS, RWA, RWD), or by a load the halted core executes;
// the report of a target lost before its reads could be trusted.
#include "engine/flashprogrammer.h"

#include "engine/activitylist.h"
#include "engine/parts.h"
#include "platform/msgbox.h"
#include "target/cable.h"
#include "target/debugport.h"
#include "target/jtagio.h"
#include "target/unitppcnexus.h"

namespace {

// Nexus register selectors: register index x 2, plus 1 for a write.
constexpr std::uint8_t kSelectReadRwcs = 0x0E;
constexpr std::uint8_t kSelectWriteRwcs = 0x0F;
constexpr std::uint8_t kSelectWriteRwa = 0x13;
constexpr std::uint8_t kSelectReadRwd = 0x14;
constexpr std::uint8_t kSelectWriteRwd = 0x15;

// RWCS control words: start, write, size, burst, access count.
constexpr std::uint32_t kRwcsReadByte = 0x80000004;
constexpr std::uint32_t kRwcsReadHalfword = 0x88000004;
constexpr std::uint32_t kRwcsReadWord = 0x90000004;
constexpr std::uint32_t kRwcsReadBurst = 0x98200010;
constexpr std::uint32_t kRwcsWriteByte = 0xC0000004;
constexpr std::uint32_t kRwcsWriteWord = 0xD0000004;
constexpr std::uint32_t kRwcsWriteBurst = 0xD8200010;

constexpr std::uint32_t kRwcsDone = 0x1;
constexpr std::uint32_t kRwcsError = 0x2;
constexpr std::uint32_t kRwcsNoAnswer = 0xFFFFFFFF;

constexpr int kSingleReadPolls = 101;
constexpr int kBurstReadPolls = 201;
constexpr int kExecutedLoadPolls = 101;

// Loads into r31 from 0(r30).
constexpr std::uint32_t kLoadWord = 0x83FE0000;     // lwz r31,0(r30)
constexpr std::uint32_t kLoadHalfword = 0xA3FE0000; // lhz r31,0(r30)
constexpr std::uint32_t kLoadByte = 0x8BFE0000;     // lbz r31,0(r30)

// The flash module's register window that a read must not touch.
constexpr std::uint32_t kExcludedFirst = 0xC3F88030;
constexpr std::uint32_t kExcludedLast = 0xC3F8BFFF;

constexpr int kBurstsPerFlush = 100; // unflushed bursts allowed between two flushes

bool IsExcluded(std::uint32_t address) {
    return address >= kExcludedFirst && address <= kExcludedLast;
}

void SetStatus(std::int32_t* status, std::int32_t value) {
    if (status != nullptr) {
        *status = value;
    }
}

// The cable whose debug-port calls queue: the P&E USB cable, as the port dispatches.
bool CableQueuesBursts() {
    return SelectedCable() == Cable::PeUsb;
}

std::uint32_t LittleEndianWord(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// Polls RWCS up to `polls` times: true when done (done wins over error), false on error or
// when neither bit shows in time. An RWCS of all ones is no answer (TDO stuck high; no
// control word the engine writes reads back that way) and fails the access.
bool PollRwcs(CDebugPort& port, int polls) {
    for (int i = 0; i < polls; ++i) {
        port.WriteNexusSelect(kSelectReadRwcs);
        const std::uint32_t rwcs = port.ReadData32();
        if (rwcs == kRwcsNoAnswer) {
            return false;
        }
        if ((rwcs & kRwcsDone) != 0) {
            return true;
        }
        if ((rwcs & kRwcsError) != 0) {
            return false;
        }
    }
    return false;
}

// Starts a Nexus access: RWA gets the address, RWCS the control word. `flush` tells whether
// each of the two data scans leaves the USB queue at once.
void StartNexusAccess(CDebugPort& port, std::uint32_t address, std::uint32_t control, bool flush) {
    port.SelectNexusAccess();
    port.WriteNexusSelect(kSelectWriteRwa);
    port.WriteData32(address, flush);
    port.WriteNexusSelect(kSelectWriteRwcs);
    port.WriteData32(control, flush);
}

// One Nexus read of the width that `control` gives; the raw RWD word, or nothing on failure.
bool NexusRead(CDebugPort& port, std::uint32_t address, std::uint32_t control, std::uint32_t* rwd) {
    StartNexusAccess(port, address, control, true);
    if (!PollRwcs(port, kSingleReadPolls)) {
        return false;
    }
    port.WriteNexusSelect(kSelectReadRwd);
    *rwd = port.ReadData32();
    return true;
}

void NexusWriteSingle(CDebugPort& port, std::uint32_t address, std::uint32_t control,
                      std::uint32_t rwd) {
    StartNexusAccess(port, address, control, false);
    port.WriteNexusSelect(kSelectWriteRwd);
    port.WriteData32(rwd, true);
}

} // namespace

// ---- Part codes ----

std::int32_t PartCodeFromIdcode(std::uint32_t idcode) {
    const PartInfo* part = FindPartByIdcode(idcode);
    return part != nullptr ? part->code : 0;
}

// ---- Object and cable ----

CFlashProgrammer::CFlashProgrammer(CTargetDescription* target)
    : m_pTarget(target), m_pDebugPort(std::make_unique<CDebugPort>()) {}

CFlashProgrammer::~CFlashProgrammer() {
    // A watcher still running would end the process when its thread object is destroyed.
    if (m_watcher.joinable()) {
        m_bStopWatcher = true;
        m_watcher.join();
    }
}

void CFlashProgrammer::OpenMacraigorCable() {
    jtagio_open(1, 1); // Wiggler on the first parallel port, speed 1
}

void CFlashProgrammer::OpenPeCable(bool usb) {
    if (!load_unitppcnexus()) {
        return;
    }
    if (bPeDLLLoaded != 0 && ptOpenPort != nullptr) {
        ptOpenPort(usb ? 3u : 1u, 1);
    }
}

// ---- Executed loads ----

namespace {

// Has the halted core load from `address` into r31 and returns the loaded value, or nothing
// when the load faulted or the core did not come back to debug mode.
bool ExecutedLoad(CFlashProgrammer& engine, std::uint32_t address, std::uint32_t instruction,
                  std::uint32_t* value) {
    engine.WriteGpr(30, address);
    engine.ExecuteInstruction(instruction);

    bool done = false;
    for (int i = 0; i < kExecutedLoadPolls; ++i) {
        const std::uint32_t status = engine.GetDebugStatus();
        if ((status & DEBUG_STATUS_DEBUG) != 0 && (status & DEBUG_STATUS_ERROR) == 0) {
            done = true;
            break;
        }
        if ((status & DEBUG_STATUS_ERROR) != 0) {
            return false;
        }
    }
    if (!done) {
        return false;
    }
    std::uint32_t result[6] = {};
    engine.m_pDebugPort->ReadRegister(DEBUG_REG_CPU_SCAN, result);
    *value = result[0];
    return true;
}

// A single read of either access kind. `toValue` turns the raw RWD word into the value.
template <typename Convert>
std::uint32_t SingleRead(CFlashProgrammer& engine, std::uint32_t address, std::int32_t* status,
                         std::uint8_t access, std::uint32_t control, std::uint32_t load,
                         Convert toValue) {
    if (IsExcluded(address)) {
        SetStatus(status, READ_DONE);
        return 0;
    }
    std::uint32_t raw = 0;
    const bool ok = access == ACCESS_NEXUS ? NexusRead(*engine.m_pDebugPort, address, control, &raw)
                                           : ExecutedLoad(engine, address, load, &raw);
    if (!ok) {
        SetStatus(status, READ_FAILED);
        return 0;
    }
    SetStatus(status, READ_DONE);
    return access == ACCESS_NEXUS ? toValue(raw) : raw;
}

} // namespace

// ---- Reads ----

std::uint32_t CFlashProgrammer::ReadWord(std::uint32_t address, std::int32_t* status,
                                         std::uint8_t access) {
    return SingleRead(*this, address, status, access, kRwcsReadWord, kLoadWord,
                      [](std::uint32_t rwd) { return ByteSwap32(rwd); });
}

std::uint16_t CFlashProgrammer::ReadHalfword(std::uint32_t address, std::int32_t* status,
                                             std::uint8_t access) {
    const std::uint32_t value =
        SingleRead(*this, address, status, access, kRwcsReadHalfword, kLoadHalfword,
                   [](std::uint32_t rwd) { return ByteSwap32(rwd) >> 16; });
    return static_cast<std::uint16_t>(value);
}

std::uint8_t CFlashProgrammer::ReadByte(std::uint32_t address, std::int32_t* status,
                                        std::uint8_t access) {
    const std::uint32_t value = SingleRead(*this, address, status, access, kRwcsReadByte, kLoadByte,
                                           [](std::uint32_t rwd) { return rwd; });
    return static_cast<std::uint8_t>(value & 0xFF);
}

void CFlashProgrammer::ReadBurst32(std::uint32_t address, std::uint32_t* words,
                                   std::int32_t* status) {
    CDebugPort& port = *m_pDebugPort;
    // Both scans stay queued on USB; the first status read sends them.
    StartNexusAccess(port, address, kRwcsReadBurst, false);
    if (!PollRwcs(port, kBurstReadPolls)) {
        for (int k = 0; k < 8; ++k) {
            words[k] = 0;
        }
        SetStatus(status, READ_FAILED);
        return;
    }
    if (CableQueuesBursts()) {
        port.ReadNexusBurst8(words);
    } else {
        for (int k = 0; k < 8; ++k) {
            port.WriteNexusSelect(kSelectReadRwd);
            words[k] = port.ReadData32();
        }
    }
    for (int k = 0; k < 8; ++k) {
        words[k] = ByteSwap32(words[k]);
    }
    SetStatus(status, READ_DONE);
}

// ---- Link ----

void CFlashProgrammer::ReportTargetLost() {
    platform::WarningBox(kTargetLostText);
    AppendActivityLine(kTargetLostText);
}

bool CFlashProgrammer::ConfirmTargetAnswers() {
    if (TargetAnswers())
        return true;
    ReportTargetLost();
    return false;
}

// ---- Writes ----

void CFlashProgrammer::WriteWord(std::uint32_t address, std::uint32_t value) {
    NexusWriteSingle(*m_pDebugPort, address, kRwcsWriteWord, ByteSwap32(value));
}

void CFlashProgrammer::WriteByte(std::uint32_t address, std::uint8_t value) {
    NexusWriteSingle(*m_pDebugPort, address, kRwcsWriteByte, value);
}

void CFlashProgrammer::WriteBurst32(std::uint32_t address, const std::uint8_t* bytes, bool flush) {
    CDebugPort& port = *m_pDebugPort;
    StartNexusAccess(port, address, kRwcsWriteBurst, false);
    for (int k = 0; k < 8; ++k) {
        port.WriteNexusSelect(kSelectWriteRwd);
        port.WriteData32(LittleEndianWord(bytes + 4 * k), k == 7 && flush);
    }
}

void CFlashProgrammer::WriteRamBlock(const std::uint8_t* bytes, std::uint32_t count,
                                     std::uint32_t address) {
    int unflushedBursts = 0;
    while (count > 0) {
        if (count >= kBurstBytes && address % kBurstBytes == 0) {
            const bool flush =
                count - kBurstBytes < kBurstBytes || unflushedBursts == kBurstsPerFlush;
            WriteBurst32(address, bytes, flush);
            unflushedBursts = flush ? 0 : unflushedBursts + 1;
            bytes += kBurstBytes;
            address += kBurstBytes;
            count -= kBurstBytes;
        } else if (address % 4 == 0 && count >= 4) {
            WriteWord(address, BigEndianWord(bytes));
            bytes += 4;
            address += 4;
            count -= 4;
        } else {
            WriteByte(address, *bytes);
            bytes += 1;
            address += 1;
            count -= 1;
        }
    }
}
