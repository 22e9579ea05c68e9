// The Erase window on the simulated board: erase all and a range on a contiguous part and on
// a remapped one (the block masks the erase algorithm received, the flash the board holds
// afterwards, the lines), ranges past the layout's last block refused where Connect set more
// usable flash than the layout has, the input boxes that keep the window open, the erase
// time-out, every failure result the window knows and one it does not, and its settings keys.
#include "engine/flashprogrammer.h"
#include "engine/progress.h"
#include "platform/clock.h"
#include "tests/support/clock_scope.h"
#include "tests/system/window_fixture.h"

#include <algorithm>
#include <cstddef>
#include <gmock/gmock.h>
#include <iterator>
#include <utility>

namespace systemtest {
namespace {

using ::testing::ElementsAre;

// These are block starts on the board. The number in each name is the block's bit in its bank's
// mask, as the masks below bear out: kLowBlock2 and kLowBlock5 give bits 2 and 5 of 0x3C.
constexpr std::uint32_t kLowBlock0 = 0x0;
constexpr std::uint32_t kLowBlock2 = 0x10000;
constexpr std::uint32_t kLowBlock5 = 0x30000;
constexpr std::uint32_t kMidBlock0 = 0x40000;
constexpr std::uint32_t kMidBlock1 = 0x60000;
constexpr std::uint32_t kHighBlock0 = 0x80000;
constexpr std::uint32_t kHighBlock2 = 0xC0000;
constexpr std::uint32_t kHighBlock9 = 0x1A0000;
constexpr std::uint32_t kHighBlock11 = 0x1E0000;
// The shadow row is in no mask, and erase all keeps it, as the first test checks.
constexpr std::uint32_t kShadowRow = 0xFFFC00;
// This many bytes are marked and probed at each block start. A block counts as erased when these
// bytes are 0xFF; the rest of the block is not looked at.
constexpr std::size_t kProbe = 64;

// The parameter words the erase algorithm was started with: low, mid and high mask, 0.
std::vector<std::uint32_t> EraseParameters() {
    // The four words lie 4 bytes apart from ALGORITHM_PARAMETERS. They read as zero when the
    // engine was never started in the test.
    std::vector<std::uint32_t> words;
    for (std::uint32_t i = 0; i < 4; ++i)
        words.push_back(vrksim::testing::ReadWord(ALGORITHM_PARAMETERS + 4 * i));
    return words;
}

bool Erased(std::uint32_t address) {
    const auto bytes = BoardBytes(address, kProbe);
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0xFF; });
}

// Writes a pattern at the start of each block that a test looks at.
void MarkBlocks(std::initializer_list<std::uint32_t> addresses) {
    // The pattern is made from each address, and the checks compare it byte for byte.
    for (std::uint32_t address : addresses)
        LoadBoardBytes(address, Pattern(address, kProbe));
}

// The per-cable fixture below and the default-cable tests that need this helper share it.
class EraseTest : public WindowTest {
protected:
    // Erases with the window as the operator leaves it (erase all checked or not, range texts)
    // and returns the lines once the window is gone.
    std::vector<std::string> Erase(HWND main, bool all, const std::string& start = {},
                                   const std::string& end = {}) {
        const HWND window = Open(main, IDC_MAIN_ERASE_FLASH, IDD_ERASE);
        EXPECT_NE(window, kNoWindow);
        // Click toggles erase all, so it is clicked only when the state must change.
        if (op.IsChecked(window, IDC_ERASE_ALL) != all) {
            EXPECT_TRUE(op.Click(window, IDC_ERASE_ALL));
        }
        // Both fields are typed in every case, so no value loaded from the settings is left in
        // them.
        EXPECT_TRUE(op.Type(window, IDC_ERASE_START, start));
        EXPECT_TRUE(op.Type(window, IDC_ERASE_END, end));
        EXPECT_TRUE(ClickAndWaitGone(window, IDC_ERASE_ERASE));
        EXPECT_TRUE(op.Sync(main));
        // The lines are cumulative over the whole program run, not only this erase.
        return Activity(main);
    }
};

class EraseWindowTest : public EraseTest, public ::testing::WithParamInterface<CableCase> {
protected:
    // Each instance starts the program with its cable's radio button chosen.
    HWND StartOnCable() { return Start(GetParam().radio); }
};

