// The program's start on the simulated board: the cable choice and its settings line, the
// identification with the Part ID and MCU fields, Reset CPU, Save Screen and Clear Screen.
#include "engine/activitylist.h"
#include "engine/flashlayout.h"
#include "platform/filedlg.h"
#include "platform/listbox.h"
#include "platform/resources.h"
#include "target/cable.h"
#include "tests/support/file_size_limit.h"
#include "tests/system/system_fixture.h"

#include <algorithm>
#include <gmock/gmock.h>

namespace systemtest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST_F(SystemTest, FirstStartWithoutSettingsFile) {
    StartProgram();
    const HWND config = op.WaitForDialog(IDD_TARGET_CONFIGURATION);
    ASSERT_NE(config, kNoWindow);
    EXPECT_EQ(op.Caption(config), "Target Configuration");
    EXPECT_TRUE(op.IsChecked(config, IDC_CONFIG_PE_PARALLEL));
    EXPECT_FALSE(op.IsChecked(config, IDC_CONFIG_PE_USB));
    EXPECT_FALSE(op.IsChecked(config, IDC_CONFIG_MACRAIGOR));
    // Settings file created here even though the main window is not yet shown.
    EXPECT_TRUE(std::filesystem::exists(Path("userinfo.fla"))); // created before the dialog
    EXPECT_EQ(op.FindDialog(IDD_FLASHER_DIALOG), kNoWindow);    // not shown yet

    // Enter accepts the default choice. The fields below are read as soon as the main window is
    // found, with no Sync in between, so the identification must have filled them before the
    // window appears.
    ASSERT_TRUE(op.PressEnter(config));
    const HWND main = op.WaitForDialog(IDD_FLASHER_DIALOG);
    ASSERT_NE(main, kNoWindow);
    EXPECT_EQ(op.Caption(main), "Tarnel Flasher");
    EXPECT_EQ(op.Text(main, IDC_MAIN_PART_ID), "0x0800001D");
    EXPECT_EQ(op.Text(main, IDC_MAIN_MCU), "VRK8124");
    EXPECT_EQ(op.Text(main, IDC_MAIN_VERSION), "Version 1.3");
    EXPECT_THAT(Activity(main), IsEmpty());
    EXPECT_TRUE(AllOperationButtons(main, true));
    EXPECT_EQ(op.HorizontalExtent(main, IDC_MAIN_ACTIVITY_LIST), 650);
    // The icon is read in both forms chosen by the flag, and each must be the same resource.
    EXPECT_EQ(op.Icon(main, true), IDR_MAINFRAME);
    EXPECT_EQ(op.Icon(main, false), IDR_MAINFRAME);
    // These two buttons exist in the main window but stay hidden. Later tests reach their handlers
    // by posting the command through SendClick.
    for (int hidden : {IDC_MAIN_TARGET_CONFIGURATION, IDC_MAIN_SCRIPT_CONTROL})
        EXPECT_FALSE(op.IsVisible(main, hidden)) << hidden;
    EXPECT_TRUE(op.Boxes().empty());
    // The three cable flags hold 0 or 1, and the chosen radio sets exactly one of them. Here the
    // default parallel radio sets the first.
    EXPECT_EQ(bPeWigglerParallel, 1);
    EXPECT_EQ(bPeWigglerUsb, 0);
    EXPECT_EQ(bMacraigorWiggler, 0);
    // The exact match shows the file holds only the cable line with a CRLF ending, written before
    // the program closes.
    EXPECT_EQ(Settings(), "wiggler p&e\r\n");

    CloseProgram(main);
    // A clean close gives exit code zero, and the main window's handle no longer exists
    // afterwards.
    EXPECT_EQ(m_exitCode, 0);
    EXPECT_FALSE(op.Exists(main));
}

// One row per cable radio: the settings line the choice writes, and the expected values of the
// three cable flags. The flags are listed in the order macraigor, parallel, usb, which differs
// from the order of the radios.
struct CableCase {
    const char* name;
    int radio;
    const char* line;
    std::uint8_t macraigor, parallel, usb;
};
// With this overload gtest prints only the case's name in failure messages, not the raw bytes of
// the struct.
void PrintTo(const CableCase& c, std::ostream* out) {
    *out << c.name;
}

class CableChoiceTest : public SystemTest, public ::testing::WithParamInterface<CableCase> {};

