// Pictures of the operation windows drawn by the Qt renderer off screen: Program with each file
// type, Verify and Fill as they open, and the activity popup while a program phase runs.
// Saved under <build>/screenshots/.
#include "platform/render/qt.h"
#include "platform/render/qt_testhooks.h"
#include "platform/renderer.h"
#include "tests/system/operation_fixture.h"

#include <cstdlib>
#include <filesystem>

namespace systemtest {
namespace {

// Starts the layer with the Qt renderer, off screen unless the caller chose a Qt platform,
// before the scripted operator would choose its own renderer.
struct QtOffScreen {
    QtOffScreen() {
        ::setenv("QT_QPA_PLATFORM", "offscreen", /*overwrite=*/0);
        platform::InitWindowLayer("qt");
    }
};

class OperationScreenshotTest : private QtOffScreen, public OperationTest {
protected:
    void SetUp() override {
        OperationTest::SetUp();
        std::filesystem::create_directories(FLASHER_SCREENSHOT_DIR);
    }
    // Waits until the picture of the window shows the control's text (starting with
    // `shown`), then saves it under the name.
    bool Picture(HWND window, int controlId, const std::string& shown, const std::string& name) {
        if (!op.WaitUntil([&] {
                return platform::render::MirroredText(window, controlId).starts_with(shown);
            }))
            return false;
        const std::string path = std::string(FLASHER_SCREENSHOT_DIR) + "/" + name;
        return platform::render::SaveScreenshot(window, path) &&
               std::filesystem::file_size(path) > 0;
    }
};

TEST_F(OperationScreenshotTest, ProgramVerifyAndFillWindows) {
    ASSERT_EQ(platform::CurrentRenderer()->Name(), "qt");
    UseAlgorithms();
    const HWND main = Start();
    ASSERT_NE(main, kNoWindow);

    HWND window = Open(main, IDC_MAIN_PROGRAM_FLASH, IDD_PROGRAM);
    ASSERT_NE(window, kNoWindow);
    EXPECT_TRUE(Picture(window, IDC_PROGRAM_SRECORD, "S-record", "program-window-srecord.png"));
    ASSERT_TRUE(op.Click(window, IDC_PROGRAM_BINARY));
    ASSERT_TRUE(op.Sync(window));
    ASSERT_TRUE(op.Type(window, IDC_PROGRAM_ADDRESS, "1000"));
    EXPECT_TRUE(Picture(window, IDC_PROGRAM_ADDRESS, "1000", "program-window-binary.png"));
    ASSERT_TRUE(op.Click(window, IDC_PROGRAM_SRECORD));
    ASSERT_TRUE(CloseWithEscape(window));

    window = Open(main, IDC_MAIN_VERIFY_FLASH, IDD_VERIFY);
    ASSERT_NE(window, kNoWindow);
    EXPECT_TRUE(Picture(window, IDC_VERIFY_VERIFY, "Verify", "verify-window.png"));
    ASSERT_TRUE(CloseWithEscape(window));

    window = Open(main, IDC_MAIN_FILL, IDD_FILL);
    ASSERT_NE(window, kNoWindow);
    ASSERT_TRUE(op.Type(window, IDC_FILL_START, "0"));
    ASSERT_TRUE(op.Type(window, IDC_FILL_END, "7FFF"));
    ASSERT_TRUE(op.Type(window, IDC_FILL_VALUE, "A1B2C3D4"));
    EXPECT_TRUE(Picture(window, IDC_FILL_VALUE, "A1B2C3D4", "fill-window.png"));
    ASSERT_TRUE(CloseWithEscape(window));
    CloseProgram(main);
}

// A program algorithm that never comes back keeps the program phase on the popup until the
// clock hurries it into its time-out.
TEST_F(OperationScreenshotTest, ActivityPopupDuringAProgramRun) {
    ASSERT_EQ(platform::CurrentRenderer()->Name(), "qt");
    UseAlgorithms();
    for (const auto& entry : std::filesystem::directory_iterator(
             std::filesystem::path(FLASHER_ALGO_TEST_DIR) / "never-exits"))
        if (entry.path().filename().string().starts_with("program_"))
            std::filesystem::copy_file(entry.path(), Path(entry.path().filename().string()),
                                       std::filesystem::copy_options::overwrite_existing);
    WriteBytes(Path("data.bin"), RandomBytes(0x400, 2));
    HurryingClock& clock = HurryingClock::Shared();
    const testsupport::ClockScope clockScope(&clock);
    const HWND main = Start();
    ASSERT_NE(main, kNoWindow);
    const HWND window = Open(main, IDC_MAIN_PROGRAM_FLASH, IDD_PROGRAM);
    ASSERT_NE(window, kNoWindow);
    ASSERT_TRUE(op.Click(window, IDC_PROGRAM_BINARY));
    ASSERT_TRUE(op.Sync(window));
    ASSERT_TRUE(op.Click(window, IDC_PROGRAM_PROGRAM));
    ASSERT_TRUE(op.WaitUntil([] { return platform::render::FileDialogShown().has_value(); }));
    ASSERT_TRUE(platform::render::AnswerFileDialog(Path("data.bin")));

    ASSERT_TRUE(WaitForPhase("Programming"));
    const HWND popup = op.FindDialog(IDD_ACTIVITY);
    ASSERT_NE(popup, kNoWindow);
    EXPECT_TRUE(Picture(popup, IDC_ACTIVITY_TEXT, "Programming", "activity-popup-programming.png"));

    clock.Hurry();
    std::optional<std::string> box;
    ASSERT_TRUE(
        op.WaitUntil([&] { return (box = platform::render::AcceptMessageBox()).has_value(); }));
    EXPECT_EQ(*box, "Time out on programming! Terminating.");
    ASSERT_TRUE(op.WaitUntilGone(window));
    CloseProgram(main);
}

} // namespace
} // namespace systemtest
