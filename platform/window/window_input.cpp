// Input injection (pointer and keys) and the display backend hook.
#include "platform/window/window.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "platform/base/screen.h"
#include "platform/window/standard_box.h"
#include "platform/window/window_internal.h"

namespace platform {

using namespace window_internal;

// ---- Input ---------------------------------------------------------------------------------

void InjectPointerDown(Point screen) {
    WindowId target;
    intptr_t lp;
    {
        std::lock_guard<std::mutex> lock(M().lock);
        Manager& m = M();
        // A capture takes the press wherever it lands; otherwise the window under the point gets
        // it.
        target = m.capture ? m.capture : HitTest(screen);
        // Recorded even when no window was hit: without a capture, a drag from the empty desktop
        // onto a window then sends that window neither moves nor the release.
        m.pressed = true;
        m.pressTarget = target;
        lp = ClientPoint(target, screen);
        if (auto r = Find(target); r && !r->topmost) ++g_userActivations;
    }
    if (target) PostInput(target, kMsgLButtonDown, kMkLButton, lp);
}

// With neither a capture nor a press the target is 0 and the move is dropped, so windows get no
// hover moves.
void InjectPointerMove(Point screen) {
    WindowId target;
    intptr_t lp;
    bool pressed;
    {
        std::lock_guard<std::mutex> lock(M().lock);
        Manager& m = M();
        pressed = m.pressed;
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
        // Chosen before the reset below, so the release reaches the window that took the press
        // even when the pointer has left it.
        target = m.capture ? m.capture : (m.pressed ? m.pressTarget : HitTest(screen));
        m.pressed = false;
        m.pressTarget = 0;
        lp = ClientPoint(target, screen);
    }
    if (target) PostInput(target, kMsgLButtonUp, 0, lp);
}

void InjectKey(uint32_t virtualKey) {
    WindowId target;
    {
        std::lock_guard<std::mutex> lock(M().lock);
        // Read once, so key down and key up go to the same window even if the foreground changes
        // between them.
        target = M().foreground;
        if (auto r = Find(target); r && !r->topmost) ++g_userActivations;
    }
    if (!target) return;
    PostInput(target, kMsgKeyDown, virtualKey, 1);
    PostInput(target, kMsgKeyUp, virtualKey, static_cast<intptr_t>(0xC0000001u));
}

namespace {

std::atomic<int> g_cursorCount{0};

}  // namespace

// Calls nest: the count starts at 0 (shown), two hides take it to -2, and it takes two shows to
// bring the cursor back.
int ShowCursor(bool show) {
    const int count = show ? ++g_cursorCount : --g_cursorCount;
    if (IDisplay* d = g_display.load()) d->ScreenChanged();
    return count;
}

bool IsCursorShown() { return g_cursorCount.load() >= 0; }

// ---- Display -------------------------------------------------------------------------------

int ShowStandardMessageBox(StringView text, StringView caption, unsigned type) {
    if (StandardMessageBoxesEnded()) return StandardBoxWayOut(type);
    if (IDisplay* d = g_display.load()) return d->StandardMessageBox(text, caption, type);
    // With no display, the low four bits of type pick the answer: 0x24 gives 4, hence kIdYes.
    return (type & 0xF) == 3 || (type & 0xF) == 4 ? kIdYes : kIdOk;
}

void SetDisplay(IDisplay* display) {
    // Stored before the wake-up, so threads that wake find the new display.
    g_display.store(display);
    WakeAllQueues();
}

void WakeAllQueues() {
    // Strong references keep each queue alive after M().lock is released, when Poke runs.
    std::vector<std::shared_ptr<ThreadQueue>> queues;
    {
        std::lock_guard<std::mutex> lock(M().lock);
        for (auto& [id, weak] : M().queues)
            if (auto q = weak.lock()) queues.push_back(q);
    }
    for (auto& q : queues) Poke(*q);
}


}  // namespace platform
