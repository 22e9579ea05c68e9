// Inside the window layer: the table of live windows by handle.
#pragma once

#include "platform/window_model.h"

#include <functional>
#include <memory>

namespace platform::detail {

// Registers a new model, gives it a handle and returns it. Lock held by the caller.
HWND RegisterWindowLocked(std::shared_ptr<WindowModel> model);
void UnregisterWindowLocked(HWND hwnd);
// The model of a live window, or null. Lock held by the caller.
std::shared_ptr<WindowModel> FindWindowLocked(HWND hwnd);
// Every live window, in creation order. Lock held by the caller.
std::vector<std::shared_ptr<WindowModel>> AllWindowsLocked();

// The listener that renderers install to hear of changes (called with or without the lock,
// must not block).
void SetChangeListener(std::function<void(HWND)> listener);

} // namespace platform::detail
