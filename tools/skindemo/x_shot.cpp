/*
 * Copies the X root window pixel by pixel into a surface, encodes the surface as PNG and writes
 * the result to a file, closing the display on success and failure alike.
 */
#include "tools/skindemo/x_shot.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "platform/base/fs.h"
#include "platform/image/image.h"

bool SaveXScreenshot(const std::string& pngPath) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    bool ok = false;
    if (XGetWindowAttributes(display, root, &attributes)) {
        XImage* image = XGetImage(display, root, 0, 0, static_cast<unsigned>(attributes.width),
                                  static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
        if (image) {
            platform::Surface surface(attributes.width, attributes.height);
            for (int y = 0; y < surface.height; ++y)
                for (int x = 0; x < surface.width; ++x) {
                    const unsigned long p = XGetPixel(image, x, y);
                    // The shifts fit masks of 0xFF0000, 0xFF00 and 0xFF: a pixel of 0x336699 gives
                    // r 0x33, g 0x66 and b 0x99.
                    const uint32_t r = static_cast<uint32_t>((p & image->red_mask) >> 16) & 0xFF;
                    const uint32_t g = static_cast<uint32_t>((p & image->green_mask) >> 8) & 0xFF;
                    const uint32_t b = static_cast<uint32_t>(p & image->blue_mask) & 0xFF;
                    surface.Row(y)[x] = r << 16 | g << 8 | b;
                }
            XDestroyImage(image);
            const std::vector<uint8_t> png = platform::EncodePng(surface);
            // An empty result from the encoder counts as failure, and the write is then not tried.
            ok = !png.empty() && platform::fs::WriteFileAtomic(pngPath, png.data(), png.size());
        }
    }
    XCloseDisplay(display);
    return ok;
}
