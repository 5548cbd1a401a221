// The arithmetic of the skinned base screen, apart from its window: where a screen is
// placed for its background's size, where a scaled frame lands, and how touch coordinates
// are rescaled. All scale arithmetic is in single precision (800 / 0.8f is 1000 in float
// but 999 in double).
#pragma once

#include <cstdint>

#include "core/win_types.h"
#include "platform/window/window.h"

struct SkinDialogPlacement {
    RECT window{};                 // screen rectangle of the window
    bool blackBackground = false;  // the background starts black (else from the screen behind)
};

// A full-screen window covers the screen; a background larger than the screen puts the
// window at (0, 0) sized background / scale; any other is centred, and starts from the
// screen's picture behind it.
SkinDialogPlacement PlaceSkinDialog(bool fullScreen, int screenWidth, int screenHeight, int backgroundWidth,
                                    int backgroundHeight, float scale);

// The destination of a composed frame in scaled mode: (0, 0, BW / s, BH / s), truncated.
RECT ScaledFrameRect(int backgroundWidth, int backgroundHeight, float scale);
// Whether the scale differs from 1.0 enough to stretch frames.
bool IsScaledMode(float scale);

// A mouse lParam (x and y as signed 16-bit halves, platform::PointParamX/Y) with both
// coordinates multiplied by the scale and truncated, packed again.
intptr_t ScaleMouseLParam(intptr_t lParam, float scale);
