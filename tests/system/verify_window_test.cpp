// The Verify window: srec_cat files and binary files compared with the board's flash over each
// cable, a matching file and one with a changed byte; overlaps, failed reads and a merge over
// its buffer that leave the window open; its key.
#include "platform/format.h"
#include "sim/testing.h"
#include "tests/system/operation_fixture.h"

#include <gmock/gmock.h>

namespace systemtest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Helpers that drive the Verify window through its radio, address box and file dialog.
class VerifyTest : public OperationTest {
protected:
    // The default address "" is an empty box, which the binary test shows is taken as 0.
    void Verify(HWND window, const std::string& path, bool srecord, const char* address = "") {
        // A box that the window owned gives it back once its thread has seen the answer.
        ASSERT_TRUE(op.WaitUntil([&] { return op.IsEnabled(window); }));
        // The radio is chosen and the window synced first, so that the address row is shown or
        // hidden before anything is typed.
        ASSERT_TRUE(op.Click(window, srecord ? IDC_VERIFY_SRECORD : IDC_VERIFY_BINARY));
        ASSERT_TRUE(op.Sync(window));
        if (!srecord) {
            // Only a binary file needs an address; an S-record file carries its own.
            ASSERT_TRUE(op.Type(window, IDC_VERIFY_ADDRESS, address));
        }
        // Queued before the click, which opens the file dialog on the program's thread.
        op.AnswerNextFileDialog(path);
        ASSERT_TRUE(op.Click(window, IDC_VERIFY_VERIFY));
    }
    // Puts an S-record file's data into the board's flash behind the tool's back.
    void LoadIntoFlash(const std::string& path, std::uint32_t end) {
        // Writes the file's data straight into the board from 0, so the flash matches the file
        // without the tool programming it.
        ASSERT_TRUE(vrksim::testing::LoadBytes(0, SrecCatBinary(path, end)));
    }
};

class VerifyOverCableTest : public VerifyTest, public ::testing::WithParamInterface<CableCase> {};

TEST_P(VerifyOverCableTest, MatchingFilePassesAndAChangedByteIsReported) {
    const std::string good = SrecCatImage("good.s19");
    // The same regions from random data that differs in the byte at 0x1005.
    std::vector<std::uint8_t> random = RandomBytes(0x6000, 11);
    // The byte at 0x1005 lies inside the region 0x1000–0x1800 that the crop below keeps, so the
    // changed byte is in the file.
    random[0x1005] ^= 0x5A;
    WriteBytes(Path("changed.bin"), random);
    ASSERT_TRUE(SrecCat("'" + Path("changed.bin") +
                        "' -binary -crop 0 0x3FB 0x3FD 0x900 0x1000 0x1800 0x5004 0x5100 "
                        "-execution-start-address 0 -o '" +
                        Path("changed.s19") + "' -Motorola"));
    ReverseSrecBlocks(Path("changed.s19"));
    // The flash holds the good image up to 0x5100, so good.s19 matches it and changed.s19 differs
    // from it only at 0x1005.
    LoadIntoFlash(good, 0x5100);

    const HWND main = Start(GetParam().radio);
    ASSERT_NE(main, kNoWindow);
    HWND window = Open(main, IDC_MAIN_VERIFY_FLASH, IDD_VERIFY);
    ASSERT_NE(window, kNoWindow);
    Verify(window, good, true);
    // Waits for 3 activity lines (opened, passed, closed) plus 3 timed phases.
    ASSERT_TRUE(WaitForEnd(main, window, 3 + 3));
    EXPECT_THAT(Lines(main),
                ElementsAre("Verify window opened.", "Verify passed on s-record file: good.s19",
                            "Verify window closed."));
    EXPECT_THAT(TimedPhases(main), ElementsAre("Parsed", "Verify", "Total"));

    window = Open(main, IDC_MAIN_VERIFY_FLASH, IDD_VERIFY);
    ASSERT_NE(window, kNoWindow);
    Verify(window, Path("changed.s19"), true);
    // The 6 rows of the first run plus 5 more: opened, failed, header, one mismatch row, closed.
    ASSERT_TRUE(WaitForEnd(main, window, 6 + 5));
    const std::uint32_t read = vrksim::testing::ReadWord(0x1004);
    // The words are big-endian, so 0x1005 is bits 23–16 of the word at 0x1004. The file's word is
    // therefore the flash word XOR 0x005A0000.
    const std::uint32_t expected = read ^ 0x005A0000u;
    const std::vector<std::string> lines = Lines(main);
    // The first three rows belong to the first run.
    EXPECT_THAT(std::vector<std::string>(lines.begin() + 3, lines.end()),
                ElementsAre("Verify window opened.", "Verify failed on s-record file: changed.s19",
                            "ADDRESS\tDATA EXPECTED\tDATA READ\tSRECORD BLOCK",
                            platform::Format("0x00001004\t0x%08X\t0x%08X\t1", expected, read),
                            "Verify window closed."));
    // The mismatch ends the progress thread without its times.
    EXPECT_EQ(TimedPhases(main).size(), 3u);
    EXPECT_TRUE(op.Boxes().empty()) << Describe(main);
    CloseProgram(main);
}

