// PNG through libpng, from and to memory.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "platform/image/image_internal.h"

namespace platform {

namespace image_detail {

namespace {

// Deflate expands at most about 1032 times; a picture needing more raw bytes than that
// from its file is damaged, and refused before its pixel memory is taken.
constexpr uint64_t kMaxInflateRatio = 1100;

// The input cursor that PngRead advances and the owner of everything a decode allocates. pos never
// passes size, and rows holds pointers into image->pixels, so that vector must not be resized
// while libpng still uses them.
struct PngSource {
    const uint8_t* data;
    size_t size;
    size_t pos;
    std::unique_ptr<Image> image;
    std::vector<png_bytep> rows;
};

// libpng requires that an error handler does not return. The jump lands in the setjmp of ReadPng,
// ReadPngHeader or WritePng, whichever is running.
void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

// Comparing with the bytes left, not with pos + length, avoids overflow: at size 100 and pos 90 a
// request for 20 exceeds 10 and fails. png_error does not return, so the copy is never reached on
// short input.
void PngRead(png_structp png, png_bytep out, size_t length) {
    auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
    if (length > src->size - src->pos) png_error(png, "truncated");
    std::memcpy(out, src->data + src->pos, length);
    src->pos += length;
}

// The reading set-up and the chunks before the picture's data, with its size; false for a
// size past the limits. libpng's failures jump back to the caller's setjmp.
bool ReadInfo(png_structp png, png_infop info, PngSource* src, png_uint_32& width, png_uint_32& height) {
    png_set_read_fn(png, src, PngRead);
    // This caps each side while libpng parses the header. SizeAllowed below also caps the product:
    // 16384 x 16384 passes here but is far over kMaxPixels.
    png_set_user_limits(png, kMaxDimension, kMaxDimension);
    png_read_info(png, info);
    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    return SizeAllowed(width, height);
}

// Runs libpng; every libpng failure jumps back here. Only `src` (owned by the caller)
// holds what must be freed, so nothing in this frame is lost by the jump.
bool ReadPng(png_structp png, png_infop info, PngSource* src) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_uint_32 width = 0, height = 0;
    if (!ReadInfo(png, info, src, width, height)) return false;
    // PNG puts one filter byte before each row, hence the + 1. Row bytes are still in the file's
    // own format here: 100 x 50 in 8-bit RGB gives 301 * 50 = 15050. The 4096 is slack for tiny
    // files.
    const uint64_t rawBytes = (static_cast<uint64_t>(png_get_rowbytes(png, info)) + 1) * height;
    if (rawBytes > static_cast<uint64_t>(src->size) * kMaxInflateRatio + 4096) return false;

