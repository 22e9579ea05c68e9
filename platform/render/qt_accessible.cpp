// What a screen reader meets in the Qt renderer's mirrors: windows as dialogs, automatic radios
// as radio buttons inside the group box that frames them, edits and lists named by their labels.
#include "platform/render/qt_accessible.h"

#include "platform/render/qt_mirror.h"
#include "platform/render/qt_text.h"
#include "platform/resources.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QWidget>

namespace platform::render::qtdetail {
namespace {

using detail::WindowKind;
using detail::WindowModel;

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

} // namespace

void InstallAccessibleFactory() {
    // After the application's own: the last factory installed is asked first.
    QAccessible::installFactory(MirrorAccessible);
}

// Qt may already have made an interface for the widget while constructing it (with
// accessibility active); that one is dropped, so the next question gets the role.
void SetAccessibleRole(QWidget* widget, int role) {
    widget->setProperty(kAccessibleRole, role);
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void ArrangeForReaders(Mirror& mirror, std::vector<WindowModel> models) {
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
    for (auto& model : models) {
        model.rows.clear();
        model.items.clear();
    }
    mirror.layout = std::move(models);
    NameControls(mirror);
}

void NameControls(Mirror& mirror) {
    const std::vector<WindowModel>& models = mirror.layout;
    for (const auto& control : models)
        if (auto* text = qobject_cast<QLabel*>(mirror.controls[control.hwnd]);
            text && control.kind == WindowKind::Static)
            text->setBuddy(nullptr);
    for (const auto& control : models) {
        if (control.kind != WindowKind::Edit && control.kind != WindowKind::ListBox &&
            control.kind != WindowKind::ListCtrl)
            continue;
        QWidget* widget = mirror.controls[control.hwnd];
        QString name;
        if (const WindowModel* label = LabelOf(control, models)) {
            if (auto* text = qobject_cast<QLabel*>(mirror.controls[label->hwnd]))
                text->setBuddy(widget);
            name = ToQt(DisplayText(label->text));
        } else if (control.kind != WindowKind::Edit) {
            // A list without a label of its own carries the name of its window.
            name = mirror.window->windowTitle();
        }
        if (widget->accessibleName() != name)
            widget->setAccessibleName(name);
    }
}

void ControlChanged(Mirror& mirror, const WindowModel& control) {
    for (auto& seen : mirror.layout) {
        if (seen.hwnd != control.hwnd)
            continue;
        if (seen.visible == control.visible && seen.text == control.text && seen.x == control.x &&
            seen.y == control.y && seen.cx == control.cx && seen.cy == control.cy)
            return;
        seen.visible = control.visible;
        seen.text = control.text;
        seen.x = control.x;
        seen.y = control.y;
        seen.cx = control.cx;
        seen.cy = control.cy;
        NameControls(mirror);
        return;
    }
}

} // namespace platform::render::qtdetail
