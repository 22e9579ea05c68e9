// Identification and connect on each cable against the scripted target: the TAP-level
// operations, every connect result with its box and line, the refinement, the flash version
// table, and the MMU, SRAM and vector set-up of a successful connect.
#include "target/cable.h"
#include "target/debugport.h"
#include "tests/engine/engine_fixture.h"

#include <cstdio>

namespace enginetest {
namespace {

// Addresses the engine reads over Nexus during connect; ExpectedSteps names them as "read
// C3F90004", "read 00FFFCE0" and "read 00FFFCC8".
constexpr std::uint32_t kMcuId = 0xC3F90004;
constexpr std::uint32_t kKeyword = 0x00FFFCE0;
constexpr std::uint32_t kMarker = 0x00FFFCC8;

class Connect : public EngineOnCable {
protected:
    void SetUp() override {
        EngineOnCable::SetUp();
        // By default the target reads as VRK8124 rev 0, the first row of the flash version table.
        model.StoreWord(kMcuId, 0x81240000);
    }
    // Builds the layout as the identification does, then connects.
    std::int32_t RunConnect() {
        // PartCodeFromIdcode returns 0 for an IDCODE it does not know; the layout then falls back
        // to VRK8124 so that Connect itself has to reject the IDCODE.
        const std::int32_t code = PartCodeFromIdcode(model.idcode);
        BuildFlashLayout(code == 0 ? PART_VRK8124 : code);
        // Cleared so the test sees only what Connect writes back.
        idcode = 0;
        return engine.Connect(&idcode);
    }
    // A failed connect must raise exactly one warning box and log exactly one activity line.
    void ExpectFailure(const char* box, const char* line) {
        EXPECT_TRUE(boxes.SingleWarning(box));
        EXPECT_EQ(activity.Lines(), std::vector<std::string>{line});
    }
    std::uint32_t idcode = 0;
};

using TapOperations = EngineOnCable;

TEST_P(TapOperations, MoveTapToIdleWalksThroughACaptureWithoutShifting) {
    engine.MoveTapToIdle();
    if (GetParam() == Cable::Macraigor) {
        // The Macraigor cable moves the TAP by named states: exactly two moves and no scan.
        const std::vector<fakes::Call> moves = harness.Library().Calls("state_move");
        ASSERT_EQ(moves.size(), 2u);
        EXPECT_EQ(moves[0].args[0], 2u); // Pause-DR
        EXPECT_EQ(moves[1].args[0], 1u); // Run-Test/Idle
    } else {
        // One immediate exchange, also on USB.
        EXPECT_EQ(harness.Library().Exchanges(), (std::vector<fakes::Exchange>{{0x6A, 0, 8}}));
        // The P&E cables skip the queue, even on USB, so the move takes effect at once.
        EXPECT_TRUE(harness.Library().Calls("queue_data_exchange16").empty());
        EXPECT_EQ(harness.Library().Calls("data_exchange16").size(), 1u);
    }
    EXPECT_TRUE(Trace().empty());
}

TEST_P(TapOperations, GetDeviceIdShiftsTheIdcodeInstructionThenCapturesThirtyTwoBits) {
    model.idcode = 0x3813501D;
    EXPECT_EQ(engine.GetDeviceId(), 0x3813501Du);
    EXPECT_EQ(Trace(), Expect().Add("IR5:01").Data(0).Flush().On(GetParam()));
}

// Trace decodes queued calls as well, so the IR scan shows even though the USB queue was never
// processed.
TEST_P(TapOperations, SelectDebugModuleLoadsInstruction0x11AndLeavesItQueued) {
    engine.SelectDebugModule();
    EXPECT_EQ(Trace(), std::vector<std::string>{"IR5:11"});
    if (GetParam() == Cable::PeUsb) {
        EXPECT_TRUE(harness.Library().Calls("process_all_queued_exchanges").empty());
    }
}

// With no cable selected every call is a no-op: no library call is logged, and Connect still
// overwrites the 0xFFFFFFFF sentinel with 0.
TEST_P(TapOperations, WithNoCableSelectedNothingIsShiftedAndConnectFindsNoDevice) {
    SelectCable(Cable::None);
    engine.MoveTapToIdle();
    EXPECT_EQ(engine.GetDeviceId(), 0u);
    engine.SelectDebugModule();
    BuildFlashLayout(PART_VRK8124);
    std::uint32_t id = 0xFFFFFFFF;
    EXPECT_EQ(engine.Connect(&id), CONNECT_NO_DEVICE);
    EXPECT_EQ(id, 0u);
    EXPECT_TRUE(harness.Calls().empty());
}

TEST_P(Connect, ConnectsHaltsTheCoreAndSetsUpMmuSramAndVectors) {
    // Halted PC chosen so the test can show that dwDebugPc (0xFFFFF000 below) differs from it.
    model.pc = 0xFFFFF0AC;
    ASSERT_EQ(RunConnect(), CONNECT_OK);
    EXPECT_EQ(idcode, 0x0800001Du);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_TRUE(activity.Lines().empty());
    EXPECT_EQ(target.m_strName, "VRK8124");
    EXPECT_EQ(nFlashVersion, 0x10);
    EXPECT_EQ(pFlashLayout->m_dwUsableSize, 0x200000u);
    EXPECT_EQ(pFlashLayout->m_bContiguous, 1);
    EXPECT_EQ(pFlashLayout->m_dwShadowKeyword, 0x5ACFFFFFu);

    // Reset with the debug request, 20 ms on the clock, then the request replaced by 4.
    EXPECT_EQ(clock.ProcessMilliseconds(), 20u);
    using Write = std::pair<std::uint32_t, std::uint32_t>;
    // Register 18 gets 5 and then 4 around the 20 ms reset; writes to 49 and 48 follow.
    EXPECT_EQ(model.registerWrites,
              (std::vector<Write>{{18, 5}, {18, 4}, {49, 0x80000000}, {48, 0xFFFFFFFF}}));
    EXPECT_EQ(model.statusCommandsAtWrite[1], 1); // in debug mode at the first test

    EXPECT_EQ(dwDebugPc, 0xFFFFF000u);
    // Every instruction run in debug mode is executed at the same address, dwDebugPc.
    for (const ScriptedTarget::Executed& image : model.executed) {
        ASSERT_EQ(image.pc, 0xFFFFF000u);
    }
    // The access-rights word, written as "write C3F88020" in the step list.
    EXPECT_EQ(model.Word(0xC3F88020), 0x000000FFu);

    // A contiguous layout gives six TLB entries, compared here in the order they were written.
    EXPECT_EQ(model.tlbWrites, (std::vector<TlbEntry>{
                                   {0x10000000, 0xC0000500, 0x1130000A, 0x1130003F},
                                   {0x10010000, 0xC0000500, 0xFFF0000A, 0xFFF0003F},
                                   {0x10030000, 0xC0000400, 0x40000008, 0x4000003F},
                                   {0x10040000, 0xC0000500, 0xC3F00008, 0xC3F0003F},
                                   {0x10020000, 0xC0000700, 0x20000000, 0x2000003F},
                                   {0x10050000, 0xC0000700, 0x00000000, 0x0000003F},
                               }));
    // One store-multiple per 128 bytes of SRAM: 0x10000 / 128 = 512, and the last base is
    // 0x40000000 + 0x10000 - 0x80 = 0x4000FF80.
    ASSERT_EQ(model.stmwBases.size(), 512u);
    EXPECT_EQ(model.stmwBases.back(), 0x4000FF80u);

    std::vector<std::uint32_t> vectors;
    for (std::uint32_t spr : model.sprOrder) {
        // SPRs 624 to 627 are left out so that only the vector SPRs remain, in write order.
        if (spr < 624 || spr > 627) {
            vectors.push_back(spr);
        }
    }
    // IVPR (SPR 63) comes first, then IVOR0..15 (SPRs 400..415) holding 0x10 * n (e.g. SPR 405 =
    // 0x50), then SPRs 528..530.
    std::vector<std::uint32_t> expected = {63};
    for (std::uint32_t n = 0; n < 16; ++n) {
        expected.push_back(400 + n);
        EXPECT_EQ(model.spr[400 + n], 0x10 * n);
    }
    expected.insert(expected.end(), {528, 529, 530});
    EXPECT_EQ(vectors, expected);
    EXPECT_EQ(model.spr[63], 0x40000000u);
    EXPECT_EQ(model.spr[528], 0x200u);
    EXPECT_EQ(model.spr[529], 0x210u);
    EXPECT_EQ(model.spr[530], 0x220u);

    // The TLB entries come first, the SRAM store-multiples next, the vectors last.
    std::size_t lastTlbwe = 0;
    std::size_t firstStmw = model.executed.size();
    for (std::size_t i = 0; i < model.executed.size(); ++i) {
        // Instructions are recognised by encoding: 0x7C0007A4 is tlbwe and 0xBC1F0000 is stmw, the
        // same encodings StepsOf uses.
        if (model.executed[i].instruction == 0x7C0007A4) {
            lastTlbwe = i;
        }
        if (model.executed[i].instruction == 0xBC1F0000 && firstStmw == model.executed.size()) {
            firstStmw = i;
        }
    }
    // The first stmw must directly follow the last tlbwe.
    EXPECT_EQ(lastTlbwe + 1, firstStmw);
    EXPECT_EQ(model.executed.back().instruction, 0x7DF283A6u); // mtspr 530,r15 (IVOR34)
}

TEST_P(Connect, ResetLineIsAssertedAroundTheDebugRequest) {
    ASSERT_EQ(RunConnect(), CONNECT_OK);
    const char* pin = GetParam() == Cable::Macraigor ? "write_pin" : "set_pin_values";
    const std::vector<fakes::Call> pins = harness.Library().Calls(pin);
    ASSERT_EQ(pins.size(), 2u);
    // The two cables drive the reset pin with opposite polarity: Macraigor asserts with 1, P&E
    // with 0.
    const std::uint64_t active = GetParam() == Cable::Macraigor ? 1 : 0;
    EXPECT_EQ(pins[0].args[0], active);
    EXPECT_EQ(pins[1].args[0], 1 - active);
    // The control register is written between the two.
    const std::vector<fakes::Call> calls = harness.Calls();
    std::size_t assert = 0;
    std::size_t release = 0;
    for (std::size_t i = 0, seen = 0; i < calls.size(); ++i) {
        if (calls[i].name == pin) {
            (seen++ == 0 ? assert : release) = i;
        }
    }
    // Only the calls strictly between assert and release are kept and decoded.
    std::vector<fakes::Call> between(calls.begin() + static_cast<std::ptrdiff_t>(assert) + 1,
                                     calls.begin() + static_cast<std::ptrdiff_t>(release));
    const std::vector<std::string> trace = GetParam() == Cable::Macraigor
                                               ? DecodeMacraigorLog(between)
                                               : WithoutFlushes(DecodePeLog(between));
    // While reset is held, the control register is selected and written with 5.
    EXPECT_EQ(trace, (std::vector<std::string>{"IR10:012", "DR32:00000005"}));
}

TEST_P(Connect, UnknownIdcodeGives105AndLeavesTheDescription) {
    // An IDCODE that PartCodeFromIdcode maps to 0.
    model.idcode = 0x0813701D;
    EXPECT_EQ(RunConnect(), CONNECT_NO_DEVICE);
    EXPECT_EQ(idcode, 0x0813701Du);
    ExpectFailure("Could not establish communication with device!",
                  "ERROR: Could not establish communication with device.");
    EXPECT_TRUE(target.m_strName.empty());
    EXPECT_EQ(target.m_nPartCode, 0);
    // No reset pin is touched, so Connect stops before the reset sequence.
    EXPECT_TRUE(harness.Library()
                    .Calls(GetParam() == Cable::Macraigor ? "write_pin" : "set_pin_values")
                    .empty());
}

TEST_P(Connect, CoreThatNeverHaltsGives102AfterExactly22Tests) {
    // The core never reports halted, so every status test fails.
    model.halted = false;
    EXPECT_EQ(RunConnect(), CONNECT_NO_DEBUG_MODE);
    // Connect gives up after exactly 22 status tests.
    EXPECT_EQ(model.statusCommands, 22);
    ExpectFailure("Could not enter debug mode!", "ERROR: Could not enter debug mode.");
    // The part is already named, so the description is filled in before debug mode is entered.
    EXPECT_EQ(target.m_strName, "VRK8124");
    // Nothing is executed, so no MMU, SRAM or vector set-up is done.
    EXPECT_TRUE(model.executed.empty());
}

TEST_P(Connect, CoreThatHaltsAtTheTwentySecondTestConnects) {
    // Boundary case: a halt seen on the last permitted test still counts.
    model.haltsAtTest = 22;
    EXPECT_EQ(RunConnect(), CONNECT_OK);
    EXPECT_EQ(model.registerWrites[1], (std::pair<std::uint32_t, std::uint32_t>{18, 4}));
    // The debug request is replaced by 4 only after the 22nd test.
    EXPECT_EQ(model.statusCommandsAtWrite[1], 22);
}

TEST_P(Connect, KeywordWithoutItsSignatureGives104) {
    model.StoreWord(kMcuId, 0x81240001);
    model.StoreWord(kKeyword, 0x5AD03C00);
    EXPECT_EQ(RunConnect(), CONNECT_BAD_KEYWORD);
    ExpectFailure("Error in Flash Shadow Row Keyword.", "ERROR: Bad shadow row keyword.");
    // The flash version is already set when the keyword check fails, but no keyword is stored and
    // the MMU is never set up.
    EXPECT_EQ(nFlashVersion, 1);
    EXPECT_EQ(pFlashLayout->m_dwShadowKeyword, 0u);
    EXPECT_TRUE(model.tlbWrites.empty());
}

TEST_P(Connect, ThreeWorkingBlocksGive103) {
    model.StoreWord(kMcuId, 0x81240002);
    model.StoreWord(kKeyword, 0x5AC00E00);
    EXPECT_EQ(RunConnect(), CONNECT_NO_WORKING_FLASH);
    ExpectFailure("No working flash to program or erase.", "ERROR: No Flash to Program or Erase!");
    // The keyword is stored, but with three working blocks nothing is usable.
    EXPECT_EQ(pFlashLayout->m_dwShadowKeyword, 0x5AC00E00u);
    EXPECT_EQ(pFlashLayout->m_bContiguous, 0);
    EXPECT_EQ(pFlashLayout->m_dwUsableSize, 0u);
    EXPECT_TRUE(model.tlbWrites.empty());
}

TEST_P(Connect, RemappedWorkingBlocksAppearFromAddressZero) {
    model.StoreWord(kMcuId, 0x81240001);
    model.StoreWord(kKeyword, 0x5AC03C00); // bits 13..10: 0x40000, 0x60000, 0x80000, 0xA0000
    ASSERT_EQ(RunConnect(), CONNECT_OK);
    EXPECT_EQ(pFlashLayout->m_bContiguous, 0);
    EXPECT_EQ(pFlashLayout->m_dwUsableSize, 0x80000u);
    EXPECT_EQ(pFlashLayout->m_dwShadowKeyword, 0x5AC03C00u);

    std::vector<TlbEntry> expected = {
        {0x10000000, 0xC0000500, 0x1130000A, 0x1130003F},
        {0x10010000, 0xC0000500, 0xFFF0000A, 0xFFF0003F},
        {0x10030000, 0xC0000400, 0x40000008, 0x4000003F},
        {0x10040000, 0xC0000500, 0xC3F00008, 0xC3F0003F},
        {0x10020000, 0xC0000700, 0x20000000, 0x2000003F},
    };
    // Eight 64 KB pages, two for each working block, mapped from virtual 0 upward; the TLB entry
    // numbers count down from 31. Worked example: page 3 gets virtual 0x30000, physical 0x70000
    // and entry 0x101C0000.
    for (std::uint32_t page = 0; page < 8; ++page) {
        const std::uint32_t physical = 0x40000 + page * 0x10000;
        expected.push_back(
            {0x10000000 + (31 - page) * 0x10000, 0xC0000300, page * 0x10000, physical + 0x3F});
        EXPECT_EQ(pFlashLayout->m_aPageMap[page].dwVirtual, page * 0x10000);
        EXPECT_EQ(pFlashLayout->m_aPageMap[page].dwPhysical, physical);
    }
    // Two more entries follow the page map in this layout.
    expected.push_back({0x10050000, 0xC0000200, 0x001FC000, 0x001FC03F});
    expected.push_back({0x10060000, 0xC0000100, 0x00FFF000, 0x00FFF03F});
    EXPECT_EQ(model.tlbWrites, expected);
    // Page 8 is empty, so the page map ends after the eight mapped pages.
    EXPECT_EQ(pFlashLayout->m_aPageMap[8].dwPhysical, 0u);
}

TEST_P(Connect, ScatteredWorkingBlocksMapInAscendingPhysicalOrder) {
    model.StoreWord(kMcuId, 0x81240001);
    // bits 13, 9, 5, 3: 0x40000, 0xC0000, 0x140000, 0x180000; bit 1 is left over
    model.StoreWord(kKeyword, 0x5AC0222A);
    ASSERT_EQ(RunConnect(), CONNECT_OK);
    const std::uint32_t blocks[4] = {0x40000, 0xC0000, 0x140000, 0x180000};
    for (std::uint32_t page = 0; page < 8; ++page) {
        // Page p maps to block p / 2 plus (p % 2) * 0x10000; e.g. page 5 gives 0x140000 + 0x10000
        // = 0x150000.
        EXPECT_EQ(pFlashLayout->m_aPageMap[page].dwPhysical,
                  blocks[page / 2] + (page % 2) * 0x10000);
    }
    // 15 = the five fixed entries + eight pages + two trailing entries, as in the remapped case.
    EXPECT_EQ(model.tlbWrites.size(), 15u);
}

TEST_P(Connect, IdcodeVersionFieldIsIgnoredButReturned) {
    // Differs from the VRK8124 IDCODE only in the top nibble.
    model.idcode = 0x1800001D;
    EXPECT_EQ(RunConnect(), CONNECT_OK);
    EXPECT_EQ(idcode, 0x1800001Du);
    EXPECT_EQ(target.m_nPartCode, PART_VRK8124);
}

INSTANTIATE_TEST_SUITE_P(Cables, TapOperations, ::testing::ValuesIn(kAllCables), CableTestName);

// The Macraigor flag decides first, also when a P&E flag is set as well.
using MixedCableFlags = EngineOnCable;

TEST_P(MixedCableFlags, TheMacraigorCableIsUsed) {
    // A handle on the P&E fake, reset so that an empty log proves it was never called during this
    // test.
    fakes::FakeLibrary pe(fakes::kPeLibrary);
    pe.Reset();
    harness.Select(Cable::Macraigor, model);
    // The P&E flags are set after Select, so they are active together with the Macraigor flag.
    bPeWigglerParallel = 1;
    bPeWigglerUsb = 1;
    model.idcode = 0x0813501D;
    model.StoreBytes(0x40000020, {0x01, 0x02, 0x03, 0x04});

    engine.MoveTapToIdle();
    EXPECT_EQ(engine.GetDeviceId(), 0x0813501Du);
    engine.SelectDebugModule();
    std::uint32_t words[8] = {};
    std::int32_t status = 0;
    engine.ReadBurst32(0x40000020, words, &status);
    EXPECT_EQ(status, READ_DONE);
    // The first stored byte lands in the top byte of the word read back.
    EXPECT_EQ(words[0], 0x01020304u);

    // The same two state moves as the Macraigor MoveTapToIdle test.
    EXPECT_EQ(harness.Library().Calls("state_move").size(), 2u);
    EXPECT_TRUE(pe.Calls().empty());
}

// Only the Macraigor cable applies to this case.
INSTANTIATE_TEST_SUITE_P(Macraigor, MixedCableFlags, ::testing::Values(Cable::Macraigor),
                         CableTestName);
// A connect that succeeds ends with the one confirmation: its last scan reads the debug
// status, after the debug status was cleared.
TEST_P(Connect, EndsByConfirmingThatTheTargetAnswers) {
    ASSERT_EQ(RunConnect(), CONNECT_OK);
    const std::vector<std::string> trace = WithoutFlushes(Trace());
    ASSERT_GE(trace.size(), 3u);
    // IR10:030 is the instruction that StepsOf reports as "clear DBSR".
    EXPECT_EQ(trace[trace.size() - 3], "IR10:030"); // DBSR selected
    EXPECT_EQ(trace[trace.size() - 1], "IR10:0CA"); // the debug status read
}

INSTANTIATE_TEST_SUITE_P(Cables, Connect, ::testing::ValuesIn(kAllCables), CableTestName);

// ---- A link lost during connect ----

// Where the scripted target loses its link: as the engine addresses the MCU identification
// register, or as it clears the debug status at the end of connect.
enum class LossAt { McuIdRead, DebugStatusCleared };

// The scripted target whose TDO sticks at one level from a point of the connect on.
class LosingTarget : public ScriptedTarget {
public:
    LosingTarget(LossAt at, bool high) : m_at(at), m_high(high) {}

