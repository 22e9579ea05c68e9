/*
 * Holds the table of live windows, keyed by handle, and the single change listener. The window
 * table is guarded by ModelMutex, which callers of the Locked functions must already hold. The
 * listener has a mutex of its own, so NotifyChanged works with or without the model lock.
 */
#include "platform/registry.h"

#include <atomic>
#include <map>

namespace platform::detail {
namespace {

// The tables outlive every thread (threads may still change windows while the process
// exits), so they are never destroyed.
std::map<HWND, std::shared_ptr<WindowModel>>& Windows() {
    static auto* windows = new std::map<HWND, std::shared_ptr<WindowModel>>;
    return *windows;
}

std::mutex& ListenerMutex() {
    static auto* m = new std::mutex;
    return *m;
}
std::shared_ptr<const std::function<void(HWND)>>& Listener() {
    static auto* listener = new std::shared_ptr<const std::function<void(HWND)>>;
    return *listener;
}

} // namespace

std::mutex& ModelMutex() {
    static auto* m = new std::mutex;
    return *m;
}

HWND RegisterWindowLocked(std::shared_ptr<WindowModel> model) {
    // Handles rise from 1 and are never reused, so 0 stays kNoWindow; the third window registered
    // gets 3 even if the first two are gone. The plain counter relies on the caller holding
    // ModelMutex.
    static HWND next = 1;
    const HWND hwnd = next++;
    model->hwnd = hwnd;
    Windows()[hwnd] = std::move(model);
    return hwnd;
}

void UnregisterWindowLocked(HWND hwnd) {
    Windows().erase(hwnd);
}

std::shared_ptr<WindowModel> FindWindowLocked(HWND hwnd) {
    auto it = Windows().find(hwnd);
    return it == Windows().end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<WindowModel>> AllWindowsLocked() {
    std::vector<std::shared_ptr<WindowModel>> all;
    all.reserve(Windows().size());
    for (auto& [hwnd, model] : Windows())
        all.push_back(model);
    return all;
}

void SetChangeListener(std::function<void(HWND)> listener) {
    // The listener is held through a shared pointer, so NotifyChanged can copy it under the mutex
    // and call it unlocked while a replacement is installed. An empty function is stored as null,
    // and NotifyChanged then skips it.
    auto shared =
        listener ? std::make_shared<const std::function<void(HWND)>>(std::move(listener)) : nullptr;
    std::lock_guard lock(ListenerMutex());
    Listener() = std::move(shared);
}

void NotifyChanged(HWND hwnd) {
    std::shared_ptr<const std::function<void(HWND)>> listener;
    {
        std::lock_guard lock(ListenerMutex());
        listener = Listener();
    }
    if (listener)
        (*listener)(hwnd);
}

ThreadId WindowOwnerThread(HWND hwnd) {
    std::lock_guard lock(ModelMutex());
    auto model = FindWindowLocked(hwnd);
    return model ? model->owner : 0;
}

} // namespace platform::detail
