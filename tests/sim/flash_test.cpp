// The flash controller through Nexus accesses: locks and passwords, erase and program with
// the interlock write, PEG and DONE, faults and the module kind per part.
#include "tests/sim/jtag_driver.h"

#include <gtest/gtest.h>
#include <ostream>
#include <vector>

namespace {

using simtest::JtagDriver;
using vrksim::Fault;

constexpr std::uint32_t kMcr = 0xC3F88000, kLmlr = 0xC3F88004, kHlr = 0xC3F88008,
                        kSlmlr = 0xC3F8800C, kLmsr = 0xC3F88010, kHsr = 0xC3F88014,
                        kAr = 0xC3F88018;
constexpr std::uint32_t kEhv = 1, kErs = 4, kPgm = 0x10, kPeg = 0x200, kDone = 0x400;

constexpr std::uint32_t Swap(std::uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

class FlashTest : public ::testing::Test {
protected:
    vrksim::Board board;
    JtagDriver jtag{board};

    void Start(const vrksim::BoardConfig& config = {}) {
        board.Reset(config);
        jtag.ResetTap();
        jtag.SelectDebugModule();
    }
    void SetUp() override { Start(); }

    // Returns the word as a number whose most significant byte is the one at the lowest address:
    // the driver delivers that byte in bits 7..0, and Swap moves it to bits 31..24.
    std::uint32_t Read(std::uint32_t address) {
        return Swap(jtag.NexusReadRwd(address, 0x90000004));
    }
    // True only when the low two bits of RWCS read back after the write equal 1. The tests treat
    // any other value as a refused access, such as an array write outside program or erase mode.
    bool Write(std::uint32_t address, std::uint32_t value) {
        return (jtag.NexusWriteRwd(address, 0xD0000004, Swap(value)) & 3) == 1;
    }
    // Each pair writes the lock register's password and then 0. The test at 94 shows that the
    // password write sets bit 31, and only a write after it changes the lock fields. Writing 0
    // first, or another register's password, leaves the reset value.
    void UnlockAll() {
        Write(kLmlr, 0xA1A11111);
        Write(kLmlr, 0);
        Write(kSlmlr, 0xC3C33333);
        Write(kSlmlr, 0);
        Write(kHlr, 0xB2B22222);
        Write(kHlr, 0);
    }
    // Polls MCR until DONE; returns MCR then, or 0 when DONE never came.
    std::uint32_t WaitDone(int polls = 1000) {
        // A DONE-set MCR is never 0, so a return of 0 can only mean timeout. At the default 1000
        // polls, DONE can be missed only when the erase time exceeds the cycles spent by that many
        // Nexus reads.
        for (int i = 0; i < polls; ++i) {
            const std::uint32_t mcr = Read(kMcr);
            if ((mcr & kDone) != 0) {
                return mcr;
            }
        }
        return 0;
    }
    // Erase with the given selects and one interlock write; returns PEG.
    bool Erase(std::uint32_t lmsr, std::uint32_t hsr, std::uint32_t interlock = 0) {
        // Order matters. ERS goes first, then the block selects, then the interlock write to the
        // array (address 0 by default), and only then EHV. Changing the mode after the interlock
        // write drops it (test at 198). Without the interlock write, the erase ends without PEG.
        Write(kMcr, kErs);
        Write(kLmsr, lmsr);
        Write(kHsr, hsr);
        Write(interlock, 0xFFFFFFFF);
        Write(kMcr, kErs | kEhv);
        // If DONE never came, mcr is 0 and the result is false, the same as a failed erase.
        const std::uint32_t mcr = WaitDone();
        // EHV is cleared while ERS stays set, then ERS is cleared. Clearing EHV before DONE aborts
        // the operation (test at 211).
        Write(kMcr, kErs);
        Write(kMcr, 0);
        return (mcr & kPeg) != 0;
    }
    // Program one doubleword (two word writes); returns PEG.
    bool Program(std::uint32_t address, std::uint32_t high, std::uint32_t low) {
        Write(kMcr, kPgm);
        // Both words must land in the same doubleword. Starting at 0x104 puts the second word at
        // 0x108, in the next doubleword, and the program ends without PEG (test at 287).
        Write(address, high);
        Write(address + 4, low);
        Write(kMcr, kPgm | kEhv);
        const std::uint32_t mcr = WaitDone();
        Write(kMcr, kPgm);
        Write(kMcr, 0);
        return (mcr & kPeg) != 0;
    }
    // Writes straight into board memory, past the flash controller and its locks. The ASSERT_TRUE
    // stops only this helper, not the calling test.
    void Fill(std::uint32_t address, std::size_t size, std::uint8_t value) {
        const std::vector<std::uint8_t> bytes(size, value);
        ASSERT_TRUE(board.WriteMemory(address, bytes));
    }
    std::uint8_t Byte(std::uint32_t address) {
        std::uint8_t b = 0;
        EXPECT_TRUE(board.ReadMemory(address, {&b, 1}));
        return b;
    }
};

TEST_F(FlashTest, LocksStartSetAndOpenOnlyWithTheirPasswords) {
    // These are the lock values after reset. Writing 0 or a wrong password leaves them unchanged.
    EXPECT_EQ(Read(kLmlr), 0x0013003Fu);
    EXPECT_EQ(Read(kSlmlr), 0x0013003Fu);
    EXPECT_EQ(Read(kHlr), 0x0FFFFFFFu);
    Write(kLmlr, 0);
    EXPECT_EQ(Read(kLmlr), 0x0013003Fu);
    Write(kLmlr, 0xB2B22222); // another register's password
    EXPECT_EQ(Read(kLmlr), 0x0013003Fu);
    Write(kLmlr, 0xA1A11111);
    // The correct password sets bit 31. The next write, 0x00010002, replaces the fields while bit
    // 31 stays set.
    EXPECT_EQ(Read(kLmlr), 0x8013003Fu);
    Write(kLmlr, 0x00010002);
    EXPECT_EQ(Read(kLmlr), 0x80010002u);
    EXPECT_EQ(Read(kMcr), kDone); // idle: DONE, no PEG
}

struct EraseCase {
    std::uint32_t lmsr;
    std::uint32_t hsr;
    std::uint32_t first; // first byte of the block erased
    std::uint32_t size;
};
// Names each parameter in gtest output by its two select values.
void PrintTo(const EraseCase& c, std::ostream* os) {
    *os << "LMSR " << std::hex << c.lmsr << " HSR " << c.hsr << std::dec;
}

class EraseTest : public FlashTest, public ::testing::WithParamInterface<EraseCase> {};

TEST_P(EraseTest, ErasesExactlyTheSelectedBlock) {
    const EraseCase& c = GetParam();
    Fill(0, board.FlashSize(), 0x00);
    UnlockAll();
    EXPECT_TRUE(Erase(c.lmsr, c.hsr));
    EXPECT_EQ(Byte(c.first), 0xFF);
    EXPECT_EQ(Byte(c.first + c.size - 1), 0xFF);
    // The byte below the block is checked only when one exists. The same guard at 131 checks the
    // byte above only when it lies inside the flash.
    if (c.first > 0) {
        EXPECT_EQ(Byte(c.first - 1), 0x00);
    }
    if (c.first + c.size < board.FlashSize()) {
        EXPECT_EQ(Byte(c.first + c.size), 0x00);
    }
    EXPECT_EQ(board.Count().flashErases, 1u);
}

// Each case pairs one select bit with the range it must erase. For example, HSR bit 0 covers
// 0x80000..0x9FFFF. HSR 0x800 is bit 11, so 11 further 0x20000 blocks put its start at 0x1E0000.
INSTANTIATE_TEST_SUITE_P(
    Blocks, EraseTest,
    ::testing::Values(EraseCase{0x1, 0, 0x0, 0x4000}, EraseCase{0x2, 0, 0x4000, 0xC000},
                      EraseCase{0x8, 0, 0x1C000, 0x4000}, EraseCase{0x20, 0, 0x30000, 0x10000},
                      EraseCase{0x10000, 0, 0x40000, 0x20000},
                      EraseCase{0x20000, 0, 0x60000, 0x20000}, EraseCase{0, 0x1, 0x80000, 0x20000},
                      EraseCase{0, 0x800, 0x1E0000, 0x20000}));

TEST_F(FlashTest, EraseEndsWithoutPegWhenOutOfOrderOrLocked) {
    Fill(0, 0x8000, 0x00);
    // This runs without UnlockAll, so the reset locks still hold block 0 and the byte stays 0x00.
    EXPECT_FALSE(Erase(0x1, 0)); // block 0 still locked
    EXPECT_EQ(Byte(0), 0x00);
    UnlockAll();
    EXPECT_FALSE(Erase(0, 0)); // nothing selected
    // No interlock write before EHV.
    Write(kMcr, kErs);
    Write(kLmsr, 1);
    Write(kMcr, kErs | kEhv);
    EXPECT_EQ(WaitDone() & kPeg, 0u);
    Write(kMcr, 0);
    EXPECT_EQ(Byte(0), 0x00);
    // The interlock address is latched in AR, so it reads back as 0x2000.
    EXPECT_TRUE(Erase(0x1, 0, 0x2000));
    EXPECT_EQ(Read(kAr), 0x2000u);
}

TEST_F(FlashTest, EraseWithTwoInterlockWritesOrBothModesEndsAtOnceWithoutPeg) {
    Fill(0, 0x4000, 0x00);
    UnlockAll();
    Write(kMcr, kErs);
    Write(kLmsr, 1);
    // Two interlock writes make the erase finish at once: DONE is set in the first read after EHV,
    // with no PEG and no erase counted.
    Write(0, 0);
    Write(0x100, 0); // a second interlock write
    Write(kMcr, kErs | kEhv);
    EXPECT_EQ(Read(kMcr), kErs | kEhv | kDone); // no erase time: nothing to do
    Write(kMcr, kErs);
    Write(kMcr, 0);
    EXPECT_EQ(Byte(0), 0x00);

    // With ERS and PGM set together, the controller refuses array writes, and EHV again ends at
    // once.
    Write(kMcr, kErs | kPgm);
    EXPECT_FALSE(Write(0, 0)); // neither an erase nor a program: bus error
    Write(kMcr, kErs | kPgm | kEhv);
    EXPECT_EQ(Read(kMcr), kErs | kPgm | kEhv | kDone);
    EXPECT_EQ(board.Count().flashErases, 0u);
}

TEST_F(FlashTest, ModesAreFixedWhileHighVoltageIsOnAndArrayWritesAreBusErrors) {
    Fill(0, 0x4000, 0x00);
    UnlockAll();
    Write(kMcr, kErs);
    Write(kLmsr, 1);
    Write(0, 0);
    Write(kMcr, kErs | kEhv);
    // While EHV is on, MCR mode changes are ignored and array writes fail, yet the erase already
    // started still completes with PEG.
    Write(kMcr, kPgm | kEhv); // ERS cannot change now
    EXPECT_EQ(Read(kMcr) & (kErs | kPgm | kEhv), kErs | kEhv);
    EXPECT_FALSE(Write(0x10, 0));
    EXPECT_NE(WaitDone() & kPeg, 0u);
    Write(kMcr, kErs);
    Write(kMcr, 0);
    EXPECT_EQ(Byte(0), 0xFF);
}

// The array write at 0x100 was made in PGM mode. Switching to ERS discards it as an interlock, so
// the erase fails and 0x100 remains erased.
TEST_F(FlashTest, ChangingTheModeDropsTheInterlockWrite) {
    UnlockAll();
    Write(kMcr, kPgm);
    Write(0x100, 0);
    Write(kMcr, kErs); // PGM to ERS before the high voltage
    Write(kLmsr, 1);
    Write(kMcr, kErs | kEhv);
    EXPECT_EQ(WaitDone() & kPeg, 0u);
    Write(kMcr, kErs);
    Write(kMcr, 0);
    EXPECT_EQ(Read(0x100), 0xFFFFFFFFu);
}

TEST_F(FlashTest, ClearingEhvBeforeDoneAbortsWithoutPeg) {
    UnlockAll();
    Write(kMcr, kErs);
    Write(kLmsr, 1);
    Write(0, 0);
    Write(kMcr, kErs | kEhv);
    // DONE is still low right after EHV, which proves the abort below happens mid-operation.
    EXPECT_EQ(Read(kMcr) & kDone, 0u);
    Write(kMcr, kErs);
    EXPECT_EQ(Read(kMcr), kErs | kDone); // done at once, PEG clear
}

TEST_F(FlashTest, ALockedSelectedBlockFailsTheEraseButTheOthersAreErased) {
    Fill(0, 0x10000, 0x00);
    Write(kLmlr, 0xA1A11111);
    Write(kLmlr, 0);
    Write(kSlmlr, 0xC3C33333);
    // With LMLR open and SLMLR 0x1, block 0 stays locked. Selecting 0x3 (blocks 0 and 1) then
    // clears PEG, but block 1 (0x4000..0xFFFF) is still erased.
    Write(kSlmlr, 0x1); // the secondary lock alone keeps block 0
    EXPECT_FALSE(Erase(0x3, 0));
    EXPECT_EQ(Byte(0), 0x00);
    EXPECT_EQ(Byte(0x4000), 0xFF);
    EXPECT_EQ(Byte(0xFFFF), 0xFF);
}

TEST_F(FlashTest, HighAndShadowLocksStopProgramming) {
    vrksim::BoardConfig config;
    config.shadowKeyword = 0x5ACFFFFF;
    Start(config);
    Write(kLmlr, 0xA1A11111);
    Write(kLmlr, 0x00100000); // only the shadow row locked
    Write(kSlmlr, 0xC3C33333);
    Write(kSlmlr, 0);
    Write(kHlr, 0xB2B22222);
    Write(kHlr, 0x2); // high block 1 locked
    EXPECT_FALSE(Program(0xFFFC00, 0, 0));
    // 0xA0000 is the start of high block 1 (0x80000 + 0x20000), which HLR 0x2 locks. 0x80000 is
    // high block 0, which is open.
    EXPECT_FALSE(Program(0xA0000, 0, 0));
    EXPECT_TRUE(Program(0x80000, 0, 0));
    EXPECT_TRUE(Program(0x100, 0, 0));
    EXPECT_EQ(Read(0xFFFC00), 0xFFFFFFFFu);
    EXPECT_EQ(Read(0xA0000), 0xFFFFFFFFu);
    EXPECT_EQ(Read(0x80000), 0u);
}

TEST_F(FlashTest, ProgramOfOneByteLeavesTheRestOfTheDoubleword) {
    UnlockAll();
    Write(kMcr, kPgm);
    // This calls the driver directly with a one-byte RWCS value, because the Write helper sends a
    // whole word.
    EXPECT_EQ(jtag.NexusWriteRwd(0x205, 0xC0000004, 0x5A) & 3, 1u); // byte at 0x205
    Write(kMcr, kPgm | kEhv);
    EXPECT_NE(WaitDone() & kPeg, 0u);
    Write(kMcr, kPgm);
    Write(kMcr, 0);
    EXPECT_EQ(Read(0x200), 0xFFFFFFFFu);
    // After Swap, byte 0x205 is the second byte from the top, so 0x5A lands in bits 23..16. The
    // other bytes of the doubleword stay 0xFF.
    EXPECT_EQ(Read(0x204), 0xFF5AFFFFu);
    EXPECT_EQ(Read(kAr), 0x205u);
}

TEST_F(FlashTest, DoneFallsForTheEraseTime) {
    UnlockAll();
    Write(kMcr, kErs);
    Write(kLmsr, 1);
    Write(0, 0);
    Write(kMcr, kErs | kEhv);
    // The first MCR read after EHV shows neither DONE nor PEG, so the erase time has not yet
    // elapsed.
    EXPECT_EQ(Read(kMcr) & (kDone | kPeg), 0u); // 20,000 cycles: still busy
    EXPECT_NE(WaitDone() & kPeg, 0u);
}

TEST_F(FlashTest, ProgramAndsTheDoublewordIntoTheArray) {
    UnlockAll();
    EXPECT_TRUE(Program(0x100, 0x0F0F0F0F, 0x12345678));
    EXPECT_EQ(Read(0x100), 0x0F0F0F0Fu);
    EXPECT_EQ(Read(0x104), 0x12345678u);
    EXPECT_TRUE(Program(0x100, 0xFF00FF00, 0xFFFFFFFF));
    // Programming can only clear bits: 0x0F0F0F0F AND 0xFF00FF00 = 0x0F000F00. An all-ones word
    // leaves 0x104 unchanged.
    EXPECT_EQ(Read(0x100), 0x0F000F00u); // bits only clear
    EXPECT_EQ(Read(0x104), 0x12345678u);
    EXPECT_EQ(board.Count().flashPrograms, 2u);
}

TEST_F(FlashTest, ProgramEndsWithoutPegWhenLockedOrOutsideTheDoubleword) {
    EXPECT_FALSE(Program(0x100, 0, 0)); // locked
    EXPECT_EQ(Read(0x100), 0xFFFFFFFFu);
    UnlockAll();
    EXPECT_FALSE(Program(0x104, 0, 0)); // second word falls into the next doubleword
    EXPECT_EQ(Read(0x100), 0xFFFFFFFFu);
    // Writes into the array outside program and erase mode are bus errors.
    EXPECT_FALSE(Write(0x100, 0));
}

TEST_F(FlashTest, ShadowRowErasesThroughAnInterlockWriteInIt) {
    vrksim::BoardConfig config;
    config.shadowKeyword = 0x5ACFFFFF;
    Start(config);
    UnlockAll();
    EXPECT_TRUE(Program(0xFFFC00, 0, 0));
    EXPECT_EQ(Read(0xFFFC00), 0u);
    // No LMSR or HSR bit is selected, yet an interlock write inside the shadow row erases it. The
    // check at 0xFFFCE0 shows more than the programmed doubleword was erased.
    EXPECT_TRUE(Erase(0, 0, 0xFFFC00));
    EXPECT_EQ(Read(0xFFFC00), 0xFFFFFFFFu);
    EXPECT_EQ(Read(0xFFFCE0), 0xFFFFFFFFu);
}

struct FaultCase {
    Fault fault;
    bool eraseGood;
    bool programGood;
};
void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << "faults " << static_cast<std::uint32_t>(c.fault);
}

class FlashFaultTest : public FlashTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FlashFaultTest, FaultsShowInPeg) {
    Fill(0, 0x4000, 0x00);
    UnlockAll();
    // The fault mask is set after UnlockAll and before both operations. The erase result is
    // checked through PEG and through the erased byte.
    board.SetFaults(static_cast<std::uint32_t>(GetParam().fault));
    EXPECT_EQ(Erase(1, 0), GetParam().eraseGood);
    EXPECT_EQ(Byte(0), GetParam().eraseGood ? 0xFF : 0x00);
    EXPECT_EQ(Program(0x4000, 0, 0), GetParam().programGood);
}

