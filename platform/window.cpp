/*
 * Keeps an in-process window system: window records, stacking order, per-thread queues, timers,
 * repaint areas, input routing and the composed screen. Posting looks a window up under the
 * manager lock, then appends to the queue of the thread that created it. GetMessage, PeekMessage
 * and PumpMessages draw from that queue through TakeNext, and DispatchMessage hands the result to
 * a task, a timer callback or the window's handler. The manager lock and the queue locks are not
 * held together, and neither is recursive, so handlers, observers and callbacks run with both
 * released. Foreign ids and idle waits go to the installed display.
 */
#include "platform/window.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>

#include "platform/screen.h"

namespace platform {

namespace {

struct ThreadQueue;

// A message sent from another thread, answered by the owner thread.
struct SentItem {
    WindowId window = 0;
    uint32_t message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
    intptr_t result = 0;
    bool done = false;  // under replyTo->lock
    // Queue of the sending thread. Sharing it keeps its lock and condition variable alive until
    // the answer has been written and signalled.
    std::shared_ptr<ThreadQueue> replyTo;
};

// A timer lives in the queue of the thread that runs it and is identified by the pair of window
// and id. Window 0 marks a timer without a window.
struct TimerRec {
    WindowId window;
    uintptr_t id;
    uint32_t period;
    // Tick at which the timer next fires; it may wrap around, so compare it with IsDue, not with a
    // plain less-than.
    uint32_t due;
    TimerProc proc;
};

// What one thread waits on. Its lock covers the lists and flags below, and whoever changes them
// signals wake afterwards.
struct ThreadQueue {
    ThreadQueueId id = 0;
    std::mutex lock;
    std::condition_variable wake;
    std::deque<Message> posted;
    // Kept apart from posted so that TakeNext can hand out posted messages before pointer and key
    // input.
    std::deque<Message> input;
    std::deque<std::shared_ptr<SentItem>> sent;
    std::vector<TimerRec> timers;
    bool poked = false;  // something else changed (paint, timers, display)
    // Cleared when the thread ends. PostTo and SendMessage test it under the lock, so nothing is
    // added to a queue that no one will read again.
    bool alive = true;
};

// One window. The shared pointer lets a caller go on using the record after the manager lock is
// released, even if the window leaves the map meanwhile.
struct WindowRec {
    WindowId id = 0;
    std::shared_ptr<ThreadQueue> queue;
    // Not owned. Null means that messages go to DefWindowProc.
    WindowHandler* handler = nullptr;
    PostObserver observer;
    String className;
    String title;
    Rect rect;
    WindowId owner = 0;
    bool visible = false;
    bool enabled = true;
    bool topmost = false;
    // Set once by DestroyWindow. From then on the window gets no input, paint messages or new
    // timers, and a second destroy returns false.
    bool destroying = false;
    // A single bounding box of everything waiting to be repainted; empty means no paint message is
    // due.
    Rect invalid;  // client coordinates
    bool erase = false;
    std::shared_ptr<WindowSurface> surface = std::make_shared<WindowSurface>();
};

// State shared by all threads, guarded by its lock. A window in the map also has its id in z, and
// both are changed under one hold of the lock.
struct Manager {
    std::mutex lock;
    std::map<WindowId, std::shared_ptr<WindowRec>> windows;
    std::vector<WindowId> z;  // bottom to top; the topmost band is composed above the rest
    WindowId foreground = 0;
    WindowId capture = 0;
    // Window that received the last press. Moves and the release follow it while the button is
    // down, even when the pointer has left it.
    WindowId pressTarget = 0;
    bool pressed = false;
    // Weak, so this map does not keep a queue alive; the thread's own holder and its windows do.
    std::map<ThreadQueueId, std::weak_ptr<ThreadQueue>> queues;
    std::map<String, uint32_t> registered;
    WindowId nextWindow = 0x10;
    ThreadQueueId nextQueue = 1;
};

// Never freed: thread-exit clean-up of late threads may still reach it.
Manager& M() {
    static Manager* m = new Manager;
    return *m;
}

std::atomic<IDisplay*> g_display{nullptr};
// Source of ids for timers without a window. One counter serves the whole process, which lets
// KillTimer find such a timer in any thread's queue by id alone.
std::atomic<uintptr_t> g_nextThreadTimer{0x10000};
std::atomic<uint64_t> g_screenSerial{1};

// Moves the serial before telling the display, so a display that reads ScreenSerial in the call
// sees the new value. Callers here release the manager lock first, because the display may call
// back into the window functions.
void ScreenChangedNow() {
    ++g_screenSerial;
    if (IDisplay* d = g_display.load()) d->ScreenChanged();
}

// Setting the flag under the lock matters: a thread that is between testing its wait condition and
// going to sleep cannot miss the change.
void Poke(ThreadQueue& q) {
    {
        std::lock_guard<std::mutex> lock(q.lock);
        q.poked = true;
    }
    q.wake.notify_all();
}

void AnswerPendingSends(ThreadQueue& q);
void DestroyThreadWindows(ThreadQueueId thread);

// The calling thread's queue, registered with the manager while the thread lives.
struct QueueHolder {
    std::shared_ptr<ThreadQueue> queue;
    // Runs at thread exit. Windows go first, then the registry entry, so new lookups fail; a
    // sender that already holds the queue is stopped by alive.
    ~QueueHolder() {
        if (!queue) return;
        DestroyThreadWindows(queue->id);
        {
            std::lock_guard<std::mutex> lock(M().lock);
            M().queues.erase(queue->id);
        }
        {
            std::lock_guard<std::mutex> lock(queue->lock);
            queue->alive = false;
            queue->posted.clear();
            queue->input.clear();
            queue->timers.clear();
        }
        // Senders waiting on this thread get 0.
        std::deque<std::shared_ptr<SentItem>> sent;
        {
            std::lock_guard<std::mutex> lock(queue->lock);
            // With alive already false no further send can be added, so this swap takes the last
            // of them. Their result keeps its initial 0.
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

// Creates the queue on first use. It takes the manager lock, so calling it with that lock held
// would deadlock.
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

// For callers that store the queue or use it beyond the current call, such as a window record or a
// sent message.
std::shared_ptr<ThreadQueue> CurrentShared() {
    Current();
    return t_queue.queue;
}

std::shared_ptr<WindowRec> Find(WindowId w) {  // caller holds M().lock
    auto it = M().windows.find(w);
    return it == M().windows.end() ? nullptr : it->second;
}

std::shared_ptr<WindowRec> FindLocked(WindowId w) {
    std::lock_guard<std::mutex> lock(M().lock);
    return Find(w);
}

bool IsForeign(WindowId w) { return (w & kForeignWindowBit) != 0; }

// Compares without creating a queue: a thread that has none cannot own a window.
bool OnCurrentThread(const WindowRec& r) { return t_queue.queue && r.queue == t_queue.queue; }

// A window of 0 accepts all messages, and a range of 0 to 0 accepts all numbers. Messages posted
// to a thread carry window 0, so they pass only when no window is asked for.
bool Matches(const Message& m, WindowId window, uint32_t first, uint32_t last) {
    if (window != 0 && m.window != window) return false;
    if (first == 0 && last == 0) return true;
    return m.message >= first && m.message <= last;
}

bool InRange(uint32_t message, uint32_t first, uint32_t last) {
    return (first == 0 && last == 0) || (message >= first && message <= last);
}

// The signed difference stays right when the tick wraps. With due 0x10 and now 0xFFFFFFF8 it is
// -24, so not due; at now 0x12 it is 2, so due. This holds while the two are less than 2^31 ms
// apart.
bool IsDue(uint32_t now, uint32_t due) { return static_cast<int32_t>(now - due) >= 0; }

// The compose order: the normal band bottom to top, then the topmost band. Caller holds the lock.
std::vector<std::shared_ptr<WindowRec>> ComposeOrder() {
    std::vector<std::shared_ptr<WindowRec>> out;
    for (int band = 0; band < 2; ++band)
        for (WindowId id : M().z) {
            auto r = Find(id);
            if (r && r->topmost == (band == 1)) out.push_back(r);
        }
    return out;
}

// Moves the id to the end of z. ComposeOrder still puts topmost windows after the others, so a
// normal window raised this way stays beneath them.
void BringToTop(WindowId w) {  // within its band; caller holds the lock
    auto& z = M().z;
    std::erase(z, w);
    z.push_back(w);
}

// Another window to take the foreground when `gone` leaves it: its owner when visible, else
// the top visible window. Caller holds the lock.
WindowId NextForeground(WindowId gone) {
    auto r = Find(gone);
    if (r && r->owner) {
        auto o = Find(r->owner);
        if (o && o->visible && !o->destroying) return o->id;
    }
    auto order = ComposeOrder();
    // Walks from the top down. Skipping hidden windows and those being destroyed keeps the
    // foreground off a window that is about to vanish.
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if ((*it)->id != gone && (*it)->visible && !(*it)->destroying) return (*it)->id;
    return 0;
}

// Disabled windows are hit too. PostInput then drops the message, so a click on a disabled window
// does not fall through to the one beneath it.
WindowId HitTest(Point p) {  // caller holds the lock
    auto order = ComposeOrder();
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const WindowRec& r = **it;
        if (r.visible && !r.rect.IsEmpty() && PointInRect(r.rect, p.x, p.y)) return r.id;
    }
    return 0;
}

// Grows the invalid box and clips it to the client area; a null rect means all of it. In a 100 by
// 80 window, {0,0,10,10} plus {90,70,120,100} is clipped to {90,70,100,80} and joins to
// {0,0,100,80}. The erase flag is only ever raised here, so a later call without erase does not
// cancel an earlier one.
void InvalidateLocked(WindowRec& r, const Rect* rect, bool erase) {
    Rect client{0, 0, r.rect.Width(), r.rect.Height()};
    Rect add = rect ? IntersectRects(*rect, client) : client;
    r.invalid = IntersectRects(UnionRects(r.invalid, add), client);
    if (erase) r.erase = true;
}

// Gives the surface the window's size and keeps the top left part common to both. Going from 100
// by 50 to 120 by 40 copies 40 rows of 100 pixels.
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

// Calls the handler directly on the calling thread. The pointer is read under the manager lock but
// called after its release, since handlers use functions that take the same lock. An unknown
// window yields 0.
intptr_t CallWindow(WindowId w, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    WindowHandler* h = nullptr;
    {
        std::lock_guard<std::mutex> lock(M().lock);
        auto r = Find(w);
        if (!r) return 0;
        h = r->handler;
    }
    return h ? h->WindowProc(w, message, wParam, lParam) : DefWindowProc(w, message, wParam, lParam);
}

// Runs the messages other threads have sent to this one. Each item is popped before its handler
// runs, so a handler that pumps messages or sends on its own can come back in here without
// repeating it.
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
            // The result and done are written under the sender's lock, which its wait condition
            // also holds, so the sender cannot see done without the result.
            std::lock_guard<std::mutex> lock(item->replyTo->lock);
            item->result = result;
            item->done = true;
        }
        item->replyTo->wake.notify_all();
    }
}

using PaintSkip = std::vector<WindowId>;
using TimerSkip = std::vector<std::pair<WindowId, uintptr_t>>;

// One step of the framework's order. The skip lists (PumpMessages) let each invalid window
// and each due timer come once.
bool TakeNext(ThreadQueue& q, Message& out, WindowId window, uint32_t first, uint32_t last, bool remove,
              PaintSkip* painted = nullptr, TimerSkip* fired = nullptr) {
    // Sends come before everything else and run here, inside the call; they are not returned as
    // messages, whatever the filter is.
    AnswerPendingSends(q);
    // Each list is searched in order of arrival, posted before input, and the first match wins. A
    // quit message is an ordinary entry of posted.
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
    // Paint messages are not stored but made from the invalid box, so repeated invalidations yield
    // one message. Taking it does not clear the box; until BeginPaint or ValidateRect does, the
    // next call returns it again.
    if (InRange(kMsgPaint, first, last)) {
        std::lock_guard<std::mutex> lock(M().lock);
        for (auto& [id, r] : M().windows) {
            if (r->queue.get() != &q || !r->visible || r->invalid.IsEmpty() || r->destroying) continue;
            if (window != 0 && id != window) continue;
            // Windows already reported in this pump are passed over, otherwise one that does not
            // validate itself would come back forever.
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
            // Counts from now, not from the old due time, so missed periods collapse into one
            // message. With period 100, due 1000 and now 1350 it fires once and is next due at
            // 1450. A peek without removal leaves the timer due.
            if (remove) t.due = now + t.period;
            out = Message{t.window, kMsgTimer, t.id, static_cast<intptr_t>(now), now, {}};
            return true;
        }
    }
    return false;
}

// Returns 0 if a timer is already due and kInfinite if there is none. The unsigned subtraction
// also gives the right wait across a tick wrap.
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
        // A thread that has ended takes no more messages; the message is dropped.
        if (!q.alive) return;
        // Stamped when queued, not when taken, and under the lock, so the time tells when the
        // message was posted.
        m.time = TimerClock().Tick();
        (input ? q.input : q.posted).push_back(std::move(m));
    }
    q.wake.notify_all();
}

