// Image decoders against hand-made files: every BMP depth and layout, ICO with mask, alpha
// and PNG inside, WBMP, PNG and JPEG made by encoders, and damaged data of every kind.
#include <cstdio>

#include <jpeglib.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/image/image.h"

using platform::DecodeImage;
using platform::Image;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr int kBmp = 0, kJpeg = 2, kPng = 3, kIco = 5, kWbmp = 9;

void Put16(Bytes& b, uint32_t v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); }
void Put32(Bytes& b, uint32_t v) { Put16(b, v & 0xFFFF), Put16(b, v >> 16); }

// A BITMAPINFOHEADER (40 bytes) followed by `extra` (masks, palette) and the pixel rows.
Bytes InfoHeader(int32_t w, int32_t h, int bpp, uint32_t compression, uint32_t colorsUsed) {
    Bytes b;
    Put32(b, 40);
    Put32(b, uint32_t(w));
    Put32(b, uint32_t(h));
    Put16(b, 1);
    Put16(b, uint32_t(bpp));
    Put32(b, compression);
    for (int i = 0; i < 3; ++i) Put32(b, 0);  // image size, resolution
    Put32(b, colorsUsed);
    Put32(b, 0);
    return b;
}

Bytes Bmp(int32_t w, int32_t h, int bpp, uint32_t compression, uint32_t colorsUsed, const Bytes& extra,
          const Bytes& rows) {
    Bytes dib = InfoHeader(w, h, bpp, compression, colorsUsed);
    dib.insert(dib.end(), extra.begin(), extra.end());
    Bytes b = {'B', 'M'};
    Put32(b, uint32_t(14 + dib.size() + rows.size()));
    Put32(b, 0);
    Put32(b, uint32_t(14 + dib.size()));
    b.insert(b.end(), dib.begin(), dib.end());
    b.insert(b.end(), rows.begin(), rows.end());
    return b;
}

// Palette entries are B, G, R, 0.
const Bytes kPalette2 = {0, 0, 0, 0, 0, 0, 255, 0};                          // black, red
const Bytes kPalette3 = {255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0};         // blue, green, red
const Bytes kPalette16 = [] {
    Bytes p;
    for (int i = 0; i < 16; ++i) p.insert(p.end(), {uint8_t(i * 16), uint8_t(i * 16), uint8_t(i * 16), 0});
    return p;
}();

struct Decoded {
    int width;
    int height;
    bool hasAlpha;
    std::vector<uint32_t> pixels;  // top to bottom, 0xAARRGGBB
};

struct BmpCase {
    const char* name;
    Bytes file;
    Decoded want;
};

std::vector<BmpCase> BmpCases() {
    constexpr uint32_t R = 0xFFFF0000, G = 0xFF00FF00, B = 0xFF0000FF, K = 0xFF000000, W = 0xFFFFFFFF;
    return {
        // 3x2, 1 bpp, bottom-up: stored rows are the bottom row first, 4 bytes each.
        {"1bpp bottom-up", Bmp(3, 2, 1, 0, 0, kPalette2, {0b10100000, 0, 0, 0, 0b01000000, 0, 0, 0}),
         {3, 2, false, {K, R, K, R, K, R}}},
        {"4bpp", Bmp(3, 1, 4, 0, 0, kPalette16, {0x0F, 0x80, 0, 0}),
         {3, 1, false, {K, W & 0xFFF0F0F0, 0xFF808080}}},
        // Top-down (negative height), 3 palette entries; an index past them is black.
        {"8bpp top-down", Bmp(2, -2, 8, 0, 3, kPalette3, {0, 1, 0, 0, 2, 7, 0, 0}),
         {2, 2, false, {B, G, R, K}}},
        // 5-5-5: 0x7C00 red, 0x03E0 green; 0x0010 half blue (16/31 of 255 = 131).
        {"16bpp 555", Bmp(3, 1, 16, 0, 0, {}, {0x00, 0x7C, 0xE0, 0x03, 0x10, 0x00, 0, 0}),
         {3, 1, false, {R, G, 0xFF000083}}},
        // 5-6-5 through BI_BITFIELDS masks after the header.
        {"16bpp 565 bitfields", Bmp(2, 1, 16, 3, 0, {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0},
                                    {0x00, 0xF8, 0xE0, 0x07}),
         {2, 1, false, {R, G}}},
        // 24 bpp rows padded to 4 bytes; bottom row stored first.
        {"24bpp padded", Bmp(1, 2, 24, 0, 0, {}, {255, 0, 0, 0, 0, 0, 255, 0}), {1, 2, false, {R, B}}},
        // 32 bpp whose alpha bytes are all zero: opaque.
        {"32bpp zero alpha", Bmp(2, 1, 32, 0, 0, {}, {0, 0, 255, 0, 0, 255, 0, 0}), {2, 1, false, {R, G}}},
        // One non-zero alpha byte: the alpha counts, zero included.
        {"32bpp alpha", Bmp(2, 1, 32, 0, 0, {}, {0, 0, 255, 0x80, 0, 255, 0, 0}),
         {2, 1, true, {0x80FF0000, 0x0000FF00}}},
    };
}