// The settings file starts with an unrelated line. The check below then shows that the cable line
// is appended after existing lines and that the old line is kept, in both starts.
TEST_P(CableChoiceTest, ChosenCableWorksAndIsOfferedAgainAtTheNextStart) {
    const CableCase& c = GetParam();
    WriteFile(Path("userinfo.fla"), "fill_start 1000\r\n");
    StartProgram();
    HWND main = ChooseCable(c.radio);
    ASSERT_NE(main, kNoWindow);
    EXPECT_EQ(op.Text(main, IDC_MAIN_PART_ID), "0x0800001D");
    EXPECT_EQ(op.Text(main, IDC_MAIN_MCU), "VRK8124");
    EXPECT_TRUE(AllOperationButtons(main, true));
    EXPECT_EQ(bMacraigorWiggler, c.macraigor);
    EXPECT_EQ(bPeWigglerParallel, c.parallel);
    EXPECT_EQ(bPeWigglerUsb, c.usb);
    EXPECT_EQ(Settings(), std::string("fill_start 1000\r\n") + c.line + "\r\n");
    CloseProgram(main);

    // The next start offers the same cable.
    vrksim::TheBoard().Reset(vrksim::BoardConfig{});
    StartProgram();
    const HWND config = op.WaitForDialog(IDD_TARGET_CONFIGURATION);
    ASSERT_NE(config, kNoWindow);
    EXPECT_TRUE(op.IsChecked(config, c.radio));
    // Only the radio read back from the settings file may be checked; the other two must be off.
    for (int other : {IDC_CONFIG_PE_PARALLEL, IDC_CONFIG_PE_USB, IDC_CONFIG_MACRAIGOR}) {
        if (other != c.radio) {
            EXPECT_FALSE(op.IsChecked(config, other)) << other;
        }
    }
    // Escape here must store the same line as Enter. The settings check below proves it wrote
    // nothing new, not even a second copy of the line.
    ASSERT_TRUE(op.PressEscape(config)); // Escape saves the choice as OK does
    main = op.WaitForDialog(IDD_FLASHER_DIALOG);
    ASSERT_NE(main, kNoWindow);
    EXPECT_EQ(op.Text(main, IDC_MAIN_MCU), "VRK8124");
    EXPECT_EQ(Settings(), std::string("fill_start 1000\r\n") + c.line + "\r\n");
    CloseProgram(main);
}

// The lambda names each instance after its case, so test names end in /PeParallel, /PeUsb or
// /Macraigor.
INSTANTIATE_TEST_SUITE_P(
    Cables, CableChoiceTest,
    ::testing::Values(CableCase{"PeParallel", IDC_CONFIG_PE_PARALLEL, "wiggler p&e", 0, 1, 0},
                      CableCase{"PeUsb", IDC_CONFIG_PE_USB, "wiggler p&e usb", 0, 0, 1},
                      CableCase{"Macraigor", IDC_CONFIG_MACRAIGOR, "wiggler macraigor", 1, 0, 0}),
    [](const auto& param) { return std::string(param.param.name); });

// The fault set before the start keeps the board from answering, so the first identification
// fails. Clearing the fault and clicking Reset CPU runs the identification again and restores the
// fields and buttons. Only the one box from the failed start appears.
TEST_F(SystemTest, UnpluggedCableThenResetCpuWithTheCableBack) {
    vrksim::TheBoard().SetFaults(static_cast<std::uint32_t>(vrksim::Fault::TdoStuckLow));
    StartProgram();
    const HWND config = op.WaitForDialog(IDD_TARGET_CONFIGURATION);
    ASSERT_NE(config, kNoWindow);
    ASSERT_TRUE(op.PressEnter(config));
    // The engine's box comes before the main window shows.
    ASSERT_TRUE(op.WaitForBoxes(1));
    const HWND main = op.WaitForDialog(IDD_FLASHER_DIALOG);
    ASSERT_NE(main, kNoWindow);
    const auto boxes = op.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Could not establish communication with device!");
    EXPECT_EQ(boxes[0].caption, "Tarnel Flasher");
    // The box type is compared whole, so any flag beyond OK and the warning icon fails the test.
    EXPECT_EQ(boxes[0].type, platform::MB_OK | platform::MB_ICONWARNING);
    EXPECT_THAT(Activity(main),
                ElementsAre("ERROR: Could not establish communication with device."));
    EXPECT_EQ(op.Text(main, IDC_MAIN_PART_ID), "ERROR");
    EXPECT_EQ(op.Text(main, IDC_MAIN_MCU), "ERROR");
    EXPECT_TRUE(AllOperationButtons(main, false));
    // With every operation button off, Reset CPU stays enabled so that the identification can be
    // retried.
    EXPECT_TRUE(op.IsEnabled(main, IDC_MAIN_RESET_CPU));

    vrksim::TheBoard().SetFaults(0);
    ASSERT_TRUE(op.Click(main, IDC_MAIN_RESET_CPU));
    ASSERT_TRUE(op.Sync(main));
    // A successful retry adds only the click's own line, after the earlier error.
    EXPECT_THAT(Activity(main), ElementsAre("ERROR: Could not establish communication with device.",
                                            "Reset CPU button clicked."));
    EXPECT_EQ(op.Text(main, IDC_MAIN_PART_ID), "0x0800001D");
    EXPECT_EQ(op.Text(main, IDC_MAIN_MCU), "VRK8124");
    EXPECT_TRUE(AllOperationButtons(main, true));
    EXPECT_EQ(op.Boxes().size(), 1u);
    CloseProgram(main);
}

