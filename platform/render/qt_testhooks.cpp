// The Qt renderer's test hooks: the operator's hand on the mirrors and what they show. Only
// tests link them (library flasher_test_drivers); the program does not.
#include "platform/render/qt_testhooks.h"

#include "platform/render/operator.h"
#include "platform/render/qt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QWidget>

namespace platform::render {

// grab renders the widget's current look. The result is false when the dialog has no mirror or the
// PNG cannot be written.
bool SaveScreenshot(HWND dialog, const std::string& path) {
    bool saved = false;
    RunOnQtGui([&] {
        if (QWidget* window = QtMirror(dialog))
            saved = window->grab().save(QString::fromStdString(path), "PNG");
    });
    return saved;
}

// Button text covers push, radio and check buttons alike, and a list gives its last row. Any other
// widget, or no mirror at all, gives an empty string.
std::string MirroredText(HWND dialog, int controlId) {
    std::string text;
    RunOnQtGui([&] {
        QWidget* widget = QtMirrorControl(dialog, controlId);
        if (auto* edit = qobject_cast<QLineEdit*>(widget))
            text = edit->text().toStdString();
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            text = button->text().toStdString();
        else if (auto* label = qobject_cast<QLabel*>(widget))
            text = label->text().toStdString();
        else if (auto* list = qobject_cast<QListWidget*>(widget))
            text = list->count() > 0 ? list->item(list->count() - 1)->text().toStdString()
                                     : std::string();
    });
    return text;
}

// A mouse click as the operator makes it: press and release over the button, through the
// mirror's own event handling, so a window that refuses input takes none.
bool ClickMirror(HWND dialog, int controlId) {
    bool clicked = false;
    RunOnQtGui([&] {
        auto* button = qobject_cast<QAbstractButton*>(QtMirrorControl(dialog, controlId));
        if (!button || !button->isEnabled() || !button->isVisible())
            return;
        // The event needs the centre both in the button's own coordinates and on the screen.
        const QPointF at = QRectF(button->rect()).center();
        const QPointF global = button->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        // sendEvent delivers the event at once through the installed event filters, so the
        // mirror's InputFilter sees the press as it would see a real one.
        QApplication::sendEvent(button, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(button, &release);
        clicked = true;
    });
    return clicked;
}

namespace {

// Down shares the final return, which also answers any value outside the enum.
int QtKey(MirrorKey key) {
    switch (key) {
    case MirrorKey::Enter:
        return Qt::Key_Return;
    case MirrorKey::Escape:
        return Qt::Key_Escape;
    case MirrorKey::Space:
        return Qt::Key_Space;
    case MirrorKey::Up:
        return Qt::Key_Up;
    case MirrorKey::Down:
        break;
    }
    return Qt::Key_Down;
}

} // namespace

bool PressKeyOnMirror(HWND dialog, MirrorKey key, int controlId) {
    bool pressed = false;
    RunOnQtGui([&] {
        // With controlId 0 the key goes to the window itself; Enter there, for example, reaches
        // InputFilter and becomes PressEnter.
        QWidget* target = controlId != 0 ? QtMirrorControl(dialog, controlId) : QtMirror(dialog);
        if (!target)
            return;
        const int code = QtKey(key);
        // Space carries its character as text, as a real key stroke would; the other keys carry
        // none.
        const QString text = key == MirrorKey::Space ? QStringLiteral(" ") : QString();
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
        QApplication::sendEvent(target, &release);
        pressed = true;
    });
    return pressed;
}

// The box's text is read before OK is clicked, while the box is still open.
std::optional<std::string> AcceptMessageBox() {
    std::optional<std::string> text;
    RunOnQtGui([&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box || !box->isVisible())
                continue;
            text = box->text().toStdString();
            box->button(QMessageBox::Ok)->click();
            // Only the first visible box found is answered on each call.
            return;
        }
    });
    return text;
}

namespace {

// Returns the first visible QFileDialog among the top-level widgets; it is called only from inside
// the GUI-thread lambdas.
QFileDialog* OpenFileDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

} // namespace

std::optional<ShownFileDialog> FileDialogShown() {
    std::optional<ShownFileDialog> shown;
    RunOnQtGui([&] {
        // open is true for the open form, fileMustExist for ExistingFile mode, and
        // confirmOverwrite unless DontConfirmOverwrite is set.
        if (QFileDialog* dialog = OpenFileDialog())
            shown = ShownFileDialog{dialog->acceptMode() == QFileDialog::AcceptOpen,
                                    dialog->fileMode() == QFileDialog::ExistingFile,
                                    !dialog->testOption(QFileDialog::DontConfirmOverwrite),
                                    dialog->defaultSuffix().toStdString()};
    });
    return shown;
}

bool AnswerFileDialog(const std::optional<std::string>& path) {
    bool answered = false;
    RunOnQtGui([&] {
        QFileDialog* dialog = OpenFileDialog();
        if (!dialog)
            return;
        answered = true;
        // A nullopt path cancels the dialog, and the call still counts as answered.
        if (!path) {
            dialog->reject();
            return;
        }
        // Typed into the name field, as the operator does (selectFile leaves a focused field
        // alone).
        if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name->setText(QString::fromStdString(*path));
        else
            dialog->selectFile(QString::fromStdString(*path));
        static_cast<QDialog*>(dialog)->accept(); // the dialog checks the name first
    });
    return answered;
}

// Posts a context menu event at (10, 10) in window coordinates. Build connects the resulting
// customContextMenuRequested signal to ShowSystemMenu, and the call then waits until a popup is
// active.
bool OpenSystemMenu(HWND dialog) {
    bool posted = false;
    RunOnQtGui([&] {
        if (QWidget* window = QtMirror(dialog)) {
            // Posted: the menu runs a loop of its own until it closes.
            QCoreApplication::postEvent(
                window, new QContextMenuEvent(QContextMenuEvent::Mouse, QPoint(10, 10),
                                              window->mapToGlobal(QPoint(10, 10))));
            posted = true;
        }
    });
    if (!posted)
        return false;
    return ScriptedOperator().WaitUntil([&] {
        bool shown = false;
        // Each poll reads the active popup on the GUI thread, where QApplication's state is kept.
        RunOnQtGui([&] { shown = QApplication::activePopupWidget() != nullptr; });
        return shown;
    });
}

bool CloseMenu() {
    bool closed = false;
    RunOnQtGui([&] {
        // Closing the popup menu ends the exec loop in ShowSystemMenu; the result is false when no
        // popup is open.
        if (QWidget* popup = QApplication::activePopupWidget())
            closed = popup->close();
    });
    return closed;
}

} // namespace platform::render
