// DecodeImage and the small decoders: BMP (device-independent bitmaps), ICO and WBMP.
#include "platform/image/image.h"

#include <bit>
#include <cstring>

#include "platform/base/byte_order.h"
#include "platform/image/image_internal.h"

namespace platform {

namespace image_detail {

// Turns BMP, icon and WBMP data into 32-bit ARGB pixels and passes JPEG and PNG data on to their
// own decoders, chosen by the caller's type code. For the formats read here, a parse step first
// checks the header, the dimensions and that the pixel rows fit in the data. ReadImageSize stops
// after that step, while decoding goes on to allocate an image and unpack the rows. Bitmaps and
// icons share one header parser and one row decoder, linked by a DibLayout. Refused data gives
// null or false.
std::unique_ptr<Image> NewImage(int width, int height) {
    if (!SizeAllowed(width, height)) return nullptr;
    auto image = std::make_unique<Image>();
    image->width = width;
    image->height = height;
    image->pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    return image;
}

// Tells an icon entry stored as PNG from one stored as a bitmap. The length test comes first, so
// shorter data is not read.
bool HasPngSignature(const uint8_t* data, size_t size) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    return size >= 8 && std::memcmp(data, kSignature, 8) == 0;
}

namespace {

constexpr uint32_t kBiRgb = 0;
// Three channel masks come with the header; kBiAlphaBitfields brings a fourth, for alpha.
constexpr uint32_t kBiBitfields = 3;
constexpr uint32_t kBiAlphaBitfields = 6;

// One colour channel of a bit-field pixel, scaled to 8 bits.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    explicit Channel(uint32_t m = 0) : mask(m) {
        // A zero mask has 32 trailing zeros, and shifting a 32-bit value by 32 is undefined, so an
        // absent channel keeps shift 0 and Extract returns early for it.
        if (m == 0) return;
        // For 0x03E0 the five trailing zeros give the shift and the five set bits the field width.
        shift = std::countr_zero(m);
        bits = std::popcount(m);
    }
    uint32_t Extract(uint32_t pixel) const {
        if (mask == 0) return 0;
        uint32_t v = (pixel & mask) >> shift;
        // Wide fields keep their top 8 bits (10-bit 1023 becomes 255). Narrow ones are stretched
        // so that full scale reaches 255: in 5 bits, 31 gives 255 and 16 gives 131.
        if (bits >= 8) return v >> (bits - 8);
        return v * 255u / ((1u << bits) - 1u);
    }
};

// What the header of a device-independent bitmap says.
struct DibLayout {
    int width = 0;
    int height = 0;  // rows in the pixel data (an icon's XOR part)
    // Set by a negative stored height; otherwise the first row in the data is the bottom one of
    // the picture.
    bool topDown = false;
    int bpp = 0;
    uint32_t compression = kBiRgb;
    uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
    uint32_t palette[256] = {};        // 0xFFRRGGBB; unset entries opaque black
    size_t headerEnd = 0;              // bytes of header, masks and palette
    size_t stride = 0;                 // bytes per pixel row
};

