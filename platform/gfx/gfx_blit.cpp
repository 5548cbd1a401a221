// Block copies, stretches and image drawing.
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/gfx/gfx.h"
#include "platform/gfx/gfx_internal.h"

namespace platform {

using gfx_detail::Blend;
using gfx_detail::FromSize;
using gfx_detail::Intersect;

namespace {

// Nearest-pixel map of one axis: destination index i of n shows source index
// start + floor((i + 0.5) * length / n).
inline int NearestSource(int start, int length, int n, int i) {
    return start + static_cast<int>((2 * static_cast<int64_t>(i) + 1) * length / (2 * static_cast<int64_t>(n)));
}

struct Tap {
    int index;
    float weight;
};

// Filter taps of one axis for halftone stretching: bilinear when enlarging, area average
// when reducing. Taps stay inside [lo, hi), the usable source range.
std::vector<Tap> AxisTaps(int start, int length, int n, int i, int lo, int hi) {
    std::vector<Tap> taps;
    const double scale = static_cast<double>(length) / n;
    auto add = [&](int k, double w) {
        if (w <= 0) return;
        k = std::clamp(k, lo, hi - 1);
        for (Tap& t : taps)
            if (t.index == k) {
                t.weight += static_cast<float>(w);
                return;
            }
        taps.push_back({k, static_cast<float>(w)});
    };
    if (scale <= 1.0) {
        const double p = start + (i + 0.5) * scale - 0.5;
        const double base = std::floor(p);
        const double f = p - base;
        add(static_cast<int>(base), 1.0 - f);
        add(static_cast<int>(base) + 1, f);
    } else {
        const double a = start + i * scale, b = start + (i + 1) * scale;
        for (int k = static_cast<int>(std::floor(a)); k < static_cast<int>(std::ceil(b)); ++k)
            add(k, std::min<double>(b, k + 1) - std::max<double>(a, k));
    }
    float total = 0;
    for (const Tap& t : taps) total += t.weight;
    for (Tap& t : taps) t.weight /= total;
    return taps;
}

}  // namespace

bool Dc::BitBlt(int x, int y, int w, int h, const Dc& src, int sx, int sy, uint32_t rop) {
    if (rop == kBlackness || rop == kWhiteness) return PatBlt(x, y, w, h, rop);
    if (rop != kSrcCopy) return false;
    Scope scope(*this, &src);
    if (!scope.target || !scope.source) return false;
    if (w <= 0 || h <= 0) return true;
    const Surface& from = *scope.source;
    Surface& to = *scope.target;
    // The destination area whose source pixels exist.
    const int dx = x - sx, dy = y - sy;
    Rect r = Intersect(FromSize(x, y, w, h), scope.Bounds());
    r = Intersect(r, {dx, dy, dx + from.width, dy + from.height});
    if (r.IsEmpty()) return true;
    const size_t bytes = static_cast<size_t>(r.Width()) * sizeof(Pixel);
    // Rows in an order that also suits an overlapping copy within one picture.
    const bool upward = &from == &to && dy > 0;
    for (int k = 0; k < r.Height(); ++k) {
        const int row = upward ? r.bottom - 1 - k : r.top + k;
        std::memmove(to.Row(row) + r.left, from.Row(row - dy) + (r.left - dx), bytes);
    }
    scope.Touch(r);
    return true;
}

bool Dc::StretchBlt(int x, int y, int w, int h, const Dc& src, int sx, int sy, int sw, int sh, uint32_t rop) {
    if (rop == kBlackness || rop == kWhiteness) return PatBlt(x, y, w, h, rop);
    if (rop != kSrcCopy) return false;
    if (w == sw && h == sh) return BitBlt(x, y, w, h, src, sx, sy, rop);
    Scope scope(*this, &src);
    if (!scope.target || !scope.source) return false;
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return true;
    // Stretching within one picture reads from a copy of it.
    Surface copy;
    if (scope.source == scope.target) copy = *scope.source;
    const Surface& from = copy.Empty() ? *scope.source : copy;
    Surface& to = *scope.target;
    const Rect r = Intersect(FromSize(x, y, w, h), scope.Bounds());
    if (r.IsEmpty()) return true;
    // A destination pixel is drawn when its nearest source pixel exists.
    std::vector<int> column(static_cast<size_t>(r.Width()));
    for (int px = r.left; px < r.right; ++px) column[static_cast<size_t>(px - r.left)] = NearestSource(sx, sw, w, px - x);
    const bool halftone = m_stretchMode == kStretchHalftone;
    const int xlo = std::max(sx, 0), xhi = std::min(sx + sw, from.width);
    const int ylo = std::max(sy, 0), yhi = std::min(sy + sh, from.height);
    std::vector<std::vector<Tap>> columnTaps;
    if (halftone && xlo < xhi && ylo < yhi) {
        columnTaps.resize(column.size());
        for (int px = r.left; px < r.right; ++px)
            columnTaps[static_cast<size_t>(px - r.left)] = AxisTaps(sx, sw, w, px - x, xlo, xhi);
    }
    for (int py = r.top; py < r.bottom; ++py) {
        const int srcY = NearestSource(sy, sh, h, py - y);
        if (srcY < 0 || srcY >= from.height) continue;
        Pixel* out = to.Row(py);
        if (columnTaps.empty()) {
            const Pixel* in = from.Row(srcY);
            for (int px = r.left; px < r.right; ++px) {
                const int srcX = column[static_cast<size_t>(px - r.left)];
                if (srcX >= 0 && srcX < from.width) out[px] = in[srcX];
            }
            continue;
        }
        const std::vector<Tap> rowTaps = AxisTaps(sy, sh, h, py - y, ylo, yhi);
        for (int px = r.left; px < r.right; ++px) {
            const int srcX = column[static_cast<size_t>(px - r.left)];
            if (srcX < 0 || srcX >= from.width) continue;
            float red = 0, green = 0, blue = 0;
            for (const Tap& ty : rowTaps) {
                const Pixel* in = from.Row(ty.index);
                for (const Tap& tx : columnTaps[static_cast<size_t>(px - r.left)]) {
                    const Pixel p = in[tx.index];
                    const float wgt = ty.weight * tx.weight;
                    red += wgt * ((p >> 16) & 0xFF);
                    green += wgt * ((p >> 8) & 0xFF);
                    blue += wgt * (p & 0xFF);
                }
            }
            auto channel = [](float v) { return static_cast<uint32_t>(std::clamp(v + 0.5f, 0.0f, 255.0f)); };
            out[px] = (channel(red) << 16) | (channel(green) << 8) | channel(blue);
        }
    }
    scope.Touch(r);
    return true;
}

void Dc::DrawImage(const Image& image, int x, int y) {
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height))
        return;
    Scope scope(*this);
    if (!scope.target) return;
    const Rect r = Intersect(FromSize(x, y, image.width, image.height), scope.Bounds());
    if (r.IsEmpty()) return;
    for (int py = r.top; py < r.bottom; ++py) {
        const uint32_t* in = image.pixels.data() + static_cast<size_t>(py - y) * static_cast<size_t>(image.width);
        Pixel* out = scope.target->Row(py);
        for (int px = r.left; px < r.right; ++px) {
            const uint32_t p = in[px - x];
            out[px] = image.hasAlpha ? Blend(p, out[px], p >> 24) : (p & 0x00FFFFFF);
        }
    }
    scope.Touch(r);
}