void KillWindowTimers(WindowRec& r) {
    std::lock_guard<std::mutex> lock(r.queue->lock);
    std::erase_if(r.queue->timers, [&](const TimerRec& t) { return t.window == r.id; });
}

// Used at thread exit. Records are removed without kMsgDestroy, so no handler is called on the
// dying thread.
void DestroyThreadWindows(ThreadQueueId thread) {
    std::lock_guard<std::mutex> lock(M().lock);
    Manager& m = M();
    // Ids are gathered first because erasing from the map inside the range loop would invalidate
    // its iterator.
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
    // The manager lock is held here, so only the serial moves and the display is not called.
    if (!gone.empty()) ++g_screenSerial;
}

void PostInput(WindowId target, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    std::shared_ptr<ThreadQueue> q;
    {
        std::lock_guard<std::mutex> lock(M().lock);
        auto r = Find(target);
        // Checked when the input is posted; disabling a window does not remove input already in
        // its queue.
        if (!r || !r->enabled || r->destroying) return;  // disabled windows drop input
        q = r->queue;
    }
    PostTo(*q, Message{target, message, wParam, lParam, 0, {}}, true);
}

intptr_t ClientPoint(WindowId w, Point screen) {  // caller holds the lock
    auto r = Find(w);
    if (!r) return 0;
    // For a window at (100, 20) the screen point (130, 45) becomes (30, 25). With capture the
    // pointer may lie outside the window, so either part can be negative.
    return MakePointParam(screen.x - r->rect.left, screen.y - r->rect.top);
}

}  // namespace

