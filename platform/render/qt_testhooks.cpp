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
#include <QPixmap>
#include <QWidget>

namespace platform::render {

bool SaveScreenshot(HWND dialog, const std::string& path) {
    bool saved = false;
    RunOnQtGui([&] {
        if (QWidget* window = QtMirror(dialog))
            saved = window->grab().save(QString::fromStdString(path), "PNG");
    });
    return saved;
}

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

bool ClickMirror(HWND dialog, int controlId) {
    bool clicked = false;
    RunOnQtGui([&] {
        if (auto* button = qobject_cast<QAbstractButton*>(QtMirrorControl(dialog, controlId));
            button && button->isEnabled() && button->window()->isEnabled()) {
            button->click();
            clicked = true;
        }
    });
    return clicked;
}

bool PressKeyOnMirror(HWND dialog, MirrorKey key) {
    bool pressed = false;
    RunOnQtGui([&] {
        if (QWidget* window = QtMirror(dialog)) {
            QKeyEvent event(QEvent::KeyPress,
                            key == MirrorKey::Enter ? Qt::Key_Return : Qt::Key_Escape,
                            Qt::NoModifier);
            QApplication::sendEvent(window, &event);
            pressed = true;
        }
    });
    return pressed;
}

std::optional<std::string> AcceptMessageBox() {
    std::optional<std::string> text;
    RunOnQtGui([&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box || !box->isVisible())
                continue;
            text = box->text().toStdString();
            box->button(QMessageBox::Ok)->click();
            return;
        }
    });
    return text;
}

namespace {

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
        RunOnQtGui([&] { shown = QApplication::activePopupWidget() != nullptr; });
        return shown;
    });
}

bool CloseMenu() {
    bool closed = false;
    RunOnQtGui([&] {
        if (QWidget* popup = QApplication::activePopupWidget())
            closed = popup->close();
    });
    return closed;
}

} // namespace platform::render
