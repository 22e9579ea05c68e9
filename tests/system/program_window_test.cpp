// The Program window: S-record files written by srec_cat (random data with gaps, blocks out of
// order, with and without a termination record) and binary files at a typed address, over
// each cable; images with a block outside the usable flash or without data, which program
// what they can and verify on request; overlaps and failed reads that leave the window open;
// the line of every failure of the program operation; its two keys.
#include "platform/filedlg.h"
#include "tests/system/operation_fixture.h"

#include <algorithm>
#include <gmock/gmock.h>
#include <ostream>
#include <tuple>

namespace systemtest {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The Program window's fixture; its helper sets the file type, the address and the verify before
// each click, so a test states every choice itself instead of relying on what the keys or an
// earlier click left in the window.
class ProgramTest : public OperationTest {
protected:
    // Chooses the file type and the verify, then clicks Program with the file.
    void Program(HWND window, const std::string& path, bool srecord, bool verify,
                 const char* address = "") {
        // A box that the window owned gives it back once its thread has seen the answer.
        ASSERT_TRUE(op.WaitUntil([&] { return op.IsEnabled(window); }));
        // After the radio click, the sync lets the window handle it first; in the binary case that
        // shows the address row (KeysLoadedAtOpenAndWrittenAtClose checks the row hidden for
        // S-record) before the address is typed into it.
        ASSERT_TRUE(op.Click(window, srecord ? IDC_PROGRAM_SRECORD : IDC_PROGRAM_BINARY));
        ASSERT_TRUE(op.Sync(window));
        if (!srecord) {
            ASSERT_TRUE(op.Type(window, IDC_PROGRAM_ADDRESS, address));
        }
        // A click flips the check box, so it is clicked only when the box differs from the wanted
        // state; an unconditional click would invert a verify loaded from the keys.
        if (op.IsChecked(window, IDC_PROGRAM_VERIFY) != verify) {
            ASSERT_TRUE(op.Click(window, IDC_PROGRAM_VERIFY));
        }
        // The answer is queued before the click because the click itself opens the file dialog,
        // which takes the next queued answer.
        op.AnswerNextFileDialog(path);
        ASSERT_TRUE(op.Click(window, IDC_PROGRAM_PROGRAM));
    }
};

// Runs each test once per entry of kCables, named by CableName.
class ProgramOverCableTest : public ProgramTest, public ::testing::WithParamInterface<CableCase> {};

TEST_P(ProgramOverCableTest, SrecCatFileProgrammedAndVerifiedByteForByte) {
    UseAlgorithms();
    const std::string image = SrecCatImage("image.s19");
    const HWND main = Start(GetParam().radio);
    ASSERT_NE(main, kNoWindow);
    const HWND window = Open(main, IDC_MAIN_PROGRAM_FLASH, IDD_PROGRAM);
    ASSERT_NE(window, kNoWindow);
    Program(window, image, true, true);
    // Five lines of the window and the engine plus five time lines: Parsed, Erase, Program, Verify
    // and Total.
    ASSERT_TRUE(WaitForEnd(main, window, 5 + 5));

    EXPECT_THAT(Lines(main),
                ElementsAre("Program window opened.",
                            "S-record file 'image.s19' parsed into 3 contiguous blocks.",
                            "Finished programming s-record file: image.s19",
                            "Verify passed on s-record file: image.s19", "Program window closed."));
    EXPECT_THAT(TimedPhases(main), ElementsAre("Parsed", "Erase", "Program", "Verify", "Total"));
    EXPECT_TRUE(op.Boxes().empty()) << Describe(main);
    // SrecCatImage keeps 0-0x3FB, 0x3FD-0x900, 0x1000-0x1800 and 0x5004-0x5100, so the compared
    // binary holds 0xFF in the gaps 0x3FB-0x3FC, 0x900-0xFFF and 0x1800-0x5003; the flash must
    // show them still erased.
    EXPECT_EQ(Flash(0, 0x5100), SrecCatBinary(image, 0x5100));
    // The eight bytes after the last region's end at 0x5100 stay erased, so nothing is written
    // past the image.
    EXPECT_EQ(Flash(0x5100, 8), std::vector<std::uint8_t>(8, 0xFF));

    // The file dialog: owned by the window, six filters, resizable and nothing else.
    const auto dialogs = op.FileDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].request.owner, window);
    EXPECT_TRUE(dialogs[0].request.open);
    // The flags must be exactly OFN_ENABLESIZING, no other bit set.
    EXPECT_EQ(dialogs[0].request.flags, OFN_ENABLESIZING);
    EXPECT_EQ(dialogs[0].request.defaultExtension, "");
    using Filter = std::pair<std::string, std::string>;
    EXPECT_THAT(
        dialogs[0].request.filters,
        ElementsAre(Filter{"*.s19;*.srec;*.mot;*.bin;*.run", "*.s19;*.srec;*.mot;*.bin;*.run"},
                    Filter{"*.s19", "*.s19"}, Filter{"*.mot", "*.mot"}, Filter{"*.bin", "*.bin"},
                    Filter{"*.run", "*.run"}, Filter{"*.*", "*.*"}));
    CloseProgram(main);
}

