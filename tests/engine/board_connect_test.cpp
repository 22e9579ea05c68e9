// Identification and connect against the simulated board, over each cable's stand-in
// library (loaded by name from the build's lib folder): every part and flash version, the
// MMU, SRAM, vectors and debug status the board is left with, reads by both access kinds,
// and the failures of an unplugged cable, a core that never halts and a bad shadow row.
#include "engine/flashlayout.h"
#include "engine/flashprogrammer.h"
#include "engine/identification.h"
#include "engine/targetdescription.h"
#include "platform/clock.h"
#include "sim/board.h"
#include "sim/board_impl.h"
#include "sim/testing.h"
#include "tests/engine/board_fixture.h"
#include "tests/engine/cables.h"
#include "tests/support/activity_capture.h"
#include "tests/support/box_recorder.h"
#include "tests/support/clock_scope.h"
#include "tests/support/engine_globals.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace sim = vrksim::testing;
using enginetest::BoardFixture;
using enginetest::Cable;
using enginetest::CableName;
using enginetest::CableTestName;
using enginetest::kAllCables;

// Reads the whole file into one string. A file that does not open yields an empty string rather
// than an exception, so the parse in ResetBoard is what reports it.
std::string ReadBoardFile(const std::string& name) {
    std::ifstream file(std::string(ENGINE_BOARDS_DIR) + "/" + name);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// A fatal assertion in a void helper returns only from the helper. The test carries on with the
// board left as it was, but the failure is recorded.
void ResetBoard(const std::string& file) {
    std::string error;
    const std::optional<vrksim::BoardConfig> config =
        vrksim::ParseBoardConfig(ReadBoardFile(file), &error);
    ASSERT_TRUE(config.has_value()) << file << ": " << error;
    vrksim::TheBoard().Reset(*config);
}

// TLB1 entry as the board's core holds it.
struct Tlb {
    std::uint32_t mas1, mas2, mas3;
    bool operator==(const Tlb&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Tlb& t) {
    return out << std::hex << "{" << t.mas1 << ", " << t.mas2 << ", " << t.mas3 << "}";
}

// Reads the simulated core directly, not through the cable, so the check does not depend on the
// engine's own reads.
Tlb BoardTlb(unsigned entry) {
    const vrksim::TlbEntry& e = vrksim::TheBoard().impl().core.Tlb1(entry);
    return {e.mas1, e.mas2, e.mas3};
}

// ---- every part and flash version ----

struct BoardCase {
    const char* file;
    const char* part;
    std::int32_t version;
    std::uint32_t usable;
    bool contiguous;
    std::uint32_t sramSize;
    std::uint32_t remappedBlocks[4]; // physical blocks behind virtual 0..0x7FFFF, or zeros
};

// Parameter output shows only the board file, which is enough to tell the cases apart.
void PrintTo(const BoardCase& c, std::ostream* os) {
    *os << c.file;
}

// There are 21 board files. Only vrk8124_rev1_remapped is non-contiguous, and it is the only case
// with nonzero remappedBlocks. Each row runs once per cable.
const BoardCase kBoards[] = {
    {"vrk8124_rev0.board", "VRK8124", 0x10, 0x200000, true, 0x10000, {}},
    {"vrk8124_rev1_full.board", "VRK8124", 1, 0x1E0000, true, 0x10000, {}},
    {"vrk8124_rev2_lowmid.board", "VRK8124", 1, 0x80000, true, 0x10000, {}},
    {"vrk8124_rev1_remapped.board",
     "VRK8124",
     1,
     0x80000,
     false,
     0x10000,
     {0x40000, 0x60000, 0x80000, 0xA0000}},
    {"vrk8124_rev3.board", "VRK8124", 3, 0x1E0000, true, 0x10000, {}},
    {"vrk8124_rev3_ktav.board", "VRK8124", 4, 0x1E0000, true, 0x10000, {}},
    {"vrk8124_rev4.board", "VRK8124", 4, 0x1E0000, true, 0x10000, {}},
    {"vrk8124_rev7_ktav.board", "VRK8124", 4, 0x1E0000, true, 0x10000, {}},
    {"vrk8124_rev8.board", "VRK8124", 0x10, 0x200000, true, 0x10000, {}},
    {"vrk8124_rev9_v1.board", "VRK8124", 0x10, 0x200000, true, 0x10000, {}},
    {"vrk8123.board", "VRK8123", 0x100, 0x180000, true, 0x10000, {}},
    {"vrk8114_rev0.board", "VRK8114", 0x1000, 0x100000, true, 0x10000, {}},
    {"vrk8114_rev1.board", "VRK8114", 0x1001, 0x100000, true, 0x10000, {}},
    {"vrk8114_rev16.board", "VRK8114", 0x1002, 0x100000, true, 0x10000, {}},
    {"vrk8135.board", "VRK8135", 0x1100, 0x200000, true, 0x10000, {}},
    {"vrk8137_rev0.board", "VRK8137", 0x1200, 0x200000, true, 0x10000, {}},
    {"vrk8137_rev16.board", "VRK8137", 0x1201, 0x200000, true, 0x14000, {}},
    {"vrk8136.board", "VRK8136", 0x1300, 0x300000, true, 0x20000, {}},
    {"vrk8112.board", "VRK8112", 0x1500, 0x100000, true, 0xC000, {}},
    {"vrk8113.board", "VRK8113", 0x1400, 0xC0000, true, 0xC000, {}},
    {"vrk8131.board", "VRK8131", 0x1600, 0x100000, true, 0x30000, {}},
};

class BoardConnect : public BoardFixture,
                     public ::testing::TestWithParam<std::tuple<Cable, BoardCase>> {
protected:
    // The board is reset before the cable opens, so every case starts from the board file's state.
    void SetUp() override {
        ResetBoard(Case().file);
        Open(std::get<0>(GetParam()));
    }
    const BoardCase& Case() const { return std::get<1>(GetParam()); }
};

TEST_P(BoardConnect, ConnectsAndCompletesTheLayout) {
    const BoardCase& c = Case();
    // SRAM is filled with 0xA5 first, so the later SRAM check proves that connect overwrote every
    // byte.
    std::vector<std::uint8_t> pattern(c.sramSize, 0xA5);
    ASSERT_TRUE(sim::LoadBytes(0x40000000, pattern));

    ASSERT_EQ(Identify(), CONNECT_OK);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_TRUE(activity.Lines().empty());
    // The first check ignores the top four bits and the second demands the whole value, so a
    // failure shows which part differs.
    EXPECT_EQ(idcode & 0x0FFFFFFF, vrksim::TheBoard().impl().idcode & 0x0FFFFFFF);
    EXPECT_EQ(idcode, vrksim::TheBoard().impl().idcode);
    EXPECT_EQ(target.m_strName, c.part);
    EXPECT_EQ(nFlashVersion, c.version);
    EXPECT_EQ(target.m_dwSramSize, c.sramSize);
    EXPECT_EQ(pFlashLayout->m_dwUsableSize, c.usable);
    EXPECT_EQ(pFlashLayout->m_bContiguous != 0, c.contiguous);
    // Pages are 64 KiB. Only pages 0 to 7 (virtual 0 to 0x7FFFF) can be remapped: page / 2 picks
    // the 128 KiB block and page % 2 its half. For example, page 3 of the remapped board expects
    // virtual 0x30000 on physical 0x60000 + 0x10000 = 0x70000. Pages 8 to 23, and every page of a
    // contiguous board, expect zeroed entries.
    for (std::uint32_t page = 0; page < 24; ++page) {
        const std::uint32_t block = page < 8 ? c.remappedBlocks[page / 2] : 0;
        const FLASH_PAGE_MAP expected =
            block == 0 ? FLASH_PAGE_MAP{}
                       : FLASH_PAGE_MAP{page * 0x10000, block + (page % 2) * 0x10000};
        EXPECT_EQ(pFlashLayout->m_aPageMap[page].dwVirtual, expected.dwVirtual) << page;
        EXPECT_EQ(pFlashLayout->m_aPageMap[page].dwPhysical, expected.dwPhysical) << page;
    }
}

TEST_P(BoardConnect, LeavesTheCoreHaltedWithMmuSramVectorsAndDebugStatusSet) {
    const BoardCase& c = Case();
    std::vector<std::uint8_t> pattern(c.sramSize, 0xA5);
    ASSERT_TRUE(sim::LoadBytes(0x40000000, pattern));
    ASSERT_EQ(Identify(), CONNECT_OK);

    EXPECT_TRUE(sim::InDebugMode());
    EXPECT_EQ(dwDebugPc & 0xFFu, 0u);
    EXPECT_EQ(sim::Spr(304), 0u);                        // DBSR clear
    EXPECT_EQ(sim::Spr(308) & 0x80000000u, 0x80000000u); // DBCR0 EDM

    // TLB1
    EXPECT_EQ(BoardTlb(0), (Tlb{0xC0000500, 0x1130000A, 0x1130003F}));
    EXPECT_EQ(BoardTlb(1), (Tlb{0xC0000500, 0xFFF0000A, 0xFFF0003F}));
    EXPECT_EQ(BoardTlb(2), (Tlb{0xC0000700, 0x20000000, 0x2000003F}));
    EXPECT_EQ(BoardTlb(3), (Tlb{0xC0000400, 0x40000008, 0x4000003F}));
    EXPECT_EQ(BoardTlb(4), (Tlb{0xC0000500, 0xC3F00008, 0xC3F0003F}));
    // A contiguous board needs entries 0 to 5 only, and entries 6 to 31 must stay empty.
    if (c.contiguous) {
        EXPECT_EQ(BoardTlb(5), (Tlb{0xC0000700, 0x00000000, 0x0000003F}));
        for (unsigned entry = 6; entry < 32; ++entry) {
            EXPECT_EQ(BoardTlb(entry), (Tlb{0, 0, 0})) << entry;
        }
    } else {
        // A remapped board fills entries 31 down to 24 with one 64 KiB page each, page 0 in entry
        // 31. Page 7 in entry 24 maps virtual 0x70000 to 0xA0000 + 0x10000 = 0xB0000, giving third
        // word 0xB003F.
        EXPECT_EQ(BoardTlb(5), (Tlb{0xC0000200, 0x001FC000, 0x001FC03F}));
        EXPECT_EQ(BoardTlb(6), (Tlb{0xC0000100, 0x00FFF000, 0x00FFF03F}));
        for (unsigned page = 0; page < 8; ++page) {
            const std::uint32_t physical = c.remappedBlocks[page / 2] + (page % 2) * 0x10000;
            EXPECT_EQ(BoardTlb(31 - page), (Tlb{0xC0000300, page * 0x10000, physical + 0x3F}))
                << page;
        }
        for (unsigned entry = 7; entry < 24; ++entry) {
            EXPECT_EQ(BoardTlb(entry), (Tlb{0, 0, 0})) << entry;
        }
    }

    // Vectors
    EXPECT_EQ(sim::Spr(63), 0x40000000u);
    // For example, n = 3 expects 0x30.
    for (unsigned n = 0; n < 16; ++n) {
        EXPECT_EQ(sim::Spr(400 + n), 16 * n) << n;
    }
    for (unsigned n = 0; n < 3; ++n) {
        EXPECT_EQ(sim::Spr(528 + n), 0x200 + 16 * n) << n;
    }

    // Every SRAM byte holds what the store-multiples wrote: r0 to r31, in each 128 bytes.
    std::vector<std::uint8_t> registers;
    // Each register contributes its four bytes most significant first. 32 registers times 4 bytes
    // gives the 128-byte pattern that every SRAM window is compared with.
    for (unsigned n = 0; n < 32; ++n) {
        const std::uint32_t r = sim::Gpr(n);
        registers.insert(registers.end(),
                         {static_cast<std::uint8_t>(r >> 24), static_cast<std::uint8_t>(r >> 16),
                          static_cast<std::uint8_t>(r >> 8), static_cast<std::uint8_t>(r)});
    }
    std::vector<std::uint8_t> sram(c.sramSize);
    ASSERT_TRUE(vrksim::TheBoard().ReadMemory(0x40000000, sram));
    // Every SRAM size in kBoards is a multiple of 128, so no window runs past the end.
    for (std::uint32_t offset = 0; offset < c.sramSize; offset += 128) {
        ASSERT_TRUE(std::equal(registers.begin(), registers.end(), sram.begin() + offset))
            << std::hex << "SRAM offset 0x" << offset;
    }
}

TEST_P(BoardConnect, ExecutedLoadsAndNexusReadsAgree) {
    ASSERT_EQ(Identify(), CONNECT_OK);
    const std::uint8_t bytes[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0,
                                  0x0F, 0x1E, 0x2D, 0x3C, 0x4B, 0x5A, 0x69, 0x78};
    // The 16 bytes start at an unaligned address. The loop below reads from 2 bytes before to 2
    // bytes after them, comparing CPU and Nexus reads byte by byte, with halfwords on even
    // addresses and words on multiples of 4.
    engine.WriteRamBlock(bytes, sizeof bytes, 0x40000402);
    for (std::uint32_t address = 0x40000400; address < 0x40000414; address += 1) {
        std::int32_t cpuStatus = 0;
        std::int32_t nexusStatus = 0;
        const std::uint8_t cpuByte = engine.ReadByte(address, &cpuStatus, ACCESS_CPU);
        EXPECT_EQ(cpuByte, engine.ReadByte(address, &nexusStatus, ACCESS_NEXUS)) << address;
        EXPECT_EQ(cpuStatus, READ_DONE);
        EXPECT_EQ(nexusStatus, READ_DONE);
        if (address % 2 == 0) {
            EXPECT_EQ(engine.ReadHalfword(address, &cpuStatus, ACCESS_CPU),
                      engine.ReadHalfword(address, &nexusStatus, ACCESS_NEXUS));
        }
        if (address % 4 == 0) {
            EXPECT_EQ(engine.ReadWord(address, &cpuStatus, ACCESS_CPU),
                      engine.ReadWord(address, &nexusStatus, ACCESS_NEXUS));
            EXPECT_EQ(cpuStatus, READ_DONE);
            EXPECT_EQ(nexusStatus, READ_DONE);
        }
    }
    std::int32_t status = 0;
    // 0x40000404 lies 2 bytes into the written data: bytes 56 78 9A BC read most significant first
    // give 0x56789ABC.
    EXPECT_EQ(engine.ReadWord(0x40000404, &status, ACCESS_CPU), 0x56789ABCu);
    // The core's registers r30 and r31 hold the last executed load.
    EXPECT_EQ(sim::Gpr(30), 0x40000404u);
    EXPECT_EQ(sim::Gpr(31), 0x56789ABCu);

    // SRAM words that the initialisation wrote, and the MCU identification through TLB1.
    std::uint32_t burst[8] = {};
    // Each word of the burst must match a single CPU read of the same address.
    engine.ReadBurst32(0x40000080, burst, &status);
    EXPECT_EQ(status, READ_DONE);
    for (std::uint32_t k = 0; k < 8; ++k) {
        EXPECT_EQ(engine.ReadWord(0x40000080 + 4 * k, &status, ACCESS_CPU), burst[k]) << k;
    }
    EXPECT_EQ(engine.ReadWord(0xC3F90004, &status, ACCESS_CPU),
              engine.ReadWord(0xC3F90004, &status, ACCESS_NEXUS));
}

TEST_P(BoardConnect, ExecutedLoadsOfFlashGoThroughTheMapping) {
    const BoardCase& c = Case();
    std::vector<std::uint8_t> marks;
    // Every 128 KiB block from 0x40000 gets the word B0, block number, 5A, A5 at its start and 64
    // KiB in. Block 11 lands at 0x1A0000. A load may fail only when it falls beyond the board's
    // flash.
    for (std::uint32_t block = 0; block < 12; ++block) {
        const std::uint32_t physical = 0x40000 + block * 0x20000;
        const std::uint8_t word[4] = {0xB0, static_cast<std::uint8_t>(block), 0x5A, 0xA5};
        ASSERT_TRUE(sim::LoadBytes(physical + 0x10000, word) ||
                    physical >= vrksim::TheBoard().FlashSize());
        ASSERT_TRUE(sim::LoadBytes(physical, word) || physical >= vrksim::TheBoard().FlashSize());
    }
    ASSERT_EQ(Identify(), CONNECT_OK);
    std::int32_t status = 0;
    // A CPU read of each virtual page must equal a Nexus read of the physical address the mapping
    // should use. On the remapped board, page 3 is read against 0x70000, so a wrong mapping shows
    // as a different block's word.
    for (std::uint32_t page = 0; page < 8; ++page) {
        const std::uint32_t physical =
            c.contiguous ? page * 0x10000 : c.remappedBlocks[page / 2] + (page % 2) * 0x10000;
        EXPECT_EQ(engine.ReadWord(page * 0x10000, &status, ACCESS_CPU),
                  engine.ReadWord(physical, &status, ACCESS_NEXUS))
            << page;
        EXPECT_EQ(status, READ_DONE);
    }
}

// Any character that is not alphanumeric becomes an underscore, so "vrk8124_rev0.board"
// contributes "vrk8124_rev0_board" to the test name.
std::string BoardTestName(const ::testing::TestParamInfo<std::tuple<Cable, BoardCase>>& info) {
    std::string name =
        std::string(CableName(std::get<0>(info.param))) + "_" + std::get<1>(info.param).file;
    for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) {
            ch = '_';
        }
    }
    return name;
}