TEST_P(EraseWindowTest, EraseAllOnAContiguousPartErasesEveryBlockButTheShadowRow) {
    UseRealAlgorithms();
    // Blocks from all three masks and the shadow row are marked, so both what is erased and what
    // is kept can be seen.
    MarkBlocks({kLowBlock0, kLowBlock5, kMidBlock1, kHighBlock0, kHighBlock11, kShadowRow});
    const HWND main = StartOnCable();
    ASSERT_NE(main, kNoWindow);

    // The range fields do not matter when erase all is checked, even when they hold text that is
    // not hex.
    Erase(main, true, "zz", "");
    // A success ends with a time line. ActivityWith is given that line's opening words, and
    // WithoutTimes drops it so the three fixed lines can be matched.
    const auto lines = ActivityWith(main, "Erase performed in ");
    EXPECT_THAT(WithoutTimes(lines), ElementsAre("Erase window opened.", "Erased all of the flash.",
                                                 "Erase window closed."));
    // 0x3F sets six low bits, 0x3 two mid bits and 0xFFF twelve high bits, which is every block
    // but the shadow row. The fourth word stays 0.
    EXPECT_THAT(EraseParameters(), ElementsAre(0x3Fu, 0x3u, 0xFFFu, 0u));
    for (std::uint32_t block : {kLowBlock0, kLowBlock5, kMidBlock1, kHighBlock0, kHighBlock11})
        EXPECT_TRUE(Erased(block)) << std::hex << block;
    EXPECT_EQ(BoardBytes(kShadowRow, kProbe), Pattern(kShadowRow, kProbe));
    EXPECT_TRUE(op.Boxes().empty());
    CloseProgram(main);
}

TEST_P(EraseWindowTest, RangeErasesTheBlocksItTouches) {
    UseRealAlgorithms();
    MarkBlocks({kLowBlock0, kLowBlock2, kLowBlock5, kMidBlock0});
    const HWND main = StartOnCable();
    ASSERT_NE(main, kNoWindow);

    // A start without a 0x prefix and an end with one are both read as hex.
    Erase(main, false, "10000", "0x3FFFF");
    const auto lines = ActivityWith(main, "Erase performed in ");
    EXPECT_THAT(WithoutTimes(lines),
                ElementsAre("Erase window opened.",
                            "Erased all blocks in range: 0x00010000 to 0x0003FFFF.",
                            "Erase window closed."));
    // The range 0x10000 to 0x3FFFF touches low blocks 2 to 5, so 0x4 + 0x8 + 0x10 + 0x20 = 0x3C.
    EXPECT_THAT(EraseParameters(), ElementsAre(0x3Cu, 0u, 0u, 0u));
    EXPECT_TRUE(Erased(kLowBlock2));
    EXPECT_TRUE(Erased(kLowBlock5));
    // Low block 0 and mid block 0 lie outside the range and keep their pattern.
    EXPECT_FALSE(Erased(kLowBlock0));
    EXPECT_FALSE(Erased(kMidBlock0));
    CloseProgram(main);
}

// A first-version part whose keyword maps four working blocks: mid block 0 and high blocks 0,
// 2 and 9 (keyword bits 13, 11, 9 and 2). Erase all leaves the low blocks alone.
vrksim::BoardConfig RemappedPart() {
    vrksim::BoardConfig config;
    config.revision = 1;
    config.shadowKeyword = 0x5AC02A04;
    return config;
}

TEST_P(EraseWindowTest, EraseAllOnARemappedPartErasesTheWorkingBlocksOnly) {
    // The board is chosen before the program starts, so the remapped part is the one it connects
    // to.
    UseBoard(RemappedPart());
    UseRealAlgorithms();
    MarkBlocks(
        {kLowBlock0, kMidBlock0, kMidBlock1, kHighBlock0, kHighBlock2, kHighBlock9, kHighBlock11});
    const HWND main = StartOnCable();
    ASSERT_NE(main, kNoWindow);

    // The fields are left as they are, because erase all does not read them.
    Erase(main, true);
    EXPECT_THAT(
        WithoutTimes(ActivityWith(main, "Erase performed in ")),
        ElementsAre("Erase window opened.", "Erased all of the flash.", "Erase window closed."));
    // Only the working blocks are selected: bit 0 of the mid mask for mid block 0, and bits 0, 2
    // and 9 of the high mask, 0x1 + 0x4 + 0x200 = 0x205.
    EXPECT_THAT(EraseParameters(), ElementsAre(0u, 0x1u, 0x205u, 0u));
    for (std::uint32_t block : {kMidBlock0, kHighBlock0, kHighBlock2, kHighBlock9})
        EXPECT_TRUE(Erased(block)) << std::hex << block;
    // These blocks are not working blocks on this part and keep their data.
    for (std::uint32_t block : {kLowBlock0, kMidBlock1, kHighBlock11})
        EXPECT_FALSE(Erased(block)) << std::hex << block;
    CloseProgram(main);
}

