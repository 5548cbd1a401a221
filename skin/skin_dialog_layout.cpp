/*
 * Converts between a skin's design pixels and window pixels. The scale is design pixels per window
 * pixel, so lengths are divided by it when a window or frame is sized, and mouse positions are
 * multiplied by it on the way back. The functions keep no state and depend only on their
 * arguments.
 */
#include "skin/skin_dialog_layout.h"

#include <cmath>

#include "core/saturate.h"

namespace {

int ScaledLength(int length, float scale) {
    const float value = static_cast<float>(length) / scale;
    return SaturateCast<int>(static_cast<double>(value));
}

}  // namespace

SkinDialogPlacement PlaceSkinDialog(bool fullScreen, int screenWidth, int screenHeight, int backgroundWidth,
                                    int backgroundHeight, float scale) {
    SkinDialogPlacement placement;
    if (fullScreen) {
        placement.window = {0, 0, screenWidth, screenHeight};
        placement.blackBackground = true;
    } else if (screenWidth < backgroundWidth || screenHeight < backgroundHeight) {
        placement.window = {0, 0, ScaledLength(backgroundWidth, scale), ScaledLength(backgroundHeight, scale)};
        placement.blackBackground = true;
    } else {
        // Neither difference is negative here, as the branch above took every smaller screen. An
        // 800 x 480 background on a 1024 x 600 screen gives {112, 60, 912, 540}.
        const int left = (screenWidth - backgroundWidth) / 2;
        const int top = (screenHeight - backgroundHeight) / 2;
        placement.window = {left, top, left + backgroundWidth, top + backgroundHeight};
    }
    return placement;
}

RECT ScaledFrameRect(int backgroundWidth, int backgroundHeight, float scale) {
    return {0, 0, ScaledLength(backgroundWidth, scale), ScaledLength(backgroundHeight, scale)};
}

bool IsScaledMode(float scale) { return std::fabs(scale - 1.0f) > 0.0001f; }

intptr_t ScaleMouseLParam(intptr_t lParam, float scale) {
    // The reverse of ScaledLength: at scale 2 an 800 wide design fills 400 pixels, and a touch at
    // 200 becomes 400.
    const int x = SaturateCast<int>(static_cast<double>(static_cast<float>(platform::PointParamX(lParam)) * scale));
    const int y = SaturateCast<int>(static_cast<double>(static_cast<float>(platform::PointParamY(lParam)) * scale));
    return platform::MakePointParam(x, y);
}