INSTANTIATE_TEST_SUITE_P(Cables, ProgramOverCableTest, ::testing::ValuesIn(kCables), CableName);

class ProgramAddressTest : public ProgramTest, public ::testing::WithParamInterface<const char*> {};

// 0x123 random bytes placed at the typed address, which is given both as "1000" and as "0x1000";
// both must land at 0x1000.
TEST_P(ProgramAddressTest, BinaryFileAtTheTypedAddress) {
    UseAlgorithms();
    const std::vector<std::uint8_t> bytes = RandomBytes(0x123, 7);
    WriteBytes(Path("data.run"), bytes);
    const HWND main = Start();
    ASSERT_NE(main, kNoWindow);
    const HWND window = Open(main, IDC_MAIN_PROGRAM_FLASH, IDD_PROGRAM);
    ASSERT_NE(window, kNoWindow);
    Program(window, Path("data.run"), false, true, GetParam());
    // Four window lines and five time lines; a binary file has no parsed line of its own.
    ASSERT_TRUE(WaitForEnd(main, window, 4 + 5));
    EXPECT_THAT(Lines(main),
                ElementsAre("Program window opened.", "Finished programming binary file: data.run",
                            "Verify passed on binary file: data.run", "Program window closed."));
    EXPECT_THAT(TimedPhases(main), ElementsAre("Parsed", "Erase", "Program", "Verify", "Total"));
    EXPECT_EQ(Flash(0x1000, 0x123), bytes);
    // The eight bytes just below 0x1000 stay erased, so the typed address is not read lower than
    // written.
    EXPECT_EQ(Flash(0xFF8, 8), std::vector<std::uint8_t>(8, 0xFF));
    CloseProgram(main);
    // Closing writes the keys: verify was on and the binary radio was used, so
    // program_srecord_select is no.
    EXPECT_EQ(Settings(), "wiggler p&e\r\nprogram_verify yes\r\nprogram_srecord_select no\r\n");
}

// Parameter index 0 ("1000") is named Plain and index 1 ("0x1000") Prefixed.
INSTANTIATE_TEST_SUITE_P(Addresses, ProgramAddressTest, ::testing::Values("1000", "0x1000"),
                         [](const auto& param) {
                             return std::string(param.index == 0 ? "Plain" : "Prefixed");
                         });

TEST_F(ProgramTest, FileWithoutTerminationRecordIsProgrammedAfterItsWarning) {
    UseAlgorithms();
    // Built without -execution-start-address and with ReverseSrecBlocks dropping S7-S9, so the
    // file has no termination record.
    const std::string image = SrecCatImage("open.mot", false);
    const HWND main = Start();
    ASSERT_NE(main, kNoWindow);
    const HWND window = Open(main, IDC_MAIN_PROGRAM_FLASH, IDD_PROGRAM);
    ASSERT_NE(window, kNoWindow);
    Program(window, image, true, false);
    // Five lines, the termination warning included, and four time lines; the verify is off, so
    // there is no Verify phase.
    ASSERT_TRUE(WaitForEnd(main, window, 5 + 4));
    EXPECT_THAT(Lines(main),
                ElementsAre("Program window opened.",
                            "S-record file 'open.mot' parsed into 3 contiguous blocks.",
                            "S-record file 'open.mot' did not contain a termination record.",
                            "Finished programming s-record file: open.mot",
                            "Program window closed."));
    EXPECT_THAT(TimedPhases(main), ElementsAre("Parsed", "Erase", "Program", "Total"));
    EXPECT_EQ(Flash(0, 0x5100), SrecCatBinary(image, 0x5100));
    CloseProgram(main);
}

