// The Blank Check window on the simulated board: all of the usable flash, a blank range and a
// range that is not blank (the first non-blank location as the board holds it), the input
// boxes that keep the window open, every result the window knows and one it does not, and
// its settings keys.
#include "engine/flashprogrammer.h"
#include "platform/clock.h"
#include "tests/support/clock_scope.h"
#include "tests/system/window_fixture.h"

#include <gmock/gmock.h>

namespace systemtest {
namespace {

using ::testing::ElementsAre;

class BlankCheckWindowTest : public CableTest {
protected:
    // Runs a blank check with the window's fields as given; returns the lines once it is gone.
    std::vector<std::string> BlankCheck(HWND main, bool all, const std::string& start,
                                        const std::string& size) {
        // Open returns kNoWindow when it fails. gtest allows ASSERT only in functions that return
        // void, so EXPECT is used here and the helper still returns the lines for the caller to
        // match.
        const HWND window = Open(main, IDC_MAIN_BLANK_CHECK, IDD_BLANK_CHECK);
        EXPECT_NE(window, kNoWindow);
        // Click toggles the check box, so it is clicked only when its state differs from the one
        // wanted. The settings may have left it either way.
        if (op.IsChecked(window, IDC_BLANK_ALL) != all) {
            EXPECT_TRUE(op.Click(window, IDC_BLANK_ALL));
        }
        // Both fields are typed even when all is checked, so no value left from the settings stays
        // in them.
        EXPECT_TRUE(op.Type(window, IDC_BLANK_START, start));
        EXPECT_TRUE(op.Type(window, IDC_BLANK_SIZE, size));
        // A check that ran closes the window. Sync then lets the main window handle what was
        // posted to it, so Activity sees the result line.
        EXPECT_TRUE(ClickAndWaitGone(window, IDC_BLANK_CHECK));
        EXPECT_TRUE(op.Sync(main));
        // Activity holds every line since the program started, not only this run's. A second call
        // therefore returns the first call's lines too.
        return Activity(main);
    }
};

TEST_P(BlankCheckWindowTest, AllOfTheUsableFlashIsBlankAfterAReset) {
    // The real algorithms run on the simulated board, so the result comes from the board's flash
    // and not from a scripted code.
    UseRealAlgorithms();
    const HWND main = StartOnCable();
    ASSERT_NE(main, kNoWindow);
    // The fields do not matter when all is checked.
    EXPECT_THAT(BlankCheck(main, true, "zz", ""),
                ElementsAre("Blank check window opened.",
                            "The address range specified, 0x0 to 0x200000, is blank.",
                            "Blank check window closed."));
    // A blank range gives only its line and no box.
    EXPECT_TRUE(op.Boxes().empty());
    CloseProgram(main);
}

TEST_P(BlankCheckWindowTest, ABlankRangeAndARangeWithTheFirstNonBlankLocation) {
    UseRealAlgorithms();
    // One programmed doubleword whose first word is still erased.
    LoadBoardBytes(0x1238, {0xFF, 0xFF, 0xFF, 0xFF, 0x12, 0x34, 0x56, 0x78});
    // This zero byte lies inside the second range but after 0x1238, so the first non-blank
    // location reported stays 0x1238.
    LoadBoardBytes(0x1F00, {0x00});
    const HWND main = StartOnCable();
    ASSERT_NE(main, kNoWindow);

    // Size 0x238 from 0x1000 ends at 0x1238, where the programmed doubleword starts, so this range
    // is blank. Its lines come back with the next call's.
    BlankCheck(main, false, "1000", "238");
    // The address reported is the doubleword's start, 0x1238, and not 0x123C where the programmed
    // bytes begin. The data shows all eight bytes in board order, the erased first word included.
    EXPECT_THAT(
        BlankCheck(main, false, "0x1000", "1000"),
        ElementsAre("Blank check window opened.",
                    "The address range specified, 0x1000 to 0x1238, is blank.",
                    "Blank check window closed.", "Blank check window opened.",
                    "The address range specified, 0x1000 to 0x2000, is not blank.",
                    "First non-blank location:", "Address 0x1238 with data 0xFFFFFFFF12345678.",
                    "Blank check window closed."));
    EXPECT_TRUE(op.Boxes().empty());
    CloseProgram(main);
}

// CableName gives each instance its cable's name as the test suffix.
INSTANTIATE_TEST_SUITE_P(Cables, BlankCheckWindowTest, ::testing::ValuesIn(kCables), CableName);

// ---- On the default cable ----

TEST_F(WindowTest, BlankCheckInputErrorsShowTheirBoxAndKeepTheWindowOpen) {
    UseRealAlgorithms();
    const HWND main = Start(IDC_CONFIG_PE_PARALLEL);
    ASSERT_NE(main, kNoWindow);
    const HWND window = Open(main, IDC_MAIN_BLANK_CHECK, IDD_BLANK_CHECK);
    ASSERT_NE(window, kNoWindow);
    // Eight characters fit any 32-bit address or size in hex without a 0x prefix.
    EXPECT_EQ(op.Limit(window, IDC_BLANK_START), 8);
    EXPECT_EQ(op.Limit(window, IDC_BLANK_SIZE), 8);

    struct Input {
        const char* start;
        const char* size;
        const char* box;
    };
    // Each row must raise exactly one box, because the loop waits for one more box per row.
    const Input inputs[] = {
        {"1000", "", "Please choose a size not equal to zero."},
        {"1000", "0", "Please choose a size not equal to zero."},
        {"1000", "zz", "Please choose a size not equal to zero."},
        {"1ffff8", "10", "Invalid address range."},
        // start + size - 1 wraps to 0xF: judged as the range 0xFFFFFFF0..0xF.
        {"fffffff0", "20", "Invalid address range."},
    };
    // WaitForBoxes waits for a total count and not for a new box, so the running total is kept
    // here.
    std::size_t shown = 0;
    for (const Input& input : inputs) {
        ASSERT_TRUE(op.Type(window, IDC_BLANK_START, input.start));
        ASSERT_TRUE(op.Type(window, IDC_BLANK_SIZE, input.size));
        ASSERT_TRUE(op.Click(window, IDC_BLANK_CHECK));
        ASSERT_TRUE(op.WaitForBoxes(++shown));
        // A box owned by the window disables it. Waiting until the window is enabled again makes
        // sure the box is gone before the next row is typed.
        ASSERT_TRUE(WaitEnabled(window));
        const auto box = op.Boxes().back();
        EXPECT_EQ(box.text, input.box) << input.start << " " << input.size;
        // These boxes belong to the Blank Check window, unlike the erase window's input boxes,
        // which have no owner.
        EXPECT_EQ(box.owner, window);
        EXPECT_EQ(box.type, platform::MB_OK | platform::MB_ICONWARNING);
        EXPECT_TRUE(op.Exists(window));
    }
    // Refused input logs nothing, because no check was started.
    EXPECT_THAT(Activity(main), ElementsAre("Blank check window opened."));
    ASSERT_TRUE(op.PressEscape(window));
    ASSERT_TRUE(op.WaitUntilGone(window));
    // The fields are saved as they stand, values that failed the checks included.
    EXPECT_EQ(Settings(), "wiggler p&e\r\nblank_check_all no\r\nblank_check_start fffffff0\r\n"
                          "blank_check_size 20\r\n");
    CloseProgram(main);
}

TEST_F(WindowTest, BlankCheckTimeOutShowsItsBoxAndLine) {
    // The never-exits test algorithm keeps running, so only the time limit can end the check.
    UseTestAlgorithms("never-exits");
    const HWND main = Start(IDC_CONFIG_PE_PARALLEL);
    ASSERT_NE(main, kNoWindow);
    const HWND window = Open(main, IDC_MAIN_BLANK_CHECK, IDD_BLANK_CHECK);
    ASSERT_NE(window, kNoWindow);
    // This clock moves only when the wait below advances it.
    platform::ManualClock clock;
    testsupport::ClockScope scope(&clock);
    ASSERT_TRUE(op.Click(window, IDC_BLANK_ALL));
    ASSERT_TRUE(op.Click(window, IDC_BLANK_CHECK));
    // The 20 s limit passes while the algorithm loops.
    ASSERT_TRUE(op.WaitUntil([&] {
        // Each poll advances the clock by 1000. The polls go on until the window is gone, however
        // many the limit needs.
        clock.Advance(1000);
        return !op.Exists(window);
    }));
    ASSERT_TRUE(op.Sync(main));
    const auto boxes = op.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "ERROR: Timeout on blank check.");
    // The time-out box is owned by the Blank Check window that was open when it was raised.
    EXPECT_EQ(boxes[0].owner, window);
    EXPECT_THAT(Activity(main),
                ElementsAre("Blank check window opened.", "ERROR: Timeout on blank check.",
                            "Blank check window closed."));
    CloseProgram(main);
}

// Each row gives where the algorithms come from, the range typed, and the box and activity line
// expected.
struct BlankResultCase {
    const char* name;
    const char* folder; // test algorithm folder; "real": the built algorithms; "": none
    const char* start;
    const char* size;
    const char* box; // nullptr: none
    const char* line;
};

// gtest prints a parameter through PrintTo, so a failing row is shown by its name and not as raw
// bytes.
void PrintTo(const BlankResultCase& c, std::ostream* out) {
    *out << c.name;
}

// Only the download failure expects a box of its own. Every other row logs its line without a box.
constexpr BlankResultCase kBlankResults[] = {
    {"DownloadFailure", "", "0", "8", "ERROR: Blank check algorithm download failure.",
     "ERROR: Blank check algorithm download failure."},
    {"Misaligned", "real", "1004", "8", nullptr,
     "ERROR: The address or size was not aligned properly."},
    {"RangeError", "0x200", "0", "8", nullptr, "ERROR: Address range error."},
    // A code the table does not list (a lost link among them) is still a failure.
    {"UnknownCode", "0xABCD", "0", "8", nullptr,
     "ERROR: Blank check ended with result code 0x0000ABCD."},
    {"EraseCode", "0x500", "0", "8", nullptr,
     "ERROR: Blank check ended with result code 0x00000500."},
};

class BlankResultTest : public WindowTest, public ::testing::WithParamInterface<BlankResultCase> {};

TEST_P(BlankResultTest, ResultGivesItsBoxAndLine) {
    const BlankResultCase& c = GetParam();
    // "real" loads the built algorithms. Any other non-empty text names a test algorithm folder.
    // An empty folder loads none, so the download fails.
    if (std::string(c.folder) == "real")
        UseRealAlgorithms();
    else if (*c.folder != '\0')
        UseTestAlgorithms(c.folder);
    const HWND main = Start(IDC_CONFIG_PE_PARALLEL);
    ASSERT_NE(main, kNoWindow);
    const HWND window = Open(main, IDC_MAIN_BLANK_CHECK, IDD_BLANK_CHECK);
    ASSERT_NE(window, kNoWindow);
    ASSERT_TRUE(op.Type(window, IDC_BLANK_START, c.start));
    ASSERT_TRUE(op.Type(window, IDC_BLANK_SIZE, c.size));
    ASSERT_TRUE(op.Click(window, IDC_BLANK_CHECK));
    ASSERT_TRUE(op.WaitUntilGone(window));
    ASSERT_TRUE(op.Sync(main));

    const auto boxes = op.Boxes();
    std::size_t next = 0;
    if (*c.folder == '\0') { // the reader's own box about the missing file comes first
        ASSERT_FALSE(boxes.empty());
        EXPECT_THAT(boxes[0].text, ::testing::StartsWith("Error opening s-record file: '"));
        next = 1;
    }
    if (c.box != nullptr) {
        // Exactly one box must follow the reader's box, and it must be owned by the window.
        ASSERT_EQ(boxes.size(), next + 1);
        EXPECT_EQ(boxes[next].text, c.box);
        EXPECT_EQ(boxes[next].owner, window);
    } else {
        // No box may appear besides the reader's.
        EXPECT_EQ(boxes.size(), next);
    }
    EXPECT_THAT(Activity(main),
                ElementsAre("Blank check window opened.", c.line, "Blank check window closed."));
    CloseProgram(main);
}

// The name field becomes the test name, so names must stay unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Results, BlankResultTest, ::testing::ValuesIn(kBlankResults),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(WindowTest, BlankCheckKeysAreSavedOnCloseAndLoadedAtTheNextOpen) {
    // "YES" in capitals counts as checked. The start key is absent, so the start field opens
    // empty.
    WriteFile(Path("userinfo.fla"), "blank_check_all YES\r\nblank_check_size 10\r\n");
    const HWND main = Start(0);
    ASSERT_NE(main, kNoWindow);
    HWND window = Open(main, IDC_MAIN_BLANK_CHECK, IDD_BLANK_CHECK);
    ASSERT_NE(window, kNoWindow);
    EXPECT_TRUE(op.IsChecked(window, IDC_BLANK_ALL));
    EXPECT_EQ(op.Text(window, IDC_BLANK_START), "");
    EXPECT_EQ(op.Text(window, IDC_BLANK_SIZE), "10");
    // Unchecking all makes the typed range the one that is saved with the window's state.
    ASSERT_TRUE(op.Click(window, IDC_BLANK_ALL));
    ASSERT_TRUE(op.Type(window, IDC_BLANK_START, "2000"));
    ASSERT_TRUE(op.Type(window, IDC_BLANK_SIZE, ""));
    // OK closes the window without a check and still saves the fields.
    ASSERT_TRUE(ClickAndWaitGone(window, IDOK));
    // The empty size writes no blank_check_size key, and all is saved as a lower-case "no".
    EXPECT_EQ(Settings(), "wiggler p&e\r\nblank_check_all no\r\nblank_check_start 2000\r\n");

    // Reopening reads back what was saved: with no size key, the size field opens empty.
    window = Open(main, IDC_MAIN_BLANK_CHECK, IDD_BLANK_CHECK);
    ASSERT_NE(window, kNoWindow);
    EXPECT_FALSE(op.IsChecked(window, IDC_BLANK_ALL));
    EXPECT_EQ(op.Text(window, IDC_BLANK_START), "2000");
    EXPECT_EQ(op.Text(window, IDC_BLANK_SIZE), "");
    ASSERT_TRUE(op.PressEscape(window));
    ASSERT_TRUE(op.WaitUntilGone(window));
    EXPECT_THAT(Activity(main),
                ElementsAre("Blank check window opened.", "Blank check window closed.",
                            "Blank check window opened.", "Blank check window closed."));
    CloseProgram(main);
}

} // namespace
} // namespace systemtest
