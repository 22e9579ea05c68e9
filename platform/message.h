// The message queue of a thread: posting, peeking and getting messages, and the quit message.
// A thread gets its queue the first time it uses one of these calls (or creates a window or
// runs a user-interface thread); the queue ends with the thread.
#pragma once

#include "platform/msgbox.h"
#include "platform/thread.h"

#include <cstdint>
#include <functional>

namespace platform {

struct MSG {
    HWND hwnd = kNoWindow;
    std::uint32_t message = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
    // Work that the window layer hands to the owner thread (input from a renderer, a handler
    // that must run on the owner thread). Empty for ordinary messages.
    std::function<void()> task;
};

inline constexpr unsigned PM_NOREMOVE = 0x0000;
inline constexpr unsigned PM_REMOVE = 0x0001;

// Window messages the layer delivers to handlers.
inline constexpr std::uint32_t WM_DESTROY = 0x0002;
inline constexpr std::uint32_t WM_SETFOCUS = 0x0007;
inline constexpr std::uint32_t WM_KILLFOCUS = 0x0008;
inline constexpr std::uint32_t WM_CLOSE = 0x0010;
inline constexpr std::uint32_t WM_SHOWWINDOW = 0x0018;
inline constexpr std::uint32_t WM_INITDIALOG = 0x0110;
inline constexpr std::uint32_t WM_COMMAND = 0x0111;
inline constexpr std::uint32_t WM_SYSCOMMAND = 0x0112;
inline constexpr std::uint32_t WM_TIMER = 0x0113;
// Internal: a message that carries a task and nothing else.
inline constexpr std::uint32_t WM_LAYER_TASK = 0x7FF0;

// Posts a message to the calling thread's own queue or, with hwnd, to the window's owner
// thread. Returns false when the window does not exist or its thread has no queue.
bool PostMessage(HWND hwnd, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);

// Looks for a message in the calling thread's queue. hwnd 0 matches any message; a range of
// 0, 0 matches every message number. With PM_NOREMOVE the message stays queued.
bool PeekMessage(MSG* msg, HWND hwnd, std::uint32_t filterMin, std::uint32_t filterMax,
                 unsigned removeFlags);

// Waits for the next message of the calling thread (filtered like PeekMessage) and removes
// it. Returns false when the message is WM_QUIT.
bool GetMessage(MSG* msg, HWND hwnd, std::uint32_t filterMin, std::uint32_t filterMax);

// Runs a message: its task, or the window procedure of its window.
void DispatchMessage(const MSG& msg);

// Queues WM_QUIT with the exit code for the calling thread.
void PostQuitMessage(int exitCode);

// Runs work on the owner thread of a thread id, through its queue. False when the thread has
// no queue.
bool PostThreadTask(ThreadId thread, std::function<void()> task);

// Gives the calling thread its queue now (a thread that will receive thread messages calls
// this before it announces its identifier).
void EnsureMessageQueue();

} // namespace platform
