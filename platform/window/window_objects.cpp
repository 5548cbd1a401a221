// Windows: creation and destruction, show and move, the z-order with its topmost band, foreground, finding windows, capture and registered messages.
#include "platform/window/window.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "platform/base/screen.h"
#include "platform/window/window_internal.h"

namespace platform {

using namespace window_internal;

// ---- Geometry ------------------------------------------------------------------------------

Rect IntersectRects(const Rect& a, const Rect& b) {
    Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    // Rectangles that don't meet give crossed edges, e.g. x ranges 0..10 and 20..30 give left 20
    // and right 10; these become the plain Rect{}.
    return r.IsEmpty() ? Rect{} : r;
}

// Right and bottom edges are outside: a window from 0 to 10 contains 9 but not 10, so windows side
// by side share no point.
bool PointInRect(const Rect& rect, int x, int y) {
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

Rect UnionRects(const Rect& a, const Rect& b) {
    // An empty rectangle must not add its corner: Rect{} joined with {50,50,60,60} would otherwise
    // stretch to {0,0,60,60}.
    if (a.IsEmpty()) return b.IsEmpty() ? Rect{} : b;
    if (b.IsEmpty()) return a;
    return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

// ---- Window objects ------------------------------------------------------------------------

intptr_t WindowHandler::WindowProc(WindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return DefWindowProc(window, message, wParam, lParam);
}

bool WindowHandler::PreTranslateMessage(Message&) { return false; }

// The fallback for messages a handler leaves alone. A handler that wants to survive kMsgClose must
// not pass it on, because here it destroys the window.
intptr_t DefWindowProc(WindowId window, uint32_t message, uintptr_t, intptr_t) {
    switch (message) {
    case kMsgClose:
        DestroyWindow(window);
        return 0;
    case kMsgPaint: {
        // Begins and ends a paint without drawing, so the paint cycle completes for a handler that
        // has nothing to draw.
        PaintInfo paint;
        BeginPaint(window, paint);
        EndPaint(window, paint);
        return 0;
    }
    default:
        return 0;
    }
}

// Builds the record under the manager's lock, then sizes the surface and sends kMsgCreate with the
// lock released, so the handler can call back into the window functions. The window belongs to the
// calling thread's queue. An unknown owner gives 0, and no window is made.
WindowId CreateWindow(const WindowParams& params, WindowHandler* handler) {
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
        SetVisibleLocked(*r, params.visible);
        r->enabled = !params.disabled;
        r->topmost = params.topmost;
        // The whole client area starts out invalid, so the first paint covers all of it.
        r->invalid = Rect{0, 0, r->rect.Width(), r->rect.Height()};
        r->erase = true;
        // Registered before kMsgCreate is sent, so the handler can already look its window up by
        // id.
        M().windows[r->id] = r;
        M().z.push_back(r->id);
    }
    ResizeSurface(*r);
    CallWindow(r->id, kMsgCreate, 0, 0);
    if (r->visible) ScreenChangedNow();
    return r->id;
}

// Tears a window down in a fixed order: owned windows, visibility and input state, timers,
// kMsgDestroy, and last the record. For a window of another thread it only queues the work there,
// and the result then tells about the queuing, not the destruction.
bool DestroyWindow(WindowId window) {
    auto r = FindLocked(window);
    if (!r) return false;
    if (!OnCurrentThread(*r)) return PostThreadTask(r->queue->id, [window] { DestroyWindow(window); });
    std::vector<WindowId> owned;
    {
        std::lock_guard<std::mutex> lock(M().lock);
        // A second call, for instance from the handler during kMsgDestroy, stops here instead of
        // tearing the window down twice.
        if (r->destroying) return false;
        r->destroying = true;
        // Only collected here: DestroyWindow takes M().lock itself and changes the map this loop
        // walks, so the calls must wait until the lock is released.
        for (auto& [id, o] : M().windows)
            if (o->owner == window) owned.push_back(id);
    }
    for (WindowId o : owned) DestroyWindow(o);
    bool wasVisible;
    {
        std::lock_guard<std::mutex> lock(M().lock);
        Manager& m = M();
        // Remembered before hiding, because the screen needs a new frame at the end only if the
        // window was visible.
        wasVisible = r->visible;
        // Hidden before NextForeground runs, which looks for a visible window to take over.
        SetVisibleLocked(*r, false);
        if (m.foreground == window) m.foreground = NextForeground(window);
        if (m.capture == window) m.capture = 0;
        if (m.pressTarget == window) m.pressTarget = 0;
    }
    KillWindowTimers(*r);
    // The record is still in the map, so the handler can query its window while it handles this
    // message.
    CallWindow(window, kMsgDestroy, 0, 0);
    {
        std::lock_guard<std::mutex> lock(M().lock);
        M().windows.erase(window);
        std::erase(M().z, window);
    }
    if (wasVisible) ScreenChangedNow();
    return true;
}

// An own window counts as existing until its record is erased, so this is still true during
// kMsgDestroy. For another program's window the display answers, and without a display the answer
// is false.
bool IsWindow(WindowId window) {
    if (IsForeign(window)) {
        IDisplay* d = g_display.load();
        return d && d->ForeignWindowExists(window);
    }
    return FindLocked(window) != nullptr;
}

WindowHandler* GetWindowHandler(WindowId window) {
    auto r = FindLocked(window);
    return r ? r->handler : nullptr;
}

// Cuts the link to the handler but keeps the window; GetWindowHandler returns nullptr from then
// on.
void DetachWindowHandler(WindowId window) {
    std::lock_guard<std::mutex> lock(M().lock);
    if (auto r = Find(window)) r->handler = nullptr;
}

// Returns whether the window was visible before, not whether the call worked; an unknown window
// also gives false.
bool ShowWindow(WindowId window, int command) {
    if (IsForeign(window)) {
        IDisplay* d = g_display.load();
        if (!d) return false;
        const bool was = d->ForeignWindowVisible(window);
        d->ForeignShow(window, command);
        return was;
    }
    bool was;
    bool activated = false;
    std::shared_ptr<ThreadQueue> q;
    {
        std::lock_guard<std::mutex> lock(M().lock);
        auto r = Find(window);
        if (!r) return false;
        was = r->visible;
        q = r->queue;
        Manager& m = M();
        if (command == kShowHide) {
            SetVisibleLocked(*r, false);
            if (m.foreground == window) m.foreground = NextForeground(window);
            if (m.capture == window) m.capture = 0;
        } else {
            SetVisibleLocked(*r, true);
            // A window that was already visible keeps its content; only one coming out of hiding
            // is repainted in full.
            if (!was) InvalidateLocked(*r, nullptr, true);
            // Other showing commands make the window visible but leave the foreground and the
            // z-order as they are.
            if (command == kShow || command == kShowNormal) {
                m.foreground = window;
                BringToTop(window);
                activated = true;
            }
        }
    }
    Poke(*q);
    ScreenChangedNow();
    if (activated)
        if (IDisplay* d = g_display.load()) d->OwnActivated(window);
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

// Gives the time since the window appeared. When the display reports shown frames, time counts
// from the first such frame, and until then the result is false; otherwise it counts from the
// change to visible. ms is left untouched on false.
bool WindowShownFor(WindowId window, uint32_t& ms) {
    IDisplay* d = g_display.load();
    const bool told = d && d->TellsWindowsShown();
    std::lock_guard<std::mutex> lock(M().lock);
    auto r = Find(window);
    if (!r || !r->visible || (told && !r->onScreen)) return false;
    ms = TickElapsed(TimerClock().Tick(), told ? r->onScreenSince : r->visibleSince);
    return true;
}

void NoteWindowShown(WindowId window) {
    std::lock_guard<std::mutex> lock(M().lock);
    auto r = Find(window);
    // Only the first frame sets the time; later frames must not restart the count that
    // WindowShownFor reports.
    if (!r || !r->visible || r->onScreen) return;
    r->onScreen = true;
    r->onScreenSince = TimerClock().Tick();
}

// Returns whether the window was disabled before, so false means either that it was enabled or
// that it doesn't exist.
bool EnableWindow(WindowId window, bool enable) {
    std::lock_guard<std::mutex> lock(M().lock);
    auto r = Find(window);
    if (!r) return false;
    bool wasDisabled = !r->enabled;
    r->enabled = enable;
    if (!enable && M().capture == window) M().capture = 0;
    return wasDisabled;
}

bool IsWindowEnabled(WindowId window) {
    auto r = FindLocked(window);
    return r && r->enabled;
}

bool MoveWindow(WindowId window, int x, int y, int width, int height, bool repaint) {
    // Keeps the z-order and the foreground, whatever the move does to the rectangle.
    if (!SetWindowPos(window, 0, x, y, width, height, kSwpNoZOrder | kSwpNoActivate)) return false;
    if (repaint) InvalidateRect(window, nullptr, true);
    return true;
}

// Applies position, size, z-order and visibility in one step under the lock, each part skipped by
// its flag. The surface, the owner thread and the screen follow after the lock is released.
bool SetWindowPos(WindowId window, WindowId insertAfter, int x, int y, int width, int height, uint32_t flags) {
    std::shared_ptr<WindowRec> r;
    bool resized = false;
    {
        std::lock_guard<std::mutex> lock(M().lock);
        Manager& m = M();
        r = Find(window);
        if (!r) return false;
        Rect old = r->rect;
        if (!(flags & kSwpNoMove)) {
            // Moving keeps the size: {10,10,110,60} moved to 30,40 becomes {30,40,130,90}, so
            // resized stays false and the surface is kept.
            r->rect.right = x + old.Width();
            r->rect.bottom = y + old.Height();
            r->rect.left = x;
            r->rect.top = y;
        }
        if (!(flags & kSwpNoSize)) {
            // Measured from the new left edge, so the move must come first. A negative width or
            // height counts as 0.
            r->rect.right = r->rect.left + std::max(0, width);
            r->rect.bottom = r->rect.top + std::max(0, height);
        }
        resized = r->rect.Width() != old.Width() || r->rect.Height() != old.Height();
        if (resized) InvalidateLocked(*r, nullptr, true);
        if (!(flags & kSwpNoZOrder)) {
            if (insertAfter == kInsertTopmost) {
                // The flag is set before BringToTop, which raises a window only within its own
                // band.
                r->topmost = true;
                BringToTop(window);
            } else if (insertAfter == kInsertNoTopmost) {
                r->topmost = false;
                BringToTop(window);
            } else if (insertAfter == kInsertTop) {
                BringToTop(window);
            } else if (insertAfter == kInsertBottom) {
                // z runs bottom to top, so its front is the lowest place. The topmost flag stays,
                // and a topmost window is still composed above the normal ones.
                std::erase(m.z, window);
                m.z.insert(m.z.begin(), window);
            } else if (insertAfter != window && Find(insertAfter)) {
                // Directly below insertAfter.
                std::erase(m.z, window);
                // Inserting before insertAfter puts the window below it: with z 1,2,3, placing 3
                // after 2 gives 1,3,2. The position is looked up after the erase, which would have
                // invalidated it.
                m.z.insert(std::find(m.z.begin(), m.z.end(), insertAfter), window);
            }
        }
        if (flags & kSwpShowWindow) {
            if (!r->visible) InvalidateLocked(*r, nullptr, true);
            SetVisibleLocked(*r, true);
            if (!(flags & kSwpNoActivate)) {
                m.foreground = window;
                BringToTop(window);
            }
        } else if (flags & kSwpHideWindow) {
            SetVisibleLocked(*r, false);
            if (m.foreground == window) m.foreground = NextForeground(window);
        }
    }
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
    // Windows have no frame here: the client area is the whole window, moved to origin 0,0.
    rect = Rect{0, 0, r->rect.Width(), r->rect.Height()};
    return true;
}

bool IsTopmost(WindowId window) {
    auto r = FindLocked(window);
    return r && r->topmost;
}

WindowId GetOwner(WindowId window) {
    if (IsForeign(window)) {
        IDisplay* d = g_display.load();
        return d ? d->ForeignOwner(window) : 0;
    }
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
    // The title is copied under the lock, because SetWindowText may replace it from another
    // thread.
    std::lock_guard<std::mutex> lock(M().lock);
    auto r = Find(window);
    return r ? r->title : String();
}

String GetClassName(WindowId window) {
    std::lock_guard<std::mutex> lock(M().lock);
    auto r = Find(window);
    return r ? r->className : String();
}

// For another program's window the thread is 0 and only the process id is filled in. For other ids
// the process id is this process, even when the window is not found.
ThreadQueueId GetWindowThread(WindowId window, uint32_t* processId) {
    if (IsForeign(window)) {
        IDisplay* d = g_display.load();
        if (processId) *processId = d ? d->ForeignProcessId(window) : 0;
        return 0;
    }
    if (processId) *processId = static_cast<uint32_t>(getpid());
    auto r = FindLocked(window);
    return r ? r->queue->id : 0;
}

// Works on own and other programs' windows. Unlike ShowWindow it doesn't make a hidden window
// visible.
bool SetForegroundWindow(WindowId window) {
    if (IsForeign(window)) {
        IDisplay* d = g_display.load();
        if (!d || !d->ForeignSetForeground(window)) return false;
        std::lock_guard<std::mutex> lock(M().lock);
        // Zero means that no own window has the foreground, which makes GetForegroundWindow ask
        // the display.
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
    if (IDisplay* d = g_display.load()) d->OwnActivated(window);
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
    WindowId own;
    {
        std::lock_guard<std::mutex> lock(M().lock);
        own = HitTest(screen);
    }
    // Other programs' windows may cover ours, so the display gets our hit and has the last word.
    IDisplay* d = g_display.load();
    return d ? d->ScreenWindowFromPoint(screen, own) : own;
}

// A null class name or title matches everything. Own windows are searched first, from the top
// down, and the display is asked only when none fits.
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

void EnumWindows(const std::function<bool(WindowId)>& callback) {
    std::vector<WindowId> ids = WindowsInZOrder();
    // Walks a copy from the top down without the lock, so the callback may create or destroy
    // windows; IsWindow skips those that have gone meanwhile.
    for (auto it = ids.rbegin(); it != ids.rend(); ++it)
        if (IsWindow(*it) && !callback(*it)) return;
}

void EnumOtherProgramWindows(const std::function<bool(WindowId)>& callback) {
    IDisplay* d = g_display.load();
    if (!d) return;
    d->EnumForeignWindows([&](WindowId w, uint32_t) { return callback(w); });
}

WindowId OtherProgramWindowOnTop() {
    IDisplay* d = g_display.load();
    return d ? d->ForeignTopWindow() : 0;
}

void NoteForeignForeground() {
    std::lock_guard<std::mutex> lock(M().lock);
    M().foreground = 0;
}

// Records a foreground change that has already happened, so it neither raises the window nor calls
// OwnActivated. Hidden, dying or unknown windows are ignored.
void NoteOwnForeground(WindowId window, bool byUser) {
    std::lock_guard<std::mutex> lock(M().lock);
    auto r = Find(window);
    if (!r || !r->visible || r->destroying) return;
    M().foreground = window;
    if (byUser) ++g_userActivations;
}

uint64_t UserActivations() { return g_userActivations.load(); }

Surface CaptureScreen(const Rect& area) {
    Surface shot(std::max(0, area.Width()), std::max(0, area.Height()));
    if (IDisplay* d = g_display.load())
        if (d->CaptureScreen(area, shot)) return shot;
    const Surface screen = ComposeScreen();
    // The parts of the area outside the screen are not copied. For an area starting at x = -10,
    // screen column 0 lands in column 10 of the result.
    const Rect part = IntersectRects(area, Rect{0, 0, screen.width, screen.height});
    for (int y = part.top; y < part.bottom; ++y)
        std::copy_n(screen.Row(y) + part.left, part.Width(), shot.Row(y - area.top) + (part.left - area.left));
    return shot;
}

std::vector<WindowId> WindowsInZOrder() {
    std::lock_guard<std::mutex> lock(M().lock);
    std::vector<WindowId> ids;
    for (auto& r : ComposeOrder()) ids.push_back(r->id);
    return ids;
}

// Returns the previous capture. An id that names no own window, 0 included, leaves the capture as
// it is; ReleaseCapture clears it.
WindowId SetCapture(WindowId window) {
    std::lock_guard<std::mutex> lock(M().lock);
    WindowId old = M().capture;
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

// Gives the same number for the same name for the life of the process, or 0 for an empty name or
// when the range is used up.
uint32_t RegisterWindowMessage(StringView name) {
    if (name.empty()) return 0;
    {
        std::lock_guard<std::mutex> lock(M().lock);
        auto it = M().registered.find(String(name));
        if (it != M().registered.end()) return it->second;
    }
    // Programs on one display agree on the number through the display (an atom per name).
    IDisplay* d = g_display.load();
    uint32_t shared = d ? d->SharedMessageNumber(name) : 0;
    // A number outside the registered range counts as no answer, and a local one is chosen below.
    if (shared < kMsgRegisteredFirst || shared > 0xFFFF) shared = 0;
    std::lock_guard<std::mutex> lock(M().lock);
    auto& reg = M().registered;
    // Looked up again because the lock was released while the display was asked, and another
    // thread may have registered the name.
    auto it = reg.find(String(name));
    if (it != reg.end()) return it->second;
    auto used = [&](uint32_t n) {
        for (auto& [k, v] : reg)
            if (v == n) return true;
        return false;
    };
    uint32_t number = shared;
    if (number == 0 || used(number)) {
        // A local number above every shared one, so the two kinds never meet.
        number = 0xFFFF;
        while (number >= kMsgRegisteredFirst && used(number)) --number;
        // Every number down to kMsgRegisteredFirst is taken, so registration fails rather than
        // reuse one.
        if (number < kMsgRegisteredFirst) return 0;
    }
    reg[String(name)] = number;
    return number;
}

void AcceptFromOtherPrograms(uint32_t message) {
    if (message == 0) return;
    std::lock_guard<std::mutex> lock(M().lock);
    M().acceptedFromOthers.insert(message);
}

// Numbers below kMsgRegisteredFirst must have been announced through AcceptFromOtherPrograms;
// those from there up also pass when this process registered them.
bool AcceptedFromOtherPrograms(uint32_t message) {
    if (message == 0 || message > 0xFFFF) return false;
    std::lock_guard<std::mutex> lock(M().lock);
    if (M().acceptedFromOthers.count(message)) return true;
    if (message < kMsgRegisteredFirst) return false;
    for (auto& [name, number] : M().registered)
        if (number == message) return true;
    return false;
}

namespace {

// A process of this user (the sender's process id must name one).
bool SameUserProcess(long pid) {
    if (pid <= 0 || pid > 0x3FFFFFFF) return false;
    struct stat st{};
    // The directory under /proc belongs to the process's user, and stat fails when no such process
    // exists.
    const std::string path = "/proc/" + std::to_string(pid);
    return ::stat(path.c_str(), &st) == 0 && st.st_uid == ::getuid();
}

}  // namespace

// Fields are, in order, message number, wParam, lParam, user id and process id of the sender. out
// is written only after every check has passed.
bool DecodeForeignMessage(const long (&fields)[5], ForeignMessage& out) {
    // Checked before the narrowing cast, which would otherwise turn 0x100000010 into 0x10.
    if (fields[0] <= 0 || fields[0] > 0xFFFF) return false;
    const uint32_t message = static_cast<uint32_t>(fields[0]);
    // Negative values are refused first, since the unsigned conversion would make them large ids.
    if (fields[3] < 0 || static_cast<unsigned long>(fields[3]) != static_cast<unsigned long>(::getuid())) return false;
    if (!AcceptedFromOtherPrograms(message) || !SameUserProcess(fields[4])) return false;
    out.message = message;
    out.wParam = static_cast<uintptr_t>(fields[1]);
    out.lParam = static_cast<intptr_t>(fields[2]);
    return true;
}

}  // namespace platform
