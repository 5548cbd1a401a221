// A 32-bit pixel surface: what a window keeps as its retained picture, what a bitmap
// holds, and what the compositor and snapshots read. Pixels are 0x00RRGGBB in memory
// order B, G, R, X (little-endian u32); a colour value in the system's own convention
// (COLORREF) is 0x00BBGGRR, converted with ColorRefToPixel / PixelToColorRef.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

using Pixel = uint32_t;

constexpr Pixel ColorRefToPixel(uint32_t colorRef) {
    return ((colorRef & 0xFF) << 16) | (colorRef & 0xFF00) | ((colorRef >> 16) & 0xFF);
}
constexpr uint32_t PixelToColorRef(Pixel pixel) { return ColorRefToPixel(pixel); }

struct Surface {
    int width = 0;
    int height = 0;
    std::vector<Pixel> pixels;  // width * height, rows top to bottom, zero-filled when made

    Surface() = default;
    Surface(int w, int h)
        : width(w > 0 ? w : 0),
          height(h > 0 ? h : 0),
          pixels(static_cast<size_t>(width) * static_cast<size_t>(height), 0) {}

    bool Empty() const { return width <= 0 || height <= 0; }
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    Pixel* Row(int y) { return pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width); }
    const Pixel* Row(int y) const {
        return pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
    }
    Pixel At(int x, int y) const { return Row(y)[x]; }
    void Resize(int w, int h) { *this = Surface(w, h); }
};

}  // namespace platform
