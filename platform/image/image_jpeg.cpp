// JPEG through libjpeg, from memory.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>

#include "platform/image/image_internal.h"

namespace platform::image_detail {

namespace {

// libjpeg's own working memory (a progressive picture keeps all its coefficients) and its
// number of scans are bounded, so a damaged or hostile file fails instead of exhausting
// the machine.
constexpr long kMaxDecoderMemory = 256L * 1024 * 1024;
constexpr int kMaxScans = 1000;

struct JpegErrors {
    jpeg_error_mgr base;
    jmp_buf jump;
};

void JpegFail(j_common_ptr cinfo) { longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1); }

void JpegMessage(j_common_ptr cinfo, int level) {
    // A picture whose data ends early (end of file, or a marker where pixel data should be)
    // is damaged: fail rather than show grey rows.
    const int code = cinfo->err->msg_code;
    if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER)) JpegFail(cinfo);
}

void JpegSilent(j_common_ptr) {}

void JpegProgress(j_common_ptr cinfo) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kMaxScans) JpegFail(cinfo);
}

struct JpegTarget {
    std::unique_ptr<Image> image;
    std::vector<uint8_t> row;
};

// Runs libjpeg; a failure jumps back here. What must be freed is held by `out` (owned by
// the caller) and by the decompressor, which the caller destroys.
bool ReadJpeg(jpeg_decompress_struct* cinfo, jpeg_progress_mgr* progress, const uint8_t* data, size_t size,
              JpegTarget* out) {
    if (setjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump)) return false;
    jpeg_create_decompress(cinfo);
    cinfo->progress = progress;
    cinfo->mem->max_memory_to_use = kMaxDecoderMemory;
    jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) return false;
    if (!SizeAllowed(cinfo->image_width, cinfo->image_height)) return false;
    const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_start_decompress(cinfo);
    const int width = static_cast<int>(cinfo->output_width);
    const int height = static_cast<int>(cinfo->output_height);
    if (!SizeAllowed(width, height) || cinfo->output_components != 4) return false;

    // Rows are added as they decode, so a file claiming a huge size with little data fails
    // before the memory of the whole picture is taken.
    out->image = std::make_unique<Image>();
    out->image->width = width;
    out->row.resize(static_cast<size_t>(width) * 4);
    while (cinfo->output_scanline < cinfo->output_height) {
        JSAMPROW rows[1] = {out->row.data()};
        if (jpeg_read_scanlines(cinfo, rows, 1) != 1) return false;
        const uint8_t* p = out->row.data();
        std::vector<uint32_t>& pixels = out->image->pixels;
        const size_t at = pixels.size();
        pixels.resize(at + static_cast<size_t>(width));
        for (int x = 0; x < width; ++x, p += 4) {
            uint32_t pixel;
            if (cmyk) {
                // Adobe writes CMYK inverted: 255 = no ink.
                const unsigned k = p[3];
                const unsigned r = cinfo->saw_Adobe_marker ? p[0] * k / 255 : (255 - p[0]) * (255 - k) / 255;
                const unsigned g = cinfo->saw_Adobe_marker ? p[1] * k / 255 : (255 - p[1]) * (255 - k) / 255;
                const unsigned b = cinfo->saw_Adobe_marker ? p[2] * k / 255 : (255 - p[2]) * (255 - k) / 255;
                pixel = 0xFF000000u | (r << 16) | (g << 8) | b;
            } else {
                pixel = 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
            }
            pixels[at + static_cast<size_t>(x)] = pixel;
        }
    }
    out->image->height = height;
    jpeg_finish_decompress(cinfo);
    return true;
}

// The header up to the first scan: the picture's size.
bool ReadJpegHeader(jpeg_decompress_struct* cinfo, const uint8_t* data, size_t size, int& width, int& height) {
    if (setjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump)) return false;
    jpeg_create_decompress(cinfo);
    jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) return false;
    if (!SizeAllowed(cinfo->image_width, cinfo->image_height)) return false;
    width = static_cast<int>(cinfo->image_width);
    height = static_cast<int>(cinfo->image_height);
    return true;
}

bool IsJpeg(const uint8_t* data, size_t size) { return size >= 4 && data[0] == 0xFF && data[1] == 0xD8; }

void SetErrors(jpeg_decompress_struct& cinfo, JpegErrors& errors) {
    cinfo.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = JpegFail;
    errors.base.emit_message = JpegMessage;
    errors.base.output_message = JpegSilent;
}

}  // namespace

std::unique_ptr<Image> DecodeJpeg(const uint8_t* data, size_t size) {
    if (!IsJpeg(data, size)) return nullptr;
    jpeg_decompress_struct cinfo{};
    JpegErrors errors{};
    SetErrors(cinfo, errors);
    jpeg_progress_mgr progress{};
    progress.progress_monitor = JpegProgress;
    JpegTarget out;
    const bool ok = ReadJpeg(&cinfo, &progress, data, size, &out);
    jpeg_destroy_decompress(&cinfo);
    if (!ok) return nullptr;
    return std::move(out.image);
}

bool JpegSize(const uint8_t* data, size_t size, int& width, int& height) {
    if (!IsJpeg(data, size)) return false;
    jpeg_decompress_struct cinfo{};
    JpegErrors errors{};
    SetErrors(cinfo, errors);
    const bool ok = ReadJpegHeader(&cinfo, data, size, width, height);
    jpeg_destroy_decompress(&cinfo);
    return ok;
}

}  // namespace platform::image_detail