// ---- Geometry ------------------------------------------------------------------------------

Rect IntersectRects(const Rect& a, const Rect& b) {
    Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    // Rectangles that do not overlap would have crossed edges here; returning Rect{} gives callers
    // one form of empty.
    return r.IsEmpty() ? Rect{} : r;
}

bool PointInRect(const Rect& rect, int x, int y) {
    // Right and bottom are exclusive: a rectangle from 0 to 10 contains 9 but not 10, so adjoining
    // windows do not both claim a pixel.
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

Rect UnionRects(const Rect& a, const Rect& b) {
    // An empty rectangle is left out of the union; otherwise the zero box of a clean window would
    // stretch each new area to the origin.
    if (a.IsEmpty()) return b.IsEmpty() ? Rect{} : b;
    if (b.IsEmpty()) return a;
    return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

// ---- Window objects ------------------------------------------------------------------------

intptr_t WindowHandler::WindowProc(WindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return DefWindowProc(window, message, wParam, lParam);
}

// False means not consumed: PreTranslateWalk goes on to the owner, and in the end the message is
// dispatched.
bool WindowHandler::PreTranslateMessage(Message&) { return false; }

intptr_t DefWindowProc(WindowId window, uint32_t message, uintptr_t, intptr_t) {
    switch (message) {
    case kMsgClose:
        DestroyWindow(window);
        return 0;
    // Begin and end are called just to clear the invalid box. Without that, a window that ignores
    // kMsgPaint would be given it again on each turn of the loop.
    case kMsgPaint: {
        PaintInfo paint;
        BeginPaint(window, paint);
        EndPaint(window, paint);
        return 0;
    }
    default:
        // For kMsgEraseBackground this 0 tells BeginPaint that nothing was erased, so the painter
        // is asked to do it.
        return 0;
    }
}

// The window belongs to the calling thread, whose queue will carry its messages. It goes on top of
// its band without taking the foreground, and the result is 0 if the owner does not exist.
WindowId CreateWindow(const WindowParams& params, WindowHandler* handler) {
    // Fetched before the block below, as it may take the manager lock itself.
    auto q = CurrentShared();
    auto r = std::make_shared<WindowRec>();
    {
        std::lock_guard<std::mutex> lock(M().lock);
        if (params.owner != 0 && !Find(params.owner)) return 0;
        r->id = M().nextWindow++;
        r->queue = q;
        r->handler = handler;
        r->className = params.className;
        r->title = params.title;
        r->rect = params.rect;
        r->owner = params.owner;
        r->visible = params.visible;
        r->enabled = !params.disabled;
        r->topmost = params.topmost;
        r->invalid = Rect{0, 0, r->rect.Width(), r->rect.Height()};
        r->erase = true;
        M().windows[r->id] = r;
        M().z.push_back(r->id);
    }
    ResizeSurface(*r);
    // Sent after the record is in the map, so the handler can already use the id. Its return value
    // is ignored.
    CallWindow(r->id, kMsgCreate, 0, 0);
    if (r->visible) ScreenChangedNow();
    return r->id;
}

// Must finish on the owner thread. From another thread it is posted as a task, and true then means
// queued, not destroyed.
bool DestroyWindow(WindowId window) {
    auto r = FindLocked(window);
    if (!r) return false;
    if (!OnCurrentThread(*r)) return PostThreadTask(r->queue->id, [window] { DestroyWindow(window); });
    std::vector<WindowId> owned;
    {
        std::lock_guard<std::mutex> lock(M().lock);
        // Stops recursion when a handler calls DestroyWindow again from kMsgDestroy.
        if (r->destroying) return false;
        r->destroying = true;
        for (auto& [id, o] : M().windows)
            if (o->owner == window) owned.push_back(id);
    }
    // Done with the lock released because each call takes it again. Owned windows of this thread
    // are gone before their owner is told; those of other threads are only asked to go.
    for (WindowId o : owned) DestroyWindow(o);
    bool wasVisible;
    {
        std::lock_guard<std::mutex> lock(M().lock);
        Manager& m = M();
        wasVisible = r->visible;
        r->visible = false;
        // Passes the foreground on before kMsgDestroy, so the handler already sees the new
        // foreground window.
        if (m.foreground == window) m.foreground = NextForeground(window);
        if (m.capture == window) m.capture = 0;
        if (m.pressTarget == window) m.pressTarget = 0;
    }
    KillWindowTimers(*r);
    // The record must still be in the map here, or CallWindow would not find the handler.
    CallWindow(window, kMsgDestroy, 0, 0);
    {
        std::lock_guard<std::mutex> lock(M().lock);
        M().windows.erase(window);
        std::erase(M().z, window);
    }
    if (wasVisible) ScreenChangedNow();
    return true;
}

bool IsWindow(WindowId window) {
    // For foreign windows the display can only tell whether they are visible, so a hidden one
    // counts as no window.
    if (IsForeign(window)) {
        IDisplay* d = g_display.load();
        return d && d->ForeignWindowVisible(window);
    }
    return FindLocked(window) != nullptr;
}

WindowHandler* GetWindowHandler(WindowId window) {
    auto r = FindLocked(window);
    return r ? r->handler : nullptr;
}

// Leaves the window in place with default handling; for a handler object that ends before its
// window.
void DetachWindowHandler(WindowId window) {
    std::lock_guard<std::mutex> lock(M().lock);
    if (auto r = Find(window)) r->handler = nullptr;
}

// Returns whether the window was visible before, not whether the call worked; an unknown window
// also gives false.
bool ShowWindow(WindowId window, int command) {
    bool was;
    std::shared_ptr<ThreadQueue> q;
    {
        std::lock_guard<std::mutex> lock(M().lock);
        auto r = Find(window);
        if (!r) return false;
        was = r->visible;
        q = r->queue;
        Manager& m = M();
        if (command == kShowHide) {
            r->visible = false;
            if (m.foreground == window) m.foreground = NextForeground(window);
            if (m.capture == window) m.capture = 0;
        } else {
            r->visible = true;
            // Only a change from hidden to visible invalidates, so showing a visible window again
            // costs no repaint.
            if (!was) InvalidateLocked(*r, nullptr, true);
            // Other show commands make the window visible without giving it the foreground or
            // raising it.
            if (command == kShow || command == kShowNormal) {
                m.foreground = window;
                BringToTop(window);
            }
        }
    }
    // A paint message may have become due, and these are not queued; the owner thread has to wake
    // and look.
    Poke(*q);
    ScreenChangedNow();
    return was;
}

bool IsWindowVisible(WindowId window) {
    if (IsForeign(window)) {
        IDisplay* d = g_display.load();
        return d && d->ForeignWindowVisible(window);
    }
    auto r = FindLocked(window);
    return r && r->visible;
}

// Returns whether the window was disabled before, so false is also the normal answer for one that
// was enabled.
bool EnableWindow(WindowId window, bool enable) {
    std::lock_guard<std::mutex> lock(M().lock);
    auto r = Find(window);
    if (!r) return false;
    bool wasDisabled = !r->enabled;
    r->enabled = enable;
    // Pointer input would otherwise keep going to a captured window that drops it all.
    if (!enable && M().capture == window) M().capture = 0;
    return wasDisabled;
}

bool IsWindowEnabled(WindowId window) {
    auto r = FindLocked(window);
    return r && r->enabled;
}

bool MoveWindow(WindowId window, int x, int y, int width, int height, bool repaint) {
    // The two flags leave the stacking order and the foreground alone, so the 0 passed as
    // insertAfter is not looked at.
    if (!SetWindowPos(window, 0, x, y, width, height, kSwpNoZOrder | kSwpNoActivate)) return false;
    if (repaint) InvalidateRect(window, nullptr, true);
    return true;
}

// Applies position, size, stacking and visibility under one hold of the lock, so other threads see
// them change together. Each part can be switched off by its flag.
bool SetWindowPos(WindowId window, WindowId insertAfter, int x, int y, int width, int height, uint32_t flags) {
    std::shared_ptr<WindowRec> r;
    bool resized = false;
    {
        std::lock_guard<std::mutex> lock(M().lock);
        Manager& m = M();
        r = Find(window);
        if (!r) return false;
        Rect old = r->rect;
        // Moves with the old size: {10,10,110,60} moved to (50, 20) becomes {50,20,150,70}. The
        // size step comes after it and builds on the new left and top.
        if (!(flags & kSwpNoMove)) {
            r->rect.right = x + old.Width();
            r->rect.bottom = y + old.Height();
            r->rect.left = x;
            r->rect.top = y;
        }
        if (!(flags & kSwpNoSize)) {
            // A negative size is taken as 0, which keeps right and bottom from crossing left and
            // top.
            r->rect.right = r->rect.left + std::max(0, width);
            r->rect.bottom = r->rect.top + std::max(0, height);
        }
        resized = r->rect.Width() != old.Width() || r->rect.Height() != old.Height();
        if (resized) InvalidateLocked(*r, nullptr, true);
        if (!(flags & kSwpNoZOrder)) {
            if (insertAfter == kInsertTopmost) {
                r->topmost = true;
                BringToTop(window);
            } else if (insertAfter == kInsertNoTopmost) {
                r->topmost = false;
                BringToTop(window);
            } else if (insertAfter == kInsertTop) {
                BringToTop(window);
            } else if (insertAfter == kInsertBottom) {
                std::erase(m.z, window);
                m.z.insert(m.z.begin(), window);
            } else if (insertAfter != window && Find(insertAfter)) {
                // Directly below insertAfter.
                std::erase(m.z, window);
                // The list runs from bottom to top, so inserting in front of an id places the
                // window beneath it. With 1, 2, 3 in the list, putting 1 after 3 gives 2, 1, 3.
                // The topmost flag is left as it is.
                m.z.insert(std::find(m.z.begin(), m.z.end(), insertAfter), window);
            }
        }
        // Showing wins if both the show and the hide flag are given.
        if (flags & kSwpShowWindow) {
            if (!r->visible) InvalidateLocked(*r, nullptr, true);
            r->visible = true;
            if (!(flags & kSwpNoActivate)) {
                m.foreground = window;
                BringToTop(window);
            }
        } else if (flags & kSwpHideWindow) {
            r->visible = false;
            if (m.foreground == window) m.foreground = NextForeground(window);
        }
    }
    // The surface has its own mutex, taken only after the manager lock is released; ComposeScreen
    // keeps the same rule.
    if (resized) ResizeSurface(*r);
    Poke(*r->queue);
    ScreenChangedNow();
    return true;
}

bool GetWindowRect(WindowId window, Rect& rect) {
    auto r = FindLocked(window);
    if (!r) return false;
    rect = r->rect;
    return true;
}

bool GetClientRect(WindowId window, Rect& rect) {
    auto r = FindLocked(window);
    if (!r) return false;
    // There is no frame: the client area is the whole window moved to the origin.
    rect = Rect{0, 0, r->rect.Width(), r->rect.Height()};
    return true;
}

bool IsTopmost(WindowId window) {
    auto r = FindLocked(window);
    return r && r->topmost;
}

WindowId GetOwner(WindowId window) {
    auto r = FindLocked(window);
    return r ? r->owner : 0;
}

bool SetWindowText(WindowId window, StringView text) {
    std::lock_guard<std::mutex> lock(M().lock);
    auto r = Find(window);
    if (!r) return false;
    r->title = String(text);
    return true;
}

String GetWindowText(WindowId window) {
    std::lock_guard<std::mutex> lock(M().lock);
    auto r = Find(window);
    return r ? r->title : String();
}

String GetClassName(WindowId window) {
    std::lock_guard<std::mutex> lock(M().lock);
    auto r = Find(window);
    return r ? r->className : String();
}

ThreadQueueId GetWindowThread(WindowId window, uint32_t* processId) {
    if (processId) *processId = static_cast<uint32_t>(getpid());
    auto r = FindLocked(window);
    return r ? r->queue->id : 0;
}

bool SetForegroundWindow(WindowId window) {
    if (IsForeign(window)) {
        IDisplay* d = g_display.load();
        if (!d || !d->ForeignSetForeground(window)) return false;
        std::lock_guard<std::mutex> lock(M().lock);
        // With no foreground window of its own, GetForegroundWindow goes on to ask the display,
        // which now reports the foreign one.
        M().foreground = 0;
        return true;
    }
    {
        std::lock_guard<std::mutex> lock(M().lock);
        auto r = Find(window);
        if (!r || r->destroying) return false;
        M().foreground = window;
        BringToTop(window);
    }
    ScreenChangedNow();
    return true;
}

WindowId GetForegroundWindow() {
    {
        std::lock_guard<std::mutex> lock(M().lock);
        if (M().foreground) return M().foreground;
    }
    IDisplay* d = g_display.load();
    return d ? d->ForeignForeground() : 0;
}

WindowId WindowFromPoint(Point screen) {
    std::lock_guard<std::mutex> lock(M().lock);
    return HitTest(screen);
}

// A null name or title matches anything. The search runs from the top down and includes hidden
// windows; only when none matches is the display asked for a foreign one.
WindowId FindWindow(const char16_t* className, const char16_t* title) {
    {
        std::lock_guard<std::mutex> lock(M().lock);
        auto order = ComposeOrder();
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            const WindowRec& r = **it;
            if (r.destroying) continue;
            if (className && r.className != className) continue;
            if (title && r.title != title) continue;
            return r.id;
        }
    }
    IDisplay* d = g_display.load();
    if (!d) return 0;
    return d->FindForeignWindow(className ? StringView(className) : StringView(),
                                title ? StringView(title) : StringView());
}

// Walks a snapshot from top to bottom, so the callback may create, move or destroy windows.
// Windows destroyed on the way are skipped, and a callback that returns false ends the walk.
void EnumWindows(const std::function<bool(WindowId)>& callback) {
    std::vector<WindowId> ids = WindowsInZOrder();
    for (auto it = ids.rbegin(); it != ids.rend(); ++it)
        if (IsWindow(*it) && !callback(*it)) return;
}

std::vector<WindowId> WindowsInZOrder() {
    std::lock_guard<std::mutex> lock(M().lock);
    std::vector<WindowId> ids;
    for (auto& r : ComposeOrder()) ids.push_back(r->id);
    return ids;
}

WindowId SetCapture(WindowId window) {
    std::lock_guard<std::mutex> lock(M().lock);
    WindowId old = M().capture;
    // An unknown id, 0 included, leaves the capture unchanged; ReleaseCapture is the way to clear
    // it.
    if (Find(window)) M().capture = window;
    return old;
}

bool ReleaseCapture() {
    std::lock_guard<std::mutex> lock(M().lock);
    M().capture = 0;
    return true;
}

WindowId GetCapture() {
    std::lock_guard<std::mutex> lock(M().lock);
    return M().capture;
}

// The same name gives the same number throughout the process. Entries are not removed, so the size
// of the map is the next free offset; 0 reports an empty name or that the range up to 0xFFFF is
// used up.
uint32_t RegisterWindowMessage(StringView name) {
    if (name.empty()) return 0;
    std::lock_guard<std::mutex> lock(M().lock);
    auto& reg = M().registered;
    auto it = reg.find(String(name));
    if (it != reg.end()) return it->second;
    uint32_t number = kMsgRegisteredFirst + static_cast<uint32_t>(reg.size());
    if (number > 0xFFFF) return 0;
    reg[String(name)] = number;
    return number;
}

// ---- Queues --------------------------------------------------------------------------------

ThreadQueueId CurrentThreadQueue() { return Current().id; }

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
    // The observer runs on the posting thread, from a copy and without the lock, so it may call
    // window functions. If it returns true it has taken the message and nothing is queued.
    if (observer && observer(message, wParam, lParam)) return true;
    PostTo(*q, Message{window, message, wParam, lParam, 0, {}}, false);
    return true;
}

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
    // Null if the thread has ended or the id was never given out. The shared pointer keeps the
    // queue usable for the caller even if the thread ends right after.
    return it == M().queues.end() ? nullptr : it->second.lock();
}