INSTANTIATE_TEST_SUITE_P(Cables, VerifyOverCableTest, ::testing::ValuesIn(kCables), CableName);

TEST_F(VerifyTest, BinaryFileAtTheTypedAddressAndAtZeroWhenTheAddressIsEmpty) {
    // 0x40 random bytes, placed in the file and in the flash at 0x2000.
    const std::vector<std::uint8_t> bytes = RandomBytes(0x40, 4);
    WriteBytes(Path("data.bin"), bytes);
    ASSERT_TRUE(vrksim::testing::LoadBytes(0x2000, bytes));
    const HWND main = Start();
    ASSERT_NE(main, kNoWindow);
    HWND window = Open(main, IDC_MAIN_VERIFY_FLASH, IDD_VERIFY);
    ASSERT_NE(window, kNoWindow);
    Verify(window, Path("data.bin"), false, "0x2000");
    ASSERT_TRUE(WaitForEnd(main, window, 3 + 3));
    EXPECT_THAT(Lines(main),
                ElementsAre("Verify window opened.", "Verify passed on binary file: data.bin",
                            "Verify window closed."));

    // At 0 the erased flash reads all ones: the first words that differ are listed.
    window = Open(main, IDC_MAIN_VERIFY_FLASH, IDD_VERIFY);
    ASSERT_NE(window, kNoWindow);
    // The binary choice from the first open is still selected.
    EXPECT_TRUE(op.IsChecked(window, IDC_VERIFY_BINARY));
    Verify(window, Path("data.bin"), false, "");
    // The earlier 6 rows, plus opened, failed and closed, plus the header and 16 mismatch rows:
    // 0x40 bytes are 16 words.
    ASSERT_TRUE(WaitForEnd(main, window, 6 + 3 + 16));
    const std::vector<std::string> lines = Lines(main);
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[4], "Verify failed on binary file: data.bin");
    EXPECT_EQ(lines[5], "ADDRESS\tDATA EXPECTED\tDATA READ");
    EXPECT_EQ(lines.back(), "Verify window closed.");
    CloseProgram(main);
}