    // Once the link is lost, every capture returns eight words that are all ones or all zeros,
    // whatever register is scanned.
    Bits Capture(bool instruction) override {
        if (m_lost)
            return Bits(8, m_high ? 0xFFFFFFFFu : 0u);
        return ScriptedTarget::Capture(instruction);
    }
    // The scan is passed on first, so the scan that triggers the loss still reaches the model; the
    // loss affects only later captures.
    void Update(bool instruction, int bits, const Bits& value) override {
        const std::size_t writes = registerWrites.size();
        ScriptedTarget::Update(instruction, bits, value);
        // The loss is permanent: once m_lost is set it is never cleared.
        if (m_lost)
            return;
        if (m_at == LossAt::McuIdRead)
            m_lost = !instruction && bits == 32 && value[0] == kMcuId;
        else
            m_lost =
                registerWrites.size() > writes && registerWrites.back().first == DEBUG_REG_DBSR;
    }

private:
    LossAt m_at;
    bool m_high;
    bool m_lost = false;
};

struct LossCase {
    const char* name;
    LossAt at;
    bool high; // TDO stuck high, else low
};

// Each loss point is run with TDO stuck both low and high.
constexpr LossCase kLosses[] = {
    {"MCU identification read, stuck low", LossAt::McuIdRead, false},
    {"MCU identification read, stuck high", LossAt::McuIdRead, true},
    {"at the end, stuck low", LossAt::DebugStatusCleared, false},
    {"at the end, stuck high", LossAt::DebugStatusCleared, true},
};

using ConnectLosingLink = EngineOnCable;

TEST_P(ConnectLosingLink, GivesTheLostTargetReportAnd105) {
    for (const LossCase& loss : kLosses) {
        SCOPED_TRACE(loss.name);
        LosingTarget losing(loss.at, loss.high);
        // Each case puts a new target behind the cable and rebuilds the layout, so nothing from
        // the previous case carries over.
        harness.Select(GetParam(), losing);
        losing.StoreWord(kMcuId, 0x81240000);
        FreeFlashLayout(pFlashLayout);
        BuildFlashLayout(PART_VRK8124);
        boxes.Clear();
        activity.Clear();
        std::uint32_t id = 0;
        EXPECT_EQ(engine.Connect(&id), CONNECT_NO_DEVICE);
        // Both loss points and both levels give the same report text and the no-device result.
        EXPECT_TRUE(boxes.SingleWarning(kTargetLostText));
        EXPECT_EQ(activity.Lines(), std::vector<std::string>{kTargetLostText});
        if (loss.at == LossAt::McuIdRead) {
            EXPECT_TRUE(losing.tlbWrites.empty()); // nothing set up after the failed read
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cables, ConnectLosingLink, ::testing::ValuesIn(kAllCables), CableTestName);

// ---- Flash version and layout completion ----

// Puts a new scripted target with the IDCODE and MCU identification behind the cable and
// builds the layout that the identification builds for it.
void PrepareTarget(CableHarness& harness, Cable cable, ScriptedTarget& target, std::uint32_t idcode,
                   std::uint32_t mcuId) {
    harness.Select(cable, target);
    target.idcode = idcode;
    target.StoreWord(kMcuId, mcuId);
    // The previous layout is freed before a new one is built; an unknown IDCODE builds with part
    // code 0.
    FreeFlashLayout(pFlashLayout);
    BuildFlashLayout(PartCodeFromIdcode(idcode));
}

// Expected results for one target: part name, flash version, usable flash size, stored keyword and
// SRAM size.
struct VersionCase {
    const char* name;
    std::uint32_t idcode;
    std::uint32_t mcuId;
    std::uint32_t marker;
    std::uint32_t keyword;
    const char* part;
    std::int32_t version;
    std::uint32_t usable;
    std::uint32_t keywordStored;
    std::uint32_t sramSize;
};

class FlashVersion : public EngineOnCable {};

TEST_P(FlashVersion, ConnectCompletesTheLayoutByVersion) {
    const VersionCase cases[] = {
        {"8124 rev 0", 0x0800001D, 0x81240000, 0, 0, "VRK8124", 0x10, 0x200000, 0x5ACFFFFF,
         0x10000},
        {"8124 rev 1 full", 0x0800001D, 0x81240001, 0, 0x5ACFFFFF, "VRK8124", 1, 0x1E0000,
         0x5ACFFFFF, 0x10000},
        {"8124 rev 2 low and mid", 0x0800001D, 0x81240002, 0, 0x5ACFF000, "VRK8124", 1, 0x80000,
         0x5ACFF000, 0x10000},
        {"8124 rev 1 ten of eleven", 0x0800001D, 0x81240001, 0, 0x5ACFFFFD, "VRK8124", 1, 0x80000,
         0x5ACFFFFD, 0x10000},
        {"8124 rev 3", 0x0800001D, 0x81240003, 0x4B544155, 0, "VRK8124", 3, 0x1E0000, 0x5ACFFFFF,
         0x10000},
        {"8124 rev 3 KTAV", 0x0800001D, 0x81240003, 0x4B544156, 0, "VRK8124", 4, 0x1E0000,
         0x5ACFFFFF, 0x10000},
        {"8124 rev 5", 0x0800001D, 0x81240005, 0, 0, "VRK8124", 4, 0x1E0000, 0x5ACFFFFF, 0x10000},
        {"8124 rev 7 KTAV", 0x0800001D, 0x81240007, 0x4B544156, 0, "VRK8124", 4, 0x1E0000,
         0x5ACFFFFF, 0x10000},
        {"8124 rev 8", 0x0800001D, 0x81240008, 0x4B544156, 0, "VRK8124", 0x10, 0x200000, 0x5ACFFFFF,
         0x10000},
        {"8124 rev 9", 0x0800001D, 0x81240009, 0, 0, "VRK8124", 0x10, 0x200000, 0x5ACFFFFF,
         0x10000},
        {"8123", 0x0802301D, 0x81230000, 0, 0, "VRK8123", 0x100, 0x180000, 0, 0x10000},
        {"8114 rev 0", 0x0801401D, 0x81140000, 0, 0, "VRK8114", 0x1000, 0x100000, 0, 0x10000},
        {"8114 rev 1", 0x0811401D, 0x81140001, 0, 0, "VRK8114", 0x1001, 0x100000, 0, 0x10000},
        {"8114 rev 0x10", 0x0801401D, 0x81140010, 0, 0, "VRK8114", 0x1002, 0x100000, 0, 0x10000},
        {"8135", 0x0813501D, 0x81350000, 0, 0, "VRK8135", 0x1100, 0x200000, 0x5ACFFFFF, 0x10000},
        {"8135 with another number", 0x0813501D, 0x81240000, 0, 0, "VRK8135", 0x10, 0x200000,
         0x5ACFFFFF, 0x10000},
        {"8137", 0x0813501D, 0x81370000, 0, 0, "VRK8137", 0x1200, 0x200000, 0x5ACFFFFF, 0x10000},
        {"8137 rev 0x10", 0x0813501D, 0x81370010, 0, 0, "VRK8137", 0x1201, 0x200000, 0x5ACFFFFF,
         0x14000},
        {"8136", 0x0813601D, 0x81360000, 0, 0, "VRK8136", 0x1300, 0x300000, 0, 0x20000},
        {"8112", 0x0811201D, 0x81120000, 0, 0, "VRK8112", 0x1500, 0x100000, 0, 0xC000},
        {"8113", 0x0801401D, 0x81130000, 0, 0, "VRK8113", 0x1400, 0xC0000, 0, 0xC000},
        {"8131", 0x0813101D, 0x81310000, 0, 0, "VRK8131", 0x1600, 0x100000, 0, 0x30000},
        {"unknown number", 0x0813101D, 0x81990000, 0, 0, "VRK8131", 0x10, 0x200000, 0x5ACFFFFF,
         0x30000},
    };
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new target, description and programmer for each case; nFlashVersion and pFlashLayout
        // are shared globals that PrepareTarget and Connect overwrite.
        ScriptedTarget fresh;
        PrepareTarget(harness, GetParam(), fresh, c.idcode, c.mcuId);
        fresh.StoreWord(kMarker, c.marker);
        fresh.StoreWord(kKeyword, c.keyword);
        CTargetDescription description;
        CFlashProgrammer programmer(&description);
        std::uint32_t id = 0;
        ASSERT_EQ(programmer.Connect(&id), CONNECT_OK);
        // For example, the 8113 row uses the 8114 IDCODE and is renamed from the MCU
        // identification.
        EXPECT_EQ(description.m_strName, c.part);
        EXPECT_EQ(nFlashVersion, c.version);
        EXPECT_EQ(pFlashLayout->m_dwUsableSize, c.usable);
        EXPECT_EQ(pFlashLayout->m_bContiguous, 1);
        EXPECT_EQ(pFlashLayout->m_dwShadowKeyword, c.keywordStored);
        EXPECT_EQ(description.m_dwSramSize, c.sramSize);
        // One stmw per 128 bytes: 0x14000 / 128 = 640 and 0xC000 / 128 = 384.
        EXPECT_EQ(fresh.stmwBases.size(), c.sramSize / 128);
        // Every layout in this table is contiguous, so each gets the same six TLB entries.
        EXPECT_EQ(fresh.tlbWrites.size(), 6u);
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

// An MCU identification register that cannot be read while the link answers (every Nexus
// read refused): no default version, but the connect's no-device failure, before the part is
// refined or the layout completed.
TEST_P(FlashVersion, AFailedIdentificationReadIsAConnectFailure) {
    const struct {
        const char* name;
        std::uint32_t idcode; // 104 reads the register to refine, 101 for its flash version
        const char* part;
    } cases[] = {{"refinement", 0x0813501D, "VRK8135"}, {"flash version", 0x0800001D, "VRK8124"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedTarget fresh;
        PrepareTarget(harness, GetParam(), fresh, c.idcode, 0x81370010);
        fresh.rwcsFixed = 0x2; // every Nexus read fails
        boxes.Clear();
        activity.Clear();
        // Sentinel value: it is still there afterwards, so Connect assigned no default version.
        nFlashVersion = 0x4321;
        std::uint32_t id = 0;
        EXPECT_EQ(engine.Connect(&id), CONNECT_NO_DEVICE);
        EXPECT_TRUE(boxes.SingleWarning("Could not establish communication with device!"));
        EXPECT_EQ(activity.Lines(), std::vector<std::string>{
                                        "ERROR: Could not establish communication with device."});
        // The name stays as the IDCODE gave it, e.g. VRK8135 although the register reads as an
        // 8137.
        EXPECT_EQ(target.m_strName, c.part);
        EXPECT_EQ(nFlashVersion, 0x4321);
        EXPECT_EQ(pFlashLayout->m_dwUsableSize, 0u);
        EXPECT_TRUE(fresh.tlbWrites.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cables, FlashVersion, ::testing::ValuesIn(kAllCables), CableTestName);

// ---- Step order and the words Connect reads ----

std::uint32_t HexValue(const std::string& scan) {
    // Parses the hex digits after the colon: "DR32:00000005" gives 5.
    return static_cast<std::uint32_t>(std::stoul(scan.substr(scan.find(':') + 1), nullptr, 16));
}

// The word-sized Nexus accesses of a trace without flushes: "read A" or "write A".
std::string NexusAccessAt(const std::vector<std::string>& trace, std::size_t i) {
    // A word access is four scans in a row: DR8:13, the address, DR8:0F, then the control word.
    // Anything else gives an empty string, which add ignores.
    if (i + 3 >= trace.size() || trace[i] != "DR8:13" || trace[i + 2] != "DR8:0F") {
        return {};
    }
    char address[16];
    // Uppercase with eight digits, to match names such as "read C3F90004".
    std::snprintf(address, sizeof address, "%08X", HexValue(trace[i + 1]));
    const std::uint32_t control = HexValue(trace[i + 3]);
    return control == 0x90000004   ? std::string("read ") + address
           : control == 0xD0000004 ? std::string("write ") + address
                                   : std::string();
}

// Connect's steps as the scans show them; a step repeated back to back shows once. The
// instructions executed in debug mode show as "tlbwe", "stmw" and "vector" (mtspr of IVPR
// or an IVOR); the register writes that feed them show nothing.
std::vector<std::string> StepsOf(const std::vector<std::string>& withFlushes) {
    // Flushes are removed first, so `next` is always the scan that follows the instruction.
    const std::vector<std::string> trace = WithoutFlushes(withFlushes);
    std::vector<std::string> steps;
    // add drops empty steps and back-to-back repeats, so for example six tlbwe in a row show once.
    const auto add = [&steps](const std::string& step) {
        if (!step.empty() && (steps.empty() || steps.back() != step)) {
            steps.push_back(step);
        }
    };
    for (std::size_t i = 0; i < trace.size(); ++i) {
        const std::string& scan = trace[i];
        const std::string next = i + 1 < trace.size() ? trace[i + 1] : std::string();
        if (scan == "IR5:01") {
            add("IDCODE");
        } else if (scan == "IR5:11") {
            add("select debug module");
        } else if (scan == "IR10:012") {
            // The data value is shown in decimal: "DR32:00000005" becomes "control 5".
            add("control " + std::to_string(HexValue(next)));
        } else if (scan == "IR10:231") {
            add("read DBCR0");
        } else if (scan == "IR10:031") {
            add("write DBCR0");
        } else if (scan == "IR10:210") {
            add("read CPU scan");
        } else if (scan == "IR10:030") {
            add("clear DBSR");
        } else if (scan == "IR10:010") {
            // The instruction is the 8 hex digits that follow the first 36 digits of the 192-bit
            // data scan.
            const std::uint32_t instruction = static_cast<std::uint32_t>(
                std::stoul(next.substr(std::string("DR192:").size() + 4 * 9, 8), nullptr, 16));
            // The SPR number is split across two 5-bit fields. Worked example: 0x7DF283A6 gives
            // (0x12) | (0x200) = 18 + 512 = 530.
            const std::uint32_t spr = ((instruction >> 16) & 0x1F) | ((instruction >> 6) & 0x3E0);
            const bool mtspr = (instruction & 0xFC0007FE) == 0x7C0003A6;
            add(instruction == 0x7C0007A4   ? "tlbwe"
                : instruction == 0xBC1F0000 ? "stmw"
                : mtspr && (spr == 63 || (spr >= 400 && spr <= 415) || (spr >= 528 && spr <= 530))
                    ? "vector"
                    : "");
        } else {
            add(NexusAccessAt(trace, i));
        }
    }
    return steps;
}

struct StepsCase {
    const char* name;
    std::uint32_t idcode;
    std::uint32_t mcuId;
    bool refined;          // the MCU identification is read for the refinement first
    const char* wordAfter; // the word read after the MCU identification, or nullptr
};

// Connect's steps for a case: reset into debug mode, external debug, the refinement read,
// the debug PC, the access rights, the flash version (with its keyword or marker), the set-up.
std::vector<std::string> ExpectedSteps(const StepsCase& c) {
    // Every connect starts with these steps.
    std::vector<std::string> steps = {"IDCODE",    "select debug module", "control 5",
                                      "control 4", "read DBCR0",          "write DBCR0"};
    if (c.refined) {
        // Refined parts read the MCU identification once more, before the CPU scan.
        steps.push_back("read C3F90004");
    }
    // This second read of the MCU identification decides the flash version.
    steps.insert(steps.end(), {"read CPU scan", "write C3F88020", "read C3F90004"});
    if (c.wordAfter != nullptr) {
        steps.push_back(std::string("read ") + c.wordAfter);
    }
    steps.insert(steps.end(), {"tlbwe", "stmw", "vector", "clear DBSR"});
    return steps;
}

using ConnectOrder = EngineOnCable;

TEST_P(ConnectOrder, ConnectRunsItsStepsInOrderAndReadsOnlyTheWordsItNeeds) {
    const StepsCase cases[] = {
        {"VRK8124 rev 0", 0x0800001D, 0x81240000, false, nullptr},
        {"VRK8124 rev 1: the keyword", 0x0800001D, 0x81240001, false, "00FFFCE0"},
        {"VRK8124 rev 2: the keyword", 0x0800001D, 0x81240002, false, "00FFFCE0"},
        {"VRK8124 rev 3: the marker", 0x0800001D, 0x81240003, false, "00FFFCC8"},
        {"VRK8124 rev 5: the marker, though it decides nothing", 0x0800001D, 0x81240005, false,
         "00FFFCC8"},
        {"VRK8124 rev 7: the marker", 0x0800001D, 0x81240007, false, "00FFFCC8"},
        {"VRK8124 rev 8: no marker", 0x0800001D, 0x81240008, false, nullptr},
        {"VRK8135: refined before the debug PC is read", 0x0813501D, 0x81350000, true, nullptr},
        {"VRK8114 read as VRK8113", 0x0801401D, 0x81130000, true, nullptr},
        {"VRK8123: no refinement", 0x0802301D, 0x81230000, false, nullptr},
    };
    for (const StepsCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedTarget fresh;
        PrepareTarget(harness, GetParam(), fresh, c.idcode, c.mcuId);
        // Stored in every case, so the revisions that read the keyword all pass.
        fresh.StoreWord(kKeyword, 0x5ACFFFFF);
        std::uint32_t id = 0;
        ASSERT_EQ(engine.Connect(&id), CONNECT_OK);
        EXPECT_EQ(StepsOf(Trace()), ExpectedSteps(c));
    }
}

TEST_P(ConnectOrder, PartCodesOtherThan103And104AreNotRefined) {
    model.idcode = 0x0800001D; // VRK8124 whose register names another part
    model.StoreWord(kMcuId, 0x81370000);
    BuildFlashLayout(PART_VRK8124);
    std::uint32_t id = 0;
    ASSERT_EQ(engine.Connect(&id), CONNECT_OK);
    EXPECT_EQ(target.m_strName, "VRK8124");
    EXPECT_EQ(target.m_nPartCode, PART_VRK8124);
    // The name and part code stay VRK8124, but the version is 0x1200, the 8137 row's version in
    // the table.
    EXPECT_EQ(nFlashVersion, 0x1200); // the version follows the register's part number
}

TEST_P(ConnectOrder, AFailedKeywordReadFailsTheKeywordTest) {
    model.StoreWord(kMcuId, 0x81240001);
    model.StoreWord(kKeyword, 0x5ACFFFFF);
    model.rwcsScript = {0x1, 0x2}; // the MCU identification is read, the keyword read fails
    BuildFlashLayout(PART_VRK8124);
    std::uint32_t id = 0;
    // A keyword that cannot be read is treated like a bad keyword and gives 104.
    EXPECT_EQ(engine.Connect(&id), CONNECT_BAD_KEYWORD);
    EXPECT_EQ(nFlashVersion, 1);
    EXPECT_EQ(pFlashLayout->m_dwShadowKeyword, 0u);
    EXPECT_EQ(activity.Lines(), std::vector<std::string>{"ERROR: Bad shadow row keyword."});
}

INSTANTIATE_TEST_SUITE_P(Cables, ConnectOrder, ::testing::ValuesIn(kAllCables), CableTestName);

// ---- Part codes ----

TEST(PartCode, MaskedIdcodeSelectsThePart) {
    const std::pair<std::uint32_t, std::int32_t> cases[] = {
        {0x0800001D, 101}, {0x1800001D, 101}, {0xF802301D, 102}, {0x0801401D, 103},
        {0x2811401D, 103}, {0x0813501D, 104}, {0x0813601D, 106}, {0x0813101D, 109},
        {0x0811201D, 107}, {0x0813701D, 0},   {0x0800001C, 0},   {0x00000000, 0},
        {0xFFFFFFFF, 0},   {0x0800101D, 0},
    };
    // 0 marks an IDCODE that names no part; the 0x0800001C and 0x0800101D rows differ from the
    // known 0x0800001D by one bit and are rejected.
    for (const auto& [id, code] : cases) {
        EXPECT_EQ(PartCodeFromIdcode(id), code) << std::hex << id;
    }
}

// ---- Cable opening ----

using CableOpening = EngineOnCable;

TEST_P(CableOpening, OpensThePortOfTheCable) {
    if (GetParam() == Cable::Macraigor) {
        engine.OpenMacraigorCable();
        const std::vector<fakes::Call> init = harness.Library().Calls("init_jtag_controller");
        ASSERT_EQ(init.size(), 1u);
        // The Macraigor controller is opened with the arguments 1, 1.
        EXPECT_EQ(init[0].args, (std::vector<std::uint64_t>{1, 1}));
    } else {
        const bool usb = GetParam() == Cable::PeUsb;
        engine.OpenPeCable(usb);
        const std::vector<fakes::Call> open = harness.Library().Calls("open_port");
        ASSERT_EQ(open.size(), 1u);
        // The port's first argument is 3 on USB and 1 on parallel; the second is 1 on both.
        EXPECT_EQ(open[0].args, (std::vector<std::uint64_t>{usb ? 3u : 1u, 1}));
    }
}

INSTANTIATE_TEST_SUITE_P(Cables, CableOpening, ::testing::ValuesIn(kAllCables), CableTestName);

} // namespace
} // namespace enginetest
