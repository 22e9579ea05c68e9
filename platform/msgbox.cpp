/*
 * Keeps the process-wide message-box state behind one mutex: the presenter, the application name
 * and the active-window query. Each accessor copies the shared value out under the lock and calls
 * it only after releasing it. A presenter or query can therefore show a box or install a
 * replacement without deadlocking. With no presenter installed, ShowMessageBox prints the caption
 * and text to standard error and answers IDOK.
 */
#include "platform/msgbox.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace platform {
namespace {

// Never destroyed: a thread still showing a box while the process exits must not find the
// presenter or the name gone.
std::mutex& Lock() {
    static auto* m = new std::mutex;
    return *m;
}
MessageBoxPresenter& Presenter() {
    static auto* p = new MessageBoxPresenter;
    return *p;
}
std::string& AppName() {
    static auto* n = new std::string("Tarnel Flasher");
    return *n;
}

std::function<HWND()>& ActiveQuery() {
    static auto* q = new std::function<HWND()>;
    return *q;
}

} // namespace

HWND GetActiveWindow() {
    std::function<HWND()> query;
    {
        std::lock_guard lock(Lock());
        query = ActiveQuery();
    }
    return query ? query() : kNoWindow;
}

void SetActiveWindowQuery(std::function<HWND()> query) {
    std::lock_guard lock(Lock());
    ActiveQuery() = std::move(query);
}

MessageBoxPresenter SetMessageBoxPresenter(MessageBoxPresenter presenter) {
    std::lock_guard lock(Lock());
    return std::exchange(Presenter(), std::move(presenter));
}

void SetApplicationName(std::string name) {
    std::lock_guard lock(Lock());
    AppName() = std::move(name);
}

std::string ApplicationName() {
    std::lock_guard lock(Lock());
    return AppName();
}

int ShowMessageBox(HWND owner, std::string_view text, std::string_view caption, unsigned type) {
    // The caption is resolved before the lock is taken, because ApplicationName locks the same
    // non-recursive mutex.
    MessageBoxRequest request{owner, std::string(text),
                              caption.empty() ? ApplicationName() : std::string(caption), type};
    MessageBoxPresenter presenter;
    {
        std::lock_guard lock(Lock());
        presenter = Presenter();
    }
    if (presenter)
        return presenter(request);
    std::fprintf(stderr, "[%s] %s\n", request.caption.c_str(), request.text.c_str());
    return IDOK;
}

} // namespace platform
