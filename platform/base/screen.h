// The device's screen: a virtual size, the size of the program's windows, set by
// VKR_SCREEN ("WIDTHxHEIGHT"), 800x480 when unset or not a valid size.
#pragma once

namespace platform {

struct ScreenSize {
    int width;
    int height;
};

// Read again on every call.
ScreenSize GetScreenSize();

}  // namespace platform
