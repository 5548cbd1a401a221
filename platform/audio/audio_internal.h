// Inside the audio module: the output stream every backend shares, and the backend seam.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/audio/audio.h"

namespace platform::audio {

class Backend;

// The queue of written buffers of one output. Backends consume it with Pull (mixing) or
// CompleteHead (capture); both return the buffers they finished, which the backend hands
// back with Deliver while it holds its own lock, so that Detach never races a callback.
class WaveStream final : public WaveOut {
public:
    WaveStream(Backend& backend, const PcmFormat& format, WaveCallback callback, void* instance);
    ~WaveStream() override;

    int Prepare(WaveBuffer& buffer) override;
    int Unprepare(WaveBuffer& buffer) override;
    int Write(WaveBuffer& buffer) override;
    int Reset() override;
    int Pause() override;
    int Restart() override;
    uint64_t PositionBytes() override { return m_position.load(); }
    uint32_t GetVolume() override { return m_volume.load(); }
    int SetVolume(uint32_t volume) override;
    const PcmFormat& Format() const override { return m_format; }

    // Backend side.
    // Copies up to `bytes` of queued data (nothing while paused); finished buffers are
    // appended to `done`.
    size_t Pull(uint8_t* out, size_t bytes, std::vector<WaveBuffer*>& done);
    // Takes the head buffer off the queue whole; false when the queue is empty.
    bool CompleteHead(std::vector<WaveBuffer*>& done);
    void Deliver(const std::vector<WaveBuffer*>& done);
    size_t PendingBuffers();
    bool IsPaused();
    // Counts resets, so that a backend drops data it pulled before one.
    uint32_t ResetCount() const { return m_resets.load(); }
    void Opened() {
        m_opened = true;
        Notify(WaveMessage::Opened, nullptr);
    }

private:
    void Notify(WaveMessage message, WaveBuffer* buffer);

    Backend& m_backend;
    const PcmFormat m_format;
    const WaveCallback m_callback;
    void* const m_instance;
    std::mutex m_lock;
    std::deque<WaveBuffer*> m_queue;
    size_t m_headOffset = 0;
    bool m_paused = false;
    std::atomic<uint64_t> m_position{0};
    std::atomic<uint32_t> m_volume{0xFFFFFFFFu};
    std::atomic<uint32_t> m_resets{0};
    bool m_opened = false;
};

// The device's mixing format: every backend mixes stereo float frames at this rate.
constexpr int kMixRate = 44100;

// Linear interpolation from a source's rate to the mix rate, in stereo.
class Resampler {
public:
    void Reset() {
        m_phase = 1.0;
        m_primed = false;
    }

    // Adds up to `frames` frames into `mix` with a gain per channel. `fetch(float frame[2])`
    // reads the next source frame, false when there is none, which ends the call early;
    // then MixInto returns false.
    template <class Fetch>
    bool MixInto(float* mix, int frames, uint32_t sourceRate, float left, float right, Fetch&& fetch) {
        const double step = static_cast<double>(sourceRate) / kMixRate;
        for (int i = 0; i < frames; ++i) {
            while (m_phase >= 1.0) {
                m_prev[0] = m_next[0];
                m_prev[1] = m_next[1];
                if (!fetch(m_next)) return false;
                if (!m_primed) {
                    m_primed = true;
                    m_prev[0] = m_next[0];
                    m_prev[1] = m_next[1];
                }
                m_phase -= 1.0;
            }
            const float t = static_cast<float>(m_phase);
            mix[2 * i] += (m_prev[0] + (m_next[0] - m_prev[0]) * t) * left;
            mix[2 * i + 1] += (m_prev[1] + (m_next[1] - m_prev[1]) * t) * right;
            m_phase += step;
        }
        return true;
    }

private:
    double m_phase = 1.0;  // position between the previous and the next frame, 0..1
    float m_prev[2] = {0, 0};
    float m_next[2] = {0, 0};
    bool m_primed = false;
};

// A source mixed beside the outputs (the music). The backend calls MixInto with its own
// lock held, from its mixing thread; the source adds `frames` stereo frames into `mix`
// and must not call the backend back.
class MixSource {
public:
    virtual ~MixSource() = default;
    virtual void MixInto(float* mix, int frames) = 0;
};

// Where outputs play. Attach is called once an output is built, Detach before it goes
// (also after a failed Attach); after Detach returns the backend never touches the stream.
class Backend {
public:
    virtual ~Backend() = default;
    virtual int Attach(WaveStream& stream, int& lastError) = 0;
    virtual void Detach(WaveStream& stream) = 0;
    // A buffer was queued (called without the stream's lock held).
    virtual void Queued(WaveStream& stream, const WaveBuffer& buffer) = 0;
    // Makes the output ready for mixed sources, opening the device when it is not open
    // (the SDL2 backend falls back to SDL's dummy driver when no real device opens).
    virtual int OpenMixer(int& lastError) = 0;
    // Mixed sources: after DetachSource returns the backend never touches the source.
    virtual void AttachSource(MixSource& source) = 0;
    virtual void DetachSource(MixSource& source) = 0;
};

// The backend outputs and sources open on now.
Backend& CurrentBackend();

// The SDL2 backend (audio_sdl.cpp).
Backend& SdlBackend();

// Replaces the process's backend (nullptr: the SDL2 backend); returns the previous one.
Backend* SetBackend(Backend* backend);

}  // namespace platform::audio
