// Shared by the image decoders: size limits and the decoders behind DecodeImage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/image/image.h"

namespace platform::image_detail {

// Pictures larger than this are refused before any pixel memory is taken.
constexpr int kMaxDimension = 16384;
constexpr int64_t kMaxPixels = 32LL * 1024 * 1024;

inline bool SizeAllowed(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= kMaxDimension && height <= kMaxDimension &&
           width * height <= kMaxPixels;
}

// An image of the given size with every pixel transparent black; nullptr past the limits.
std::unique_ptr<Image> NewImage(int width, int height);

std::unique_ptr<Image> DecodePng(const uint8_t* data, size_t size);
std::unique_ptr<Image> DecodeJpeg(const uint8_t* data, size_t size);
std::unique_ptr<Image> DecodeBmp(const uint8_t* data, size_t size);
std::unique_ptr<Image> DecodeIco(const uint8_t* data, size_t size);
std::unique_ptr<Image> DecodeWbmp(const uint8_t* data, size_t size);

bool HasPngSignature(const uint8_t* data, size_t size);

// The sizes of the decoders' pictures from their headers alone (ReadImageSize).
bool PngSize(const uint8_t* data, size_t size, int& width, int& height);
bool JpegSize(const uint8_t* data, size_t size, int& width, int& height);

}  // namespace platform::image_detail