TEST_F(VerifyTest, OverlapShowsTheBoxOnlyAfterTheTerminationWarningAndLeavesTheWindowOpen) {
    WriteOverlappingFile(Path("overlap.s19"));
    // The second file has no termination record, which gives its own activity line.
    WriteOverlappingFile(Path("open.s19"), false);
    const HWND main = Start();
    ASSERT_NE(main, kNoWindow);
    const HWND window = Open(main, IDC_MAIN_VERIFY_FLASH, IDD_VERIFY);
    ASSERT_NE(window, kNoWindow);
    Verify(window, Path("overlap.s19"), true);
    ASSERT_TRUE(op.WaitForBoxes(1));
    // The test waits for the progress thread to finish before it checks the activity.
    ASSERT_TRUE(WaitForProgressThreads());
    ASSERT_TRUE(op.Sync(window));
    // The overlap leaves no activity line, only the box.
    EXPECT_THAT(Activity(main), ElementsAre("Verify window opened."));
    Verify(window, Path("open.s19"), true);
    ASSERT_TRUE(op.WaitForBoxes(2));
    ASSERT_TRUE(WaitForProgressThreads());
    ASSERT_TRUE(op.Sync(window));

    for (const auto& box : op.Boxes()) {
        EXPECT_EQ(box.text,
                  "The s-record file specifies an overlap in memory! Terminating program session!");
        EXPECT_EQ(box.owner, window);
    }
    EXPECT_THAT(Activity(main),
                ElementsAre("Verify window opened.",
                            "S-record file 'open.s19' did not contain a termination record."));
    EXPECT_TRUE(op.Exists(window));
    // One file dialog per click; the window survives both boxes.
    EXPECT_EQ(op.FileDialogs().size(), 2u);
    ASSERT_TRUE(CloseWithEscape(window));
    CloseProgram(main);
}

TEST_F(VerifyTest, ReadFailuresCancelAndOversizedMergeLeaveTheWindowOpen) {
    // A one-record file that the reader refuses, giving a box.
    WriteFile(Path("bad.s19"), "S1050000FFFF00\n");
    WriteOversizedMergeFile(Path("big.s19"));
    const HWND main = Start();
    ASSERT_NE(main, kNoWindow);
    const HWND window = Open(main, IDC_MAIN_VERIFY_FLASH, IDD_VERIFY);
    ASSERT_NE(window, kNoWindow);

    // No answer is queued, so the dialog returns no file and no box follows.
    ASSERT_TRUE(op.Click(window, IDC_VERIFY_VERIFY));
    ASSERT_TRUE(op.WaitForFileDialogs(1));
    ASSERT_TRUE(op.Sync(window));
    EXPECT_TRUE(op.Boxes().empty());

    Verify(window, Path("bad.s19"), true);
    ASSERT_TRUE(op.WaitForBoxes(1));
    ASSERT_TRUE(WaitForProgressThreads());
    // A file that does not exist.
    Verify(window, Path("missing.bin"), false, "0");
    ASSERT_TRUE(op.WaitForBoxes(2));
    ASSERT_TRUE(WaitForProgressThreads());
    // A folder, not a file.
    Verify(window, m_folder, false, "0");
    ASSERT_TRUE(op.WaitForBoxes(3));
    ASSERT_TRUE(WaitForProgressThreads());
    Verify(window, Path("big.s19"), true);
    ASSERT_TRUE(op.WaitForBoxes(4));
    ASSERT_TRUE(op.Sync(window));

    const auto boxes = op.Boxes();
    ASSERT_EQ(boxes.size(), 4u);
    for (const auto& box : boxes)
        EXPECT_EQ(box.owner, kNoWindow) << box.text;
    EXPECT_EQ(boxes[3].text, "The merged s-record image is larger than the programmer's 3 MiB "
                             "buffer. Terminating...");
    EXPECT_TRUE(op.Exists(window));
    // None of the failures leaves an activity line.
    EXPECT_THAT(Activity(main), ElementsAre("Verify window opened."));
    ASSERT_TRUE(CloseWithEscape(window));
    CloseProgram(main);
}

