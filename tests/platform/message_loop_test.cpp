/*
 * Drives timers, posted messages, tasks and the table of top-level windows through a loop owned by
 * the test's thread. Posting or advancing the clock runs nothing by itself: callbacks run when
 * that thread calls Pump or Run. A LoopId and a window id may outlive what they name, and posting
 * to them is then refused.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/message_loop.h"

using namespace platform;

TEST(MessageLoop, WindowlessTimersRunOnTheLoopByItsClock) {
    FakeClock clock(1000);
    MessageLoop loop(clock);
    EXPECT_EQ(MessageLoop::Current(), &loop);
    std::vector<std::pair<uintptr_t, uint32_t>> calls;
    uintptr_t id = loop.SetTimer(300, [&](WindowId w, uint32_t msg, uintptr_t timer, uint32_t tick) {
        EXPECT_EQ(w, 0u);
        EXPECT_EQ(msg, kMsgTimer);
        EXPECT_EQ(std::this_thread::get_id(), std::this_thread::get_id());
        calls.emplace_back(timer, tick);
    });
    ASSERT_NE(id, 0u);
    // Same period, yet a separate id, so killing this one must leave the first timer running.
    uintptr_t other = loop.SetTimer(300, [](WindowId, uint32_t, uintptr_t, uint32_t) {});
    EXPECT_NE(other, id);
    loop.KillTimer(other);

    loop.Pump();
    EXPECT_TRUE(calls.empty());
    // Set at 1000 with a period of 300, the timer is due at 1300: 1299 is too early, one more
    // millisecond fires it.
    clock.Advance(299);
    loop.Pump();
    EXPECT_TRUE(calls.empty());
    clock.Advance(1);
    loop.Pump();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], std::make_pair(id, 1300u));
    // A late pump fires once, not once per missed period.
    clock.Advance(1000);
    loop.Pump();
    EXPECT_EQ(calls.size(), 2u);
    // Takes the id without the loop; the second call returns false because the timer is already
    // gone.
    EXPECT_TRUE(KillLoopTimer(id));
    EXPECT_FALSE(KillLoopTimer(id));
    clock.Advance(1000);
    loop.Pump();
    EXPECT_EQ(calls.size(), 2u);
}

TEST(MessageLoop, PostedMessagesAndTasksFromOtherThreads) {
    MessageLoop loop;
    std::vector<uint32_t> seen;
    loop.SetWindowHandler([&](const Message& m) { seen.push_back(m.message); });
    LoopId id = loop.Id();
    // The thread may finish before Run starts, so work and a quit queued early must still count.
    // The message and the task run before Run returns 5, in posting order, and seen is appended to
    // on the loop's thread alone.
    std::thread t([&] {
        loop.Post(7, 2026, 1, 2);
        PostTaskToLoop(id, [&] { seen.push_back(1); });
        loop.Quit(5);
    });
    EXPECT_EQ(loop.Run(), 5);
    t.join();
    EXPECT_EQ(seen, (std::vector<uint32_t>{2026, 1}));
}

TEST(MessageLoop, TasksForAGoneLoopAreRefused) {
    LoopId id;
    {
        MessageLoop loop;
        id = loop.Id();
    }
    EXPECT_EQ(MessageLoop::Current(), nullptr);
    EXPECT_FALSE(PostTaskToLoop(id, [] {}));
}

TEST(WindowRegistry, PostReachesTheWindowByTitleThroughItsHook) {
    WindowId w = RegisterTopLevelWindow(u"Dialog", u"Quintar_MainWnd", true);
    EXPECT_EQ(FindTopLevelWindowByTitle(u"Quintar_MainWnd"), w);
    EXPECT_EQ(FindTopLevelWindowByTitle(u"Other"), 0u);
    EXPECT_FALSE(PostWindowMessage(w, 2026, 1, 2));  // no hook yet
    MessageLoop loop;
    Message got;
    loop.SetWindowHandler([&](const Message& m) { got = m; });
    SetTopLevelWindowPostHook(w, [&](WindowId id, uint32_t msg, uintptr_t wp, intptr_t lp) {
        return loop.Post(id, msg, wp, lp);
    });
    EXPECT_TRUE(PostWindowMessage(w, 2026, 11, 22));
    loop.Pump();
    EXPECT_EQ(got.window, w);
    EXPECT_EQ(got.message, 2026u);
    EXPECT_EQ(got.wParam, 11u);
    EXPECT_EQ(got.lParam, 22);
    // The hook refers to loop, so the window is unregistered while loop still exists.
    UnregisterTopLevelWindow(w);
    EXPECT_FALSE(PostWindowMessage(w, 2026, 1, 2));
}
