/*
 * Exercises the per-thread message queue: thread ids, and posts to a thread that has a queue,
 * never had one, or has ended. It also covers delivery order with parameters, filtered peeking,
 * and the quit message ending GetMessage. Each receiving thread calls EnsureMessageQueue before
 * anything is posted to it, since a thread without a queue has its posts refused.
 */
#include "platform/message.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace platform;

TEST(ThreadMessages, EveryThreadHasItsOwnIdentifier) {
    const ThreadId mine = GetCurrentThreadId();
    EXPECT_EQ(GetCurrentThreadId(), mine);
    ThreadId other = 0;
    std::thread([&] { other = GetCurrentThreadId(); }).join();
    EXPECT_NE(other, 0u);
    EXPECT_NE(other, mine);
}

TEST(ThreadMessages, PostingToAThreadWithoutQueueIsRefused) {
    ThreadId noQueue = 0;
    // The thread ends without calling EnsureMessageQueue, so its id names a thread that never had
    // a queue.
    std::thread([&] { noQueue = GetCurrentThreadId(); }).join();
    EXPECT_FALSE(PostThreadMessage(noQueue, WM_USER + 1, 0, 0));
    EXPECT_FALSE(PostThreadMessage(0, WM_USER + 1, 0, 0));
    EXPECT_FALSE(PostThreadMessage(0xFFFFFFF0u, WM_USER + 1, 0, 0));
}

TEST(ThreadMessages, PostingToAThreadThatHasEndedIsHarmless) {
    ThreadId ended = 0;
    std::thread([&] {
        EnsureMessageQueue();
        ended = GetCurrentThreadId();
        EXPECT_TRUE(PostThreadMessage(ended, WM_USER + 2, 0xBABE, 0));
    }).join();
    // After join the thread and its queue are gone, so this post is refused. The 0xBABE message
    // posted earlier was never read.
    EXPECT_FALSE(PostThreadMessage(ended, WM_USER + 2, 0xDEAD, 0));
}

TEST(ThreadMessages, MessagesArriveInOrderWithTheirParameters) {
    std::atomic<ThreadId> receiver{0};
    std::vector<MSG> got;
    std::thread t([&] {
        EnsureMessageQueue();
        receiver = GetCurrentThreadId();
        MSG msg;
        while (GetMessage(&msg, kNoWindow, 0, 0))
            got.push_back(msg);
        // GetMessage returns false for WM_QUIT and leaves it in msg with its wParam, so the quit
        // message never lands in got.
        EXPECT_EQ(msg.message, WM_QUIT);
        EXPECT_EQ(msg.wParam, 3u);
    });
    // Spins until the receiver has created its queue and published its id, so none of the three
    // posts below can be refused.
    while (receiver == 0)
        std::this_thread::yield();
    EXPECT_TRUE(PostThreadMessage(receiver, WM_USER + 1, 6, 0));
    EXPECT_TRUE(PostThreadMessage(receiver, WM_USER + 3, 1, -7));
    EXPECT_TRUE(PostThreadMessage(receiver, WM_QUIT, 3, 0));
    t.join();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].message, WM_USER + 1);
    EXPECT_EQ(got[0].wParam, 6u);
    EXPECT_EQ(got[1].message, WM_USER + 3);
    EXPECT_EQ(got[1].lParam, -7);
}

TEST(ThreadMessages, PeekWithoutRemovingLeavesTheMessageQueued) {
    const ThreadId me = GetCurrentThreadId();
    EnsureMessageQueue();
    MSG msg;
    // The filter covers only WM_USER + 2 to WM_USER + 3, so the queued WM_USER + 1 is invisible to
    // it.
    EXPECT_FALSE(PeekMessage(&msg, kNoWindow, WM_USER + 2, WM_USER + 3, PM_NOREMOVE));
    ASSERT_TRUE(PostThreadMessage(me, WM_USER + 1, 0, 0));
    EXPECT_FALSE(PeekMessage(&msg, kNoWindow, WM_USER + 2, WM_USER + 3, PM_NOREMOVE));
    ASSERT_TRUE(PostThreadMessage(me, WM_USER + 3, 4, 0));
    ASSERT_TRUE(PeekMessage(&msg, kNoWindow, WM_USER + 2, WM_USER + 3, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER + 3);
    // PM_NOREMOVE left WM_USER + 3 in place, so a second peek finds it again.
    ASSERT_TRUE(PeekMessage(&msg, kNoWindow, WM_USER + 2, WM_USER + 3, PM_NOREMOVE));
    // The loop still gets both, in order.
    ASSERT_TRUE(GetMessage(&msg, kNoWindow, 0, 0));
    EXPECT_EQ(msg.message, WM_USER + 1);
    ASSERT_TRUE(GetMessage(&msg, kNoWindow, 0, 0));
    EXPECT_EQ(msg.message, WM_USER + 3);
    // Both messages were removed by GetMessage, so the queue is empty again.
    EXPECT_FALSE(PeekMessage(&msg, kNoWindow, 0, 0, PM_REMOVE));
}

TEST(ThreadMessages, QuitMessageEndsTheLoopWithItsCode) {
    EnsureMessageQueue();
    PostQuitMessage(5);
    MSG msg;
    // PostQuitMessage queued WM_QUIT with code 5. GetMessage reports it by returning false, with
    // the code in wParam.
    EXPECT_FALSE(GetMessage(&msg, kNoWindow, 0, 0));
    EXPECT_EQ(msg.wParam, 5u);
}
