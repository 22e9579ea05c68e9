// The P&E binder, the P&E shift back end and the debug port over both P&E cables, against
// the recording fake of unitppcnexus.
#include "target/debugport.h"
#include "target/pe_backend.h"
#include "tests/engine/cables.h"
#include "tests/fakes/fake_control.h"
#include "tests/target/target_test_support.h"

#include <dlfcn.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>

namespace {

using fakes::Exchange;
using Exchanges = std::vector<Exchange>;

// The exchanges of a 10-bit command scan.
Exchanges CommandExchanges(std::uint16_t command) {
    // Each exchange is {tms, tdi, count}. The sequence is a 5-bit move in with tms 0x06, the
    // 10-bit command with tms only on its last bit (0x200), and a 2-bit exit, for 5 + 10 + 2 = 17
    // clocks.
    return {{0x06, 0, 5}, {0x200, command, 10}, {0x01, 0, 2}};
}

// The exchanges of a 32-bit data scan.
Exchanges Data32Exchanges(std::uint32_t value) {
    // After a 4-bit move in, the low half goes out first with tms clear and the high half second
    // with tms on its last bit (0x8000). A 2-bit exit follows, for 4 + 16 + 16 + 2 = 38 clocks.
    return {{0x02, 0, 4},
            {0, static_cast<std::uint16_t>(value), 16},
            {0x8000, static_cast<std::uint16_t>(value >> 16), 16},
            {0x01, 0, 2}};
}

Exchanges Concat(std::initializer_list<Exchanges> parts) {
    Exchanges all;
    for (const Exchanges& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Each test starts and ends with the P&E library unloaded and the cable flags cleared.
class PeBinder : public ::testing::Test {
protected:
    void SetUp() override {
        target_test::ClearCableFlags();
        unload_unitppcnexus();
    }
    void TearDown() override { unload_unitppcnexus(); }

    testsupport::CableChoiceGuard m_cableChoice;
};

// All 61 names are bound in table order, and each bound pointer equals what dlsym returns for that
// name.
TEST_F(PeBinder, BindsAll61NamesInOrder) {
    ASSERT_TRUE(load_unitppcnexus());
    EXPECT_EQ(bPeDLLLoaded, 1);
    EXPECT_EQ(hPeDLL, target_test::LoadedHandle(fakes::kPeLibrary));
    ASSERT_EQ(PeEntryPoints().size(), 61u);
    for (std::size_t i = 0; i < 61; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_STREQ(PeEntryPoints()[i].name, target_test::PeNames()[i].c_str());
        EXPECT_EQ(PeEntryPoints()[i].bound(), dlsym(hPeDLL, target_test::PeNames()[i].c_str()));
    }
    EXPECT_EQ(reinterpret_cast<void*>(ptOpenPort), dlsym(hPeDLL, "open_port"));
    EXPECT_EQ(reinterpret_cast<void*>(ptGetExchange16Result),
              dlsym(hPeDLL, "get_exchange16_result"));
}

// A second load reuses the handle without taking another reference, so a single dlclose unloads
// the library. The globals are then cleared by hand so that TearDown's unload does not close the
// library again.
TEST_F(PeBinder, SecondLoadAfterSuccessDoesNotLoadAgain) {
    ASSERT_TRUE(load_unitppcnexus());
    platform::HMODULE first = hPeDLL;
    ASSERT_TRUE(load_unitppcnexus());
    EXPECT_EQ(hPeDLL, first);
    // One reference only: dropping it unloads the library.
    ASSERT_EQ(dlclose(first), 0);
    EXPECT_FALSE(target_test::IsLoaded(fakes::kPeLibrary));
    hPeDLL = nullptr;
    bPeDLLLoaded = 0;
}

// Unloading first calls close_port once, then frees the library and nulls the handle, the loaded
// flag and every entry pointer.
TEST_F(PeBinder, UnloadClosesThePortFreesAndClears) {
    ASSERT_TRUE(load_unitppcnexus());
    {
        fakes::FakeLibrary pe(fakes::kPeLibrary);
        pe.Reset();
        EXPECT_TRUE(unload_unitppcnexus());
        EXPECT_EQ(pe.Names(), std::vector<std::string>{"close_port"});
    }
    EXPECT_EQ(hPeDLL, nullptr);
    EXPECT_EQ(bPeDLLLoaded, 0);
    for (void* pointer : target_test::PePointers())
        EXPECT_EQ(pointer, nullptr);
    EXPECT_FALSE(target_test::IsLoaded(fakes::kPeLibrary));
}

// Even without a load, unloading nulls a stale entry pointer and reports success.
TEST_F(PeBinder, UnloadWithoutLoadClearsPointersOnly) {
    ptOpenPort =
        reinterpret_cast<OPENPORT_TYPE>(reinterpret_cast<void*>(&load_unitppcnexus)); // stale value
    EXPECT_TRUE(unload_unitppcnexus());
    EXPECT_EQ(ptOpenPort, nullptr);
    EXPECT_FALSE(target_test::IsLoaded(fakes::kPeLibrary));
}

// ---- back end and debug port ----

class PeScans : public ::testing::TestWithParam<Cable> {
protected:
    // The library is loaded once per test, its log is cleared, and the cable under test is
    // selected. The same tests run on both cables.
    void SetUp() override {
        target_test::ClearCableFlags();
        ASSERT_TRUE(load_unitppcnexus());
        fake = std::make_unique<fakes::FakeLibrary>(fakes::kPeLibrary);
        fake->Reset();
        SelectCable(GetParam());
    }
    void TearDown() override { fake.reset(); }
    bool Usb() const { return GetParam() == Cable::PeUsb; }

    // The names called after the exchanges of a waiting USB scan.
    std::vector<std::string> WaitingNames(int exchanges, std::vector<int> handles) const {
        // The parallel cable calls data_exchange16 for each exchange. USB queues the exchanges,
        // then checks and processes the queue and fetches one result per handle; only the number
        // of handles is used here.
        std::vector<std::string> names(static_cast<std::size_t>(exchanges),
                                       Usb() ? "queue_data_exchange16" : "data_exchange16");
        if (!Usb())
            return names;
        names.push_back("check_number_of_queued_exchanges");
        names.push_back("process_all_queued_exchanges");
        for (std::size_t i = 0; i < handles.size(); ++i)
            names.push_back("get_exchange16_result");
        return names;
    }

    std::unique_ptr<fakes::FakeLibrary> fake;
    CDebugPort port;
};

// The fake returns the 10 status bits shifted up by 6 in the 16-bit answer (0x209 << 6 = 0x8240),
// and the port shifts them back to 0x209. On USB the result is fetched with handle 1, the second
// queued exchange, which is the 10-bit command.
TEST_P(PeScans, TenBitCommandScanCapturesTheStatus) {
    fake->PushExchangeResult(0);
    fake->PushExchangeResult(static_cast<std::uint16_t>(0x209 << 6));
    fake->PushExchangeResult(0);
    EXPECT_EQ(port.ReadDebugStatus(), 0x209u);
    EXPECT_EQ(fake->Exchanges(), CommandExchanges(0xCA));
    EXPECT_EQ(fake->Clocks(), 17);
    EXPECT_EQ(fake->Names(), WaitingNames(3, {1}));
    if (Usb()) {
        EXPECT_EQ(fake->Calls("get_exchange16_result")[0].args[0], 1u);
    }
}

// Bit 3 decides here as well. 0x008 << 6 answers true and 0x3F7 << 6 answers false.
TEST_P(PeScans, DebugModeTestShifts0x202AndReadsBit3) {
    fake->PushExchangeResult(0);
    fake->PushExchangeResult(static_cast<std::uint16_t>(0x008 << 6));
    EXPECT_TRUE(port.IsInDebugMode());
    EXPECT_EQ(fake->Exchanges(), CommandExchanges(0x202));
    fake->Reset();
    fake->PushExchangeResult(0);
    fake->PushExchangeResult(static_cast<std::uint16_t>(0x3F7 << 6));
    EXPECT_FALSE(port.IsInDebugMode());
}

// The second exchange answers the low half and the third the high half, so 0x5678 and 0x1234 give
// 0x12345678. On USB that takes handles 1 and 2.
TEST_P(PeScans, ThirtyTwoBitReadAssemblesTheHalves) {
    for (std::uint16_t value : std::initializer_list<std::uint16_t>{0, 0x5678, 0x1234, 0})
        fake->PushExchangeResult(value);
    EXPECT_EQ(port.ReadData32(), 0x12345678u);
    EXPECT_EQ(fake->Exchanges(), Data32Exchanges(0));
    EXPECT_EQ(fake->Clocks(), 38);
    EXPECT_EQ(fake->Names(), WaitingNames(4, {1, 2}));
}

// A write with wait set processes the USB queue once. The parallel cable has no queue to process.
TEST_P(PeScans, ThirtyTwoBitWriteSendsLowHalfFirst) {
    port.WriteData32(0x12345678, true);
    EXPECT_EQ(fake->Exchanges(), Data32Exchanges(0x12345678));
    EXPECT_EQ(fake->Calls("process_all_queued_exchanges").size(), Usb() ? 1u : 0u);
}

// 192 bits go out as twelve 16-bit chunks, each word low half first. For example, chunk 0 is
// 0x2222 and chunk 1 is 0x1111, and only chunk 11 carries tms 0x8000.
TEST_P(PeScans, CpuScanRegisterIs192BitsInTwelveChunks) {
    const std::uint32_t words[6] = {0x11112222, 0x33334444, 0x55556666,
                                    0x77778888, 0x9999AAAA, 0xBBBBCCCC};
    port.WriteRegister(DEBUG_REG_CPU_SCAN, words);
    Exchanges expected = CommandExchanges(DEBUG_REG_CPU_SCAN);
    expected.push_back({0x02, 0, 4});
    for (int i = 0; i < 12; ++i) {
        const auto half = static_cast<std::uint16_t>(words[i / 2] >> (16 * (i % 2)));
        expected.push_back({static_cast<std::uint16_t>(i == 11 ? 0x8000 : 0), half, 16});
    }
    expected.push_back({0x01, 0, 2});
    EXPECT_EQ(fake->Exchanges(), expected);
}

// The responder answers 0xA5A5 for the chunks without tms and 0xFFFF for the last chunk, which has
// tms set. Only word 5's high half differs, giving 0xFFFFA5A5, and the sentinel in word 6 shows
// that six words are written.
TEST_P(PeScans, CpuScanRegisterReadFillsSixWords) {
    fake->SetExchangeResponder([](std::uint16_t tms, std::uint16_t, std::uint8_t count) {
        return static_cast<std::uint16_t>(count == 16 ? (tms ? 0xFFFF : 0xA5A5) : 0);
    });
    std::uint32_t words[7] = {0, 0, 0, 0, 0, 0, 0xDEAD};
    port.ReadRegister(DEBUG_REG_CPU_SCAN, words);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(words[i], 0xA5A5A5A5u);
    EXPECT_EQ(words[5], 0xFFFFA5A5u);
    EXPECT_EQ(words[6], 0xDEADu);
}

// Three results answer the command 0x230 (the same 10 bits the Wiggler sends as 30 02). The data
// answers 0, 0xBEEF, 0xDEAD, 0, which form 0xDEADBEEF, and words[1] stays untouched.
TEST_P(PeScans, RegisterReadStoresExactlyOneWord) {
    for (std::uint16_t value : std::initializer_list<std::uint16_t>{0, 0, 0, 0, 0xBEEF, 0xDEAD, 0})
        fake->PushExchangeResult(value);
    std::uint32_t words[2] = {0, 0x55555555};
    port.ReadRegister(DEBUG_REG_DBSR, words);
    EXPECT_EQ(words[0], 0xDEADBEEFu);
    EXPECT_EQ(words[1], 0x55555555u);
    EXPECT_EQ(fake->Exchanges(), Concat({CommandExchanges(0x230), Data32Exchanges(0)}));
}

// Resume is its command plus a 1-bit scan with tms on that single bit. It does not poll for debug
// mode. The Nexus select is an 8-bit scan with tms on bit 7 (0x80).
TEST_P(PeScans, OneBitAndEightBitScans) {
    port.Resume();
    port.WriteNexusSelect(0x14);
    EXPECT_EQ(fake->Exchanges(), Concat({CommandExchanges(DEBUG_CMD_RESUME),
                                         {{0x02, 0, 4}, {0x0001, 0, 1}, {0x01, 0, 2}},
                                         {{0x02, 0, 4}, {0x80, 0x14, 8}, {0x01, 0, 2}}}));
}

// The reset line goes through set_pin_values: (0, 1) to assert it and (1, 1) to release it. No
// exchange is made.
TEST_P(PeScans, ResetLineUsesSetPinValues) {
    port.AssertReset();
    port.ReleaseReset();
    const auto calls = fake->Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], (fakes::Call{"set_pin_values", {0, 1}, {}}));
    EXPECT_EQ(calls[1], (fakes::Call{"set_pin_values", {1, 1}, {}}));
}

// The fake answers 0 by default, so bit 3 never appears and the wait gives up after 302
// test-command polls. Before the polls come the execute command and a 1-bit scan.
TEST_P(PeScans, ExecuteAndWaitPolls302TimesWhenDebugModeNeverComes) {
    port.ExecuteAndWait();
    const auto exchanges = fake->Exchanges();
    int polls = 0;
    for (const Exchange& e : exchanges)
        polls += e.count == 10 && e.tdi == DEBUG_CMD_TEST_PE;
    EXPECT_EQ(polls, 302);
    ASSERT_GE(exchanges.size(), 6u);
    EXPECT_EQ(Exchanges(exchanges.begin(), exchanges.begin() + 6),
              Concat({CommandExchanges(DEBUG_CMD_EXECUTE),
                      {{0x02, 0, 4}, {0x0001, 0, 1}, {0x01, 0, 2}}}));
}

// When the first poll answers with bit 3 set, exactly one test command follows the 1-bit scan.
TEST_P(PeScans, ExecuteAndWaitPollsOnceWhenInDebugModeAtOnce) {
    fake->SetExchangeResponder([](std::uint16_t, std::uint16_t tdi, std::uint8_t count) {
        return static_cast<std::uint16_t>(count == 10 && tdi == DEBUG_CMD_TEST_PE ? 0x008 << 6 : 0);
    });
    port.ExecuteAndWait();
    EXPECT_EQ(fake->Exchanges(), Concat({CommandExchanges(DEBUG_CMD_EXECUTE),
                                         {{0x02, 0, 4}, {0x0001, 0, 1}, {0x01, 0, 2}},
                                         CommandExchanges(DEBUG_CMD_TEST_PE)}));
}

// A direct 5-bit instruction uses the same entry and exit as a command but puts tms on bit 4
// (0x10). The 32-bit capture joins 0x001D and 0x0800 into 0x0800001D.
TEST_P(PeScans, DirectFiveBitInstructionAndIdcodeCapture) {
    const std::uint32_t idcodeInstruction = 1;
    pe_shift_ir(5, &idcodeInstruction, true);
    for (std::uint16_t value : std::initializer_list<std::uint16_t>{0, 0x001D, 0x0800, 0})
        fake->PushExchangeResult(value);
    std::uint32_t idcode = 0;
    pe_shift_dr_out(32, &idcode);
    EXPECT_EQ(idcode, 0x0800001Du);
    EXPECT_EQ(fake->Exchanges(),
              Concat({{{0x06, 0, 5}, {0x10, 1, 5}, {0x01, 0, 2}}, Data32Exchanges(0)}));
}

// The TAP reset is one data_exchange16 of five clocks with tms 0x1F, made directly on both cables
// without going through the USB queue.
TEST_P(PeScans, TapResetIsOneImmediateExchangeAndTheReadyPinIsPassedOn) {
    pe_tap_reset();
    EXPECT_EQ(fake->Calls(), (std::vector<fakes::Call>{{"data_exchange16", {0x1F, 0, 5}, {}}}));
    fake->SetReturn("read_ready_pin", 1);
    EXPECT_EQ(pe_read_ready_pin(), 1);
}

INSTANTIATE_TEST_SUITE_P(Cables, PeScans, ::testing::Values(Cable::PeParallel, Cable::PeUsb),
                         [](const auto& p) {
                             return p.param == Cable::PeParallel ? "Parallel" : "Usb";
                         });

// ---- one cable: the parallel cable ignores wait, USB queues ----

template <Cable kCable> class PeOn : public ::testing::Test {
protected:
    // The same setup as the parameterised suite, fixed to one cable for tests that apply only to
    // that cable.
    void SetUp() override {
        target_test::ClearCableFlags();
        ASSERT_TRUE(load_unitppcnexus());
        fake = std::make_unique<fakes::FakeLibrary>(fakes::kPeLibrary);
        fake->Reset();
        SelectCable(kCable);
    }
    void TearDown() override { fake.reset(); }
    testsupport::CableChoiceGuard m_cableChoice;
    std::unique_ptr<fakes::FakeLibrary> fake;
    CDebugPort port;
};
using PeParallel = PeOn<Cable::PeParallel>;
using PeUsb = PeOn<Cable::PeUsb>;

// On the parallel cable both values of wait give the same four direct exchanges, and the results
// reach tdo either way. tdi {0x1234, 0x5678} is sent low element first, which matches
// Data32Exchanges(0x56781234).
TEST_F(PeParallel, WaitMakesNoDifference) {
    const std::uint16_t tdi[2] = {0x1234, 0x5678};
    for (bool wait : {false, true}) {
        SCOPED_TRACE(wait);
        fake->Reset();
        fake->PushExchangeResult(0);
        fake->PushExchangeResult(0xBEEF);
        fake->PushExchangeResult(0xCAFE);
        std::uint16_t tdo[2] = {0xAAAA, 0xBBBB};
        pe_shift_scan(true, 32, tdi, tdo, wait);
        EXPECT_EQ(tdo[0], 0xBEEF);
        EXPECT_EQ(tdo[1], 0xCAFE);
        EXPECT_EQ(fake->Exchanges(), Data32Exchanges(0x56781234));
        EXPECT_EQ(fake->Names(), std::vector<std::string>(4, "data_exchange16"));
    }
}

// 3201 bits and 0 bits are refused, as are 193-bit instruction and capture scans, and the refused
// calls leave tdo and words unchanged. 3200 bits, which is 200 chunks of 16, is accepted: exchange
// 200 is the last chunk, with tms 0x8000.
TEST_F(PeParallel, ScansLongerThanTheirAreasShiftNothing) {
    std::vector<std::uint16_t> tdi(201, 0xFFFF);
    std::vector<std::uint16_t> tdo(201, 0x1234);
    pe_shift_scan(true, 3201, tdi.data(), tdo.data(), true);
    pe_shift_scan(false, 0, tdi.data(), tdo.data(), true);
    std::uint32_t words[7] = {1, 2, 3, 4, 5, 6, 7};
    pe_shift_ir(193, words, true);
    pe_shift_dr_out(193, words);
    EXPECT_TRUE(fake->Calls().empty());
    EXPECT_EQ(tdo[0], 0x1234);
    EXPECT_EQ(words[0], 1u);
    // The longest scan that fits: 200 chunks.
    pe_shift_scan(true, 3200, tdi.data(), tdo.data(), true);
    EXPECT_EQ(fake->Exchanges().size(), 1u + 200u + 1u);
    EXPECT_EQ(fake->Exchanges()[200], (Exchange{0x8000, 0xFFFF, 16}));
}

// With wait false, USB only queues the exchanges: 3 for the select command, 3 for the 8-bit scan
// and 4 for the data write, 10 in all. The next waiting scan processes them.
TEST_F(PeUsb, QueuedWritesReachTheTargetAtTheNextWaitingScan) {
    port.SelectNexusAccess();
    port.WriteNexusSelect(0x15);
    port.WriteData32(0xCAFEF00D, false);
    EXPECT_TRUE(fake->Calls("process_all_queued_exchanges").empty());
    EXPECT_EQ(fake->Calls("queue_data_exchange16").size(), 3u + 3u + 4u);
    EXPECT_TRUE(fake->Calls("data_exchange16").empty());

    fake->ClearLog();
    std::uint32_t status = port.ReadDebugStatus();
    (void)status;
    const auto names = fake->Names();
    // The status read queues its 3 exchanges, then checks, processes and fetches one result. Its
    // 10-bit exchange is queue entry 10 + 1 = 11, counted from 0.
    ASSERT_EQ(names.size(), 3u + 3u);
    EXPECT_EQ(names[3], "check_number_of_queued_exchanges");
    EXPECT_EQ(names[4], "process_all_queued_exchanges");
    // The queue held the 10 earlier exchanges and the 3 of the status scan: the status is
    // the 12th entry (handle 11).
    EXPECT_EQ(fake->Calls("get_exchange16_result")[0].args[0], 11u);
}

// A write without wait on USB leaves only queue calls in the log; nothing is processed or read.
TEST_F(PeUsb, UnflushedWriteLeavesNothingRead) {
    port.WriteData32(1, false);
    for (const auto& name : fake->Names())
        EXPECT_EQ(name, "queue_data_exchange16");
}

// Without wait, the queued results are never fetched, so tdo keeps its old values. With wait, the
// queue is processed and the fake's default answers of 0 are written.
TEST_F(PeUsb, WaitFalseLeavesTheCapturedWordsUntouched) {
    const std::uint16_t tdi[2] = {0x1234, 0x5678};
    std::uint16_t tdo[2] = {0xAAAA, 0xBBBB};
    pe_shift_scan(true, 32, tdi, tdo, false);
    EXPECT_EQ(tdo[0], 0xAAAA);
    EXPECT_EQ(tdo[1], 0xBBBB);
    pe_shift_scan(true, 32, tdi, tdo, true);
    EXPECT_EQ(tdo[0], 0);
    EXPECT_EQ(tdo[1], 0);
}

// Each word takes 7 queued exchanges, so 8 × 7 = 56 are queued and processed once. The responder
// counts the 16-bit chunks: word i takes chunk 2i + 1 low and 2i + 2 high, so word 0 is
// 0x20021001.
TEST_F(PeUsb, BurstReadIsOneQueueOfEightReads) {
    // Per word: select (3 exchanges), then goto, low half, high half, exit.
    fake->SetExchangeResponder([n = 0](std::uint16_t, std::uint16_t, std::uint8_t count) mutable {
        if (count != 16)
            return std::uint16_t{0};
        ++n;
        return static_cast<std::uint16_t>(n % 2 ? 0x1000 + n : 0x2000 + n);
    });
    std::uint32_t words[8] = {};
    port.ReadNexusBurst8(words);
    EXPECT_EQ(fake->Calls("queue_data_exchange16").size(), 56u);
    EXPECT_EQ(fake->Calls("process_all_queued_exchanges").size(), 1u);
    for (std::uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(words[i], ((0x2000u + 2 * i + 2) << 16) | (0x1000u + 2 * i + 1)) << i;
    const auto exchanges = fake->Exchanges();
    EXPECT_EQ(Exchanges(exchanges.begin(), exchanges.begin() + 7), (Exchanges{{0x02, 0, 4},
                                                                              {0x80, 0x14, 8},
                                                                              {0x01, 0, 2},
                                                                              {0x02, 0, 4},
                                                                              {0, 0, 16},
                                                                              {0x8000, 0, 16},
                                                                              {0x01, 0, 2}}));
}

// The first call queues one 32-bit read and returns the handle of its low half, 1. The second call
// returns the high half's handle, 2, and queues nothing, so the log holds only one scan.
TEST_F(PeUsb, QueueData16ReturnsTheHandlesOfTheHalves) {
    EXPECT_EQ(port.QueueData16(true), 1);
    EXPECT_EQ(port.QueueData16(false), 2);
    EXPECT_EQ(fake->Exchanges(),
              (Exchanges{{0x02, 0, 4}, {0, 0, 16}, {0x8000, 0, 16}, {0x01, 0, 2}}));
}

// Which debug-port operations have the queue performed on USB: those whose scans wait.
struct QueueCase {
    const char* name;
    std::function<void(CDebugPort&)> call;
    // The number of times the operation is expected to check and process the USB queue.
    std::size_t processings;
};
// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const QueueCase& c, std::ostream* os) {
    *os << c.name;
}

class PeUsbQueue : public PeUsb, public ::testing::WithParamInterface<QueueCase> {};

// On USB no operation ever calls data_exchange16. Each time the queue is processed, it is checked
// first, so both counts match the case.
TEST_P(PeUsbQueue, OnlyWaitingScansPerformTheQueue) {
    // In debug mode at once, so that ExecuteAndWait polls once.
    fake->SetExchangeResponder([](std::uint16_t, std::uint16_t tdi, std::uint8_t count) {
        return static_cast<std::uint16_t>(count == 10 && tdi == DEBUG_CMD_TEST_PE ? 0x008 << 6 : 0);
    });
    GetParam().call(port);
    EXPECT_EQ(fake->Calls("process_all_queued_exchanges").size(), GetParam().processings);
    EXPECT_TRUE(fake->Calls("data_exchange16").empty());
    EXPECT_EQ(fake->Calls("check_number_of_queued_exchanges").size(), GetParam().processings);
}

// A zero buffer shared by every case, used both as data to write and as space to read into.
std::uint32_t gWords[6] = {};

INSTANTIATE_TEST_SUITE_P(
    Operations, PeUsbQueue,
    ::testing::Values(
        QueueCase{"WriteRegister",
                  [](CDebugPort& p) { p.WriteRegister(DEBUG_REG_CONTROL, gWords); }, 1},
        QueueCase{"WriteCpuScan",
                  [](CDebugPort& p) { p.WriteRegister(DEBUG_REG_CPU_SCAN, gWords); }, 1},
        QueueCase{"ReadRegister", [](CDebugPort& p) { p.ReadRegister(DEBUG_REG_DBSR, gWords); }, 1},
        QueueCase{"SelectNexusAccess", [](CDebugPort& p) { p.SelectNexusAccess(); }, 0},
        QueueCase{"EnableDebugModule", [](CDebugPort& p) { p.EnableDebugModule(); }, 1},
        QueueCase{"IsInDebugMode", [](CDebugPort& p) { p.IsInDebugMode(); }, 1},
        QueueCase{"ExecuteAndWait", [](CDebugPort& p) { p.ExecuteAndWait(); }, 1},
        QueueCase{"Resume", [](CDebugPort& p) { p.Resume(); }, 2},
        QueueCase{"WriteNexusSelect", [](CDebugPort& p) { p.WriteNexusSelect(0x13); }, 0},
        QueueCase{"WriteData32Queued", [](CDebugPort& p) { p.WriteData32(1, false); }, 0},
        QueueCase{"WriteData32Flushed", [](CDebugPort& p) { p.WriteData32(1, true); }, 1},
        QueueCase{"ReadData32", [](CDebugPort& p) { p.ReadData32(); }, 1},
        QueueCase{"ReadDebugStatus", [](CDebugPort& p) { p.ReadDebugStatus(); }, 1}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- cable selection ----

struct FlagsCase {
    std::uint8_t macraigor, parallel, usb;
    Cable expected;
};

// Every combination of the three flags: the first set flag decides, in the order Macraigor,
// P&E parallel, P&E USB.
TEST(CableChoice, FirstSetFlagDecides) {
    testsupport::CableChoiceGuard cableChoice;
    // The last case shows that any nonzero value counts as set, not just 1.
    const FlagsCase cases[] = {
        {0, 0, 0, Cable::None},       {1, 0, 0, Cable::Macraigor}, {0, 1, 0, Cable::PeParallel},
        {0, 0, 1, Cable::PeUsb},      {1, 1, 0, Cable::Macraigor}, {1, 0, 1, Cable::Macraigor},
        {0, 1, 1, Cable::PeParallel}, {1, 1, 1, Cable::Macraigor}, {0, 0, 7, Cable::PeUsb},
    };
    for (const FlagsCase& c : cases) {
        bMacraigorWiggler = c.macraigor;
        bPeWigglerParallel = c.parallel;
        bPeWigglerUsb = c.usb;
        EXPECT_EQ(SelectedCable(), c.expected) << int{c.macraigor} << int{c.parallel} << int{c.usb};
    }
}

// Selecting a cable sets its flag and clears the other two. Cable::None clears all three.
TEST(CableChoice, SelectingSetsOneFlagAndClearsTheOthers) {
    testsupport::CableChoiceGuard cableChoice;
    for (const Cable cable : {Cable::Macraigor, Cable::PeParallel, Cable::PeUsb, Cable::None}) {
        bMacraigorWiggler = bPeWigglerParallel = bPeWigglerUsb = 1;
        SelectCable(cable);
        EXPECT_EQ(bMacraigorWiggler, cable == Cable::Macraigor ? 1 : 0) << CableName(cable);
        EXPECT_EQ(bPeWigglerParallel, cable == Cable::PeParallel ? 1 : 0) << CableName(cable);
        EXPECT_EQ(bPeWigglerUsb, cable == Cable::PeUsb ? 1 : 0) << CableName(cable);
        EXPECT_EQ(SelectedCable(), cable);
    }
}

class CableSelection : public ::testing::Test {
protected:
    // Both libraries are loaded and their logs cleared, and all cable flags stay clear unless a
    // test sets them.
    void SetUp() override {
        target_test::ClearCableFlags();
        ASSERT_TRUE(load_unitppcnexus());
        jtagio_open(1, 1);
        ASSERT_EQ(bJtagError, 0);
        pe = std::make_unique<fakes::FakeLibrary>(fakes::kPeLibrary);
        wig = std::make_unique<fakes::FakeLibrary>(fakes::kWigglerLibrary);
        pe->Reset();
        wig->Reset();
    }
    void TearDown() override {
        pe.reset();
        wig.reset();
    }
    testsupport::CableChoiceGuard m_cableChoice;
    std::unique_ptr<fakes::FakeLibrary> pe;
    std::unique_ptr<fakes::FakeLibrary> wig;
    CDebugPort port;
};

// With no cable selected, every operation returns 0 or false and the read buffers keep their old
// values. Neither library is called.
TEST_F(CableSelection, NoCableSelectedTouchesNoLibrary) {
    pe->SetReturn("data_exchange16", 0xFFFF);
    std::uint32_t words[6] = {1, 2, 3, 4, 5, 6};
    const std::uint32_t data[6] = {};
    port.WriteRegister(DEBUG_REG_CPU_SCAN, data);
    port.ReadRegister(DEBUG_REG_CPU_SCAN, words);
    port.SelectNexusAccess();
    port.EnableDebugModule();
    EXPECT_FALSE(port.IsInDebugMode());
    port.ExecuteAndWait();
    port.Resume();
    port.AssertReset();
    port.ReleaseReset();
    port.WriteNexusSelect(0x15);
    port.WriteData32(5, true);
    EXPECT_EQ(port.ReadData32(), 0u);
    EXPECT_EQ(port.ReadDebugStatus(), 0u);
    EXPECT_EQ(port.QueueData16(true), 0);
    std::uint32_t burst[8] = {7, 7, 7, 7, 7, 7, 7, 7};
    port.ReadNexusBurst8(burst);
    EXPECT_EQ(words[0], 1u);
    EXPECT_EQ(words[5], 6u);
    EXPECT_EQ(burst[0], 7u);
    EXPECT_TRUE(pe->Calls().empty());
    EXPECT_TRUE(wig->Calls().empty());
}

// The Macraigor flag decides even with both P&E flags set. Both the status read and the reset go
// only to the Wiggler.
TEST_F(CableSelection, MacraigorFlagWinsOverPe) {
    bMacraigorWiggler = 1;
    bPeWigglerParallel = 1;
    bPeWigglerUsb = 1;
    port.ReadDebugStatus();
    port.AssertReset();
    EXPECT_TRUE(pe->Calls().empty());
    EXPECT_EQ(wig->Names(), (std::vector<std::string>{"scan_io", "write_pin"}));
}

// The parallel flag wins, so even a non-waiting write makes four direct exchanges and queues
// nothing.
TEST_F(CableSelection, ParallelFlagWinsOverUsb) {
    bPeWigglerParallel = 1;
    bPeWigglerUsb = 1;
    port.WriteData32(3, false);
    EXPECT_EQ(pe->Calls("data_exchange16").size(), 4u);
    EXPECT_TRUE(pe->Calls("queue_data_exchange16").empty());
}

} // namespace
