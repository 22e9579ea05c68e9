/*
 * Drives the application from a test through the headless window layer. Queries read window and
 * control models under the layer's model lock, and actions are handed to the input functions.
 * Waits check a predicate until it holds or the safety limit passes, sleeping on the headless
 * renderer's change count between checks so that a change wakes them early. Box and dialog answers
 * go to the headless renderer's queues. Sync posts a task to a window's thread and waits until
 * that thread has run it.
 */
#include "platform/render/operator.h"

#include "platform/input.h"
#include "platform/message.h"
#include "platform/registry.h"
#include "platform/resources.h"
#include "platform/winmgr.h"

#include <thread>

namespace platform::render {
namespace {

using detail::FindWindowLocked;
using detail::ModelMutex;
using detail::WindowKind;
using detail::WindowModel;

// Reads a window's model under the layer's lock; `fallback` when it does not exist.
template <typename T, typename Query> T ReadWindow(HWND hwnd, T fallback, Query&& query) {
    // The query runs and its result is copied out while ModelMutex is held, so the caller never
    // touches the model unlocked; the query must not call anything that takes the same lock.
    std::lock_guard lock(ModelMutex());
    auto model = FindWindowLocked(hwnd);
    return model ? query(*model) : fallback;
}

template <typename T, typename Query>
T ReadControl(HWND dialog, int id, T fallback, Query&& query) {
    // A missing control gives kNoWindow, which the table never holds because handles start at 1,
    // so the fallback is returned.
    return ReadWindow(detail::FindControl(dialog, id), std::move(fallback),
                      std::forward<Query>(query));
}

// Only visible dialogs not being destroyed count. Among several matches, the one with the lowest
// handle, the one registered first, wins, because the table is ordered by handle.
HWND FindShown(const std::function<bool(const WindowModel&)>& match) {
    std::lock_guard lock(ModelMutex());
    for (const auto& model : detail::AllWindowsLocked())
        if (model->kind == WindowKind::Dialog && model->visible && !model->destroying &&
            match(*model))
            return model->hwnd;
    return kNoWindow;
}

} // namespace

ScriptedOperator::ScriptedOperator(std::chrono::milliseconds safetyLimit) : m_limit(safetyLimit) {
    InitWindowLayer("headless");
}

HeadlessRenderer& ScriptedOperator::Renderer() const {
    // When the layer's renderer is not headless, calls go to this private instance; the layer
    // never shows anything through it, so its queued answers go unused and its records stay empty.
    static HeadlessRenderer unused;
    HeadlessRenderer* headless = Headless();
    return headless ? *headless : unused;
}

bool ScriptedOperator::WaitUntil(const std::function<bool()>& predicate) const {
    // The deadline is fixed once, and the predicate is still checked once even with a zero limit.
    const auto deadline = std::chrono::steady_clock::now() + m_limit;
    HeadlessRenderer* headless = Headless();
    for (;;) {
        // The count is read before the predicate, so a change landing between the check and the
        // wait makes WaitForChange return at once instead of sleeping out the 20 ms slice.
        const std::uint64_t seen = headless ? headless->ChangeCount() : 0;
        if (predicate())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // Without a headless renderer there is no change signal, so the loop polls every 5 ms.
        if (headless)
            headless->WaitForChange(seen, 20);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

HWND ScriptedOperator::FindWindow(std::string_view caption) const {
    return FindShown([&](const WindowModel& m) { return m.text == caption; });
}

HWND ScriptedOperator::FindDialog(int templateId) const {
    return FindShown([&](const WindowModel& m) { return m.id == templateId; });
}

HWND ScriptedOperator::WaitForWindow(std::string_view caption) const {
    HWND found = kNoWindow;
    // The predicate stores each handle it finds; if the limit passes, found stays kNoWindow and
    // the caller gets that.
    WaitUntil([&] { return (found = FindWindow(caption)) != kNoWindow; });
    return found;
}

HWND ScriptedOperator::WaitForDialog(int templateId) const {
    HWND found = kNoWindow;
    WaitUntil([&] { return (found = FindDialog(templateId)) != kNoWindow; });
    return found;
}

bool ScriptedOperator::WaitUntilGone(HWND dialog) const {
    return WaitUntil([&] { return !Exists(dialog); });
}

bool ScriptedOperator::Exists(HWND window) const {
    // A handle missing from the table reads as gone, and so does a model flagged destroyed.
    return ReadWindow(window, false, [](const WindowModel& m) { return !m.destroyed; });
}

bool ScriptedOperator::Sync(HWND window) const {
    const ThreadId owner = detail::WindowOwnerThread(window);
    if (owner == 0)
        return false;
    // The flag is shared so the task can still set it after a timed-out Sync has returned.
    auto done = std::make_shared<std::atomic<bool>>(false);
    if (!PostThreadTask(owner, [done] {
            done->store(true);
            // Signals the change listener so that a wait on the change count rechecks the flag now
            // rather than after its slice.
            detail::NotifyChanged(kNoWindow);
        }))
        return false;
    // False when the limit passes before the owner thread runs the task.
    return WaitUntil([&] { return done->load(); });
}

std::string ScriptedOperator::Caption(HWND dialog) const {
    return ReadWindow(dialog, std::string(), [](const WindowModel& m) { return m.text; });
}

HWND ScriptedOperator::Owner(HWND dialog) const {
    return ReadWindow(dialog, kNoWindow, [](const WindowModel& m) { return m.parent; });
}

bool ScriptedOperator::IsVisible(HWND dialog) const {
    return ReadWindow(dialog, false, [](const WindowModel& m) { return m.visible; });
}

bool ScriptedOperator::IsEnabled(HWND dialog) const {
    return ReadWindow(dialog, false, [](const WindowModel& m) { return m.enabled; });
}

int ScriptedOperator::Focus(HWND dialog) const {
    // Two reads are needed: first the dialog's focus handle, then that window's id. With no focus,
    // or a focus window that has gone, the result is 0.
    const HWND focus = ReadWindow(dialog, kNoWindow, [](const WindowModel& m) { return m.focus; });
    return ReadWindow(focus, 0, [](const WindowModel& m) { return m.id; });
}

int ScriptedOperator::DefaultId(HWND dialog) const {
    return ReadWindow(dialog, 0, [](const WindowModel& m) { return m.defaultId; });
}

std::vector<std::pair<unsigned, std::string>> ScriptedOperator::SystemMenu(HWND dialog) const {
    return ReadWindow(dialog, std::vector<std::pair<unsigned, std::string>>(),
                      [](const WindowModel& m) { return m.systemMenu; });
}

int ScriptedOperator::Icon(HWND dialog, bool big) const {
    return ReadWindow(dialog, 0,
                      [big](const WindowModel& m) { return big ? m.bigIcon : m.smallIcon; });
}

bool ScriptedOperator::HasControl(HWND dialog, int id) const {
    return detail::FindControl(dialog, id) != kNoWindow;
}

std::string ScriptedOperator::Text(HWND dialog, int id) const {
    return ReadControl(dialog, id, std::string(), [](const WindowModel& m) { return m.text; });
}

bool ScriptedOperator::IsChecked(HWND dialog, int id) const {
    // Only BST_CHECKED counts; any other check state reads false.
    return ReadControl(dialog, id, false,
                       [](const WindowModel& m) { return m.check == BST_CHECKED; });
}

bool ScriptedOperator::IsEnabled(HWND dialog, int id) const {
    return ReadControl(dialog, id, false, [](const WindowModel& m) { return m.enabled; });
}

bool ScriptedOperator::IsVisible(HWND dialog, int id) const {
    return ReadControl(dialog, id, false, [](const WindowModel& m) { return m.visible; });
}

int ScriptedOperator::Limit(HWND dialog, int id) const {
    return ReadControl(dialog, id, 0, [](const WindowModel& m) { return m.limit; });
}

std::vector<std::string> ScriptedOperator::Rows(HWND dialog, int id) const {
    return ReadControl(dialog, id, std::vector<std::string>(),
                       [](const WindowModel& m) { return m.rows; });
}

int ScriptedOperator::TopIndex(HWND dialog, int id) const {
    return ReadControl(dialog, id, 0, [](const WindowModel& m) { return m.topIndex; });
}

int ScriptedOperator::HorizontalExtent(HWND dialog, int id) const {
    return ReadControl(dialog, id, 0, [](const WindowModel& m) { return m.horizontalExtent; });
}

std::vector<std::string> ScriptedOperator::Columns(HWND dialog, int id) const {
    // Headings and widths are read in separate locked passes, so a change between Columns and
    // ColumnWidths can make them disagree.
    return ReadControl(dialog, id, std::vector<std::string>(), [](const WindowModel& m) {
        std::vector<std::string> headings;
        for (const auto& column : m.columns)
            headings.push_back(column.heading);
        return headings;
    });
}

std::vector<int> ScriptedOperator::ColumnWidths(HWND dialog, int id) const {
    return ReadControl(dialog, id, std::vector<int>(), [](const WindowModel& m) {
        std::vector<int> widths;
        for (const auto& column : m.columns)
            widths.push_back(column.width);
        return widths;
    });
}

std::vector<std::vector<std::string>> ScriptedOperator::Items(HWND dialog, int id) const {
    return ReadControl(dialog, id, std::vector<std::vector<std::string>>(),
                       [](const WindowModel& m) { return m.items; });
}

std::uint32_t ScriptedOperator::ListExtendedStyle(HWND dialog, int id) const {
    return ReadControl(dialog, id, 0u, [](const WindowModel& m) { return m.listExStyle; });
}

bool ScriptedOperator::Click(HWND dialog, int id) const {
    return input::Click(dialog, id);
}

bool ScriptedOperator::Type(HWND dialog, int id, std::string_view text) const {
    return input::Type(dialog, id, text);
}

bool ScriptedOperator::SetFocus(HWND dialog, int id) const {
    return input::Focus(dialog, id);
}

bool ScriptedOperator::PressEnter(HWND dialog) const {
    return input::PressEnter(dialog);
}

bool ScriptedOperator::PressArrow(HWND dialog, int id, bool forward) const {
    return input::PressArrow(dialog, id, forward);
}

bool ScriptedOperator::PressEscape(HWND dialog) const {
    return input::PressEscape(dialog);
}

bool ScriptedOperator::Close(HWND dialog) const {
    return input::Close(dialog);
}

bool ScriptedOperator::SysCommand(HWND dialog, unsigned id) const {
    return input::SysCommand(dialog, id);
}

void ScriptedOperator::AnswerNextMessageBox(int answer) const {
    // The answer goes to whichever box is shown next, in queue order. Queue it before the action
    // that shows the box, or that box is answered IDOK unless answers are held.
    Renderer().QueueMessageBoxAnswer(answer);
}

void ScriptedOperator::AnswerNextFileDialog(std::optional<std::string> path) const {
    Renderer().QueueFileDialogAnswer(std::move(path));
}

std::vector<RecordedBox> ScriptedOperator::Boxes() const {
    return Renderer().Boxes();
}

std::vector<RecordedFileDialog> ScriptedOperator::FileDialogs() const {
    return Renderer().FileDialogs();
}

bool ScriptedOperator::WaitForBoxes(std::size_t count) const {
    // The count includes boxes recorded before this call, so pass the expected total: for example
    // 3 to wait for one more after two earlier boxes.
    return WaitUntil([&] { return Boxes().size() >= count; });
}

bool ScriptedOperator::WaitForFileDialogs(std::size_t count) const {
    return WaitUntil([&] { return FileDialogs().size() >= count; });
}

void ScriptedOperator::HoldAnswers(bool hold) const {
    Renderer().HoldAnswers(hold);
}

std::size_t ScriptedOperator::ReleaseHeld() const {
    return Renderer().ReleaseHeld();
}

void ScriptedOperator::Reset() const {
    Renderer().Reset();
}

} // namespace platform::render
