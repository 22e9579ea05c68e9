// Identification and connect: the TAP walk, the IDCODE, the debug-module selection, and the
// sequence that halts the core and sets up the flash layout, MMU, SRAM and vectors.
#include "engine/activitylist.h"
#include "engine/flashlayout.h"
#include "engine/flashprogrammer.h"
#include "engine/parts.h"
#include "engine/targetdescription.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "target/cable.h"
#include "target/debugport.h"
#include "target/jtagio.h"
#include "target/macraigor_backend.h"
#include "target/pe_backend.h"
#include "target/unitppcnexus.h"

#include <algorithm>
#include <bit>
#include <optional>

std::uint32_t dwDebugPc = 0;
std::int32_t nFlashVersion = 0;

namespace {

constexpr std::uint32_t kJtagIdcode = 0x01;
constexpr std::uint32_t kJtagSelectDebugModule = 0x11;
constexpr std::int32_t kJtagInstructionBits = 5;

constexpr std::uint8_t kTapRunTestIdle = 1;
constexpr std::uint8_t kTapPauseDr = 2;

constexpr std::uint32_t kMcuIdRegister = 0xC3F90004;
constexpr std::uint32_t kShadowKeywordAddress = 0x00FFFCE0;
constexpr std::uint32_t kMarkerAddress = 0x00FFFCC8;
constexpr std::uint32_t kMarkerKtav = 0x4B544156;
constexpr std::uint32_t kFlashAccessRights = 0xC3F88020;
constexpr std::uint32_t kDefaultKeyword = 0x5ACFFFFF;

constexpr std::uint32_t kControlResetIntoDebug = 5;
constexpr std::uint32_t kControlLeaveRequest = 4;
constexpr std::uint32_t kResetHoldMs = 20;
constexpr int kDebugModeTests = 22;

constexpr std::uint32_t kSprMas0 = 624;
constexpr std::uint32_t kSprMas1 = 625;
constexpr std::uint32_t kSprMas2 = 626;
constexpr std::uint32_t kSprMas3 = 627;
constexpr std::uint32_t kSprIvpr = 63;
constexpr std::uint32_t kSprIvor0 = 400;
constexpr std::uint32_t kSprIvor32 = 528;
constexpr std::uint32_t kTlbwe = 0x7C0007A4;

constexpr std::uint32_t kBlockSize = 0x20000;
constexpr std::uint32_t kPageSize = 0x10000;
constexpr std::uint32_t kFirstWorkingBlock = 0x40000;

bool UsesMacraigor() {
    return SelectedCable() == Cable::Macraigor;
}
bool UsesPe() {
    return IsPeCable(SelectedCable());
}

std::int32_t Fail(std::int32_t result, const char* box, const char* line) {
    platform::WarningBox(box);
    AppendActivityLine(line);
    return result;
}

void WriteTlb1(CFlashProgrammer& engine, std::uint32_t entry, std::uint32_t mas1,
               std::uint32_t mas2, std::uint32_t mas3) {
    engine.WriteSpr(kSprMas0, 0x10000000u + (entry << 16));
    engine.WriteSpr(kSprMas1, mas1);
    engine.WriteSpr(kSprMas2, mas2);
    engine.WriteSpr(kSprMas3, mas3);
    engine.ExecuteInstruction(kTlbwe);
}

// A word read over Nexus whose status the caller leaves aside (the keyword and the marker:
// a failed read fails their tests by its value; the connect's last confirmation tells a lost
// link).
std::uint32_t ReadNexusWord(CFlashProgrammer& engine, std::uint32_t address) {
    std::int32_t status = 0;
    return engine.ReadWord(address, &status, ACCESS_NEXUS);
}

// The MCU identification register, or nothing when it could not be read.
std::optional<std::uint32_t> ReadMcuId(CFlashProgrammer& engine) {
    std::int32_t status = READ_FAILED;
    const std::uint32_t id = engine.ReadWord(kMcuIdRegister, &status, ACCESS_NEXUS);
    if (status != READ_DONE)
        return std::nullopt;
    return id;
}

// A connect that cannot trust what it read: the lost-target report when the target no longer
// answers, else the no-device report; either way no part is shown as identified.
std::int32_t FailUnread(CFlashProgrammer& engine) {
    if (!engine.ConfirmTargetAnswers())
        return CONNECT_NO_DEVICE;
    return Fail(CONNECT_NO_DEVICE, "Could not establish communication with device!",
                "ERROR: Could not establish communication with device.");
}

// Usable size, contiguity and keyword for every flash version but 1; a version the table
// does not know leaves the layout as it is.
void CompleteLayoutForVersion(std::int32_t version, CTargetDescription* target) {
    const FlashVersionInfo* row = FindFlashVersion(version);
    if (row == nullptr || row->code == FLASH_VERSION_KEYWORD) {
        return;
    }
    if (pFlashLayout != nullptr) {
        pFlashLayout->m_dwUsableSize = row->usableSize;
        pFlashLayout->m_bContiguous = 1;
        if (row->setsKeyword) {
            pFlashLayout->m_dwShadowKeyword = kDefaultKeyword;
        }
    }
    if (row->sramSize != 0 && target != nullptr) {
        target->m_dwSramSize = row->sramSize;
    }
}

// A short delay after the reset is released: a counted loop the compiler must keep.
void BusyDelay() {
    volatile std::uint32_t count = 0;
    while (count < 100000) {
        count = count + 1;
    }
}

void WriteVectors(CFlashProgrammer& engine) {
    engine.WriteSpr(kSprIvpr, 0x40000000);
    for (std::uint32_t n = 0; n < 16; ++n) {
        engine.WriteSpr(kSprIvor0 + n, 0x10 * n);
    }
    for (std::uint32_t n = 0; n < 3; ++n) {
        engine.WriteSpr(kSprIvor32 + n, 0x200 + 0x10 * n);
    }
}

} // namespace

