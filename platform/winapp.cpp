/*
 * Holds the single application object in an atomic pointer and runs the program's start-up around
 * it. AfxWinMain names the application, starts the window layer and attaches the object to the
 * calling thread. It then runs InitInstance followed by either the message loop or ExitInstance,
 * and shuts the window layer down on both paths.
 */
#include "platform/winapp.h"

#include "platform/file.h"
#include "platform/renderer.h"
#include "platform/resources.h"

#include <atomic>
#include <csignal>

namespace {

std::atomic<CWinApp*>& TheApp() {
    static std::atomic<CWinApp*> app{nullptr};
    return app;
}

std::string ExecutableTitle(const char* path) {
    std::string name = path ? path : "";
    if (const auto slash = name.find_last_of(platform::kPathSeparator); slash != std::string::npos)
        name.erase(0, slash + 1);
    // dot > 0 keeps a name that only starts with a dot whole; "tool.tar.gz" becomes "tool.tar".
    if (const auto dot = name.find_last_of('.'); dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

} // namespace

CWinApp::CWinApp(const char* appName) : m_pszAppName(appName ? appName : "") {
    m_bAutoDelete = false;
    TheApp() = this;
}

CWinApp::~CWinApp() {
    CWinApp* self = this;
    // Clears the pointer only when it still names this object, so destroying an older application
    // object leaves a newer one registered.
    TheApp().compare_exchange_strong(self, nullptr);
}

BOOL CWinApp::InitInstance() {
    return TRUE;
}

HICON CWinApp::LoadIcon(int id) const {
    // The handle is the resource id itself.
    return platform::FindImage(platform::ImageKind::Icon, id) ? static_cast<HICON>(id) : 0;
}

CWinApp* AfxGetApp() {
    return TheApp().load();
}

int AfxWinMain(int argc, char** argv) {
    // A write past the file-size limit (ulimit -f) fails with EFBIG like one onto a full disk,
    // and the window that wrote says so; the signal's default would end the program part-way.
    std::signal(SIGXFSZ, SIG_IGN);
    CWinApp* app = AfxGetApp();
    if (!app)
        return 1;
    if (app->m_pszAppName.empty())
        app->m_pszAppName = ExecutableTitle(argc > 0 ? argv[0] : nullptr);
    if (!app->m_pszAppName.empty())
        platform::SetApplicationName(app->m_pszAppName);
    platform::InitWindowLayer();
    app->AttachToCallingThread();
    const int exitCode = app->InitInstance() ? app->Run() : app->ExitInstance();
    platform::ShutdownWindowLayer();
    return exitCode;
}

void InitCommonControls() {}

BOOL AfxEnableControlContainer() {
    return TRUE;
}
