// Message boxes. Every box of the program goes through ShowMessageBox; how it is
// presented is replaceable, so tests record boxes and the window layer shows them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// A window as the platform layer names it: 0 is "no window".
using HWND = std::uint32_t;
inline constexpr HWND kNoWindow = 0;

// Box styles and answers, with the values the program's code uses.
inline constexpr unsigned MB_OK = 0x00000000;
inline constexpr unsigned MB_ICONERROR = 0x00000010;
inline constexpr unsigned MB_ICONWARNING = 0x00000030;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

struct MessageBoxRequest {
    HWND owner = kNoWindow;
    std::string text;
    std::string caption; // already resolved: the application name when the caller gave none
    unsigned type = MB_OK;
};

// Presents a box and returns the answer (IDOK ...). Must be callable from any thread.
using MessageBoxPresenter = std::function<int(const MessageBoxRequest&)>;

// Installs a presenter and returns the previous one. Without one, boxes go to standard error.
MessageBoxPresenter SetMessageBoxPresenter(MessageBoxPresenter presenter);

// The application name: the caption of every box that gives none of its own.
void SetApplicationName(std::string name);
std::string ApplicationName();

// The window that is active for the calling thread (0 when none). The window layer installs
// the query; until then there is no active window.
HWND GetActiveWindow();
void SetActiveWindowQuery(std::function<HWND()> query);

// Shows a box; an empty caption means the application name.
int ShowMessageBox(HWND owner, std::string_view text, std::string_view caption = {},
                   unsigned type = MB_OK | MB_ICONWARNING);

// A warning box with no owner and no caption of its own: the form the engine and the image
// readers use.
inline int WarningBox(std::string_view text) {
    return ShowMessageBox(kNoWindow, text, {}, MB_OK | MB_ICONWARNING);
}

} // namespace platform
