// The window system's shared state and the helpers its parts share.
#include "platform/window/window_internal.h"

#include <algorithm>

#include "platform/base/screen.h"

namespace platform::window_internal {

// The Manager is created on first use and never deleted, so code that runs late, such as
// ~QueueHolder at thread exit, can still lock it.
Manager& M() {
    static Manager* m = new Manager;
    return *m;
}

std::atomic<IDisplay*> g_display{nullptr};
// Source of ids for timers set without a window. It is atomic, so threads calling SetTimer at the
// same time get different ids.
std::atomic<uintptr_t> g_nextThreadTimer{0x10000};
std::atomic<uint64_t> g_screenSerial{1};
std::atomic<uint64_t> g_userActivations{0};

// The serial goes up before the display is told, so a display that reads it inside ScreenChanged
// already sees the new value.
void ScreenChangedNow() {
    ++g_screenSerial;
    if (IDisplay* d = g_display.load()) d->ScreenChanged();
}

// The flag is set under q.lock so that a thread which tests it under that lock before sleeping
// cannot miss the wake-up.
void Poke(ThreadQueue& q) {
    {
        std::lock_guard<std::mutex> lock(q.lock);
        q.poked = true;
    }
    q.wake.notify_all();
}

namespace {

// The calling thread's queue, registered with the manager while the thread lives.
struct QueueHolder {
    std::shared_ptr<ThreadQueue> queue;
    // Runs at thread exit: the windows go first, then the queue leaves the manager, and last the
    // queue is closed and its waiting senders released. A thread that never called Current() has
    // nothing to undo.
    ~QueueHolder() {
        if (!queue) return;
        // Must come before M().lock is taken below, because DestroyThreadWindows locks it too and
        // a std::mutex cannot be locked twice by one thread.
        DestroyThreadWindows(queue->id);
        {
            std::lock_guard<std::mutex> lock(M().lock);
            M().queues.erase(queue->id);
        }
        {
            std::lock_guard<std::mutex> lock(queue->lock);
            // Other threads may still hold a shared_ptr to this queue; with alive false, PostTo
            // drops what they post.
            queue->alive = false;
            queue->posted.clear();
            queue->input.clear();
            queue->timers.clear();
        }
        // Senders waiting on this thread get 0.
        std::deque<std::shared_ptr<SentItem>> sent;
        {
            std::lock_guard<std::mutex> lock(queue->lock);
            // The items are swapped out so that no replyTo lock is taken while this queue's lock
            // is held. Two threads ending with sends to each other could otherwise deadlock.
            sent.swap(queue->sent);
        }
        for (auto& item : sent) {
            {
                std::lock_guard<std::mutex> lock(item->replyTo->lock);
                item->done = true;
            }
            item->replyTo->wake.notify_all();
        }
    }
};
thread_local QueueHolder t_queue;

}  // namespace

// Creates and registers the calling thread's queue on its first call; the id is drawn under the
// manager's lock, so it is unique. The manager's map keeps only a weak reference, so the thread's
// holder and the window records are what keep the queue alive.
ThreadQueue& Current() {
    if (!t_queue.queue) {
        auto q = std::make_shared<ThreadQueue>();
        std::lock_guard<std::mutex> lock(M().lock);
        q->id = M().nextQueue++;
        M().queues[q->id] = q;
        t_queue.queue = q;
    }
    return *t_queue.queue;
}

// Unlike Current(), this only looks and never creates a queue.
bool HasCurrentQueue() { return t_queue.queue != nullptr; }

std::shared_ptr<ThreadQueue> CurrentShared() {
    Current();
    return t_queue.queue;
}

std::shared_ptr<WindowRec> Find(WindowId w) {  // caller holds M().lock
    auto it = M().windows.find(w);
    return it == M().windows.end() ? nullptr : it->second;
}

// The returned pointer keeps the record alive after the lock is released, but the window may leave
// the map in the meantime, so callers test destroying where it matters.
std::shared_ptr<WindowRec> FindLocked(WindowId w) {
    std::lock_guard<std::mutex> lock(M().lock);
    return Find(w);
}

bool IsForeign(WindowId w) { return (w & kForeignWindowBit) != 0; }

bool OnCurrentThread(const WindowRec& r) { return t_queue.queue && r.queue == t_queue.queue; }

// Window 0 accepts messages for every window, and a range of 0 to 0 accepts every message, so
// message 0 cannot be asked for alone.
bool Matches(const Message& m, WindowId window, uint32_t first, uint32_t last) {
    if (window != 0 && m.window != window) return false;
    if (first == 0 && last == 0) return true;
    return m.message >= first && m.message <= last;
}

bool InRange(uint32_t message, uint32_t first, uint32_t last) {
    return (first == 0 && last == 0) || (message >= first && message <= last);
}

// The signed difference keeps the test right when the 32-bit tick wraps: with due 0xFFFFFFFB and
// now 5 the difference is 10, so the timer is due, though now is the smaller number. It holds
// while the two are less than 2^31 ticks apart.
bool IsDue(uint32_t now, uint32_t due) { return static_cast<int32_t>(now - due) >= 0; }

// The compose order: the normal band bottom to top, then the topmost band. Caller holds the lock.
std::vector<std::shared_ptr<WindowRec>> ComposeOrder() {
    std::vector<std::shared_ptr<WindowRec>> out;
    // Two passes over z keep the stacking order inside each band: with z = 1, 2, 3 and only 1
    // topmost, the result is 2, 3, 1. Ids without a record are skipped.
    for (int band = 0; band < 2; ++band)
        for (WindowId id : M().z) {
            auto r = Find(id);
            if (r && r->topmost == (band == 1)) out.push_back(r);
        }
    return out;
}

void BringToTop(WindowId w) {  // within its band; caller holds the lock
    auto& z = M().z;
    // Erasing first keeps each id in z once. Moving it to the end cannot lift a normal window over
    // a topmost one, since ComposeOrder separates the bands.
    std::erase(z, w);
    z.push_back(w);
}

// Another window to take the foreground when `gone` leaves it: its owner when visible, else
// the top visible window that has a size (a zero-sized window, such as an overlay waiting
// for its alert, shows nothing and takes no input). Caller holds the lock.
WindowId NextForeground(WindowId gone) {
    // The record may already be gone from the map; the owner is then unknown and the search goes
    // straight to the stacking order.
    auto r = Find(gone);
    if (r && r->owner) {
        auto o = Find(r->owner);
        if (o && o->visible && !o->destroying) return o->id;
    }
    auto order = ComposeOrder();
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if ((*it)->id != gone && (*it)->visible && !(*it)->destroying && !(*it)->rect.IsEmpty()) return (*it)->id;
    return 0;
}

// Walks from the top down. Disabled windows are hit too, and PostInput then drops the input rather
// than letting it reach a window underneath.
WindowId HitTest(Point p) {  // caller holds the lock
    auto order = ComposeOrder();
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const WindowRec& r = **it;
        if (r.visible && !r.rect.IsEmpty() && PointInRect(r.rect, p.x, p.y)) return r.id;
    }
    return 0;
}