void Dc::DrawImage(const Image& image, const Rect& rect) {
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height))
        return;
    if (rect.Width() == image.width && rect.Height() == image.height) return DrawImage(image, rect.left, rect.top);
    if (rect.IsEmpty()) return;
    Scope scope(*this);
    if (!scope.target) return;
    const Rect r = Intersect(rect, scope.Bounds());
    if (r.IsEmpty()) return;
    std::vector<int> column(static_cast<size_t>(r.Width()));
    for (int px = r.left; px < r.right; ++px)
        column[static_cast<size_t>(px - r.left)] = NearestSource(0, image.width, rect.Width(), px - rect.left);
    for (int py = r.top; py < r.bottom; ++py) {
        const int srcY = NearestSource(0, image.height, rect.Height(), py - rect.top);
        const uint32_t* in = image.pixels.data() + static_cast<size_t>(srcY) * static_cast<size_t>(image.width);
        Pixel* out = scope.target->Row(py);
        for (int px = r.left; px < r.right; ++px) {
            const uint32_t p = in[column[static_cast<size_t>(px - r.left)]];
            out[px] = image.hasAlpha ? Blend(p, out[px], p >> 24) : (p & 0x00FFFFFF);
        }
    }
    scope.Touch(r);
}

}  // namespace platform
