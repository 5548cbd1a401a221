// Bitmaps and DCs: selection, state, fills, lines and single pixels.
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/gfx/gfx.h"
#include "platform/gfx/gfx_font.h"
#include "platform/gfx/gfx_internal.h"
#include "platform/image/image_internal.h"

namespace platform {

using gfx_detail::FromSize;
using gfx_detail::Intersect;

namespace {
// Guards the font-to-DC selection lists, which DCs of several threads may share.
std::mutex g_fontSelection;
}  // namespace

// --- Bitmap ---------------------------------------------------------------------------

Bitmap::~Bitmap() {
    // A DC can outlive the bitmap selected into it. Clearing its pointer makes Target() return
    // null instead of a freed bitmap.
    if (m_selectedInto) m_selectedInto->m_bitmap = nullptr;
}

// A refused size leaves the current surface as it was. On success the old surface is freed even
// while the bitmap is selected, which works because Target() reads m_surface afresh on each call.
bool Bitmap::Create(int width, int height) {
    if (!image_detail::SizeAllowed(width, height)) return false;
    m_surface = std::make_unique<Surface>(width, height);
    return true;
}

// The bitmap stays selected in its DC. Drawing there finds no target until Create() makes a new
// surface.
void Bitmap::Delete() { m_surface.reset(); }

// --- Scope ----------------------------------------------------------------------------

Dc::Scope::Scope(Dc& dc, const Dc* src) : m_dc(dc) {
    std::mutex* a = dc.m_lock;
    std::mutex* b = src ? src->m_lock : nullptr;
    // Two DCs may share one mutex. Locking a std::mutex twice in the same thread is undefined, so
    // the second is dropped.
    if (b == a) b = nullptr;
    if (a && b) {
        m_first = std::unique_lock<std::mutex>(*a, std::defer_lock);
        m_second = std::unique_lock<std::mutex>(*b, std::defer_lock);
        // std::lock takes both without deadlock, even when another thread copies between the same
        // two DCs in the opposite direction.
        std::lock(m_first, m_second);
    } else if (a || b) {
        m_first = std::unique_lock<std::mutex>(a ? *a : *b);
    }
    // Targets are read only once the locks are held. Empty surfaces become null, so callers need
    // just one test.
    target = dc.Target();
    if (src) source = src->Target();
    if (target && target->Empty()) target = nullptr;
    if (source && source->Empty()) source = nullptr;
}

// Both mutexes are released before the callback, so m_dirty may draw on this DC again without
// locking a mutex its own thread holds.
Dc::Scope::~Scope() {
    if (m_second.owns_lock()) m_second.unlock();
    if (m_first.owns_lock()) m_first.unlock();
    if (!m_touched.IsEmpty() && m_dc.m_dirty) m_dc.m_dirty(m_touched);
}

// Grows one bounding box over everything drawn in the scope: {0,0,10,10} and then {20,5,30,8} give
// {0,0,30,10}. Parts outside the target are cut off first.
void Dc::Scope::Touch(const Rect& area) {
    const Rect r = Intersect(area, Bounds());
    if (r.IsEmpty()) return;
    // The first area is taken as it is, since a union with the empty starting rectangle could
    // stretch the box.
    if (m_touched.IsEmpty()) {
        m_touched = r;
        return;
    }
    m_touched = {std::min(m_touched.left, r.left), std::min(m_touched.top, r.top), std::max(m_touched.right, r.right),
                 std::max(m_touched.bottom, r.bottom)};
}

// --- Dc: making, selecting, state -----------------------------------------------------

Dc::Dc() = default;

Dc::Dc(Surface* surface, std::mutex* lock, DirtyCallback dirty)
    : m_external(surface), m_lock(lock), m_dirty(std::move(dirty)) {}

Dc::~Dc() {
    DetachBitmap();
    DetachFont();
}

// Takes no lock itself, so a caller with an m_lock must hold it. An external surface wins over a
// selected bitmap.
Surface* Dc::Target() const {
    if (m_external) return m_external;
    return m_bitmap ? m_bitmap->m_surface.get() : nullptr;
}

bool Dc::HasTarget() const {
    std::unique_lock<std::mutex> lock;
    if (m_lock) lock = std::unique_lock<std::mutex>(*m_lock);
    const Surface* s = Target();
    return s && !s->Empty();
}

Size Dc::GetTargetSize() const {
    std::unique_lock<std::mutex> lock;
    if (m_lock) lock = std::unique_lock<std::mutex>(*m_lock);
    const Surface* s = Target();
    return s ? Size{s->width, s->height} : Size{};
}

// Clears both ends of the link; the bitmap and its surface live on.
void Dc::DetachBitmap() {
    if (m_bitmap) m_bitmap->m_selectedInto = nullptr;
    m_bitmap = nullptr;
}

// Takes g_fontSelection itself, so it must be called without that lock held.
void Dc::DetachFont() {
    std::lock_guard<std::mutex> lock(g_fontSelection);
    if (m_font) {
        auto& list = m_font->m_selectedInto;
        auto it = std::find(list.begin(), list.end(), this);
        if (it != list.end()) list.erase(it);
    }
    m_font = nullptr;
}

// A bitmap sits in one DC at a time, and selecting it here takes it away from the DC that had it.
// Null just deselects. A DC on an external surface refuses bitmaps and returns null.
Bitmap* Dc::SelectObject(Bitmap* bitmap) {
    if (m_external) return nullptr;
    Bitmap* previous = m_bitmap;
    if (bitmap == previous) return previous;
    DetachBitmap();
    if (bitmap) {
        if (bitmap->m_selectedInto) bitmap->m_selectedInto->m_bitmap = nullptr;
        bitmap->m_selectedInto = this;
        m_bitmap = bitmap;
    }
    return previous;
}

// Unlike a bitmap, a font may be selected into several DCs, so it keeps a list of them.
Font* Dc::SelectObject(Font* font) {
    Font* previous = m_font;
    if (font == previous) return previous;
    DetachFont();
    if (font) {
        std::lock_guard<std::mutex> lock(g_fontSelection);
        font->m_selectedInto.push_back(this);
        m_font = font;
    }
    return previous;
}

void Font::DetachFromAll() {
    std::lock_guard<std::mutex> lock(g_fontSelection);
    // Pointers are cleared directly: DetachFont() would lock g_fontSelection again and erase from
    // the list being walked.
    for (Dc* dc : m_selectedInto) dc->m_font = nullptr;
    m_selectedInto.clear();
}

// Only the low 24 bits are kept. The setters return the previous value.
ColorRef Dc::SetTextColor(ColorRef color) { return std::exchange(m_textColor, color & 0xFFFFFF); }
ColorRef Dc::SetBkColor(ColorRef color) { return std::exchange(m_bkColor, color & 0xFFFFFF); }
int Dc::SetBkMode(int mode) {
    // An unknown mode changes nothing and returns 0.
    if (mode != kTransparent && mode != kOpaque) return 0;
    return std::exchange(m_bkMode, mode);
}
int Dc::SetStretchBltMode(int mode) {
    if (mode < 1 || mode > 4) return 0;
    return std::exchange(m_stretchMode, mode);
}
ColorRef Dc::SetPenColor(ColorRef color) { return std::exchange(m_penColor, color & 0xFFFFFF); }

// fn runs with the DC's lock held, so it must not call methods of this DC that lock it. No area is
// touched here, so m_dirty is not called.
bool Dc::WithSurface(const std::function<void(Surface&)>& fn) {
    Scope scope(*this);
    if (!scope.target) return false;
    fn(*scope.target);
    return true;
}

// --- fills, lines, pixels -------------------------------------------------------------

namespace {

// Does no clipping: r must already lie inside the surface, as both callers ensure with Intersect.
void Fill(Surface& s, const Rect& r, Pixel pixel) {
    for (int y = r.top; y < r.bottom; ++y) std::fill(s.Row(y) + r.left, s.Row(y) + r.right, pixel);
}

}  // namespace

bool Dc::PatBlt(int x, int y, int w, int h, uint32_t rop) {
    if (rop != kBlackness && rop != kWhiteness) return false;
    Scope scope(*this);
    if (!scope.target) return false;
    const Rect r = Intersect(FromSize(x, y, w, h), scope.Bounds());
    // A rectangle wholly outside the target counts as success, with nothing reported dirty.
    if (r.IsEmpty()) return true;
    Fill(*scope.target, r, rop == kWhiteness ? 0xFFFFFF : 0);
    scope.Touch(r);
    return true;
}

void Dc::FillSolidRect(const Rect& rect, ColorRef color) {
    // The colour stays behind as the background colour, even when there is no target or nothing to
    // fill.
    m_bkColor = color & 0xFFFFFF;
    Scope scope(*this);
    if (!scope.target) return;
    const Rect r = Intersect(rect, scope.Bounds());
    if (r.IsEmpty()) return;
    Fill(*scope.target, r, ColorRefToPixel(m_bkColor));
    scope.Touch(r);
}

void Dc::FillSolidRect(int x, int y, int w, int h, ColorRef color) { FillSolidRect(FromSize(x, y, w, h), color); }

void Dc::MoveTo(int x, int y) {
    m_penX = x;
    m_penY = y;
}

void Dc::LineTo(int x, int y) {
    // The pen moves before the target is checked, so a chain of LineTo calls keeps its position
    // without a surface.
    const int x0 = m_penX, y0 = m_penY;
    m_penX = x;
    m_penY = y;
    Scope scope(*this);
    if (!scope.target) return;
    Surface& s = *scope.target;
    const Pixel pixel = ColorRefToPixel(m_penColor);
    // Bresenham from (x0, y0) towards (x, y), the end point left out.
    const int dx = std::abs(x - x0), dy = -std::abs(y - y0);
    const int stepX = x0 < x ? 1 : -1, stepY = y0 < y ? 1 : -1;
    // From (0,0) to (3,1), dx is 3, dy is -1 and err starts at 2. The loop sets (0,0), (1,0) and
    // (2,1), then stops on reaching (3,1).
    int err = dx + dy;
    int px = x0, py = y0;
    while (px != x || py != y) {
        // Clipping is per pixel, so a line that starts outside the surface still follows the same
        // path inside it.
        if (s.Contains(px, py)) s.Row(py)[px] = pixel;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            px += stepX;
        }
        if (e2 <= dx) {
            err += dx;
            py += stepY;
        }
    }
    // Right and bottom are exclusive, hence the + 1. The box also covers the end point, which is
    // not drawn.
    scope.Touch({std::min(x0, x), std::min(y0, y), std::max(x0, x) + 1, std::max(y0, y) + 1});
}

// Locks by hand because Scope needs a non-const Dc.
ColorRef Dc::GetPixel(int x, int y) const {
    std::unique_lock<std::mutex> lock;
    if (m_lock) lock = std::unique_lock<std::mutex>(*m_lock);
    const Surface* s = Target();
    if (!s || !s->Contains(x, y)) return kInvalidColor;
    return PixelToColorRef(s->At(x, y));
}

ColorRef Dc::SetPixel(int x, int y, ColorRef color) {
    Scope scope(*this);
    if (!scope.target || !scope.target->Contains(x, y)) return kInvalidColor;
    scope.target->Row(y)[x] = ColorRefToPixel(color & 0xFFFFFF);
    scope.Touch({x, y, x + 1, y + 1});
    // Returns the colour written, not the one that was there before.
    return color & 0xFFFFFF;
}

}  // namespace platform