// Every cable is combined with every board file.
INSTANTIATE_TEST_SUITE_P(AllParts, BoardConnect,
                         ::testing::Combine(::testing::ValuesIn(kAllCables),
                                            ::testing::ValuesIn(kBoards)),
                         BoardTestName);

// ---- failures ----

class BoardFailure : public BoardFixture, public ::testing::TestWithParam<Cable> {
protected:
    // Demands exactly one message box and exactly one activity line, with the given texts.
    void ExpectFailure(const char* box, const char* line) {
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{box});
        EXPECT_EQ(activity.Lines(), std::vector<std::string>{line});
    }
};

TEST_P(BoardFailure, UnpluggedCableGives105) {
    // Both stuck levels are tried. The IDCODE reads back as all zeros or all ones respectively,
    // and both give the same error. Boxes and activity are cleared after Open, so only messages
    // from Identify are compared.
    for (vrksim::Fault fault : {vrksim::Fault::TdoStuckLow, vrksim::Fault::TdoStuckHigh}) {
        ResetBoard("vrk8124_rev0.board");
        vrksim::TheBoard().SetFaults(static_cast<std::uint32_t>(fault));
        Open(GetParam());
        boxes.Clear();
        activity.Clear();
        EXPECT_EQ(Identify(), CONNECT_NO_DEVICE);
        EXPECT_EQ(idcode, fault == vrksim::Fault::TdoStuckLow ? 0u : 0xFFFFFFFFu);
        ExpectFailure("Could not establish communication with device!",
                      "ERROR: Could not establish communication with device.");
        EXPECT_TRUE(target.m_strName.empty());
    }
}

