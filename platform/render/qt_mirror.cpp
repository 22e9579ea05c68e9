// The Qt renderer's mirrors of the dialogs, on its GUI thread: each made when its dialog first
// changes and brought up to date with the models whenever they change.
#include "platform/render/qt_mirror.h"

#include "platform/registry.h"
#include "platform/render/qt_accessible.h"
#include "platform/render/qt_input.h"
#include "platform/render/qt_text.h"
#include "platform/render/qt_widgets.h"
#include "platform/winmgr.h"

#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <mutex>

namespace platform::render::qtdetail {
namespace {

using detail::FindWindowLocked;
using detail::ModelMutex;
using detail::WindowKind;
using detail::WindowModel;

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

} // namespace

void MirrorSet::Update(const std::set<HWND>& changed) {
    std::set<HWND> dialogs;
    std::vector<HWND> controls;
    {
        std::lock_guard lock(ModelMutex());
        for (HWND hwnd : changed) {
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

QWidget* MirrorSet::WindowOf(HWND dialog) const {
    auto it = m_mirrors.find(dialog);
    return it == m_mirrors.end() ? nullptr : it->second.window;
}

QWidget* MirrorSet::ControlOf(HWND dialog, int controlId) const {
    const HWND control = detail::FindControl(dialog, controlId);
    auto it = m_mirrors.find(dialog);
    if (it == m_mirrors.end())
        return nullptr;
    auto c = it->second.controls.find(control);
    return c == it->second.controls.end() ? nullptr : c->second;
}

void MirrorSet::DeleteAll() {
    for (auto& [hwnd, mirror] : m_mirrors)
        delete mirror.window;
    m_mirrors.clear();
}

void MirrorSet::SyncDialog(HWND hwnd) {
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
    // The icon goes to the display only when it changes: every change of the window's model
    // comes through here, and an icon sent again on a display that has just gone would add
    // Qt's warning to the one line the program ends with.
    if (const int icon = dialog.smallIcon ? dialog.smallIcon : dialog.bigIcon;
        icon && icon != mirror.iconShown) {
        mirror.iconShown = icon;
        window->setWindowIcon(QIcon(PixmapOf(ImageKind::Icon, icon)));
    }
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

void MirrorSet::SyncControl(HWND hwnd) {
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
    ApplyState(*mirror, hwnd, c->second, state);
    ControlChanged(*mirror, state.model);
}

void MirrorSet::ShowOrHide(Mirror& mirror, const WindowModel& dialog) {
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

void MirrorSet::Place(Mirror& mirror, const WindowModel& dialog) {
    QWidget* window = mirror.window;
    QRect area = QGuiApplication::primaryScreen()
                     ? QGuiApplication::primaryScreen()->availableGeometry()
                     : QRect(0, 0, 1024, 768);
    if (!(dialog.style & DS_CENTER))
        if (QWidget* owner = WindowOf(dialog.parent))
            area = owner->frameGeometry();
    window->move(area.center() - window->rect().center());
}

void MirrorSet::Build(Mirror& mirror, const WindowModel& dialog,
                      const std::vector<HWND>& children) {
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
    QObject* filter = MakeInputFilter(dialog.hwnd, window);
    window->installEventFilter(filter);
    window->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(
        window, &QWidget::customContextMenuRequested,
        [hwnd = dialog.hwnd, window](const QPoint& at) { ShowSystemMenu(hwnd, window, at); });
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
    // Lists without a label carry the caption.
    window->setWindowTitle(ToQt(dialog.text));
    ArrangeForReaders(mirror, std::move(models));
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

} // namespace platform::render::qtdetail
