// Nexus read/write access over JTAG: RWCS, RWA, RWD, byte order, bursts and errors.
#include "tests/sim/jtag_driver.h"

#include <gtest/gtest.h>
#include <ostream>
#include <vector>

namespace {

using simtest::JtagDriver;

// RWCS control words, passed as the second argument of NexusReadRwd, NexusWriteRwd and NexusStart
// or written straight to register 7. The two burst words move 32 bytes, as the burst test shows.
constexpr std::uint32_t kReadByte = 0x80000004, kReadHalf = 0x88000004, kReadWord = 0x90000004,
                        kReadBurst = 0x98200010, kWriteByte = 0xC0000004, kWriteWord = 0xD0000004,
                        kWriteBurst = 0xD8200010;

class NexusTest : public ::testing::Test {
protected:
    // Declared before jtag so that it is built first: members are initialised in declaration
    // order, and the driver takes a reference to it.
    vrksim::Board board;
    JtagDriver jtag{board};
    void SetUp() override {
        jtag.ResetTap();
        jtag.SelectDebugModule();
    }
    // Reads through the board itself rather than over JTAG, so the check does not depend on the
    // Nexus path under test. A failed read is recorded as a test failure, but the vector is still
    // returned.
    std::vector<std::uint8_t> Memory(std::uint32_t address, std::size_t size) {
        std::vector<std::uint8_t> bytes(size);
        EXPECT_TRUE(board.ReadMemory(address, bytes));
        return bytes;
    }
};

// The four bytes 12 34 56 78 at ascending addresses read back as 0x78563412. The half read gives
// 0x3412, and the byte read at +1 gives 0x34 in the low bits.
TEST_F(NexusTest, WordReadHasTheLowestAddressInTheLowByte) {
    const std::uint8_t bytes[] = {0x12, 0x34, 0x56, 0x78};
    ASSERT_TRUE(board.WriteMemory(0x40000100, bytes));
    bool ok = false;
    EXPECT_EQ(jtag.NexusReadRwd(0x40000100, kReadWord, &ok), 0x78563412u);
    EXPECT_TRUE(ok);
    EXPECT_EQ(jtag.NexusReadRwd(0x40000100, kReadHalf), 0x3412u);
    EXPECT_EQ(jtag.NexusReadRwd(0x40000101, kReadByte), 0x34u);
}

TEST_F(NexusTest, WordAndByteWritesLandInAddressOrder) {
    // The low two bits of the returned status are 1 when an access completes and 2 when it ends in
    // error, as the error tests check.
    EXPECT_EQ(jtag.NexusWriteRwd(0x40000200, kWriteWord, 0x78563412) & 3, 1u);
    EXPECT_EQ(Memory(0x40000200, 4), (std::vector<std::uint8_t>{0x12, 0x34, 0x56, 0x78}));
    // A byte write at +2 changes only the third byte: 0x56 becomes 0xAB.
    EXPECT_EQ(jtag.NexusWriteRwd(0x40000202, kWriteByte, 0xAB) & 3, 1u);
    EXPECT_EQ(Memory(0x40000200, 4), (std::vector<std::uint8_t>{0x12, 0x34, 0xAB, 0x78}));
}

TEST_F(NexusTest, BurstWriteAndReadMoveThirtyTwoBytes) {
    // The burst write is driven register by register: the address goes to 9, the control word to
    // 7, eight data words to 10, and the status is then read from 7.
    jtag.Command(0x7C);
    jtag.NexusWrite(9, 0x40000400);
    jtag.NexusWrite(7, kWriteBurst);
    for (std::uint32_t k = 0; k < 8; ++k) {
        const std::uint32_t b = 4 * k;
        // Word k carries bytes 4k to 4k+3, lowest in bits 7..0. For k = 1, b = 4 gives 0x07060504,
        // so bytes 4, 5, 6 and 7 land at 0x40000404 to 0x40000407.
        jtag.NexusWrite(10, b | (b + 1) << 8 | (b + 2) << 16 | (b + 3) << 24);
    }
    EXPECT_EQ(jtag.NexusRead(7) & 3, 1u);
    std::vector<std::uint8_t> expected(32);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        expected[i] = static_cast<std::uint8_t>(i);
    }
    EXPECT_EQ(Memory(0x40000400, 32), expected);

