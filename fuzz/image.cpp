// One image decoder (VKR_IMAGE_TYPE, the stored type code) over arbitrary bytes.
#include "fuzz_support.h"
#include "platform/image/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<platform::Image> image = platform::DecodeImage(VKR_IMAGE_TYPE, data, size);
    if (image && image->pixels.size() != static_cast<size_t>(image->width) * static_cast<size_t>(image->height))
        __builtin_trap();
    return 0;
}
