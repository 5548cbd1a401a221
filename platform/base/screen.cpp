#include "platform/base/screen.h"

#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// A decimal number of 1 to 5 digits at `p`; advances `p`. -1 when there is none.
int ReadDimension(const char*& p) {
    int v = 0, digits = 0;
    while (*p >= '0' && *p <= '9' && digits < 6) {
        v = v * 10 + (*p - '0');
        ++p;
        ++digits;
    }
    return digits == 0 || digits > 5 ? -1 : v;
}

}  // namespace

ScreenSize GetScreenSize() {
    constexpr ScreenSize kDefault = {800, 480};
    const char* text = std::getenv("VKR_SCREEN");
    if (!text) return kDefault;
    const char* p = text;
    const int w = ReadDimension(p);
    if (w <= 0 || (*p != 'x' && *p != 'X')) return kDefault;
    ++p;
    const int h = ReadDimension(p);
    if (h <= 0 || *p != 0) return kDefault;
    return {w, h};
}

}  // namespace platform
