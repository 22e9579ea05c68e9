/*
 * Builds and runs the window models of dialogs. A dialog and all its controls are created from a
 * template in one step under the model lock. Later reads and changes take the same lock and
 * release it before telling the renderer or sending notifications. Input helpers (focus moves,
 * button clicks, stepping among radios) change the model first, then deliver WM_COMMAND
 * notifications to the dialog, run at once on the owner thread or posted to its queue. Destruction
 * runs on the window's owner thread: owned dialogs first, then WM_DESTROY, then unregistering the
 * dialog and its controls.
 */
#include "platform/winmgr.h"

#include "platform/queue.h"
#include "platform/registry.h"
#include "platform/wnd.h"

#include <algorithm>
#include <utility>

namespace platform::detail {
namespace {

// Buttons are told apart by their style's type bits; any type not listed, BS_DEFPUSHBUTTON among
// them, is a push button. Statics fall through to the second switch, where the static type bits
// pick a bitmap, an icon or text.
WindowKind KindOf(const ControlTemplate& control) {
    switch (control.controlClass) {
    case ControlClass::Button:
        switch (control.style & BS_TYPEMASK) {
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
            return WindowKind::CheckBox;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
            return WindowKind::RadioButton;
        case BS_GROUPBOX:
            return WindowKind::GroupBox;
        default:
            return WindowKind::PushButton;
        }
    case ControlClass::Edit:
        return WindowKind::Edit;
    case ControlClass::ListBox:
        return WindowKind::ListBox;
    case ControlClass::ListView:
        return WindowKind::ListCtrl;
    case ControlClass::Static:
        break;
    }
    switch (control.style & SS_TYPEMASK) {
    case SS_BITMAP:
        return WindowKind::Bitmap;
    case SS_ICON:
        return WindowKind::Icon;
    default:
        return WindowKind::Static;
    }
}

std::shared_ptr<WindowModel> MakeControl(const ControlTemplate& control, HWND dialog,
                                         ThreadId thread) {
    auto model = std::make_shared<WindowModel>();
    model->owner = thread;
    model->kind = KindOf(control);
    model->id = control.id;
    model->parent = dialog;
    model->text = control.text;
    model->style = control.style;
    model->exStyle = control.exStyle;
    model->x = control.x;
    model->y = control.y;
    model->cx = control.cx;
    model->cy = control.cy;
    // A control starts hidden unless its template style has WS_VISIBLE, unlike the dialog, which
    // starts hidden whatever its style.
    model->visible = (control.style & WS_VISIBLE) != 0;
    model->enabled = (control.style & WS_DISABLED) == 0;
    model->imageId = control.imageId;
    return model;
}

bool IsAutoRadio(const WindowModel& m) {
    return m.kind == WindowKind::RadioButton && (m.style & BS_TYPEMASK) == BS_AUTORADIOBUTTON;
}

// The group of a control: from the nearest control at or before it that starts a group
// (WS_GROUP), or the first control, up to the next control that starts one.
std::pair<std::size_t, std::size_t> GroupRangeLocked(const WindowModel& dialog, HWND control) {
    const auto& children = dialog.children;
    const auto at = std::find(children.begin(), children.end(), control);
    // A window not among the children gets the empty range {0, 0}, so callers loop over nothing.
    if (at == children.end())
        return {0, 0};
    // The backward scan stops at index 0 even without WS_GROUP, so the first child always begins a
    // group. Example: children A(WS_GROUP), B, C, D(WS_GROUP), E. For C this gives {0, 3}, the
    // group A, B, C, and for E it gives {3, 5}.
    std::size_t first = static_cast<std::size_t>(at - children.begin());
    for (; first > 0; --first) {
        auto model = FindWindowLocked(children[first]);
        if (model && (model->style & WS_GROUP))
            break;
    }
    std::size_t end = static_cast<std::size_t>(at - children.begin()) + 1;
    for (; end < children.size(); ++end) {
        auto model = FindWindowLocked(children[end]);
        if (model && (model->style & WS_GROUP))
            break;
    }
    return {first, end};
}

// Clears the other radio buttons of the control's group; returns those it changed.
std::vector<HWND> ClearRadioGroupLocked(const WindowModel& dialog, HWND checked) {
    std::vector<HWND> changed;
    const auto [first, end] = GroupRangeLocked(dialog, checked);
    for (std::size_t i = first; i < end; ++i) {
        const HWND hwnd = dialog.children[i];
        auto model = FindWindowLocked(hwnd);
        // Every radio kind is cleared, not only automatic ones; unchecked radios are skipped so
        // only real changes are reported for redrawing.
        if (hwnd == checked || !model || model->kind != WindowKind::RadioButton ||
            model->check == BST_UNCHECKED)
            continue;
        model->check = BST_UNCHECKED;
        changed.push_back(hwnd);
    }
    return changed;
}

bool UsableLocked(const WindowModel& m) {
    return !m.destroying && m.visible && m.enabled;
}

} // namespace

HWND CreateDialogWindows(const DialogTemplate& dialogTemplate, HWND owner, CWnd* object) {
    // A thread that has windows has a queue for their input.
    EnsureMessageQueue();
    const ThreadId thread = GetCurrentThreadId();
    auto dialog = std::make_shared<WindowModel>();
    dialog->owner = thread;
    dialog->kind = WindowKind::Dialog;
    dialog->id = dialogTemplate.id;
    dialog->parent = owner;
    dialog->text = dialogTemplate.caption;
    dialog->style = dialogTemplate.style;
    dialog->exStyle = dialogTemplate.exStyle;
    dialog->x = dialogTemplate.x;
    dialog->y = dialogTemplate.y;
    dialog->cx = dialogTemplate.cx;
    dialog->cy = dialogTemplate.cy;
    dialog->fontName = dialogTemplate.fontName;
    dialog->fontSize = dialogTemplate.fontSize;
    dialog->visible = false;
    dialog->enabled = (dialogTemplate.style & WS_DISABLED) == 0;
    dialog->object = object;
    HWND hwnd = kNoWindow;
    {
        std::lock_guard lock(ModelMutex());
        // The dialog is registered first so its handle can be each control's parent. Controls join
        // children in template order, the tab order that GroupRangeLocked and NextRadioInGroup
        // walk; only the first BS_DEFPUSHBUTTON sets defaultId.
        hwnd = RegisterWindowLocked(dialog);
        for (const auto& control : dialogTemplate.controls) {
            auto model = MakeControl(control, hwnd, thread);
            dialog->children.push_back(RegisterWindowLocked(model));
            if (dialog->defaultId == 0 && model->kind == WindowKind::PushButton &&
                (control.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
                dialog->defaultId = control.id;
        }
    }
    NotifyChanged(hwnd);
    return hwnd;
}

bool DestroyWindowTree(HWND hwnd) {
    const ThreadId owner = WindowOwnerThread(hwnd);
    if (owner == 0)
        return false;
    // Cross-thread calls are handed to the owner as a task and report only whether the post
    // succeeded, not whether the window was destroyed.
    if (owner != GetCurrentThreadId())
        return PostThreadTask(owner, [hwnd] { DestroyWindowTree(hwnd); });

    // The local shared_ptr keeps the model readable after the handler runs and after the window is
    // unregistered.
    std::shared_ptr<WindowModel> model;
    std::vector<HWND> owned;
    {
        std::lock_guard lock(ModelMutex());
        model = FindWindowLocked(hwnd);
        // Once destroying is set, a second call for the same window, from any path, returns false
        // without doing anything.
        if (!model || model->destroying)
            return false;
        model->destroying = true;
        for (const auto& other : AllWindowsLocked())
            if (other->kind == WindowKind::Dialog && other->parent == hwnd && !other->destroying)
                owned.push_back(other->hwnd);
    }
    NotifyChanged(hwnd);
    // Dialogs owned by this one are destroyed first, each completely, before this dialog's own
    // WM_DESTROY.
    for (HWND window : owned)
        DestroyWindowTree(window);

    // The destroy handling runs while the controls can still be read. The object may delete
    // itself in it; its destructor then lets go of the model.
    DispatchWindowMessage(MSG{hwnd, WM_DESTROY, 0, 0, {}});

    CWnd* survivor = nullptr;
    {
        std::lock_guard lock(ModelMutex());
        for (HWND child : model->children) {
            if (auto control = FindWindowLocked(child))
                control->destroyed = true;
            UnregisterWindowLocked(child);
        }
        model->destroyed = true;
        UnregisterWindowLocked(hwnd);
        // The object is detached under the lock but told outside it, since no handler may run
        // while the model lock is held.
        survivor = std::exchange(model->object, nullptr);
    }
    NotifyChanged(hwnd);
    if (survivor)
        survivor->WindowDestroyed();
    return true;
}

void DestroyThreadWindows() {
    const ThreadId thread = GetCurrentThreadId();
    std::vector<HWND> dialogs;
    {
        std::lock_guard lock(ModelMutex());
        // Handles are collected first and destroyed after the lock is released, because
        // DestroyWindowTree takes the lock itself and runs handlers.
        for (const auto& model : AllWindowsLocked())
            if (model->kind == WindowKind::Dialog && model->owner == thread && !model->destroying)
                dialogs.push_back(model->hwnd);
    }
    // A dialog already gone with its owner is skipped.
    for (HWND dialog : dialogs)
        DestroyWindowTree(dialog);
}

void Deliver(HWND hwnd, std::uint32_t message, WPARAM wParam, LPARAM lParam) {
    const ThreadId owner = WindowOwnerThread(hwnd);
    if (owner == 0)
        return;
    MSG msg{hwnd, message, wParam, lParam, {}};
    // On the owner thread the message is handled at once; otherwise it is queued, and dropped
    // without error when the owner has no queue.
    if (owner == GetCurrentThreadId()) {
        DispatchWindowMessage(msg);
        return;
    }
    if (auto queue = QueueOf(owner))
        queue->Post(std::move(msg));
}

void Notify(HWND control, std::uint16_t code) {
    HWND dialog = kNoWindow;
    int id = 0;
    {
        std::lock_guard lock(ModelMutex());
        auto model = FindWindowLocked(control);
        // Dialogs send no notifications of their own, and a control that is gone sends nothing.
        if (!model || model->kind == WindowKind::Dialog)
            return;
        dialog = model->parent;
        id = model->id;
    }
    // wParam packs the control id in the low word and the code in the high word; lParam carries
    // the control's handle.
    Deliver(dialog, WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(id), code),
            static_cast<LPARAM>(control));
}

HWND FindControl(HWND dialog, int id) {
    std::lock_guard lock(ModelMutex());
    auto model = FindWindowLocked(dialog);
    if (!model)
        return kNoWindow;
    for (HWND child : model->children) {
        auto control = FindWindowLocked(child);
        if (control && control->id == id)
            return child;
    }
    return kNoWindow;
}

void Activate(HWND dialog) {
    // The counter only grows, and only under the model lock, so a larger activation means a later
    // Activate; a dialog never activated keeps 0.
    static std::uint64_t counter = 0;
    std::lock_guard lock(ModelMutex());
    if (auto model = FindWindowLocked(dialog); model && model->kind == WindowKind::Dialog)
        model->activation = ++counter;
}

HWND ActiveWindowOf(ThreadId thread) {
    std::lock_guard lock(ModelMutex());
    HWND active = kNoWindow;
    std::uint64_t latest = 0;
    for (const auto& model : AllWindowsLocked()) {
        if (model->kind != WindowKind::Dialog || model->owner != thread || !UsableLocked(*model))
            continue;
        // Strictly greater than a start of 0, so a dialog never activated is never returned, and
        // the thread has no active window until one is.
        if (model->activation > latest) {
            latest = model->activation;
            active = model->hwnd;
        }
    }
    return active;
}

namespace {

std::uint16_t FocusCode(const WindowModel& m, bool gained) {
    if (m.kind == WindowKind::Edit)
        return gained ? EN_SETFOCUS : EN_KILLFOCUS;
    const bool notifyingButton =
        (m.kind == WindowKind::PushButton || m.kind == WindowKind::RadioButton ||
         m.kind == WindowKind::CheckBox) &&
        (m.style & BS_NOTIFY);
    if (notifyingButton)
        return gained ? BN_SETFOCUS : BN_KILLFOCUS;
    // 0xFFFF means no notification: group boxes, lists, statics and buttons without BS_NOTIFY
    // report no focus changes.
    return 0xFFFF;
}

} // namespace

void MoveFocus(HWND control) {
    HWND dialog = kNoWindow;
    HWND previous = kNoWindow;
    std::uint16_t lost = 0xFFFF;
    std::uint16_t gained = 0xFFFF;
    {
        std::lock_guard lock(ModelMutex());
        auto model = FindWindowLocked(control);
        if (!model || model->kind == WindowKind::Dialog)
            return;
        auto owner = FindWindowLocked(model->parent);
        // Focusing the control that already has focus stops here, so no duplicate lost and gained
        // pair is sent.
        if (!owner || owner->focus == control)
            return;
        dialog = owner->hwnd;
        previous = std::exchange(owner->focus, control);
        if (auto old = FindWindowLocked(previous))
            lost = FocusCode(*old, false);
        gained = FocusCode(*model, true);
    }
    NotifyChanged(dialog);
    // The old control reports losing focus before the new one reports gaining it, both after the
    // lock is released.
    if (lost != 0xFFFF)
        Notify(previous, lost);
    if (gained != 0xFFFF)
        Notify(control, gained);
}

void ClickButton(HWND control) {
    if (!IsUsable(control))
        return;
    // Focus moves before the click is handled, so focus notifications reach the dialog before
    // BN_CLICKED.
    MoveFocus(control);
    // Every control whose state the click changes is redrawn, the radios it clears included.
    std::vector<HWND> changed{control};
    {
        std::lock_guard lock(ModelMutex());
        auto model = FindWindowLocked(control);
        if (!model)
            return;
        if (model->kind == WindowKind::CheckBox && (model->style & BS_TYPEMASK) == BS_AUTOCHECKBOX)
            model->check = model->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
        if (IsAutoRadio(*model)) {
            model->check = BST_CHECKED;
            if (auto dialog = FindWindowLocked(model->parent)) {
                const auto cleared = ClearRadioGroupLocked(*dialog, control);
                changed.insert(changed.end(), cleared.begin(), cleared.end());
            }
        }
    }
    for (HWND hwnd : changed)
        NotifyChanged(hwnd);
    Notify(control, BN_CLICKED);
}

HWND NextRadioInGroup(HWND control, bool forward) {
    std::lock_guard lock(ModelMutex());
    auto model = FindWindowLocked(control);
    if (!model || !IsAutoRadio(*model))
        return kNoWindow;
    auto dialog = FindWindowLocked(model->parent);
    if (!dialog)
        return kNoWindow;
    const auto [first, end] = GroupRangeLocked(*dialog, control);
    const std::size_t count = end - first;
    const auto at = static_cast<std::size_t>(
        std::find(dialog->children.begin(), dialog->children.end(), control) -
        dialog->children.begin());
    // Round the group from the control, as the arrow keys go, to the next radio that can
    // take input.
    for (std::size_t step = 1; step < count; ++step) {
        // Example: a group at children 2 to 5 (first 2, end 6, count 4) with the control at 4.
        // Forward tries indexes 5, 2, 3; backward, with offset count - step, tries 3, 2, 5. The
        // control itself is never returned.
        const std::size_t offset = forward ? step : count - step;
        const HWND next = dialog->children[first + (at - first + offset) % count];
        auto candidate = FindWindowLocked(next);
        if (candidate && IsAutoRadio(*candidate) && UsableLocked(*candidate))
            return next;
    }
    return kNoWindow;
}

// Picks the focused push button's id, else the dialog's defaultId, else IDOK when the template had
// no default push button.
int EnterButtonIdLocked(const WindowModel& dialog) {
    auto focus = FindWindowLocked(dialog.focus);
    if (focus && focus->kind == WindowKind::PushButton)
        return focus->id;
    return dialog.defaultId != 0 ? dialog.defaultId : IDOK;
}

bool SetWindowEnabled(HWND hwnd, bool enabled) {
    bool was = false;
    {
        std::lock_guard lock(ModelMutex());
        auto model = FindWindowLocked(hwnd);
        if (!model)
            return false;
        was = std::exchange(model->enabled, enabled);
    }
    NotifyChanged(hwnd);
    // Returns the previous enabled state; an unknown window gives false and sends no change.
    return was;
}

bool IsUsable(HWND hwnd) {
    std::lock_guard lock(ModelMutex());
    auto model = FindWindowLocked(hwnd);
    if (!model || !UsableLocked(*model))
        return false;
    // A control counts as usable only while its dialog is usable too; a dialog is judged on its
    // own.
    if (model->kind == WindowKind::Dialog)
        return true;
    auto dialog = FindWindowLocked(model->parent);
    return dialog && UsableLocked(*dialog);
}

} // namespace platform::detail