void CFlashProgrammer::MoveTapToIdle() {
    if (UsesMacraigor()) {
        jtagio_state_move(kTapPauseDr);
        jtagio_state_move(kTapRunTestIdle);
    } else if (UsesPe()) {
        // TMS 0,1,0,1,0,1,1,0 from bit 0: through a data-register capture, Pause-DR and
        // Update-DR back to Run-Test/Idle.
        if (bPeDLLLoaded != 0 && ptDataExchange16 != nullptr) {
            static_cast<void>(ptDataExchange16(0x6A, 0, 8));
        }
    }
}

std::uint32_t CFlashProgrammer::GetDeviceId() {
    const std::uint32_t instruction = kJtagIdcode;
    std::uint32_t idcode = 0;
    if (UsesMacraigor()) {
        macraigor_shift_ir(kJtagInstructionBits, &instruction);
        macraigor_shift_dr_out(32, &idcode);
    } else if (UsesPe()) {
        pe_shift_ir(kJtagInstructionBits, &instruction, false);
        pe_shift_dr_out(32, &idcode);
    }
    return idcode;
}

void CFlashProgrammer::SelectDebugModule() {
    const std::uint32_t instruction = kJtagSelectDebugModule;
    if (UsesMacraigor()) {
        macraigor_shift_ir(kJtagInstructionBits, &instruction);
    } else if (UsesPe()) {
        pe_shift_ir(kJtagInstructionBits, &instruction, false);
    }
}

