// The row-at-a-time drawing paths (alpha blending, halftone stretching) against
// straightforward per-pixel references on random pictures: every pixel must be identical,
// at widths that leave partial groups of pixels, clipped, and from source areas that
// reach outside the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "platform/gfx/gfx.h"
#include "platform/gfx/gfx_internal.h"

using namespace platform;

namespace {

// ---- References, one pixel at a time

Pixel ReferenceBlend(uint32_t src, Pixel dst) {
    const uint32_t a = src >> 24;
    if (a == 0) return dst;
    Pixel out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
        out |= ((s * a + d * (255 - a) + 127) / 255) << shift;
    }
    return out;
}

struct Tap {
    int index;
    float weight;
};

std::vector<Tap> ReferenceTaps(int start, int length, int n, int i, int lo, int hi) {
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
        add(static_cast<int>(base), 1.0 - (p - base));
        add(static_cast<int>(base) + 1, p - base);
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

int Nearest(int start, int length, int n, int i) {
    return start + static_cast<int>((2 * static_cast<int64_t>(i) + 1) * length / (2 * static_cast<int64_t>(n)));
}

// The halftone stretch of (sx, sy, sw, sh) of `from` onto (x, y, w, h) of `to`.
void ReferenceHalftone(const Surface& from, Surface& to, int x, int y, int w, int h, int sx, int sy, int sw, int sh) {
    const int xlo = std::max(sx, 0), xhi = std::min(sx + sw, from.width);
    const int ylo = std::max(sy, 0), yhi = std::min(sy + sh, from.height);
    for (int py = std::max(y, 0); py < std::min(y + h, to.height); ++py) {
        const int srcY = Nearest(sy, sh, h, py - y);
        if (srcY < 0 || srcY >= from.height) continue;
        const std::vector<Tap> rows = ReferenceTaps(sy, sh, h, py - y, ylo, yhi);
        for (int px = std::max(x, 0); px < std::min(x + w, to.width); ++px) {
            const int srcX = Nearest(sx, sw, w, px - x);
            if (srcX < 0 || srcX >= from.width) continue;
            const std::vector<Tap> columns = ReferenceTaps(sx, sw, w, px - x, xlo, xhi);
            float red = 0, green = 0, blue = 0;
            for (const Tap& ty : rows)
                for (const Tap& tx : columns) {
                    const Pixel p = from.At(tx.index, ty.index);
                    const float wgt = ty.weight * tx.weight;
                    red += wgt * ((p >> 16) & 0xFF);
                    green += wgt * ((p >> 8) & 0xFF);
                    blue += wgt * (p & 0xFF);
                }
            auto channel = [](float v) { return static_cast<uint32_t>(std::clamp(v + 0.5f, 0.0f, 255.0f)); };
            to.Row(py)[px] = (channel(red) << 16) | (channel(green) << 8) | channel(blue);
        }
    }
}

// ---- Random pictures

struct MemDc {
    Bitmap bitmap;
    Dc dc;
    MemDc(int w, int h) {
        bitmap.Create(w, h);
        dc.SelectObject(&bitmap);
    }
    Surface& Pixels() { return *bitmap.GetSurface(); }
};

void Randomise(std::vector<uint32_t>& pixels, std::mt19937& rng, uint32_t mask) {
    for (uint32_t& p : pixels) {
        p = rng() & mask;
        // Plenty of the two alphas that take their own way.
        const uint32_t pick = rng() % 8;
        if (pick == 0) p &= 0x00FFFFFF;
        if (pick == 1) p |= 0xFF000000;
    }
}

}  // namespace

TEST(GfxRows, AlphaImagesBlendLikeThePerPixelFormula) {
    std::mt19937 rng(7);
    struct Case {
        int width, height, x, y;
        bool alpha;
    };
    const Case cases[] = {{1, 1, 0, 0, true},   {3, 2, 1, 1, true},   {7, 5, -2, 3, true},  {33, 9, 5, -4, true},
                          {64, 3, 0, 0, true},  {29, 4, 20, 1, true}, {13, 6, -3, -1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.x << "," << c.y);
        MemDc m(40, 8);
        // Destination pixels with stray top bytes show that alpha 0 leaves them untouched.
        Randomise(m.Pixels().pixels, rng, 0xFFFFFFFF);
        const Surface before = m.Pixels();
        Image image;
        image.width = c.width;
        image.height = c.height;
        image.hasAlpha = c.alpha;
        image.pixels.resize(static_cast<size_t>(c.width) * static_cast<size_t>(c.height));
        Randomise(image.pixels, rng, 0xFFFFFFFF);
        m.dc.DrawImage(image, c.x, c.y);
        for (int py = 0; py < 8; ++py)
            for (int px = 0; px < 40; ++px) {
                Pixel want = before.At(px, py);
                if (px >= c.x && px < c.x + c.width && py >= c.y && py < c.y + c.height) {
                    const uint32_t p = image.pixels[static_cast<size_t>(py - c.y) * static_cast<size_t>(c.width) +
                                                    static_cast<size_t>(px - c.x)];
                    want = c.alpha ? ReferenceBlend(p, want) : (p & 0x00FFFFFF);
                }
                ASSERT_EQ(m.Pixels().At(px, py), want) << px << "," << py;
            }
    }

    // Stretched into a rectangle (nearest pixel), with alpha.
    MemDc m(37, 9);
    Randomise(m.Pixels().pixels, rng, 0x00FFFFFF);
    const Surface before = m.Pixels();
    Image image;
    image.width = 11;
    image.height = 4;
    image.hasAlpha = true;
    image.pixels.resize(44);
    Randomise(image.pixels, rng, 0xFFFFFFFF);
    const Rect rect{-3, 1, 30, 10};
    m.dc.DrawImage(image, rect);
    for (int py = 0; py < 9; ++py)
        for (int px = 0; px < 37; ++px) {
            Pixel want = before.At(px, py);
            if (px >= rect.left && px < rect.right && py >= rect.top && py < rect.bottom) {
                const int sx = Nearest(0, 11, rect.Width(), px - rect.left), sy = Nearest(0, 4, rect.Height(), py - rect.top);
                want = ReferenceBlend(image.pixels[static_cast<size_t>(sy * 11 + sx)], want);
            }
            ASSERT_EQ(m.Pixels().At(px, py), want) << px << "," << py;
        }
}

