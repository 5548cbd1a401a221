// Screen transitions: a new picture brought from a source DC onto a destination DC piece
// by piece (growing bands, stripes, diagonal tiles, slides), chosen by number or at random.
// Every copy uses the same coordinates in both DCs, from (0, 0); the area gives only the
// width and height. Each effect ends with one copy of the whole picture, so that sizes its
// pieces do not cover exactly (a width that is no multiple of 80, an odd height) still end
// on the complete picture.
#pragma once

#include <cstdint>
#include <functional>

#include "core/win_types.h"
#include "platform/base/clock.h"
#include "platform/gfx/gfx.h"

enum TransitionKind {
    TransOpenFromHorizontalCentre = 0,
    TransTwoBandsHorizontal = 1,
    TransOpenFromVerticalCentre = 2,
    TransTwoBandsVertical = 3,
    TransStripes = 4,
    TransDiagonalTiles = 5,
    TransDiagonalTiles2 = 6,
    TransWhole = 7,
    TransColourStripes = 8,
    TransSlideFromRight = 9,
    TransSlideFromLeft = 10,
};

// One step of an effect: a block copy of w x h from (sx, sy) of the source to (x, y), or,
// when pauseMs is above 0, a pause.
struct TransitionStep {
    int x = 0, y = 0, w = 0, h = 0, sx = 0, sy = 0;
    uint32_t pauseMs = 0;
    bool operator==(const TransitionStep&) const = default;
};
using TransitionSink = std::function<void(const TransitionStep&)>;

// The kind an effect number stands for: -1 picks one of 0 to 6 with the run time's
// pseudo-random generator.
int ChooseTransitionKind(int kind);
// The steps of an effect of a known kind on a width x height picture, in order.
void RunTransitionSteps(int kind, int width, int height, int steps, const TransitionSink& sink);

// Plays the effect: kind -1 at random, steps -1 the caller's default (the central object's
// m_nTransitionSteps). Nothing without an area. Returns the kind played, -1 for none.
int PlayTransition(int defaultSteps, const RECT* area, platform::Dc& dst, const platform::Dc& src, int kind,
                   int steps, platform::IClock& clock = platform::ProcessClock());

// Copies the bitmap into `buffer` (width x height x 3 bytes, zero-filled first) as
// top-down rows of blue, green, red.
void CaptureDCToRgb(const platform::Dc& dc, const platform::Bitmap& bitmap, int width, int height, uint8_t* buffer);
