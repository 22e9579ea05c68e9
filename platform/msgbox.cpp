#include "platform/msgbox.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace platform {
namespace {

std::mutex& Lock() {
    static std::mutex m;
    return m;
}
MessageBoxPresenter& Presenter() {
    static MessageBoxPresenter p;
    return p;
}
std::string& AppName() {
    static std::string n = "Tarnel Flasher";
    return n;
}

std::function<HWND()>& ActiveQuery() {
    static std::function<HWND()> q;
    return q;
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
