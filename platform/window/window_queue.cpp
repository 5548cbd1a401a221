// Message queues: post and send across threads, the message loop, pre-translation and dispatch.
#include "platform/window/window.h"

#include <unistd.h>

#include <algorithm>

#include "platform/base/screen.h"
#include "platform/window/window_internal.h"

namespace platform {

using namespace window_internal;

// ---- Queues --------------------------------------------------------------------------------

ThreadQueueId CurrentThreadQueue() { return Current().id; }

// The queue and the observer are copied out under the global lock and used after it is released.
// True means the message was queued, sent to another program's window, or consumed by the
// observer.
bool PostMessage(WindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (window == 0) return PostThreadMessage(CurrentThreadQueue(), message, wParam, lParam);
    if (IsForeign(window)) {
        IDisplay* d = g_display.load();
        return d && d->ForeignPost(window, message, wParam, lParam);
    }
    std::shared_ptr<ThreadQueue> q;
    PostObserver observer;
    {
        std::lock_guard<std::mutex> lock(M().lock);
        auto r = Find(window);
        if (!r) return false;
        q = r->queue;
        observer = r->observer;
    }
    // Runs on the posting thread with no lock held here, so an observer may itself post or replace
    // observers. When it returns true the message never reaches the queue.
    if (observer && observer(message, wParam, lParam)) return true;
    PostTo(*q, Message{window, message, wParam, lParam, 0, {}}, false);
    return true;
}

// Replaces the earlier observer; an empty function removes it. A post that has already copied the
// old one may still call it after this returns.
bool SetPostObserver(WindowId window, PostObserver observer) {
    std::lock_guard<std::mutex> lock(M().lock);
    auto r = Find(window);
    if (!r) return false;
    r->observer = std::move(observer);
    return true;
}

static std::shared_ptr<ThreadQueue> QueueById(ThreadQueueId thread) {
    std::lock_guard<std::mutex> lock(M().lock);
    auto it = M().queues.find(thread);
    // The table holds weak references, so a queue that has gone gives null just as an unknown id
    // does.
    return it == M().queues.end() ? nullptr : it->second.lock();
}

bool PostThreadMessage(ThreadQueueId thread, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    auto q = QueueById(thread);
    if (!q) return false;
    PostTo(*q, Message{0, message, wParam, lParam, 0, {}}, false);
    return true;
}

bool PostThreadTask(ThreadQueueId thread, std::function<void()> task) {
    // DispatchMessage tells a task from an ordinary message by its function being non-empty, so an
    // empty one is refused here.
    if (!task) return false;
    auto q = QueueById(thread);
    if (!q) return false;
    PostTo(*q, Message{0, kMsgNull, 0, 0, 0, std::move(task)}, false);
    return true;
}

void PostQuitMessage(int code) {
    // The code travels in wParam and survives the casts: -1 is widened to all one bits and
    // RunMessageLoop narrows it back to -1.
    PostTo(Current(), Message{0, kMsgQuit, static_cast<uintptr_t>(code), 0, 0, {}}, false);
}

intptr_t SendMessage(WindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (IsForeign(window)) {
        IDisplay* d = g_display.load();
        // Another program's window is only posted to: 1 means the message went out, not that it
        // was handled.
        return d && d->ForeignPost(window, message, wParam, lParam) ? 1 : 0;
    }
    auto r = FindLocked(window);
    if (!r) return 0;
    if (OnCurrentThread(*r)) return CallWindow(window, message, wParam, lParam);
    auto me = CurrentShared();
    auto item = std::make_shared<SentItem>();
    item->window = window;
    item->message = message;
    item->wParam = wParam;
    item->lParam = lParam;
    item->replyTo = me;
    {
        std::lock_guard<std::mutex> lock(r->queue->lock);
        // Checked under the same lock as the push; without it the wait below could be for an
        // answer nobody gives.
        if (!r->queue->alive) return 0;
        r->queue->sent.push_back(item);
    }
    r->queue->wake.notify_all();
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(me->lock);
            // Waking for incoming sends too keeps two threads that send to each other from
            // deadlocking: each answers the other's call while its own is pending. The lock is
            // dropped before those are answered.
            me->wake.wait(lock, [&] { return item->done || !me->sent.empty(); });
            if (item->done) return item->result;
        }
        AnswerPendingSends(*me);  // a send to this thread while it waits
    }
}

bool PeekMessage(Message& out, WindowId window, uint32_t first, uint32_t last, uint32_t flags) {
    return TakeNext(Current(), out, window, first, last, (flags & kPeekRemove) != 0);
}

