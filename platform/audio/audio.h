// Waveform audio output: an output plays the PCM buffers written to it in order and hands
// each one back through a completion callback; playing a RIFF wave image from memory.
//
// Outputs come from the current backend: the SDL2 device (one device for the whole program,
// every open output mixed into it) or, in tests, the capture backend (audio_capture.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

// Linear PCM: 8-bit samples are unsigned, 16-bit samples signed little-endian.
struct PcmFormat {
    uint16_t channels = 1;  // 1 or 2
    uint32_t sampleRate = 22050;
    uint16_t bitsPerSample = 16;  // 8 or 16

    uint32_t BytesPerFrame() const { return channels * ((bitsPerSample + 7u) / 8u); }
    bool IsValid() const;
    bool operator==(const PcmFormat&) const = default;
};

// Buffer flags, kept by the output.
enum : uint32_t {
    kWaveBufferDone = 1,       // handed back by the output
    kWaveBufferPrepared = 2,   // prepared for this output
    kWaveBufferQueued = 16,    // written and not yet handed back
};

// One buffer of PCM data. The caller owns the buffer and its data; between Write and the
// completion callback the output reads the data and the caller must leave both alone.
struct WaveBuffer {
    const uint8_t* data = nullptr;
    uint32_t length = 0;  // bytes to play
    uint32_t flags = 0;
};

// Callback messages.
enum class WaveMessage : uint32_t { Opened = 955, Closed = 956, Done = 957 };

// Called on a platform thread (or, for Reset, on the caller's thread) for each message.
// It must return quickly and must not call the output back.
using WaveCallback = void (*)(WaveMessage message, void* instance, WaveBuffer* buffer);

// Result codes.
enum : int {
    kWaveOk = 0,
    kWaveError = 1,
    kWaveNoDevice = 2,
    kWaveInvalidParam = 11,
    kWaveBadFormat = 32,
    kWaveStillPlaying = 33,
    kWaveUnprepared = 34,
};

// An open output. It plays at once; buffers play in the order written, each handed back
// once through the callback with kWaveBufferDone set. Destroying it resets and closes it.
class WaveOut {
public:
    virtual ~WaveOut() = default;

    virtual int Prepare(WaveBuffer& buffer) = 0;
    virtual int Unprepare(WaveBuffer& buffer) = 0;  // kWaveStillPlaying while queued
    virtual int Write(WaveBuffer& buffer) = 0;      // kWaveUnprepared unless prepared
    // Stops playback and hands every pending buffer back through the callback; the
    // position becomes 0.
    virtual int Reset() = 0;
    virtual int Pause() = 0;
    virtual int Restart() = 0;
    // Bytes played (consumed from the buffers) since the open or the last reset.
    virtual uint64_t PositionBytes() = 0;
    // Volume: the low 16 bits the left channel, the high 16 bits the right one (a mono
    // output uses the low half for both), applied as a gain.
    virtual uint32_t GetVolume() = 0;
    virtual int SetVolume(uint32_t volume) = 0;
    virtual const PcmFormat& Format() const = 0;
};

// Opens an output on the current backend. On failure returns nullptr with `result` set to
// the reason (kWaveNoDevice, kWaveBadFormat, ...) and `lastError` to the backend's own code.
std::unique_ptr<WaveOut> OpenWaveOut(const PcmFormat& format, WaveCallback callback, void* instance,
                                     int* result = nullptr, int* lastError = nullptr);

// The device-wide output volume (same layout as WaveOut::GetVolume), the gain of sounds
// played with PlaySoundMemory. Starts at full volume.
uint32_t GetDeviceVolume();
void SetDeviceVolume(uint32_t volume);

// Plays a RIFF wave image (PCM, 8 or 16 bits, one or two channels) synchronously at the
// device volume. Returns false at once when a sound started by this call is still playing
// (it is not stopped), or when the image is not a playable wave.
bool PlaySoundMemory(const void* image, size_t size);

}  // namespace platform
