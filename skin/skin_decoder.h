// The image decoder the skin code hands its bytes to: the platform's, unless a test has
// installed one of its own to see exactly what the skin code passes on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/image/image.h"

using SkinImageDecoder = std::unique_ptr<platform::Image> (*)(int type, const uint8_t* data, size_t size);

std::unique_ptr<platform::Image> DecodeSkinImage(int type, const uint8_t* data, size_t size);

// Installs a decoder (nullptr: the platform's). Returns the previous one.
SkinImageDecoder SetSkinImageDecoder(SkinImageDecoder decoder);
