// RIFF "WAVE" images in memory: finding the format and the data, and building an image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/audio/audio.h"

namespace platform {

struct WaveImageInfo {
    uint16_t formatTag = 0;  // 1 = PCM
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;  // 0 when the "fmt " chunk is shorter than 16 bytes
    size_t dataOffset = 0;       // offset of the PCM data in the image
    size_t dataLength = 0;       // bytes, cut to what the image holds

    PcmFormat Pcm() const { return PcmFormat{channels, sampleRate, bitsPerSample}; }
};

// Walks the chunks of a RIFF "WAVE" image (chunks padded to even sizes). Fails without a
// "fmt " chunk of at least 14 bytes before the first "data" chunk, or without "data".
bool ParseWaveImage(const void* image, size_t size, WaveImageInfo& info);

// "RIFF", length + 36, "WAVE", "fmt ", 16, the 16 format bytes, "data", length, the PCM.
std::vector<uint8_t> BuildWaveImage(const uint8_t fmt16[16], const void* pcm, uint32_t length);
// The same for a linear PCM format.
std::vector<uint8_t> BuildWaveImage(const PcmFormat& format, const void* pcm, uint32_t length);

}  // namespace platform