TEST_P(EraseWindowTest, RangeOnARemappedPartErasesThePhysicalBlockBehindIt) {
    UseBoard(RemappedPart());
    UseRealAlgorithms();
    MarkBlocks({kLowBlock0, kMidBlock0, kHighBlock0, kHighBlock2});
    const HWND main = StartOnCable();
    ASSERT_NE(main, kNoWindow);

    // The third and fourth working pages: the second mapped block, high block 0.
    Erase(main, false, "20000", "2ffff");
    EXPECT_THAT(WithoutTimes(ActivityWith(main, "Erase performed in ")),
                ElementsAre("Erase window opened.",
                            "Erased all blocks in range: 0x00020000 to 0x0002FFFF.",
                            "Erase window closed."));
    // The range maps to high block 0, so only bit 0 of the high mask is set. No bit is set in the
    // low or mid mask, although the addresses are low.
    EXPECT_THAT(EraseParameters(), ElementsAre(0u, 0u, 0x1u, 0u));
    EXPECT_TRUE(Erased(kHighBlock0));
    for (std::uint32_t block : {kLowBlock0, kMidBlock0, kHighBlock2})
        EXPECT_FALSE(Erased(block)) << std::hex << block;
    CloseProgram(main);
}

INSTANTIATE_TEST_SUITE_P(Cables, EraseWindowTest, ::testing::ValuesIn(kCables), CableName);

// ---- On the default cable ----

TEST_F(WindowTest, EraseInputErrorsShowTheirBoxAndKeepTheWindowOpen) {
    UseRealAlgorithms();
    const HWND main = Start(IDC_CONFIG_PE_PARALLEL);
    ASSERT_NE(main, kNoWindow);
    const HWND window = Open(main, IDC_MAIN_ERASE_FLASH, IDD_ERASE);
    ASSERT_NE(window, kNoWindow);
    // Eight characters fit any 32-bit address in hex without a prefix.
    EXPECT_EQ(op.Limit(window, IDC_ERASE_START), 8);
    EXPECT_EQ(op.Limit(window, IDC_ERASE_END), 8);
    // Erase all starts unchecked here, so the typed range is what gets checked.
    EXPECT_FALSE(op.IsChecked(window, IDC_ERASE_ALL));

    ASSERT_TRUE(op.Type(window, IDC_ERASE_START, "2000"));
    // End 0x1FFF is below start 0x2000, which raises the first box.
    ASSERT_TRUE(op.Type(window, IDC_ERASE_END, "1fff"));
    ASSERT_TRUE(op.Click(window, IDC_ERASE_ERASE));
    ASSERT_TRUE(op.WaitForBoxes(1));
    // Only the end changes. 0x200000 lies past the usable flash, which ends just below it, and
    // that raises the second box.
    ASSERT_TRUE(op.Type(window, IDC_ERASE_END, "200000"));
    ASSERT_TRUE(op.Click(window, IDC_ERASE_ERASE));
    ASSERT_TRUE(op.WaitForBoxes(2));
    // The window stays open, so it is the one synced before the boxes are read.
    ASSERT_TRUE(op.Sync(window));

    const auto boxes = op.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "End address is lower than start address.");
    EXPECT_EQ(boxes[1].text, "Invalid address range.");
    for (const auto& box : boxes) {
        // Erase input boxes have no owner window, unlike the Blank Check window's boxes.
        EXPECT_EQ(box.owner, kNoWindow);
        EXPECT_EQ(box.type, platform::MB_OK | platform::MB_ICONWARNING);
    }
    EXPECT_TRUE(op.Exists(window));
    EXPECT_THAT(EraseParameters(), ElementsAre(0u, 0u, 0u, 0u)); // the engine was not called
    EXPECT_THAT(Activity(main), ElementsAre("Erase window opened."));

    // Enter now erases: the address edits made Erase the default button. Start equal to end is
    // one block.
    EXPECT_EQ(op.DefaultId(window), IDC_ERASE_ERASE);
    ASSERT_TRUE(op.Type(window, IDC_ERASE_END, "2000"));
    ASSERT_TRUE(op.PressEnter(window));
    ASSERT_TRUE(op.WaitUntilGone(window));
    EXPECT_THAT(WithoutTimes(ActivityWith(main, "Erase performed in ")),
                ElementsAre("Erase window opened.",
                            "Erased all blocks in range: 0x00002000 to 0x00002000.",
                            "Erase window closed."));
    // 0x2000 lies in the block of bit 0 of the low mask, so a range of one address erases that
    // whole block.
    EXPECT_THAT(EraseParameters(), ElementsAre(0x1u, 0u, 0u, 0u));
    CloseProgram(main);
}

