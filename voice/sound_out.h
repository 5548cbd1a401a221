// PCM sound output: the interface the wave player writes samples through, and its one
// implementation, a ring of small buffers on the waveform output paced by a semaphore of
// free buffers that the output's completion callback releases.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/base/sync.h"

// The wave format as stored: 18 bytes, little-endian, followed by cbSize extra bytes.
struct WAVEFORMATEX {
    uint16_t wFormatTag;  // 1 = PCM
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;
    uint16_t wBitsPerSample;
    uint16_t cbSize;
};
constexpr size_t kWaveFormatSize = 18;

void ReadWaveFormat(const uint8_t* bytes, WAVEFORMATEX& format);   // 18 bytes
void WriteWaveFormat(const WAVEFORMATEX& format, uint8_t* bytes);  // 18 bytes

class ISoundOut {
public:
    // Destroys the object.
    virtual void Release() = 0;
    // Sets the wave format (`extra`: the cbSize bytes that follow it); 0 when unchanged.
    virtual int SetFormat(const WAVEFORMATEX& format, std::span<const uint8_t> extra = {}) = 0;
    // Writes PCM, waiting for free buffers; the bytes accepted.
    virtual uint32_t Write(const void* data, uint32_t length) = 0;
    virtual uint32_t WriteNoWait(const void* data, uint32_t length) = 0;
    // Waits until every buffer has played; 1 when they have.
    virtual int Drain() = 0;
    virtual int DrainNoWait() = 0;
    virtual void Pause() = 0;
    virtual void Restart() = 0;
    // Sends the partly filled buffer; the bytes sent.
    virtual uint32_t FlushPartial() = 0;
    // Stops the device and takes every buffer back.
    virtual void Reset() = 0;
    virtual uint32_t BytesToMilliseconds(uint32_t bytes) = 0;
    virtual uint32_t GetPendingTime() = 0;
    // Volume: channel 0 the low 16 bits, channel 1 the high 16 bits.
    virtual uint32_t GetVolume() = 0;
    virtual uint32_t GetChannelVolume(int channel) = 0;
    virtual int SetVolume(uint32_t volume) = 0;
    virtual int SetChannelVolume(int channel, uint32_t volume) = 0;

protected:
    ~ISoundOut() = default;
};

// Frees an ISoundOut through Release.
struct SoundOutRelease {
    void operator()(ISoundOut* p) const {
        if (p) p->Release();
    }
};
using SoundOutPtr = std::unique_ptr<ISoundOut, SoundOutRelease>;

constexpr uint32_t kSoundWaitMs = 5000;

// A sound output of `count` buffers of `size` bytes; nullptr on failure. The device opens
// with the first SetFormat. `waitMs` bounds each wait for a free buffer.
ISoundOut* CreateWaveOutSound(uint32_t size, uint32_t count, uint32_t waitMs = kSoundWaitMs);

// The device callback: a finished buffer gives its unit back to the instance's semaphore.
void WaveOutDoneProc(platform::WaveMessage message, void* instance, platform::WaveBuffer* buffer);

class CWaveOutSound final : public ISoundOut {
public:
    void Release() override;
    int SetFormat(const WAVEFORMATEX& format, std::span<const uint8_t> extra = {}) override;
    uint32_t Write(const void* data, uint32_t length) override;
    uint32_t WriteNoWait(const void* data, uint32_t length) override;
    int Drain() override { return DrainCore(m_waitMs); }
    int DrainNoWait() override { return DrainCore(0); }
    void Pause() override;
    void Restart() override;
    uint32_t FlushPartial() override;
    void Reset() override;
    uint32_t BytesToMilliseconds(uint32_t bytes) override;
    uint32_t GetPendingTime() override;
    uint32_t GetVolume() override;
    uint32_t GetChannelVolume(int channel) override;
    int SetVolume(uint32_t volume) override;
    int SetChannelVolume(int channel, uint32_t volume) override;

private:
    friend ISoundOut* CreateWaveOutSound(uint32_t, uint32_t, uint32_t);
    friend void WaveOutDoneProc(platform::WaveMessage, void*, platform::WaveBuffer*);

    enum { kPlaying = 0, kPaused = 1, kClosing = 2 };

    CWaveOutSound(uint32_t size, uint32_t count, uint32_t waitMs);
    ~CWaveOutSound();

    void OpenDevice();
    void CloseDevice();
    uint32_t WriteCore(const uint8_t* data, uint32_t length, bool noWait);
    int DrainCore(uint32_t waitMs);
    void SendCurrent(uint32_t length);

    std::unique_ptr<platform::WaveOut> m_device;
    platform::Semaphore m_semaphore;  // one unit per free buffer
    std::vector<uint8_t> m_format;    // 18 bytes + extra; empty when none
    uint32_t m_bFormatChanged = 0;
    const uint32_t m_nBufferSize;
    const uint32_t m_nBufferCount;
    const uint32_t m_waitMs;
    std::unique_ptr<platform::WaveBuffer[]> m_headers;
    std::unique_ptr<uint8_t[]> m_buffers;
    uint32_t m_nWritten = 0;
    uint32_t m_nIndex = 0;
    uint32_t m_nFill = 0;
    uint32_t m_bHeld = 0;
    uint32_t m_nState = kPlaying;
};
