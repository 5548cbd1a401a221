/*
 * Runs posted messages, tasks and timers on one thread while other threads may add to them.
 * Posting calls push under m_lock and notify m_wake; Get takes the next entry through Peek,
 * sleeping until a post or the nearest timer, and Dispatch hands it to its task, timer callback or
 * window handler. Callbacks run with no loop lock held, so they may post and set or kill timers.
 * Calls by id search the list of live loops, taking g_loopsLock before a loop's m_lock.
 */
#include "platform/message_loop.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

#include "platform/sync.h"

namespace platform {

namespace {

thread_local MessageLoop* t_current = nullptr;
std::atomic<LoopId> g_nextLoopId{1};
// Shared by the loops, so KillLoopTimer can find a timer without knowing its loop. Counting from 1
// leaves 0 for SetTimer's refusal.
std::atomic<uintptr_t> g_nextTimerId{1};

// Live loops, so that a task or a kill addressed by id never reaches a loop that is gone.
std::mutex g_loopsLock;
std::vector<MessageLoop*> g_loops;

// The signed difference survives the wrap of the 32-bit tick: with due at 5 after the wrap, now =
// 0xFFFFFFF0 gives -21, not due, and now = 8 gives 3, due. It holds while the two lie less than
// 2^31 ms apart.
bool IsDue(uint32_t now, uint32_t due) { return static_cast<int32_t>(now - due) >= 0; }

}  // namespace

MessageLoop::MessageLoop(IClock& clock) : m_clock(clock), m_id(g_nextLoopId++) {
    t_current = this;
    std::lock_guard<std::mutex> lock(g_loopsLock);
    g_loops.push_back(this);
}

MessageLoop::~MessageLoop() {
    {
        // PostTaskToLoop holds this lock through its search and post, so once the entry is gone no
        // such call can still be using the loop.
        std::lock_guard<std::mutex> lock(g_loopsLock);
        std::erase(g_loops, this);
    }
    if (t_current == this) t_current = nullptr;
}

MessageLoop* MessageLoop::Current() { return t_current; }

bool MessageLoop::Post(WindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_queue.push_back(Message{window, message, wParam, lParam, {}});
    }
    m_wake.notify_all();
    return true;
}

bool MessageLoop::PostTask(std::function<void()> task) {
    if (!task) return false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_queue.push_back(Message{0, 0, 0, 0, std::move(task)});
    }
    m_wake.notify_all();
    return true;
}

void MessageLoop::Quit(int code) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Queued behind what was posted earlier, so those messages are still handled first.
        m_queue.push_back(Message{0, kMsgQuit, static_cast<uintptr_t>(code), 0, {}});
    }
    m_wake.notify_all();
}

uintptr_t MessageLoop::SetTimer(uint32_t periodMs, TimerProc proc) {
    if (!proc) return 0;
    if (periodMs == 0) periodMs = 1;
    uintptr_t id = g_nextTimerId++;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_timers[id] = Timer{periodMs, m_clock.Tick() + periodMs, std::move(proc)};
    }
    // A thread asleep in Get chose its wait before this timer existed, so it has to wake and
    // reckon again.
    m_wake.notify_all();
    return id;
}

bool MessageLoop::KillTimer(uintptr_t id) {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_timers.erase(id) > 0;
}

void MessageLoop::SetWindowHandler(std::function<void(const Message&)> handler) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_windowHandler = std::move(handler);
}

bool MessageLoop::TakeDueTimer(Message& out) {
    uint32_t now = m_clock.Tick();
    for (auto& [id, t] : m_timers) {
        if (!IsDue(now, t.due)) continue;
        // Counted from now, not from the old due time, so missed periods merge: a timer with
        // period 100 due at 1000 but seen at 1350 fires once and is next due at 1450.
        t.due = now + t.period;
        out = Message{0, kMsgTimer, id, static_cast<intptr_t>(now), {}};
        return true;
    }
    return false;
}

uint32_t MessageLoop::NextDueIn() {
    uint32_t now = m_clock.Tick();
    uint32_t best = kInfinite;
    for (auto& [id, t] : m_timers) {
        uint32_t in = IsDue(now, t.due) ? 0 : t.due - now;
        if (in < best) best = in;
    }
    return best;
}

bool MessageLoop::Peek(Message& out) {
    std::lock_guard<std::mutex> lock(m_lock);
    // Timers are looked at only when the queue is empty, so a steady flow of posts holds them
    // back.
    if (!m_queue.empty()) {
        out = std::move(m_queue.front());
        m_queue.pop_front();
        return true;
    }
    return TakeDueTimer(out);
}

bool MessageLoop::Get(Message& out) {
    for (;;) {
        if (Peek(out)) return out.message != kMsgQuit || out.task;
        std::unique_lock<std::mutex> lock(m_lock);
        // Look again under the lock that the wait releases: a post that came after Peek has
        // already sent its notification, and sleeping now would miss it.
        if (!m_queue.empty()) continue;
        uint32_t in = NextDueIn();
        if (in == kInfinite)
            m_wake.wait(lock);
        else if (in > 0)
            m_wake.wait_for(lock, std::chrono::milliseconds(in));
    }
}

void MessageLoop::Dispatch(const Message& m) {
    if (m.task) {
        m.task();
        return;
    }
    if (m.message == kMsgTimer && m.window == 0) {
        // The callback is copied so that it can kill its own timer while it runs.
        TimerProc proc;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            auto it = m_timers.find(m.wParam);
            if (it == m_timers.end()) return;  // killed since
            proc = it->second.proc;
        }
        proc(0, kMsgTimer, m.wParam, static_cast<uint32_t>(m.lParam));
        return;
    }
    std::function<void(const Message&)> handler;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        handler = m_windowHandler;
    }
    if (handler) handler(m);
}

int MessageLoop::Run() {
    Message m;
    while (Get(m)) Dispatch(m);
    return static_cast<int>(m.wParam);
}

int MessageLoop::Pump() {
    int count = 0;
    Message m;
    // Posted messages until the queue is empty, then each due timer once, so that a
    // callback that moves the clock cannot keep the pump going for ever.
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_queue.empty()) break;
            m = std::move(m_queue.front());
            m_queue.pop_front();
        }
        if (m.message == kMsgQuit && !m.task) {
            std::lock_guard<std::mutex> lock(m_lock);
            m_queue.push_front(m);  // left for Run or Get
            return count;
        }
        Dispatch(m);
        ++count;
    }
    // The search starts over after each callback, because callbacks run unlocked and may change
    // m_timers. The ids in `fired` keep it from picking the same timer twice.
    std::vector<uintptr_t> fired;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            uint32_t now = m_clock.Tick();
            bool found = false;
            for (auto& [id, t] : m_timers) {
                if (!IsDue(now, t.due) || std::find(fired.begin(), fired.end(), id) != fired.end()) continue;
                t.due = now + t.period;
                m = Message{0, kMsgTimer, id, static_cast<intptr_t>(now), {}};
                found = true;
                break;
            }
            if (!found) break;
        }
        fired.push_back(m.wParam);
        Dispatch(m);
        ++count;
    }
    return count;
}

bool PostTaskToLoop(LoopId loop, std::function<void()> task) {
    std::lock_guard<std::mutex> lock(g_loopsLock);
    for (MessageLoop* l : g_loops)
        if (l->Id() == loop) return l->PostTask(std::move(task));
    return false;
}

bool KillLoopTimer(uintptr_t timerId) {
    std::lock_guard<std::mutex> lock(g_loopsLock);
    for (MessageLoop* l : g_loops)
        if (l->KillTimer(timerId)) return true;
    return false;
}

}  // namespace platform
