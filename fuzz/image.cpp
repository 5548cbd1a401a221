// One image decoder (VKR_IMAGE_TYPE, the stored type code) over arbitrary bytes; the size read
// from the header alone is the decoded one whenever a picture decodes.
#include "fuzz_support.h"
#include "platform/image/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<platform::Image> image = platform::DecodeImage(VKR_IMAGE_TYPE, data, size);
    int width = 0, height = 0;
    const bool sized = platform::ReadImageSize(VKR_IMAGE_TYPE, data, size, width, height);
    if (!image) return 0;
    if (image->pixels.size() != static_cast<size_t>(image->width) * static_cast<size_t>(image->height))
        __builtin_trap();
    if (!sized || width != image->width || height != image->height) __builtin_trap();
    return 0;
}