// The opposite order: a working start, then a fault with the line held high mid-run. The Reset CPU
// that follows fails, writes the same error line as the stuck-low case at start, and turns the
// buttons off.
TEST_F(SystemTest, ResetCpuWithTheCableUnpluggedDisablesTheButtons) {
    StartProgram();
    const HWND main = ChooseCable();
    ASSERT_NE(main, kNoWindow);
    ASSERT_TRUE(AllOperationButtons(main, true));

    vrksim::TheBoard().SetFaults(static_cast<std::uint32_t>(vrksim::Fault::TdoStuckHigh));
    ASSERT_TRUE(op.Click(main, IDC_MAIN_RESET_CPU));
    ASSERT_TRUE(op.Sync(main));
    EXPECT_THAT(Activity(main),
                ElementsAre("Reset CPU button clicked.",
                            "ERROR: Could not establish communication with device."));
    EXPECT_EQ(op.Text(main, IDC_MAIN_PART_ID), "ERROR");
    EXPECT_TRUE(AllOperationButtons(main, false));
    CloseProgram(main);
}

// The board is configured with another part number and IDCODE version. The MCU field then shows
// the name matching that number, not the default part's.
TEST_F(SystemTest, RefinedPartShowsItsOwnName) {
    vrksim::BoardConfig board;
    board.partNumber = 0x8137;
    board.idcodeVersion = 2;
    vrksim::TheBoard().Reset(board);
    StartProgram();
    const HWND main = ChooseCable();
    ASSERT_NE(main, kNoWindow);
    EXPECT_EQ(op.Text(main, IDC_MAIN_PART_ID), "0x2813501D"); // the whole IDCODE, version included
    EXPECT_EQ(op.Text(main, IDC_MAIN_MCU), "VRK8137");
    EXPECT_TRUE(AllOperationButtons(main, true));
    EXPECT_THAT(Activity(main), IsEmpty());
    CloseProgram(main);
}

// A part refined by the connect keeps the layout of the part code that its IDCODE gave.
TEST_F(SystemTest, RefinedPartKeepsTheLayoutOfItsIdcodesPartCode) {
    vrksim::BoardConfig board;
    board.partNumber = 0x8113; // answers with a VRK8114 IDCODE
    vrksim::TheBoard().Reset(board);
    StartProgram();
    const HWND main = ChooseCable();
    ASSERT_NE(main, kNoWindow);
    EXPECT_EQ(op.Text(main, IDC_MAIN_PART_ID), "0x0801401D");
    EXPECT_EQ(op.Text(main, IDC_MAIN_MCU), "VRK8113");
    EXPECT_TRUE(AllOperationButtons(main, true));
    // Asserted rather than expected, so the test stops before the two checks below could
    // dereference a null layout.
    ASSERT_NE(pFlashLayout, nullptr);
    EXPECT_EQ(pFlashLayout->m_spaceHigh.m_nBlocks, 4u);          // a VRK8114's, not a VRK8113's 2
    EXPECT_EQ(pFlashLayout->m_spaceShadow.m_dwStart, 0xFF8000u); // and its large shadow row
    CloseProgram(main);
}