// Reads a DIB header (BITMAPCOREHEADER, BITMAPINFOHEADER or later) at the start of `dib`.
// For an icon the stored height counts the XOR and the AND rows together.
bool ParseDibHeader(const uint8_t* dib, size_t size, bool icon, DibLayout& out) {
    if (size < 12) return false;
    const uint32_t headerSize = LoadLe32(dib);
    // 64 bits wide so that negating the lowest 32-bit height cannot overflow.
    int64_t width = 0, height = 0;
    int paletteEntrySize = 4;
    uint32_t colorsUsed = 0;
    // The 12-byte header has 16-bit dimensions, three-byte palette entries and no compression or
    // colour-count field, so those two keep their defaults.
    if (headerSize == 12) {
        width = LoadLe16(dib + 4);
        height = LoadLe16(dib + 6);
        out.bpp = LoadLe16(dib + 10);
        paletteEntrySize = 3;
    } else {
        // The fields read below all lie within the first 40 bytes, which this test guarantees are
        // present.
        if (headerSize < 40 || headerSize > size) return false;
        width = static_cast<int32_t>(LoadLe32(dib + 4));
        height = static_cast<int32_t>(LoadLe32(dib + 8));
        out.bpp = LoadLe16(dib + 14);
        out.compression = LoadLe32(dib + 16);
        colorsUsed = LoadLe32(dib + 32);
    }
    if (height < 0) {
        out.topDown = true;
        height = -height;
    }
    // An icon storing height 64 has 32 colour rows, followed by 32 mask rows.
    if (icon) height /= 2;
    if (!SizeAllowed(width, height)) return false;
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);

    // Masks apply only to 16 and 32 bits per pixel. The other depths must be uncompressed, so
    // run-length coded rows are refused.
    switch (out.bpp) {
        case 1: case 4: case 8: case 24:
            if (out.compression != kBiRgb) return false;
            break;
        case 16:
        case 32:
            if (out.compression != kBiRgb && out.compression != kBiBitfields &&
                out.compression != kBiAlphaBitfields)
                return false;
            break;
        default:
            return false;
    }

    size_t pos = headerSize;
    // Without masks of its own a 16-bit pixel is read as 5-5-5; the alpha mask stays 0 and the top
    // bit is ignored.
    if (out.bpp == 16) {
        out.masks[0] = 0x7C00;
        out.masks[1] = 0x03E0;
        out.masks[2] = 0x001F;
    } else if (out.bpp == 32) {
        out.masks[0] = 0x00FF0000;
        out.masks[1] = 0x0000FF00;
        out.masks[2] = 0x000000FF;
        out.masks[3] = 0xFF000000;
    }
    if (out.compression == kBiBitfields || out.compression == kBiAlphaBitfields) {
        const int count = out.compression == kBiAlphaBitfields ? 4 : 3;
        // The masks start at byte 40 either way: inside a longer header, or right behind a 40-byte
        // one, where pos must also move past them. A 48-byte header is refused, as three masks end
        // at 52.
        const size_t at = 40;
        if (headerSize > 40 && headerSize < at + 4u * count) return false;
        if (headerSize == 40) {
            // The masks follow a plain info header.
            if (pos + 4u * count > size) return false;
            pos += 4u * count;
        }
        // Clears the defaults first, so that a 32-bit bitmap with only three masks does not keep
        // the default alpha mask.
        for (int i = 0; i < 4; ++i) out.masks[i] = 0;
        for (int i = 0; i < count; ++i) out.masks[i] = LoadLe32(dib + at + 4 * i);
        // Headers of 56 bytes or more have room for an alpha mask after the other three, and it is
        // read even when the compression promises only three.
        if (count == 3 && headerSize >= 56) out.masks[3] = LoadLe32(dib + 52);
    }

    if (out.bpp <= 8) {
        const uint32_t maxColors = 1u << out.bpp;
        // A count of 0 stands for the full palette, 256 entries at 8 bits per pixel.
        if (colorsUsed == 0) colorsUsed = maxColors;
        if (colorsUsed > 65536) return false;
        const size_t tableBytes = static_cast<size_t>(colorsUsed) * paletteEntrySize;
        if (pos + tableBytes > size) return false;
        // Filling the whole table first makes a pixel index beyond a short palette come out opaque
        // black.
        for (uint32_t i = 0; i < 256; ++i) out.palette[i] = 0xFF000000;
        // Entries the depth cannot index are skipped but still counted in pos: at 4 bits per pixel
        // with 20 colours, 16 are read and 80 bytes passed over.
        const uint32_t read = colorsUsed < maxColors ? colorsUsed : maxColors;
        for (uint32_t i = 0; i < read; ++i) {
            const uint8_t* e = dib + pos + static_cast<size_t>(i) * paletteEntrySize;
            out.palette[i] = 0xFF000000u | (uint32_t(e[2]) << 16) | (uint32_t(e[1]) << 8) | e[0];
        }
        pos += tableBytes;
    }
    out.headerEnd = pos;
    // Rows are padded to a multiple of 4 bytes: 10 pixels at 24 bits are 240 bits, and (240 + 31)
    // / 32 * 4 gives 32 bytes.
    out.stride = (static_cast<size_t>(out.width) * static_cast<size_t>(out.bpp) + 31) / 32 * 4;
    return true;
}

