// The scan-chain description of jtagio: building and splitting vectors for a chain of
// several devices, pattern tables and the bit-field copies.
#include "target/jtagio.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Three devices: 4-bit IR (bypass 0xF), 5-bit IR (bypass 0x1F), 40-bit IR.
class JtagChain : public ::testing::Test {
protected:
    // Selects the middle device, index 1, so each test sees one device before it and one after it;
    // ASSERT stops the test if the chain or the index is refused.
    void SetUp() override {
        // The third value of each device is what the data-register bypass sums add up: 1, 1 and 2
        // bits.
        const JtagDevice devices[3] = {
            {4, {0x0F, 0, 0, 0}, 1}, {5, {0x1F, 0, 0, 0}, 1}, {40, {0, 0, 0, 0}, 2}};
        ASSERT_TRUE(jtagio_set_chain(devices));
        ASSERT_TRUE(jtagio_set_chain_index(1));
    }
};

// With device 1 selected, the IR bits before it are 4 and after it 40, so the total is 4 + 5 + 40
// = 49; the bypass bits are 1 before and 2 after. The bypass sum leaves out the given device: for
// device 1 it is 1 + 2 = 3, and for device 2 it is 1 + 1 = 2.
TEST_F(JtagChain, CountIndexAndInfo) {
    EXPECT_EQ(jtagio_get_chain_count(), 3);
    EXPECT_EQ(jtagio_get_chain_index(), 1);
    JtagDevice entry;
    // Each out value starts at 9, so one the call leaves unwritten fails its check.
    std::uint64_t drBefore = 9, drAfter = 9, irBefore = 9, irAfter = 9;
    jtagio_get_chain_info(&entry, &drBefore, &drAfter, &irBefore, &irAfter);
    EXPECT_EQ(entry.irLength, 5u);
    EXPECT_EQ(drBefore, 1u);
    EXPECT_EQ(drAfter, 2u);
    EXPECT_EQ(irBefore, 4u);
    EXPECT_EQ(irAfter, 40u);
    EXPECT_EQ(jtagio_total_ir_length(), 49u);
    EXPECT_EQ(jtagio_total_dr_bypass(1), 3u);
    EXPECT_EQ(jtagio_total_dr_bypass(2), 2u);
}

TEST_F(JtagChain, InstructionVectorUsesBypassesAndOnes) {
    std::vector<std::uint8_t> vector(7, 0);
    std::uint32_t total = 0;
    // Seven bytes hold 56 bits, enough for 49. The 40-bit device gets ones although its pattern is
    // zero. Byte 0 has bits 0-4 set (the four bypass ones and the one of instruction 0x01 at bit
    // 4), giving 0x1F. Byte 1 has bit 8 clear and bits 9-15 set, giving 0xFE. Byte 6 carries only
    // bit 48.
    ASSERT_TRUE(jtagio_build_ir_vector(1, 0x01, vector, &total));
    EXPECT_EQ(total, 49u);
    // Bits 0-3: 1111; bits 4-8: 00001; bits 9-48: forty ones.
    EXPECT_EQ(vector[0], 0x1F);
    EXPECT_EQ(vector[1], 0xFE);
    for (int i = 2; i < 6; ++i)
        EXPECT_EQ(vector[i], 0xFF);
    EXPECT_EQ(vector[6], 0x01);

    // The result starts at 0xFF, so 0x01 shows that the bits above the five extracted come out
    // clear.
    std::vector<std::uint8_t> result(1, 0xFF);
    ASSERT_TRUE(jtagio_extract_ir(1, vector, 0, 5, result));
    EXPECT_EQ(result[0], 0x01);
    // Six bytes are 48 bits, one short of the 49 the chain needs.
    std::vector<std::uint8_t> tooSmall(6);
    EXPECT_FALSE(jtagio_build_ir_vector(1, 0, tooSmall, &total));
    // Index 3 is past the last of the three devices.
    EXPECT_FALSE(jtagio_build_ir_vector(3, 0, vector, &total));
}