// The IDCODE override makes the board answer with a code the table does not know. The
// identification still fails, yet a layout is built anyway, taken from the table's first part.
// That is why pFlashLayout is non-null and its counts are checked below.
TEST_F(SystemTest, AnIdcodeOutsideTheTableBuildsTheFirstPartsLayoutAndShowsError) {
    vrksim::BoardConfig board;
    board.partNumber = 0x8114;
    board.idcode = 0x1812301D; // a device answers, but with no known part code
    vrksim::TheBoard().Reset(board);
    StartProgram();
    const HWND main = ChooseCable();
    ASSERT_NE(main, kNoWindow);
    EXPECT_THAT(Activity(main),
                ElementsAre("ERROR: Could not establish communication with device."));
    EXPECT_EQ(op.Text(main, IDC_MAIN_PART_ID), "ERROR");
    EXPECT_EQ(op.Text(main, IDC_MAIN_MCU), "ERROR");
    EXPECT_TRUE(AllOperationButtons(main, false));
    ASSERT_NE(pFlashLayout, nullptr);
    EXPECT_EQ(pFlashLayout->m_spaceHigh.m_nBlocks, 12u); // a VRK8124's
    EXPECT_EQ(pFlashLayout->m_spaceShadow.m_dwStart, 0xFFFC00u);
    CloseProgram(main);
}

// The connect finds the device but fails: the fields show what it read, the buttons go off.
struct ConnectFailureCase {
    // name labels the instance, board is the whole simulated configuration passed to Reset, and
    // line is the single activity line the failed connect must write.
    const char* name;
    vrksim::BoardConfig board;
    const char* line;
};
void PrintTo(const ConnectFailureCase& c, std::ostream* out) {
    *out << c.name;
}

// Builds a default board that differs only in revision and keyword, so the keyword passed in alone
// decides between the two keyword cases.
vrksim::BoardConfig FlashVersionOneBoard(std::uint32_t shadowKeyword) {
    vrksim::BoardConfig board;
    board.revision = 1; // a VRK8124 of the first flash version checks its shadow-row keyword
    board.shadowKeyword = shadowKeyword;
    return board;
}

// A default board whose only fault makes the target never halt. The first case pairs it with the
// debug-mode error.
vrksim::BoardConfig NeverHaltingBoard() {
    vrksim::BoardConfig board;
    board.faults = static_cast<std::uint32_t>(vrksim::Fault::NeverHalts);
    return board;
}

class ConnectFailureTest : public SystemTest,
                           public ::testing::WithParamInterface<ConnectFailureCase> {};

// Unlike the unplugged-cable tests, the device is found here. So Part ID and MCU keep the
// identified values rather than ERROR; only the operation buttons go off, and each case shows
// exactly one box.
TEST_P(ConnectFailureTest, FieldsShowTheIdcodeAndNameAndTheButtonsAreDisabled) {
    vrksim::TheBoard().Reset(GetParam().board);
    StartProgram();
    const HWND config = op.WaitForDialog(IDD_TARGET_CONFIGURATION);
    ASSERT_NE(config, kNoWindow);
    ASSERT_TRUE(op.PressEnter(config));
    const HWND main = op.WaitForDialog(IDD_FLASHER_DIALOG);
    ASSERT_NE(main, kNoWindow);
    EXPECT_EQ(op.Boxes().size(), 1u);
    EXPECT_THAT(Activity(main), ElementsAre(GetParam().line));
    EXPECT_EQ(op.Text(main, IDC_MAIN_PART_ID), "0x0800001D");
    EXPECT_EQ(op.Text(main, IDC_MAIN_MCU), "VRK8124");
    EXPECT_TRUE(AllOperationButtons(main, false));
    EXPECT_TRUE(op.IsEnabled(main, IDC_MAIN_RESET_CPU));
    CloseProgram(main);
}

// The two keyword cases use the same board apart from the keyword value, and each value leads to
// its own error line.
INSTANTIATE_TEST_SUITE_P(
    Results, ConnectFailureTest,
    ::testing::Values(ConnectFailureCase{"NoDebugMode", NeverHaltingBoard(),
                                         "ERROR: Could not enter debug mode."},
                      ConnectFailureCase{"NoWorkingFlash", FlashVersionOneBoard(0x5AC00000),
                                         "ERROR: No Flash to Program or Erase!"},
                      ConnectFailureCase{"BadKeyword", FlashVersionOneBoard(0x12345678),
                                         "ERROR: Bad shadow row keyword."}),
    [](const auto& param) { return std::string(param.param.name); });