// ---- Ranges past the layout ----

constexpr std::uint32_t kHighBlock3 = 0xE0000;
constexpr std::uint32_t kHighBlock4 = 0x100000;

// A VRK8114 by its IDCODE (layout up to 0x100000) that answers with the VRK8124's part number
// at revision 0: flash version 0x10, so Connect sets 2 MiB of usable flash. The board holds the
// VRK8124's 2 MiB.
vrksim::BoardConfig Vrk8114LayoutOver2MiB() {
    vrksim::BoardConfig config;
    config.idcode = 0x0801401D;
    return config;
}

TEST_F(EraseTest, RangesPastTheLayoutAreRefusedAndEraseNothing) {
    UseBoard(Vrk8114LayoutOver2MiB());
    UseRealAlgorithms();
    // Blocks below, at and above the layout's end at 0x100000 are marked, so any change to them
    // would show.
    MarkBlocks({kHighBlock0, kHighBlock3, kHighBlock4, kHighBlock11});
    const HWND main = Start(IDC_CONFIG_PE_PARALLEL);
    ASSERT_NE(main, kNoWindow);
    const HWND window = Open(main, IDC_MAIN_ERASE_FLASH, IDD_ERASE);
    ASSERT_NE(window, kNoWindow);

    // The first range lies wholly past the layout. The second starts inside it and ends past it.
    // The third straddles its end by eight bytes. Each is refused.
    const std::pair<const char*, const char*> ranges[] = {
        {"100000", "1fffff"}, {"80000", "1fffff"}, {"ffff8", "100007"}};
    std::size_t shown = 0;
    // Each refused range adds exactly one box, and the window stays open for the next one.
    for (const auto& [start, end] : ranges) {
        ASSERT_TRUE(op.Type(window, IDC_ERASE_START, start));
        ASSERT_TRUE(op.Type(window, IDC_ERASE_END, end));
        ASSERT_TRUE(op.Click(window, IDC_ERASE_ERASE));
        ASSERT_TRUE(op.WaitForBoxes(++shown)) << start << "-" << end;
    }
    ASSERT_TRUE(op.Sync(window));
    for (const auto& box : op.Boxes())
        EXPECT_EQ(box.text, "Invalid address range.");
    EXPECT_TRUE(op.Exists(window));
    EXPECT_THAT(EraseParameters(), ElementsAre(0u, 0u, 0u, 0u)); // the engine was not called
    EXPECT_THAT(Activity(main), ElementsAre("Erase window opened."));
    for (std::uint32_t block : {kHighBlock0, kHighBlock3, kHighBlock4, kHighBlock11})
        EXPECT_EQ(BoardBytes(block, kProbe), Pattern(block, kProbe)) << std::hex << block;

    // The layout's own high blocks still erase.
    ASSERT_TRUE(op.Type(window, IDC_ERASE_START, "80000"));
    ASSERT_TRUE(op.Type(window, IDC_ERASE_END, "fffff"));
    // This range ends at the layout's last byte, 0xFFFFF, so it is accepted.
    ASSERT_TRUE(ClickAndWaitGone(window, IDC_ERASE_ERASE));
    EXPECT_THAT(WithoutTimes(ActivityWith(main, "Erase performed in ")),
                ElementsAre("Erase window opened.",
                            "Erased all blocks in range: 0x00080000 to 0x000FFFFF.",
                            "Erase window closed."));
    // The range selects high blocks 0 to 3, bits 0 to 3. kHighBlock4 at 0x100000 lies past the
    // range and keeps its data.
    EXPECT_THAT(EraseParameters(), ElementsAre(0u, 0u, 0xFu, 0u));
    EXPECT_TRUE(Erased(kHighBlock0));
    EXPECT_TRUE(Erased(kHighBlock3));
    EXPECT_FALSE(Erased(kHighBlock4));
    EXPECT_FALSE(Erased(kHighBlock11));
    CloseProgram(main);
}