bool PostThreadMessage(ThreadQueueId thread, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    auto q = QueueById(thread);
    if (!q) return false;
    PostTo(*q, Message{0, message, wParam, lParam, 0, {}}, false);
    return true;
}

bool PostThreadTask(ThreadQueueId thread, std::function<void()> task) {
    // DispatchMessage recognises a task by its function being set; an empty one would travel as a
    // plain message and do nothing.
    if (!task) return false;
    auto q = QueueById(thread);
    if (!q) return false;
    PostTo(*q, Message{0, kMsgNull, 0, 0, 0, std::move(task)}, false);
    return true;
}

void PostQuitMessage(int code) {
    // The code travels in wParam. Being an ordinary posted message, it is taken after those posted
    // earlier.
    PostTo(Current(), Message{0, kMsgQuit, static_cast<uintptr_t>(code), 0, 0, {}}, false);
}

// For a window of this thread the handler is called at once, ahead of the queue. For another
// thread the call blocks until that thread answers. For a foreign window the message is only
// posted, and the result tells whether that worked.
intptr_t SendMessage(WindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (IsForeign(window)) {
        IDisplay* d = g_display.load();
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
        // Tested under the same lock as the push: a thread that is ending either sees this item
        // and answers it, or the send returns 0 here.
        if (!r->queue->alive) return 0;
        r->queue->sent.push_back(item);
    }
    r->queue->wake.notify_all();
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(me->lock);
            // Also wakes for sends to this thread. Two threads sending to each other would
            // otherwise wait forever, each for the other's handler.
            me->wake.wait(lock, [&] { return item->done || !me->sent.empty(); });
            if (item->done) return item->result;
        }
        AnswerPendingSends(*me);  // a send to this thread while it waits
    }
}

