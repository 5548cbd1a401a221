/*
 * Turns a picture change into a series of rectangle copies and pauses. RunTransitionSteps picks
 * the effect and sends its steps through an Emitter to a sink; PlayTransition supplies a sink that
 * copies between two contexts or sleeps. Effects may leave edges uncovered through rounding, since
 * a copy of the whole picture closes the series. CaptureDCToRgb stands apart and unpacks a bitmap
 * into bytes.
 */
#include "skin/skin_transition.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kStripe = 20;       // stripe width of kind 4
constexpr int kTile = 40;         // tile side of kinds 5 and 6
constexpr int kSlideStep = 10;    // slide advance of kinds 9 and 10
constexpr uint32_t kStripePauseMs = 2;
constexpr uint32_t kTilePauseMs = 1;
constexpr int kBandWidth = 799;   // the banded picture of kind 8 (never shown)
constexpr int kBandRows = 10;

// A step is either a copy or a pause: a pauseMs other than 0 marks a pause, and its rectangle is
// empty.
struct Emitter {
    const TransitionSink& sink;
    void Copy(int x, int y, int w, int h) const { sink({x, y, w, h, x, y, 0}); }
    void CopyFrom(int x, int y, int w, int h, int sx, int sy) const { sink({x, y, w, h, sx, sy, 0}); }
    void Pause(uint32_t ms) const { sink({0, 0, 0, 0, 0, 0, ms}); }
};

// Uncovers a centred band that grows by d on both sides. With H = 600 and 10 steps d is 30: rows
// 270 to 330 first, then 240 to 360, at last all 600. With 7 steps d is 42, and 6 rows at each
// edge are left to the final copy.
void OpenFromCentre(const Emitter& e, int W, int H, int steps, bool rows) {
    const int half = (rows ? H : W) / 2;
    const int d = half / steps;
    int at = half - d, size = 2 * d;
    for (int i = 0; i < steps; ++i) {
        if (rows) e.Copy(0, at, W, size);
        else e.Copy(at, 0, size, H);
        at -= d;
        size += 2 * d;
    }
}

// Grows two bands from opposite edges until they meet: 600 rows in 10 steps start with 30 rows at
// each edge and end with 300.
void TwoBands(const Emitter& e, int W, int H, int steps, bool rows) {
    const int axis = rows ? H : W;
    const int d = (axis / 2) / steps;
    int size = d, at = axis - d;
    for (int i = 0; i < steps; ++i) {
        if (rows) {
            e.Copy(0, 0, W, size);
            e.Copy(0, at, W, size);
        } else {
            e.Copy(0, 0, size, H);
            e.Copy(at, 0, size, H);
        }
        at -= d;
        size += d;
    }
}

// Copies every other stripe, then the gaps. For W = 800, k is 10: the first pass covers x = 0 to
// 360 from the left and 780 down to 420 from the right, the second 20 to 380 and 760 down to 400.
void Stripes(const Emitter& e, int W, int H) {
    const int k = W / 80;
    for (int pass = 0; pass < 2; ++pass) {
        int x = W - (pass == 0 ? kStripe : 2 * kStripe);
        for (int i = 0; i < k; ++i) {
            e.Copy(2 * kStripe * i + pass * kStripe, 0, kStripe, H);
            e.Copy(x, 0, kStripe, H);
            x -= 2 * kStripe;
            e.Pause(kStripePauseMs);
        }
    }
}

// Fills diagonals from two opposite corners at once: top left and bottom right when second is set,
// otherwise bottom left and top right. The longer side sets the count, so tiles can lie outside
// the shorter one and the sink must accept such coordinates.
void DiagonalTiles(const Emitter& e, int W, int H, bool second) {
    const int count = (W > H ? W : H) / kTile;
    for (int i = 0; i < count; ++i)
        for (int k = 0; k <= i; ++k) {
            if (second) {
                e.Copy(kTile * i - kTile * k, kTile * k, kTile, kTile);
                e.Copy(W - kTile * (i + 1) + kTile * k, H - kTile - kTile * k, kTile, kTile);
            } else {
                e.Copy(kTile * k, H - kTile * (i + 1) + kTile * k, kTile, kTile);
                e.Copy(W - kTile * (i + 1) + kTile * k, kTile * k, kTile, kTile);
            }
            e.Pause(kTilePauseMs);
        }
}