// Erase all selects every block of the layout; the usable flash above it is no block of the
// layout and keeps its data.
TEST_F(EraseTest, EraseAllPastTheLayoutErasesTheLayoutsBlocks) {
    UseBoard(Vrk8114LayoutOver2MiB());
    UseRealAlgorithms();
    MarkBlocks({kLowBlock0, kMidBlock1, kHighBlock3, kHighBlock4, kHighBlock11});
    const HWND main = Start(IDC_CONFIG_PE_PARALLEL);
    ASSERT_NE(main, kNoWindow);

    Erase(main, true);
    EXPECT_THAT(
        WithoutTimes(ActivityWith(main, "Erase performed in ")),
        ElementsAre("Erase window opened.", "Erased all of the flash.", "Erase window closed."));
    // Erase all gives the high mask 0xF here, against 0xFFF on the VRK8124 layout, so the usable
    // flash from 0x100000 up keeps its data.
    EXPECT_THAT(EraseParameters(), ElementsAre(0x3Fu, 0x3u, 0xFu, 0u));
    for (std::uint32_t block : {kLowBlock0, kMidBlock1, kHighBlock3})
        EXPECT_TRUE(Erased(block)) << std::hex << block;
    for (std::uint32_t block : {kHighBlock4, kHighBlock11})
        EXPECT_FALSE(Erased(block)) << std::hex << block;
    CloseProgram(main);
}

// The same ranges on a VRK8124, whose layout covers them.
TEST_F(EraseTest, RangesUpToTheVrk8124sLastBlockErase) {
    UseRealAlgorithms();
    struct Case {
        const char* start;
        const char* end;
        const char* line;
        std::uint32_t high;
    };
    const Case cases[] = {
        {"100000", "1fffff", "Erased all blocks in range: 0x00100000 to 0x001FFFFF.", 0xFF0},
        {"80000", "1fffff", "Erased all blocks in range: 0x00080000 to 0x001FFFFF.", 0xFFF}};
    const HWND main = Start(IDC_CONFIG_PE_PARALLEL);
    ASSERT_NE(main, kNoWindow);
    // Both cases share one program run. The blocks are marked again each time because the first
    // erase wiped the marks.
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.start);
        MarkBlocks({kHighBlock0, kHighBlock3, kHighBlock4, kHighBlock11});
        Erase(main, false, c.start, c.end);
        // Each erase ends its window; its time line comes from the progress thread.
        ASSERT_TRUE(op.WaitUntil([&] {
            const auto lines = Activity(main);
            // This waits for the (k+1)-th time line, which is posted after the window is gone.
            // Only then does the next erase start and the mask get read.
            return std::count_if(lines.begin(), lines.end(), IsTimeLine) == std::ptrdiff_t(k + 1);
        }));
        // Once the times are dropped, each erase adds three lines: opened, result and closed.
        // Erase k's result is therefore at 3k+1: index 1 for the first erase, 4 for the second.
        EXPECT_EQ(WithoutTimes(Activity(main)).at(3 * k + 1), c.line);
        EXPECT_THAT(EraseParameters(), ElementsAre(0u, 0u, c.high, 0u));
        EXPECT_TRUE(Erased(kHighBlock4));
        EXPECT_TRUE(Erased(kHighBlock11));
        // 0xFF0 leaves bits 0 to 3 clear, so high blocks 0 and 3 keep their data for the range
        // from 0x100000. 0xFFF sets those bits, so they are erased for the range from 0x80000.
        EXPECT_EQ(Erased(kHighBlock0), (c.high & 0x1u) != 0);
        EXPECT_EQ(Erased(kHighBlock3), (c.high & 0x8u) != 0);
    }
    EXPECT_TRUE(op.Boxes().empty());
    CloseProgram(main);
}