    // NexusStart sets up the read and returns its status; each following read of register 10 then
    // yields the next four bytes.
    EXPECT_EQ(jtag.NexusStart(0x40000400, kReadBurst) & 3, 1u);
    for (std::uint32_t k = 0; k < 8; ++k) {
        const std::uint32_t b = 4 * k;
        EXPECT_EQ(jtag.NexusRead(10), b | (b + 1) << 8 | (b + 2) << 16 | (b + 3) << 24);
    }
}

// Several narrow accesses in one transfer: each RWD word carries four consecutive bytes,
// the lowest address in bits 7..0, whatever the access size.
struct NarrowCase {
    std::uint32_t read;  // RWCS of the read
    std::uint32_t write; // RWCS of the write
    std::uint32_t bytes; // count x size
};
// Names each case in test output by its read control word, in hex.
void PrintTo(const NarrowCase& c, std::ostream* os) {
    *os << "RWCS " << std::hex << c.read << std::dec;
}

class NexusNarrowTest : public NexusTest, public ::testing::WithParamInterface<NarrowCase> {};

TEST_P(NexusNarrowTest, EveryAccessOfTheTransferMovesItsBytes) {
    // Every case has a byte count that is a multiple of four: 4 bytes give one word, 32 give
    // eight.
    const std::uint32_t words = GetParam().bytes / 4;
    std::vector<std::uint8_t> source(GetParam().bytes);
    for (std::size_t i = 0; i < source.size(); ++i) {
        // The bytes run from 0xA0 to at most 0xBF, so each value fits in a byte and differs from
        // its neighbours.
        source[i] = static_cast<std::uint8_t>(0xA0 + i);
    }
    ASSERT_TRUE(board.WriteMemory(0x40000300, source));
    EXPECT_EQ(jtag.NexusStart(0x40000300, GetParam().read) & 3, 1u);
    for (std::uint32_t k = 0; k < words; ++k) {
        // b equals source[4k]. For k = 7, b = 0xBC and the word is 0xBFBEBDBC.
        const std::uint32_t b = 0xA0 + 4 * k;
        EXPECT_EQ(jtag.NexusRead(10), b | (b + 1) << 8 | (b + 2) << 16 | (b + 3) << 24) << k;
    }

    // The written copy goes to 0x40000500, away from the source at 0x40000300. The comparison
    // therefore sees only what the write transfer stored.
    jtag.Command(0x7C);
    jtag.NexusWrite(9, 0x40000500);
    jtag.NexusWrite(7, GetParam().write);
    for (std::uint32_t k = 0; k < words; ++k) {
        const std::uint32_t b = 0xA0 + 4 * k;
        jtag.NexusWrite(10, b | (b + 1) << 8 | (b + 2) << 16 | (b + 3) << 24);
    }
    EXPECT_EQ(jtag.NexusRead(7) & 3, 1u);
    EXPECT_EQ(Memory(0x40000500, source.size()), source);
}

// Six cases: three with 4 and 32 bytes as bytes, two as halves, and two 32-byte cases as words and
// as the last control word.
INSTANTIATE_TEST_SUITE_P(Sizes, NexusNarrowTest,
                         ::testing::Values(NarrowCase{0x80000010, 0xC0000010, 4},  // 4 bytes
                                           NarrowCase{0x88000008, 0xC8000008, 4},  // 2 halves
                                           NarrowCase{0x80000080, 0xC0000080, 32}, // 32 bytes
                                           NarrowCase{0x88000040, 0xC8000040, 32}, // 16 halves
                                           NarrowCase{0x90000020, 0xD0000020, 32}, // 8 words
                                           NarrowCase{0x98000010, 0xD8000010, 32}));