TEST_F(ProgramTest, OverlapShowsBoxAndLineAndLeavesTheWindowOpenForAnotherClick) {
    UseAlgorithms();
    WriteOverlappingFile(Path("overlap.s19"));

    const HWND main = Start();
    ASSERT_NE(main, kNoWindow);
    const HWND window = Open(main, IDC_MAIN_PROGRAM_FLASH, IDD_PROGRAM);
    ASSERT_NE(window, kNoWindow);
    // Two clicks: the first overlap must leave the window usable, so a second click opens a new
    // file dialog and gives a second box.
    for (std::size_t click = 1; click <= 2; ++click) {
        Program(window, Path("overlap.s19"), true, true);
        // WaitForBoxes waits for the box count to reach the click number, one and then two.
        ASSERT_TRUE(op.WaitForBoxes(click));
        ASSERT_TRUE(op.Sync(window));
        // Each click's progress thread must end before the next click starts another, since the
        // timing state is shared.
        ASSERT_TRUE(WaitForProgressThreads());
    }
    const auto boxes = op.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    for (const auto& box : boxes) {
        EXPECT_EQ(box.text,
                  "The s-record file specifies an overlap in memory! Terminating program session!");
        // Unlike the engine's boxes in the later tests, the overlap box is owned by the window.
        EXPECT_EQ(box.owner, window);
        EXPECT_EQ(box.type, platform::MB_OK | platform::MB_ICONWARNING);
    }
    EXPECT_TRUE(op.Exists(window));
    EXPECT_EQ(op.FileDialogs().size(), 2u);
    EXPECT_THAT(Activity(main),
                ElementsAre("Program window opened.",
                            "ERROR: The s-record file specified an overlap in memory.",
                            "ERROR: The s-record file specified an overlap in memory."));
    // The overlapping ranges cover 0x100-0x17F; none of it is programmed, all stays 0xFF.
    EXPECT_EQ(Flash(0x100, 0x80), std::vector<std::uint8_t>(0x80, 0xFF));
    // The escape waits until the window is enabled again, once its last box has given it back.
    ASSERT_TRUE(CloseWithEscape(window));
    CloseProgram(main);
}

// Reads that fail, a cancelled file dialog, and merged data over the merge buffer: the reader's
// or the engine's box, no line of the window, nothing programmed, the window stays open.
TEST_F(ProgramTest, ReadFailuresCancelAndOversizedMergeLeaveTheWindowOpen) {
    UseAlgorithms();
    WriteFile(Path("bad.s19"), "S1050000FFFF00\n"); // wrong checksum
    WriteOversizedMergeFile(Path("big.s19"));
    const HWND main = Start();
    ASSERT_NE(main, kNoWindow);
    const HWND window = Open(main, IDC_MAIN_PROGRAM_FLASH, IDD_PROGRAM);
    ASSERT_NE(window, kNoWindow);

    // Cancelled: nothing at all.
    ASSERT_TRUE(op.Click(window, IDC_PROGRAM_PROGRAM));
    // Confirms that the dialog did open, so the absence of a box is not just a click that did
    // nothing.
    ASSERT_TRUE(op.WaitForFileDialogs(1));
    ASSERT_TRUE(op.Sync(window));
    EXPECT_TRUE(op.Boxes().empty()) << Describe(main);

    // A bad checksum, a missing file on the binary path, a directory, and the oversized merge.
    Program(window, Path("bad.s19"), true, true);
    ASSERT_TRUE(op.WaitForBoxes(1));
    ASSERT_TRUE(WaitForProgressThreads());
    // A file that does not exist, on the binary path at address 0.
    Program(window, Path("missing.bin"), false, true, "0");
    ASSERT_TRUE(op.WaitForBoxes(2));
    ASSERT_TRUE(WaitForProgressThreads());
    // The start-up folder itself, a directory, given as the file to read.
    Program(window, m_folder, false, true, "0");
    ASSERT_TRUE(op.WaitForBoxes(3));
    ASSERT_TRUE(WaitForProgressThreads());
    Program(window, Path("big.s19"), true, true);
    ASSERT_TRUE(op.WaitForBoxes(4));
    ASSERT_TRUE(op.Sync(window));

    const auto boxes = op.Boxes();
    ASSERT_EQ(boxes.size(), 4u);
    // Every one of the four boxes has no owner, so the window stays enabled between them and each
    // following click is accepted.
    for (const auto& box : boxes)
        EXPECT_EQ(box.owner, kNoWindow) << box.text;
    EXPECT_EQ(boxes[3].text, "The merged s-record image is larger than the programmer's 3 MiB "
                             "buffer. Terminating...");
    EXPECT_TRUE(op.Exists(window));
    // None of the four failures writes a line; only the opening line is there.
    EXPECT_THAT(Activity(main), ElementsAre("Program window opened."));
    EXPECT_EQ(Flash(0, 64), std::vector<std::uint8_t>(64, 0xFF));
    ASSERT_TRUE(CloseWithEscape(window));
    ASSERT_TRUE(op.Sync(main));
    // Only the Escape adds the closing line.
    EXPECT_THAT(Activity(main), ElementsAre("Program window opened.", "Program window closed."));
    CloseProgram(main);
}

