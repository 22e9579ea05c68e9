// The Erase window in Qt's windows: it stays above the main window that owns it, and a mouse
// click on an address edit reaches that edit, though the edits lie inside the "Range" group box.
#include "platform/render/qt.h"
#include "platform/renderer.h"
#include "tests/system/system_fixture.h"

#include <QWidget>
#include <QWindow>

namespace systemtest {
namespace {

// The fixture adds no members; the test uses the base classes' StartProgram, op and CloseProgram.
class QtEraseWindowTest : private QtProgramLayer, public SystemTest {};

TEST_F(QtEraseWindowTest, StaysAboveItsOwnerAndAClickOnAnAddressEditReachesTheEdit) {
    ASSERT_EQ(platform::CurrentRenderer()->Name(), "qt");
    StartProgram();
    const HWND config = op.WaitForDialog(IDD_TARGET_CONFIGURATION);
    ASSERT_NE(config, kNoWindow);
    // Enter accepts Target Configuration as shown, which leads on to the main window.
    ASSERT_TRUE(op.PressEnter(config));
    const HWND main = op.WaitForDialog(IDD_FLASHER_DIALOG);
    ASSERT_NE(main, kNoWindow);
    // The Erase click is sent only once the main window is enabled.
    ASSERT_TRUE(op.WaitUntil([&] { return op.IsEnabled(main); }));
    ASSERT_TRUE(op.Click(main, IDC_MAIN_ERASE_FLASH));
    const HWND erase = op.WaitForDialog(IDD_ERASE);
    ASSERT_NE(erase, kNoWindow);
    for (int id : {IDC_ERASE_START, IDC_ERASE_END}) {
        bool reached = false;
        // Retried until the edit's mirror exists and is visible; reached is set only in a pass
        // where shown becomes true.
        ASSERT_TRUE(op.WaitUntil([&] {
            bool shown = false;
            platform::render::RunOnQtGui([&] {
                QWidget* edit = platform::render::QtMirrorControl(erase, id);
                if (!edit || !edit->isVisible())
                    return;
                shown = true;
                QWidget* window = edit->window();
                // Hit-tests the edit's centre in window coordinates; childAt gives the deepest
                // child there, which may be inside the edit, hence the isAncestorOf check.
                QWidget* hit = window->childAt(edit->mapTo(window, edit->rect().center()));
                reached = hit == edit || edit->isAncestorOf(hit);
            });
            return shown;
        }));
        EXPECT_TRUE(reached) << id;
    }
    bool owned = false;
    platform::render::RunOnQtGui([&] {
        QWidget* window = platform::render::QtMirrorControl(erase, IDC_ERASE_START)->window();
        QWidget* owner = platform::render::QtMirrorControl(main, IDC_MAIN_ERASE_FLASH)->window();
        // A null windowHandle fails the check rather than comparing two null handles.
        owned = window->windowHandle() != nullptr &&
                window->windowHandle()->transientParent() == owner->windowHandle();
    });
    EXPECT_TRUE(owned);
    ASSERT_TRUE(op.PressEscape(erase));
    // The Erase window must be gone before the program is closed.
    ASSERT_TRUE(op.WaitUntilGone(erase));
    CloseProgram(main);
}

} // namespace
} // namespace systemtest
