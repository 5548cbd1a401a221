/*
 * Sends skin image decoding through an atomic pointer, so the decoder can be swapped while another
 * thread decodes.
 */
#include "skin/skin_decoder.h"

#include <atomic>

namespace {

std::atomic<SkinImageDecoder> g_decoder{&platform::DecodeImage};

}  // namespace

std::unique_ptr<platform::Image> DecodeSkinImage(int type, const uint8_t* data, size_t size) {
    return g_decoder.load()(type, data, size);
}

SkinImageDecoder SetSkinImageDecoder(SkinImageDecoder decoder) {
    // Null is replaced here, so the stored pointer is callable.
    return g_decoder.exchange(decoder ? decoder : &platform::DecodeImage);
}
