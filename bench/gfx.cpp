// The drawing a skinned frame costs: a full-screen block copy, the scaled-mode halftone
// stretch, an alpha-blended full-screen image, a label of text, and decoding a PNG.
#include <benchmark/benchmark.h>

#include "platform/gfx/gfx.h"
#include "platform/gfx/gfx_font.h"
#include "platform/image/image.h"

namespace {

using namespace platform;

// The bitmap is declared before the Dc that has it selected, so it is destroyed after it.
struct Screen {
    Bitmap bitmap;
    Dc dc;
    Screen(int w, int h) {
        bitmap.Create(w, h);
        dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, w, h, 0x336699);
    }
};

// Alpha follows the column and starts over every 256 pixels: x = 255 is opaque and x = 256 fully
// clear. Blending therefore meets every alpha value, with one colour throughout.
Image Gradient(int w, int h) {
    Image image;
    image.width = w;
    image.height = h;
    image.hasAlpha = true;
    image.pixels.resize(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.pixels[size_t(y) * size_t(w) + size_t(x)] = (uint32_t(x & 0xFF) << 24) | 0xC08040;
    return image;
}

void BM_BitBltFullScreen(benchmark::State& state) {
    Screen from(800, 480), to(800, 480);
    for (auto _ : state) to.dc.BitBlt(0, 0, 800, 480, from.dc, 0, 0);
}
BENCHMARK(BM_BitBltFullScreen);

void BM_StretchHalftone800To1000(benchmark::State& state) {
    Screen from(800, 480), to(1024, 600);
    to.dc.SetStretchBltMode(kStretchHalftone);
    // Scales by 1.25 both ways, 800 to 1000 and 480 to 600, which leaves the last 24 columns of
    // the target untouched.
    for (auto _ : state) to.dc.StretchBlt(0, 0, 1000, 600, from.dc, 0, 0, 800, 480);
}
BENCHMARK(BM_StretchHalftone800To1000);

void BM_DrawAlphaImageFullScreen(benchmark::State& state) {
    Screen to(800, 480);
    const Image image = Gradient(800, 480);
    for (auto _ : state) to.dc.DrawImage(image, 0, 0);
}
BENCHMARK(BM_DrawAlphaImageFullScreen);

void BM_DrawLabelText(benchmark::State& state) {
    Screen to(800, 480);
    Font font;
    LogFont lf;
    lf.height = 24;
    lf.weight = kFwBold;
    lf.faceName = u"宋体";
    font.CreateFontIndirect(lf);
    // Font and background mode are set once outside the loop, so only the text drawing is timed.
    to.dc.SelectObject(&font);
    to.dc.SetBkMode(kTransparent);
    for (auto _ : state) {
        // Made anew on each pass, so every call starts from the same box.
        Rect r{100, 100, 500, 140};
        to.dc.DrawText(u"前方500米有测速拍照 限速60", r, kDtCenter | kDtVCenter | kDtSingleLine | kDtNoClip);
    }
}
BENCHMARK(BM_DrawLabelText);

void BM_DecodePng800x480(benchmark::State& state) {
    // Encoded once up front; the loop times decoding alone.
    const std::vector<uint8_t> png = EncodePng(Gradient(800, 480));
    for (auto _ : state) benchmark::DoNotOptimize(DecodeImage(3, png.data(), png.size()));
}
BENCHMARK(BM_DecodePng800x480);

}  // namespace

BENCHMARK_MAIN();
