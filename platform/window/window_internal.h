// The window system's shared state: the thread queues, the window records and the manager
// that holds them, with the helpers each part of the window system uses. Internal to
// platform/window/.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "platform/window/window.h"

namespace platform::window_internal {

struct ThreadQueue;

// A message sent from another thread, answered by the owner thread.
struct SentItem {
    WindowId window = 0;
    uint32_t message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
    intptr_t result = 0;
    bool done = false;  // under replyTo->lock
    std::shared_ptr<ThreadQueue> replyTo;
};

struct TimerRec {
    WindowId window;
    uintptr_t id;
    uint32_t period;
    uint32_t due;
    TimerProc proc;
};

struct ThreadQueue {
    ThreadQueueId id = 0;
    std::mutex lock;
    std::condition_variable wake;
    std::deque<Message> posted;
    std::deque<Message> input;
    std::deque<std::shared_ptr<SentItem>> sent;
    std::vector<TimerRec> timers;
    bool poked = false;  // something else changed (paint, timers, display)
    bool alive = true;
};

struct WindowRec {
    WindowId id = 0;
    std::shared_ptr<ThreadQueue> queue;
    WindowHandler* handler = nullptr;
    PostObserver observer;
    String className;
    String title;
    Rect rect;
    WindowId owner = 0;
    bool visible = false;  // changed through SetVisibleLocked
    uint32_t visibleSince = 0;  // TimerClock tick of the last change to visible
    bool onScreen = false;  // the display has shown a frame since (NoteWindowShown)
    uint32_t onScreenSince = 0;
    bool enabled = true;
    bool topmost = false;
    bool destroying = false;
    Rect invalid;  // client coordinates
    bool erase = false;
    std::shared_ptr<WindowSurface> surface = std::make_shared<WindowSurface>();
};

struct Manager {
    std::mutex lock;
    std::map<WindowId, std::shared_ptr<WindowRec>> windows;
    std::vector<WindowId> z;  // bottom to top; the topmost band is composed above the rest
    WindowId foreground = 0;
    WindowId capture = 0;
    WindowId pressTarget = 0;
    bool pressed = false;
    std::map<ThreadQueueId, std::weak_ptr<ThreadQueue>> queues;
    std::map<String, uint32_t> registered;
    std::set<uint32_t> acceptedFromOthers;  // numbers other programs may post
    WindowId nextWindow = 0x10;
    ThreadQueueId nextQueue = 1;
};

// Never freed: thread-exit clean-up of late threads may still reach it.
Manager& M();

extern std::atomic<IDisplay*> g_display;
extern std::atomic<uintptr_t> g_nextThreadTimer;
extern std::atomic<uint64_t> g_screenSerial;
extern std::atomic<uint64_t> g_userActivations;

void ScreenChangedNow();
void Poke(ThreadQueue& q);
void AnswerPendingSends(ThreadQueue& q);
void DestroyThreadWindows(ThreadQueueId thread);

// The calling thread's queue, made and registered with the manager on first use.
ThreadQueue& Current();
std::shared_ptr<ThreadQueue> CurrentShared();
bool HasCurrentQueue();

std::shared_ptr<WindowRec> Find(WindowId w);  // caller holds M().lock
std::shared_ptr<WindowRec> FindLocked(WindowId w);
bool IsForeign(WindowId w);
bool OnCurrentThread(const WindowRec& r);
bool Matches(const Message& m, WindowId window, uint32_t first, uint32_t last);
bool InRange(uint32_t message, uint32_t first, uint32_t last);
bool IsDue(uint32_t now, uint32_t due);

// The compose order: the normal band bottom to top, then the topmost band. Caller holds the lock.
std::vector<std::shared_ptr<WindowRec>> ComposeOrder();
void BringToTop(WindowId w);  // within its band; caller holds the lock
// Another window to take the foreground when `gone` leaves it: its owner when visible, else
// the top visible window. Caller holds the lock.
WindowId NextForeground(WindowId gone);
WindowId HitTest(Point p);  // caller holds the lock
void InvalidateLocked(WindowRec& r, const Rect* rect, bool erase);
void SetVisibleLocked(WindowRec& r, bool visible);  // caller holds the lock
void ResizeSurface(WindowRec& r);
intptr_t CallWindow(WindowId w, uint32_t message, uintptr_t wParam, intptr_t lParam);

using PaintSkip = std::vector<WindowId>;
using TimerSkip = std::vector<std::pair<WindowId, uintptr_t>>;

// One step of the framework's order. The skip lists (PumpMessages) let each invalid window
// and each due timer come once.
bool TakeNext(ThreadQueue& q, Message& out, WindowId window, uint32_t first, uint32_t last, bool remove,
              PaintSkip* painted = nullptr, TimerSkip* fired = nullptr);
uint32_t NextTimerDueIn(ThreadQueue& q, WindowId window);  // caller holds q.lock
void PostTo(ThreadQueue& q, Message m, bool input);
void KillWindowTimers(WindowRec& r);
void PostInput(WindowId target, uint32_t message, uintptr_t wParam, intptr_t lParam);
intptr_t ClientPoint(WindowId w, Point screen);  // caller holds the lock

}  // namespace platform::window_internal