TEST_F(JtagChain, DataVectorPadsOtherDevicesWithZeros) {
    const std::uint8_t data[1] = {0x05};
    std::vector<std::uint8_t> vector(2, 0xFF);
    std::uint32_t total = 0;
    // The total of 6 is one bypass bit of device 0, the 3 data bits and the 2 bypass bits of
    // device 2. The vector starts at 0xFF so that the zero padding shows: 0x05 shifted up one bit
    // gives 0x0A in the low six bits.
    ASSERT_TRUE(jtagio_build_dr_vector(1, data, 3, vector, &total));
    EXPECT_EQ(total, 6u);
    EXPECT_EQ(vector[0] & 0x3F, 0x0A); // 0 | 101 | 00
    std::vector<std::uint8_t> result(1);
    ASSERT_TRUE(jtagio_extract_dr(1, vector, 0, 3, result));
    EXPECT_EQ(result[0], 0x05);
}

// Lengths whose sum does not fit in 32 bits: once wrapped round to a small total, they passed
// the size check and the builders wrote far past the vector.
struct HugeChain {
    // Printed by PrintTo and used as the suffix of the test's name.
    const char* name;
    std::vector<JtagDevice> devices;
    // Index of the device whose vectors are built and extracted.
    int device;
    std::uint64_t totalIr;
    std::uint64_t dataBypass; // of the devices but `device`
};

// Lets gtest show a failing case by its name rather than by its bytes.
void PrintTo(const HugeChain& chain, std::ostream* out) {
    *out << chain.name;
}

class JtagHugeChain : public ::testing::TestWithParam<HugeChain> {
protected:
    void SetUp() override { ASSERT_TRUE(jtagio_set_chain(GetParam().devices)); }
    // Empties the chain so the huge lengths do not reach later tests.
    void TearDown() override { jtagio_set_chain({}); }
};

TEST_P(JtagHugeChain, SumsDoNotWrapAndTheBuildersRefuse) {
    const HugeChain& chain = GetParam();
    EXPECT_EQ(jtagio_total_ir_length(), chain.totalIr);
    EXPECT_EQ(jtagio_total_dr_bypass(chain.device), chain.dataBypass);

    // The vector bytes of 0xA5 and the total of 7 are markers: a refused build must leave both as
    // they were.
    std::vector<std::uint8_t> vector(16, 0xA5);
    std::uint32_t total = 7;
    EXPECT_FALSE(jtagio_build_ir_vector(chain.device, 0x01, vector, &total));
    const std::uint8_t data[1] = {0x05};
    EXPECT_FALSE(jtagio_build_dr_vector(chain.device, data, 3, vector, &total));
    EXPECT_EQ(total, 7u);
    for (std::uint8_t byte : vector)
        EXPECT_EQ(byte, 0xA5);

    // The device's bits lie beyond bit 2^32 - 1 of any vector: nothing to extract.
    std::vector<std::uint8_t> result(1, 0xA5);
    EXPECT_FALSE(jtagio_extract_ir(chain.device, vector, 0, 3, result));
    EXPECT_FALSE(jtagio_extract_dr(chain.device, vector, 0, 3, result));
    EXPECT_EQ(result[0], 0xA5);
}