void ExpectDecoded(const Image* image, const Decoded& want) {
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, want.width);
    EXPECT_EQ(image->height, want.height);
    EXPECT_EQ(image->hasAlpha, want.hasAlpha);
    ASSERT_EQ(image->pixels.size(), want.pixels.size());
    for (size_t i = 0; i < want.pixels.size(); ++i)
        EXPECT_EQ(image->pixels[i], want.pixels[i]) << "pixel " << i << std::hex << " got " << image->pixels[i];
}

std::unique_ptr<Image> Decode(int type, const Bytes& b) { return DecodeImage(type, b.data(), b.size()); }

// An ICO file with one entry holding `payload` (a DIB or a PNG).
Bytes Ico(int w, int h, const Bytes& payload) {
    Bytes b;
    Put16(b, 0), Put16(b, 1), Put16(b, 1);
    b.push_back(uint8_t(w)), b.push_back(uint8_t(h)), b.push_back(0), b.push_back(0);
    Put16(b, 1), Put16(b, 32);
    Put32(b, uint32_t(payload.size()));
    Put32(b, 22);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

// A 2x2 32-bpp icon DIB: XOR rows bottom-up, then the AND mask (1 bpp, rows of 4 bytes).
Bytes IconDib(const Bytes& xorRows, uint8_t andTop, uint8_t andBottom) {
    Bytes b = InfoHeader(2, 4, 32, 0, 0);
    b.insert(b.end(), xorRows.begin(), xorRows.end());
    b.insert(b.end(), {andBottom, 0, 0, 0, andTop, 0, 0, 0});
    return b;
}

Image TestImage(bool alpha) {
    Image image;
    image.width = 3;
    image.height = 2;
    image.hasAlpha = alpha;
    image.pixels = {0xFFFF0000, 0x8000FF00, 0x000000FF, 0xFF123456, 0x40FFFFFF, 0xFF000000};
    if (!alpha)
        for (uint32_t& p : image.pixels) p |= 0xFF000000;
    return image;
}

// A JPEG written by libjpeg: left half red, right half blue, or grey levels when gray.
Bytes Jpeg(int w, int h, bool gray) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = JDIMENSION(w);
    cinfo.image_height = JDIMENSION(h);
    cinfo.input_components = gray ? 1 : 3;
    cinfo.in_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(size_t(w) * (gray ? 1 : 3));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (gray) {
                row[size_t(x)] = x < w / 2 ? 40 : 200;
            } else {
                uint8_t* p = &row[size_t(x) * 3];
                p[0] = x < w / 2 ? 255 : 0, p[1] = 0, p[2] = x < w / 2 ? 0 : 255;
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    Bytes bytes(out, out + size);
    jpeg_destroy_compress(&cinfo);
    free(out);
    return bytes;
}

bool Near(uint32_t pixel, uint32_t want, int tolerance = 12) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = int((pixel >> shift) & 0xFF), b = int((want >> shift) & 0xFF);
        if (a - b > tolerance || b - a > tolerance) return false;
    }
    return true;
}

}  // namespace

TEST(ImageDecode, BmpDepthsAndLayouts) {
    for (const BmpCase& c : BmpCases()) {
        SCOPED_TRACE(c.name);
        ExpectDecoded(Decode(kBmp, c.file).get(), c.want);
    }
}

TEST(ImageDecode, BmpCoreHeaderWithThreeBytePalette) {
    Bytes b = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 14 + 12 + 6, 0, 0, 0};
    Put32(b, 12), Put16(b, 2), Put16(b, 1), Put16(b, 1), Put16(b, 1);
    b.insert(b.end(), {0, 0, 0, 0, 255, 0});  // black, green
    b.insert(b.end(), {0b01000000, 0, 0, 0});
    ExpectDecoded(Decode(kBmp, b).get(), {2, 1, false, {0xFF000000, 0xFF00FF00}});
}

