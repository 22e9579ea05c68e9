// The scripted operator of tests: finds windows, reads every control, types, clicks and
// presses keys (through platform/input.h, so handlers run on the windows' owner threads),
// and answers message boxes and file dialogs (through the headless renderer's queues).
//
// Every wait has a generous safety limit in real time that only guards a broken test against
// hanging; a wait that reaches it returns a failure value.
#pragma once

#include "platform/render/headless.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::render {

class ScriptedOperator {
public:
    // Chooses the headless renderer unless the layer already runs another one.
    explicit ScriptedOperator(std::chrono::milliseconds safetyLimit = std::chrono::seconds(30));

    // Waits until predicate() holds; false at the safety limit.
    bool WaitUntil(const std::function<bool()>& predicate) const;

    // A dialog that is shown, found by caption or by template id (0 when there is none).
    HWND FindWindow(std::string_view caption) const;
    HWND FindDialog(int templateId) const;
    // The same, waiting until it exists and is shown.
    HWND WaitForWindow(std::string_view caption) const;
    HWND WaitForDialog(int templateId) const;
    bool WaitUntilGone(HWND dialog) const;
    bool Exists(HWND window) const;
    // Waits until the window's owner thread has handled everything posted to it so far.
    bool Sync(HWND window) const;

    // Reading a dialog.
    std::string Caption(HWND dialog) const;
    HWND Owner(HWND dialog) const;
    bool IsVisible(HWND dialog) const;
    bool IsEnabled(HWND dialog) const;
    int Focus(HWND dialog) const; // id of the control that has the focus, 0 for none
    int DefaultId(HWND dialog) const;
    std::vector<std::pair<unsigned, std::string>> SystemMenu(HWND dialog) const;
    int Icon(HWND dialog, bool big) const;

    // Reading a control (empty values when there is no such control).
    bool HasControl(HWND dialog, int id) const;
    std::string Text(HWND dialog, int id) const;
    bool IsChecked(HWND dialog, int id) const;
    bool IsEnabled(HWND dialog, int id) const;
    bool IsVisible(HWND dialog, int id) const;
    int Limit(HWND dialog, int id) const;
    std::vector<std::string> Rows(HWND dialog, int id) const; // list box
    int TopIndex(HWND dialog, int id) const;
    int HorizontalExtent(HWND dialog, int id) const;
    std::vector<std::string> Columns(HWND dialog, int id) const; // list control headings
    std::vector<int> ColumnWidths(HWND dialog, int id) const;
    std::vector<std::vector<std::string>> Items(HWND dialog, int id) const;
    std::uint32_t ListExtendedStyle(HWND dialog, int id) const;

    // Input, handed to the owner thread; false when the control cannot take it now.
    bool Click(HWND dialog, int id) const;
    bool Type(HWND dialog, int id, std::string_view text) const;
    bool SetFocus(HWND dialog, int id) const;
    bool PressEnter(HWND dialog) const;
    bool PressEscape(HWND dialog) const;
    // An arrow key on a control (forward: Down or Right); see platform/input.h.
    bool PressArrow(HWND dialog, int id, bool forward) const;
    bool Close(HWND dialog) const;
    bool SysCommand(HWND dialog, unsigned id) const;

    // Boxes and file dialogs.
    void AnswerNextMessageBox(int answer) const;
    void AnswerNextFileDialog(std::optional<std::string> path) const;
    std::vector<RecordedBox> Boxes() const;
    std::vector<RecordedFileDialog> FileDialogs() const;
    bool WaitForBoxes(std::size_t count) const;
    bool WaitForFileDialogs(std::size_t count) const;
    // Leaves boxes and file dialogs open (recorded, their threads handling messages) until
    // ReleaseHeld answers them from the queued answers; returns how many it answered.
    void HoldAnswers(bool hold = true) const;
    std::size_t ReleaseHeld() const;
    void Reset() const;

private:
    HeadlessRenderer& Renderer() const;

    std::chrono::milliseconds m_limit;
};

} // namespace platform::render
