// Drawing over 32-bit surfaces: bitmaps, device contexts with the framework's select
// semantics, block copies, stretches, fills, lines, alpha-blended images and text.
//
// A Dc draws into one target surface: the bitmap selected into a memory DC, or an outside
// surface (a window's retained picture) given when the DC is made, optionally guarded by
// the surface owner's mutex and followed by a dirty callback. A memory DC without a bitmap
// has no target and draws nothing. Every operation clips to the target's bounds.
// Each operation takes the lock itself: callers must not hold it while calling, and the
// dirty callback runs after it is released.
// Colours are COLORREF values (0x00BBGGRR); surface pixels are 0x00RRGGBB (surface.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/image/image.h"
#include "platform/gfx/rect.h"
#include "platform/gfx/surface.h"
#include "platform/base/text.h"

namespace platform {

using ColorRef = uint32_t;
constexpr ColorRef kInvalidColor = 0xFFFFFFFF;  // GetPixel outside the target

struct Size {
    int cx = 0;
    int cy = 0;
    bool operator==(const Size&) const = default;
};

// Raster operations (the framework's codes).
constexpr uint32_t kSrcCopy = 0x00CC0020;
constexpr uint32_t kBlackness = 0x00000042;
constexpr uint32_t kWhiteness = 0x00FF0062;

// Background modes.
constexpr int kTransparent = 1;
constexpr int kOpaque = 2;

// Stretch modes: every mode but halftone picks the nearest source pixel.
constexpr int kStretchBlackOnWhite = 1;
constexpr int kStretchColorOnColor = 3;
constexpr int kStretchHalftone = 4;

// DrawText formats.
constexpr unsigned kDtLeft = 0x000;
constexpr unsigned kDtCenter = 0x001;
constexpr unsigned kDtRight = 0x002;
constexpr unsigned kDtVCenter = 0x004;
constexpr unsigned kDtBottom = 0x008;
constexpr unsigned kDtWordBreak = 0x010;
constexpr unsigned kDtSingleLine = 0x020;
constexpr unsigned kDtNoClip = 0x100;
constexpr unsigned kDtCalcRect = 0x400;  // measure only: the rectangle gets the text's extent

class Dc;
class Font;
namespace gfx_detail {
class FontInstance;
}

// A bitmap: a surface that can be selected into one memory DC at a time.
class Bitmap {
public:
    Bitmap() = default;
    ~Bitmap();
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    // A new zero-filled (black) picture; false for an empty or oversized size. Replaces an
    // earlier picture.
    bool Create(int width, int height);
    // Frees the picture. A DC it is selected into keeps the selection but draws nothing.
    void Delete();
    bool IsValid() const { return m_surface != nullptr; }
    int Width() const { return m_surface ? m_surface->width : 0; }
    int Height() const { return m_surface ? m_surface->height : 0; }
    Surface* GetSurface() { return m_surface.get(); }
    const Surface* GetSurface() const { return m_surface.get(); }

private:
    friend class Dc;
    std::unique_ptr<Surface> m_surface;
    Dc* m_selectedInto = nullptr;
};

class Dc {
public:
    using DirtyCallback = std::function<void(const Rect&)>;

    // A memory DC: draws into the bitmap selected into it, nothing before one is.
    Dc();
    // A DC over an outside surface. When `lock` is given it is held during each operation
    // (for a blit, with the source's); `dirty` is told the changed area after each one.
    explicit Dc(Surface* surface, std::mutex* lock = nullptr, DirtyCallback dirty = {});
    ~Dc();
    Dc(const Dc&) = delete;
    Dc& operator=(const Dc&) = delete;

    // Whether the DC has a picture to draw into.
    bool HasTarget() const;
    Size GetTargetSize() const;
    bool IsMemoryDc() const { return m_external == nullptr; }

