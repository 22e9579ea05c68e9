// The Fill window: a pattern of a 32-bit value, most significant byte first from the start
// address, programmed over each cable and verified on request; the two input checks that keep
// the window open, a range past the layout's last block among them; the fixed line of every
// failure of the program operation; its four keys.
#include "tests/system/operation_fixture.h"

#include <cstddef>
#include <gmock/gmock.h>
#include <utility>

namespace systemtest {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Fixture for the Fill window tests; its helper waits until the window is enabled again, because a
// warning box owned by the window disables it until the box has been answered, and only then types
// the three fields, sets the verify check box to the wanted state and clicks Fill.
class FillTest : public OperationTest {
protected:
    // Types the three fields, sets the check box and clicks Fill.
    void Fill(HWND window, const char* start, const char* end, const char* value, bool verify) {
        // A box that the window owned gives it back once its thread has seen the answer.
        ASSERT_TRUE(op.WaitUntil([&] { return op.IsEnabled(window); }));
        ASSERT_TRUE(op.Type(window, IDC_FILL_START, start));
        ASSERT_TRUE(op.Type(window, IDC_FILL_END, end));
        ASSERT_TRUE(op.Type(window, IDC_FILL_VALUE, value));
        // The check box keeps its state between windows and is loaded from the settings at open,
        // so a click toggles it only when it differs from what was asked; clicking every time
        // would invert it half of the time.
        if (op.IsChecked(window, IDC_FILL_VERIFY) != verify) {
            ASSERT_TRUE(op.Click(window, IDC_FILL_VERIFY));
        }
        ASSERT_TRUE(op.Click(window, IDC_FILL_FILL));
    }
};

// Runs the same fill once for each cable in kCables, naming each instance with CableName.
class FillOverCableTest : public FillTest, public ::testing::WithParamInterface<CableCase> {};

TEST_P(FillOverCableTest, PatternStartsWithTheMostSignificantByteAtTheStartAddress) {
    UseAlgorithms();
    // The radio button picks the cable that the main window starts with.
    const HWND main = Start(GetParam().radio);
    ASSERT_NE(main, kNoWindow);

    HWND window = Open(main, IDC_MAIN_FILL, IDD_FILL);
    ASSERT_NE(window, kNoWindow);
    // Eight bytes from 0 take the four-byte value exactly twice, so bytes 8 and 9 must stay 0xFF.
    Fill(window, "0", "7", "A1B2C3D4", true);
    // The count 8 is the four activity lines below plus the four timed phases.
    ASSERT_TRUE(WaitForEnd(main, window, 8));
    EXPECT_THAT(
        Lines(main),
        ElementsAre("Fill window opened.",
                    "Filled address:0x00000000 to address:0x00000007 with value:0xA1B2C3D4.",
                    "Verify passed on fill.", "Fill window closed."));
    // Verify appears as a phase only because the check box was set.
    EXPECT_THAT(TimedPhases(main), ElementsAre("Erase", "Program", "Verify", "Total"));
    EXPECT_THAT(Flash(0, 10),
                ElementsAre(0xA1, 0xB2, 0xC3, 0xD4, 0xA1, 0xB2, 0xC3, 0xD4, 0xFF, 0xFF));
    EXPECT_TRUE(op.Boxes().empty()) << Describe(main);

    // Without the verify, and from an address that is not a multiple of four.
    window = Open(main, IDC_MAIN_FILL, IDD_FILL);
    ASSERT_NE(window, kNoWindow);
    // The check box reopens checked, as the previous fill left it.
    EXPECT_TRUE(op.IsChecked(window, IDC_FILL_VERIFY));
    // Seven bytes from address 2 give AA BB CC DD AA BB CC over 2..8: the pattern restarts at the
    // start address, not at a multiple of four.
    Fill(window, "2", "8", "AABBCCDD", false);
    // Cumulative count: the first fill's eight entries plus three lines and three phases.
    ASSERT_TRUE(WaitForEnd(main, window, 8 + 6));
    // The first four lines belong to the first fill and are skipped.
    const std::vector<std::string> lines = Lines(main);
    EXPECT_THAT(
        std::vector<std::string>(lines.begin() + 4, lines.end()),
        ElementsAre("Fill window opened.",
                    "Filled address:0x00000002 to address:0x00000008 with value:0xAABBCCDD.",
                    "Fill window closed."));
    const std::vector<std::string> phases = TimedPhases(main);
    EXPECT_THAT(std::vector<std::string>(phases.begin() + 4, phases.end()),
                ElementsAre("Erase", "Program", "Total"));
    // Bytes 0 and 1 hold 0xFF rather than the first fill's A1 B2, so the erase phase cleared them
    // before the second fill programmed.
    EXPECT_THAT(Flash(0, 10),
                ElementsAre(0xFF, 0xFF, 0xAA, 0xBB, 0xCC, 0xDD, 0xAA, 0xBB, 0xCC, 0xFF));
    CloseProgram(main);
}

INSTANTIATE_TEST_SUITE_P(Cables, FillOverCableTest, ::testing::ValuesIn(kCables), CableName);

// Each bad input gives one warning box owned by the Fill window; nothing is written, no line is
// logged and the window stays open for the next try.
TEST_F(FillTest, InputErrorsShowTheirBoxOwnedByTheWindowAndLeaveItOpen) {
    UseAlgorithms();
    const HWND main = Start();
    ASSERT_NE(main, kNoWindow);
    const HWND window = Open(main, IDC_MAIN_FILL, IDD_FILL);
    ASSERT_NE(window, kNoWindow);

    // Start equal to end is refused: the end must be strictly greater, so a one-byte fill cannot
    // be entered.
    Fill(window, "1000", "1000", "12345678", false);
    ASSERT_TRUE(op.WaitForBoxes(1));
    // The end lies at the usable size of the 2 MiB part.
    Fill(window, "0", "200000", "12345678", false);
    ASSERT_TRUE(op.WaitForBoxes(2));
    // Lets the window finish handling the second box before the boxes are read.
    ASSERT_TRUE(op.Sync(window));

    const auto boxes = op.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Error: 'End Address' is not greater than 'Start Address'.");
    EXPECT_EQ(boxes[1].text, "Invalid address range specified! Fill terminated!");
    for (const auto& box : boxes) {
        EXPECT_EQ(box.owner, window);
        EXPECT_EQ(box.type, platform::MB_OK | platform::MB_ICONWARNING);
        EXPECT_EQ(box.caption, "Tarnel Flasher");
    }
    // The window is still open, the log holds only its opening line and the first bytes are still
    // erased.
    EXPECT_TRUE(op.Exists(window));
    EXPECT_THAT(Activity(main), ElementsAre("Fill window opened."));
    EXPECT_EQ(Flash(0, 4), std::vector<std::uint8_t>(4, 0xFF));

    ASSERT_TRUE(CloseWithEscape(window));
    CloseProgram(main);
}

// A VRK8114 by its IDCODE (layout up to 0x100000) that answers with the VRK8124's part number
// at revision 0: flash version 0x10, so Connect sets 2 MiB of usable flash over the layout's
// 1 MiB. A fill that reaches past the layout's last block is refused as out of range.
TEST_F(FillTest, RangesPastTheLayoutAreRefusedAndChangeNothing) {
    // Sets the simulated board's IDCODE; the test's comment above explains which part it reports
    // and what usable size Connect sets.
    vrksim::BoardConfig board;
    board.idcode = 0x0801401D;
    vrksim::TheBoard().Reset(board);
    // Known bytes at 0x100000, the first address past the layout, show any stray erase or write
    // there.
    const std::vector<std::uint8_t> kept(16, 0x5A);
    ASSERT_TRUE(vrksim::TheBoard().WriteMemory(0x100000, kept));
    UseAlgorithms();
    const HWND main = Start();
    ASSERT_NE(main, kNoWindow);
    const HWND window = Open(main, IDC_MAIN_FILL, IDD_FILL);
    ASSERT_NE(window, kNoWindow);

    // One range wholly past the layout, one that straddles its end, and one that ends inside the 2
    // MiB usable size but past the layout: all three are refused.
    const std::pair<const char*, const char*> ranges[] = {
        {"100000", "10000F"}, {"FFFF8", "100007"}, {"80000", "1FFFFF"}};
    std::size_t shown = 0;
    for (const auto& [start, end] : ranges) {
        Fill(window, start, end, "12345678", false);
        // Each refused fill adds exactly one box, so the count to wait for grows by one per range.
        ASSERT_TRUE(op.WaitForBoxes(++shown)) << start << "-" << end;
    }
    ASSERT_TRUE(op.Sync(window));
    for (const auto& box : op.Boxes()) {
        EXPECT_EQ(box.text, "Invalid address range specified! Fill terminated!");
        EXPECT_EQ(box.owner, window);
    }
    EXPECT_TRUE(op.Exists(window));
    EXPECT_THAT(Activity(main), ElementsAre("Fill window opened."));
    // The marker bytes are intact and the bytes just below the layout end are still erased, so no
    // refused range touched flash.
    EXPECT_EQ(Flash(0x100000, 16), kept);
    EXPECT_EQ(Flash(0xFFFF0, 16), std::vector<std::uint8_t>(16, 0xFF));

    // Up to the layout's last byte the fill goes on.
    Fill(window, "FFFF8", "FFFFF", "12345678", false);
    // Three lines (filled, verify-less close and the earlier opening) plus Erase, Program and
    // Total.
    ASSERT_TRUE(WaitForEnd(main, window, 3 + 3));
    EXPECT_THAT(Flash(0xFFFF8, 8), ElementsAre(0x12, 0x34, 0x56, 0x78, 0x12, 0x34, 0x56, 0x78));
    // Filling up to 0xFFFFF still leaves the marker at 0x100000 untouched.
    EXPECT_EQ(Flash(0x100000, 16), kept);
    CloseProgram(main);
}

// The same range on a VRK8124, whose layout covers it: the fill crosses from high block 3 into
// high block 4.
TEST_F(FillTest, RangeAcrossTheVrk8114sLayoutEndFillsOnTheVrk8124) {
    UseAlgorithms();
    const HWND main = Start();
    ASSERT_NE(main, kNoWindow);
    const HWND window = Open(main, IDC_MAIN_FILL, IDD_FILL);
    ASSERT_NE(window, kNoWindow);
    // 0xFFFF8 is a multiple of four, so the sixteen bytes hold the value four whole times across
    // the block boundary.
    Fill(window, "FFFF8", "100007", "A1B2C3D4", true);
    ASSERT_TRUE(WaitForEnd(main, window, 4 + 4));
    EXPECT_THAT(Lines(main), ::testing::Contains("Verify passed on fill.")) << Describe(main);
    EXPECT_EQ(Flash(0xFFFF8, 16),
              (std::vector<std::uint8_t>{0xA1, 0xB2, 0xC3, 0xD4, 0xA1, 0xB2, 0xC3, 0xD4, 0xA1, 0xB2,
                                         0xC3, 0xD4, 0xA1, 0xB2, 0xC3, 0xD4}));
    EXPECT_TRUE(op.Boxes().empty());
    CloseProgram(main);
}

// On a fresh window Enter closes it without filling; once the End edit has had the focus Enter
// starts a fill instead.
TEST_F(FillTest, EnterClosesTheFreshWindowAndStartsAFillOnceAnEditHadTheFocus) {
    UseAlgorithms();
    const HWND main = Start();
    ASSERT_NE(main, kNoWindow);
    HWND window = Open(main, IDC_MAIN_FILL, IDD_FILL);
    ASSERT_NE(window, kNoWindow);
    ASSERT_TRUE(op.PressEnter(window));
    ASSERT_TRUE(op.WaitUntilGone(window));
    EXPECT_TRUE(op.Boxes().empty()) << Describe(main);

    window = Open(main, IDC_MAIN_FILL, IDD_FILL);
    ASSERT_NE(window, kNoWindow);
    // The fields are still empty, so the fill that follows reads start 0 and end 0 and gets the
    // not-greater box.
    ASSERT_TRUE(op.SetFocus(window, IDC_FILL_END));
    ASSERT_TRUE(op.PressEnter(window));
    // Empty fields: start 0 and end 0.
    ASSERT_TRUE(op.WaitForBoxes(1));
    EXPECT_EQ(op.Boxes()[0].text, "Error: 'End Address' is not greater than 'Start Address'.");
    EXPECT_TRUE(op.Exists(window));
    ASSERT_TRUE(CloseWithEscape(window));
    CloseProgram(main);
}

TEST_F(FillTest, KeysAreLoadedAtOpenAndWrittenAtClose) {
    // Key names match without regard to case and spacing, values are lowercased, an unknown verify
    // value leaves the box unchecked, and unrelated lines are kept.
    WriteFile(Path("userinfo.fla"),
              "FILL_START   ABC\r\nfill_verify maybe\r\nfill_end 10\r\nother line\r\n");
    UseAlgorithms();
    const HWND main = Start();
    ASSERT_NE(main, kNoWindow);
    HWND window = Open(main, IDC_MAIN_FILL, IDD_FILL);
    ASSERT_NE(window, kNoWindow);
    EXPECT_EQ(op.Text(window, IDC_FILL_START), "abc");
    EXPECT_EQ(op.Text(window, IDC_FILL_END), "10");
    EXPECT_EQ(op.Text(window, IDC_FILL_VALUE), "");
    EXPECT_FALSE(op.IsChecked(window, IDC_FILL_VERIFY));
    // Eight characters each, enough for a 32-bit hexadecimal value.
    for (int id : {IDC_FILL_START, IDC_FILL_END, IDC_FILL_VALUE})
        EXPECT_EQ(op.Limit(window, id), 8);

    ASSERT_TRUE(op.Type(window, IDC_FILL_VALUE, "55"));
    ASSERT_TRUE(op.Click(window, IDC_FILL_VERIFY));
    ASSERT_TRUE(CloseWithEscape(window));
    ASSERT_TRUE(op.Sync(main));
    // On close the unrelated line stays first, the cable line follows, and the fill keys are
    // written in a fixed order: verify, start, end, data.
    EXPECT_EQ(Settings(), "other line\r\nwiggler p&e\r\nfill_verify yes\r\nfill_start abc\r\n"
                          "fill_end 10\r\nfill_data 55\r\n");
    EXPECT_THAT(Activity(main), ElementsAre("Fill window opened.", "Fill window closed."));

    window = Open(main, IDC_MAIN_FILL, IDD_FILL);
    ASSERT_NE(window, kNoWindow);
    EXPECT_TRUE(op.IsChecked(window, IDC_FILL_VERIFY));
    EXPECT_EQ(op.Text(window, IDC_FILL_VALUE), "55");
    // An empty field has its key dropped from the settings at the next close.
    ASSERT_TRUE(op.Type(window, IDC_FILL_END, ""));
    ASSERT_TRUE(CloseWithEscape(window));
    ASSERT_TRUE(op.Sync(main));
    EXPECT_EQ(Settings(), "other line\r\nwiggler p&e\r\nfill_verify yes\r\nfill_start abc\r\n"
                          "fill_data 55\r\n");
    CloseProgram(main);
}

// Each case prepares a setup, an optional value for the test algorithms, the engine's box text
// (nullptr: no box) and the lines logged; "102" is decimal, so the unlisted code is logged as
// 0x00000066.
const FailureCase kFailures[] = {
    {"NoEraseAlgorithm",
     Setup::None,
     "",
     "Unable to download the erase algorithm s-record!",
     {"ERROR: Filled failed."}},
    {"NoProgramAlgorithm",
     Setup::EraseOnly,
     "",
     "Unable to download the program algorithm s-record!",
     {"ERROR: Filled failed."}},
    {"ProgramTimeout",
     Setup::NeverProgramming,
     "",
     "Time out on programming! Terminating.",
     {"ERROR: Fill timeout."},
     "Programming"},
    {"EraseTimeout",
     Setup::TestFolder,
     "never-exits",
     "ERROR: Timeout on erase! Terminating.",
     {"ERROR: Erase timeout."},
     "Erasing"},
    {"PartId",
     Setup::TestFolder,
     "16",
     "ERROR: Part ID not supported by this programmer.",
     {"ERROR: Part ID not supported by this programmer."}},
    {"HighVoltage",
     Setup::TestFolder,
     "0x300",
     "ERROR: High voltage operation in progress.",
     {"ERROR: High voltage operation in progress."}},
    {"Range",
     Setup::TestFolder,
     "0x200",
     "Range Error! Terminating.",
     {"ERROR: Invalid address range."}},
    {"Alignment",
     Setup::TestFolder,
     "0x100",
     "Alignment Error! Terminating.",
     {"ERROR: Invalid alignment."}},
    {"EraseFailed",
     Setup::TestFolder,
     "0x500",
     "ERROR: The erase operation was not successful.",
     {"ERROR: Erase failed."}},
    {"EraseFailsOnBoard",
     Setup::EraseFailsOnBoard,
     "",
     "ERROR: The erase operation was not successful.",
     {"ERROR: Erase failed."}},
    {"ProgramFailed",
     Setup::TestFolder,
     "0x400",
     "Program failed! Terminating.",
     {"ERROR: Fill failed."}},
    {"ProgramFailsOnBoard",
     Setup::ProgramFailsOnBoard,
     "",
     "Program failed! Terminating.",
     {"ERROR: Fill failed."}},
    // Codes the table does not list are failures too, never the success line.
    {"NoDebugAfterReset",
     Setup::TestFolder,
     "102",
     "ERROR: Could not re-enter debug mode after reset following erase.",
     {"ERROR: Could not re-enter debug mode after reset following erase.",
      "ERROR: Fill ended with result code 0x00000066."}},
    {"CodeWithoutMeaning",
     Setup::TestFolder,
     "0xABCD",
     nullptr,
     {"ERROR: Fill ended with result code 0x0000ABCD."}},
};

class FillFailureTest : public FillTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FillFailureTest, EngineBoxThenTheFixedLineNoVerifyAndTheWindowCloses) {
    const FailureCase& c = GetParam();
    PrepareFailure(c);
    // Installs the hurrying clock for the whole test so that the timeout cases need not wait in
    // real time.
    HurryingClock& clock = HurryingClock::Shared();
    const testsupport::ClockScope clockScope(&clock);
    const HWND main = Start();
    ASSERT_NE(main, kNoWindow);
    // Board faults are set only after Start, once the program is up.
    SetFailureFaults(c);
    const HWND window = Open(main, IDC_MAIN_FILL, IDD_FILL);
    ASSERT_NE(window, kNoWindow);
    // Verify is requested, yet no verify line is expected: a failed program step ends the fill
    // before it.
    Fill(window, "100", "1FF", "12345678", true);
    // Advances the clock for the cases that must time out.
    ASSERT_TRUE(LetTimeOut(c, clock));
    // Only the failure lines plus the opening and closing lines, with no timed phases.
    ASSERT_TRUE(WaitForEnd(main, window, c.lines.size() + 2));
    // Clears the board faults so that closing the program is not affected by them.
    vrksim::TheBoard().SetFaults(0);
    std::vector<std::string> expected = {"Fill window opened."};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    expected.push_back("Fill window closed.");
    EXPECT_THAT(Activity(main), ElementsAreArray(expected));
    EXPECT_TRUE(EngineBox(c));
    CloseProgram(main);
}

