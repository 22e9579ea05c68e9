// The seven operation buttons: each runs the link check first; a target that does not answer,
// or whose core has left debug mode, gives the box and the error line, disables the seven
// buttons and opens no window. A target that answers gets the button's opening line and its
// window, owned by the main window. A click that arrives while an identification is still
// running (its box has no owner, so the main window takes clicks) starts nothing.
#include "sim/testing.h"
#include "tests/system/system_fixture.h"

#include <gmock/gmock.h>
#include <ostream>

namespace systemtest {
namespace {

using ::testing::ElementsAre;

struct ButtonCase {
    const char* name;
    int button;
    int templateId;
    const char* openingLine;
};
void PrintTo(const ButtonCase& c, std::ostream* out) {
    *out << c.name;
}

constexpr ButtonCase kButtons[] = {
    {"ProgramFlash", IDC_MAIN_PROGRAM_FLASH, IDD_PROGRAM, "Program window opened."},
    {"EraseFlash", IDC_MAIN_ERASE_FLASH, IDD_ERASE, "Erase window opened."},
    {"Fill", IDC_MAIN_FILL, IDD_FILL, "Fill window opened."},
    {"UploadFlash", IDC_MAIN_UPLOAD_FLASH, IDD_UPLOAD, "Upload window opened."},
    {"VerifyFlash", IDC_MAIN_VERIFY_FLASH, IDD_VERIFY, "Verify window opened."},
    {"MemoryWindow", IDC_MAIN_MEMORY_WINDOW, IDD_MEMORY_WINDOW, "Memory window opened."},
    {"BlankCheck", IDC_MAIN_BLANK_CHECK, IDD_BLANK_CHECK, "Blank check window opened."},
};

class LaunchTest : public SystemTest, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(LaunchTest, AnswerOpensTheWindowAfterItsOpeningLine) {
    StartProgram();
    const HWND main = ChooseCable();
    ASSERT_NE(main, kNoWindow);
    ASSERT_TRUE(op.Click(main, GetParam().button));
    const HWND window = op.WaitForDialog(GetParam().templateId);
    ASSERT_NE(window, kNoWindow);
    EXPECT_EQ(op.Owner(window), main);
    EXPECT_THAT(Activity(main), ElementsAre(GetParam().openingLine));
    EXPECT_TRUE(op.Boxes().empty());
    if (GetParam().templateId == IDD_MEMORY_WINDOW)
        ASSERT_TRUE(op.Click(window, IDC_MEMORY_CLOSE));
    else
        ASSERT_TRUE(op.PressEscape(window));
    ASSERT_TRUE(op.WaitUntilGone(window));
    CloseProgram(main);
}

struct LinkFailure {
    const char* name;
    vrksim::Fault fault; // None: the core is reset out of debug mode instead
    const char* box;
    const char* line;
};
void PrintTo(const LinkFailure& c, std::ostream* out) {
    *out << c.name;
}

constexpr LinkFailure kLinkFailures[] = {
    {"NoDevice", vrksim::Fault::TdoStuckHigh, "Could not establish communication with device!",
     "ERROR: Could not establish communication with device."},
    {"NoDebugMode", vrksim::Fault::None, "Debug mode not detected!",
     "ERROR: Debug mode not detected!"},
};

class LinkFailureTest : public SystemTest,
                        public ::testing::WithParamInterface<std::tuple<ButtonCase, LinkFailure>> {
};

TEST_P(LinkFailureTest, BoxLineAndDisabledButtonsWithoutAWindowUntilResetCpu) {
    const auto& [button, failure] = GetParam();
    StartProgram();
    const HWND main = ChooseCable();
    ASSERT_NE(main, kNoWindow);
    if (failure.fault == vrksim::Fault::None)
        vrksim::testing::ResetCore();
    else
        vrksim::TheBoard().SetFaults(static_cast<std::uint32_t>(failure.fault));

    ASSERT_TRUE(op.Click(main, button.button));
    ASSERT_TRUE(op.WaitForBoxes(1));
    ASSERT_TRUE(op.Sync(main));
    const auto boxes = op.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, failure.box);
    EXPECT_EQ(boxes[0].caption, "Tarnel Flasher");
    EXPECT_EQ(boxes[0].type, platform::MB_OK | platform::MB_ICONWARNING);
    EXPECT_EQ(boxes[0].owner, main);
    EXPECT_THAT(Activity(main), ElementsAre(failure.line));
    EXPECT_TRUE(AllOperationButtons(main, false));
    EXPECT_EQ(op.FindDialog(button.templateId), kNoWindow);