TEST(GfxRows, HalftoneStretchesMatchThePerPixelFilter) {
    std::mt19937 rng(11);
    struct Case {
        int x, y, w, h, sx, sy, sw, sh;
    };
    const Case cases[] = {
        {0, 0, 50, 30, 0, 0, 40, 24},     // the scaled screen's 0.8 in small
        {0, 0, 17, 11, 0, 0, 40, 24},     // reduced a lot: many taps a pixel
        {0, 0, 33, 29, 0, 0, 40, 24},     // reduced sideways, enlarged downwards
        {0, 0, 61, 13, 3, 2, 29, 17},     // enlarged sideways, reduced downwards
        {-7, -5, 70, 40, 0, 0, 40, 24},   // clipped by the destination
        {2, 3, 45, 27, -6, -4, 40, 24},   // source area reaching outside the picture
        {0, 0, 5, 3, 38, 22, 9, 7},       // source area mostly outside
        {4, 1, 1, 1, 0, 0, 40, 24},       // one pixel from the whole picture
        {0, 0, 80, 1, 0, 11, 40, 1},      // a single row
        {0, 0, 1, 50, 20, 0, 1, 24},      // a single column
    };
    MemDc src(40, 24);
    Randomise(src.Pixels().pixels, rng, 0x00FFFFFF);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "to " << c.x << "," << c.y << " " << c.w << "x" << c.h << " from " << c.sx
                                        << "," << c.sy << " " << c.sw << "x" << c.sh);
        MemDc dst(64, 48);
        Randomise(dst.Pixels().pixels, rng, 0x00FFFFFF);
        Surface want = dst.Pixels();
        dst.dc.SetStretchBltMode(kStretchHalftone);
        ASSERT_TRUE(dst.dc.StretchBlt(c.x, c.y, c.w, c.h, src.dc, c.sx, c.sy, c.sw, c.sh));
        ReferenceHalftone(src.Pixels(), want, c.x, c.y, c.w, c.h, c.sx, c.sy, c.sw, c.sh);
        for (int py = 0; py < want.height; ++py)
            for (int px = 0; px < want.width; ++px) ASSERT_EQ(dst.Pixels().At(px, py), want.At(px, py)) << px << "," << py;
    }
}

// Text ink goes over a row through the glyph's coverage values. Rows of every length up to
// a few groups of four, with groups wholly empty and wholly covered among the partial ones,
// over destination pixels with stray top bytes (coverage 0 leaves them untouched).
TEST(GfxRows, GlyphInkBlendsLikeThePerPixelFormula) {
    std::mt19937 rng(11);
    for (int n = 0; n <= 21; ++n) {
        SCOPED_TRACE(testing::Message() << "row of " << n);
        const Pixel ink = rng() & 0x00FFFFFF;
        std::vector<uint8_t> cover(static_cast<size_t>(n));
        for (size_t i = 0; i < cover.size(); ++i) {
            const uint32_t group = static_cast<uint32_t>(i / 4) % 4;
            cover[i] = group == 0 ? 0 : group == 1 ? 255 : static_cast<uint8_t>(rng() % 3 == 0 ? (rng() % 2) * 255 : rng());
        }
        std::vector<uint32_t> dst(static_cast<size_t>(n));
        Randomise(dst, rng, 0xFFFFFFFF);
        const std::vector<uint32_t> before = dst;
        gfx_detail::BlendInkRow(ink, cover.data(), dst.data(), n);
        for (size_t i = 0; i < dst.size(); ++i)
            ASSERT_EQ(dst[i], ReferenceBlend(ink | (static_cast<uint32_t>(cover[i]) << 24), before[i])) << i;
    }
}