TEST_F(ProgramTest, KeysLoadedAtOpenAndWrittenAtClose) {
    UseAlgorithms();
    const std::string image = SrecCatImage("image.s19");
    const HWND main = Start();
    ASSERT_NE(main, kNoWindow);

    // No keys: S-record selected, address row hidden, no verify.
    HWND window = Open(main, IDC_MAIN_PROGRAM_FLASH, IDD_PROGRAM);
    ASSERT_NE(window, kNoWindow);
    EXPECT_TRUE(op.IsChecked(window, IDC_PROGRAM_SRECORD));
    EXPECT_FALSE(op.IsChecked(window, IDC_PROGRAM_BINARY));
    EXPECT_FALSE(op.IsVisible(window, IDC_PROGRAM_ADDRESS));
    EXPECT_FALSE(op.IsVisible(window, IDC_PROGRAM_ADDRESS_LABEL));
    EXPECT_FALSE(op.IsChecked(window, IDC_PROGRAM_VERIFY));
    // The address edit takes at most eight characters.
    EXPECT_EQ(op.Limit(window, IDC_PROGRAM_ADDRESS), 8);
    ASSERT_TRUE(op.Click(window, IDC_PROGRAM_BINARY));
    ASSERT_TRUE(op.Click(window, IDC_PROGRAM_VERIFY));
    ASSERT_TRUE(CloseWithEscape(window));
    ASSERT_TRUE(op.Sync(main));
    // The keys are written at close from the window's last state, even though nothing was
    // programmed.
    EXPECT_EQ(Settings(), "wiggler p&e\r\nprogram_verify yes\r\nprogram_srecord_select no\r\n");

    // The binary choice comes back with the address row shown and focused.
    window = Open(main, IDC_MAIN_PROGRAM_FLASH, IDD_PROGRAM);
    ASSERT_NE(window, kNoWindow);
    EXPECT_TRUE(op.IsChecked(window, IDC_PROGRAM_BINARY));
    EXPECT_FALSE(op.IsChecked(window, IDC_PROGRAM_SRECORD));
    EXPECT_TRUE(op.IsVisible(window, IDC_PROGRAM_ADDRESS));
    // With the binary radio restored, focus goes straight to the address edit.
    EXPECT_EQ(op.Focus(window), IDC_PROGRAM_ADDRESS);
    EXPECT_TRUE(op.IsChecked(window, IDC_PROGRAM_VERIFY));
    ASSERT_TRUE(CloseWithEscape(window));
    CloseProgram(main);

    // A value other than yes and no selects no radio: the address row shows and a click takes
    // the binary path, so the S-record file is programmed as raw bytes at 0.
    WriteFile(Path("userinfo.fla"), "PROGRAM_VERIFY YES\r\nprogram_srecord_select maybe\r\n");
    const HWND again = Start();
    ASSERT_NE(again, kNoWindow);
    window = Open(again, IDC_MAIN_PROGRAM_FLASH, IDD_PROGRAM);
    ASSERT_NE(window, kNoWindow);
    EXPECT_FALSE(op.IsChecked(window, IDC_PROGRAM_SRECORD));
    EXPECT_FALSE(op.IsChecked(window, IDC_PROGRAM_BINARY));
    EXPECT_TRUE(op.IsVisible(window, IDC_PROGRAM_ADDRESS));
    EXPECT_TRUE(op.IsChecked(window, IDC_PROGRAM_VERIFY));
    // With neither radio checked, the click takes the binary path with the empty address field,
    // and the text of the S-record file is programmed from address 0.
    op.AnswerNextFileDialog(image);
    ASSERT_TRUE(op.Click(window, IDC_PROGRAM_PROGRAM));
    ASSERT_TRUE(WaitForEnd(again, window, 4 + 5));
    EXPECT_THAT(Lines(again),
                ElementsAre("Program window opened.", "Finished programming binary file: image.s19",
                            "Verify passed on binary file: image.s19", "Program window closed."));
    const std::string text = ReadFile(image);
    // The first sixteen flash bytes equal the first sixteen characters of the S-record text.
    EXPECT_EQ(Flash(0, 16), std::vector<std::uint8_t>(text.begin(), text.begin() + 16));
    CloseProgram(again);
    // The keys come back in lower case, and the select key becomes no, since the binary path was
    // taken.
    EXPECT_EQ(Settings(), "wiggler p&e\r\nprogram_verify yes\r\nprogram_srecord_select no\r\n");
}