TEST_F(WindowTest, EraseTimeOutShowsTheEngineBoxThenTheLine) {
    // The never-exits algorithm keeps running until the erase time-out ends it.
    UseTestAlgorithms("never-exits");
    const HWND main = Start(IDC_CONFIG_PE_PARALLEL);
    ASSERT_NE(main, kNoWindow);
    const HWND window = Open(main, IDC_MAIN_ERASE_FLASH, IDD_ERASE);
    ASSERT_NE(window, kNoWindow);
    platform::ManualClock clock; // the progress thread's waits move it: 600 s pass at once
    testsupport::ClockScope scope(&clock);
    ASSERT_TRUE(op.Click(window, IDC_ERASE_ALL));
    ASSERT_TRUE(ClickAndWaitGone(window, IDC_ERASE_ERASE));
    ASSERT_TRUE(op.Sync(main));
    const auto boxes = op.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    // The box text ends in "Terminating!" while the activity line is shorter. Both are checked as
    // written.
    EXPECT_EQ(boxes[0].text, "ERROR: Timeout on erase! Terminating.");
    // The engine's time-out box has no owner window.
    EXPECT_EQ(boxes[0].owner, kNoWindow);
    EXPECT_THAT(Activity(main), ElementsAre("Erase window opened.", "ERROR: Timeout on erase.",
                                            "Erase window closed."));
    // The time-out leaves bEraseTimeout set. It is cleared so later tests in the same process do
    // not start with it set.
    EXPECT_TRUE(bEraseTimeout);
    bEraseTimeout = false;
    CloseProgram(main);
}

struct EraseResultCase {
    const char* name;
    const char* folder; // test algorithm folder; empty: no algorithm files at all
    bool range;
    const char* box; // nullptr: none
    const char* line;
};

void PrintTo(const EraseResultCase& c, std::ostream* out) {
    *out << c.name;
}

// Where a row has a box, the engine shows it. Rows with nullptr expect only the activity line.
constexpr EraseResultCase kEraseResults[] = {
    {"DownloadFailureAll", "", false, "ERROR: Erase algorithm download failure.",
     "ERROR: Erase algorithm download failure."},
    {"DownloadFailureRange", "", true, "ERROR: Erase algorithm download failure.",
     "Erase algorithm download failure."},
    {"PartIdAll", "16", false, nullptr, "ERROR: Part ID not supported by this programmer."},
    {"PartIdRange", "16", true, nullptr, "ERROR: Part ID not supported by this programmer."},
    {"HighVoltage", "0x300", false, "ERROR: High voltage operation in progress.",
     "ERROR: High voltage operation in progress."},
    {"EraseFailed", "0x500", true, "ERROR: The erase operation was not successful.",
     "ERROR: The erase operation was not successful."},
    {"NoDebugAfterReset", "102", false,
     "ERROR: Could not re-enter debug mode after reset following erase.",
     "ERROR: Could not re-enter debug mode after reset following erase."},
    {"NoShadowKeyAfterReset", "104", false,
     "ERROR: Could not read shadow key after reset following erase.",
     "ERROR: Could not read shadow key after reset following erase."},
    {"NoFlashAfterReset", "103", true, "ERROR: No flash detected after reset following erase.",
     "ERROR: No flash detected after reset following erase."},
    // Codes no row lists are failures too, never the success line.
    {"AlignmentCodeAll", "0x100", false, nullptr,
     "ERROR: Erase ended with result code 0x00000100."},
    {"RangeCodeRange", "0x200", true, nullptr, "ERROR: Erase ended with result code 0x00000200."},
    {"UnknownCode", "0xABCD", false, nullptr, "ERROR: Erase ended with result code 0x0000ABCD."},
};

class EraseResultTest : public WindowTest, public ::testing::WithParamInterface<EraseResultCase> {};

