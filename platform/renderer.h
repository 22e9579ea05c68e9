// Renderers show the window models to the operator and turn the operator's input into
// messages for the windows' owner threads. The layer chooses one at start-up:
//   FLASHER_RENDERER=headless  windows exist only as models; a scripted operator drives them
//   FLASHER_RENDERER=qt        Qt 6 Widgets on a GUI thread of its own
// Without the variable the layer takes qt when a display (DISPLAY, WAYLAND_DISPLAY) or
// QT_QPA_PLATFORM is set and the Qt renderer was built, headless otherwise.
#pragma once

#include "platform/msgbox.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// What a file dialog asks the operator.
struct FileDialogRequest {
    HWND owner = kNoWindow;
    bool open = true; // open form; false: save form
    std::string title;
    std::string defaultExtension; // appended when the chosen name has none
    std::string fileName;         // initial name
    std::vector<std::pair<std::string, std::string>> filters; // display text, patterns
    std::uint32_t flags = 0;
};

class Renderer {
public:
    virtual ~Renderer() = default;
    virtual std::string_view Name() const = 0;
    // A window (a dialog or one of its controls) was created, changed or destroyed. Must not
    // block; may be called with the layer's model lock held.
    virtual void WindowChanged(HWND hwnd) = 0;
    // Presents a box or a file dialog and calls done with the answer, from any thread, once
    // the operator has answered. The calling thread keeps handling its messages meanwhile.
    virtual void ShowMessageBox(const MessageBoxRequest& request,
                                std::function<void(int)> done) = 0;
    virtual void ShowFileDialog(const FileDialogRequest& request,
                                std::function<void(std::optional<std::string>)> done) = 0;
    // Closes what the renderer shows; from then on it shows nothing and answers boxes and file
    // dialogs at once (IDOK, cancelled).
    virtual void Shutdown() {}
};

// Chooses the renderer (the argument, else FLASHER_RENDERER, else by the display), installs
// the message-box presenter and the active-window query. Runs once; later calls return the
// renderer already chosen. The window layer calls it itself before the first window.
Renderer& InitWindowLayer(std::string_view renderer = {});
// The renderer in use, or null before InitWindowLayer.
Renderer* CurrentRenderer();
// Closes the renderer's windows before the program ends (AfxWinMain does this when the
// application's InitInstance or message loop returns).
void ShutdownWindowLayer();

} // namespace platform