TEST(ImageDecode, DamagedOrUnsupportedBmpFails) {
    const Bytes good = Bmp(2, 2, 24, 0, 0, {}, Bytes(16, 0x7F));
    ASSERT_NE(Decode(kBmp, good), nullptr);
    struct Case {
        const char* name;
        Bytes file;
    };
    Bytes truncated = good;
    truncated.resize(good.size() - 1);
    Bytes badMagic = good;
    badMagic[0] = 'X';
    const Case cases[] = {
        {"last byte missing", truncated},
        {"not BM", badMagic},
        {"zero width", Bmp(0, 2, 24, 0, 0, {}, Bytes(16, 0))},
        {"huge with little data", Bmp(30000, 30000, 24, 0, 0, {}, Bytes(64, 0))},
        {"within limits but no data", Bmp(8000, 4000, 32, 0, 0, {}, Bytes(64, 0))},
        {"height INT_MIN", Bmp(2, INT32_MIN, 24, 0, 0, {}, Bytes(16, 0))},
        {"2 bpp", Bmp(2, 2, 2, 0, 0, kPalette2, Bytes(8, 0))},
        {"RLE8", Bmp(2, 2, 8, 1, 0, kPalette2, Bytes(8, 0))},
        {"palette past the end", Bmp(2, 1, 8, 0, 60000, {}, Bytes(4, 0))},
        {"header only", Bytes(good.begin(), good.begin() + 20)},
    };
    for (const Case& c : cases) EXPECT_EQ(Decode(kBmp, c.file), nullptr) << c.name;
}

TEST(ImageDecode, IcoMaskAlphaAndPng) {
    // XOR rows bottom-up: bottom (blue, white), top (red, green); all alpha bytes zero.
    const Bytes opaque = {255, 0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 0, 0, 255, 0, 0};
    // AND mask: top-right pixel transparent.
    ExpectDecoded(Decode(kIco, Ico(2, 2, IconDib(opaque, 0b01000000, 0))).get(),
                  {2, 2, true, {0xFFFF0000, 0x00000000, 0xFF0000FF, 0xFFFFFFFF}});
    // No mask bit set: opaque.
    ExpectDecoded(Decode(kIco, Ico(2, 2, IconDib(opaque, 0, 0))).get(),
                  {2, 2, false, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}});
    // Alpha bytes present: they count and the mask does not.
    Bytes alpha = opaque;
    alpha[3] = 0x40;
    ExpectDecoded(Decode(kIco, Ico(2, 2, IconDib(alpha, 0b11000000, 0))).get(),
                  {2, 2, true, {0x00FF0000, 0x0000FF00, 0x400000FF, 0x00FFFFFF}});
    // A PNG entry.
    const Image source = TestImage(true);
    const Bytes png = platform::EncodePng(source);
    ExpectDecoded(Decode(kIco, Ico(3, 2, png)).get(), {3, 2, true, source.pixels});
    // An entry reaching past the file.
    const Bytes whole = Ico(2, 2, IconDib(opaque, 0, 0));
    EXPECT_EQ(Decode(kIco, Bytes(whole.begin(), whole.end() - 9)), nullptr);
}

TEST(ImageDecode, Wbmp) {
    // Type 0, fixed header 0, width 10, height 2; rows of 2 bytes, bit 1 = white.
    const Bytes b = {0, 0, 10, 2, 0b10000000, 0b01000000, 0b00000000, 0b00000001};
    auto image = Decode(kWbmp, b);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 10);
    EXPECT_EQ(image->height, 2);
    EXPECT_FALSE(image->hasAlpha);
    EXPECT_EQ(image->pixels[0], 0xFFFFFFFFu);
    EXPECT_EQ(image->pixels[1], 0xFF000000u);
    EXPECT_EQ(image->pixels[9], 0xFFFFFFFFu);
    EXPECT_EQ(image->pixels[10 + 7], 0xFF000000u);
    // Width 130 as a multi-byte integer (0x81 0x02): 17 bytes a row.
    Bytes wide = {0, 0, 0x81, 0x02, 1};
    wide.resize(wide.size() + 17, 0xFF);
    image = Decode(kWbmp, wide);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 130);

    EXPECT_EQ(Decode(kWbmp, Bytes(b.begin(), b.end() - 1)), nullptr);        // truncated
    EXPECT_EQ(Decode(kWbmp, Bytes{1, 0, 10, 2, 0, 0, 0, 0}), nullptr);         // type 1
    EXPECT_EQ(Decode(kWbmp, Bytes{0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}), nullptr);  // size overflow
}