TEST_F(VerifyTest, KeyLoadedAtOpenAndWrittenAtClose) {
    // "maybe" is neither yes nor no.
    WriteFile(Path("userinfo.fla"), "verify_srecord_select maybe\r\n");
    const HWND main = Start();
    ASSERT_NE(main, kNoWindow);

    // Neither yes nor no: no radio, the address row shown, and a click takes the binary path.
    HWND window = Open(main, IDC_MAIN_VERIFY_FLASH, IDD_VERIFY);
    ASSERT_NE(window, kNoWindow);
    EXPECT_FALSE(op.IsChecked(window, IDC_VERIFY_SRECORD));
    EXPECT_FALSE(op.IsChecked(window, IDC_VERIFY_BINARY));
    EXPECT_TRUE(op.IsVisible(window, IDC_VERIFY_ADDRESS));
    EXPECT_TRUE(op.IsVisible(window, IDC_VERIFY_ADDRESS_LABEL));
    EXPECT_EQ(op.Limit(window, IDC_VERIFY_ADDRESS), 8);
    EXPECT_EQ(op.Focus(window), IDOK);
    ASSERT_TRUE(CloseWithEscape(window));
    ASSERT_TRUE(op.Sync(main));
    // Closing with no radio selected saves "no".
    EXPECT_EQ(Settings(), "wiggler p&e\r\nverify_srecord_select no\r\n");

    window = Open(main, IDC_MAIN_VERIFY_FLASH, IDD_VERIFY);
    ASSERT_NE(window, kNoWindow);
    EXPECT_TRUE(op.IsChecked(window, IDC_VERIFY_BINARY));
    EXPECT_TRUE(op.IsVisible(window, IDC_VERIFY_ADDRESS));
    ASSERT_TRUE(op.Click(window, IDC_VERIFY_SRECORD));
    ASSERT_TRUE(op.Sync(window));
    EXPECT_FALSE(op.IsVisible(window, IDC_VERIFY_ADDRESS));
    ASSERT_TRUE(CloseWithEscape(window));
    ASSERT_TRUE(op.Sync(main));
    // Choosing the S-record radio saves "yes".
    EXPECT_EQ(Settings(), "wiggler p&e\r\nverify_srecord_select yes\r\n");
    EXPECT_THAT(Activity(main), ElementsAre("Verify window opened.", "Verify window closed.",
                                            "Verify window opened.", "Verify window closed."));
    CloseProgram(main);
}

// The reader's box has no owner, so the window takes clicks while it is open; a second click
// then starts nothing, not even a file dialog.
TEST_F(VerifyTest, AClickWhileTheVerifyRunsStartsNothing) {
    WriteFile(Path("bad.s19"), "S1050000FFFF00\n");
    const HWND main = Start();
    ASSERT_NE(main, kNoWindow);
    const HWND window = Open(main, IDC_MAIN_VERIFY_FLASH, IDD_VERIFY);
    ASSERT_NE(window, kNoWindow);
    // Holding answers keeps the reader's box open, so the second click lands while the verify is
    // still running.
    op.HoldAnswers();
    op.AnswerNextFileDialog(Path("bad.s19"));
    ASSERT_TRUE(op.Click(window, IDC_VERIFY_VERIFY));
    ASSERT_TRUE(op.WaitForFileDialogs(1));
    EXPECT_EQ(op.ReleaseHeld(), 1u);
    ASSERT_TRUE(op.WaitForBoxes(1));
    ASSERT_TRUE(op.Click(window, IDC_VERIFY_VERIFY));
    ASSERT_TRUE(op.Sync(window));
    // The second click opened no second dialog.
    EXPECT_EQ(op.FileDialogs().size(), 1u);
    op.HoldAnswers(false);
    // The held box is released, and the verify ends with no time lines.
    EXPECT_EQ(op.ReleaseHeld(), 1u);
    ASSERT_TRUE(op.Sync(window));
    EXPECT_THAT(Activity(main), ElementsAre("Verify window opened."));
    EXPECT_THAT(TimedPhases(main), IsEmpty());
    ASSERT_TRUE(CloseWithEscape(window));
    CloseProgram(main);
}

} // namespace
} // namespace systemtest