// Does not wait for a message. Unlike GetMessage it returns true for kMsgQuit too, so the caller
// has to look at the message.
bool PeekMessage(Message& out, WindowId window, uint32_t first, uint32_t last, uint32_t flags) {
    return TakeNext(Current(), out, window, first, last, (flags & kPeekRemove) != 0);
}

// Takes the next message or sleeps until one may be ready; false means quit. The loop tries again
// after each wake, since a wake only says that something changed.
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
        step.waitMs = dueIn;
        // The display may shorten the wait or end it; turn tells it how many rounds this call has
        // already made without finding a message. Without a display the wait lasts until the next
        // timer.
        if (IDisplay* d = g_display.load()) step = d->Idle(dueIn, turn);
        if (step.giveUp) {
            // Giving up looks like a quit with code 0, so the loops above end in their usual way.
            out = Message{0, kMsgQuit, 0, 0, TimerClock().Tick(), {}};
            return false;
        }
        if (step.waitMs == 0) continue;
        std::unique_lock<std::mutex> lock(q.lock);
        // poked covers changes that leave no queue entry, such as an invalidated window or a new
        // timer. One made after TakeNext looked is still set here, so the wait returns at once.
        auto ready = [&] { return q.poked || !q.posted.empty() || !q.input.empty() || !q.sent.empty(); };
        if (step.waitMs == kInfinite)
            q.wake.wait(lock, ready);
        else
            q.wake.wait_for(lock, std::chrono::milliseconds(step.waitMs), ready);
        q.poked = false;
    }
}