// The rectangle is in client coordinates, and null means the whole client area. In a 100 by 50
// window, 80,40,120,60 is cut to 80,40,100,50. The old area is clipped again as well, since the
// window may have shrunk. The erase flag is only ever raised here, so an earlier request survives.
void InvalidateLocked(WindowRec& r, const Rect* rect, bool erase) {
    Rect client{0, 0, r.rect.Width(), r.rect.Height()};
    Rect add = rect ? IntersectRects(*rect, client) : client;
    r.invalid = IntersectRects(UnionRects(r.invalid, add), client);
    if (erase) r.erase = true;
}

void SetVisibleLocked(WindowRec& r, bool visible) {
    // Only the change from hidden to visible sets the time; showing a visible window again keeps
    // the old one.
    if (visible && !r.visible) r.visibleSince = TimerClock().Tick();
    if (!visible) r.onScreen = false;
    r.visible = visible;
}

// Keeps the top left part that both sizes share: going from 100 by 50 to 80 by 60 copies 50 rows
// of 80 pixels. The surface's mutex is held throughout, so its other users never see a half-copied
// image.
void ResizeSurface(WindowRec& r) {
    WindowSurface& s = *r.surface;
    std::lock_guard<std::mutex> lock(s.Mutex());
    Surface& px = s.Pixels();
    int w = std::max(0, r.rect.Width()), h = std::max(0, r.rect.Height());
    if (px.width == w && px.height == h) return;
    Surface next(w, h);
    for (int y = 0; y < std::min(h, px.height); ++y)
        std::copy_n(px.Row(y), std::min(w, px.width), next.Row(y));
    px = std::move(next);
}

intptr_t CallWindow(WindowId w, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    WindowHandler* h = nullptr;
    {
        std::lock_guard<std::mutex> lock(M().lock);
        auto r = Find(w);
        if (!r) return 0;
        // Only the handler pointer is read under the lock. The call is made after release, because
        // window procedures may use functions that take M().lock themselves.
        h = r->handler;
    }
    return h ? h->WindowProc(w, message, wParam, lParam) : DefWindowProc(w, message, wParam, lParam);
}

// Takes one item at a time and holds no lock while the window procedure runs, so the procedure may
// post or send to this same queue. Sends that arrive meanwhile are answered before the loop ends.
void AnswerPendingSends(ThreadQueue& q) {
    for (;;) {
        std::shared_ptr<SentItem> item;
        {
            std::lock_guard<std::mutex> lock(q.lock);
            if (q.sent.empty()) return;
            item = q.sent.front();
            q.sent.pop_front();
        }
        intptr_t result = CallWindow(item->window, item->message, item->wParam, item->lParam);
        {
            std::lock_guard<std::mutex> lock(item->replyTo->lock);
            // The result is stored before done, both under the sender's lock, so a sender that
            // sees done there also sees the result.
            item->result = result;
            item->done = true;
        }
        item->replyTo->wake.notify_all();
    }
}