// Each failure names its set-up, the test folder when that set-up uses one, the engine's last box
// (null when none may show), the lines between the parsed line and the closing line, and for the
// two timeouts the phase at which LetTimeOut hurries the clock.
const FailureCase kFailures[] = {
    {"NoEraseAlgorithm",
     Setup::None,
     "",
     "Unable to download the erase algorithm s-record!",
     {"Program failed."}},
    {"NoProgramAlgorithm",
     Setup::EraseOnly,
     "",
     "Unable to download the program algorithm s-record!",
     {"Program failed."}},
    {"ProgramTimeout",
     Setup::NeverProgramming,
     "",
     "Time out on programming! Terminating.",
     {"Program timeout."},
     "Programming"},
    {"EraseTimeout",
     Setup::TestFolder,
     "never-exits",
     "ERROR: Timeout on erase! Terminating.",
     {"Erase timeout."},
     "Erasing"},
    {"PartId",
     Setup::TestFolder,
     "16",
     "ERROR: Part ID not supported by this programmer.",
     {"ERROR: Part ID not supported by this programmer."}},
    {"Alignment",
     Setup::TestFolder,
     "0x100",
     "Alignment Error! Terminating.",
     {"ERROR: Invalid alignment."}},
    {"Range",
     Setup::TestFolder,
     "0x200",
     "Range Error! Terminating.",
     {"ERROR: Invalid address range."}},
    {"HighVoltage",
     Setup::TestFolder,
     "0x300",
     "ERROR: High voltage operation in progress.",
     {"ERROR: High voltage operation in progress."}},
    {"ProgramFailed",
     Setup::TestFolder,
     "0x400",
     "Program failed! Terminating.",
     {"ERROR: Program failed."}},
    {"ProgramFailsOnBoard",
     Setup::ProgramFailsOnBoard,
     "",
     "Program failed! Terminating.",
     {"ERROR: Program failed."}},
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
    // Codes the table does not list are failures too, never the success line.
    {"NoFlashAfterReset",
     Setup::TestFolder,
     "103",
     "ERROR: No flash detected after reset following erase.",
     {"ERROR: No flash detected after reset following erase.",
      "ERROR: Programming ended with result code 0x00000067."}},
    {"NotBlank",
     Setup::TestFolder,
     "0x600",
     nullptr,
     {"ERROR: Programming ended with result code 0x00000600."}},
};

// Runs the failure test once for each entry of kFailures, named by the case's name.
class ProgramFailureTest : public ProgramTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ProgramFailureTest, EngineBoxThenTheTableLineNoVerifyAndTheWindowCloses) {
    const FailureCase& c = GetParam();
    PrepareFailure(c);
    const std::string image = SrecCatImage("image.s19");
    // Shared() hands back the one process clock in real time; only LetTimeOut hurries it, so the
    // timeout cases finish within a few progress ticks instead of waiting out the phase in real
    // time.
    HurryingClock& clock = HurryingClock::Shared();
    const testsupport::ClockScope clockScope(&clock);
    const HWND main = Start();
    ASSERT_NE(main, kNoWindow);
    // The board faults take effect only from here on, once the program has started and chosen its
    // cable.
    SetFailureFaults(c);
    const HWND window = Open(main, IDC_MAIN_PROGRAM_FLASH, IDD_PROGRAM);
    ASSERT_NE(window, kNoWindow);
    Program(window, image, true, true);
    ASSERT_TRUE(LetTimeOut(c, clock));
    // The opened, parsed and closed lines plus the case's own lines; a failure writes no time
    // lines, as the exact match below requires.
    ASSERT_TRUE(WaitForEnd(main, window, c.lines.size() + 3));
    // The board is one for the whole process, so its faults are cleared before the program closes
    // and before the next case starts.
    vrksim::TheBoard().SetFaults(0);
    std::vector<std::string> expected = {
        "Program window opened.", "S-record file 'image.s19' parsed into 3 contiguous blocks."};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    expected.push_back("Program window closed.");
    EXPECT_THAT(Activity(main), ElementsAreArray(expected));
    // The last box must be the case's box with no owner; for a null box, no box at all may have
    // shown.
    EXPECT_TRUE(EngineBox(c));
    CloseProgram(main);
}