// Sums for the first case: 2 × 0x80000000 + 5 = 0x100000005, and leaving device 2 out, 2 ×
// 0x80000000 = 0x100000000. For the second case: 2 × 0xFFFFFFFF + 4 = 0x200000002 and 2 ×
// 0xFFFFFFFF = 0x1FFFFFFFE.
INSTANTIATE_TEST_SUITE_P(
    Lengths, JtagHugeChain,
    ::testing::Values(
        // 2^31 + 2^31 wrapped to 0; the third device's 5 bits made the total 5.
        HugeChain{"TwoHalvesOfTwoTo32",
                  {{0x80000000, {}, 0x80000000}, {0x80000000, {}, 0x80000000}, {5, {}, 1}},
                  2,
                  0x100000005,
                  0x100000000},
        HugeChain{"LargestLengths",
                  {{0xFFFFFFFF, {}, 0xFFFFFFFF}, {0xFFFFFFFF, {}, 0xFFFFFFFF}, {4, {}, 1}},
                  2,
                  0x200000002,
                  0x1FFFFFFFE}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(JtagChainLimits, ATotalOfTwoTo32BitsIsRefused) {
    // One bit more than the 32-bit total can carry; summed in 32 bits it was 0.
    const JtagDevice devices[2] = {{0xFFFFFFFF, {}, 1}, {1, {0x01}, 1}};
    ASSERT_TRUE(jtagio_set_chain(devices));
    EXPECT_EQ(jtagio_total_ir_length(), 0x100000000u);
    // A one-byte vector would have passed a size check against that wrapped total of 0.
    std::vector<std::uint8_t> vector(1, 0);
    std::uint32_t total = 0;
    EXPECT_FALSE(jtagio_build_ir_vector(1, 0x01, vector, &total));
    // There is no fixture here, so the test empties the chain itself.
    jtagio_set_chain({});
}

TEST_F(JtagChain, PatternPairsAreCopied) {
    const std::uint8_t first[2] = {0xAB, 0x01};
    const std::uint8_t second[1] = {0x3};
    // Pair a is set with 9 bits of first and no bits of second. The getter must hand back a copy
    // of first (not the same pointer), 0 bits and null for the empty second pattern, and pair b
    // stays at 0 bits.
    jtagio_set_pattern_pair_a(9, first, 0, second);
    std::uint32_t bits1 = 0, bits2 = 7;
    const std::uint8_t* p1 = nullptr;
    // p2 and bits2 start as non-null and non-zero so that their clearing shows.
    const std::uint8_t* p2 = second;
    jtagio_get_pattern_pair_a(1, &bits1, &p1, &bits2, &p2);
    EXPECT_EQ(bits1, 9u);
    ASSERT_NE(p1, nullptr);
    EXPECT_NE(p1, first);
    EXPECT_EQ(p1[0], 0xAB);
    EXPECT_EQ(p1[1], 0x01);
    EXPECT_EQ(bits2, 0u);
    EXPECT_EQ(p2, nullptr);
    jtagio_get_pattern_pair_b(1, &bits1, &p1, &bits2, &p2);
    EXPECT_EQ(bits1, 0u);
}

TEST(JtagChainLimits, MoreThan100DevicesAreRefused) {
    // 101 devices are refused and 100 are accepted; the indices 100 and -1 are refused.
    std::vector<JtagDevice> devices(101);
    EXPECT_FALSE(jtagio_set_chain(devices));
    EXPECT_FALSE(jtagio_set_chain_index(100));
    EXPECT_FALSE(jtagio_set_chain_index(-1));
    devices.resize(100);
    EXPECT_TRUE(jtagio_set_chain(devices));
    EXPECT_EQ(jtagio_get_chain_count(), 100);
}

TEST(JtagBitCopies, OutClearsTheTailAndInKeepsOtherBits) {
    const std::uint8_t source[2] = {0xF0, 0x0F};
    std::uint8_t destination[1] = {0xFF};
    // Bits 4-9 of the source are all ones (four from 0xF0 and two from 0x0F), so the six copied
    // bits give 0x3F, and the destination's two top bits, which were set before, come out clear.
    jtagio_copy_bits_out(source, 4, 6, destination);
    EXPECT_EQ(destination[0], 0x3F);
    std::uint8_t target[2] = {0xFF, 0xFF};
    const std::uint8_t zeros[1] = {0};
    // Only bits 6-9 of the target come out clear: the top two of the first byte, giving 0x3F, and
    // the bottom two of the second, giving 0xFC. Every other bit keeps its one.
    jtagio_copy_bits_in(target, zeros, 4, 6);
    EXPECT_EQ(target[0], 0x3F);
    EXPECT_EQ(target[1], 0xFC);
}

} // namespace