    vrksim::TheBoard().SetFaults(0);
    ASSERT_TRUE(op.Click(main, IDC_MAIN_RESET_CPU));
    ASSERT_TRUE(op.Sync(main));
    EXPECT_TRUE(AllOperationButtons(main, true));
    CloseProgram(main);
}

INSTANTIATE_TEST_SUITE_P(Buttons, LaunchTest, ::testing::ValuesIn(kButtons),
                         [](const auto& param) { return std::string(param.param.name); });

INSTANTIATE_TEST_SUITE_P(Buttons, LinkFailureTest,
                         ::testing::Combine(::testing::ValuesIn(kButtons),
                                            ::testing::ValuesIn(kLinkFailures)),
                         [](const auto& param) {
                             return std::string(std::get<0>(param.param).name) +
                                    std::get<1>(param.param).name;
                         });

TEST_F(SystemTest, MemoryWindowTwiceOpensOneWindowAndChecksTheLinkEachTime) {
    StartProgram();
    const HWND main = ChooseCable();
    ASSERT_NE(main, kNoWindow);
    ASSERT_TRUE(op.Click(main, IDC_MAIN_MEMORY_WINDOW));
    const HWND window = op.WaitForDialog(IDD_MEMORY_WINDOW);
    ASSERT_NE(window, kNoWindow);
    ASSERT_TRUE(op.Click(main, IDC_MAIN_MEMORY_WINDOW));
    ASSERT_TRUE(op.Sync(main));
    EXPECT_THAT(Activity(main), ElementsAre("Memory window opened."));
    EXPECT_EQ(op.FindDialog(IDD_MEMORY_WINDOW), window);

    // The check still runs while the window is open.
    vrksim::TheBoard().SetFaults(static_cast<std::uint32_t>(vrksim::Fault::TdoStuckLow));
    ASSERT_TRUE(op.Click(main, IDC_MAIN_MEMORY_WINDOW));
    ASSERT_TRUE(op.WaitForBoxes(1));
    ASSERT_TRUE(op.Sync(main));
    EXPECT_THAT(Activity(main),
                ElementsAre("Memory window opened.",
                            "ERROR: Could not establish communication with device."));
    vrksim::TheBoard().SetFaults(0);
    CloseProgram(main);
}

// Reset CPU on a core that never halts: the connect enables the buttons, then shows its box
// without an owner. Clicks on an operation button or on Reset CPU meanwhile start nothing.
TEST_F(SystemTest, ClicksDuringAnIdentificationStartNothing) {
    StartProgram();
    const HWND main = ChooseCable();
    ASSERT_NE(main, kNoWindow);
    vrksim::TheBoard().SetFaults(static_cast<std::uint32_t>(vrksim::Fault::NeverHalts));
    vrksim::testing::ResetCore();
    op.HoldAnswers();
    ASSERT_TRUE(op.Click(main, IDC_MAIN_RESET_CPU));
    ASSERT_TRUE(op.WaitForBoxes(1));
    ASSERT_TRUE(op.IsEnabled(main));
    ASSERT_TRUE(op.Click(main, IDC_MAIN_PROGRAM_FLASH));
    ASSERT_TRUE(op.Click(main, IDC_MAIN_RESET_CPU));
    ASSERT_TRUE(op.Sync(main));
    EXPECT_EQ(op.Boxes().size(), 1u);
    EXPECT_EQ(op.FindDialog(IDD_PROGRAM), kNoWindow);
    op.HoldAnswers(false);
    EXPECT_EQ(op.ReleaseHeld(), 1u);
    ASSERT_TRUE(op.Sync(main));
    EXPECT_THAT(Activity(main),
                ElementsAre("Reset CPU button clicked.", "ERROR: Could not enter debug mode."));
    EXPECT_EQ(op.Boxes().size(), 1u);
    vrksim::TheBoard().SetFaults(0);
    CloseProgram(main);
}

} // namespace
} // namespace systemtest