namespace {

// Resets the part with the debug request set, so that the core enters debug mode as it comes
// out of reset; true once a debug-mode test answers, then the request is replaced by 4.
bool HaltAfterReset(CFlashProgrammer& engine) {
    CDebugPort& port = *engine.m_pDebugPort;
    engine.AssertReset();
    platform::Sleep(kResetHoldMs);
    const std::uint32_t requestDebug = kControlResetIntoDebug;
    port.WriteRegister(DEBUG_REG_CONTROL, &requestDebug);
    engine.ReleaseReset();

    BusyDelay();

    bool halted = false;
    for (int test = 0; test < kDebugModeTests && !halted; ++test) {
        halted = port.IsInDebugMode();
    }
    if (halted) {
        const std::uint32_t leaveRequest = kControlLeaveRequest;
        port.WriteRegister(DEBUG_REG_CONTROL, &leaveRequest);
    }
    return halted;
}

// The MCU identification register tells apart the parts that share an IDCODE (a VRK8137 from
// a VRK8135, a VRK8113 from a VRK8114); it is read only for a part that another one shares.
// False when it had to be read and could not be.
bool RefinePart(CFlashProgrammer& engine, std::int32_t partCode) {
    const auto parts = Parts();
    const auto refinedFrom = [partCode](const PartInfo& part) {
        return part.refinedFrom == partCode;
    };
    if (std::none_of(parts.begin(), parts.end(), refinedFrom)) {
        return true;
    }
    const std::optional<std::uint32_t> id = ReadMcuId(engine);
    if (!id) {
        return false;
    }
    const std::uint32_t partNumber = *id >> 16;
    for (const PartInfo& part : parts) {
        if (refinedFrom(part) && part.partNumber == partNumber) {
            engine.m_pTarget->SetPart(part.code);
        }
    }
    return true;
}

// TLB1: boot page, debug page, SRAM, peripheral registers, external bus, then the flash,
// either whole or as the remapped working blocks with the last block and the shadow row.
void MapMemory(CFlashProgrammer& engine) {
    WriteTlb1(engine, 0, 0xC0000500, 0x1130000A, 0x1130003F);
    WriteTlb1(engine, 1, 0xC0000500, 0xFFF0000A, 0xFFF0003F);
    WriteTlb1(engine, 3, 0xC0000400, 0x40000008, 0x4000003F);
    WriteTlb1(engine, 4, 0xC0000500, 0xC3F00008, 0xC3F0003F);
    WriteTlb1(engine, 2, 0xC0000700, 0x20000000, 0x2000003F);
    if (pFlashLayout == nullptr || pFlashLayout->m_bContiguous != 0) {
        WriteTlb1(engine, 5, 0xC0000700, 0x00000000, 0x0000003F);
        return;
    }
    engine.MapWorkingFlash();
    WriteTlb1(engine, 5, 0xC0000200, 0x001FC000, 0x001FC03F);
    WriteTlb1(engine, 6, 0xC0000100, 0x00FFF000, 0x00FFF03F);
}

} // namespace

std::int32_t CFlashProgrammer::Connect(std::uint32_t* pIdcode) {
    MoveTapToIdle();
    const std::uint32_t idcode = GetDeviceId();
    if (pIdcode != nullptr) {
        *pIdcode = idcode;
    }
    const std::int32_t partCode = PartCodeFromIdcode(idcode);
    if (partCode == 0) {
        return Fail(CONNECT_NO_DEVICE, "Could not establish communication with device!",
                    "ERROR: Could not establish communication with device.");
    }
    m_pTarget->SetPart(partCode);
    SelectDebugModule();

    if (!HaltAfterReset(*this)) {
        return Fail(CONNECT_NO_DEBUG_MODE, "Could not enter debug mode!",
                    "ERROR: Could not enter debug mode.");
    }
    EnableExternalDebug();
    if (!RefinePart(*this, partCode)) {
        return FailUnread(*this);
    }

    std::uint32_t scan[6] = {};
    m_pDebugPort->ReadRegister(DEBUG_REG_CPU_SCAN, scan);
    dwDebugPc = scan[3] & ~0xFFu;

    WriteWord(kFlashAccessRights, 0x000000FF);

    std::int32_t mcuIdStatus = READ_FAILED;
    const std::int32_t version = GetFlashVersion(&mcuIdStatus);
    if (mcuIdStatus != READ_DONE) {
        return FailUnread(*this);
    }
    nFlashVersion = version;
    if (nFlashVersion == FLASH_VERSION_KEYWORD) {
        const std::uint32_t keyword = ReadNexusWord(*this, kShadowKeywordAddress);
        if ((keyword >> 20) != 0x5AC) {
            return Fail(CONNECT_BAD_KEYWORD, "Error in Flash Shadow Row Keyword.",
                        "ERROR: Bad shadow row keyword.");
        }
        if (pFlashLayout != nullptr) {
            pFlashLayout->m_dwShadowKeyword = keyword;
        }
        CheckFlashContiguous();
        ComputeFlashSize();
        if (pFlashLayout == nullptr || pFlashLayout->m_dwUsableSize == 0) {
            return Fail(CONNECT_NO_WORKING_FLASH, "No working flash to program or erase.",
                        "ERROR: No Flash to Program or Erase!");
        }
    } else {
        CompleteLayoutForVersion(nFlashVersion, m_pTarget);
    }

    MapMemory(*this);
    InitSram();
    WriteVectors(*this);
    ClearDebugStatus();
    // The part shows as identified only if the target answered through all of this.
    if (!ConfirmTargetAnswers()) {
        return CONNECT_NO_DEVICE;
    }
    return CONNECT_OK;
}