INSTANTIATE_TEST_SUITE_P(Results, FillFailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto& param) { return std::string(param.param.name); });

// The engine's box has no owner, so the window takes clicks while it is open; a second Fill
// click then starts nothing.
TEST_F(FillTest, AClickWhileTheFillRunsStartsNothing) {
    // The test algorithms answer with 0x400, the code that the failure table maps to "Program
    // failed".
    UseTestAlgorithms("0x400");
    const HWND main = Start();
    ASSERT_NE(main, kNoWindow);
    const HWND window = Open(main, IDC_MAIN_FILL, IDD_FILL);
    ASSERT_NE(window, kNoWindow);
    // Keeps the engine's box open so that the fill is still running when the second click arrives.
    op.HoldAnswers();
    Fill(window, "0", "F", "1", false);
    ASSERT_TRUE(op.WaitForBoxes(1));
    // The engine's box has no owner, so the window stays enabled and can take the click.
    ASSERT_TRUE(op.IsEnabled(window));
    ASSERT_TRUE(op.Click(window, IDC_FILL_FILL));
    ASSERT_TRUE(op.Sync(window));
    // Still one box: the second click started no fill.
    EXPECT_EQ(op.Boxes().size(), 1u) << Describe(main);
    op.HoldAnswers(false);
    // Exactly one answer was held, the engine's box.
    EXPECT_EQ(op.ReleaseHeld(), 1u);
    // Opening line, failure line and closing line; a failed fill logs no timed phases.
    ASSERT_TRUE(WaitForEnd(main, window, 3));
    EXPECT_THAT(Activity(main),
                ElementsAre("Fill window opened.", "ERROR: Fill failed.", "Fill window closed."));
    EXPECT_EQ(op.Boxes().size(), 1u) << Describe(main);
    CloseProgram(main);
}

} // namespace
} // namespace systemtest
