#include "platform/image.h"

namespace platform {

// Placeholder until the decoders land: nothing decodes, nothing encodes.
std::unique_ptr<Image> DecodeImage(int, const uint8_t*, size_t) { return nullptr; }
std::vector<uint8_t> EncodePng(const Surface&) { return {}; }
std::vector<uint8_t> EncodePng(const Image&) { return {}; }

}  // namespace platform