INSTANTIATE_TEST_SUITE_P(Results, ProgramFailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto& param) { return std::string(param.param.name); });

// The binary path shares the table.
TEST_F(ProgramTest, BinaryFileFailureGivesTheTableLine) {
    // The same test folder as ProgramFailed, reached through the binary path: the same line and
    // the same box.
    UseTestAlgorithms("0x400");
    WriteBytes(Path("data.bin"), RandomBytes(32, 1));
    const HWND main = Start();
    ASSERT_NE(main, kNoWindow);
    const HWND window = Open(main, IDC_MAIN_PROGRAM_FLASH, IDD_PROGRAM);
    ASSERT_NE(window, kNoWindow);
    Program(window, Path("data.bin"), false, true, "100");
    // Three lines: a binary file has no parsed line, and a failure has no time lines.
    ASSERT_TRUE(WaitForEnd(main, window, 3));
    EXPECT_THAT(Activity(main), ElementsAre("Program window opened.", "ERROR: Program failed.",
                                            "Program window closed."));
    EXPECT_THAT(BoxTexts(), ElementsAre("Program failed! Terminating."));
    CloseProgram(main);
}

// Images with nothing to program, or with a block outside the usable flash: the engine skips
// what lies outside with its lines and programs the rest; the window's line says whether any
// block was programmed, and the verify the operator asked for runs and tells what it compared.
struct SkipCase {
    const char* name;
    const char* file;
    bool srecord;
    const char* address;             // binary files: where the file is placed
    // Compared against the first bytes of the random data; the rest of 0x1000-0x10FF must stay
    // erased.
    std::uint32_t programmed;        // bytes programmed from 0x1000 on
    std::vector<std::string> lines;  // between the window's opening and closing lines
    std::vector<std::string> phases; // the progress thread's time lines
};

void PrintTo(const SkipCase& c, std::ostream* out) {
    *out << c.name;
}

// split.s19 puts 0x100 bytes at 0x1000 and 0x40 bytes at 0x2FFF00 + 0x100 = 0x300000, so the
// skipped block spans 0x300000-0x30003F and is reported once by the program pass and again by the
// verify pass.
const SkipCase kSkips[] = {
    {"SrecordBlockBeyondTheFlash",
     "split.s19",
     true,
     "",
     0x100,
     {"S-record file 'split.s19' parsed into 2 contiguous blocks.",
      "Invalid range for s-record block 1. Skipped block.",
      "   Specified address range was: 0x00300000 - 0x0030003F",
      "Finished programming s-record file: split.s19",
      "Invalid range for s-record block 1. Skipped block.",
      "   Specified address range was: 0x00300000 - 0x0030003F",
      "Verify passed on s-record file: split.s19"},
     {"Parsed", "Erase", "Program", "Verify", "Total"}},
    {"SrecordWithoutData",
     "nodata.s19",
     true,
     "",
     0,
     {"S-record file 'nodata.s19' parsed into 0 contiguous blocks.",
      "No blocks programmed for s-record file: nodata.s19",
      "No blocks verified for s-record file: nodata.s19"},
     {"Parsed", "Program", "Verify", "Total"}},
    {"BinaryBeyondTheFlash",
     "beyond.bin",
     false,
     "300000",
     0,
     {"Invalid range for binary block.  Block was not programmed",
      "   Specified address range was: 0x00300000 - 0x0030001F",
      "Nothing programmed for binary file: beyond.bin", "Invalid range for binary block.",
      "   Specified address range was: 0x00300000 - 0x0030001F",
      "No verify performed for binary file: beyond.bin"},
     {"Parsed", "Verify", "Total"}},
    {"EmptyBinaryInsideTheFlash",
     "empty.bin",
     false,
     "1000",
     0,
     {"Finished programming binary file: empty.bin",
      "No verify performed for binary file: empty.bin"},
     {"Parsed", "Program", "Verify", "Total"}},
};

