// Bitmaps and DCs: select semantics, state defaults, clipping of block copies, stretching
// (nearest and halftone), fills, lines, alpha-blended images, surface DCs with lock and
// dirty reports.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "platform/gfx/gfx.h"

using namespace platform;

namespace {

// A memory DC with its own bitmap; pixel (x, y) of a "numbered" picture is y * 16 + x + 1.
struct MemDc {
    Bitmap bitmap;
    Dc dc;
    MemDc(int w, int h, bool numbered = false) {
        bitmap.Create(w, h);
        dc.SelectObject(&bitmap);
        if (numbered)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) bitmap.GetSurface()->Row(y)[x] = Pixel(y * 16 + x + 1);
    }
    Pixel At(int x, int y) const { return bitmap.GetSurface()->At(x, y); }
};

constexpr Pixel kMarker = 0xABCDEF;

void FillMarker(MemDc& m) {
    for (Pixel& p : m.bitmap.GetSurface()->pixels) p = kMarker;
}

Image MakeImage(int w, int h, bool alpha, std::vector<uint32_t> pixels) {
    Image image;
    image.width = w;
    image.height = h;
    image.hasAlpha = alpha;
    image.pixels = std::move(pixels);
    return image;
}

}  // namespace

TEST(GfxDc, BitmapsAreBlackAndADcWithoutOneDrawsNothing) {
    MemDc m(3, 2);
    for (Pixel p : m.bitmap.GetSurface()->pixels) EXPECT_EQ(p, 0u);
    EXPECT_FALSE(Bitmap().Create(0, 5));
    EXPECT_FALSE(Bitmap().Create(100000, 100000));

    Dc empty;
    EXPECT_FALSE(empty.HasTarget());
    empty.FillSolidRect(0, 0, 5, 5, 0xFFFFFF);
    EXPECT_EQ(empty.GetPixel(0, 0), kInvalidColor);
    EXPECT_FALSE(empty.BitBlt(0, 0, 2, 2, m.dc, 0, 0));
    EXPECT_FALSE(m.dc.BitBlt(0, 0, 2, 2, empty, 0, 0));
    EXPECT_FALSE(empty.PatBlt(0, 0, 2, 2, kWhiteness));
}

TEST(GfxDc, SelectReturnsThePreviousObject) {
    Bitmap a, b;
    a.Create(2, 2);
    b.Create(4, 4);
    Dc dc;
    EXPECT_EQ(dc.SelectObject(&a), nullptr);
    EXPECT_EQ(dc.SelectObject(&b), &a);
    EXPECT_EQ(dc.GetTargetSize(), (Size{4, 4}));
    EXPECT_EQ(dc.SelectObject(&a), &b);

    // A bitmap goes to the DC that selects it last; the other loses it.
    Dc other;
    other.SelectObject(&a);
    EXPECT_FALSE(dc.HasTarget());
    EXPECT_EQ(dc.GetCurrentBitmap(), nullptr);

    // Freed or destroyed while selected: the DC draws nothing and does not touch it.
    a.Delete();
    EXPECT_FALSE(other.HasTarget());
    {
        Bitmap shortLived;
        shortLived.Create(2, 2);
        dc.SelectObject(&shortLived);
    }
    EXPECT_EQ(dc.GetCurrentBitmap(), nullptr);
    dc.FillSolidRect(0, 0, 2, 2, 0);

    // A DC over a surface keeps its surface.
    Surface surface(2, 2);
    Dc onSurface(&surface);
    EXPECT_EQ(onSurface.SelectObject(&b), nullptr);
    EXPECT_EQ(onSurface.GetCurrentBitmap(), nullptr);
    EXPECT_TRUE(onSurface.HasTarget());
}