// Looks in a fixed order: sends are answered first, then come posted messages, input, paint and
// timers. With remove false, the message stays in its list and a timer stays due.
bool TakeNext(ThreadQueue& q, Message& out, WindowId window, uint32_t first, uint32_t last, bool remove,
              PaintSkip* painted, TimerSkip* fired) {
    AnswerPendingSends(q);
    for (std::deque<Message>* list : {&q.posted, &q.input}) {
        std::lock_guard<std::mutex> lock(q.lock);
        for (auto it = list->begin(); it != list->end(); ++it) {
            if (!Matches(*it, window, first, last)) continue;
            if (remove) {
                out = std::move(*it);
                list->erase(it);
            } else {
                out = *it;
            }
            return true;
        }
    }
    if (InRange(kMsgPaint, first, last)) {
        std::lock_guard<std::mutex> lock(M().lock);
        for (auto& [id, r] : M().windows) {
            // Paint messages are never queued but made from the invalid area, so a window is
            // offered again until that area is empty. The painted list lets a caller pass over
            // windows it has already been given.
            if (r->queue.get() != &q || !r->visible || r->invalid.IsEmpty() || r->destroying) continue;
            if (window != 0 && id != window) continue;
            if (painted && std::find(painted->begin(), painted->end(), id) != painted->end()) continue;
            if (painted) painted->push_back(id);
            out = Message{id, kMsgPaint, 0, 0, TimerClock().Tick(), {}};
            return true;
        }
    }
    if (InRange(kMsgTimer, first, last)) {
        uint32_t now = TimerClock().Tick();
        std::lock_guard<std::mutex> lock(q.lock);
        for (TimerRec& t : q.timers) {
            if (window != 0 && t.window != window) continue;
            if (!IsDue(now, t.due)) continue;
            if (fired && std::find(fired->begin(), fired->end(), std::make_pair(t.window, t.id)) != fired->end())
                continue;
            if (fired) fired->emplace_back(t.window, t.id);
            // The next due time counts from now, so missed periods merge into one message: with
            // period 100, due 1000 and now 1350, one message comes and the next is due at 1450.
            if (remove) t.due = now + t.period;
            out = Message{t.window, kMsgTimer, t.id, static_cast<intptr_t>(now), now, {}};
            return true;
        }
    }
    return false;
}

// Gives 0 when a timer is already due and kInfinite when none matches. At tick 1200, timers due at
// 1250 and 1300 give 50.
uint32_t NextTimerDueIn(ThreadQueue& q, WindowId window) {  // caller holds q.lock
    uint32_t now = TimerClock().Tick();
    uint32_t best = kInfinite;
    for (const TimerRec& t : q.timers) {
        if (window != 0 && t.window != window) continue;
        uint32_t in = IsDue(now, t.due) ? 0 : t.due - now;
        best = std::min(best, in);
    }
    return best;
}

void PostTo(ThreadQueue& q, Message m, bool input) {
    {
        std::lock_guard<std::mutex> lock(q.lock);
        if (!q.alive) return;
        // The time is stamped here under the lock, so whatever the caller put in m.time is
        // overwritten.
        m.time = TimerClock().Tick();
        (input ? q.input : q.posted).push_back(std::move(m));
    }
    q.wake.notify_all();
}

void KillWindowTimers(WindowRec& r) {
    std::lock_guard<std::mutex> lock(r.queue->lock);
    std::erase_if(r.queue->timers, [&](const TimerRec& t) { return t.window == r.id; });
}

// Ids are collected first because erasing from the map inside its own loop would invalidate the
// iterator. Foreground, capture and press target are cleared so none names a removed window. The
// handlers get no message.
void DestroyThreadWindows(ThreadQueueId thread) {
    std::lock_guard<std::mutex> lock(M().lock);
    Manager& m = M();
    std::vector<WindowId> gone;
    for (auto& [id, r] : m.windows)
        if (r->queue && r->queue->id == thread) gone.push_back(id);
    for (WindowId id : gone) {
        m.windows.erase(id);
        std::erase(m.z, id);
        if (m.foreground == id) m.foreground = 0;
        if (m.capture == id) m.capture = 0;
        if (m.pressTarget == id) m.pressTarget = 0;
    }
    if (!gone.empty()) ++g_screenSerial;
}

void PostInput(WindowId target, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    std::shared_ptr<ThreadQueue> q;
    {
        std::lock_guard<std::mutex> lock(M().lock);
        auto r = Find(target);
        if (!r || !r->enabled || r->destroying) return;  // disabled windows drop input
        // The queue is copied out and the manager's lock released before PostTo takes the queue's
        // lock, so the two are not held together.
        q = r->queue;
    }
    PostTo(*q, Message{target, message, wParam, lParam, 0, {}}, true);
}

// A window at left 100, top 50 turns screen point 130,70 into 30,20.
intptr_t ClientPoint(WindowId w, Point screen) {  // caller holds the lock
    auto r = Find(w);
    if (!r) return 0;
    return MakePointParam(screen.x - r->rect.left, screen.y - r->rect.top);
}

}  // namespace platform::window_internal
