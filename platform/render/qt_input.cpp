// The operator's input on the Qt renderer's mirrors, handed to the windows' owner threads.
#include "platform/render/qt_input.h"

#include "platform/input.h"
#include "platform/registry.h"
#include "platform/render/qt_accessible.h"
#include "platform/render/qt_text.h"
#include "platform/resources.h"
#include "platform/window_model.h"
#include "platform/winstyles.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QWidget>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace platform::render::qtdetail {
namespace {

// Lists the event types that a window refusing input swallows: mouse buttons, keys, wheel, context
// menus and shortcuts. Close, activation and focus are not among them, so they still reach the
// switch below even while the dialog is disabled.
bool IsOperatorInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
        return true;
    default:
        return false;
    }
}

// Turns keys and closing of a mirror into input for the window's owner thread.
class InputFilter : public QObject {
public:
    // The window is the filter's QObject parent, so the filter is deleted with it; m_window is
    // kept to read the refusal flag from the top-level window, whichever child widget is being
    // watched.
    InputFilter(HWND dialog, QWidget* window)
        : QObject(window), m_dialog(dialog), m_window(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Returning true consumes the event before the switch, so a refused key never reaches Key
        // and a refused click never reaches the widget.
        if (IsOperatorInput(event->type()) && m_window->property(kRefusesInput).toBool())
            return true;
        switch (event->type()) {
        case QEvent::KeyPress:
            // Key's result decides whether the key stops here; false lets the widget handle it as
            // usual.
            return Key(watched, static_cast<QKeyEvent*>(event)->key());
        case QEvent::Close:
            // ignore() keeps Qt from closing the window; only the owner thread's answer, arriving
            // as a model change, hides it.
            event->ignore();
            input::Close(m_dialog);
            return true;
        case QEvent::WindowActivate:
            input::Activate(m_dialog);
            // Activation is reported and then still passed on to the base filter.
            break;
        case QEvent::FocusIn: {
            // The operator moved the focus (by mouse or keyboard); the mirror's own focus
            // changes follow the model and carry no input.
            const QVariant id = watched->property("controlId");
            // The top-level window carries no controlId, so its own focus changes are not
            // reported.
            if (id.isValid() && static_cast<QFocusEvent*>(event)->reason() != Qt::OtherFocusReason)
                input::Focus(m_dialog, id.toInt());
            break;
        }
        default:
            break;
        }
        // The base implementation returns false, so the event goes on to its target.
        return QObject::eventFilter(watched, event);
    }

private:
    // Returns true when the key was handed to the owner thread and must not reach the widget.
    bool Key(QObject* watched, int key) {
        switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            input::PressEnter(m_dialog);
            return true;
        case Qt::Key_Escape:
            input::PressEscape(m_dialog);
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right: {
            // Inside a group of automatic radios the layer moves the focus and checks.
            if (watched->property(kAccessibleRole).toInt() != kRadioRole)
                return false;
            // Down and Right move forward, Up and Left backward; for example, Key_Left gives
            // forward false.
            const bool forward = key == Qt::Key_Down || key == Qt::Key_Right;
            input::PressArrow(m_dialog, watched->property("controlId").toInt(), forward);
            return true;
        }
        default:
            return false;
        }
    }

    HWND m_dialog;
    QWidget* m_window;
};

} // namespace

// The caller installs the returned filter; the window owns it.
QObject* MakeInputFilter(HWND dialog, QWidget* window) {
    return new InputFilter(dialog, window);
}

void ShowSystemMenu(HWND hwnd, QWidget* window, const QPoint& at) {
    std::vector<std::pair<unsigned, std::string>> entries;
    bool hasMenu = false;
    {
        // The model's style and menu entries are copied under the lock, which is released before
        // menu.exec. Otherwise the lock would stay held for as long as the menu is open.
        std::lock_guard lock(detail::ModelMutex());
        if (auto model = detail::FindWindowLocked(hwnd)) {
            hasMenu = (model->style & WS_SYSMENU) != 0;
            entries = model->systemMenu;
        }
    }
    // No menu is shown when the window is unknown or lacks WS_SYSMENU.
    if (!hasMenu)
        return;
    QMenu menu;
    for (const auto& [id, text] : entries) {
        // An entry with id 0 stands for a separator line.
        if (id == 0) {
            menu.addSeparator();
            continue;
        }
        // The id is copied into the lambda, because a structured binding cannot be captured
        // directly before C++20.
        menu.addAction(ToQt(DisplayText(text)), [hwnd, id = id] { input::SysCommand(hwnd, id); });
    }
    // A Close entry always follows the model's entries, after a separator of its own.
    menu.addSeparator();
    menu.addAction(QStringLiteral("Close"), [hwnd] { input::SysCommand(hwnd, SC_CLOSE); });
    // The point is in window coordinates and is mapped to the screen. exec blocks until the menu
    // closes.
    menu.exec(window->mapToGlobal(at));
}

} // namespace platform::render::qtdetail
