// Debug-mode execution through the CPU scan register, and programs resumed on the core that
// stop at IAC1, all driven through TMS/TDI clocks.
#include "tests/sim/jtag_driver.h"
#include "tests/sim/snippets.h"

#include <gtest/gtest.h>
#include <ostream>
#include <vector>

namespace {

using simtest::JtagDriver;

// Address where the snippets are downloaded; resumes start one word earlier at kEntry - 4, so the
// first word run from memory is this one.
constexpr std::uint32_t kEntry = 0x40001004;
// Used both as the IAC1 enable written to register 0x31 and as the IAC1 status bit read from
// register 0x30; the four IAC status bits sit in 0x00F00000, with IAC1 the highest.
constexpr std::uint32_t kIac1 = 0x00800000;

// The register number goes into both the source field (bit 21) and the target field (bit 16) with
// a zero immediate. Run alone, it leaves rN unchanged and reports it in word 0. With a fed-forward
// value standing in for the source, it writes that value into rN.
constexpr std::uint32_t Ori(std::uint32_t n) {
    return 0x60000000 | n << 21 | n << 16;
}
// The SPR number is split into two 5-bit halves placed swapped: for SPR 624, 624 & 31 = 16 goes to
// bit 16 and 624 >> 5 = 19 goes to bit 11.
constexpr std::uint32_t Mtspr(std::uint32_t spr, std::uint32_t rs) {
    return 0x7C0003A6 | rs << 21 | (spr & 31) << 16 | ((spr >> 5) & 31) << 11;
}
// Same SPR field layout as Mtspr, with rd in the register field.
constexpr std::uint32_t Mfspr(std::uint32_t rd, std::uint32_t spr) {
    return 0x7C0002A6 | rd << 21 | (spr & 31) << 16 | ((spr >> 5) & 31) << 11;
}
constexpr std::uint32_t kTlbwe = 0x7C0007A4;
constexpr std::uint32_t kStmw = 0xBC1F0000; // stmw r0,0(r31)
constexpr std::uint32_t kLwz = 0x83FE0000;  // lwz r31,0(r30)
// Same r31 target and r30 base fields as kLwz but loads a halfword; kLbz below loads a byte.
constexpr std::uint32_t kLhz = 0xA3FE0000;
constexpr std::uint32_t kLbz = 0x8BFE0000;

class ExecTest : public ::testing::Test {
protected:
    vrksim::Board board;
    // jtag is built from board, so board must stay declared above it for member initialization
    // order.
    JtagDriver jtag{board};
    // Every Exec passes this PC, so instructions all run at the same address and branch results
    // are checked relative to it.
    std::uint32_t pc = 0;

    void SetUp() override {
        jtag.ResetTap();
        jtag.SelectDebugModule();
        jtag.ResetIntoDebugMode();
        ASSERT_TRUE(jtag.InDebugMode());
        // Word 3 of the scan register holds the PC; clearing its low 8 bits rounds it down to a
        // 256-byte boundary, so 0x400011F4 would become 0x40001100.
        pc = jtag.ReadCpuScan()[3] & ~0xFFu;
    }
    // Returns word 0 of the scan register, which holds the target register's new value, or what
    // was shifted in when the instruction writes no register.
    std::uint32_t Exec(std::uint32_t instruction) { return jtag.Execute(instruction, pc); }
    void WriteGpr(std::uint32_t n, std::uint32_t value) { jtag.Execute(Ori(n), pc, value, true); }
    std::uint32_t ReadGpr(std::uint32_t n) { return Exec(Ori(n)); }
    // Stages the value in r30 and so overwrites it; callers must set r30 after any WriteSpr,
    // WriteTlb or MapLikeConnect.
    void WriteSpr(std::uint32_t spr, std::uint32_t value) {
        WriteGpr(30, value);
        Exec(Mtspr(spr, 30));
    }
    // SPRs 624 to 627 take MAS0 to MAS3 before tlbwe, and MAS0 carries the entry from bit 16, so
    // entry 3 gives 0x10030000. In MAS1, 0x80000000 marks the entry valid and 0x1000 selects
    // address space 1. Bits 8 to 11 hold a size code, where code 0 is 1 KiB and each step
    // multiplies by four (5 is 1 MiB, 10 is 1 GiB).
    void WriteTlb(std::uint32_t entry, std::uint32_t mas1, std::uint32_t mas2, std::uint32_t mas3) {
        WriteSpr(624, 0x10000000 | entry << 16);
        WriteSpr(625, mas1);
        WriteSpr(626, mas2);
        WriteSpr(627, mas3);
        Exec(kTlbwe);
    }
    // Maps 0x40000000 (code 4, 256 KiB), 0xC3F00000 (code 5, 1 MiB) and 0 (code 7, 16 MiB), each
    // onto the same physical address. IVPR is then set by feeding 0x40000000 in place of r15, so
    // r15 keeps its value.
    void MapLikeConnect() {
        WriteTlb(3, 0xC0000400, 0x40000008, 0x4000003F);
        WriteTlb(4, 0xC0000500, 0xC3F00008, 0xC3F0003F);
        WriteTlb(5, 0xC0000700, 0x00000000, 0x0000003F);
        jtag.Execute(Mtspr(63, 15), pc, 0x40000000, true); // IVPR
    }
    // Set by an execution that failed and cleared by the next one that succeeds.
    bool Error() { return (jtag.Status() & 0x100) != 0; }