TEST(ImageDecode, PngRoundTripWithAndWithoutAlpha) {
    for (bool alpha : {true, false}) {
        const Image source = TestImage(alpha);
        const Bytes png = platform::EncodePng(source);
        ExpectDecoded(Decode(kPng, png).get(), {3, 2, alpha, source.pixels});
    }
    // A surface is written opaque: its top byte is not alpha.
    platform::Surface surface(2, 1);
    surface.pixels = {0x00123456, 0x00ABCDEF};
    ExpectDecoded(Decode(kPng, platform::EncodePng(surface)).get(), {2, 1, false, {0xFF123456, 0xFFABCDEF}});
    EXPECT_TRUE(platform::EncodePng(platform::Surface()).empty());
}

TEST(ImageDecode, DamagedPngFails) {
    const Bytes png = platform::EncodePng(TestImage(true));
    EXPECT_EQ(Decode(kPng, Bytes(png.begin(), png.begin() + png.size() / 2)), nullptr);
    Bytes flipped = png;
    flipped[png.size() / 2] ^= 0x55;  // the CRC no longer matches
    EXPECT_EQ(Decode(kPng, flipped), nullptr);
    EXPECT_EQ(Decode(kJpeg, png), nullptr);  // a PNG is not a JPEG
}

TEST(ImageDecode, JpegColourAndGrey) {
    auto image = Decode(kJpeg, Jpeg(32, 16, false));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 32);
    EXPECT_EQ(image->height, 16);
    EXPECT_FALSE(image->hasAlpha);
    EXPECT_TRUE(Near(image->pixels[4 * 32 + 4], 0xFFFF0000)) << std::hex << image->pixels[4 * 32 + 4];
    EXPECT_TRUE(Near(image->pixels[4 * 32 + 28], 0xFF0000FF)) << std::hex << image->pixels[4 * 32 + 28];

    image = Decode(kJpeg, Jpeg(16, 8, true));
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(Near(image->pixels[2], 0xFF282828)) << std::hex << image->pixels[2];
    EXPECT_TRUE(Near(image->pixels[14], 0xFFC8C8C8)) << std::hex << image->pixels[14];
}

TEST(ImageDecode, DamagedJpegFails) {
    const Bytes jpeg = Jpeg(64, 64, false);
    EXPECT_EQ(Decode(kJpeg, Bytes(jpeg.begin(), jpeg.begin() + jpeg.size() / 2)), nullptr);
    // The frame header claims 8000 x 4000 pixels: the data ends long before.
    Bytes huge = jpeg;
    for (size_t i = 0; i + 8 < huge.size(); ++i) {
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            huge[i + 5] = 0x0F, huge[i + 6] = 0xA0;  // height 4000, big-endian
            huge[i + 7] = 0x1F, huge[i + 8] = 0x40;  // width 8000
            break;
        }
    }
    EXPECT_EQ(Decode(kJpeg, huge), nullptr);
}

TEST(ImageDecode, UnsupportedTypesAndEmptyInputFail) {
    const Bytes png = platform::EncodePng(TestImage(false));
    for (int type : {1, 4, 6, -1, 99}) EXPECT_EQ(Decode(type, png), nullptr) << type;
    EXPECT_EQ(DecodeImage(kPng, nullptr, 0), nullptr);
    EXPECT_EQ(Decode(kBmp, {}), nullptr);
}

// One file of every kind the decoders read.
std::vector<std::pair<int, Bytes>> EveryKind() {
    std::vector<std::pair<int, Bytes>> fixtures;
    for (const BmpCase& c : BmpCases()) fixtures.emplace_back(kBmp, c.file);
    const Bytes opaque(16, 0x33);
    fixtures.emplace_back(kIco, Ico(2, 2, IconDib(opaque, 0b01000000, 0)));
    fixtures.emplace_back(kIco, Ico(3, 2, platform::EncodePng(TestImage(true))));
    fixtures.emplace_back(kWbmp, Bytes{0, 0, 10, 2, 0x80, 0x40, 0, 1});
    const Bytes png = platform::EncodePng(TestImage(true));
    fixtures.emplace_back(kPng, png);
    // An unknown ancillary chunk (with a wrong check sum) before the header chunk: libpng
    // passes over it (a case the fuzzer found for the size reader).
    Bytes unknownFirst(png.begin(), png.begin() + 8);
    unknownFirst.insert(unknownFirst.end(), {0, 0, 0, 4, 'x', 'w', 'x', 'x', 1, 2, 3, 4, 0, 0, 0, 0});
    unknownFirst.insert(unknownFirst.end(), png.begin() + 8, png.end());
    fixtures.emplace_back(kPng, unknownFirst);
    fixtures.emplace_back(kJpeg, Jpeg(16, 16, false));
    fixtures.emplace_back(kJpeg, Jpeg(40, 24, true));
    return fixtures;
}

