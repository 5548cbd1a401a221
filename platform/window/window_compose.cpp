// Paint and surfaces: invalidation, BeginPaint/EndPaint, and the composed screen.
#include "platform/window/window.h"

#include <unistd.h>

#include <algorithm>

#include "platform/base/screen.h"
#include "platform/window/window_internal.h"

namespace platform {

using namespace window_internal;

// ---- Paint and surfaces --------------------------------------------------------------------

void WindowSurface::MarkDirty() {
    m_dirty = true;
    ++m_serial;
    ScreenChangedNow();
}

std::shared_ptr<WindowSurface> GetWindowSurface(WindowId window) {
    // FindLocked is called with the lock free, unlike Find, which the functions here call only
    // while holding M().lock.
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
        // A shared_ptr of its own keeps the queue alive, so it can be poked after the lock is
        // released even if the window goes in between.
        q = r->queue;
    }
    Poke(*q);
    return true;
}

bool ValidateRect(WindowId window, const Rect* rect) {
    std::lock_guard<std::mutex> lock(M().lock);
    auto r = Find(window);
    if (!r) return false;
    // A partial validation keeps the bounding box of what is left (the whole box when the
    // rectangle does not cover it).
    if (!rect || (rect->left <= r->invalid.left && rect->top <= r->invalid.top && rect->right >= r->invalid.right &&
                  rect->bottom >= r->invalid.bottom)) {
        // An empty box means nothing is left to paint; UpdateWindow then sends no paint message
        // and GetUpdateRect returns false.
        r->invalid = Rect{};
        r->erase = false;
    }
    return true;
}

bool GetUpdateRect(WindowId window, Rect& rect) {
    auto r = FindLocked(window);
    if (!r) return false;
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
    // Sent with the lock released, because a paint handler that calls BeginPaint takes the same
    // non-recursive mutex.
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
        // The area is taken and cleared before any drawing, so an invalidation that arrives during
        // the paint is kept for the next one.
        r->invalid = Rect{};
        r->erase = false;
    }
    // The erase message goes out only when an erase was due. paint.erase ends up true only if the
    // handler returned 0, which leaves the background to the painter.
    paint.erase = erase && CallWindow(window, kMsgEraseBackground, 0, 0) == 0;
    return true;
}

void EndPaint(WindowId, PaintInfo& paint) {
    if (paint.surface) paint.surface->MarkDirty();
}

Surface ComposeScreen() {
    ScreenSize size = GetScreenSize();
    struct Layer {
        Rect rect;
        std::shared_ptr<WindowSurface> surface;
    };
    std::vector<Layer> layers;
    {
        std::lock_guard<std::mutex> lock(M().lock);
        // Layers run from the bottom window to the top one. The copied pointers keep each picture
        // alive once the window lock is released.
        for (auto& r : ComposeOrder())
            if (r->visible && !r->rect.IsEmpty()) layers.push_back({r->rect, r->surface});
    }
    const Rect bounds{0, 0, size.width, size.height};
    auto visibleOf = [&](const Layer& l, const Surface& px) {
        // The picture can differ in size from its window, so the part to copy is clipped to the
        // window, the screen and the picture.
        return IntersectRects(IntersectRects(l.rect, bounds),
                              Rect{l.rect.left, l.rect.top, l.rect.left + px.width, l.rect.top + px.height});
    };
    // The highest window whose picture is exactly the screen, at the origin, hides every
    // window below it: the screen starts as one copy of it (no clearing, no rows).
    Surface screen;
    size_t first = 0;
    for (size_t i = layers.size(); i-- > 0;) {
        const Layer& l = layers[i];
        std::lock_guard<std::mutex> lock(l.surface->Mutex());
        const Surface& px = l.surface->Pixels();
        if (l.rect.left == 0 && l.rect.top == 0 && px.width == size.width && px.height == size.height &&
            !px.Empty() && visibleOf(l, px) == bounds) {
            screen = px;
            first = i + 1;
            break;
        }
    }
    // A match at index i sets first to i + 1, so 0 means that no window covered the screen.
    if (first == 0) screen = Surface(size.width, size.height);
    for (size_t i = first; i < layers.size(); ++i) {
        const Layer& l = layers[i];
        std::lock_guard<std::mutex> lock(l.surface->Mutex());
        const Surface& px = l.surface->Pixels();
        const Rect visible = visibleOf(l, px);
        // On an 800x600 screen, a 200x100 picture in a window of that size at (-50, 20) has the
        // visible part 0..150 by 20..120. Screen row 20 then takes 150 pixels from picture row 0,
        // starting at column 50.
        for (int y = visible.top; y < visible.bottom; ++y)
            std::copy_n(px.Row(y - l.rect.top) + (visible.left - l.rect.left), visible.Width(),
                        screen.Row(y) + visible.left);
    }
    return screen;
}

uint64_t ScreenSerial() { return g_screenSerial.load(); }


}  // namespace platform