    // Writes bytes into SRAM by Nexus word writes; returns the address past them.
    std::uint32_t Download(const std::vector<std::uint8_t>& code, std::uint32_t address) {
        // Packs each 4-byte group little-endian, byte j at bit 8*j, so bytes 12 34 56 78 give
        // 0x78563412; a short last group is padded with zero bytes.
        for (std::size_t i = 0; i < code.size(); i += 4) {
            std::uint32_t rwd = 0;
            for (std::size_t j = 0; j < 4 && i + j < code.size(); ++j) {
                rwd |= std::uint32_t{code[i + j]} << (8 * j);
            }
            jtag.NexusWriteRwd(address + static_cast<std::uint32_t>(i), 0xD0000004, rwd);
        }
        // Not rounded up, so end - 4 is the last instruction only when the code length is a
        // multiple of four.
        return address + static_cast<std::uint32_t>(code.size());
    }
    // As the tool runs an algorithm: IAC1 at exit, resume at entry - 4 with a no-op, watch
    // DBSR. True when the breakpoint was hit.
    bool RunToExit(std::uint32_t exit) {
        // Keeps the existing DBCR0 bits and adds the enables, unlike tests that write register
        // 0x31 whole.
        const std::uint32_t dbcr0 = jtag.ReadRegister(0x31);
        jtag.WriteRegister(0x31, dbcr0 | 0x80000000 | kIac1);
        jtag.WriteRegister(0x20, exit);
        jtag.Resume(kEntry - 4);
        // Gives up after 2000 DBSR reads, returning false with DBSR and the breakpoint left as
        // they are.
        for (int i = 0; i < 2000; ++i) {
            const std::uint32_t dbsr = jtag.ReadRegister(0x30);
            if ((dbsr & 0x00F00000) != 0) {
                // Any IAC bit other than IAC1 fails the test, though true is still returned.
                EXPECT_EQ(dbsr, kIac1);
                jtag.WriteRegister(0x30, 0x00400000); // another bit: IAC1 stays
                EXPECT_EQ(jtag.ReadRegister(0x30), kIac1);
                // Writing all ones clears DBSR, so callers read 0 afterwards.
                jtag.WriteRegister(0x30, 0xFFFFFFFF);
                return true;
            }
        }
        return false;
    }
};

TEST_F(ExecTest, OriWithFeedForwardWritesAGprAndOriReadsItBack) {
    WriteGpr(3, 0xCAFEBABE);
    WriteGpr(4, 0x12345678);
    EXPECT_EQ(ReadGpr(3), 0xCAFEBABEu);
    EXPECT_EQ(ReadGpr(4), 0x12345678u);
    EXPECT_FALSE(Error());
    EXPECT_TRUE(jtag.InDebugMode());
}

TEST_F(ExecTest, MtsprTakesTheFedForwardValue) {
    WriteGpr(15, 0x11111111); // not used: the feed stands in for r15
    // mtspr writes no GPR, so word 0 keeps the fed value.
    EXPECT_EQ(jtag.Execute(Mtspr(63, 15), pc, 0x40000000, true), 0x40000000u);
    Exec(Mfspr(3, 63));
    EXPECT_EQ(ReadGpr(3), 0x40000000u);
    EXPECT_EQ(ReadGpr(15), 0x11111111u);
}

TEST_F(ExecTest, LoadsGoThroughTheTlbWrittenWithMasAndTlbwe) {
    const std::uint8_t bytes[] = {0x12, 0x34, 0x56, 0x78};
    ASSERT_TRUE(board.WriteMemory(0x40000100, bytes));
    WriteGpr(30, 0x40000100);
    Exec(kLwz);
    EXPECT_TRUE(Error()); // TLB1 is empty after reset
    EXPECT_TRUE(jtag.InDebugMode());

    MapLikeConnect();
    EXPECT_FALSE(Error());
    WriteGpr(30, 0x40000100);
    // Memory is big-endian: bytes 12 34 56 78 read as word 0x12345678, halfword 0x1234 and byte
    // 0x12. Each load replaces r31, while r30 keeps the address.
    EXPECT_EQ(Exec(kLwz), 0x12345678u);
    EXPECT_EQ(Exec(kLhz), 0x1234u);
    EXPECT_EQ(Exec(kLbz), 0x12u);
    EXPECT_EQ(ReadGpr(31), 0x12u);
    // 0xC3F90004 lies in the 1 MiB window that entry 4 maps at 0xC3F00000.
    EXPECT_EQ(jtag.Execute(kLwz, pc, 0xC3F90004, true), 0x81240000u); // base fed forward
    // Outside every entry MapLikeConnect writes, so the load misses.
    WriteGpr(30, 0x50000000);
    Exec(kLwz);
    EXPECT_TRUE(Error());
    ReadGpr(3);
    EXPECT_FALSE(Error()); // the next good execution clears it
}

TEST_F(ExecTest, Tlb1SizeCodesFirstMatchPermissionsAndAddressSpace) {
    // Stores the value big-endian so lwz reads it back unchanged.
    const auto put = [this](std::uint32_t address, std::uint32_t value) {
        const std::uint8_t bytes[] = {
            static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
        ASSERT_TRUE(board.WriteMemory(address, bytes));
    };
    put(0x40002000, 0xA0000000);
    put(0x400023FC, 0xA00003FC);
    put(0x40000400, 0xB0000400);
    put(0x40003000, 0xC0000000);
    put(0x40001234, 0xD0001234);
    // MAS3 gives the physical page, 0x40002000 here, plus permission bits: 0x3F grants all, 0x01
    // supervisor read only, 0x04 supervisor write only.
    WriteTlb(0, 0x80000000, 0x50000000, 0x4000203F); // 1 KiB, ahead of entry 1
    WriteTlb(1, 0x80000500, 0x50000000, 0x4000003F); // 1 MiB over the same addresses
    WriteTlb(2, 0x80000100, 0x60000000, 0x40003001); // 4 KiB, supervisor read only
    WriteTlb(3, 0x80000100, 0x61000000, 0x40003004); // 4 KiB, supervisor write only
    WriteTlb(4, 0x80001100, 0x62000000, 0x4000303F); // 4 KiB in address space 1
    WriteTlb(5, 0x80000A00, 0x80000000, 0x4000003F); // 1 GiB
    WriteTlb(6, 0x00000500, 0x70000000, 0x4000003F); // not valid
    struct Access {
        std::uint32_t address;
        std::uint32_t msr;
        bool ok;
        std::uint32_t value;
    };
    // 0x500003FC is entry 0's last word, and 0x50000400 falls past it to entry 1, reading physical
    // 0x40000400. Write-only 0x61000000 fails a load. 0x62000000 needs MSR 0x10 for address space
    // 1. 0x70000000 matches only the invalid entry.
    const Access loads[] = {
        {0x50000000, 0, true, 0xA0000000},
        {0x500003FC, 0, true, 0xA00003FC},
        {0x50000400, 0, true, 0xB0000400},
        {0x60000000, 0, true, 0xC0000000},
        {0x61000000, 0, false, 0},
        {0x62000000, 0, false, 0},
        {0x62000000, 0x10, true, 0xC0000000},
        {0x80001234, 0, true, 0xD0001234},
        {0x70000000, 0, false, 0},
    };
    for (const Access& a : loads) {
        WriteGpr(30, a.address);
        // The load runs with the case's MSR in word 2, the PC in word 3 and lwz in word 4; the
        // command and one-bit DR shift then start it.
        jtag.WriteCpuScan({0, 0, a.msr, pc, kLwz, 0});
        jtag.Command(0x311);
        jtag.ShiftDr(0, 1);
        EXPECT_EQ(!Error(), a.ok) << std::hex << a.address;
        if (a.ok) {
            // Word 0 holds the loaded r31.
            EXPECT_EQ(jtag.ReadCpuScan()[0], a.value) << std::hex << a.address;
        }
    }
    WriteGpr(31, 0x12345678);
    WriteGpr(30, 0x60000000);
    Exec(0x93FE0000); // stw r31,0(r30): no write permission
    EXPECT_TRUE(Error());
    WriteGpr(30, 0x61000000);
    // Entry 3 reaches the same physical 0x40003000 with write permission, so its first byte
    // becomes 0x12, the top byte of r31.
    Exec(0x93FE0000);
    EXPECT_FALSE(Error());
    std::uint8_t word[4];
    ASSERT_TRUE(board.ReadMemory(0x40003000, word));
    EXPECT_EQ(word[0], 0x12);
}

TEST_F(ExecTest, StmwStoresAllRegistersAtTheFedForwardBase) {
    MapLikeConnect();
    for (std::uint32_t n = 0; n < 32; ++n) {
        // 0x01010101 * n repeats n in every byte (n = 5 gives 0x05050505), so the first and last
        // byte of each stored word must both be n.
        WriteGpr(n, 0x01010101 * n);
    }
    // The feed stands in only for the base address: word 31 still holds r31's own 0x1F1F1F1F.
    jtag.Execute(kStmw, pc, 0x40000200, true);
    EXPECT_FALSE(Error());
    for (std::uint32_t n = 0; n < 32; ++n) {
        std::uint8_t word[4];
        ASSERT_TRUE(board.ReadMemory(0x40000200 + 4 * n, word));
        EXPECT_EQ(word[0], n);
        EXPECT_EQ(word[3], n);
    }
}

// An offset of zero selects the absolute target instead, and links says whether LR must end at PC
// + 4.
struct JumpCase {
    unsigned index;      // word of jumps.S
    std::int32_t offset; // next PC relative to the PC, or
    std::uint32_t absolute;
    bool links;
};
void PrintTo(const JumpCase& c, std::ostream* os) {
    *os << "word " << c.index;
}

class JumpTest : public ExecTest, public ::testing::WithParamInterface<JumpCase> {};

TEST_P(JumpTest, PcAfterGoIsTheBranchTargetOrTheNextWord) {
    const auto code = simtest::Snippet("jumps");
    // Snippet bytes are read as a big-endian instruction word.
    const std::size_t at = 4 * GetParam().index;
    ASSERT_GE(code.size(), at + 4);
    const std::uint32_t word = std::uint32_t{code[at]} << 24 | std::uint32_t{code[at + 1]} << 16 |
                               std::uint32_t{code[at + 2]} << 8 | code[at + 3];
    Exec(word);
    EXPECT_FALSE(Error());
    const std::uint32_t expected = GetParam().offset != 0
                                       ? pc + static_cast<std::uint32_t>(GetParam().offset)
                                       : GetParam().absolute;
    EXPECT_EQ(jtag.ReadCpuScan()[3], expected);
    // 0 for non-linking cases, since nothing in the test writes LR.
    EXPECT_EQ(Exec(Mfspr(3, 8)), GetParam().links ? pc + 4 : 0u); // LR
}

// CTR starts at 0 and is decremented to -1, which is nonzero, so bdnz branches and bdz falls
// through to PC + 4. beq with EQ clear also falls through.
INSTANTIATE_TEST_SUITE_P(GnuAs, JumpTest,
                         ::testing::Values(JumpCase{0, 0, 0x100, false},  // ba
                                           JumpCase{1, 0, 0x200, true},   // bla
                                           JumpCase{2, 0x40, 0, false},   // b forward
                                           JumpCase{3, -0x40, 0, false},  // b backward
                                           JumpCase{4, 4, 0, false},      // beq, EQ clear
                                           JumpCase{5, 0x20, 0, false},   // bne
                                           JumpCase{6, 0, 0x7F00, false}, // bca always
                                           JumpCase{7, 0x10, 0, false},   // bdnz, CTR 0 -> -1
                                           JumpCase{8, 4, 0, false}));    // bdz, CTR 0 -> -1

TEST_F(ExecTest, GoWithExitRunsOnFromTheBranchTarget) {
    MapLikeConnect();
    Download(simtest::Snippet("spin"), kEntry);
    // The branch fed in at kEntry - 0x40 lands on kEntry, so the core must keep running from the
    // target instead of stopping after one instruction.
    jtag.Resume(kEntry - 0x40, 0x48000040); // b .+0x40
    jtag.Idle(20);
    EXPECT_FALSE(jtag.InDebugMode());
    // Writing 5 to register 0x12 halts the running core, as in DebugRequestHaltsARunningCore.
    jtag.WriteRegister(0x12, 5);
    EXPECT_TRUE(jtag.InDebugMode());
    EXPECT_EQ(jtag.ReadCpuScan()[3], kEntry);
}

TEST_F(ExecTest, WordZeroAfterGoHoldsTheTargetRegisterOrStaysForStores) {
    MapLikeConnect();
    WriteGpr(30, 0x40000400);
    WriteGpr(31, 0x5A5A5A5A);
    // stw r31,0(r30) writes no register: word 0 keeps what was shifted in.
    EXPECT_EQ(jtag.Execute(0x93FE0000, pc, 0x12345678), 0x12345678u);
    // Reading the same address back shows the store reached memory.
    EXPECT_EQ(Exec(kLwz), 0x5A5A5A5Au);
    // stwu r31,4(r30) writes its base register: word 0 shows the new address.
    EXPECT_EQ(Exec(0x97FE0004), 0x40000404u);
    EXPECT_EQ(jtag.Execute(Mtspr(272, 15), pc, 0xABCD, true), 0xABCDu);
    // tlbwe writes no GPR either, so the unfed 0x777 comes back.
    EXPECT_EQ(jtag.Execute(kTlbwe, pc, 0x777), 0x777u);
    EXPECT_FALSE(Error());
    const simtest::Words6 scan = jtag.ReadCpuScan();
    EXPECT_EQ(scan[2], 0u);      // MSR
    EXPECT_EQ(scan[3], pc + 4u); // the next PC
}

TEST_F(ExecTest, AFaultingInstructionChangesNoRegister) {
    MapLikeConnect();         // SRAM: 256 KiB mapped, 64 KiB behind it
    // Written before r28 to r31 because WriteSpr overwrites r30.
    WriteSpr(61, 0xDEA0DEA0); // DEAR
    WriteSpr(62, 0xE5E5E5E5); // ESR
    for (std::uint32_t n = 28; n < 32; ++n) {
        WriteGpr(n, 0x11111111 * n);
    }
    // lmw r28,0(r27) from the last 8 bytes of SRAM: r30 and r31 would come from a bus error.
    WriteGpr(27, 0x40000000 + 0x10000 - 8);
    Exec(0xBB9B0000);
    EXPECT_TRUE(Error());
    // No partial result may remain; all four registers keep their values.
    for (std::uint32_t n = 28; n < 32; ++n) {
        EXPECT_EQ(ReadGpr(n), 0x11111111 * n) << n;
    }
    WriteGpr(30, 0x50000000);
    Exec(kLwz); // TLB miss
    EXPECT_TRUE(Error());
    // Neither fault may update DEAR or ESR in debug mode.
    EXPECT_EQ(Exec(Mfspr(3, 61)), 0xDEA0DEA0u);
    EXPECT_EQ(Exec(Mfspr(3, 62)), 0xE5E5E5E5u);
}

TEST_F(ExecTest, UnknownInstructionSetsTheErrorBit) {
    Exec(0x00000000);
    EXPECT_TRUE(Error());
    EXPECT_TRUE(jtag.InDebugMode());
}

TEST_F(ExecTest, ProgramStopsAtIac1WithItsResultInR3) {
    MapLikeConnect();
    const std::uint32_t end = Download(simtest::Snippet("sum"), kEntry);
    ASSERT_TRUE(RunToExit(end - 4));
    EXPECT_TRUE(jtag.InDebugMode());
    EXPECT_EQ(jtag.ReadCpuScan()[3], end - 4);
    // RunToExit cleared DBSR before returning.
    EXPECT_EQ(jtag.ReadRegister(0x30), 0u);
    EXPECT_EQ(ReadGpr(3), 55u);
}

// Waits for an IAC status bit in DBSR; returns DBSR (0 when none came).
std::uint32_t WaitForIac(JtagDriver& jtag) {
    for (int i = 0; i < 2000; ++i) {
        const std::uint32_t dbsr = jtag.ReadRegister(0x30);
        if ((dbsr & 0x00F00000) != 0) {
            return dbsr;
        }
    }
    return 0;
}

TEST_F(ExecTest, IacStopsBeforeTheInstructionAndGoWithExitResumesThere) {
    MapLikeConnect();
    Download(simtest::Snippet("sum"), kEntry);
    const std::uint32_t add = kEntry + 12; // 1: add r3,r3,r4
    // Written whole here, not ORed with the old DBCR0.
    jtag.WriteRegister(0x31, 0x80000000 | kIac1);
    jtag.WriteRegister(0x20, add);
    jtag.Resume(kEntry - 4);
    ASSERT_EQ(WaitForIac(jtag), kIac1);
    simtest::Words6 scan = jtag.ReadCpuScan();
    EXPECT_EQ(scan[3], add);
    // The core stops before the instruction, so word 4 holds the add and r3 is still 0.
    EXPECT_EQ(scan[4], 0x7C632214u); // the add, not yet executed
    EXPECT_EQ(ReadGpr(3), 0u);
    // Resume at the breakpoint: the add runs from the scan register, the loop comes round.
    jtag.WriteRegister(0x30, 0xFFFFFFFF);
    jtag.Resume(add, scan[4]);
    ASSERT_EQ(WaitForIac(jtag), kIac1);
    EXPECT_EQ(jtag.ReadCpuScan()[3], add);
    EXPECT_EQ(ReadGpr(3), 10u);
    EXPECT_EQ(ReadGpr(4), 9u);
}

TEST_F(ExecTest, EveryMatchingComparatorSetsItsStatusBit) {
    MapLikeConnect();
    const std::uint32_t end = Download(simtest::Snippet("sum"), kEntry);
    // IAC1 and IAC3 on the exit, IAC2 enabled elsewhere, IAC4 on the exit but not enabled.
    jtag.WriteRegister(0x31, 0x80000000 | 0x00800000 | 0x00400000 | 0x00200000);
    jtag.WriteRegister(0x20, end - 4);
    jtag.WriteRegister(0x21, 0x40000F00);
    jtag.WriteRegister(0x22, end - 4);
    jtag.WriteRegister(0x23, end - 4);
    jtag.Resume(kEntry - 4);
    // IAC2 at 0x40000F00 is never reached and IAC4 is not enabled, so only the IAC1 and IAC3 bits
    // may be set.
    EXPECT_EQ(WaitForIac(jtag), 0x00800000u | 0x00200000u);
    EXPECT_EQ(jtag.ReadCpuScan()[3], end - 4);
}

TEST_F(ExecTest, DebugRequestHaltsARunningCore) {
    MapLikeConnect();
    Download(simtest::Snippet("spin"), kEntry);
    jtag.Resume(kEntry - 4);
    jtag.Idle(50);
    EXPECT_FALSE(jtag.InDebugMode());
    jtag.WriteRegister(0x12, 5);
    EXPECT_TRUE(jtag.InDebugMode());
    EXPECT_EQ(jtag.ReadCpuScan()[3], kEntry);
}

// Fault bits for the board and the value the flash snippet must leave in r3, 0 on success.
struct FlashRun {
    std::uint32_t faults;
    std::uint32_t result;
};
void PrintTo(const FlashRun& c, std::ostream* os) {
    *os << "faults " << c.faults;
}

class FlashFromCoreTest : public ExecTest, public ::testing::WithParamInterface<FlashRun> {};

TEST_P(FlashFromCoreTest, EraseAndProgramThroughTheController) {
    // Covers all of block 0, up to 0x3FFF, and the first 16 bytes of block 1 at 0x4000.
    const std::vector<std::uint8_t> old(0x4010, 0x00);
    ASSERT_TRUE(board.WriteMemory(0, old));
    board.SetFaults(GetParam().faults);
    MapLikeConnect();
    const std::uint32_t end = Download(simtest::Snippet("flashops"), kEntry);
    // The two words appear big-endian at flash bytes 8 to 15 after a successful run.
    WriteGpr(20, 0x01234567);
    WriteGpr(21, 0x89ABCDEF);
    ASSERT_TRUE(RunToExit(end - 4));
    EXPECT_EQ(ReadGpr(3), GetParam().result);
    std::vector<std::uint8_t> flash(0x4010);
    ASSERT_TRUE(board.ReadMemory(0, flash));
    // Only on success are bytes 0 to 7 and the last byte of block 0 erased, after exactly one
    // erase and one program.
    if (GetParam().result == 0) {
        EXPECT_EQ(std::vector<std::uint8_t>(flash.begin(), flash.begin() + 16),
                  (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01,
                                             0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}));
        EXPECT_EQ(flash[0x3FFF], 0xFF);
        EXPECT_EQ(board.Count().flashErases, 1u);
        EXPECT_EQ(board.Count().flashPrograms, 1u);
    }
    // Checked in every case, including the failing ones.
    EXPECT_EQ(flash[0x4000], 0x00); // block 1 was not selected
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FlashFromCoreTest,
    ::testing::Values(FlashRun{0, 0},
                      FlashRun{static_cast<std::uint32_t>(vrksim::Fault::EraseFails), 0x500},
                      FlashRun{static_cast<std::uint32_t>(vrksim::Fault::ProgramFails), 0x400}));

TEST(ExecFaultTest, NeverHaltsKeepsTheCoreOutOfDebugMode) {
    vrksim::Board board;
    // Set before the driver resets the TAP, so ResetIntoDebugMode never reaches debug mode.
    board.SetFaults(static_cast<std::uint32_t>(vrksim::Fault::NeverHalts));
    JtagDriver jtag(board);
    jtag.ResetTap();
    jtag.SelectDebugModule();
    jtag.ResetIntoDebugMode();
    EXPECT_FALSE(jtag.InDebugMode());
}

TEST(ExecFaultTest, UnpluggedCableReadsStuckTdo) {
    vrksim::Board board;
    JtagDriver jtag(board);
    jtag.ResetTap();
    // Set after the TAP reset, so each IDCODE read shows only the stuck line: 0 when low, all ones
    // when high.
    board.SetFaults(static_cast<std::uint32_t>(vrksim::Fault::TdoStuckLow));
    EXPECT_EQ(jtag.ReadIdcode(), 0u);
    board.SetFaults(static_cast<std::uint32_t>(vrksim::Fault::TdoStuckHigh));
    EXPECT_EQ(jtag.ReadIdcode(), 0xFFFFFFFFu);
    board.SetReset(true); // does not reach the board either
    board.SetFaults(0);
    jtag.SelectDebugModule();
    // The reset asserted while the line was stuck is not held once the faults clear.
    EXPECT_EQ(jtag.Status() & 0x040, 0u);
    jtag.ResetTap(); // plugged in again: a TAP reset brings the link back
    EXPECT_EQ(jtag.ReadIdcode(), 0x0800001Du);
}

} // namespace