// Returns false only for kMsgQuit, with `out` filled in all the same, since callers read the exit
// code from its wParam.
bool GetMessage(Message& out, WindowId window, uint32_t first, uint32_t last) {
    ThreadQueue& q = Current();
    for (int turn = 0;; ++turn) {
        if (TakeNext(q, out, window, first, last, true)) return out.message != kMsgQuit;
        uint32_t dueIn;
        {
            std::lock_guard<std::mutex> lock(q.lock);
            dueIn = NextTimerDueIn(q, window);
        }
        IDisplay::IdleStep step;
        // Without a display the wait lasts until the next timer is due; a display may change it,
        // and 0 means look again at once.
        step.waitMs = dueIn;
        if (IDisplay* d = g_display.load()) step = d->Idle(dueIn, turn);
        if (step.giveUp) {
            out = Message{0, kMsgQuit, 0, 0, TimerClock().Tick(), {}};
            return false;
        }
        if (step.waitMs == 0) continue;
        std::unique_lock<std::mutex> lock(q.lock);
        // Tested under the queue lock before sleeping, so something queued since TakeNext looked
        // is not missed. A timer matches none of these: the timeout ends the wait and the next
        // turn looks for it.
        auto ready = [&] { return q.poked || !q.posted.empty() || !q.input.empty() || !q.sent.empty(); };
        if (step.waitMs == kInfinite)
            q.wake.wait(lock, ready);
        else
            q.wake.wait_for(lock, std::chrono::milliseconds(step.waitMs), ready);
        q.poked = false;
    }
}

bool PreTranslateWalk(Message& message) {
    WindowId w = message.window;
    // The depth limit ends the walk should the owners form a ring.
    for (int depth = 0; w != 0 && depth < 64; ++depth) {
        WindowHandler* h;
        WindowId next;
        {
            std::lock_guard<std::mutex> lock(M().lock);
            auto r = Find(w);
            if (!r || !OnCurrentThread(*r)) return false;
            h = r->handler;
            // Read before the handler runs, outside the lock, so the walk can go on even if the
            // handler destroys this window.
            next = r->owner;
        }
        if (h && h->PreTranslateMessage(message)) return true;
        w = next;
    }
    return false;
}

intptr_t DispatchMessage(const Message& message) {
    if (message.task) {
        message.task();
        return 0;
    }
    if (message.message == kMsgTimer) {
        TimerProc proc;
        bool found = false;
        {
            ThreadQueue& q = Current();
            std::lock_guard<std::mutex> lock(q.lock);
            for (const TimerRec& t : q.timers)
                if (t.window == message.window && t.id == message.wParam) {
                    // Copied so that it can be called after the queue lock is released; a timer
                    // without a procedure goes on to its window as a plain kMsgTimer.
                    proc = t.proc;
                    found = true;
                }
        }
        if (!found) return 0;  // killed since
        if (proc) {
            proc(message.window, kMsgTimer, message.wParam, static_cast<uint32_t>(message.lParam));
            return 0;
        }
    }
    if (message.window == 0) return 0;
    return CallWindow(message.window, message.message, message.wParam, message.lParam);
}

int RunMessageLoop() {
    Message m;
    while (GetMessage(m)) {
        if (!PreTranslateWalk(m)) DispatchMessage(m);
    }
    return static_cast<int>(m.wParam);
}

bool RunNestedLoop(const std::function<bool()>& done) {
    // Asked only between messages: a condition that another thread makes true is noticed once
    // GetMessage returns.
    while (!done()) {
        Message m;
        if (!GetMessage(m)) {
            // The quit was taken from the queue here, so it is posted again with its code for the
            // enclosing loop to end as well.
            PostQuitMessage(static_cast<int>(m.wParam));
            return false;
        }
        if (!PreTranslateWalk(m)) DispatchMessage(m);
    }
    return true;
}

int PumpMessages() {
    ThreadQueue& q = Current();
    PaintSkip painted;
    TimerSkip fired;
    int count = 0;
    Message m;
    while (TakeNext(q, m, 0, 0, 0, true, &painted, &fired)) {
        if (m.message == kMsgQuit && !m.task) {
            std::lock_guard<std::mutex> lock(q.lock);
            // Put back at the front with its code intact and not counted; going on instead of
            // stopping would take it again.
            q.posted.push_front(m);  // left for the loop
            break;
        }
        if (!PreTranslateWalk(m)) DispatchMessage(m);
        ++count;
    }
    return count;
}


}  // namespace platform