TEST_P(EraseResultTest, FailureGivesItsBoxAndLineAndNoTime) {
    const EraseResultCase& c = GetParam();
    // An empty folder loads no algorithm files, so the download fails and the reader shows its own
    // box.
    if (*c.folder != '\0')
        UseTestAlgorithms(c.folder);
    const HWND main = Start(IDC_CONFIG_PE_PARALLEL);
    ASSERT_NE(main, kNoWindow);
    const HWND window = Open(main, IDC_MAIN_ERASE_FLASH, IDD_ERASE);
    ASSERT_NE(window, kNoWindow);
    // Rows without range run erase all. The others erase from the start field as the window opens
    // it up to 0xFFFF.
    if (!c.range) {
        ASSERT_TRUE(op.Click(window, IDC_ERASE_ALL));
    }
    // The end is typed in every case; erase all does not use it.
    ASSERT_TRUE(op.Type(window, IDC_ERASE_END, "ffff"));
    ASSERT_TRUE(ClickAndWaitGone(window, IDC_ERASE_ERASE));
    ASSERT_TRUE(op.Sync(main));

    std::vector<std::string> boxes;
    // Every box is checked for having no owner before the texts are compared.
    for (const auto& box : op.Boxes()) {
        boxes.push_back(box.text);
        EXPECT_EQ(box.owner, kNoWindow);
    }
    if (*c.folder == '\0') { // the reader's own box about the missing file comes first
        ASSERT_FALSE(boxes.empty());
        EXPECT_THAT(boxes.front(), ::testing::StartsWith("Error opening s-record file: '"));
        // The reader's box is dropped so the remaining boxes can be matched against the row.
        boxes.erase(boxes.begin());
    }
    if (c.box != nullptr)
        EXPECT_THAT(boxes, ElementsAre(c.box));
    else
        EXPECT_THAT(boxes, ::testing::IsEmpty());
    // A failure is posted as an abort, so no time line follows, even later.
    ASSERT_TRUE(op.Sync(main));
    // Exactly three lines are expected. The failure line stands where a success would log its
    // result, and no time line is added.
    EXPECT_THAT(Activity(main),
                ElementsAre("Erase window opened.", c.line, "Erase window closed."));
    CloseProgram(main);
}

INSTANTIATE_TEST_SUITE_P(Results, EraseResultTest, ::testing::ValuesIn(kEraseResults),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(WindowTest, EraseKeysAreSavedOnCloseAndLoadedAtTheNextOpen) {
    // "ERASE_ALL   YES", in capitals and with extra spaces, still checks erase all. The
    // erase_start key is absent, so the start field opens empty.
    WriteFile(Path("userinfo.fla"), "wiggler p&e\r\nERASE_ALL   YES\r\nerase_end 1234\r\n");
    const HWND main = Start(0);
    ASSERT_NE(main, kNoWindow);
    HWND window = Open(main, IDC_MAIN_ERASE_FLASH, IDD_ERASE);
    ASSERT_NE(window, kNoWindow);
    EXPECT_TRUE(op.IsChecked(window, IDC_ERASE_ALL));
    EXPECT_EQ(op.Text(window, IDC_ERASE_START), "");
    EXPECT_EQ(op.Text(window, IDC_ERASE_END), "1234");

    ASSERT_TRUE(op.Click(window, IDC_ERASE_ALL));
    ASSERT_TRUE(op.Type(window, IDC_ERASE_START, "0x1000"));
    ASSERT_TRUE(op.Type(window, IDC_ERASE_END, ""));
    // Escape closes the window without erasing and still saves the fields.
    ASSERT_TRUE(op.PressEscape(window));
    ASSERT_TRUE(op.WaitUntilGone(window));
    // Keys are written in lower case, erase all is saved as "no", and the empty end writes no
    // erase_end key.
    EXPECT_EQ(Settings(), "wiggler p&e\r\nerase_all no\r\nerase_start 0x1000\r\n");
    EXPECT_THAT(Activity(main), ElementsAre("Erase window opened.", "Erase window closed."));

    window = Open(main, IDC_MAIN_ERASE_FLASH, IDD_ERASE);
    ASSERT_NE(window, kNoWindow);
    EXPECT_FALSE(op.IsChecked(window, IDC_ERASE_ALL));
    EXPECT_EQ(op.Text(window, IDC_ERASE_START), "0x1000");
    EXPECT_EQ(op.Text(window, IDC_ERASE_END), "");
    // OK closes the reopened window without erasing.
    ASSERT_TRUE(ClickAndWaitGone(window, IDOK));
    CloseProgram(main);
}

} // namespace
} // namespace systemtest
