// Fixtures of the skinned screens' tests: packages of solid-colour PNG images written with
// the packaging tool's writer, on a fresh temporary device with a headless display whose
// timers run on a fake clock.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/base/clock.h"
#include "platform/image/image.h"
#include "platform/window/window_headless.h"
#include "support/skin_fixture.h"
#include "support/temp_device.h"

// An image of w x h pixels 0xAARRGGBB, coloured by `at` (x, y) or all `argb`.
inline std::vector<uint8_t> PngOf(int w, int h, const std::function<uint32_t(int, int)>& at) {
    platform::Image image;
    image.width = w;
    image.height = h;
    image.pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            image.pixels[static_cast<size_t>(y) * w + x] = at(x, y);
            if ((at(x, y) >> 24) != 0xFF) image.hasAlpha = true;
        }
    return platform::EncodePng(image);
}
inline std::vector<uint8_t> PngOf(int w, int h, uint32_t argb) {
    return PngOf(w, h, [argb](int, int) { return argb; });
}

// Items of a package: texts and images.
class SkinUiPackage {
public:
    SkinUiPackage& Text(platform::StringView name, platform::StringView value) {
        std::string error;
        EXPECT_TRUE(m_writer.AddText(name, value, &error)) << error;
        return *this;
    }
    SkinUiPackage& Image(platform::StringView name, std::vector<uint8_t> png) {
        std::string error;
        EXPECT_TRUE(m_writer.AddImage(name, 3, std::move(png), &error)) << error;
        return *this;
    }
    SkinUiPackage& Image(platform::StringView name, int w, int h, uint32_t argb) { return Image(name, PngOf(w, h, argb)); }
    void Write(const TempDevice& dev) const { WriteSkinPackage(dev, m_writer); }

private:
    SkinPackageWriter m_writer;
};

class SkinUiTest : public ::testing::Test {
protected:
    TempDevice m_dev;
    FreshSkinState m_fresh;
    platform::FakeClock m_clock{1000};
    platform::HeadlessDisplay m_display{platform::HeadlessOptions{&m_clock}};

    // Screen pixel as 0x00RRGGBB.
    uint32_t ScreenPixel(int x, int y) {
        const platform::Surface shot = m_display.Snapshot();
        return shot.Contains(x, y) ? shot.At(x, y) & 0xFFFFFF : 0xDEADBEEF;
    }
};