// Each fault breaks only its own operation; the other still ends with PEG.
INSTANTIATE_TEST_SUITE_P(Faults, FlashFaultTest,
                         ::testing::Values(FaultCase{Fault::None, true, true},
                                           FaultCase{Fault::EraseFails, false, true},
                                           FaultCase{Fault::ProgramFails, true, false}));

TEST_F(FlashTest, HighVoltageBusyHoldsDoneLow) {
    board.SetFaults(static_cast<std::uint32_t>(Fault::HighVoltageBusy));
    // With this fault, DONE is low even while idle, so the program below never reports DONE within
    // 50 polls.
    EXPECT_EQ(Read(kMcr) & kDone, 0u);
    UnlockAll();
    Write(kMcr, kPgm);
    Write(0, 0);
    Write(kMcr, kPgm | kEhv);
    EXPECT_EQ(WaitDone(50), 0u);
}

TEST_F(FlashTest, SlowEraseTakesAThousandTimesLonger) {
    vrksim::BoardConfig config;
    config.eraseCycles = 100;
    Start(config);
    UnlockAll();
    // With eraseCycles 100, DONE already shows at the first poll inside WaitDone.
    EXPECT_TRUE(Erase(1, 0)); // done at the first poll
    board.SetFaults(static_cast<std::uint32_t>(Fault::SlowErase));
    Write(kMcr, kErs);
    Write(0, 0);
    Write(kMcr, kErs | kEhv);
    // With SlowErase, 20 polls are not enough, but the default 1000 polls reach DONE. Only DONE is
    // checked here, not PEG.
    EXPECT_EQ(WaitDone(20), 0u);
    EXPECT_NE(WaitDone(), 0u);
}