    const int colorType = png_get_color_type(png, info);
    // A tRNS chunk gives a palette, gray or RGB picture transparency without an alpha colour type;
    // png_set_expand turns it into an alpha channel.
    const bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    // From here each source format is brought to four 8-bit samples per pixel: palettes and low
    // bit depths are expanded, 16-bit samples cut to 8, gray tripled, and a missing alpha filled
    // with 0xFF. Blue first in memory reads as 0xAARRGGBB on a little-endian machine.
    png_set_expand(png);
    png_set_strip_16(png);
    if ((colorType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
    png_set_bgr(png);
    if (!alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    // The returned pass count is not needed, since png_read_image runs all the passes itself.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // libpng writes this many bytes through each row pointer, and the pointers are width * 4 bytes
    // apart, so a longer row would overrun the last one's memory.
    if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4) return false;

    src->image = NewImage(static_cast<int>(width), static_cast<int>(height));
    if (!src->image) return false;
    src->image->hasAlpha = alpha;
    src->rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        src->rows[y] = reinterpret_cast<png_bytep>(src->image->pixels.data() + static_cast<size_t>(y) * width);
    png_read_image(png, src->rows.data());
    // Reading on to the end chunk makes a file cut off after its pixel data fail too.
    png_read_end(png, nullptr);
    return true;
}

// Runs libpng up to the picture's data: its size, as ReadPng finds it.
bool ReadPngHeader(png_structp png, png_infop info, PngSource* src, int& width, int& height) {
    // The jump needs a frame that is still active, so this function sets its own target before
    // calling ReadInfo, which sets none.
    if (setjmp(png_jmpbuf(png))) return false;
    png_uint_32 w = 0, h = 0;
    if (!ReadInfo(png, info, src, w, h)) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

void PngWrite(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
// The bytes are already in memory. Passing a null flush function instead would make libpng use its
// default, which treats the I/O pointer as a FILE.
void PngFlush(png_structp) {}

// State of one encode, kept in EncodePixels' frame so that a jump out of libpng loses nothing.
// pixels is borrowed and must stay valid until the encode ends.
struct PngTarget {
    int width;
    int height;
    const uint32_t* pixels;
    bool alpha;
    std::vector<uint8_t> bytes;
    std::vector<png_bytep> rows;
};

bool WritePng(png_structp png, png_infop info, PngTarget* target) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, &target->bytes, PngWrite, PngFlush);
    png_set_compression_level(png, 3);
    png_set_IHDR(png, info, static_cast<png_uint_32>(target->width), static_cast<png_uint_32>(target->height), 8,
                 target->alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Pixels are B, G, R, X/A in memory.
    png_set_bgr(png);
    // When writing, a filler means the fourth byte of each pixel is skipped and its value is
    // ignored. It has to follow png_write_info, which sets the colour type and channel count this
    // call depends on.
    if (!target->alpha) png_set_filler(png, 0, PNG_FILLER_AFTER);
    target->rows.resize(static_cast<size_t>(target->height));
    for (int y = 0; y < target->height; ++y)
        target->rows[static_cast<size_t>(y)] = reinterpret_cast<png_bytep>(
            const_cast<uint32_t*>(target->pixels + static_cast<size_t>(y) * static_cast<size_t>(target->width)));
    png_write_image(png, target->rows.data());
    png_write_end(png, nullptr);
    return true;
}

std::vector<uint8_t> EncodePixels(int width, int height, const uint32_t* pixels, bool alpha) {
    if (width <= 0 || height <= 0) return {};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!png) return {};
    png_infop info = png_create_info_struct(png);
    PngTarget target{width, height, pixels, alpha, {}, {}};
    const bool ok = info && WritePng(png, info, &target);
    // Reached after a failure as well, because the jump ends inside WritePng.
    png_destroy_write_struct(&png, info ? &info : nullptr);
    if (!ok) return {};
    return std::move(target.bytes);
}

}  // namespace

std::unique_ptr<Image> DecodePng(const uint8_t* data, size_t size) {
    if (!HasPngSignature(data, size)) return nullptr;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!png) return nullptr;
    png_infop info = png_create_info_struct(png);
    // Reading starts at position 0, so libpng consumes the signature itself although it was
    // already checked.
    PngSource src{data, size, 0, nullptr, {}};
    const bool ok = info && ReadPng(png, info, &src);
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (!ok) return nullptr;
    return std::move(src.image);
}

bool PngSize(const uint8_t* data, size_t size, int& width, int& height) {
    if (!HasPngSignature(data, size)) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    PngSource src{data, size, 0, nullptr, {}};
    const bool ok = info && ReadPngHeader(png, info, &src, width, height);
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return ok;
}

}  // namespace image_detail

std::vector<uint8_t> EncodePng(const Surface& surface) {
    // The row pointers are computed from width and height alone, so a shorter pixel vector would
    // be read past its end.
    if (surface.pixels.size() != static_cast<size_t>(surface.width) * static_cast<size_t>(surface.height)) return {};
    return image_detail::EncodePixels(surface.width, surface.height, surface.pixels.data(), false);
}

std::vector<uint8_t> EncodePng(const Image& image) {
    if (image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height)) return {};
    return image_detail::EncodePixels(image.width, image.height, image.pixels.data(), image.hasAlpha);
}

}  // namespace platform