// Every prefix and random byte damage of every fixture: decoders fail or give a picture of
// consistent size, never crash (the sanitizers watch the reads); the size read from the
// header alone is the decoded one whenever a picture decodes, and no header that the size
// reader refuses decodes.
TEST(ImageDecode, DamagedDataNeverCrashesAndTheHeaderGivesTheDecodedSize) {
    std::mt19937 random(12);
    auto check = [](int type, const uint8_t* data, size_t size) {
        auto image = DecodeImage(type, data, size);
        int width = -1, height = -1;
        const bool sized = platform::ReadImageSize(type, data, size, width, height);
        if (!image) return;
        EXPECT_EQ(image->pixels.size(), size_t(image->width) * size_t(image->height));
        ASSERT_TRUE(sized) << "type " << type << ", " << size << " bytes";
        EXPECT_EQ(width, image->width);
        EXPECT_EQ(height, image->height);
    };
    for (const auto& [type, bytes] : EveryKind()) {
        int width = 0, height = 0;
        EXPECT_TRUE(platform::ReadImageSize(type, bytes.data(), bytes.size(), width, height)) << type;
        for (size_t n = 0; n <= bytes.size(); ++n) check(type, bytes.data(), n);
        for (int round = 0; round < 200; ++round) {
            Bytes damaged = bytes;
            for (int k = 0; k < 3; ++k) damaged[random() % damaged.size()] = uint8_t(random());
            check(type, damaged.data(), damaged.size());
        }
    }
}

// The size alone needs only the header: a picture cut off in its pixel data still gives it
// (JPEG, PNG), as do the pictures of the skin's sizes, and nothing else does.
TEST(ImageDecode, TheSizeComesFromTheHeaderAlone) {
    const Bytes jpeg = Jpeg(800, 480, false);
    size_t scan = 0;  // the start-of-scan marker: the pixel data follows it
    while (scan + 1 < jpeg.size() && !(jpeg[scan] == 0xFF && jpeg[scan + 1] == 0xDA)) ++scan;
    const Bytes png = platform::EncodePng(platform::Surface(300, 200));
    size_t data = 8;  // the first data chunk ("IDAT", after its 4-byte length)
    while (data + 8 < png.size() && std::string(png.begin() + long(data) + 4, png.begin() + long(data) + 8) != "IDAT")
        data += 12 + (size_t(png[data]) << 24 | size_t(png[data + 1]) << 16 | size_t(png[data + 2]) << 8 | png[data + 3]);
    struct Case {
        const char* name;
        int type;
        Bytes bytes;
        int width, height;  // 0: no size
    };
    const Case cases[] = {
        {"JPEG cut in its first scan", kJpeg, Bytes(jpeg.begin(), jpeg.begin() + long(scan) + 40), 800, 480},
        {"PNG cut in its data", kPng, Bytes(png.begin(), png.begin() + long(data) + 20), 300, 200},
        {"PNG cut before its data", kPng, Bytes(png.begin(), png.begin() + 40), 0, 0},
        {"PNG as an icon's entry", kIco, Ico(0, 0, png), 300, 200},
        {"a PNG read as a JPEG", kJpeg, png, 0, 0},
        {"GIF", 1, png, 0, 0},
        {"nothing", kPng, {}, 0, 0},
    };
    for (const Case& c : cases) {
        int width = 0, height = 0;
        const bool sized = platform::ReadImageSize(c.type, c.bytes.data(), c.bytes.size(), width, height);
        EXPECT_EQ(sized, c.width != 0) << c.name;
        if (sized) {
            EXPECT_EQ(std::make_pair(width, height), std::make_pair(c.width, c.height)) << c.name;
        }
    }
}
