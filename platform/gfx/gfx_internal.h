// Shared by the drawing sources: the per-operation scope of a DC (locks, target, dirty area)
// and small pixel helpers.
#pragma once

#include <algorithm>
#include <mutex>

#include "platform/gfx/gfx.h"

namespace platform {

// Holds the target's (and a blit source's) lock for one operation, and reports the area
// the operation touched to the DC's dirty callback once the locks are released.
class Dc::Scope {
public:
    explicit Scope(Dc& dc, const Dc* source = nullptr);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    Surface* target = nullptr;
    const Surface* source = nullptr;
    // The target's bounds, to clip against.
    Rect Bounds() const { return target ? Rect{0, 0, target->width, target->height} : Rect{}; }
    void Touch(const Rect& area);

private:
    Dc& m_dc;
    std::unique_lock<std::mutex> m_first;
    std::unique_lock<std::mutex> m_second;
    Rect m_touched;
};

namespace gfx_detail {

inline Rect Intersect(const Rect& a, const Rect& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

inline Rect FromSize(int x, int y, int w, int h) { return {x, y, x + w, y + h}; }

// Straight-alpha "over" of one channel-packed pixel; `alpha` 0..255.
inline Pixel Blend(Pixel src, Pixel dst, uint32_t alpha) {
    if (alpha >= 255) return src & 0x00FFFFFF;
    if (alpha == 0) return dst;
    const uint32_t inv = 255 - alpha;
    const uint32_t r = (((src >> 16) & 0xFF) * alpha + ((dst >> 16) & 0xFF) * inv + 127) / 255;
    const uint32_t g = (((src >> 8) & 0xFF) * alpha + ((dst >> 8) & 0xFF) * inv + 127) / 255;
    const uint32_t b = ((src & 0xFF) * alpha + (dst & 0xFF) * inv + 127) / 255;
    return (r << 16) | (g << 8) | b;
}

// Blend over a row: dst[i] = Blend(src[i], dst[i], src[i] >> 24) for i in 0..n-1.
void BlendRow(const uint32_t* src, Pixel* dst, int n);
// Ink of one colour over a row through coverage values: dst[i] = Blend(ink, dst[i], cover[i])
// where cover[i] is not 0; a coverage of 0 leaves the pixel as it is.
void BlendInkRow(Pixel ink, const uint8_t* cover, Pixel* dst, int n);
// An opaque row: dst[i] = src[i] without its top byte.
void CopyOpaqueRow(const uint32_t* src, Pixel* dst, int n);

}  // namespace gfx_detail

}  // namespace platform