void Slide(const Emitter& e, int W, int H, bool fromRight) {
    // Stops before the full width, which the final copy draws: for W = 800 the last w is 790. From
    // the right, the picture's left columns appear first, so it moves in as a whole.
    for (int w = kSlideStep; w + kSlideStep <= W; w += kSlideStep) {
        if (fromRight) e.CopyFrom(W - w, 0, w, H, 0, 0);
        else e.CopyFrom(0, 0, w, H, W - w, 0);
    }
}

// The banded picture kind 8 prepares: the source overwritten by 10-row bands of white,
// blue, green and red. It is not shown; it is made and released as the effect defines.
void BuildColourBands(const platform::Dc& src, int H) {
    if (H <= 0) return;
    platform::Bitmap bitmap;
    if (!bitmap.Create(kBandWidth, H)) return;
    platform::Dc dc;
    dc.SelectObject(&bitmap);
    dc.BitBlt(0, 0, kBandWidth, H, src, 0, 0);
    const platform::ColorRef bands[] = {0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF};  // as COLORREF
    for (int y = 0, i = 0; y < H; y += kBandRows, ++i) dc.FillSolidRect(0, y, kBandWidth, kBandRows, bands[i % 4]);
    dc.SelectObject(static_cast<platform::Bitmap*>(nullptr));
}

}  // namespace

// Chance picks from kinds 0 to 6 alone; later kinds must be asked for by number.
int ChooseTransitionKind(int kind) { return kind == -1 ? std::rand() % 7 : kind; }

void RunTransitionSteps(int kind, int W, int H, int steps, const TransitionSink& sink) {
    const Emitter e{sink};
    const bool whole = kind == TransWhole || kind < 0 || kind > TransSlideFromLeft;
    // Guards the divisions by steps; a stepped effect without steps draws nothing, not even the
    // final copy.
    if (!whole && steps <= 0) return;
    switch (kind) {
    case TransOpenFromHorizontalCentre: OpenFromCentre(e, W, H, steps, true); break;
    case TransTwoBandsHorizontal: TwoBands(e, W, H, steps, true); break;
    case TransOpenFromVerticalCentre: OpenFromCentre(e, W, H, steps, false); break;
    case TransTwoBandsVertical: TwoBands(e, W, H, steps, false); break;
    case TransStripes: Stripes(e, W, H); break;
    case TransDiagonalTiles: DiagonalTiles(e, W, H, false); break;
    case TransDiagonalTiles2: DiagonalTiles(e, W, H, true); break;
    case TransSlideFromRight: Slide(e, W, H, true); break;
    case TransSlideFromLeft: Slide(e, W, H, false); break;
    default: break;
    }
    e.Copy(0, 0, W, H);
}

int PlayTransition(int defaultSteps, const RECT* area, platform::Dc& dst, const platform::Dc& src, int kind,
                   int steps, platform::IClock& clock) {
    if (!area) return -1;
    kind = ChooseTransitionKind(kind);
    if (steps == -1) steps = defaultSteps;
    // Only the area's size is used; steps are drawn from the origin of dst.
    const int W = area->right - area->left;
    const int H = area->bottom - area->top;
    if (kind == TransColourStripes && steps > 0) BuildColourBands(src, H);
    RunTransitionSteps(kind, W, H, steps, [&](const TransitionStep& s) {
        if (s.pauseMs) clock.Sleep(s.pauseMs);
        else dst.BitBlt(s.x, s.y, s.w, s.h, src, s.sx, s.sy);
    });
    return kind;
}

// Writes three bytes a pixel with no row padding, so buffer needs width * height * 3 bytes, 60 for
// 10 by 2. Clearing first leaves black wherever the surface is smaller or absent.
void CaptureDCToRgb(const platform::Dc&, const platform::Bitmap& bitmap, int width, int height, uint8_t* buffer) {
    if (!buffer || width <= 0 || height <= 0) return;
    std::memset(buffer, 0, static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    const platform::Surface* s = bitmap.GetSurface();
    if (!s) return;
    const int w = std::min(width, s->width), h = std::min(height, s->height);
    for (int y = 0; y < h; ++y) {
        uint8_t* out = buffer + static_cast<size_t>(y) * static_cast<size_t>(width) * 3;
        const platform::Pixel* row = s->Row(y);
        for (int x = 0; x < w; ++x) {
            out[3 * x] = static_cast<uint8_t>(row[x]);             // blue
            out[3 * x + 1] = static_cast<uint8_t>(row[x] >> 8);    // green
            out[3 * x + 2] = static_cast<uint8_t>(row[x] >> 16);   // red
        }
    }
}
