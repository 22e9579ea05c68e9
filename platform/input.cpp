#include "platform/input.h"

#include "platform/message.h"
#include "platform/registry.h"
#include "platform/winmgr.h"

#include <functional>

namespace platform::input {
namespace {

using detail::FindWindowLocked;
using detail::ModelMutex;
using detail::WindowKind;

// Runs work for a window on its owner thread once the window can take input there.
bool Hand(HWND target, std::function<void()> work) {
    if (!detail::IsUsable(target))
        return false;
    const ThreadId owner = detail::WindowOwnerThread(target);
    return PostThreadTask(owner, [target, work = std::move(work)] {
        if (detail::IsUsable(target))
            work();
    });
}

HWND Control(HWND dialog, int id) {
    return detail::FindControl(dialog, id);
}

void EnterOnOwner(HWND dialog) {
    int id = IDOK;
    {
        std::lock_guard lock(ModelMutex());
        auto model = FindWindowLocked(dialog);
        if (!model)
            return;
        id = detail::EnterButtonIdLocked(*model);
    }
    if (HWND button = Control(dialog, id); button != kNoWindow) {
        if (detail::IsUsable(button))
            detail::Notify(button, BN_CLICKED);
        return;
    }
    detail::Deliver(dialog, WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(id), BN_CLICKED), 0);
}

// Takes typed text into an edit's model; false for anything but a writable edit.
bool TakeTypedText(HWND control, const std::string& typed) {
    {
        std::lock_guard lock(ModelMutex());
        auto model = FindWindowLocked(control);
        if (!model || model->kind != WindowKind::Edit || (model->style & ES_READONLY))
            return false;
        const std::size_t limit =
            model->limit > 0 ? static_cast<std::size_t>(model->limit) : std::string::npos;
        model->text = typed.substr(0, limit);
        model->selStart = model->selEnd = static_cast<int>(model->text.size());
    }
    detail::NotifyChanged(control);
    return true;
}

} // namespace

bool Click(HWND dialog, int controlId) {
    const HWND control = Control(dialog, controlId);
    if (control == kNoWindow)
        return false;
    return Hand(control, [dialog, control] {
        detail::Activate(dialog);
        detail::ClickButton(control);
    });
}

bool Focus(HWND dialog, int controlId) {
    const HWND control = Control(dialog, controlId);
    if (control == kNoWindow)
        return false;
    return Hand(control, [dialog, control] {
        detail::Activate(dialog);
        detail::MoveFocus(control);
    });
}

bool Type(HWND dialog, int controlId, std::string_view text) {
    const HWND control = Control(dialog, controlId);
    if (control == kNoWindow)
        return false;
    return Hand(control, [dialog, control, typed = std::string(text)] {
        detail::Activate(dialog);
        detail::MoveFocus(control);
        if (TakeTypedText(control, typed))
            detail::Notify(control, EN_CHANGE);
    });
}

bool EditTextChanged(HWND dialog, int controlId, std::string_view text) {
    const HWND control = Control(dialog, controlId);
    if (control == kNoWindow || !detail::IsUsable(control) ||
        !TakeTypedText(control, std::string(text)))
        return false;
    return Hand(control, [control] { detail::Notify(control, EN_CHANGE); });
}

bool PressEnter(HWND dialog) {
    return Hand(dialog, [dialog] { EnterOnOwner(dialog); });
}

bool PressArrow(HWND dialog, int controlId, bool forward) {
    const HWND control = Control(dialog, controlId);
    if (control == kNoWindow)
        return false;
    return Hand(control, [dialog, control, forward] {
        if (HWND next = detail::NextRadioInGroup(control, forward); next != kNoWindow) {
            detail::Activate(dialog);
            detail::ClickButton(next);
        }
    });
}

bool PressEscape(HWND dialog) {
    return Hand(dialog, [dialog] {
        detail::Deliver(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
}

bool Close(HWND dialog) {
    return Hand(dialog, [dialog] { detail::Deliver(dialog, WM_CLOSE, 0, 0); });
}

bool SysCommand(HWND dialog, unsigned id) {
    return Hand(dialog, [dialog, id] { detail::Deliver(dialog, WM_SYSCOMMAND, id, 0); });
}

bool Activate(HWND dialog) {
    return Hand(dialog, [dialog] { detail::Activate(dialog); });
}

} // namespace platform::input
