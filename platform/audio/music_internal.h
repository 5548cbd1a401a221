// Inside the music module: the decoders a stream reads from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform::music {

// Gives interleaved float frames (-1..1) at its own rate. Not thread-safe: the stream
// serialises every call.
class Decoder {
public:
    virtual ~Decoder() = default;
    virtual uint32_t Rate() const = 0;
    virtual int Channels() const = 0;  // 1 or 2
    virtual uint64_t LengthFrames() const = 0;
    // Reads up to `frames` frames into `out` (Channels() floats each); 0 at the end.
    virtual size_t Read(float* out, size_t frames) = 0;
    virtual bool Seek(uint64_t frame) = 0;
};

// True when the first bytes are those of a RIFF "WAVE" file.
bool IsWaveHeader(const uint8_t* bytes, size_t size);

// The WAV reader: PCM 8/16/24/32-bit, float 32/64-bit, their extensible forms; one or two
// channels. The data size is cut to what the file holds.
std::unique_ptr<Decoder> OpenWaveDecoder(const std::string& hostPath, int& error);
// MPEG audio through libmpg123, gapless, with the length from a scan of the whole file.
std::unique_ptr<Decoder> OpenMpegDecoder(const std::string& hostPath, int& error);

}  // namespace platform::music