// Save Screen writes each entry exactly as held, each followed by CRLF, over an existing file
// longer than the result. The exact read-back shows the old tail is cut off, not left past the new
// end.
TEST_F(SystemTest, SaveScreenWritesEveryEntryWholeWithCrLf) {
    StartProgram();
    const HWND main = ChooseCable();
    ASSERT_NE(main, kNoWindow);
    const std::string longLine(250, 'x');
    // The percent sequences must reach the file literally, so entries are not passed through a
    // format string.
    AppendActivityLine("100% done, %s %d %n");
    AppendActivityLine(longLine);
    // An empty entry still produces a bare CRLF in the file.
    AppendActivityLine("");
    AppendActivityLine("ERROR: last\tline");

    WriteFile(Path("screen.txt"),
              "old content that is longer than the new one, to be replaced\r\n" +
                  std::string(2000, 'o'));
    op.AnswerNextFileDialog(Path("screen.txt"));
    ASSERT_TRUE(op.Click(main, IDC_MAIN_SAVE_SCREEN));
    // The first wait ensures the dialog was answered; Sync then waits for the main window to
    // finish the save before the file is read.
    ASSERT_TRUE(op.WaitForFileDialogs(1));
    ASSERT_TRUE(op.Sync(main));
    EXPECT_EQ(ReadFile(Path("screen.txt")),
              "100% done, %s %d %n\r\n" + longLine + "\r\n\r\nERROR: last\tline\r\n");
    EXPECT_EQ(Activity(main).size(), 4u); // nothing added
    EXPECT_TRUE(op.Boxes().empty());

    const auto request = op.FileDialogs().at(0).request;
    EXPECT_TRUE(request.open); // the open form: an existing file is replaced without asking
    // Compared for equality, so any extra flag, such as an overwrite prompt, fails the test.
    EXPECT_EQ(request.flags, OFN_ENABLESIZING);
    EXPECT_EQ(request.fileName, "");
    EXPECT_EQ(request.owner, main);
    EXPECT_EQ(request.defaultExtension, "txt");
    // Each filter is a pair of shown text and pattern, and their order matters.
    EXPECT_EQ(request.filters, (std::vector<std::pair<std::string, std::string>>{{"*.txt", "*.txt"},
                                                                                 {"*.*", "*.*"}}));
    CloseProgram(main);
}

TEST_F(SystemTest, SaveScreenCancelledOrUnwritable) {
    StartProgram();
    const HWND main = ChooseCable();
    ASSERT_NE(main, kNoWindow);
    AppendActivityLine("a line");

    // No answer cancels the dialog. Cancelling shows no box and writes no file.
    op.AnswerNextFileDialog(std::nullopt);
    ASSERT_TRUE(op.Click(main, IDC_MAIN_SAVE_SCREEN));
    ASSERT_TRUE(op.WaitForFileDialogs(1));
    ASSERT_TRUE(op.Sync(main));
    EXPECT_TRUE(op.Boxes().empty());

    op.AnswerNextFileDialog(Path("no-such-folder/screen.txt"));
    ASSERT_TRUE(op.Click(main, IDC_MAIN_SAVE_SCREEN));
    // A path into a folder that does not exist fails at open. Here the box is waited for, since
    // the dialog alone does not show that the failure was handled.
    ASSERT_TRUE(op.WaitForBoxes(1));
    ASSERT_TRUE(op.Sync(main));
    const auto box = op.Boxes().at(0);
    EXPECT_EQ(box.text, "Error opening file!");
    EXPECT_EQ(box.owner, main);
    EXPECT_EQ(box.caption, "Tarnel Flasher");
    EXPECT_EQ(box.type, platform::MB_OK | platform::MB_ICONWARNING);
    // A failed save leaves the activity list as it was.
    EXPECT_THAT(Activity(main), ElementsAre("a line"));
    CloseProgram(main);
}

// The program keeps its own settings file open. Choosing that file for Save Screen fails at open
// with a box, and the settings stay byte for byte as they were.
TEST_F(SystemTest, SaveScreenOntoTheHeldSettingsFileFailsAndKeepsTheSettings) {
    WriteFile(Path("userinfo.fla"), "fill_start 1000\r\n");
    StartProgram();
    const HWND main = ChooseCable();
    ASSERT_NE(main, kNoWindow);
    AppendActivityLine("a line");
    const std::string settings = Settings();

    // The program holds its settings file without sharing: the screen cannot go there.
    op.AnswerNextFileDialog(Path("userinfo.fla"));
    ASSERT_TRUE(op.Click(main, IDC_MAIN_SAVE_SCREEN));
    ASSERT_TRUE(op.WaitForFileDialogs(1));
    ASSERT_TRUE(op.Sync(main));
    ASSERT_EQ(op.Boxes().size(), 1u);
    EXPECT_EQ(op.Boxes()[0].text, "Error opening file!");
    EXPECT_EQ(op.Boxes()[0].owner, main);
    EXPECT_EQ(Settings(), settings);
    // Pins what the settings held: the original line, then the cable line appended by the start.
    EXPECT_EQ(settings, "fill_start 1000\r\nwiggler p&e\r\n");
    CloseProgram(main);
}