// Counts full strides, so the padding of the last row has to be present too.
bool RowsFit(const DibLayout& dib, size_t available) {
    return dib.stride * static_cast<size_t>(dib.height) <= available;
}

// Decodes the pixel rows of a DIB into `image` (already sized). Pixels keep the alpha the
// data gives (32 bpp, or an alpha bit field); `anyAlpha` tells whether any of it is non-zero.
bool DecodeDibPixels(const DibLayout& dib, const uint8_t* bits, size_t available, Image& image,
                     bool& anyAlpha) {
    if (!RowsFit(dib, available)) return false;
    const Channel red(dib.masks[0]), green(dib.masks[1]), blue(dib.masks[2]), alpha(dib.masks[3]);
    // Only 16- and 32-bit pixels can set this. Palette and 24-bit pixels are written opaque and
    // leave it false.
    anyAlpha = false;
    for (int row = 0; row < dib.height; ++row) {
        const uint8_t* src = bits + dib.stride * static_cast<size_t>(row);
        // Bottom-up data is flipped here: with 3 rows, stored row 0 goes to y = 2.
        const int y = dib.topDown ? row : dib.height - 1 - row;
        uint32_t* dst = image.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(dib.width);
        for (int x = 0; x < dib.width; ++x) {
            uint32_t out = 0;
            switch (dib.bpp) {
                // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
                // At 4 bits per pixel the high half of the byte is likewise the left pixel.
                case 1: out = dib.palette[(src[x >> 3] >> (7 - (x & 7))) & 1]; break;
                case 4: out = dib.palette[(src[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F]; break;
                case 8: out = dib.palette[src[x]]; break;
                case 24: {
                    const uint8_t* p = src + 3 * static_cast<size_t>(x);
                    out = 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
                    break;
                }
                case 16:
                case 32: {
                    const uint32_t v = dib.bpp == 16 ? LoadLe16(src + 2 * static_cast<size_t>(x))
                                                     : LoadLe32(src + 4 * static_cast<size_t>(x));
                    const uint32_t a = alpha.Extract(v);
                    if (a != 0) anyAlpha = true;
                    out = (a << 24) | (red.Extract(v) << 16) | (green.Extract(v) << 8) | blue.Extract(v);
                    break;
                }
            }
            dst[x] = out;
        }
    }
    return true;
}

// Used when the data holds no non-zero alpha, since keeping those zeros would make the whole
// picture invisible.
void MakeOpaque(Image& image) {
    for (uint32_t& p : image.pixels) p |= 0xFF000000u;
    image.hasAlpha = false;
}

// A bitmap file's header and where its pixel rows start.
bool ParseBmp(const uint8_t* data, size_t size, DibLayout& dib, size_t& offset) {
    // 14 bytes of file header plus the smallest DIB header, 12 bytes.
    if (size < 14 + 12 || data[0] != 'B' || data[1] != 'M') return false;
    if (!ParseDibHeader(data + 14, size - 14, false, dib)) return false;
    // The stored offset of the pixels is used when it points past the header and palette.
    offset = LoadLe32(data + 10);
    // The parsed header end never exceeds the data it was given, so after this line offset is at
    // most size and the subtractions from size cannot wrap.
    if (offset < 14 + dib.headerEnd || offset > size) offset = 14 + dib.headerEnd;
    return RowsFit(dib, size - offset);
}

// The first entry of an icon file.
bool IcoEntry(const uint8_t* data, size_t size, const uint8_t*& entry, size_t& length) {
    // ICONDIR, then the first ICONDIRENTRY.
    if (size < 6 + 16) return false;
    // Type 1 is an icon and 2 a cursor; both are read the same way.
    const uint16_t type = LoadLe16(data + 2);
    if (LoadLe16(data) != 0 || (type != 1 && type != 2) || LoadLe16(data + 4) == 0) return false;
    // Widened to 64 bits so that the sum of two 32-bit fields cannot wrap past the bounds test.
    // The entry returned points into the caller's data and is valid only as long as that is.
    const uint64_t entryLength = LoadLe32(data + 6 + 8);
    const uint64_t offset = LoadLe32(data + 6 + 12);
    if (entryLength == 0 || offset + entryLength > size) return false;
    entry = data + offset;
    length = static_cast<size_t>(entryLength);
    return true;
}

// Only the colour rows must fit; a missing AND mask does not make the icon fail.
bool ParseIconDib(const uint8_t* entry, size_t length, DibLayout& dib) {
    return ParseDibHeader(entry, length, true, dib) && RowsFit(dib, length - dib.headerEnd);
}

}  // namespace

std::unique_ptr<Image> DecodeBmp(const uint8_t* data, size_t size) {
    DibLayout dib;
    size_t offset = 0;
    if (!ParseBmp(data, size, dib, offset)) return nullptr;
    auto image = NewImage(dib.width, dib.height);
    if (!image) return nullptr;
    bool anyAlpha = false;
    if (!DecodeDibPixels(dib, data + offset, size - offset, *image, anyAlpha)) return nullptr;
    if (anyAlpha)
        image->hasAlpha = true;
    else
        MakeOpaque(*image);
    return image;
}

std::unique_ptr<Image> DecodeIco(const uint8_t* data, size_t size) {
    const uint8_t* entry = nullptr;
    size_t length = 0;
    if (!IcoEntry(data, size, entry, length)) return nullptr;
    if (HasPngSignature(entry, length)) return DecodePng(entry, length);

    DibLayout dib;
    if (!ParseIconDib(entry, length, dib)) return nullptr;
    auto image = NewImage(dib.width, dib.height);
    if (!image) return nullptr;
    bool anyAlpha = false;
    if (!DecodeDibPixels(dib, entry + dib.headerEnd, length - dib.headerEnd, *image, anyAlpha)) return nullptr;
    // Real alpha in the pixels takes precedence, and the AND mask is then not read.
    if (anyAlpha) {
        image->hasAlpha = true;
        return image;
    }
    MakeOpaque(*image);
    // The AND mask: a set bit makes the pixel transparent. An icon without its mask is opaque.
    const size_t maskStride = (static_cast<size_t>(dib.width) + 31) / 32 * 4;
    // The mask follows the colour rows directly, one bit per pixel in rows padded to 4 bytes, so a
    // 48-pixel row takes 8.
    const size_t maskAt = dib.headerEnd + dib.stride * static_cast<size_t>(dib.height);
    if (maskAt + maskStride * static_cast<size_t>(dib.height) > length) return image;
    for (int row = 0; row < dib.height; ++row) {
        const uint8_t* mask = entry + maskAt + maskStride * static_cast<size_t>(row);
        const int y = dib.topDown ? row : dib.height - 1 - row;
        uint32_t* dst = image->pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(dib.width);
        for (int x = 0; x < dib.width; ++x) {
            if ((mask[x >> 3] >> (7 - (x & 7))) & 1) {
                // Clears the colour along with the alpha. hasAlpha turns true only once some pixel
                // is masked out.
                dst[x] = 0;
                image->hasAlpha = true;
            }
        }
    }
    return image;
}

namespace {

// A WBMP multi-byte integer: 7 bits a byte, high bit set on every byte but the last.
bool ReadMultiByte(const uint8_t* data, size_t size, size_t& pos, uint32_t& value) {
    value = 0;
    // At most five bytes are taken, so an endless run of continuation bytes ends in failure.
    for (int i = 0; i < 5; ++i) {
        if (pos >= size) return false;
        const uint8_t b = data[pos++];
        // The bytes 0x81 0x00 give 1, then (1 << 7) | 0 = 128.
        value = (value << 7) | (b & 0x7F);
        // The 28-bit limit keeps every accepted value within the range of int, to which the
        // dimensions are later cast.
        if ((b & 0x80) == 0) return value <= 0x0FFFFFFF;
    }
    return false;
}

// A WBMP header: the size, and where the rows (of `stride` bytes) start.
bool ParseWbmp(const uint8_t* data, size_t size, uint32_t& width, uint32_t& height, size_t& pos, size_t& stride) {
    pos = 0;
    uint32_t type = 0;
    if (!ReadMultiByte(data, size, pos, type) || type != 0) return false;
    if (pos >= size) return false;
    const uint8_t fixHeader = data[pos++];
    if (fixHeader & 0x80) {
        // Extension headers of type 00: a multi-byte bit field. Others are not used by type 0.
        if ((fixHeader & 0x60) != 0) return false;
        while (pos < size && (data[pos] & 0x80)) ++pos;
        // The loop stops at the byte with a clear high bit, which ends the field; it must exist
        // and is stepped over here.
        if (pos++ >= size) return false;
    }
    if (!ReadMultiByte(data, size, pos, width) || !ReadMultiByte(data, size, pos, height)) return false;
    if (!SizeAllowed(width, height)) return false;
    stride = (static_cast<size_t>(width) + 7) / 8;
    // Each successful read leaves pos at or below size, so this subtraction cannot wrap.
    return stride * height <= size - pos;
}

}  // namespace

std::unique_ptr<Image> DecodeWbmp(const uint8_t* data, size_t size) {
    uint32_t width = 0, height = 0;
    size_t pos = 0, stride = 0;
    if (!ParseWbmp(data, size, width, height, pos, stride)) return nullptr;
    auto image = NewImage(static_cast<int>(width), static_cast<int>(height));
    if (!image) return nullptr;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* src = data + pos + stride * y;
        uint32_t* dst = image->pixels.data() + static_cast<size_t>(y) * width;
        for (uint32_t x = 0; x < width; ++x)
            dst[x] = ((src[x >> 3] >> (7 - (x & 7))) & 1) ? 0xFFFFFFFFu : 0xFF000000u;
    }
    return image;
}

}  // namespace image_detail

