// The arithmetic of the skinned base screen, apart from its window: where a screen is
// placed for its background's size, where a scaled frame lands, and how touch coordinates
// are rescaled. All scale arithmetic is in single precision (800 / 0.8f is 1000 in float
// but 999 in double).
#pragma once

#include <cstdint>

#include "core/win_types.h"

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

// A mouse lParam (x and y as signed 16-bit halves) with both coordinates multiplied by
// the scale and truncated, packed again as (x & 0xFFFF) | (y << 16).
intptr_t ScaleMouseLParam(intptr_t lParam, float scale);
// The signed client coordinates of a mouse lParam.
inline int MouseX(intptr_t lParam) { return static_cast<int16_t>(static_cast<uint32_t>(lParam) & 0xFFFF); }
inline int MouseY(intptr_t lParam) { return static_cast<int16_t>((static_cast<uint32_t>(lParam) >> 16) & 0xFFFF); }
inline intptr_t MakeMouseLParam(int x, int y) {
    return static_cast<intptr_t>(static_cast<int32_t>((static_cast<uint32_t>(x) & 0xFFFF) |
                                                      (static_cast<uint32_t>(y) << 16)));
}