// A write that fails (a full disk, a file-size limit): a box, and the old file stays whole; a
// file that did not exist is not left behind cut short.
TEST_F(SystemTest, SaveScreenThatCannotWriteShowsABoxAndKeepsTheOldFile) {
    StartProgram();
    const HWND main = ChooseCable();
    ASSERT_NE(main, kNoWindow);
    AppendActivityLine(std::string(250, 'x'));
    const std::string old = "the screen saved before\r\n" + std::string(100, 'o');
    WriteFile(Path("screen.txt"), old);
    // Taken after screen.txt is written, so the listing already includes it and any file a failed
    // save leaves behind would show up.
    const std::vector<std::string> before = FolderNames();
    {
        // The limit lasts only for this block; leaving it lifts the limit before the third save
        // below.
        const testsupport::FileSizeLimit limit(64); // far less than the list
        op.AnswerNextFileDialog(Path("screen.txt"));
        ASSERT_TRUE(op.Click(main, IDC_MAIN_SAVE_SCREEN));
        ASSERT_TRUE(op.WaitForBoxes(1));
        // The answer is queued before the click. The wait for the main window to be enabled comes
        // first, so the second save starts only after the first failure is fully handled.
        op.AnswerNextFileDialog(Path("new.txt"));
        ASSERT_TRUE(op.WaitUntil([&] { return op.IsEnabled(main); }));
        ASSERT_TRUE(op.Click(main, IDC_MAIN_SAVE_SCREEN));
        ASSERT_TRUE(op.WaitForBoxes(2));
        ASSERT_TRUE(op.Sync(main));
    }
    for (const auto& box : op.Boxes()) {
        EXPECT_EQ(box.text, "Error writing file!");
        EXPECT_EQ(box.owner, main);
        EXPECT_EQ(box.type, platform::MB_OK | platform::MB_ICONWARNING);
    }
    EXPECT_EQ(ReadFile(Path("screen.txt")), old);
    // Neither failed save creates new.txt or any other file in the folder.
    EXPECT_EQ(FolderNames(), before); // no new file, nothing written beside
    EXPECT_EQ(Activity(main).size(), 1u);

    // With room again the same save replaces the file.
    op.AnswerNextFileDialog(Path("screen.txt"));
    ASSERT_TRUE(op.WaitUntil([&] { return op.IsEnabled(main); }));
    ASSERT_TRUE(op.Click(main, IDC_MAIN_SAVE_SCREEN));
    // The dialog count is cumulative over the test, so this third save is the third dialog.
    ASSERT_TRUE(op.WaitForFileDialogs(3));
    ASSERT_TRUE(op.Sync(main));
    EXPECT_EQ(ReadFile(Path("screen.txt")), std::string(250, 'x') + "\r\n");
    // Still two boxes: a successful save shows none.
    EXPECT_EQ(op.Boxes().size(), 2u);
    CloseProgram(main);
}

// Clear Screen empties the list. A save after it still creates the file, with zero bytes, rather
// than writing nothing.
TEST_F(SystemTest, ClearScreenEmptiesTheListAndSaveThenWritesAnEmptyFile) {
    StartProgram();
    const HWND main = ChooseCable();
    ASSERT_NE(main, kNoWindow);
    AppendActivityLine("one");
    AppendActivityLine("two");
    ASSERT_TRUE(op.Click(main, IDC_MAIN_CLEAR_SCREEN));
    ASSERT_TRUE(op.Sync(main));
    EXPECT_THAT(Activity(main), IsEmpty());

    op.AnswerNextFileDialog(Path("empty.txt"));
    ASSERT_TRUE(op.Click(main, IDC_MAIN_SAVE_SCREEN));
    ASSERT_TRUE(op.WaitForFileDialogs(1));
    ASSERT_TRUE(op.Sync(main));
    EXPECT_TRUE(std::filesystem::exists(Path("empty.txt")));
    EXPECT_EQ(ReadFile(Path("empty.txt")), "");
    CloseProgram(main);
}