TEST_F(FlashTest, EraseTimesBeyondTheCycleCounterNeverEndRatherThanWrapping) {
    for (const bool slow : {false, true}) {
        vrksim::BoardConfig config;
        // In the slow case, about 2^64/500 cycles times the slowdown factor of 1000 overflows a
        // 64-bit count. The other case already uses the maximum. In both, DONE must stay low
        // rather than wrap around to an early finish.
        config.eraseCycles = slow ? ~std::uint64_t{0} / 500 : ~std::uint64_t{0};
        config.faults = slow ? static_cast<std::uint32_t>(Fault::SlowErase) : 0;
        Start(config);
        UnlockAll();
        Write(kMcr, kErs);
        Write(kLmsr, 1);
        Write(0, 0);
        Write(kMcr, kErs | kEhv);
        EXPECT_EQ(WaitDone(20), 0u) << slow;
    }
}

struct KindCase {
    std::uint16_t part;
    std::uint8_t revision;
    std::uint32_t kind;
};
void PrintTo(const KindCase& c, std::ostream* os) {
    *os << "VRK" << std::hex << c.part << " rev " << std::dec << unsigned{c.revision};
}

class ModuleKindTest : public FlashTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(ModuleKindTest, ReadsAtOffset0x2C) {
    vrksim::BoardConfig config;
    config.partNumber = GetParam().part;
    config.revision = GetParam().revision;
    Start(config);
    EXPECT_EQ(Read(0xC3F8802C), GetParam().kind);
    // The second register holds the part number in the upper half and the revision below. For
    // example, part 0x8114 revision 1 reads 0x81140001.
    EXPECT_EQ(Read(0xC3F90004), std::uint32_t{GetParam().part} << 16 | GetParam().revision);
}

// For part 0x8114 the kind depends on the revision: revisions 0 and 2 give 1, and revisions 1 and
// 0x10 give 2.
INSTANTIATE_TEST_SUITE_P(Parts, ModuleKindTest,
                         ::testing::Values(KindCase{0x8124, 0, 1}, KindCase{0x8114, 0, 1},
                                           KindCase{0x8114, 1, 2}, KindCase{0x8114, 0x10, 2},
                                           KindCase{0x8114, 2, 1}, KindCase{0x8112, 0, 2},
                                           KindCase{0x8113, 5, 2}, KindCase{0x8136, 0, 1}));

} // namespace