    // Selects a bitmap into a memory DC and returns the one selected before (nullptr at
    // first). A bitmap selected into another DC is taken from it. A surface DC refuses
    // (nullptr, nothing changes).
    Bitmap* SelectObject(Bitmap* bitmap);
    // Selects a font and returns the one selected before; nullptr stands for the default
    // font, so the returned value always restores the previous state.
    Font* SelectObject(Font* font);
    Bitmap* GetCurrentBitmap() const { return m_bitmap; }
    Font* GetCurrentFont() const { return m_font; }

    // Text and background state; each setter returns the previous value.
    // Defaults: text black, background white, mode opaque.
    ColorRef SetTextColor(ColorRef color);
    ColorRef GetTextColor() const { return m_textColor; }
    ColorRef SetBkColor(ColorRef color);
    ColorRef GetBkColor() const { return m_bkColor; }
    int SetBkMode(int mode);
    int GetBkMode() const { return m_bkMode; }
    int SetStretchBltMode(int mode);
    int GetStretchBltMode() const { return m_stretchMode; }
    // The pen of MoveTo/LineTo: one pixel wide, black by default.
    ColorRef SetPenColor(ColorRef color);

    // Block copy of w x h pixels from (sx, sy) of `source` to (x, y). Source pixels outside
    // the source's picture leave the destination unchanged. rop: kSrcCopy, kBlackness or
    // kWhiteness. False when either DC has no target or the rop is not supported.
    bool BitBlt(int x, int y, int w, int h, const Dc& source, int sx, int sy, uint32_t rop = kSrcCopy);
    // Stretched copy of the source rectangle onto the destination rectangle, nearest
    // source pixel, or filtered (bilinear up, area average down) in halftone mode.
    bool StretchBlt(int x, int y, int w, int h, const Dc& source, int sx, int sy, int sw, int sh,
                    uint32_t rop = kSrcCopy);
    // kBlackness or kWhiteness over a rectangle.
    bool PatBlt(int x, int y, int w, int h, uint32_t rop);
    // Fills with a colour; as the framework does, the colour also becomes the background colour.
    void FillSolidRect(const Rect& rect, ColorRef color);
    void FillSolidRect(int x, int y, int w, int h, ColorRef color);

    // Lines with the pen: LineTo draws from the current position up to, not including, the
    // end point, which becomes the current position.
    void MoveTo(int x, int y);
    void LineTo(int x, int y);

    ColorRef GetPixel(int x, int y) const;
    ColorRef SetPixel(int x, int y, ColorRef color);

    // Images with straight alpha (dst = a*src + (1-a)*dst); an image without alpha is
    // opaque. At natural size with its top-left at (x, y), or stretched (nearest) into `rect`.
    void DrawImage(const Image& image, int x, int y);
    void DrawImage(const Image& image, const Rect& rect);

    // Text in the selected font: the sum of the characters' advances, and the cell height.
    Size GetTextExtent(StringView text) const;
    // Draws text in a rectangle with kDt* formats (the ones listed above; "&" is drawn as
    // it is). Clipped to the rectangle unless kDtNoClip. In opaque mode each line's extent
    // box is filled with the background colour first. Returns the height of the text;
    // with kDtCalcRect nothing is drawn and the rectangle's right and bottom are set to
    // the text's extent.
    int DrawText(StringView text, Rect& rect, unsigned format);

    // Runs `fn` on the target picture with the DC's lock held (for readers such as
    // snapshots and tests); false when there is no target.
    bool WithSurface(const std::function<void(Surface&)>& fn);

private:
    friend class Bitmap;
    friend class Font;
    class Scope;

    Surface* Target() const;
    std::shared_ptr<gfx_detail::FontInstance> FontForText() const;
    void DetachBitmap();
    void DetachFont();

    Surface* m_external = nullptr;
    std::mutex* m_lock = nullptr;
    DirtyCallback m_dirty;
    Bitmap* m_bitmap = nullptr;
    Font* m_font = nullptr;
    ColorRef m_textColor = 0x000000;
    ColorRef m_bkColor = 0xFFFFFF;
    int m_bkMode = kOpaque;
    int m_stretchMode = kStretchBlackOnWhite;
    ColorRef m_penColor = 0x000000;
    int m_penX = 0;
    int m_penY = 0;
};

}  // namespace platform