TEST_F(SystemTest, AboutBoxFromTheSystemMenu) {
    StartProgram();
    const HWND main = ChooseCable();
    ASSERT_NE(main, kNoWindow);
    const auto menu = op.SystemMenu(main);
    ASSERT_EQ(menu.size(), 2u);
    // A menu entry with id 0 is the separator added before the About item.
    EXPECT_EQ(menu[0].first, 0u); // separator
    EXPECT_EQ(menu[1],
              (std::pair<unsigned, std::string>{IDM_ABOUTBOX, "&About Tarnel Flasher..."}));

    ASSERT_TRUE(op.SysCommand(main, IDM_ABOUTBOX));
    const HWND about = op.WaitForDialog(IDD_ABOUTBOX);
    ASSERT_NE(about, kNoWindow);
    EXPECT_EQ(op.Caption(about), "About Tarnel Flasher");
    // The About dialog disables the main window while it is up. Sync after the dialog goes lets
    // the main window become enabled again before it is checked.
    EXPECT_FALSE(op.IsEnabled(main));
    ASSERT_TRUE(op.PressEnter(about));
    ASSERT_TRUE(op.WaitUntilGone(about));
    ASSERT_TRUE(op.Sync(main));
    EXPECT_TRUE(op.IsEnabled(main));
    CloseProgram(main);
}

// The About string is swapped for an empty one before the start. Then neither the About item nor
// the separator is added, and the menu stays empty.
TEST_F(SystemTest, NoAboutEntryWithoutItsString) {
    const std::string about = platform::FindString(IDS_ABOUTBOX).value_or("");
    platform::RegisterString(IDS_ABOUTBOX, "");
    StartProgram();
    const HWND main = ChooseCable();
    // The string is restored before any assertion, so a failing check cannot leave it empty for
    // later tests.
    platform::RegisterString(IDS_ABOUTBOX, about);
    ASSERT_NE(main, kNoWindow);
    EXPECT_TRUE(op.SystemMenu(main).empty());
    CloseProgram(main);
}

// After chdir the program writes its settings in the new working folder, not in the test's root
// folder where Path points.
TEST_F(SystemTest, StartedFromAnotherFolderUsesThatFolder) {
    std::filesystem::create_directory(Path("elsewhere"));
    ASSERT_EQ(::chdir(Path("elsewhere").c_str()), 0);
    StartProgram();
    const HWND main = ChooseCable(IDC_CONFIG_PE_USB);
    ASSERT_NE(main, kNoWindow);
    EXPECT_EQ(ReadFile(Path("elsewhere/userinfo.fla")), "wiggler p&e usb\r\n");
    EXPECT_FALSE(std::filesystem::exists(Path("userinfo.fla")));
    CloseProgram(main);
}

TEST_F(SystemTest, ASecondInstanceLeavesTheFirstOnesSettingsAlone) {
    WriteFile(Path("userinfo.fla"), "wiggler p&e usb\r\nerase_all yes\r\n");
    // The first instance holds the file without sharing.
    platform::File first = OpenSettingsFile(Path("userinfo.fla"));
    ASSERT_TRUE(first.IsOpen());
    StartProgram();
    const HWND config = op.WaitForDialog(IDD_TARGET_CONFIGURATION);
    ASSERT_NE(config, kNoWindow);
    EXPECT_TRUE(op.IsChecked(config, IDC_CONFIG_PE_PARALLEL)); // no lines could be read
    ASSERT_TRUE(op.Click(config, IDC_CONFIG_MACRAIGOR));
    ASSERT_TRUE(op.PressEnter(config));
    const HWND main = op.WaitForDialog(IDD_FLASHER_DIALOG);
    ASSERT_NE(main, kNoWindow);
    // The chosen cable takes effect for this run even though the file cannot be rewritten; the
    // checks below show its content untouched.
    EXPECT_EQ(bMacraigorWiggler, 1); // the choice still counts for this run
    EXPECT_EQ(op.Text(main, IDC_MAIN_MCU), "VRK8124");
    EXPECT_EQ(Settings(), "wiggler p&e usb\r\nerase_all yes\r\n");
    CloseProgram(main);
}