TEST_F(NexusTest, FlashReadsAndFlashWritesNeedTheController) {
    const std::uint8_t bytes[] = {0xDE, 0xAD, 0xBE, 0xEF};
    ASSERT_TRUE(board.WriteMemory(0x1000, bytes));
    // The array content was placed through the board; a Nexus word read sees it with the lowest
    // address in the low byte.
    EXPECT_EQ(jtag.NexusReadRwd(0x1000, kReadWord), 0xEFBEADDEu);
    // A plain write to the array is a bus error and changes nothing.
    EXPECT_EQ(jtag.NexusWriteRwd(0x1000, kWriteWord, 0), 0xD0000006u);
    // The array still holds its four preset bytes after the refused write.
    EXPECT_EQ(Memory(0x1000, 4), (std::vector<std::uint8_t>{0xDE, 0xAD, 0xBE, 0xEF}));
}

struct BadAccess {
    std::uint32_t address;
    std::uint32_t rwcs;
};
void PrintTo(const BadAccess& c, std::ostream* os) {
    *os << "address " << std::hex << c.address << " RWCS " << c.rwcs << std::dec;
}

class NexusErrorTest : public NexusTest, public ::testing::WithParamInterface<BadAccess> {};

TEST_P(NexusErrorTest, EndsWithTheErrorBit) {
    const std::uint32_t status = jtag.NexusStart(GetParam().address, GetParam().rwcs);
    // 2 is the error value in the low two bits, as opposed to 1 for a completed access.
    EXPECT_EQ(status & 3, 2u);
}

// The burst case covers 32 bytes from 0x4000FFF0 to 0x4001000F. It therefore crosses 0x40010000,
// which the preceding case shows is already unmapped.
INSTANTIATE_TEST_SUITE_P(
    Unmapped, NexusErrorTest,
    ::testing::Values(BadAccess{0x50000000, kReadWord},   // nothing there
                      BadAccess{0x40010000, kReadWord},   // just past 64 KiB of SRAM
                      BadAccess{0x4000FFF0, kReadBurst},  // burst runs past the end
                      BadAccess{0x00200000, kReadByte},   // past the 2 MiB flash
                      BadAccess{0xC3F88030, kReadWord},   // past the flash registers
                      BadAccess{0x40000002, kReadWord})); // misaligned

TEST_F(NexusTest, RegistersAndIdentification) {
    EXPECT_EQ(jtag.NexusReadRwd(0xC3F90004, kReadWord), 0x00002481u); // 0x81240000 swapped
    EXPECT_EQ(jtag.NexusReadRwd(0xC3F8802C, kReadWord), 0x01000000u); // module kind 1
    // The status is not checked here; the read-back on the next line confirms the write.
    jtag.NexusWriteRwd(0xC3F88020, kWriteWord, 0xFF000000);           // access rights 0xFF
    EXPECT_EQ(jtag.NexusReadRwd(0xC3F88020, kReadWord), 0xFF000000u);
}

class ShadowRowTest : public NexusTest, public ::testing::WithParamInterface<std::uint16_t> {};

// After board.Reset the TAP reset and debug-module selection from SetUp are repeated, so the reads
// do not rely on the selection made before the reset.
TEST_P(ShadowRowTest, HoldsKeywordAndMarkerWhateverItsSize) {
    vrksim::BoardConfig config;
    config.partNumber = GetParam();
    config.shadowKeyword = 0x5ACFFFFF;
    config.markerWord = 0x4B544156;
    board.Reset(config);
    jtag.ResetTap();
    jtag.SelectDebugModule();
    // The read value is the configured word with its bytes reversed: 0x5ACFFFFF reads back as
    // 0xFFFFCF5A, and the marker 0x4B544156 as 0x5641544B.
    EXPECT_EQ(jtag.NexusReadRwd(0x00FFFCE0, kReadWord), 0xFFFFCF5Au);
    EXPECT_EQ(jtag.NexusReadRwd(0x00FFFCC8, kReadWord), 0x5641544Bu);
    EXPECT_EQ(jtag.NexusReadRwd(0x00FFFFFC, kReadWord), 0xFFFFFFFFu); // the row's last word
}

INSTANTIATE_TEST_SUITE_P(Parts, ShadowRowTest,
                         ::testing::Values(0x8124, 0x8114, 0x8113, 0x8136)); // 1 and 32 KiB rows

} // namespace