TEST(GfxDc, StateDefaultsAndSettersReturnTheOldValue) {
    Dc dc;
    EXPECT_EQ(dc.SetTextColor(0x112233), 0x000000u);
    EXPECT_EQ(dc.SetTextColor(0), 0x112233u);
    EXPECT_EQ(dc.SetBkColor(0x808080), 0xFFFFFFu);
    EXPECT_EQ(dc.SetBkMode(kTransparent), kOpaque);
    EXPECT_EQ(dc.SetBkMode(7), 0);  // refused
    EXPECT_EQ(dc.GetBkMode(), kTransparent);
    EXPECT_EQ(dc.SetStretchBltMode(kStretchHalftone), kStretchBlackOnWhite);
    EXPECT_EQ(dc.SetStretchBltMode(kStretchColorOnColor), kStretchHalftone);
}

// Each case copies w x h from (sx, sy) of a numbered 4x4 picture to (x, y) of a 4x4 one.
// A destination pixel changes exactly when it is inside the destination and its source
// pixel inside the source.
TEST(GfxDc, BitBltClipsDestinationAndSource) {
    struct Case {
        int x, y, w, h, sx, sy;
    };
    const Case cases[] = {
        {0, 0, 4, 4, 0, 0},    {1, 1, 4, 4, 0, 0},  {-2, -1, 4, 4, 0, 0}, {0, 0, 4, 4, 2, 1},
        {0, 0, 4, 4, -1, -3},  {2, 0, 3, 2, 3, 3},  {0, 0, 4, 4, 4, 0},   {5, 5, 2, 2, 0, 0},
        {-10, 0, 40, 40, 0, 0}, {1, 1, 0, 3, 0, 0},
        // Whole rows, shifted up or down: copied as one block.
        {0, 0, 4, 4, 0, -2},   {0, 1, 4, 2, 0, 2},
    };
    MemDc src(4, 4, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h << " from " << c.sx << ","
                                          << c.sy);
        MemDc dst(4, 4);
        FillMarker(dst);
        EXPECT_TRUE(dst.dc.BitBlt(c.x, c.y, c.w, c.h, src.dc, c.sx, c.sy));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const int i = x - c.x, j = y - c.y, sx = c.sx + i, sy = c.sy + j;
                const bool copied = i >= 0 && j >= 0 && i < c.w && j < c.h && sx >= 0 && sy >= 0 && sx < 4 && sy < 4;
                EXPECT_EQ(dst.At(x, y), copied ? Pixel(sy * 16 + sx + 1) : kMarker) << x << "," << y;
            }
    }
}

TEST(GfxDc, BitBltWithinOnePictureOverlapping) {
    MemDc m(3, 4, true);
    m.dc.BitBlt(0, 1, 3, 3, m.dc, 0, 0);  // move down one row
    EXPECT_EQ(m.At(1, 0), Pixel(2));
    EXPECT_EQ(m.At(1, 1), Pixel(2));
    EXPECT_EQ(m.At(1, 3), Pixel(2 * 16 + 2));
    m.dc.BitBlt(0, 0, 2, 4, m.dc, 1, 0);  // move left one column
    EXPECT_EQ(m.At(0, 3), Pixel(2 * 16 + 2));
    EXPECT_EQ(m.At(1, 3), Pixel(2 * 16 + 3));
}

TEST(GfxDc, StretchNearest) {
    MemDc src(2, 2, true);
    MemDc big(4, 4);
    ASSERT_TRUE(big.dc.StretchBlt(0, 0, 4, 4, src.dc, 0, 0, 2, 2));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(big.At(x, y), Pixel((y / 2) * 16 + x / 2 + 1)) << x << "," << y;

    MemDc src4(4, 4, true), small(2, 2);
    small.dc.StretchBlt(0, 0, 2, 2, src4.dc, 0, 0, 4, 4);
    EXPECT_EQ(small.At(0, 0), Pixel(1 * 16 + 1 + 1));  // centres of the 2x2 blocks
    EXPECT_EQ(small.At(1, 1), Pixel(3 * 16 + 3 + 1));

    // A source rectangle half outside its picture: the part mapped outside stays.
    MemDc dst(4, 1);
    FillMarker(dst);
    dst.dc.StretchBlt(0, 0, 4, 1, src.dc, -1, 0, 2, 1);
    EXPECT_EQ(dst.At(0, 0), kMarker);
    EXPECT_EQ(dst.At(1, 0), kMarker);
    EXPECT_EQ(dst.At(2, 0), Pixel(1));
    EXPECT_EQ(dst.At(3, 0), Pixel(1));
}

