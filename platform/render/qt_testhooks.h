// The Qt renderer's test hooks, for tests and screenshots only (library flasher_test_drivers,
// which the program does not link). Each needs the layer to run the Qt renderer and gives
// false, empty or nullopt otherwise.
#pragma once

#include "platform/msgbox.h"

#include <optional>
#include <string>

namespace platform::render {

// Saves the picture of a shown dialog as PNG; the text that the mirror of a control shows.
bool SaveScreenshot(HWND dialog, const std::string& path);
std::string MirroredText(HWND dialog, int controlId);
// The operator's hand on a mirror: a mouse click on a control (false when it is disabled or
// hidden; a window that refuses input takes the click as the operator's and ignores it), a key
// on a control or, with controlId 0, on the window.
bool ClickMirror(HWND dialog, int controlId);
enum class MirrorKey { Enter, Escape, Space, Up, Down };
bool PressKeyOnMirror(HWND dialog, MirrorKey key, int controlId = 0);
// Opens the system menu of a mirror, as a right click on it does, and returns once the menu is
// shown (false when the dialog has no mirror or no menu came up); CloseMenu closes it again.
bool OpenSystemMenu(HWND dialog);
bool CloseMenu();
// Presses OK on an open message box; its text, or nothing when no box is open.
std::optional<std::string> AcceptMessageBox();

// The file dialog that is open, as the operator meets it.
struct ShownFileDialog {
    bool open = true;              // open form; false: save form
    bool fileMustExist = false;    // a name of a file that does not exist is refused
    bool confirmOverwrite = false; // the operator is asked before an existing file is chosen
    std::string defaultSuffix;     // added to a chosen name without extension
};
std::optional<ShownFileDialog> FileDialogShown();
// Types a path into the open file dialog and presses its accept button (the dialog checks the
// name as it does for the operator), or cancels it with nullopt. False when none is open.
bool AnswerFileDialog(const std::optional<std::string>& path);

} // namespace platform::render
