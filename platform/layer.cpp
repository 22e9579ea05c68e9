/*
 * Creates the process's one renderer on first use and wires it into the layer: window changes,
 * message boxes and active-window queries all go to it. Also disables a box's owner while it
 * waits, and posts a quit message to the main thread.
 */
#include "platform/layer.h"

#include "platform/registry.h"
#include "platform/render/headless.h"
#include "platform/renderer.h"
#include "platform/winapp.h"
#include "platform/winmgr.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#ifdef FLASHER_HAVE_QT
#include "platform/render/qt.h"
#endif

namespace platform {
namespace {

// Serializes InitWindowLayer so that only one renderer is ever made.
std::mutex& LayerMutex() {
    static std::mutex m;
    return m;
}
// The renderer lives until the process ends: threads that outlive main may still change
// windows, so it is never destroyed.
std::atomic<Renderer*>& RendererPointer() {
    static std::atomic<Renderer*> pointer{nullptr};
    return pointer;
}

[[maybe_unused]] bool EnvironmentSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// A name passed in wins, then FLASHER_RENDERER. With Qt built in, any display variable picks "qt";
// otherwise "headless" is used.
std::string ChosenName(std::string_view requested) {
    if (!requested.empty())
        return std::string(requested);
    if (const char* value = std::getenv("FLASHER_RENDERER"); value && *value)
        return value;
#ifdef FLASHER_HAVE_QT
    const bool display = EnvironmentSet("DISPLAY") || EnvironmentSet("WAYLAND_DISPLAY") ||
                         EnvironmentSet("QT_QPA_PLATFORM");
    return display ? "qt" : "headless";
#else
    return "headless";
#endif
}

// Any other name, including "qt" in a build without Qt, prints a warning and falls back to
// headless.
std::unique_ptr<Renderer> MakeRenderer(const std::string& name) {
#ifdef FLASHER_HAVE_QT
    if (name == "qt")
        return render::MakeQtRenderer();
#endif
    if (name != "headless")
        std::fprintf(stderr,
                     "FLASHER_RENDERER: the renderer '%s' is not available; windows are shown "
                     "by none (headless)\n",
                     name.c_str());
    return std::make_unique<render::HeadlessRenderer>();
}

// Boxes: the calling thread keeps handling its messages until the operator answers.
int PresentBox(const MessageBoxRequest& request) {
    Renderer* renderer = CurrentRenderer();
    // Before any renderer exists, a box is answered IDOK without being shown.
    if (!renderer)
        return IDOK;
    int answer = IDOK;
    detail::WithOwnerDisabled(request.owner, [&] {
        answer = detail::AwaitAnswer<int>([&](std::function<void(int)> done) {
            renderer->ShowMessageBox(request, std::move(done));
        });
    });
    return answer;
}

} // namespace

Renderer& InitWindowLayer(std::string_view renderer) {
    std::lock_guard lock(LayerMutex());
    // A later call returns the first renderer and ignores the name it is given.
    if (Renderer* chosen = RendererPointer().load())
        return *chosen;
    Renderer* chosen = MakeRenderer(ChosenName(renderer)).release();
    // Published before the presenter that uses it: a box shown by another thread meanwhile
    // must find the renderer, not be answered unseen.
    RendererPointer() = chosen;
    // From here on, every window change is passed to the renderer.
    detail::SetChangeListener([chosen](HWND hwnd) { chosen->WindowChanged(hwnd); });
    SetMessageBoxPresenter(PresentBox);
    SetActiveWindowQuery([] { return detail::ActiveWindowOf(GetCurrentThreadId()); });
    return *chosen;
}

Renderer* CurrentRenderer() {
    return RendererPointer().load();
}

void ShutdownWindowLayer() {
    if (Renderer* renderer = CurrentRenderer())
        renderer->Shutdown();
}

bool detail::QuitMainThread(int exitCode) {
    // Fails when there is no application object, its thread id is 0, or the post fails.
    const CWinApp* app = AfxGetApp();
    return app && app->m_nThreadID != 0 &&
           PostThreadMessage(app->m_nThreadID, WM_QUIT, static_cast<std::uintptr_t>(exitCode), 0);
}

void detail::WithOwnerDisabled(HWND owner, const std::function<void()>& body) {
    // An owner on another thread stays enabled, because this thread must not disable windows that
    // it does not own.
    const bool own = owner != kNoWindow && WindowOwnerThread(owner) == GetCurrentThreadId();
    const bool wasEnabled = own && detail::SetWindowEnabled(owner, false);
    body();
    if (wasEnabled)
        detail::SetWindowEnabled(owner, true);
}

} // namespace platform