std::int32_t CFlashProgrammer::GetFlashVersion(std::int32_t* status) {
    const std::optional<std::uint32_t> read = ReadMcuId(*this);
    if (status != nullptr) {
        *status = read ? READ_DONE : READ_FAILED;
    }
    const std::uint32_t id = read.value_or(0);
    const std::uint32_t partNumber = id >> 16;
    const std::uint32_t revision = id & 0xFF;
    const PartInfo* part = FindPartByNumber(partNumber);
    if (part == nullptr) {
        return FLASH_VERSION_DEFAULT;
    }
    // A VRK8124 at revision 3 to 7 has version 4 from revision 4 on, or at revision 3 when
    // the shadow row carries the KTAV marker; the marker is read at each of these revisions.
    if (part->code == PART_VRK8124 && revision >= 3 && revision <= 7) {
        const bool ktav = ReadNexusWord(*this, kMarkerAddress) == kMarkerKtav;
        return ktav || revision >= 4 ? 4 : 3;
    }
    for (const RevisionVersion& entry : part->revisionVersions) {
        if (entry.version != 0 && entry.revision == revision) {
            return entry.version;
        }
    }
    return part->flashVersion;
}

void CFlashProgrammer::CheckFlashContiguous() {
    if (pFlashLayout == nullptr) {
        return;
    }
    pFlashLayout->m_bContiguous = ((pFlashLayout->m_dwShadowKeyword >> 12) & 0xFF) == 0xFF ? 1 : 0;
}

void CFlashProgrammer::ComputeFlashSize() {
    if (pFlashLayout == nullptr) {
        return;
    }
    CFlashLayout& layout = *pFlashLayout;
    const std::uint32_t keyword = layout.m_dwShadowKeyword;
    if (layout.m_bContiguous != 0) {
        const int n = std::popcount(keyword & 0xFFEu); // bits 11..1
        const std::uint32_t size = 0x80000u + static_cast<std::uint32_t>(n) * kBlockSize;
        layout.m_dwUsableSize = size >= 0x1E0000 ? size : 0x80000;
    } else {
        const int n = std::popcount(keyword & 0x3FFEu); // bits 13..1
        layout.m_dwUsableSize = n >= 4 ? 0x80000 : 0;
    }
}

void CFlashProgrammer::MapWorkingFlash() {
    if (pFlashLayout == nullptr) {
        return;
    }
    CFlashLayout& layout = *pFlashLayout;
    constexpr std::uint32_t kPages = sizeof(layout.m_aPageMap) / sizeof(layout.m_aPageMap[0]);
    std::uint32_t remaining = layout.m_dwUsableSize;
    std::uint32_t page = 0;
    std::uint32_t entry = 31;
    std::uint32_t physical = kFirstWorkingBlock;
    // Bit k of the keyword stands for the block at 0x40000 + (13 - k) x 0x20000.
    for (int bit = 13; bit >= 1 && remaining >= kBlockSize && page + 1 < kPages; --bit) {
        if ((layout.m_dwShadowKeyword >> bit) & 1u) {
            for (std::uint32_t half = 0; half < 2; ++half) {
                const std::uint32_t virt = (page + half) * kPageSize;
                const std::uint32_t phys = physical + half * kPageSize;
                WriteTlb1(*this, entry - half, 0xC0000300, virt, phys + 0x3F);
                layout.m_aPageMap[page + half] = {virt, phys};
            }
            page += 2;
            entry -= 2;
            remaining -= kBlockSize;
        }
        physical += kBlockSize;
    }
}
