// The Qt renderer. Qt runs on a GUI thread of its own; every window model has a mirror there
// (a top-level widget with one widget per control) that is brought up to date whenever the
// model changes. The operator's input on a mirror goes to platform/input.h, which hands it to
// the window's owner thread, so a busy thread never freezes another thread's window.
#include "platform/render/qt.h"

#include "platform/filedlg.h"
#include "platform/input.h"
#include "platform/layer.h"
#include "platform/msgbox.h"
#include "platform/registry.h"
#include "platform/resources.h"
#include "platform/winmgr.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSpacerItem>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QWidget>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace platform::render {
namespace {

using detail::FindWindowLocked;
using detail::ModelMutex;
using detail::WindowKind;
using detail::WindowModel;

QString ToQt(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}
std::string FromQt(const QString& text) {
    return text.toUtf8().toStdString();
}

QPixmap PixmapOf(ImageKind kind, int id) {
    auto image = FindImage(kind, id);
    if (!image || image->width <= 0)
        return {};
    QImage picture(image->width, image->height, QImage::Format_ARGB32);
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x)
            picture.setPixel(x, y, image->pixels[static_cast<std::size_t>(y * image->width + x)]);
    return QPixmap::fromImage(picture);
}

// The font of the dialogs: the templates ask for "MS Shell Dlg" 8 point; a plain sans font of
// the same size stands in for it.
QFont DialogFont(const WindowModel& dialog) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(dialog.fontSize > 0 ? dialog.fontSize : 8);
    return font;
}

// The window-manager frame of a template's styles: a caption (with its buttons) only when
// the whole of WS_CAPTION is set; a border alone, as the activity popup has, is drawn by the
// mirror itself.
Qt::WindowFlags FrameFlags(std::uint32_t style, std::uint32_t exStyle) {
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    if ((style & WS_CAPTION) == WS_CAPTION) {
        flags |= Qt::WindowTitleHint;
        if (style & WS_SYSMENU)
            flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (style & WS_MINIMIZEBOX)
            flags |= Qt::WindowMinimizeButtonHint;
    } else {
        flags |= Qt::FramelessWindowHint;
    }
    if (exStyle & WS_EX_TOOLWINDOW)
        flags |= Qt::Tool;
    if (exStyle & WS_EX_TOPMOST)
        flags |= Qt::WindowStaysOnTopHint;
    return flags;
}

// Roles for the accessibility interface, set as a property on the widgets that need one of
// their own: mirrors of windows are dialogs; automatic radios are radio buttons (Qt reports a
// checkable button that is not auto-exclusive as a check box, and the mirror leaves the
// exclusion to the model).
constexpr const char* kAccessibleRole = "flasherAccessibleRole";
constexpr int kWindowRole = 1;
constexpr int kRadioRole = 2;

