// The operation windows in Qt's windows (off screen) as the operator and a screen reader meet
// them: an edit shows the whole text the program loaded, also beyond the edit's limit, which
// binds typing only; the address edit that the binary choice reveals carries its label's name.
// One program run per test: the end of the program ends the Qt renderer.
#include "platform/render/qt.h"
#include "platform/render/qt_testhooks.h"
#include "platform/renderer.h"
#include "tests/system/system_fixture.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

namespace systemtest {
namespace {

class QtOperatorWindowsTest : private QtProgramLayer, public SystemTest {
protected:
    // The main window once the start is over and the operation buttons take clicks.
    HWND StartAndWaitForMain() {
        StartProgram();
        const HWND main = ChooseCable();
        if (main == kNoWindow || !op.WaitUntil([&] { return op.IsEnabled(main, IDC_MAIN_FILL); }))
            return kNoWindow;
        return main;
    }
    // Waits until a control's mirror shows and reads something of it on the GUI thread.
    template <typename T, typename Read>
    std::optional<T> WhenShown(HWND dialog, int id, Read read) const {
        std::optional<T> value;
        op.WaitUntil([&] {
            platform::render::RunOnQtGui([&] {
                QWidget* widget = platform::render::QtMirrorControl(dialog, id);
                if (widget && widget->isVisible())
                    value = read(widget);
            });
            return value.has_value();
        });
        return value;
    }
};

// A loaded start address of nine digits is shown whole in the Fill window, as the Fill would
// take it; a digit typed at its end goes nowhere (the edits take eight), and closing the window
// keeps the value as loaded.
TEST_F(QtOperatorWindowsTest, FillWindowShowsALoadedValueWholeAndTypingStopsAtTheLimit) {
    ASSERT_EQ(platform::CurrentRenderer()->Name(), "qt");
    WriteFile(Path("userinfo.fla"), "wiggler p&e\r\nfill_start 000000010\r\n");
    const HWND main = StartAndWaitForMain();
    ASSERT_NE(main, kNoWindow);
    ASSERT_TRUE(op.Click(main, IDC_MAIN_FILL));
    const HWND fill = op.WaitForDialog(IDD_FILL);
    ASSERT_NE(fill, kNoWindow);
    const auto shown = WhenShown<QString>(fill, IDC_FILL_START, [](QWidget* widget) {
        auto* edit = qobject_cast<QLineEdit*>(widget);
        if (!edit)
            return QString();
        edit->setFocus(Qt::MouseFocusReason);
        edit->end(false);
        const QString before = edit->text();
        QKeyEvent down(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, QStringLiteral("5"));
        QApplication::sendEvent(edit, &down);
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_5, Qt::NoModifier, QStringLiteral("5"));
        QApplication::sendEvent(edit, &up);
        return before;
    });
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->toStdString(), "000000010");
    ASSERT_TRUE(op.Sync(fill));
    EXPECT_EQ(op.Text(fill, IDC_FILL_START), "000000010");
    EXPECT_EQ(platform::render::MirroredText(fill, IDC_FILL_START), "000000010");
    ASSERT_TRUE(op.PressEscape(fill));
    ASSERT_TRUE(op.WaitUntilGone(fill));
    CloseProgram(main);
    EXPECT_NE(Settings().find("fill_start 000000010\r\n"), std::string::npos) << Settings();
}

// Opened with S-record chosen, the Program and Verify windows hide their address row; a mouse
// click on "Binary Image" shows it, and a screen reader then meets the address edit by the name
// of its label.
TEST_F(QtOperatorWindowsTest, AddressEditRevealedByTheBinaryChoiceIsNamedByItsLabel) {
    ASSERT_EQ(platform::CurrentRenderer()->Name(), "qt");
    WriteFile(Path("userinfo.fla"),
              "wiggler p&e\r\nprogram_srecord_select yes\r\nverify_srecord_select yes\r\n");
    const HWND main = StartAndWaitForMain();
    ASSERT_NE(main, kNoWindow);
    struct Window {
        const char* name;
        int button, templateId, binary, address;
    };
    const Window windows[] = {
        {"Program", IDC_MAIN_PROGRAM_FLASH, IDD_PROGRAM, IDC_PROGRAM_BINARY, IDC_PROGRAM_ADDRESS},
        {"Verify", IDC_MAIN_VERIFY_FLASH, IDD_VERIFY, IDC_VERIFY_BINARY, IDC_VERIFY_ADDRESS},
    };
    for (const auto& w : windows) {
        ASSERT_TRUE(op.WaitUntil([&] { return op.IsEnabled(main); })) << w.name;
        ASSERT_TRUE(op.Click(main, w.button)) << w.name;
        const HWND window = op.WaitForDialog(w.templateId);
        ASSERT_NE(window, kNoWindow) << w.name;
        ASSERT_TRUE(WhenShown<bool>(window, w.binary, [](QWidget*) { return true; })) << w.name;
        EXPECT_FALSE(op.IsVisible(window, w.address)) << w.name;
        ASSERT_TRUE(platform::render::ClickMirror(window, w.binary)) << w.name;
        const auto name = WhenShown<QString>(window, w.address, [](QWidget* edit) {
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(edit);
            return face ? face->text(QAccessible::Name) : QString();
        });
        ASSERT_TRUE(name.has_value()) << w.name;
        EXPECT_EQ(name->toStdString(), "Address:  0x") << w.name;
        ASSERT_TRUE(op.PressEscape(window)) << w.name;
        ASSERT_TRUE(op.WaitUntilGone(window)) << w.name;
    }
    CloseProgram(main);
}

} // namespace
} // namespace systemtest
