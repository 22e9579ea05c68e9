// Reads and writes of target memory on each cable: the scans and queue flushes of each
// access, the RWCS polling limits, the excluded register window, and byte order.
#include "target/cable.h"
#include "tests/engine/engine_fixture.h"

#include <numeric>

namespace enginetest {
namespace {

constexpr std::uint32_t kSram = 0x40000100;

using MemoryAccess = EngineOnCable;

// The scans of one single Nexus read that completes at the first RWCS poll.
Expect NexusSingleRead(std::uint32_t address, std::uint32_t control) {
    // PeUsb and the other cables log these steps differently, so each test turns the expected
    // steps into a trace with On(GetParam()).
    Expect e;
    // Address and control are written with the flag set that the burst-read expectations leave
    // clear. Then one read of register 0x0E is the single RWCS poll and one read of 0x14 fetches
    // the data.
    e.Ir(0x7C).Write(0x13, address, true).Write(0x0F, control, true).Read(0x0E).Read(0x14);
    return e;
}

// StoreBytes puts target memory in address order, so a word read of 12 34 56 78 must give
// 0x12345678, most significant byte first.
TEST_P(MemoryAccess, NexusWordReadShiftsAddressControlOnePollAndData) {
    model.StoreBytes(kSram, {0x12, 0x34, 0x56, 0x78});
    std::int32_t status = 0;
    EXPECT_EQ(engine.ReadWord(kSram, &status, ACCESS_NEXUS), 0x12345678u);
    EXPECT_EQ(status, READ_DONE);
    // 0x90000004 is the control value expected for a word; the halfword and byte reads below
    // expect 0x88000004 and 0x80000004.
    EXPECT_EQ(Trace(), NexusSingleRead(kSram, 0x90000004).On(GetParam()));
    EXPECT_EQ(model.rwcsReads, 1);
    EXPECT_EQ(model.rwdReads, 1);
}

TEST_P(MemoryAccess, NexusReadsOfEachWidthKeepTargetByteOrder) {
    model.StoreBytes(kSram, {0x12, 0x34, 0x56, 0x78});
    std::int32_t status = 0;
    EXPECT_EQ(engine.ReadHalfword(kSram, &status, ACCESS_NEXUS), 0x1234u);
    EXPECT_EQ(status, READ_DONE);
    EXPECT_EQ(Trace(), NexusSingleRead(kSram, 0x88000004).On(GetParam()));
    // Clearing the log lets the byte read's trace be compared on its own.
    harness.ClearLog();
    status = 0;
    EXPECT_EQ(engine.ReadByte(kSram, &status, ACCESS_NEXUS), 0x12u);
    EXPECT_EQ(status, READ_DONE);
    EXPECT_EQ(Trace(), NexusSingleRead(kSram, 0x80000004).On(GetParam()));
    // Byte and halfword reads at offsets 3 and 2 take the low-order end of the word, for example
    // 0x5678 from bytes 56 78.
    EXPECT_EQ(engine.ReadByte(kSram + 3, &status, ACCESS_NEXUS), 0x78u);
    EXPECT_EQ(engine.ReadHalfword(kSram + 2, &status, ACCESS_NEXUS), 0x5678u);
}

TEST_P(MemoryAccess, ExecutedLoadsKeepTargetByteOrderAndLeaveR30AndR31) {
    model.StoreBytes(kSram, {0x12, 0x34, 0x56, 0x78});
    std::int32_t status = 0;
    EXPECT_EQ(engine.ReadWord(kSram, &status, ACCESS_CPU), 0x12345678u);
    EXPECT_EQ(status, READ_DONE);
    // The executed load goes through r30 and r31, and the test checks they keep the address and
    // the loaded value after the read.
    EXPECT_EQ(model.gpr[30], kSram);
    EXPECT_EQ(model.gpr[31], 0x12345678u);
    const std::vector<ScriptedTarget::Executed> images = {
        {kSram, 0x1000, 0x63DE0000, 0x400}, // ori r30,r30,0 with the address fed forward
        {0, 0x1000, 0x83FE0000, 0},         // lwz r31,0(r30)
    };
    EXPECT_EQ(model.executed, images);

    status = 0;
    EXPECT_EQ(engine.ReadHalfword(kSram, &status, ACCESS_CPU), 0x1234u);
    // Each width executes its own load image; only the second step differs from the word case.
    EXPECT_EQ(model.executed.back().instruction, 0xA3FE0000u);
    EXPECT_EQ(status, READ_DONE);
    // Any selector but 1 is the executed load.
    status = 0;
    EXPECT_EQ(engine.ReadByte(kSram, &status, 7), 0x12u);
    EXPECT_EQ(model.executed.back().instruction, 0x8BFE0000u);
    EXPECT_EQ(status, READ_DONE);
    // No RWCS poll happened, so none of the three reads above went through Nexus.
    EXPECT_EQ(model.rwcsReads, 0);
}

TEST_P(MemoryAccess, ExecutedLoadScansImageExecutesAndReadsTheScanRegisterBack) {
    model.StoreBytes(kSram, {0xAA, 0xBB, 0xCC, 0xDD});
    std::int32_t status = 0;
    engine.ReadWord(kSram, &status, ACCESS_CPU);
    const std::vector<std::string> trace = Trace();
    // The expected scan after each execute differs between the Macraigor cable and the others.
    const std::string test = GetParam() == Cable::Macraigor ? "IR10:0CA" : "IR10:202";
    const std::vector<std::string> expected =
        Expect()
            .Ir(0x010)
            .Add(ScanText(false, 192, {kSram, 0, 0, 0x1000, 0x63DE0000, 0x400}))
            .Flush()
            .Ir(0x311)
            .Add("DR1:0")
            .Add(test)
            .Flush()
            .Ir(0x010)
            .Add(ScanText(false, 192, {0, 0, 0, 0x1000, 0x83FE0000, 0}))
            .Flush()
            .Ir(0x311)
            .Add("DR1:0")
            .Add(test)
            .Flush()
            .Ir(0x0CA)
            .Flush()
            .Ir(0x210)
            .Add(ScanText(false, 192, {0, 0, 0, 0, 0, 0}))
            .Flush()
            .On(GetParam());
    // Each of the two images is scanned in, flushed and followed by its own execute-and-check scan
    // pair. Only after both does the register come back through IR 0x210 with an all-zero outgoing
    // image.
    EXPECT_EQ(trace, expected);
}

TEST_P(MemoryAccess, NexusReadThatNeverCompletesFailsAfter101PollsWithoutReadingData) {
    // A fixed RWCS value answers every poll the same way, so the read can only end by running out
    // of polls.
    model.rwcsFixed = 0x90000004; // neither done nor error
    model.StoreWord(kSram, 0x11223344);
    for (int width = 0; width < 3; ++width) {
        // The counter is reset for each width so that each read must show exactly 101 polls on its
        // own.
        model.rwcsReads = 0;
        std::int32_t status = 0;
        const std::uint32_t value = width == 0   ? engine.ReadWord(kSram, &status, ACCESS_NEXUS)
                                    : width == 1 ? engine.ReadHalfword(kSram, &status, ACCESS_NEXUS)
                                                 : engine.ReadByte(kSram, &status, ACCESS_NEXUS);
        EXPECT_EQ(value, 0u);
        EXPECT_EQ(status, READ_FAILED);
        EXPECT_EQ(model.rwcsReads, 101);
    }
    EXPECT_EQ(model.rwdReads, 0);
    const std::vector<std::string> trace = Trace();
    // The data register is never selected: a read that fails its polling shifts no data at all.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "DR8:14"), 0);
}

TEST_P(MemoryAccess, RwcsErrorFailsAtOnceAndDoneWithErrorCountsAsDone) {
    model.StoreWord(kSram, 0xCAFEF00D);
    // The third poll returns the error bit, so the read stops at that poll rather than polling on.
    model.rwcsScript = {0, 0, 0x2};
    std::int32_t status = 0;
    EXPECT_EQ(engine.ReadWord(kSram, &status, ACCESS_NEXUS), 0u);
    EXPECT_EQ(status, READ_FAILED);
    EXPECT_EQ(model.rwcsReads, 3);
    EXPECT_EQ(model.rwdReads, 0);

    model.rwcsScript = {0x3};
    status = 0;
    EXPECT_EQ(engine.ReadWord(kSram, &status, ACCESS_NEXUS), 0xCAFEF00Du);
    EXPECT_EQ(status, READ_DONE);
    // The count is not reset, so 4 is the 3 polls of the failed read plus the single poll here.
    EXPECT_EQ(model.rwcsReads, 4);
    EXPECT_EQ(model.rwdReads, 1);
}

TEST_P(MemoryAccess, ExecutedLoadWithErrorOrWithoutDebugModeFails) {
    model.StoreWord(kSram, 0xCAFEF00D);
    model.loadsFail = true;
    std::int32_t status = 0;
    EXPECT_EQ(engine.ReadWord(kSram, &status, ACCESS_CPU), 0u);
    EXPECT_EQ(status, READ_FAILED);
    const std::vector<std::string> trace = Trace();
    // A load that reports an error stops before the scan register read-back.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "IR10:210"), 0); // scan register not read

    // A core that does not come back: 302 polls for each execute, then 101 status reads.
    model.loadsFail = false;
    model.halted = false;
    // Reset so the count covers only the read below.
    model.statusCommands = 0;
    status = 0;
    EXPECT_EQ(engine.ReadWord(kSram, &status, ACCESS_CPU), 0u);
    EXPECT_EQ(status, READ_FAILED);
    EXPECT_EQ(model.statusCommands, 302 + 302 + 101);
}

TEST_P(MemoryAccess, BurstReadPollsOnceThenCollectsEightWords) {
    std::vector<std::uint8_t> bytes(32);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{0xA0});
    model.StoreBytes(kSram, bytes);
    std::uint32_t words[8] = {};
    std::int32_t status = 0;
    engine.ReadBurst32(kSram, words, &status);
    EXPECT_EQ(status, READ_DONE);
    for (std::uint32_t k = 0; k < 8; ++k) {
        const std::uint32_t b = 0xA0 + 4 * k;
        // Words are assembled most significant byte first, for example k = 1 gives b = 0xA4 and
        // 0xA4A5A6A7.
        EXPECT_EQ(words[k], b << 24 | (b + 1) << 16 | (b + 2) << 8 | (b + 3)) << k;
    }
    Expect e;
    e.Ir(0x7C).Write(0x13, kSram, false).Write(0x0F, 0x98200010, false).Read(0x0E);
    // PeUsb queues the select and data shift of all eight words and processes them together. Every
    // other cable reads each word with its own scan.
    if (GetParam() == Cable::PeUsb) {
        for (int k = 0; k < 8; ++k) {
            e.Select(0x14).Data(0);
        }
        e.Flush(); // all eight in one queue flush
    } else {
        for (int k = 0; k < 8; ++k) {
            e.Read(0x14);
        }
    }
    EXPECT_EQ(Trace(), e.On(GetParam()));
}

// The burst allows 201 polls, twice the single read's 101 plus one.
TEST_P(MemoryAccess, BurstReadGivesUpAfter201PollsWithEightZeroWords) {
    model.rwcsFixed = 0x98200010;
    std::uint32_t words[8];
    // Pre-filled with a pattern so the test proves that a failed burst writes zero to every word.
    std::fill(std::begin(words), std::end(words), 0xDEADBEEF);
    std::int32_t status = 0;
    engine.ReadBurst32(kSram, words, &status);
    EXPECT_EQ(status, READ_FAILED);
    EXPECT_EQ(model.rwcsReads, 201);
    EXPECT_EQ(model.rwdReads, 0);
    for (std::uint32_t word : words) {
        EXPECT_EQ(word, 0u);
    }
}

TEST_P(MemoryAccess, ExcludedWindowReadsShiftNothingForEitherAccess) {
    // The first and last addresses of the window and one inside it; each width and each access
    // returns 0 with READ_DONE.
    for (std::uint32_t address : {0xC3F88030u, 0xC3F8A000u, 0xC3F8BFFFu}) {
        for (std::uint8_t access : {ACCESS_NEXUS, ACCESS_CPU}) {
            std::int32_t status = 0;
            EXPECT_EQ(engine.ReadWord(address, &status, access), 0u);
            EXPECT_EQ(status, READ_DONE);
            status = 0;
            EXPECT_EQ(engine.ReadHalfword(address, &status, access), 0u);
            EXPECT_EQ(status, READ_DONE);
            status = 0;
            EXPECT_EQ(engine.ReadByte(address, &status, access), 0u);
            EXPECT_EQ(status, READ_DONE);
        }
    }
    // No library call at all is made for addresses in the window.
    EXPECT_TRUE(harness.Calls().empty());
}

TEST_P(MemoryAccess, AddressesNextToTheExcludedWindowAreRead) {
    // 0xC3F8802F is the byte just below the window and 0xC3F8C000 the first address above it. The
    // byte read there gets the fourth stored byte, 0x04.
    model.StoreBytes(0xC3F8802C, {0x01, 0x02, 0x03, 0x04});
    model.StoreBytes(0xC3F8C000, {0x05, 0x06, 0x07, 0x08});
    for (std::uint8_t access : {ACCESS_NEXUS, ACCESS_CPU}) {
        std::int32_t status = 0;
        EXPECT_EQ(engine.ReadByte(0xC3F8802F, &status, access), 0x04u);
        EXPECT_EQ(status, READ_DONE);
        EXPECT_EQ(engine.ReadWord(0xC3F8C000, &status, access), 0x05060708u);
        EXPECT_EQ(status, READ_DONE);
    }
}

TEST_P(MemoryAccess, WordAndByteWritesLeaveAddressAndControlQueuedAndFlushTheData) {
    engine.WriteWord(kSram, 0x12345678);
    EXPECT_EQ(Trace(), Expect()
                           .Ir(0x7C)
                           .Write(0x13, kSram, false)
                           .Write(0x0F, 0xD0000004, false)
                           .Write(0x15, 0x78563412, true)
                           .On(GetParam()));
    EXPECT_EQ(model.Word(kSram), 0x12345678u);

    harness.ClearLog();
    engine.WriteByte(kSram + 5, 0xA5);
    EXPECT_EQ(Trace(), Expect()
                           .Ir(0x7C)
                           .Write(0x13, kSram + 5, false)
                           .Write(0x0F, 0xC0000004, false)
                           .Write(0x15, 0xA5, true)
                           .On(GetParam()));
    EXPECT_EQ(model.Byte(kSram + 5), 0xA5u);
    // Writes never poll the ready pin.
    EXPECT_TRUE(harness.Library().Calls("read_ready_pin").empty());
}

TEST_P(MemoryAccess, BurstWriteFlushesOnlyItsEighthWordAndOnlyWhenAsked) {
    std::uint8_t bytes[32];
    std::iota(std::begin(bytes), std::end(bytes), std::uint8_t{1});
    for (bool flush : {true, false}) {
        harness.ClearLog();
        engine.WriteBurst32(kSram, bytes, flush);
        Expect e;
        e.Ir(0x7C).Write(0x13, kSram, false).Write(0x0F, 0xD8200010, false);
        for (std::uint32_t k = 0; k < 8; ++k) {
            const std::uint32_t b = 1 + 4 * k;
            // Each data word is built with its first byte lowest, for example k = 0 gives
            // 0x04030201. Only the eighth is written with the flag set, and only when flush is
            // true.
            e.Write(0x15, b | (b + 1) << 8 | (b + 2) << 16 | (b + 3) << 24, k == 7 && flush);
        }
        EXPECT_EQ(Trace(), e.On(GetParam())) << "flush " << flush;
    }
    for (std::uint32_t i = 0; i < 32; ++i) {
        EXPECT_EQ(model.Byte(kSram + i), i + 1);
    }
}

TEST_P(MemoryAccess, WithNoCableSelectedEveryReadFailsAndNothingIsShifted) {
    // With no cable, every read fails, the burst's words are zeroed and both writes return without
    // any library call.
    SelectCable(Cable::None);
    for (std::uint8_t access : {ACCESS_NEXUS, ACCESS_CPU}) {
        std::int32_t status = 0;
        EXPECT_EQ(engine.ReadWord(kSram, &status, access), 0u);
        EXPECT_EQ(status, READ_FAILED);
    }
    std::uint32_t words[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::int32_t status = 0;
    engine.ReadBurst32(kSram, words, &status);
    EXPECT_EQ(status, READ_FAILED);
    EXPECT_EQ(words[7], 0u);
    engine.WriteWord(kSram, 1);
    engine.WriteRamBlock(reinterpret_cast<const std::uint8_t*>(words), sizeof words, kSram);
    EXPECT_TRUE(harness.Calls().empty());
}

// ---- WriteRamBlock ----

// The accesses of a trace: "B" byte, "W" word, "burst", each with "+" when the queue was
// processed before the next access began.
std::vector<std::string> Accesses(const std::vector<std::string>& trace) {
    // Looks for each write of register 0x0F and names the access by the control value in the entry
    // after it. A control value it does not know is kept as written.
    std::vector<std::string> accesses;
    for (std::size_t i = 0; i < trace.size(); ++i) {
        // At most one "+" per access, and a flush before the first access is ignored.
        if (trace[i] == kFlush && !accesses.empty() && accesses.back().back() != '+') {
            accesses.back() += "+";
        }
        // A 0x0F entry with nothing after it has no control value to classify.
        if (trace[i] != "DR8:0F" || i + 1 >= trace.size()) {
            continue;
        }
        const std::string& control = trace[i + 1];
        accesses.push_back(control == "DR32:D0000004"   ? "W"
                           : control == "DR32:C0000004" ? "B"
                           : control == "DR32:D8200010" ? "burst"
                                                        : control);
    }
    return accesses;
}

std::vector<std::string> Repeat(const std::string& access, std::size_t n) {
    return std::vector<std::string>(n, access);
}

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

struct BlockCase {
    const char* name;
    std::uint32_t address;
    std::uint32_t count;
    // The accesses expected on PeUsb; on other cables the same list is compared with every "+"
    // removed.
    std::vector<std::string> usbAccesses;
};

class RamBlock : public EngineOnCable {};

TEST_P(RamBlock, SplitsIntoBytesWordsAndBurstsWithPeriodicFlushes) {
    // 70 bytes at 0x40000002 split as 2 bytes to the word boundary, 7 words to the 32-byte
    // boundary at 0x40000020, one burst and 2 words: 2 + 28 + 32 + 8 = 70. The 8 KiB case makes
    // 256 bursts, with every 101st and the last one flushed: 101 + 101 + 54.
    const std::vector<BlockCase> cases = {
        {"three bytes one past a word", 0x40000001, 3, {"B+", "B+", "B+"}},
        {"33 bytes at a burst boundary", 0x40000000, 33, {"burst+", "B+"}},
        {"70 bytes two past a burst boundary", 0x40000002, 70,
         Join({{"B+", "B+"}, Repeat("W+", 7), {"burst+"}, Repeat("W+", 2)})},
        {"8 KiB at a burst boundary", 0x40002000, 0x2000,
         Join({Repeat("burst", 100),
               {"burst+"},
               Repeat("burst", 100),
               {"burst+"},
               Repeat("burst", 53),
               {"burst+"}})},
    };
    // Kept across cases, so each case writes different bytes; the 8-bit counter wraps past 255.
    std::uint8_t fill = 0;
    for (const BlockCase& c : cases) {
        harness.ClearLog();
        std::vector<std::uint8_t> data(c.count);
        for (std::uint8_t& b : data) {
            b = ++fill;
        }
        engine.WriteRamBlock(data.data(), c.count, c.address);
        std::vector<std::string> expected = c.usbAccesses;
        // Only PeUsb queues work, so only its trace has flushes between accesses.
        if (GetParam() != Cable::PeUsb) {
            for (std::string& access : expected) {
                if (access.back() == '+') {
                    access.pop_back();
                }
            }
        }
        EXPECT_EQ(Accesses(Trace()), expected) << c.name;
        for (std::uint32_t i = 0; i < c.count; ++i) {
            ASSERT_EQ(model.Byte(c.address + i), data[i]) << c.name << " byte " << i;
        }
    }
}

TEST_P(RamBlock, NothingToWriteShiftsNothing) {
    const std::uint8_t byte = 0x55;
    // A count of 0 makes no library call, even with a valid buffer and address.
    engine.WriteRamBlock(&byte, 0, 0x40000000);
    EXPECT_TRUE(harness.Calls().empty());
}

// Both suites run once for every cable in kAllCables.
INSTANTIATE_TEST_SUITE_P(Cables, MemoryAccess, ::testing::ValuesIn(kAllCables), CableTestName);
INSTANTIATE_TEST_SUITE_P(Cables, RamBlock, ::testing::ValuesIn(kAllCables), CableTestName);

} // namespace
} // namespace enginetest
