// Decoded pictures: BMP, JPEG, PNG, ICO and WBMP from memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/surface.h"

namespace platform {

// Type codes of stored images (as skin packages and file extensions give them).
enum class ImageType : int { Bmp = 0, Gif = 1, Jpeg = 2, Png = 3, Ico = 5, Wbmp = 9 };

// A decoded picture: straight (not premultiplied) alpha in the top byte of each pixel,
// 0xAARRGGBB. Without alpha every pixel's top byte is 0xFF and hasAlpha is false.
struct Image {
    int width = 0;
    int height = 0;
    bool hasAlpha = false;
    std::vector<uint32_t> pixels;  // width * height, rows top to bottom
};

// Decodes a picture of the given type; nullptr for an unsupported type or damaged data.
std::unique_ptr<Image> DecodeImage(int typeCode, const uint8_t* data, size_t size);

// The width and height a picture of the given type decodes to, read from its header alone
// (no pixel is decoded); false for an unsupported type or a header DecodeImage refuses.
bool ReadImageSize(int typeCode, const uint8_t* data, size_t size, int& width, int& height);

// Encodes a surface (alpha ignored, written opaque) or an image as PNG; empty on failure.
std::vector<uint8_t> EncodePng(const Surface& surface);
std::vector<uint8_t> EncodePng(const Image& image);

}  // namespace platform