// Allocates no pixels for the formats parsed here, and writes width and height only on success. It
// applies the same header and row checks as decoding.
bool ReadImageSize(int typeCode, const uint8_t* data, size_t size, int& width, int& height) {
    using namespace image_detail;
    if (data == nullptr || size == 0) return false;
    DibLayout dib;
    // Returns true so that it can end a && chain after a successful parse.
    auto sizeOfDib = [&] {
        width = dib.width;
        height = dib.height;
        return true;
    };
    switch (static_cast<ImageType>(typeCode)) {
        case ImageType::Bmp: {
            size_t offset = 0;
            return ParseBmp(data, size, dib, offset) && sizeOfDib();
        }
        case ImageType::Jpeg: return JpegSize(data, size, width, height);
        case ImageType::Png: return PngSize(data, size, width, height);
        case ImageType::Ico: {
            const uint8_t* entry = nullptr;
            size_t length = 0;
            if (!IcoEntry(data, size, entry, length)) return false;
            // An icon's size comes from the embedded picture's own header, not from the directory
            // entry.
            if (HasPngSignature(entry, length)) return PngSize(entry, length, width, height);
            return ParseIconDib(entry, length, dib) && sizeOfDib();
        }
        case ImageType::Wbmp: {
            uint32_t w = 0, h = 0;
            size_t pos = 0, stride = 0;
            if (!ParseWbmp(data, size, w, h, pos, stride)) return false;
            width = static_cast<int>(w);
            height = static_cast<int>(h);
            return true;
        }
        default: return false;
    }
}

std::unique_ptr<Image> DecodeImage(int typeCode, const uint8_t* data, size_t size) {
    using namespace image_detail;
    if (data == nullptr || size == 0) return nullptr;
    switch (static_cast<ImageType>(typeCode)) {
        case ImageType::Bmp: return DecodeBmp(data, size);
        case ImageType::Jpeg: return DecodeJpeg(data, size);
        case ImageType::Png: return DecodePng(data, size);
        case ImageType::Ico: return DecodeIco(data, size);
        case ImageType::Wbmp: return DecodeWbmp(data, size);
        default: return nullptr;  // GIF and unknown codes
    }
}

}  // namespace platform