TEST_P(BoardFailure, CoreThatNeverHaltsGives102AfterExactly22Tests) {
    ResetBoard("vrk8124_rev0.board");
    vrksim::TheBoard().SetFaults(static_cast<std::uint32_t>(vrksim::Fault::NeverHalts));
    Open(GetParam());
    // The counters are reset after Open, so only the traffic of the Connect call below is counted.
    vrksim::TheBoard().ResetCounters();
    std::uint32_t id = 0;
    FreeFlashLayout(pFlashLayout);
    BuildFlashLayout(PART_VRK8124);
    EXPECT_EQ(engine.Connect(&id), CONNECT_NO_DEBUG_MODE);
    ExpectFailure("Could not enter debug mode!", "ERROR: Could not enter debug mode.");
    EXPECT_EQ(target.m_strName, "VRK8124");
    const vrksim::Counters& counters = vrksim::TheBoard().Count();
    // These expectations total 27 scans for Macraigor, and 1 + 7 + 3 + 7 + 66 = 84 exchanges for
    // the other cables.
    if (GetParam() == Cable::Macraigor) {
        // IDCODE (2 scans), debug-module select (1), control write (2), then one scan per test.
        EXPECT_EQ(counters.scans, 2u + 1u + 2u + 22u);
    } else {
        // TAP walk (1 exchange), IDCODE (3 + 4), select (3), control write (3 + 4), then the
        // three exchanges of each 10-bit test.
        EXPECT_EQ(counters.exchanges, 1u + 7u + 3u + 7u + 22u * 3u);
    }
}

