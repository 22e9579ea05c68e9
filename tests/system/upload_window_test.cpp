// The Upload window on the simulated board: an unaligned and an aligned range read back byte
// for byte with the bursts, words and bytes the read loop makes, an existing file replaced,
// the file dialog, the input boxes, a file that cannot be opened or written, a cable loose
// for the whole upload, a file name with '%' in it, and the window's settings keys.
#include "engine/flashprogrammer.h"
#include "platform/filedlg.h"
#include "tests/support/file_size_limit.h"
#include "tests/system/window_fixture.h"

#include <gmock/gmock.h>

namespace systemtest {
namespace {

using ::testing::ElementsAre;

// The four Nexus read counters of the simulated board as one value, so one EXPECT_EQ checks
// bursts, words, halfwords and bytes together; the defaulted == compares them member by member.
struct ReadCounts {
    std::uint64_t bursts, words, halfwords, bytes;
    bool operator==(const ReadCounts&) const = default;
};

// Googletest finds this PrintTo by argument-dependent lookup, since it sits in the same namespace
// as ReadCounts, and uses it to print a failing ReadCounts as counts instead of raw bytes.
void PrintTo(const ReadCounts& c, std::ostream* out) {
    *out << c.bursts << " bursts, " << c.words << " words, " << c.halfwords << " halfwords, "
         << c.bytes << " bytes";
}

// Takes the counters as they stand. Upload resets them just before its click, so after Upload the
// numbers cover that upload's reads alone.
ReadCounts BoardReads() {
    const vrksim::Counters& c = vrksim::TheBoard().Count();
    return {c.nexusReadBursts, c.nexusReadWords, c.nexusReadHalfwords, c.nexusReadBytes};
}

// Helpers shared by the tests over each cable and the tests on the default cable.
class UploadTest : public WindowTest {
protected:
    // Opens the window and types the range.
    HWND OpenWithRange(HWND main, const std::string& start, const std::string& end) {
        const HWND window = Open(main, IDC_MAIN_UPLOAD_FLASH, IDD_UPLOAD);
        EXPECT_NE(window, kNoWindow);
        EXPECT_TRUE(op.Type(window, IDC_UPLOAD_START, start));
        EXPECT_TRUE(op.Type(window, IDC_UPLOAD_END, end));
        return window;
    }
    // Uploads into a file and waits until the window is gone; the board's read counters
    // count this upload alone.
    void Upload(HWND main, const std::string& start, const std::string& end,
                const std::string& file) {
        const HWND window = OpenWithRange(main, start, end);
        // Reset after the window is open and the range is typed, but before the click that starts
        // the reads, so that only the upload's own reads are counted.
        vrksim::TheBoard().ResetCounters();
        // Queued before the click, because the click opens the save dialog on the program's thread
        // and the operator answers it from this queue.
        op.AnswerNextFileDialog(file);
        EXPECT_TRUE(ClickAndWaitGone(window, IDC_UPLOAD_UPLOAD));
        // Waits for the main window to catch up, so that the activity lines the upload leaves are
        // there before the test reads them.
        EXPECT_TRUE(op.Sync(main));
    }
};

// Runs each test once per entry of kCables; CableName gives each instance its name.
class UploadWindowTest : public UploadTest, public ::testing::WithParamInterface<CableCase> {};

TEST_P(UploadWindowTest, UnalignedRangeReadsBytesWordsAndABurst) {
    // The flash from 0 to 0xFF holds a known pattern, so every uploaded byte can be matched
    // against the board.
    LoadBoardBytes(0, Pattern(0, 0x100));
    const HWND main = Start(GetParam().radio);
    ASSERT_NE(main, kNoWindow);

    Upload(main, "1", "0x40", Path("small.bin"));
    // Bytes at 1, 2 and 3, words at 4 to 0x1C, a burst at 0x20 to 0x3F and the byte at 0x40.
    EXPECT_EQ(BoardReads(), (ReadCounts{1, 7, 0, 4}));
    // The range is inclusive, so the file must hold 0x40 bytes: 3 single bytes + 7 words (28
    // bytes) + one 32-byte burst + the byte at 0x40 = 64.
    const std::string file = ReadFile(Path("small.bin"));
    const auto flash = BoardBytes(1, 0x40);
    EXPECT_EQ(file, std::string(flash.begin(), flash.end()));

    // The line names the file by its bare name, not by the folder path that was given to the
    // dialog.
    const auto lines = ActivityWith(main, "Upload performed in ");
    EXPECT_THAT(WithoutTimes(lines),
                ElementsAre("Upload window opened.",
                            "Address:0x00000001 to address:0x00000040 uploaded to file: small.bin",
                            "Upload window closed."));

    // Only one dialog is expected; open false means a save dialog.
    const auto dialogs = op.FileDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    const platform::FileDialogRequest& request = dialogs[0].request;
    EXPECT_FALSE(request.open);
    EXPECT_EQ(request.defaultExtension, "bin");
    EXPECT_EQ(request.filters, (std::vector<std::pair<std::string, std::string>>{{"*.bin", "*.bin"},
                                                                                 {"*.*", "*.*"}}));
    // There is no overwrite prompt, so replacing a file asks nothing. The next test relies on this
    // when it expects no box at all.
    EXPECT_EQ(request.flags & OFN_OVERWRITEPROMPT, 0u);
    EXPECT_NE(request.flags & OFN_ENABLESIZING, 0u);
    CloseProgram(main);
}

TEST_P(UploadWindowTest, AlignedRangeIsReadInBurstsAndReplacesAnExistingFile) {
    // Both ends fall on 32-byte boundaries, so the whole range is read in bursts: 0x10000 / 32 =
    // 2048 bursts, with no words or bytes.
    constexpr std::uint32_t kStart = 0x10000;
    constexpr std::size_t kSize = 0x10000;
    LoadBoardBytes(kStart, Pattern(kStart, kSize));
    // The old file is three times the size of the upload. An exact match afterwards shows the file
    // was truncated, not written over in place.
    WriteFile(Path("flash.bin"), std::string(3 * kSize, 'x'));
    const HWND main = Start(GetParam().radio);
    ASSERT_NE(main, kNoWindow);

    Upload(main, "10000", "1FFFF", Path("flash.bin"));
    EXPECT_EQ(BoardReads(), (ReadCounts{kSize / 32, 0, 0, 0}));
    const auto flash = BoardBytes(kStart, kSize);
    EXPECT_EQ(ReadFile(Path("flash.bin")), std::string(flash.begin(), flash.end()));
    EXPECT_THAT(WithoutTimes(ActivityWith(main, "Upload performed in ")),
                ElementsAre("Upload window opened.",
                            "Address:0x00010000 to address:0x0001FFFF uploaded to file: flash.bin",
                            "Upload window closed."));
    EXPECT_TRUE(op.Boxes().empty());
    CloseProgram(main);
}

INSTANTIATE_TEST_SUITE_P(Cables, UploadWindowTest, ::testing::ValuesIn(kCables), CableName);

// ---- On the default cable ----

TEST_F(UploadTest, InputErrorsAndACancelledFileDialogKeepTheWindowOpen) {
    // The P&E parallel radio: the saved settings start with "wiggler p&e".
    const HWND main = Start(IDC_CONFIG_PE_PARALLEL);
    ASSERT_NE(main, kNoWindow);
    // The end 0x1fff is below the start 0x2000, which gives the first box.
    const HWND window = OpenWithRange(main, "2000", "1fff");
    // Eight characters: the eight hex digits of a 32-bit address.
    EXPECT_EQ(op.Limit(window, IDC_UPLOAD_START), 8);
    EXPECT_EQ(op.Limit(window, IDC_UPLOAD_END), 8);
    ASSERT_TRUE(op.Click(window, IDC_UPLOAD_UPLOAD));
    ASSERT_TRUE(op.WaitForBoxes(1));
    // Waits until the window is enabled again after its box, before typing into it.
    ASSERT_TRUE(WaitEnabled(window));
    // The end 0x200000 is now above the start but lies past what the range check accepts, which
    // gives the second box.
    ASSERT_TRUE(op.Type(window, IDC_UPLOAD_END, "200000"));
    ASSERT_TRUE(op.Click(window, IDC_UPLOAD_UPLOAD));
    ASSERT_TRUE(op.WaitForBoxes(2));
    ASSERT_TRUE(WaitEnabled(window));
    ASSERT_TRUE(op.Type(window, IDC_UPLOAD_START, "10"));
    // "12G4" is not all hex digits, yet it gets past both checks to the file dialog; the settings
    // keep it exactly as typed.
    ASSERT_TRUE(op.Type(window, IDC_UPLOAD_END, "12G4"));
    // A cancelled file dialog gives no box, and the window stays open.
    op.AnswerNextFileDialog(std::nullopt);
    ASSERT_TRUE(op.Click(window, IDC_UPLOAD_UPLOAD));
    ASSERT_TRUE(op.WaitForFileDialogs(1));
    ASSERT_TRUE(op.Sync(window));

    const auto boxes = op.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Error: 'End Address' is not greater than 'Start Address'.");
    EXPECT_EQ(boxes[1].text, "Invalid address range specified! Upload terminated!");
    for (const auto& box : boxes)
        EXPECT_EQ(box.owner, window);
    EXPECT_EQ(op.FileDialogs()[0].request.owner, window);
    EXPECT_TRUE(op.Exists(window));
    EXPECT_EQ(op.Text(window, IDC_UPLOAD_END), "12G4");
    EXPECT_THAT(Activity(main), ElementsAre("Upload window opened."));
    ASSERT_TRUE(ClickAndWaitGone(window, IDOK));
    // Closing with OK writes the last typed start and end as they were typed, under lower-case
    // keys.
    EXPECT_EQ(Settings(), "wiggler p&e\r\nupload_start 10\r\nupload_end 12G4\r\n");
    CloseProgram(main);
}

TEST_F(UploadTest, FileThatCannotBeCreatedGivesItsBoxAndNoProgress) {
    const HWND main = Start(IDC_CONFIG_PE_PARALLEL);
    ASSERT_NE(main, kNoWindow);
    const HWND window = OpenWithRange(main, "0", "ff");
    // The folder does not exist, so the file cannot be created.
    op.AnswerNextFileDialog(Path("missing-folder/out.bin"));
    ASSERT_TRUE(op.Click(window, IDC_UPLOAD_UPLOAD));
    ASSERT_TRUE(op.WaitForBoxes(1));
    ASSERT_TRUE(WaitEnabled(window));
    EXPECT_EQ(op.Boxes()[0].text, "Error opening file! Upload terminated");
    EXPECT_EQ(op.Boxes()[0].owner, window);
    EXPECT_TRUE(op.Exists(window));
    EXPECT_THAT(Activity(main), ElementsAre("Upload window opened."));
    ASSERT_TRUE(op.PressEscape(window));
    ASSERT_TRUE(op.WaitUntilGone(window));
    EXPECT_THAT(Activity(main), ElementsAre("Upload window opened.", "Upload window closed."));
    CloseProgram(main);
}

TEST_F(UploadTest, WriteFailureGivesTheBoxAnErrorLineAndNoFile) {
    const HWND main = Start(IDC_CONFIG_PE_PARALLEL);
    ASSERT_NE(main, kNoWindow);
    const HWND window = OpenWithRange(main, "0", "ffff");
    {
        // The limit is scoped to this block: the 0x10000-byte upload goes past 4096 bytes and its
        // write fails, while the settings written at close later are not limited.
        const testsupport::FileSizeLimit limit(4096);
        op.AnswerNextFileDialog(Path("full.bin"));
        ASSERT_TRUE(op.Click(window, IDC_UPLOAD_UPLOAD));
        ASSERT_TRUE(op.WaitForBoxes(1));
        ASSERT_TRUE(WaitEnabled(window));
    }
    EXPECT_EQ(op.Boxes()[0].text, "Error writing file! Upload terminated");
    EXPECT_EQ(op.Boxes()[0].owner, window);
    // A failed write leaves no partial file behind.
    EXPECT_FALSE(std::filesystem::exists(Path("full.bin")));
    EXPECT_TRUE(op.Exists(window));
    ASSERT_TRUE(op.PressEscape(window));
    ASSERT_TRUE(op.WaitUntilGone(window));
    // The progress thread was given an abort: no time line, now or later.
    EXPECT_THAT(Activity(main),
                ElementsAre("Upload window opened.",
                            "ERROR: Could not write the uploaded data to file: full.bin",
                            "Upload window closed."));
    CloseProgram(main);
}

TEST_F(UploadTest, CableLooseForTheWholeUploadGivesTheLostTargetReportAndNoFile) {
    const HWND main = Start(IDC_CONFIG_PE_PARALLEL);
    ASSERT_NE(main, kNoWindow);
    const HWND window = OpenWithRange(main, "0", "3f");
    // The cable comes loose after the link check: every read is refused.
    vrksim::TheBoard().SetFaults(static_cast<std::uint32_t>(vrksim::Fault::TdoStuckLow));
    op.AnswerNextFileDialog(Path("loose.bin"));
    ASSERT_TRUE(ClickAndWaitGone(window, IDC_UPLOAD_UPLOAD));
    // The fault is cleared before the rest of the run, so closing the program talks to a working
    // board.
    vrksim::TheBoard().SetFaults(0);
    ASSERT_TRUE(op.Sync(main));
    EXPECT_FALSE(std::filesystem::exists(Path("loose.bin")));
    // An abort: no time line, and no line that reads as an upload done.
    EXPECT_THAT(Activity(main),
                ElementsAre("Upload window opened.", kTargetLostText, "Upload window closed."));
    ASSERT_EQ(op.Boxes().size(), 1u);
    EXPECT_EQ(op.Boxes()[0].text, kTargetLostText);
    // Unlike the file boxes, the lost-target box has no owner window.
    EXPECT_EQ(op.Boxes()[0].owner, kNoWindow);
    CloseProgram(main);
}

TEST_F(UploadTest, FileNameWithPercentSignsIsShownAsItIs) {
    const HWND main = Start(IDC_CONFIG_PE_PARALLEL);
    ASSERT_NE(main, kNoWindow);
    // A one-byte range at 4 is read as a single byte. A name full of printf conversions must reach
    // the file system and the activity list literally.
    Upload(main, "4", "4", Path("100%d%s%n.bin"));
    EXPECT_EQ(ReadFile(Path("100%d%s%n.bin")).size(), 1u);
    EXPECT_EQ(BoardReads(), (ReadCounts{0, 0, 0, 1}));
    EXPECT_THAT(WithoutTimes(ActivityWith(main, "Upload performed in ")),
                ElementsAre("Upload window opened.",
                            "Address:0x00000004 to address:0x00000004 uploaded to file: "
                            "100%d%s%n.bin",
                            "Upload window closed."));
    CloseProgram(main);
}

TEST_F(UploadTest, KeysAreSavedOnCloseAndLoadedAtTheNextOpen) {
    // The key is written in mixed case and the value with 0X, yet both load. The start shows as
    // "0x100", so the loaded text comes back lower-cased.
    WriteFile(Path("userinfo.fla"), "Upload_Start 0X100\r\nupload_end 1ff\r\n");
    const HWND main = Start(0);
    ASSERT_NE(main, kNoWindow);
    HWND window = Open(main, IDC_MAIN_UPLOAD_FLASH, IDD_UPLOAD);
    ASSERT_NE(window, kNoWindow);
    EXPECT_EQ(op.Text(window, IDC_UPLOAD_START), "0x100");
    EXPECT_EQ(op.Text(window, IDC_UPLOAD_END), "1ff");
    // An empty start drops its key from the saved file, as the settings below show.
    ASSERT_TRUE(op.Type(window, IDC_UPLOAD_START, ""));
    ASSERT_TRUE(op.Type(window, IDC_UPLOAD_END, "3FF"));
    ASSERT_TRUE(op.PressEscape(window));
    ASSERT_TRUE(op.WaitUntilGone(window));
    // The end is saved as typed, "3FF", and shown as "3ff" at the next open.
    EXPECT_EQ(Settings(), "wiggler p&e\r\nupload_end 3FF\r\n");
    window = Open(main, IDC_MAIN_UPLOAD_FLASH, IDD_UPLOAD);
    ASSERT_NE(window, kNoWindow);
    EXPECT_EQ(op.Text(window, IDC_UPLOAD_START), "");
    EXPECT_EQ(op.Text(window, IDC_UPLOAD_END), "3ff");
    ASSERT_TRUE(ClickAndWaitGone(window, IDOK));
    CloseProgram(main);
}

} // namespace
} // namespace systemtest