// Offers a message to its target, then to each owner up the chain, before dispatch; true means it
// was consumed. The walk ends at a window of another thread, whose handler must not run here, and
// the depth limit ends it if owners form a circle.
bool PreTranslateWalk(Message& message) {
    WindowId w = message.window;
    for (int depth = 0; w != 0 && depth < 64; ++depth) {
        WindowHandler* h;
        WindowId next;
        {
            std::lock_guard<std::mutex> lock(M().lock);
            auto r = Find(w);
            if (!r || !OnCurrentThread(*r)) return false;
            h = r->handler;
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
        // The callback is looked up again at dispatch, as the timer may have been killed after its
        // message was taken. It is copied so that it runs without the lock and may kill or restart
        // its own timer.
        TimerProc proc;
        bool found = false;
        {
            ThreadQueue& q = Current();
            std::lock_guard<std::mutex> lock(q.lock);
            for (const TimerRec& t : q.timers)
                if (t.window == message.window && t.id == message.wParam) {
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
    // Reached by timers without a callback and by all other messages; one without a window has no
    // handler to go to.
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

// Runs messages until done returns true. The condition is tested only between messages, so a
// change made by another thread is noticed once some message arrives.
bool RunNestedLoop(const std::function<bool()>& done) {
    while (!done()) {
        Message m;
        if (!GetMessage(m)) {
            // The quit message has been taken off the queue by now; posting it again lets the
            // enclosing loop end with the same code.
            PostQuitMessage(static_cast<int>(m.wParam));
            return false;
        }
        if (!PreTranslateWalk(m)) DispatchMessage(m);
    }
    return true;
}

// Handles what is ready now and returns without waiting. The skip lists let each invalid window
// and each timer come once per call, so a 1 ms timer cannot keep the pump going.
int PumpMessages() {
    ThreadQueue& q = Current();
    PaintSkip painted;
    TimerSkip fired;
    int count = 0;
    Message m;
    while (TakeNext(q, m, 0, 0, 0, true, &painted, &fired)) {
        if (m.message == kMsgQuit && !m.task) {
            std::lock_guard<std::mutex> lock(q.lock);
            // Put back at the front so that it keeps its place ahead of later messages; it is not
            // counted.
            q.posted.push_front(m);  // left for the loop
            break;
        }
        if (!PreTranslateWalk(m)) DispatchMessage(m);
        ++count;
    }
    return count;
}

// ---- Timers --------------------------------------------------------------------------------

uintptr_t SetTimer(WindowId window, uintptr_t id, uint32_t periodMs, TimerProc proc) {
    if (periodMs == 0) periodMs = 1;
    std::shared_ptr<ThreadQueue> q;
    if (window == 0) {
        q = CurrentShared();
        // The id passed in is ignored for a timer without a window.
        id = g_nextThreadTimer++;
    } else {
        auto r = FindLocked(window);
        if (!r || r->destroying) return 0;
        q = r->queue;
    }
    uint32_t due = TimerClock().Tick() + periodMs;
    {
        std::lock_guard<std::mutex> lock(q->lock);
        // Setting an existing window and id again replaces period and callback and starts the wait
        // afresh, so there is one timer for each pair.
        auto it = std::find_if(q->timers.begin(), q->timers.end(),
                               [&](const TimerRec& t) { return t.window == window && t.id == id; });
        if (it != q->timers.end())
            *it = TimerRec{window, id, periodMs, due, std::move(proc)};
        else
            q->timers.push_back(TimerRec{window, id, periodMs, due, std::move(proc)});
        // A thread asleep in GetMessage worked out its wait before this timer existed; the flag
        // makes it work it out again.
        q->poked = true;
    }
    q->wake.notify_all();
    // 0 is the failure value, so a window timer with id 0 is reported as 1. It is still stored
    // under 0, the id to kill it with.
    return window == 0 ? id : (id == 0 ? 1 : id);
}

bool KillTimer(WindowId window, uintptr_t id) {
    std::vector<std::shared_ptr<ThreadQueue>> queues;
    if (window != 0) {
        auto r = FindLocked(window);
        if (!r) return false;
        // A window's timers are in its owner's queue, so this works from any thread.
        queues.push_back(r->queue);
    } else {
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

// Uses the display's clock if it has one. Due times, message times and waits all come from here,
// so they agree on what now is.
IClock& TimerClock() {
    IDisplay* d = g_display.load();
    IClock* c = d ? d->Clock() : nullptr;
    return c ? *c : ProcessClock();
}

// ---- Paint and surfaces --------------------------------------------------------------------

void WindowSurface::MarkDirty() {
    m_dirty = true;
    ++m_serial;
    ScreenChangedNow();
}

std::shared_ptr<WindowSurface> GetWindowSurface(WindowId window) {
    auto r = FindLocked(window);
    return r ? r->surface : nullptr;
}

void MarkWindowDirty(WindowId window) {
    if (auto s = GetWindowSurface(window)) s->MarkDirty();
}

bool InvalidateRect(WindowId window, const Rect* rect, bool erase) {
    std::shared_ptr<ThreadQueue> q;
    {
        std::lock_guard<std::mutex> lock(M().lock);
        auto r = Find(window);
        if (!r) return false;
        InvalidateLocked(*r, rect, erase);
        q = r->queue;
    }
    Poke(*q);
    return true;
}

// Clears the box only when the rectangle covers all of it or is null; erase goes with it, as
// nothing is left to erase.
bool ValidateRect(WindowId window, const Rect* rect) {
    std::lock_guard<std::mutex> lock(M().lock);
    auto r = Find(window);
    if (!r) return false;
    // A partial validation keeps the bounding box of what is left (the whole box when the
    // rectangle does not cover it).
    if (!rect || (rect->left <= r->invalid.left && rect->top <= r->invalid.top && rect->right >= r->invalid.right &&
                  rect->bottom >= r->invalid.bottom)) {
        r->invalid = Rect{};
        r->erase = false;
    }
    return true;
}

bool GetUpdateRect(WindowId window, Rect& rect) {
    auto r = FindLocked(window);
    if (!r) return false;
    // FindLocked has already released the lock; taking it while still held would deadlock.
    std::lock_guard<std::mutex> lock(M().lock);
    rect = r->invalid;
    return !rect.IsEmpty();
}

bool UpdateWindow(WindowId window) {
    {
        std::lock_guard<std::mutex> lock(M().lock);
        auto r = Find(window);
        if (!r) return false;
        if (!r->visible || r->invalid.IsEmpty()) return true;
    }
    // Paints at once on the calling thread, ahead of anything queued. The handler's BeginPaint
    // clears the box, so no second paint message follows.
    CallWindow(window, kMsgPaint, 0, 0);
    return true;
}

bool BeginPaint(WindowId window, PaintInfo& paint) {
    bool erase;
    {
        std::lock_guard<std::mutex> lock(M().lock);
        auto r = Find(window);
        if (!r) return false;
        paint.surface = r->surface;
        paint.invalid = r->invalid;
        erase = r->erase;
        // Cleared before the handler draws, so an area invalidated during painting is kept for the
        // next paint.
        r->invalid = Rect{};
        r->erase = false;
    }
    // The background message is sent only if an erase was asked for. A nonzero answer means the
    // handler did it; on 0 the painter is told to.
    paint.erase = erase && CallWindow(window, kMsgEraseBackground, 0, 0) == 0;
    return true;
}

void EndPaint(WindowId, PaintInfo& paint) {
    if (paint.surface) paint.surface->MarkDirty();
}

// Draws the visible windows from bottom to top, later ones overwriting earlier ones. The list is
// gathered under the manager lock, and each surface is then copied under its own mutex; the shared
// pointers keep the pixels alive if a window is destroyed meanwhile.
Surface ComposeScreen() {
    ScreenSize size = GetScreenSize();
    Surface screen(size.width, size.height);
    struct Layer {
        Rect rect;
        std::shared_ptr<WindowSurface> surface;
    };
    std::vector<Layer> layers;
    {
        std::lock_guard<std::mutex> lock(M().lock);
        for (auto& r : ComposeOrder())
            if (r->visible && !r->rect.IsEmpty()) layers.push_back({r->rect, r->surface});
    }
    const Rect bounds{0, 0, screen.width, screen.height};
    for (Layer& l : layers) {
        std::lock_guard<std::mutex> lock(l.surface->Mutex());
        const Surface& px = l.surface->Pixels();
        // Clipped to the surface as well, because a window's rectangle changes slightly before its
        // pixels do. With left at -20 and a width of 100, the copy starts at column 20 of the
        // window and takes 80 pixels to screen column 0.
        Rect visible = IntersectRects(IntersectRects(l.rect, bounds),
                                      Rect{l.rect.left, l.rect.top, l.rect.left + px.width, l.rect.top + px.height});
        for (int y = visible.top; y < visible.bottom; ++y)
            std::copy_n(px.Row(y - l.rect.top) + (visible.left - l.rect.left), visible.Width(),
                        screen.Row(y) + visible.left);
    }
    return screen;
}

uint64_t ScreenSerial() { return g_screenSerial.load(); }

// ---- Input ---------------------------------------------------------------------------------

void InjectPointerDown(Point screen) {
    WindowId target;
    intptr_t lp;
    {
        std::lock_guard<std::mutex> lock(M().lock);
        Manager& m = M();
        // Captured input skips the hit test. The chosen window is remembered even if it is 0, so a
        // press on empty screen does not turn into moves or a release for some other window.
        target = m.capture ? m.capture : HitTest(screen);
        m.pressed = true;
        m.pressTarget = target;
        lp = ClientPoint(target, screen);
    }
    if (target) PostInput(target, kMsgLButtonDown, kMkLButton, lp);
}

void InjectPointerMove(Point screen) {
    WindowId target;
    intptr_t lp;
    bool pressed;
    {
        std::lock_guard<std::mutex> lock(M().lock);
        Manager& m = M();
        pressed = m.pressed;
        // Without capture or a held button a move has no target and is dropped, so windows get no
        // hover messages.
        target = m.capture ? m.capture : (m.pressed ? m.pressTarget : 0);
        lp = ClientPoint(target, screen);
    }
    if (target) PostInput(target, kMsgMouseMove, pressed ? kMkLButton : 0, lp);
}

void InjectPointerUp(Point screen) {
    WindowId target;
    intptr_t lp;
    {
        std::lock_guard<std::mutex> lock(M().lock);
        Manager& m = M();
        // The release goes where the press went, wherever the pointer is now; the hit test serves
        // only a release without a press.
        target = m.capture ? m.capture : (m.pressed ? m.pressTarget : HitTest(screen));
        m.pressed = false;
        m.pressTarget = 0;
        lp = ClientPoint(target, screen);
    }
    if (target) PostInput(target, kMsgLButtonUp, 0, lp);
}

// Keys go to the foreground window among those kept here, as a down and up pair. Each is posted
// separately, so a window disabled in between gets only the first.
void InjectKey(uint32_t virtualKey) {
    WindowId target;
    {
        std::lock_guard<std::mutex> lock(M().lock);
        target = M().foreground;
    }
    if (!target) return;
    PostInput(target, kMsgKeyDown, virtualKey, 1);
    PostInput(target, kMsgKeyUp, virtualKey, static_cast<intptr_t>(0xC0000001u));
}

// ---- Display -------------------------------------------------------------------------------

int ShowStandardMessageBox(StringView text, StringView caption, unsigned type) {
    if (IDisplay* d = g_display.load()) return d->StandardMessageBox(text, caption, type);
    // Without a display there is nobody to ask, so an answer is chosen from the low four bits:
    // 0x24 gives 4 and so kIdYes, 0x10 gives 0 and so kIdOk.
    return (type & 0xF) == 3 || (type & 0xF) == 4 ? kIdYes : kIdOk;
}

void SetDisplay(IDisplay* display) {
    g_display.store(display);
    // Sleeping threads wake to work out their wait with the new display's clock and idle step.
    WakeAllQueues();
}

void WakeAllQueues() {
    // The queues are gathered under the manager lock and poked after its release, since Poke takes
    // each queue's own lock.
    std::vector<std::shared_ptr<ThreadQueue>> queues;
    {
        std::lock_guard<std::mutex> lock(M().lock);
        for (auto& [id, weak] : M().queues)
            if (auto q = weak.lock()) queues.push_back(q);
    }
    for (auto& q : queues) Poke(*q);
}

}  // namespace platform