class RadioAccessible : public QAccessibleWidget {
public:
    explicit RadioAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::RadioButton) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return ToQt(DisplayText(FromQt(Button()->text())));
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = Button()->isChecked();
        return state;
    }
    QStringList actionNames() const override {
        return QStringList{toggleAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    // Both change the button as the operator's click does; the mirror hands that to the
    // model as the click.
    void doAction(const QString& action) override {
        if (!widget()->isEnabled())
            return;
        if (action == toggleAction())
            Button()->toggle();
        else if (action == pressAction())
            Button()->click();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    QAbstractButton* Button() const { return static_cast<QAbstractButton*>(widget()); }
};

// Gives a widget its role. Qt may already have made an interface for it while constructing
// it (with accessibility active); that one is dropped, so the next question gets the role.
void SetAccessibleRole(QWidget* widget, int role) {
    widget->setProperty(kAccessibleRole, role);
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

QAccessibleInterface* MirrorAccessible(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    switch (widget->property(kAccessibleRole).toInt()) {
    case kWindowRole:
        return new QAccessibleWidget(widget, QAccessible::Dialog);
    case kRadioRole:
        return new RadioAccessible(widget);
    default:
        return nullptr;
    }
}

// The rows of a list box: tab characters advance to the list's tab stops, and the rows are
// as wide as the list's horizontal extent (the width it scrolls over; none without one).
class ListRowDelegate : public QStyledItemDelegate {
public:
    ListRowDelegate(int tabStopPixels, QObject* parent)
        : QStyledItemDelegate(parent), m_tabStop(tabStopPixels) {}

    void SetExtent(int pixels) { m_extent = pixels; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        const QWidget* view = item.widget;
        QStyle* style = view ? view->style() : QApplication::style();
        const QRect textArea = style->subElementRect(QStyle::SE_ItemViewItemText, &item, view);
        const QString text = item.text;
        item.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, view);
        QTextOption layout(Qt::AlignLeft | Qt::AlignVCenter);
        layout.setWrapMode(QTextOption::NoWrap);
        if (m_tabStop > 0)
            layout.setTabStopDistance(m_tabStop);
        painter->save();
        painter->setFont(item.font);
        painter->setPen(item.palette.color(QPalette::Text));
        painter->drawText(QRectF(textArea.left(), textArea.top(),
                                 std::max(textArea.width(), m_extent), textArea.height()),
                          text, layout);
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setWidth(m_extent);
        return size;
    }

private:
    int m_tabStop = 0;
    int m_extent = 0;
};

// A model's state without the rows of a list box, which are taken row by row.
struct ControlState {
    WindowModel model;
    bool restartRows = false; // the widget's rows are no longer a prefix of the model's
    std::vector<std::string> newRows;
};

// The mirror of one dialog.
struct Mirror {
    QWidget* window = nullptr;
    std::map<HWND, QWidget*> controls;
    std::map<HWND, std::size_t> rowsShown; // list boxes: rows already in the widget
    std::map<HWND, std::uint64_t> resetsSeen;
    double baseX = 6, baseY = 13; // dialog base units in pixels
    HWND focusShown = kNoWindow;

    int X(int units) const { return static_cast<int>(units * baseX / 4.0 + 0.5); }
    int Y(int units) const { return static_cast<int>(units * baseY / 8.0 + 0.5); }
};

// Set on a mirror's window while its dialog is disabled (the owner of a modal dialog or box):
// the window looks as before and refuses the operator's input.
constexpr const char* kRefusesInput = "flasherRefusesInput";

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
    InputFilter(HWND dialog, QWidget* window)
        : QObject(window), m_dialog(dialog), m_window(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (IsOperatorInput(event->type()) && m_window->property(kRefusesInput).toBool())
            return true;
        switch (event->type()) {
        case QEvent::KeyPress:
            return Key(watched, static_cast<QKeyEvent*>(event)->key());
        case QEvent::Close:
            event->ignore();
            input::Close(m_dialog);
            return true;
        case QEvent::WindowActivate:
            input::Activate(m_dialog);
            break;
        case QEvent::FocusIn: {
            // The operator moved the focus (by mouse or keyboard); the mirror's own focus
            // changes follow the model and carry no input.
            const QVariant id = watched->property("controlId");
            if (id.isValid() && static_cast<QFocusEvent*>(event)->reason() != Qt::OtherFocusReason)
                input::Focus(m_dialog, id.toInt());
            break;
        }
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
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

// The static label that names a control: the shown label in front of it (on its line, to its
// left, the nearest), else a shown static text just before it in the template.
const WindowModel* LabelOf(const WindowModel& control, const std::vector<WindowModel>& all) {
    const WindowModel* best = nullptr;
    for (const auto& label : all) {
        if (label.kind != WindowKind::Static || label.text.empty() || !label.visible)
            continue;
        const bool sameLine = label.y < control.y + control.cy && control.y < label.y + label.cy;
        const bool inFront = label.x + label.cx <= control.x + 2 && label.x < control.x;
        if (sameLine && inFront && (!best || label.x > best->x))
            best = &label;
    }
    if (best)
        return best;
    for (std::size_t i = 1; i < all.size(); ++i)
        if (all[i].hwnd == control.hwnd && all[i - 1].kind == WindowKind::Static &&
            !all[i - 1].text.empty() && all[i - 1].visible)
            return &all[i - 1];
    return nullptr;
}

bool Contains(const WindowModel& outer, const WindowModel& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.cx <= outer.x + outer.cx &&
           inner.y + inner.cy <= outer.y + outer.cy;
}

class QtRenderer;

// Boxes and file dialogs handed to the GUI thread and not answered yet. Each is answered
// once: by the operator, or with its fallback (OK, cancelled) when the renderer closes before.
class PendingAnswers {
public:
    // Registers the fallback of a new request; nullopt once the renderer has closed.
    std::optional<std::uint64_t> Add(std::function<void()> fallback) {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return std::nullopt;
        m_pending.emplace(++m_next, std::move(fallback));
        return m_next;
    }
    // True the first time for a request still pending: its answer is the caller's to give.
    bool Take(std::uint64_t id) {
        std::lock_guard lock(m_mutex);
        return m_pending.erase(id) != 0;
    }
    // Refuses later requests and hands over the fallbacks of those still pending.
    std::vector<std::function<void()>> Close() {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        std::vector<std::function<void()>> fallbacks;
        for (auto& [id, fallback] : m_pending)
            fallbacks.push_back(std::move(fallback));
        m_pending.clear();
        return fallbacks;
    }

private:
    std::mutex m_mutex;
    bool m_closed = false;
    std::uint64_t m_next = 0;
    std::map<std::uint64_t, std::function<void()>> m_pending;
};

class QtRenderer final : public Renderer {
public:
    QtRenderer() {
        m_thread = std::thread([this] { GuiThread(); });
        std::unique_lock lock(m_stateMutex);
        m_stateChanged.wait(lock, [&] { return m_app != nullptr; });
    }

    std::string_view Name() const override { return "qt"; }

    void WindowChanged(HWND hwnd) override {
        if (hwnd == kNoWindow || m_stopping)
            return;
        bool schedule = false;
        {
            std::lock_guard lock(m_dirtyMutex);
            schedule = m_dirty.empty();
            m_dirty.insert(hwnd);
        }
        if (schedule)
            Post([this] { Flush(); });
    }

    void ShowMessageBox(const MessageBoxRequest& request, std::function<void(int)> done) override {
        const auto id = m_answers.Add([done] { done(IDOK); });
        if (!id) {
            done(IDOK);
            return;
        }
        Post([this, id = *id, request, done = std::move(done)] { OpenBox(id, request, done); });
    }

    void ShowFileDialog(const FileDialogRequest& request,
                        std::function<void(std::optional<std::string>)> done) override {
        const auto id = m_answers.Add([done] { done(std::nullopt); });
        if (!id) {
            done(std::nullopt);
            return;
        }
        Post([this, id = *id, request, done = std::move(done)] {
            OpenFileDialog(id, request, done);
        });
    }

    // Runs work on the GUI thread, after the pending changes, and waits for it. False, without
    // running it, when the renderer has stopped or stops before the GUI thread gets to it.
    bool RunOnGui(const std::function<void()>& work) {
        enum class State { Waiting, Running, Done, Abandoned };
        auto state = std::make_shared<State>(State::Waiting);
        const bool posted = Post([this, state, &work] {
            {
                std::lock_guard lock(m_stateMutex);
                if (*state == State::Abandoned)
                    return;
                *state = State::Running;
            }
            Flush();
            work();
            {
                std::lock_guard lock(m_stateMutex);
                *state = State::Done;
            }
            m_stateChanged.notify_all();
        });
        if (!posted)
            return false;
        std::unique_lock lock(m_stateMutex);
        m_stateChanged.wait(
            lock, [&] { return *state == State::Done || (m_stopped && *state == State::Waiting); });
        if (*state == State::Done)
            return true;
        *state = State::Abandoned;
        return false;
    }

    QWidget* WindowOf(HWND dialog) {
        auto it = m_mirrors.find(dialog);
        return it == m_mirrors.end() ? nullptr : it->second.window;
    }
    QWidget* ControlOf(HWND dialog, int id) {
        const HWND control = detail::FindControl(dialog, id);
        auto it = m_mirrors.find(dialog);
        if (it == m_mirrors.end())
            return nullptr;
        auto c = it->second.controls.find(control);
        return c == it->second.controls.end() ? nullptr : c->second;
    }

    void Shutdown() override { Stop(true); }

    // Ends Qt's event loop. With closeWindows (the program's own end, Qt's objects all still
    // there) the GUI thread then closes every window, destroys the application object and
    // ends; boxes and file dialogs still open, or not shown yet, are answered as if they were
    // cancelled, so no thread waits for them. Without it (the process is already exiting) the
    // GUI thread only leaves its loop and rests until the process ends.
    void Stop(bool closeWindows) {
        if (std::this_thread::get_id() == m_guiThread) {
            // Qt is ending the process from its own thread: it has lost its display.
            DisplayLost(false);
        }
        std::vector<std::function<void()>> unanswered;
        {
            std::unique_lock post(m_postMutex);
            if (m_stopping.exchange(true)) {
                if (m_displayLost) {
                    post.unlock();
                    HandOverTheEnd();
                }
                return;
            }
            {
                std::lock_guard lock(m_stateMutex);
                m_closeWindows = closeWindows;
            }
            unanswered = m_answers.Close();
            // exit, not quit: Qt's quit first asks every window to close, and a mirror turns
            // that into input for its owner thread and stays, which would refuse the quit.
            QMetaObject::invokeMethod(
                m_app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        }
        {
            std::unique_lock lock(m_stateMutex);
            m_stateChanged.wait(lock, [&] { return m_stopped; });
        }
        if (m_displayLost)
            HandOverTheEnd();
        if (closeWindows && m_thread.joinable())
            m_thread.join();
        if (closeWindows)
            for (const auto& answer : unanswered)
                answer();
    }

    // The display went away under Qt, which is about to end the process from the GUI thread
    // (or already is). Runs on the GUI thread and never returns: boxes and file dialogs are
    // answered as cancelled, the program's main thread is told to end, and once it has closed
    // its windows (and with them the cable), or after a few seconds when it is busy, the
    // process ends with a failure code and one line on stderr. With waitForMain false the
    // process's exit handlers are already running, so the main thread cannot be waited for.
    [[noreturn]] void DisplayLost(bool waitForMain) {
        std::vector<std::function<void()>> unanswered;
        {
            std::lock_guard post(m_postMutex);
            m_displayLost = true;
            m_stopping = true;
            unanswered = m_answers.Close();
        }
        {
            std::lock_guard lock(m_stateMutex);
            m_stopped = true;
        }
        m_stateChanged.notify_all();
        if (waitForMain) {
            for (const auto& answer : unanswered)
                answer();
            if (detail::QuitMainThread(kDisplayLostExitCode)) {
                std::unique_lock lock(m_stateMutex);
                m_stateChanged.wait_for(lock, kMainThreadGrace, [&] { return m_mainThreadDone; });
            }
        }
        const std::string line = ApplicationName() + ": the display was lost; the program ends.\n";
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
        std::_Exit(kDisplayLostExitCode);
    }

    // The display is lost and the program's thread has got as far as the renderer's end (its
    // windows, and with them the cable, closed): the GUI thread ends the process now.
    [[noreturn]] void HandOverTheEnd() {
        {
            std::lock_guard lock(m_stateMutex);
            m_mainThreadDone = true;
        }
        m_stateChanged.notify_all();
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    }

    // Qt's message about a broken display connection, which it follows with exit() on the GUI
    // thread: the renderer ends the program itself instead, in its own order.
    static void OnQtMessage(QtMsgType type, const QMessageLogContext& context,
                            const QString& message);

private:
    static constexpr int kDisplayLostExitCode = 3;
    static constexpr std::chrono::seconds kMainThreadGrace{5};

    // Queues work for the GUI thread; false once the renderer has stopped.
    bool Post(std::function<void()> work) {
        std::lock_guard lock(m_postMutex);
        if (m_stopping)
            return false;
        QMetaObject::invokeMethod(m_app, std::move(work), Qt::QueuedConnection);
        return true;
    }

    void GuiThread() {
        static int argc = 1;
        static char name[] = "flasher";
        static char* argv[] = {name, nullptr};
        m_guiThread = std::this_thread::get_id();
        auto* app = new QApplication(argc, argv);
        // After the application's own: the last factory installed is asked first.
        QAccessible::installFactory(MirrorAccessible);
        QApplication::setQuitOnLastWindowClosed(false);
        {
            std::lock_guard lock(m_stateMutex);
            m_app = app;
        }
        m_stateChanged.notify_all();
        QApplication::exec();
        bool closeWindows = false;
        {
            std::lock_guard lock(m_stateMutex);
            closeWindows = m_closeWindows;
        }
        if (closeWindows) {
            for (auto& [hwnd, mirror] : m_mirrors)
                delete mirror.window;
            m_mirrors.clear();
            // Boxes, file dialogs and menus still there; a window owned by another goes with it.
            QList<QPointer<QWidget>> windows;
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (!widget->parentWidget())
                    windows << widget;
            for (const QPointer<QWidget>& window : windows)
                delete window.data();
            // The application object goes on the thread that made it and ran its loop.
            delete app;
        }
        {
            std::lock_guard lock(m_stateMutex);
            m_stopped = true;
        }
        m_stateChanged.notify_all();
        if (!closeWindows) {
            std::unique_lock lock(m_stateMutex);
            m_stateChanged.wait(lock, [] { return false; });
        }
    }

    void OpenBox(std::uint64_t id, const MessageBoxRequest& request,
                 const std::function<void(int)>& done) {
        const QMessageBox::Icon icon = (request.type & 0xF0) == MB_ICONERROR ? QMessageBox::Critical
                                       : (request.type & 0xF0) == MB_ICONWARNING
                                           ? QMessageBox::Warning
                                           : QMessageBox::NoIcon;
        auto* box =
            new QMessageBox(icon, ToQt(request.caption), ToQt(request.text), QMessageBox::Ok);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowFlag(Qt::WindowStaysOnTopHint);
        // Wide enough for its caption and the frame's buttons beside it.
        if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
            const QFontMetrics metrics(box->font());
            const int width = metrics.horizontalAdvance(box->windowTitle()) + 6 * metrics.height();
            grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                          grid->rowCount(), 0, 1, grid->columnCount());
        }
        QObject::connect(box, &QMessageBox::finished, [this, id, done](int) {
            if (m_answers.Take(id))
                done(IDOK);
        });
        box->show();
    }

    void OpenFileDialog(std::uint64_t id, const FileDialogRequest& request,
                        const std::function<void(std::optional<std::string>)>& done) {
        auto* dialog = new QFileDialog(nullptr, ToQt(request.title));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setAcceptMode(request.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
        // The open form takes any name unless the file must exist; the save form asks before
        // an existing file only when told to.
        const bool mustExist = request.open && (request.flags & OFN_FILEMUSTEXIST) != 0;
        dialog->setFileMode(mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        dialog->setOption(QFileDialog::DontConfirmOverwrite,
                          (request.flags & OFN_OVERWRITEPROMPT) == 0);
        // The dialog completes a name without extension itself, so that it checks the name
        // the program gets.
        dialog->setDefaultSuffix(ToQt(request.defaultExtension));
        QStringList filters;
        for (const auto& [text, patterns] : request.filters) {
            QString list = ToQt(patterns);
            list.replace(';', ' ');
            filters << ToQt(text) + " (" + list + ")";
        }
        if (!filters.isEmpty())
            dialog->setNameFilters(filters);
        if (!request.fileName.empty())
            dialog->selectFile(ToQt(request.fileName));
        QObject::connect(dialog, &QFileDialog::finished, [this, id, dialog, done](int result) {
            if (!m_answers.Take(id))
                return;
            const QStringList chosen = dialog->selectedFiles();
            if (result == QDialog::Accepted && !chosen.isEmpty())
                done(FromQt(chosen.first()));
            else
                done(std::nullopt);
        });
        dialog->show();
    }

    // Brings every mirror up to date with the models that changed.
    void Flush() {
        std::set<HWND> dirty;
        {
            std::lock_guard lock(m_dirtyMutex);
            dirty.swap(m_dirty);
        }
        std::set<HWND> dialogs;
        std::vector<HWND> controls;
        {
            std::lock_guard lock(ModelMutex());
            for (HWND hwnd : dirty) {
                auto model = FindWindowLocked(hwnd);
                if (!model || model->kind == WindowKind::Dialog)
                    dialogs.insert(hwnd);
                else
                    controls.push_back(hwnd);
            }
        }
        for (HWND dialog : dialogs)
            SyncDialog(dialog);
        for (HWND control : controls)
            SyncControl(control);
    }

    void SyncDialog(HWND hwnd) {
        WindowModel dialog;
        std::vector<HWND> children;
        int enterButton = IDOK;
        bool exists = false;
        {
            std::lock_guard lock(ModelMutex());
            if (auto model = FindWindowLocked(hwnd); model && !model->destroyed) {
                exists = true;
                dialog = *model;
                children = model->children;
                enterButton = detail::EnterButtonIdLocked(*model);
            }
        }
        auto it = m_mirrors.find(hwnd);
        if (!exists) {
            if (it != m_mirrors.end()) {
                delete it->second.window;
                m_mirrors.erase(it);
            }
            return;
        }
        if (it == m_mirrors.end()) {
            it = m_mirrors.emplace(hwnd, Mirror{}).first;
            Build(it->second, dialog, children);
        }
        Mirror& mirror = it->second;
        QWidget* window = mirror.window;
        window->setWindowTitle(ToQt(dialog.text));
        // A disabled dialog (the owner of a modal dialog or box) looks as it did.
        window->setProperty(kRefusesInput, !dialog.enabled);
        if (dialog.bigIcon || dialog.smallIcon)
            window->setWindowIcon(QIcon(
                PixmapOf(ImageKind::Icon, dialog.smallIcon ? dialog.smallIcon : dialog.bigIcon)));
        for (HWND child : children)
            SyncControl(child);
        ShowOrHide(mirror, dialog);
        if (dialog.focus != mirror.focusShown) {
            mirror.focusShown = dialog.focus;
            if (auto c = mirror.controls.find(dialog.focus); c != mirror.controls.end())
                c->second->setFocus(Qt::OtherFocusReason);
        }
        // The highlighted default button is the one Enter clicks.
        for (auto& [child, widget] : mirror.controls)
            if (auto* button = qobject_cast<QPushButton*>(widget))
                button->setDefault(widget->property("controlId").toInt() == enterButton);
    }

    void ShowOrHide(Mirror& mirror, const WindowModel& dialog) {
        QWidget* window = mirror.window;
        if (!dialog.visible) {
            if (window->isVisible())
                window->hide();
            return;
        }
        if (!window->isVisible()) {
            // An owned window stays above its owner, as on the platform.
            if (QWidget* owner = WindowOf(dialog.parent)) {
                window->winId();
                window->windowHandle()->setTransientParent(owner->windowHandle());
            }
            Place(mirror, dialog);
            window->show();
            if (QGuiApplication::platformName() != QLatin1String("offscreen"))
                window->raise();
        }
        // A window without a minimise box that the window manager minimised anyway has no way
        // back for the operator: while the model shows it, it is shown.
        if (window->isMinimized() && !(dialog.style & WS_MINIMIZEBOX))
            window->showNormal();
    }

    void Place(Mirror& mirror, const WindowModel& dialog) {
        QWidget* window = mirror.window;
        QRect area = QGuiApplication::primaryScreen()
                         ? QGuiApplication::primaryScreen()->availableGeometry()
                         : QRect(0, 0, 1024, 768);
        if (!(dialog.style & DS_CENTER))
            if (QWidget* owner = WindowOf(dialog.parent))
                area = owner->frameGeometry();
        window->move(area.center() - window->rect().center());
    }

    void Build(Mirror& mirror, const WindowModel& dialog, const std::vector<HWND>& children) {
        // A window without caption but with a border (the activity popup) gets a thin frame.
        auto* window = new QFrame(nullptr);
        if ((dialog.style & WS_CAPTION) != WS_CAPTION && (dialog.style & WS_BORDER) != 0)
            window->setFrameStyle(QFrame::Box | QFrame::Plain);
        window->setWindowFlags(FrameFlags(dialog.style, dialog.exStyle));
        SetAccessibleRole(window, kWindowRole);
        window->setFont(DialogFont(dialog));
        const QFontMetrics metrics(window->font());
        mirror.baseX =
            std::max(1.0, std::round(metrics.horizontalAdvance(QStringLiteral(
                                         "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                                     52.0));
        mirror.baseY = std::max(1, metrics.height());
        window->setFixedSize(mirror.X(dialog.cx), mirror.Y(dialog.cy));
        auto* filter = new InputFilter(dialog.hwnd, window);
        window->installEventFilter(filter);
        window->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(
            window, &QWidget::customContextMenuRequested,
            [hwnd = dialog.hwnd, window](const QPoint& at) { SystemMenu(hwnd, window, at); });
        mirror.window = window;

        std::vector<WindowModel> models;
        {
            std::lock_guard lock(ModelMutex());
            for (HWND child : children)
                if (auto model = FindWindowLocked(child)) {
                    models.push_back(*model);
                    models.back().rows.clear();
                }
        }
        std::vector<QWidget*> inOrder;
        for (const auto& control : models) {
            QWidget* widget = MakeWidget(dialog.hwnd, control, window, mirror.X(32));
            widget->setGeometry(mirror.X(control.x), mirror.Y(control.y), mirror.X(control.cx),
                                mirror.Y(control.cy));
            widget->setProperty("controlId", control.id);
            mirror.controls[control.hwnd] = widget;
            inOrder.push_back(widget);
        }
        ArrangeForReaders(mirror, models, ToQt(dialog.text));
        // A group box only frames: like the platform's, it takes no click of the controls
        // that lie inside its frame but were made after it.
        for (QWidget* widget : inOrder)
            if (qobject_cast<QGroupBox*>(widget))
                widget->lower();
        for (std::size_t i = 1; i < inOrder.size(); ++i)
            QWidget::setTabOrder(inOrder[i - 1], inOrder[i]);
        // Every widget of the mirror, the parts of lists included, passes the filter, so a
        // disabled window refuses input wherever it comes.
        for (QWidget* widget : window->findChildren<QWidget*>())
            widget->installEventFilter(filter);
    }

    // What a screen reader needs beyond the widgets themselves: radios inside the group box
    // that frames them, and edits and lists named by their label.
    static void ArrangeForReaders(Mirror& mirror, const std::vector<WindowModel>& models,
                                  const QString& caption) {
        for (const auto& group : models) {
            if (group.kind != WindowKind::GroupBox)
                continue;
            QWidget* box = mirror.controls[group.hwnd];
            for (const auto& control : models) {
                if (control.kind != WindowKind::RadioButton || !Contains(group, control))
                    continue;
                QWidget* radio = mirror.controls[control.hwnd];
                radio->setParent(box);
                radio->move(mirror.X(control.x) - mirror.X(group.x),
                            mirror.Y(control.y) - mirror.Y(group.y));
            }
        }
        for (const auto& control : models) {
            if (control.kind != WindowKind::Edit && control.kind != WindowKind::ListBox &&
                control.kind != WindowKind::ListCtrl)
                continue;
            QWidget* widget = mirror.controls[control.hwnd];
            if (const WindowModel* label = LabelOf(control, models)) {
                if (auto* text = qobject_cast<QLabel*>(mirror.controls[label->hwnd]))
                    text->setBuddy(widget);
                widget->setAccessibleName(ToQt(DisplayText(label->text)));
            } else if (control.kind != WindowKind::Edit) {
                // A list without a label of its own carries the name of its window.
                widget->setAccessibleName(caption);
            }
        }
    }

    static void SystemMenu(HWND hwnd, QWidget* window, const QPoint& at) {
        std::vector<std::pair<unsigned, std::string>> entries;
        bool hasMenu = false;
        {
            std::lock_guard lock(ModelMutex());
            if (auto model = FindWindowLocked(hwnd)) {
                hasMenu = (model->style & WS_SYSMENU) != 0;
                entries = model->systemMenu;
            }
        }
        if (!hasMenu)
            return;
        QMenu menu;
        for (const auto& [id, text] : entries) {
            if (id == 0) {
                menu.addSeparator();
                continue;
            }
            menu.addAction(ToQt(DisplayText(text)),
                           [hwnd, id = id] { input::SysCommand(hwnd, id); });
        }
        menu.addSeparator();
        menu.addAction(QStringLiteral("Close"), [hwnd] { input::SysCommand(hwnd, SC_CLOSE); });
        menu.exec(window->mapToGlobal(at));
    }

    static QWidget* MakeWidget(HWND dialog, const WindowModel& control, QWidget* window,
                               int tabStopPixels) {
        const int id = control.id;
        // Buttons and group boxes read "&&" and "&x" as the templates write them.
        const QString text = ToQt(control.text);
        switch (control.kind) {
        case WindowKind::PushButton: {
            auto* button = new QPushButton(text, window);
            button->setAutoDefault(false);
            QObject::connect(button, &QPushButton::clicked,
                             [dialog, id] { input::Click(dialog, id); });
            return button;
        }
        case WindowKind::RadioButton:
        case WindowKind::CheckBox: {
            QAbstractButton* button =
                control.kind == WindowKind::RadioButton
                    ? static_cast<QAbstractButton*>(new QRadioButton(text, window))
                    : new QCheckBox(text, window);
            button->setAutoExclusive(false);
            if (control.kind == WindowKind::RadioButton &&
                (control.style & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
                SetAccessibleRole(button, kRadioRole);
            // The model decides the state: whatever changed the button (a click, Space, an
            // accessibility action) goes to the owner thread as the click it stands for, and
            // the model's answer comes back as a model change.
            QObject::connect(button, &QAbstractButton::toggled, [button, dialog, id](bool now) {
                const QSignalBlocker blocker(button);
                button->setChecked(!now);
                input::Click(dialog, id);
            });
            return button;
        }
        case WindowKind::GroupBox:
            return new QGroupBox(text, window);
        case WindowKind::Edit: {
            auto* edit = new QLineEdit(window);
            edit->setFrame((control.style & WS_BORDER) != 0);
            edit->setReadOnly((control.style & ES_READONLY) != 0);
            if (control.style & ES_RIGHT)
                edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (!(control.style & WS_BORDER))
                edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
            QObject::connect(edit, &QLineEdit::textEdited, [dialog, id](const QString& typed) {
                input::EditTextChanged(dialog, id, FromQt(typed));
            });
            return edit;
        }
        case WindowKind::ListBox: {
            auto* list = new QListWidget(window);
            list->setSelectionMode((control.style & LBS_NOSEL)
                                       ? QAbstractItemView::NoSelection
                                       : QAbstractItemView::SingleSelection);
            list->setUniformItemSizes(true);
            if (control.style & LBS_DISABLENOSCROLL)
                list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            list->setHorizontalScrollBarPolicy(
                (control.style & WS_HSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
            list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
            // A list that expands tabs has its stops every 32 dialog units.
            list->setItemDelegate(
                new ListRowDelegate((control.style & LBS_USETABSTOPS) ? tabStopPixels : 0, list));
            return list;
        }
        case WindowKind::ListCtrl: {
            auto* table = new QTableWidget(window);
            table->verticalHeader()->hide();
            table->setEditTriggers(QAbstractItemView::NoEditTriggers);
            table->setSelectionMode(QAbstractItemView::NoSelection);
            table->setShowGrid(false);
            table->verticalHeader()->setDefaultSectionSize(QFontMetrics(window->font()).height() +
                                                           2);
            return table;
        }
        case WindowKind::Icon:
        case WindowKind::Bitmap: {
            auto* label = new QLabel(window);
            if (control.kind == WindowKind::Icon)
                label->setScaledContents(true);
            if (control.style & SS_CENTERIMAGE)
                label->setAlignment(Qt::AlignCenter);
            if (control.imageId != 0)
                label->setPixmap(
                    PixmapOf(control.kind == WindowKind::Icon ? ImageKind::Icon : ImageKind::Bitmap,
                             control.imageId));
            return label;
        }
        case WindowKind::Static:
        case WindowKind::Dialog:
            break;
        }
        auto* label =
            new QLabel(ToQt(DisplayText(control.text, (control.style & SS_NOPREFIX) != 0)), window);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return label;
    }

    void SyncControl(HWND hwnd) {
        HWND dialogHwnd = kNoWindow;
        ControlState state;
        Mirror* mirror = nullptr;
        {
            std::lock_guard lock(ModelMutex());
            auto model = FindWindowLocked(hwnd);
            if (!model)
                return;
            dialogHwnd = model->parent;
            auto it = m_mirrors.find(dialogHwnd);
            if (it == m_mirrors.end())
                return;
            mirror = &it->second;
            state.model = *model;
            state.model.rows.clear();
            if (model->kind == WindowKind::ListBox) {
                std::size_t shown = mirror->rowsShown[hwnd];
                state.restartRows =
                    mirror->resetsSeen[hwnd] != model->resets || shown > model->rows.size();
                if (state.restartRows)
                    shown = 0;
                state.newRows.assign(model->rows.begin() + static_cast<std::ptrdiff_t>(shown),
                                     model->rows.end());
            }
        }
        auto c = mirror->controls.find(hwnd);
        if (c == mirror->controls.end())
            return;
        Apply(*mirror, hwnd, c->second, state);
    }

    static void ApplyList(Mirror& mirror, HWND hwnd, QListWidget* list, ControlState& state) {
        const WindowModel& m = state.model;
        if (auto* rows = dynamic_cast<ListRowDelegate*>(list->itemDelegate()))
            rows->SetExtent(m.horizontalExtent);
        if (state.restartRows) {
            list->clear();
            mirror.rowsShown[hwnd] = 0;
        }
        mirror.resetsSeen[hwnd] = m.resets;
        for (const auto& row : state.newRows)
            list->addItem(ToQt(row));
        mirror.rowsShown[hwnd] += state.newRows.size();
        list->doItemsLayout();
        if (QListWidgetItem* top = list->item(m.topIndex))
            list->scrollToItem(top, QAbstractItemView::PositionAtTop);
    }

    static void ApplyTable(QTableWidget* table, const WindowModel& m) {
        table->setColumnCount(static_cast<int>(m.columns.size()));
        QStringList headings;
        for (std::size_t i = 0; i < m.columns.size(); ++i) {
            headings << ToQt(m.columns[i].heading);
            if (m.columns[i].width > 0)
                table->setColumnWidth(static_cast<int>(i), m.columns[i].width);
        }
        table->setHorizontalHeaderLabels(headings);
        table->setRowCount(static_cast<int>(m.items.size()));
        for (std::size_t r = 0; r < m.items.size(); ++r)
            for (std::size_t col = 0; col < m.items[r].size() && col < m.columns.size(); ++col) {
                auto* item = table->item(static_cast<int>(r), static_cast<int>(col));
                if (!item) {
                    item = new QTableWidgetItem;
                    table->setItem(static_cast<int>(r), static_cast<int>(col), item);
                }
                item->setText(ToQt(m.items[r][col]));
            }
        table->setShowGrid((m.listExStyle & LVS_EX_GRIDLINES) != 0);
    }

    static void Apply(Mirror& mirror, HWND hwnd, QWidget* widget, ControlState& state) {
        const WindowModel& m = state.model;
        const QSignalBlocker blocker(widget);
        widget->setVisible(m.visible);
        widget->setEnabled(m.enabled);
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            button->setText(ToQt(m.text));
            if (m.kind == WindowKind::RadioButton || m.kind == WindowKind::CheckBox) {
                button->setCheckable(true);
                button->setChecked(m.check == BST_CHECKED);
            }
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            if (edit->text() != ToQt(m.text))
                edit->setText(ToQt(m.text));
            edit->setMaxLength(m.limit > 0 ? m.limit : 32767);
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            group->setTitle(ToQt(m.text));
        } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
            ApplyList(mirror, hwnd, list, state);
        } else if (auto* table = qobject_cast<QTableWidget*>(widget)) {
            ApplyTable(table, m);
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            if (m.kind == WindowKind::Static)
                label->setText(ToQt(DisplayText(m.text, (m.style & SS_NOPREFIX) != 0)));
        }
    }

    std::thread m_thread;
    std::thread::id m_guiThread;
    std::mutex m_stateMutex; // guards the members below up to m_mainThreadDone
    std::condition_variable m_stateChanged;
    QApplication* m_app = nullptr;
    bool m_closeWindows = false;
    bool m_stopped = false;
    bool m_mainThreadDone = false;
    std::mutex m_postMutex; // held while work is queued, so that none is queued after the stop
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_displayLost{false};
    std::mutex m_dirtyMutex;
    std::set<HWND> m_dirty;
    std::map<HWND, Mirror> m_mirrors; // GUI thread only
    PendingAnswers m_answers;
};

std::atomic<QtRenderer*>& Instance() {
    static std::atomic<QtRenderer*> instance{nullptr};
    return instance;
}

QtMessageHandler& PreviousHandler() {
    static QtMessageHandler previous = nullptr;
    return previous;
}

void QtRenderer::OnQtMessage(QtMsgType type, const QMessageLogContext& context,
                             const QString& message) {
    QtRenderer* qt = Instance().load();
    if (qt && std::this_thread::get_id() == qt->m_guiThread &&
        message.startsWith(QLatin1String("The X11 connection broke")))
        qt->DisplayLost(true);
    if (QtMessageHandler previous = PreviousHandler())
        previous(type, context, message);
    else
        std::fprintf(stderr, "%s\n", FromQt(message).c_str());
}

} // namespace

void StopQtRenderer() {
    if (QtRenderer* qt = Instance().load())
        qt->Stop(false);
}

std::unique_ptr<Renderer> MakeQtRenderer() {
    PreviousHandler() = qInstallMessageHandler(&QtRenderer::OnQtMessage);
    auto renderer = std::make_unique<QtRenderer>();
    Instance() = renderer.get();
    // Qt ends on its own thread before the process's static objects go.
    std::atexit(StopQtRenderer);
    return renderer;
}

bool RunOnQtGui(const std::function<void()>& work) {
    QtRenderer* qt = Instance().load();
    return qt && qt->RunOnGui(work);
}

QWidget* QtMirror(HWND dialog) {
    QtRenderer* qt = Instance().load();
    return qt ? qt->WindowOf(dialog) : nullptr;
}

QWidget* QtMirrorControl(HWND dialog, int controlId) {
    QtRenderer* qt = Instance().load();
    return qt ? qt->ControlOf(dialog, controlId) : nullptr;
}

} // namespace platform::render
