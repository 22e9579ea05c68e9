// The program in Qt's windows (off screen) as a screen reader or switch access drives it: the
// Toggle action on a cable radio of Target Configuration is the operator's choice, and the
// program opens that cable. One program run: the end of the program ends the Qt renderer.
#include "platform/render/qt.h"
#include "platform/render/qt_testhooks.h"
#include "platform/renderer.h"
#include "target/cable.h"
#include "tests/system/system_fixture.h"

#include <QAccessible>
#include <QWidget>
#include <cstdlib>

namespace systemtest {
namespace {

class QtOperatorTest : private QtProgramLayer, public SystemTest {};

TEST_F(QtOperatorTest, ToggleActionOnACableRadioOpensThatCable) {
    ASSERT_EQ(platform::CurrentRenderer()->Name(), "qt");
    StartProgram();
    const HWND config = op.WaitForDialog(IDD_TARGET_CONFIGURATION);
    ASSERT_NE(config, kNoWindow);
    bool toggled = false;
    ASSERT_TRUE(op.WaitUntil([&] {
        platform::render::RunOnQtGui([&] {
            QWidget* radio = platform::render::QtMirrorControl(config, IDC_CONFIG_MACRAIGOR);
            if (!radio || !radio->isVisible())
                return;
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(radio);
            if (!face || !face->actionInterface())
                return;
            face->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
            toggled = true;
        });
        return toggled;
    }));
    ASSERT_TRUE(op.WaitUntil([&] { return op.IsChecked(config, IDC_CONFIG_MACRAIGOR); }));
    EXPECT_FALSE(op.IsChecked(config, IDC_CONFIG_PE_PARALLEL));
    ASSERT_TRUE(op.PressEnter(config));

    const HWND main = op.WaitForDialog(IDD_FLASHER_DIALOG);
    ASSERT_NE(main, kNoWindow);
    EXPECT_EQ(bMacraigorWiggler, 1);
    EXPECT_EQ(bPeWigglerParallel, 0);
    EXPECT_EQ(op.Text(main, IDC_MAIN_MCU), "VRK8124"); // identified through the Wiggler
    EXPECT_NE(Settings().find("wiggler macraigor"), std::string::npos);
    CloseProgram(main);
}

} // namespace
} // namespace systemtest
