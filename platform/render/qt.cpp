// The Qt renderer. Qt runs on a GUI thread of its own; every window model has a mirror there
// (a top-level widget with one widget per control) that is brought up to date whenever the
// model changes. The operator's input on a mirror goes to platform/input.h, which hands it to
// the window's owner thread, so a busy thread never freezes another thread's window.
#include "platform/render/qt.h"

#include "platform/filedlg.h"
#include "platform/input.h"
#include "platform/registry.h"
#include "platform/resources.h"
#include "platform/winmgr.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QWidget>
#include <atomic>
#include <condition_variable>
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

class QtRenderer;

// Turns keys and closing of a mirror into input for the window's owner thread.
class InputFilter : public QObject {
public:
    InputFilter(HWND dialog, QObject* parent) : QObject(parent), m_dialog(dialog) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                input::PressEnter(m_dialog);
                return true;
            }
            if (key == Qt::Key_Escape) {
                input::PressEscape(m_dialog);
                return true;
            }
            break;
        }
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
    HWND m_dialog;
};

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
        std::thread([this] { GuiThread(); }).detach();
        std::unique_lock lock(m_startMutex);
        m_started.wait(lock, [&] { return m_app != nullptr; });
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
            QMetaObject::invokeMethod(
                m_app, [this] { Flush(); }, Qt::QueuedConnection);
    }

    void ShowMessageBox(const MessageBoxRequest& request, std::function<void(int)> done) override {
        const auto id = m_answers.Add([done] { done(IDOK); });
        if (!id) {
            done(IDOK);
            return;
        }
        QMetaObject::invokeMethod(
            m_app,
            [this, id = *id, request, done = std::move(done)] {
                const QMessageBox::Icon icon =
                    (request.type & 0xF0) == MB_ICONERROR     ? QMessageBox::Critical
                    : (request.type & 0xF0) == MB_ICONWARNING ? QMessageBox::Warning
                                                              : QMessageBox::NoIcon;
                auto* box = new QMessageBox(icon, ToQt(request.caption), ToQt(request.text),
                                            QMessageBox::Ok);
                box->setAttribute(Qt::WA_DeleteOnClose);
                box->setWindowFlag(Qt::WindowStaysOnTopHint);
                QObject::connect(box, &QMessageBox::finished, [this, id, done](int) {
                    if (m_answers.Take(id))
                        done(IDOK);
                });
                box->show();
            },
            Qt::QueuedConnection);
    }

    void ShowFileDialog(const FileDialogRequest& request,
                        std::function<void(std::optional<std::string>)> done) override {
        const auto id = m_answers.Add([done] { done(std::nullopt); });
        if (!id) {
            done(std::nullopt);
            return;
        }
        QMetaObject::invokeMethod(
            m_app,
            [this, id = *id, request, done = std::move(done)] {
                auto* dialog = new QFileDialog(nullptr, ToQt(request.title));
                dialog->setAttribute(Qt::WA_DeleteOnClose);
                dialog->setOption(QFileDialog::DontUseNativeDialog);
                dialog->setAcceptMode(request.open ? QFileDialog::AcceptOpen
                                                   : QFileDialog::AcceptSave);
                // The open form takes any name unless the file must exist; the save form asks
                // before an existing file only when told to.
                const bool mustExist = request.open && (request.flags & OFN_FILEMUSTEXIST) != 0;
                dialog->setFileMode(mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
                dialog->setOption(QFileDialog::DontConfirmOverwrite,
                                  (request.flags & OFN_OVERWRITEPROMPT) == 0);
                // The dialog completes a name without extension itself, so that it checks the
                // name the program gets.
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
                QObject::connect(dialog, &QFileDialog::finished,
                                 [this, id, dialog, done](int result) {
                                     if (!m_answers.Take(id))
                                         return;
                                     const QStringList chosen = dialog->selectedFiles();
                                     if (result == QDialog::Accepted && !chosen.isEmpty())
                                         done(FromQt(chosen.first()));
                                     else
                                         done(std::nullopt);
                                 });
                dialog->show();
            },
            Qt::QueuedConnection);
    }

    // Runs work on the GUI thread, after the pending changes, and waits for it; nothing once
    // the renderer has stopped.
    void RunOnGui(const std::function<void()>& work) {
        if (m_stopping)
            return;
        QMetaObject::invokeMethod(
            m_app,
            [this, &work] {
                Flush();
                work();
            },
            Qt::BlockingQueuedConnection);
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

    // Ends Qt's event loop. With closeWindows (Qt's own objects are still there, not so once
    // the process has begun to exit) it then closes every window it shows and answers the
    // boxes and file dialogs still open, or not shown yet, as if they were cancelled, so no
    // thread waits for them. The GUI thread then rests until the process ends.
    void Stop(bool closeWindows) {
        std::vector<std::function<void()>> unanswered;
        {
            std::unique_lock lock(m_startMutex);
            if (m_stopping.exchange(true))
                return;
            m_closeWindows = closeWindows;
            unanswered = m_answers.Close();
            // exit, not quit: Qt's quit first asks every window to close, and a mirror turns
            // that into input for its owner thread and stays, which would refuse the quit.
            QMetaObject::invokeMethod(
                m_app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
            m_started.wait(lock, [&] { return m_stopped; });
        }
        if (closeWindows)
            for (const auto& answer : unanswered)
                answer();
    }

private:
    void GuiThread() {
        static int argc = 1;
        static char name[] = "flasher";
        static char* argv[] = {name, nullptr};
        auto* app = new QApplication(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        {
            std::lock_guard lock(m_startMutex);
            m_app = app;
        }
        m_started.notify_all();
        QApplication::exec();
        std::unique_lock lock(m_startMutex);
        if (m_closeWindows) {
            for (auto& [hwnd, mirror] : m_mirrors)
                delete mirror.window;
            m_mirrors.clear();
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (qobject_cast<QMessageBox*>(widget) || qobject_cast<QFileDialog*>(widget))
                    delete widget;
        }
        m_stopped = true;
        m_started.notify_all();
        m_started.wait(lock, [] { return false; });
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
        bool exists = false;
        {
            std::lock_guard lock(ModelMutex());
            if (auto model = FindWindowLocked(hwnd); model && !model->destroyed) {
                exists = true;
                dialog = *model;
                children = model->children;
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
        window->setEnabled(dialog.enabled);
        if (dialog.bigIcon || dialog.smallIcon)
            window->setWindowIcon(QIcon(
                PixmapOf(ImageKind::Icon, dialog.smallIcon ? dialog.smallIcon : dialog.bigIcon)));
        for (HWND child : children)
            SyncControl(child);
        if (dialog.visible && !window->isVisible()) {
            Place(mirror, dialog);
            window->show();
            if (QGuiApplication::platformName() != QLatin1String("offscreen"))
                window->raise();
        } else if (!dialog.visible && window->isVisible()) {
            window->hide();
        }
        if (dialog.focus != mirror.focusShown) {
            mirror.focusShown = dialog.focus;
            if (auto c = mirror.controls.find(dialog.focus); c != mirror.controls.end())
                c->second->setFocus(Qt::OtherFocusReason);
        }
        for (auto& [child, widget] : mirror.controls)
            if (auto* button = qobject_cast<QPushButton*>(widget))
                button->setDefault(false);
        MarkDefault(mirror, dialog);
    }

    void MarkDefault(Mirror& mirror, const WindowModel& dialog) {
        const int id = dialog.defaultId != 0 ? dialog.defaultId : IDOK;
        const HWND button = detail::FindControl(dialog.hwnd, id);
        if (auto c = mirror.controls.find(button); c != mirror.controls.end())
            if (auto* push = qobject_cast<QPushButton*>(c->second))
                push->setDefault(true);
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
        const bool framed =
            (dialog.style & WS_CAPTION) != WS_CAPTION && (dialog.style & WS_BORDER) != 0;
        QWidget* window = nullptr;
        if (framed) {
            auto* frame = new QFrame(nullptr);
            frame->setFrameStyle(QFrame::Box | QFrame::Plain);
            window = frame;
        } else {
            window = new QWidget(nullptr);
        }
        Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
        if (dialog.style & WS_CAPTION)
            flags |= Qt::WindowTitleHint;
        else
            flags |= Qt::FramelessWindowHint;
        if (dialog.style & WS_SYSMENU)
            flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (dialog.style & WS_MINIMIZEBOX)
            flags |= Qt::WindowMinimizeButtonHint;
        if (dialog.exStyle & WS_EX_TOOLWINDOW)
            flags |= Qt::Tool;
        if (dialog.exStyle & WS_EX_TOPMOST)
            flags |= Qt::WindowStaysOnTopHint;
        window->setWindowFlags(flags);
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

        std::vector<QWidget*> groups;
        for (HWND child : children) {
            WindowModel control;
            {
                std::lock_guard lock(ModelMutex());
                auto model = FindWindowLocked(child);
                if (!model)
                    continue;
                control = *model;
                control.rows.clear();
            }
            QWidget* widget = MakeWidget(dialog.hwnd, control, window);
            widget->setGeometry(mirror.X(control.x), mirror.Y(control.y), mirror.X(control.cx),
                                mirror.Y(control.cy));
            widget->installEventFilter(filter);
            widget->setProperty("controlId", control.id);
            if (control.kind == WindowKind::GroupBox)
                groups.push_back(widget);
            mirror.controls[child] = widget;
        }
        for (QWidget* group : groups)
            group->lower();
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

    static QWidget* MakeWidget(HWND dialog, const WindowModel& control, QWidget* window) {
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
            // The model decides the state: the click goes to the owner thread, whose change
            // comes back as a model change.
            QObject::connect(button, &QAbstractButton::clicked, [button, dialog, id](bool) {
                button->setChecked(!button->isChecked());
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
            if (state.restartRows) {
                list->clear();
                mirror.rowsShown[hwnd] = 0;
            }
            mirror.resetsSeen[hwnd] = m.resets;
            for (const auto& row : state.newRows)
                list->addItem(ToQt(row));
            mirror.rowsShown[hwnd] += state.newRows.size();
            if (QListWidgetItem* top = list->item(m.topIndex))
                list->scrollToItem(top, QAbstractItemView::PositionAtTop);
        } else if (auto* table = qobject_cast<QTableWidget*>(widget)) {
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
                for (std::size_t col = 0; col < m.items[r].size() && col < m.columns.size();
                     ++col) {
                    auto* item = table->item(static_cast<int>(r), static_cast<int>(col));
                    if (!item) {
                        item = new QTableWidgetItem;
                        table->setItem(static_cast<int>(r), static_cast<int>(col), item);
                    }
                    item->setText(ToQt(m.items[r][col]));
                }
            table->setShowGrid((m.listExStyle & LVS_EX_GRIDLINES) != 0);
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            if (m.kind == WindowKind::Static)
                label->setText(ToQt(DisplayText(m.text, (m.style & SS_NOPREFIX) != 0)));
        }
    }

    std::mutex m_startMutex;
    std::condition_variable m_started;
    QApplication* m_app = nullptr;
    std::atomic<bool> m_stopping{false};
    bool m_closeWindows = false;
    bool m_stopped = false;
    std::mutex m_dirtyMutex;
    std::set<HWND> m_dirty;
    std::map<HWND, Mirror> m_mirrors; // GUI thread only
    PendingAnswers m_answers;
};

std::atomic<QtRenderer*>& Instance() {
    static std::atomic<QtRenderer*> instance{nullptr};
    return instance;
}

} // namespace

void StopQtRenderer() {
    if (QtRenderer* qt = Instance().load())
        qt->Stop(false);
}

std::unique_ptr<Renderer> MakeQtRenderer() {
    auto renderer = std::make_unique<QtRenderer>();
    Instance() = renderer.get();
    // Qt ends on its own thread before the process's static objects go.
    std::atexit(StopQtRenderer);
    return renderer;
}

bool RunOnQtGui(const std::function<void()>& work) {
    QtRenderer* qt = Instance().load();
    if (!qt)
        return false;
    qt->RunOnGui(work);
    return true;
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