TEST(GfxDc, StretchScaledScreenCorners) {
    // An 800x480 frame on 1000x600 (a scale of 0.8): the far corner shows the far corner.
    MemDc src(800, 480);
    src.bitmap.GetSurface()->Row(479)[799] = 0x123456;
    MemDc dst(1024, 600);
    dst.dc.SetStretchBltMode(kStretchHalftone);
    dst.dc.StretchBlt(0, 0, 1000, 600, src.dc, 0, 0, 800, 480);
    EXPECT_EQ(dst.At(999, 599), Pixel(0x123456));
    EXPECT_EQ(dst.At(0, 0), Pixel(0));
}

TEST(GfxDc, StretchHalftoneFilters) {
    MemDc src(2, 1);
    src.bitmap.GetSurface()->pixels = {0x000000, 0xFFFFFF};
    // Reducing averages the area: black and white make grey (nearest would pick white).
    MemDc one(1, 1);
    one.dc.StretchBlt(0, 0, 1, 1, src.dc, 0, 0, 2, 1);
    EXPECT_EQ(one.At(0, 0), Pixel(0xFFFFFF));
    one.dc.SetStretchBltMode(kStretchHalftone);
    one.dc.StretchBlt(0, 0, 1, 1, src.dc, 0, 0, 2, 1);
    EXPECT_EQ(one.At(0, 0), Pixel(0x808080));
    // Enlarging interpolates between pixel centres; edges repeat the border pixel.
    MemDc four(4, 1);
    four.dc.SetStretchBltMode(kStretchHalftone);
    four.dc.StretchBlt(0, 0, 4, 1, src.dc, 0, 0, 2, 1);
    EXPECT_EQ(four.At(0, 0), Pixel(0x000000));
    EXPECT_EQ(four.At(1, 0), Pixel(0x404040));
    EXPECT_EQ(four.At(2, 0), Pixel(0xBFBFBF));
    EXPECT_EQ(four.At(3, 0), Pixel(0xFFFFFF));
}

TEST(GfxDc, FillsUseColorRefAndClip) {
    MemDc m(4, 2);
    m.dc.FillSolidRect(Rect{-5, -5, 2, 1}, 0x0000FF);  // red in COLORREF
    EXPECT_EQ(m.At(0, 0), Pixel(0xFF0000));
    EXPECT_EQ(m.At(1, 0), Pixel(0xFF0000));
    EXPECT_EQ(m.At(2, 0), Pixel(0));
    EXPECT_EQ(m.At(0, 1), Pixel(0));
    EXPECT_EQ(m.dc.GetBkColor(), 0x0000FFu);  // the framework's FillSolidRect side effect
    EXPECT_EQ(m.dc.GetPixel(0, 0), 0x0000FFu);
    EXPECT_EQ(m.dc.GetPixel(4, 0), kInvalidColor);

    EXPECT_TRUE(m.dc.PatBlt(2, 0, 10, 10, kWhiteness));
    EXPECT_EQ(m.At(3, 1), Pixel(0xFFFFFF));
    EXPECT_TRUE(m.dc.PatBlt(3, 1, 1, 1, kBlackness));
    EXPECT_EQ(m.At(3, 1), Pixel(0));
    EXPECT_FALSE(m.dc.PatBlt(0, 0, 1, 1, 0x00F00021));  // a pattern copy: no brushes here
}

