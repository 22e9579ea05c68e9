#include "platform/input.h"

#include "platform/message.h"
#include "platform/registry.h"
#include "platform/winmgr.h"

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>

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

// How typed text reaches an edit: as the whole new text that replaces the old (the scripted
// operator), or as the text of a renderer's own edit field while the operator edits it there.
enum class Typing { WholeText, EditedText };

// The longest start of a UTF-8 text that fits in size bytes, cut between characters.
std::string_view Fit(std::string_view text, std::size_t size) {
    if (text.size() <= size)
        return text;
    while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80)
        --size;
    return text.substr(0, size);
}

// Takes typed text into an edit's model; false for anything but a writable edit. Typing makes
// the text no longer than the edit's limit; a longer text that the program set may only get
// shorter (a renderer's field keeps its typing within the limit itself, as the platform's edit
// does, so only deleting leaves an edited text beyond the limit).
bool TakeTypedText(HWND control, std::string_view typed, Typing typing) {
    {
        std::lock_guard lock(ModelMutex());
        auto model = FindWindowLocked(control);
        if (!model || model->kind != WindowKind::Edit || (model->style & ES_READONLY))
            return false;
        std::size_t most = detail::TypingLimit(*model);
        if (typing == Typing::EditedText)
            most = std::max(most, model->text.size());
        model->text = std::string(Fit(typed, most));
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
        if (TakeTypedText(control, typed, Typing::WholeText))
            detail::Notify(control, EN_CHANGE);
    });
}

bool EditTextChanged(HWND dialog, int controlId, std::string_view text) {
    const HWND control = Control(dialog, controlId);
    if (control == kNoWindow || !detail::IsUsable(control) ||
        !TakeTypedText(control, text, Typing::EditedText))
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
