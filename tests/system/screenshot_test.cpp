// Pictures of the running program in real windows, drawn by the Qt renderer off screen: the
// Target Configuration dialog of the start and the main window after a successful start on
// the simulated board. Saved under <build>/screenshots/.
#include "tests/system/screenshot_fixture.h"

namespace systemtest {
namespace {

TEST_F(ScreenshotTest, TargetConfigurationAndMainWindowAfterAStart) {
    ASSERT_EQ(platform::CurrentRenderer()->Name(), "qt");
    std::filesystem::create_directories(FLASHER_SCREENSHOT_DIR);
    StartProgram();
    const HWND config = op.WaitForDialog(IDD_TARGET_CONFIGURATION);
    ASSERT_NE(config, kNoWindow);
    EXPECT_TRUE(Save(config, IDC_CONFIG_PE_PARALLEL, "", "program-target-configuration.png"));
    ASSERT_TRUE(op.PressEnter(config));

    const HWND main = op.WaitForDialog(IDD_FLASHER_DIALOG);
    ASSERT_NE(main, kNoWindow);
    EXPECT_TRUE(Save(main, IDC_MAIN_MCU, "VRK8124", "program-main-window.png"));
    EXPECT_EQ(platform::render::MirroredText(main, IDC_MAIN_PART_ID), "0x0800001D");
    CloseProgram(main);
}

} // namespace
} // namespace systemtest