TEST(GfxDc, LinesLeaveOutTheEndPoint) {
    MemDc m(5, 5);
    m.dc.SetPenColor(0xFFFFFF);
    m.dc.MoveTo(0, 0);
    m.dc.LineTo(4, 0);
    EXPECT_EQ(m.At(3, 0), Pixel(0xFFFFFF));
    EXPECT_EQ(m.At(4, 0), Pixel(0));
    m.dc.LineTo(0, 4);  // from the previous end point, diagonally, through the picture's edge
    EXPECT_EQ(m.At(4, 0), Pixel(0xFFFFFF));
    EXPECT_EQ(m.At(2, 2), Pixel(0xFFFFFF));
    EXPECT_EQ(m.At(0, 4), Pixel(0));
    m.dc.MoveTo(-3, 2);
    m.dc.LineTo(9, 2);
    EXPECT_EQ(m.At(0, 2), Pixel(0xFFFFFF));
    EXPECT_EQ(m.At(4, 2), Pixel(0xFFFFFF));
}

TEST(GfxDc, ImagesBlendWithStraightAlpha) {
    MemDc m(3, 2);
    m.dc.FillSolidRect(0, 0, 3, 2, 0xFF0000);  // blue
    const Image half = MakeImage(2, 1, true, {0x80FF0000, 0x00FF0000});
    m.dc.DrawImage(half, -1, 0);  // the first column falls outside
    EXPECT_EQ(m.At(0, 0), Pixel(0x0000FF));  // alpha 0 leaves blue
    m.dc.DrawImage(half, 1, 1);
    EXPECT_EQ(m.At(1, 1), Pixel(0x80007F));  // red 128/255 over blue
    EXPECT_EQ(m.At(2, 1), Pixel(0x0000FF));

    // Without alpha the top byte means nothing: opaque.
    const Image opaque = MakeImage(1, 1, false, {0x0000FF00});
    m.dc.DrawImage(opaque, 0, 0);
    EXPECT_EQ(m.At(0, 0), Pixel(0x00FF00));

    // Stretched into a rectangle, nearest, with alpha.
    MemDc s(4, 2);
    const Image two = MakeImage(2, 1, true, {0xFFFFFFFF, 0x00FFFFFF});
    s.dc.DrawImage(two, Rect{0, 0, 4, 2});
    EXPECT_EQ(s.At(1, 1), Pixel(0xFFFFFF));
    EXPECT_EQ(s.At(2, 0), Pixel(0));
    s.dc.DrawImage(two, Rect{0, 0, 0, 2});  // empty: nothing
    s.dc.DrawImage(Image{}, 0, 0);
}

TEST(GfxDc, SurfaceDcLocksAndReportsWhatChanged) {
    Surface surface(10, 10);
    std::mutex lock;
    std::vector<Rect> dirty;
    bool lockedDuringReport = true;
    Dc dc(&surface, &lock, [&](const Rect& r) {
        dirty.push_back(r);
        lockedDuringReport = !lock.try_lock();
        if (!lockedDuringReport) lock.unlock();
    });
    dc.FillSolidRect(Rect{-5, 8, 3, 20}, 0xFFFFFF);
    ASSERT_EQ(dirty.size(), 1u);
    EXPECT_EQ(dirty[0], (Rect{0, 8, 3, 10}));
    EXPECT_FALSE(lockedDuringReport);
    EXPECT_EQ(surface.At(2, 9), Pixel(0xFFFFFF));

    // Copying within the same locked surface takes the lock once.
    dc.BitBlt(5, 0, 3, 3, dc, 0, 7);
    EXPECT_EQ(surface.At(5, 1), Pixel(0xFFFFFF));
    EXPECT_EQ(dirty.back(), (Rect{5, 0, 8, 3}));

    // Nothing drawn, nothing reported.
    dirty.clear();
    dc.FillSolidRect(Rect{20, 20, 30, 30}, 0);
    EXPECT_TRUE(dirty.empty());

    // A memory DC reading from the surface DC takes the surface's lock.
    MemDc copy(2, 2);
    copy.dc.BitBlt(0, 0, 2, 2, dc, 0, 8);
    EXPECT_EQ(copy.At(1, 1), Pixel(0xFFFFFF));
}