// Each skip case runs over every cable.
class ProgramSkipTest : public ProgramTest,
                        public ::testing::WithParamInterface<std::tuple<CableCase, SkipCase>> {
protected:
    // The case's file, made from random bytes: 0x100 of them at 0x1000 and 0x40 beyond the
    // flash (srec_cat), an S-record file without data records (srec_cat of an empty file), 32
    // bytes, or nothing.
    std::string WriteImage(const SkipCase& c, std::span<const std::uint8_t> random) {
        const std::string path = Path(c.file);
        const std::string name = c.file;
        // The case is chosen by its file name; anything other than the three named files becomes
        // an empty file.
        if (name == "split.s19") {
            // The first crop, bytes 0-0xFF, is offset to 0x1000; the second, bytes 0x100-0x13F,
            // lands at 0x100 + 0x2FFF00 = 0x300000, past the flash.
            EXPECT_TRUE(SrecCat("'" + Path("random.bin") +
                                "' -binary -crop 0 0x100 -offset 0x1000 '" + Path("random.bin") +
                                "' -binary -crop 0x100 0x140 -offset 0x2FFF00 "
                                "-execution-start-address 0 -o '" +
                                path + "' -Motorola"));
        } else if (name == "nodata.s19") {
            WriteFile(Path("nothing.bin"), "");
            EXPECT_TRUE(SrecCat("'" + Path("nothing.bin") +
                                "' -binary -execution-start-address 0 -o '" + path +
                                "' -Motorola"));
        } else if (name == "beyond.bin") {
            // Thirty-two bytes at the typed 300000 give the reported range 0x300000-0x30001F.
            WriteBytes(path, random.first(32));
        } else {
            WriteFile(path, "");
        }
        return path;
    }
};

TEST_P(ProgramSkipTest, SuccessLineByBlocksProgrammedThenTheVerify) {
    const auto& [cable, c] = GetParam();
    UseAlgorithms();
    const std::vector<std::uint8_t> random = RandomBytes(0x140, 5);
    WriteBytes(Path("random.bin"), random);
    const std::string image = WriteImage(c, random);
    const HWND main = Start(cable.radio);
    ASSERT_NE(main, kNoWindow);
    const HWND window = Open(main, IDC_MAIN_PROGRAM_FLASH, IDD_PROGRAM);
    ASSERT_NE(window, kNoWindow);
    Program(window, image, c.srecord, true, c.address);
    // The case's lines, the opening and closing lines, and one time line per phase.
    ASSERT_TRUE(WaitForEnd(main, window, c.lines.size() + 2 + c.phases.size()));

    std::vector<std::string> expected = {"Program window opened."};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    expected.push_back("Program window closed.");
    EXPECT_THAT(Lines(main), ElementsAreArray(expected));
    EXPECT_THAT(TimedPhases(main), ElementsAreArray(c.phases));
    EXPECT_TRUE(op.Boxes().empty()) << Describe(main);
    // Expected flash: the first `programmed` random bytes, then 0xFF; for split.s19 the whole
    // 0x100, for the others nothing.
    std::vector<std::uint8_t> flash(0x100, 0xFF);
    std::copy_n(random.begin(), c.programmed, flash.begin());
    EXPECT_EQ(Flash(0x1000, 0x100), flash);
    EXPECT_EQ(Flash(0xFF8, 8), std::vector<std::uint8_t>(8, 0xFF));
    CloseProgram(main);
}

// Test names join the cable's name and the case's name.
INSTANTIATE_TEST_SUITE_P(Images, ProgramSkipTest,
                         ::testing::Combine(::testing::ValuesIn(kCables),
                                            ::testing::ValuesIn(kSkips)),
                         [](const auto& p) {
                             return std::string(std::get<0>(p.param).name) +
                                    std::get<1>(p.param).name;
                         });

class ProgramLinkLossTest : public ProgramTest, public ::testing::WithParamInterface<CableCase> {};