TEST_P(BoardFailure, ShadowRowWithoutTheKeywordSignatureGives104) {
    ResetBoard("vrk8124_rev1_bad_keyword.board");
    Open(GetParam());
    EXPECT_EQ(Identify(), CONNECT_BAD_KEYWORD);
    ExpectFailure("Error in Flash Shadow Row Keyword.", "ERROR: Bad shadow row keyword.");
    EXPECT_EQ(nFlashVersion, 1);
    // TLB1 entry 0 is still zero, so the keyword failure is reported before that entry is written,
    // even though the flash version was read.
    EXPECT_EQ(BoardTlb(0), (Tlb{0, 0, 0}));
}

TEST_P(BoardFailure, ThreeWorkingBlocksGive103) {
    ResetBoard("vrk8124_rev1_three_blocks.board");
    Open(GetParam());
    EXPECT_EQ(Identify(), CONNECT_NO_WORKING_FLASH);
    ExpectFailure("No working flash to program or erase.", "ERROR: No Flash to Program or Erase!");
    // With no usable flash, the layout reports size 0 and non-contiguous.
    EXPECT_EQ(pFlashLayout->m_dwUsableSize, 0u);
    EXPECT_EQ(pFlashLayout->m_bContiguous, 0);
}

TEST_P(BoardFailure, ASecondConnectStartsOverFromAReset) {
    ResetBoard("vrk8124_rev1_remapped.board");
    Open(GetParam());
    ASSERT_EQ(Identify(), CONNECT_OK);
    ASSERT_EQ(Identify(), CONNECT_OK);
    EXPECT_EQ(pFlashLayout->m_dwUsableSize, 0x80000u);
    // Entry 24 holds page 7 of the remapped board, physical 0xA0000 + 0x10000, the same as after a
    // single connect.
    EXPECT_EQ(BoardTlb(24), (Tlb{0xC0000300, 0x70000, 0xB003F}));
    EXPECT_TRUE(boxes.Boxes().empty());
}

// The failure cases run once per cable, each on its own board file.
INSTANTIATE_TEST_SUITE_P(Cables, BoardFailure, ::testing::ValuesIn(kAllCables), CableTestName);

} // namespace
