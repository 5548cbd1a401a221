/*
 * Reads and builds RIFF "WAVE" images in memory. Parsing walks the chunk list once, takes the
 * format on the way and stops at the first data chunk, reporting an offset into the caller's image
 * instead of copying samples. Building goes through one routine that takes 16 raw format bytes;
 * the PcmFormat overload packs those bytes and calls it.
 */
#include "platform/audio/audio_wave.h"

#include <cstring>

#include "platform/base/byte_order.h"

namespace platform {

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

}  // namespace

// On false, info may already hold the format of an image in which no data chunk was found.
bool ParseWaveImage(const void* image, size_t size, WaveImageInfo& info) {
    const uint8_t* p = static_cast<const uint8_t*>(image);
    if (!p || size < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0) return false;
    bool haveFormat = false;
    size_t at = 12;
    // The position never passes size here, so the unsigned difference cannot wrap.
    while (size - at >= 8) {
        const uint8_t* chunk = p + at;
        const size_t length = LoadLe32(chunk + 4);
        const size_t body = at + 8;
        const size_t available = size - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (length < 14 || available < 14) return false;
            info = WaveImageInfo{};
            info.formatTag = LoadLe16(chunk + 8);
            info.channels = LoadLe16(chunk + 10);
            info.sampleRate = LoadLe32(chunk + 12);
            info.avgBytesPerSec = LoadLe32(chunk + 16);
            info.blockAlign = LoadLe16(chunk + 20);
            info.bitsPerSample = length >= 16 && available >= 16 ? LoadLe16(chunk + 22) : 0;
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) return false;
            info.dataOffset = body;
            // A data chunk claiming 1000 bytes with 600 left yields 600. This branch returns
            // before the length check below, which rejects other chunks that are cut short.
            info.dataLength = length < available ? length : available;
            return true;
        }
        if (length > available) return false;
        // A 5-byte body at offset 20 puts the next chunk at 26.
        at = body + length + (length & 1);
        if (at > size) return false;
    }
    return false;
}

std::vector<uint8_t> BuildWaveImage(const uint8_t fmt16[16], const void* pcm, uint32_t length) {
    std::vector<uint8_t> out;
    out.reserve(44 + static_cast<size_t>(length));
    PutTag(out, "RIFF");
    // Counts what follows this field: 4 bytes for "WAVE", 24 for the format chunk, 8 for the data
    // header, then the samples; 100 sample bytes give 136.
    Put32(out, length + 36);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put32(out, 16);
    out.insert(out.end(), fmt16, fmt16 + 16);
    PutTag(out, "data");
    Put32(out, length);
    const uint8_t* bytes = static_cast<const uint8_t*>(pcm);
    if (length > 0) out.insert(out.end(), bytes, bytes + length);
    return out;
}

std::vector<uint8_t> BuildWaveImage(const PcmFormat& format, const void* pcm, uint32_t length) {
    const uint32_t block = format.BytesPerFrame();
    // Frames of 4 bytes at 44100 Hz give 176400.
    const uint32_t avg = block * format.sampleRate;
    const uint8_t fmt[16] = {
        1, 0,
        static_cast<uint8_t>(format.channels), static_cast<uint8_t>(format.channels >> 8),
        static_cast<uint8_t>(format.sampleRate), static_cast<uint8_t>(format.sampleRate >> 8),
        static_cast<uint8_t>(format.sampleRate >> 16), static_cast<uint8_t>(format.sampleRate >> 24),
        static_cast<uint8_t>(avg), static_cast<uint8_t>(avg >> 8),
        static_cast<uint8_t>(avg >> 16), static_cast<uint8_t>(avg >> 24),
        static_cast<uint8_t>(block), static_cast<uint8_t>(block >> 8),
        static_cast<uint8_t>(format.bitsPerSample), static_cast<uint8_t>(format.bitsPerSample >> 8),
    };
    return BuildWaveImage(fmt, pcm, length);
}

}  // namespace platform