// The wiggler key is matched regardless of case and surrounding spaces or tabs, and the last such
// line decides the radio. On accept, every wiggler line is dropped and one lower-case line is
// appended. Other lines, including the blank one, keep their order.
TEST_F(SystemTest, TheLastWigglerLineDecidesAndIsRewrittenInLowerCase) {
    WriteFile(Path("userinfo.fla"),
              "WIGGLER Macraigor\r\nerase_start 1000\r\n\r\n  Wiggler\tP&E USB  \r\n");
    StartProgram();
    const HWND config = op.WaitForDialog(IDD_TARGET_CONFIGURATION);
    ASSERT_NE(config, kNoWindow);
    EXPECT_TRUE(op.IsChecked(config, IDC_CONFIG_PE_USB));
    EXPECT_FALSE(op.IsChecked(config, IDC_CONFIG_MACRAIGOR));
    EXPECT_FALSE(op.IsChecked(config, IDC_CONFIG_PE_PARALLEL));
    ASSERT_TRUE(op.PressEnter(config));
    const HWND main = op.WaitForDialog(IDD_FLASHER_DIALOG);
    ASSERT_NE(main, kNoWindow);
    EXPECT_EQ(bPeWigglerUsb, 1);
    EXPECT_EQ(bPeWigglerParallel, 0);
    EXPECT_EQ(bMacraigorWiggler, 0);
    EXPECT_EQ(Settings(), "erase_start 1000\r\n\r\nwiggler p&e usb\r\n");
    EXPECT_THAT(Activity(main), IsEmpty()); // the dialog itself writes no line
    CloseProgram(main);
}

// The hidden buttons cannot be clicked; their handlers run when their command arrives.
void SendClick(HWND main, int id) {
    // Posts WM_COMMAND with the id in the low word, BN_CLICKED in the high word and no control
    // handle. Being posted, it returns before the handler runs, so callers wait for the resulting
    // dialog.
    platform::PostMessage(main, platform::WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                          static_cast<LPARAM>(0));
}

// With the identification failed and the buttons off, the hidden button opens the dialog owned by
// the main window. Accepting a new cable turns the buttons back on and rewrites the settings to
// the new line alone. It runs no new identification, so Part ID keeps ERROR.
TEST_F(SystemTest, HiddenTargetConfigurationButtonChangesTheChoiceAndEnablesTheButtons) {
    vrksim::TheBoard().SetFaults(static_cast<std::uint32_t>(vrksim::Fault::TdoStuckLow));
    StartProgram();
    const HWND main = ChooseCable();
    ASSERT_NE(main, kNoWindow);
    ASSERT_TRUE(AllOperationButtons(main, false));

    SendClick(main, IDC_MAIN_TARGET_CONFIGURATION);
    const HWND config = op.WaitForDialog(IDD_TARGET_CONFIGURATION);
    ASSERT_NE(config, kNoWindow);
    EXPECT_EQ(op.Owner(config), main);
    // The dialog offers this run's choice, the default parallel radio.
    EXPECT_TRUE(op.IsChecked(config, IDC_CONFIG_PE_PARALLEL));
    ASSERT_TRUE(op.Click(config, IDC_CONFIG_PE_USB));
    ASSERT_TRUE(op.PressEnter(config));
    ASSERT_TRUE(op.WaitUntilGone(config));
    ASSERT_TRUE(op.Sync(main));
    EXPECT_EQ(Activity(main).back(), "Target Configuration window opened.");
    EXPECT_TRUE(AllOperationButtons(main, true));
    EXPECT_EQ(bPeWigglerUsb, 1);
    EXPECT_EQ(bPeWigglerParallel, 0);
    EXPECT_EQ(Settings(), "wiggler p&e usb\r\n");
    EXPECT_EQ(op.Text(main, IDC_MAIN_PART_ID), "ERROR"); // no new identification
    CloseProgram(main);
}

// The Script Control dialog takes typing and clicks on Browse and Execute, yet shows no box and no
// file dialog. Its only trace is the line written when it opens.
TEST_F(SystemTest, HiddenScriptControlButtonOpensADialogThatDoesNothing) {
    StartProgram();
    const HWND main = ChooseCable();
    ASSERT_NE(main, kNoWindow);
    SendClick(main, IDC_MAIN_SCRIPT_CONTROL);
    const HWND script = op.WaitForDialog(IDD_SCRIPT_CONTROL);
    ASSERT_NE(script, kNoWindow);
    EXPECT_EQ(op.Caption(script), "Script Control");
    ASSERT_TRUE(op.Type(script, IDC_SCRIPT_FILE, "script.txt"));
    ASSERT_TRUE(op.Click(script, IDC_SCRIPT_BROWSE));
    ASSERT_TRUE(op.Click(script, IDC_SCRIPT_EXECUTE));
    ASSERT_TRUE(op.Sync(script));
    EXPECT_TRUE(op.Boxes().empty());
    EXPECT_TRUE(op.FileDialogs().empty());
    ASSERT_TRUE(op.PressEscape(script));
    ASSERT_TRUE(op.WaitUntilGone(script));
    ASSERT_TRUE(op.Sync(main));
    EXPECT_THAT(Activity(main), ElementsAre("Script Control window opened."));
    CloseProgram(main);
}

} // namespace
} // namespace systemtest