// A cable that stops answering half way through the erase and program: the engine's box, an
// error line, no success line, no verify, no times. The first, healthy run gives the TCK count
// of the operation; the board then loses the cable half way through the same run.
TEST_P(ProgramLinkLossTest, CableLostHalfWayShowsNoSuccessLine) {
    UseAlgorithms();
    const std::string image = SrecCatImage("image.s19");
    HWND main = Start(GetParam().radio);
    ASSERT_NE(main, kNoWindow);
    HWND window = Open(main, IDC_MAIN_PROGRAM_FLASH, IDD_PROGRAM);
    ASSERT_NE(window, kNoWindow);
    // The TCK counts before the click and after the window has gone bracket one healthy program
    // run without verify.
    const std::uint64_t before = vrksim::TheBoard().Count().tck;
    Program(window, image, true, false);
    // Four lines and four time lines, with no Verify phase since the verify is off.
    ASSERT_TRUE(WaitForEnd(main, window, 4 + 4));
    const std::uint64_t after = vrksim::TheBoard().Count().tck;
    // The program closes before the board is reset with the fault, so the second run starts
    // afresh.
    CloseProgram(main);

    vrksim::BoardConfig lost;
    lost.faults = static_cast<std::uint32_t>(vrksim::Fault::TdoStuckHigh);
    // Half the healthy run's clocks after its start; a run from TCK 1000 to 5000 loses the cable
    // at 3000.
    lost.faultsAfterTck = before + (after - before) / 2;
    vrksim::TheBoard().Reset(lost);
    // Boxes and file dialogs of the healthy run are forgotten, so BoxTexts below shows only those
    // of the lost run.
    op.Reset();
    main = Start(GetParam().radio);
    ASSERT_NE(main, kNoWindow);
    window = Open(main, IDC_MAIN_PROGRAM_FLASH, IDD_PROGRAM);
    ASSERT_NE(window, kNoWindow);
    Program(window, image, true, true);
    // Four lines only: the verify asked for never runs, and no time lines are written.
    ASSERT_TRUE(WaitForEnd(main, window, 4));
    EXPECT_THAT(Activity(main),
                ElementsAre("Program window opened.",
                            "S-record file 'image.s19' parsed into 3 contiguous blocks.",
                            "ERROR: The target stopped answering.", "Program window closed."));
    EXPECT_THAT(BoxTexts(), ElementsAre("ERROR: The target stopped answering."));
    CloseProgram(main);
}

INSTANTIATE_TEST_SUITE_P(Cables, ProgramLinkLossTest, ::testing::ValuesIn(kCables), CableName);

// The engine's box has no owner, so the window takes clicks while it is open; a second
// Program click then starts nothing, not even a file dialog.
TEST_F(ProgramTest, AClickWhileTheOperationRunsStartsNothing) {
    // The "0x400" test folder makes the operation end with the Program failed box and line.
    UseTestAlgorithms("0x400");
    const std::string image = SrecCatImage("image.s19");
    const HWND main = Start();
    ASSERT_NE(main, kNoWindow);
    const HWND window = Open(main, IDC_MAIN_PROGRAM_FLASH, IDD_PROGRAM);
    ASSERT_NE(window, kNoWindow);
    // Answers are held, so the engine's box stays open while the second click is made.
    op.HoldAnswers();
    op.AnswerNextFileDialog(image);
    ASSERT_TRUE(op.Click(window, IDC_PROGRAM_PROGRAM));
    ASSERT_TRUE(op.WaitForFileDialogs(1));
    // Only the file dialog's answer was waiting, so exactly one is released and the operation goes
    // on to its box.
    EXPECT_EQ(op.ReleaseHeld(), 1u); // the file dialog
    ASSERT_TRUE(op.WaitForBoxes(1));
    // The engine's box has no owner, so the window stays enabled while the box is open.
    ASSERT_TRUE(op.IsEnabled(window));
    ASSERT_TRUE(op.Click(window, IDC_PROGRAM_PROGRAM));
    ASSERT_TRUE(op.Sync(window));
    // Still one file dialog: the second click during the operation opened none.
    EXPECT_EQ(op.FileDialogs().size(), 1u);
    op.HoldAnswers(false);
    // Releases the held box; the operation then ends and the window closes.
    EXPECT_EQ(op.ReleaseHeld(), 1u);
    ASSERT_TRUE(WaitForEnd(main, window, 4));
    EXPECT_THAT(Activity(main),
                ElementsAre("Program window opened.",
                            "S-record file 'image.s19' parsed into 3 contiguous blocks.",
                            "ERROR: Program failed.", "Program window closed."));
    // A single box: the second click added no box of its own.
    EXPECT_EQ(op.Boxes().size(), 1u) << Describe(main);
    CloseProgram(main);
}

} // namespace
} // namespace systemtest
