// Window and thread timers on the timer clock.
#include "platform/window/window.h"

#include <unistd.h>

#include <algorithm>

#include "platform/base/screen.h"
#include "platform/window/window_internal.h"

namespace platform {

using namespace window_internal;

// ---- Timers --------------------------------------------------------------------------------

uintptr_t SetTimer(WindowId window, uintptr_t id, uint32_t periodMs, TimerProc proc) {
    // A period of 0 would leave the timer due again at once after each firing, so it is raised to
    // 1.
    if (periodMs == 0) periodMs = 1;
    std::shared_ptr<ThreadQueue> q;
    if (window == 0) {
        q = CurrentShared();
        // The caller's id is ignored for thread timers; the returned one is needed to kill the
        // timer.
        id = g_nextThreadTimer++;
    } else {
        auto r = FindLocked(window);
        if (!r || r->destroying) return 0;
        q = r->queue;
    }
    uint32_t due = TimerClock().Tick() + periodMs;
    {
        std::lock_guard<std::mutex> lock(q->lock);
        // The same window and id restart the existing timer with the new period and callback
        // instead of adding a second.
        auto it = std::find_if(q->timers.begin(), q->timers.end(),
                               [&](const TimerRec& t) { return t.window == window && t.id == id; });
        if (it != q->timers.end())
            *it = TimerRec{window, id, periodMs, due, std::move(proc)};
        else
            q->timers.push_back(TimerRec{window, id, periodMs, due, std::move(proc)});
        // Marks the queue so that its thread, if waiting, can work out its wait afresh.
        q->poked = true;
    }
    q->wake.notify_all();
    // A window timer with id 0 returns 1, since 0 means failure, but it stays stored under id 0.
    return window == 0 ? id : (id == 0 ? 1 : id);
}

bool KillTimer(WindowId window, uintptr_t id) {
    std::vector<std::shared_ptr<ThreadQueue>> queues;
    if (window != 0) {
        auto r = FindLocked(window);
        if (!r) return false;
        queues.push_back(r->queue);
    } else {
        // A thread timer may be killed from another thread, so every live queue is searched.
        std::lock_guard<std::mutex> lock(M().lock);
        for (auto& [qid, weak] : M().queues)
            if (auto q = weak.lock()) queues.push_back(q);
    }
    for (auto& q : queues) {
        std::lock_guard<std::mutex> lock(q->lock);
        if (std::erase_if(q->timers, [&](const TimerRec& t) { return t.window == window && t.id == id; }) > 0)
            return true;
    }
    return false;
}

// The clock is chosen on each call: the display's own when it has one, else the process clock.
IClock& TimerClock() {
    IDisplay* d = g_display.load();
    IClock* c = d ? d->Clock() : nullptr;
    return c ? *c : ProcessClock();
}


}  // namespace platform
