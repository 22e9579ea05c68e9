// Pictures of the running program in real windows, drawn by the Qt renderer off screen: the
// Target Configuration dialog of the start and the main window after a successful start on
// the simulated board. Saved under <build>/screenshots/.
#include "platform/render/qt_testhooks.h"
#include "platform/renderer.h"
#include "tests/system/system_fixture.h"

#include <cstdlib>
#include <filesystem>

namespace systemtest {
namespace {

class ScreenshotTest : private QtProgramLayer, public SystemTest {
protected:
    // Waits until the picture shows the control's text (any text when none is given), then
    // saves it.
    bool Save(HWND dialog, int controlId, const std::string& text, const std::string& name) {
        if (!op.WaitUntil([&] {
                const std::string shown = platform::render::MirroredText(dialog, controlId);
                return text.empty() ? !shown.empty() : shown == text;
            }))
            return false;
        const std::string path = std::string(FLASHER_SCREENSHOT_DIR) + "/" + name;
        return platform::render::SaveScreenshot(dialog, path) &&
               std::filesystem::file_size(path) > 0;
    }
};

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
