// The SDL2 audio backend: one device for the whole program, opened with the first output
// and kept open; every output is converted to the device's format and mixed in its callback.
// With no usable device (a machine without a sound card) a wave output's open fails and the
// caller's failure path runs; the mixer for the music instead falls back to SDL's dummy
// driver, so that music time goes on without sound. SDL_AUDIODRIVER=dummy runs headless;
// SDL_AUDIODRIVER=disk with SDL_DISKAUDIOFILE writes what is played to a file.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio/audio_internal.h"

namespace platform::audio {

namespace {

constexpr int kDeviceRate = kMixRate;
constexpr int kDeviceChannels = 2;
constexpr int kDeviceFrames = 512;
constexpr size_t kPullBytes = 4096;

// One output as the mixer sees it: a window of its source bytes and a resampler from the
// output's rate to the device's.
struct Voice {
    WaveStream* stream = nullptr;
    std::vector<uint8_t> source;
    size_t sourceAt = 0;  // next unread byte of `source`
    uint32_t resets = 0;
    Resampler resampler;

    // Reads the next source frame; false when the stream has nothing more.
    bool Read(float frame[2], std::vector<WaveBuffer*>& done) {
        const PcmFormat& f = stream->Format();
        const size_t bytes = f.BytesPerFrame();
        if (source.size() - sourceAt < bytes) {
            source.erase(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(sourceAt));
            sourceAt = 0;
            const size_t have = source.size();
            source.resize(have + kPullBytes);
            const size_t got = stream->Pull(source.data() + have, kPullBytes, done);
            source.resize(have + got);
            if (source.size() < bytes) return false;
        }
        const uint8_t* p = source.data() + sourceAt;
        for (int c = 0; c < 2; ++c) {
            const int ch = f.channels == 2 ? c : 0;
            if (f.bitsPerSample == 8)
                frame[c] = (static_cast<float>(p[ch]) - 128.0f) / 128.0f;
            else
                frame[c] = static_cast<float>(static_cast<int16_t>(p[2 * ch] | (p[2 * ch + 1] << 8))) / 32768.0f;
        }
        sourceAt += bytes;
        return true;
    }

    // Adds up to `frames` frames into `mix`; stops early when the source runs dry.
    void MixInto(float* mix, int frames, std::vector<WaveBuffer*>& done) {
        if (stream->ResetCount() != resets) {
            resets = stream->ResetCount();
            source.clear();
            sourceAt = 0;
            resampler.Reset();
        }
        if (stream->IsPaused()) return;
        const PcmFormat& f = stream->Format();
        const uint32_t volume = stream->GetVolume();
        const float left = static_cast<float>(volume & 0xFFFFu) / 65535.0f;
        const float right = f.channels == 2 ? static_cast<float>(volume >> 16) / 65535.0f : left;
        resampler.MixInto(mix, frames, f.sampleRate, left, right, [&](float frame[2]) { return Read(frame, done); });
    }
};

class Sdl final : public Backend {
public:
    ~Sdl() override {
        if (m_device != 0) SDL_CloseAudioDevice(m_device);  // waits for a running callback
        if (m_initialised) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    int Attach(WaveStream& stream, int& lastError) override {
        std::lock_guard<std::mutex> g(m_lock);
        if (m_device == 0 && !OpenDevice(lastError)) return kWaveNoDevice;
        auto voice = std::make_unique<Voice>();
        voice->stream = &stream;
        voice->resets = stream.ResetCount();
        m_voices.push_back(std::move(voice));
        return kWaveOk;
    }

    void Detach(WaveStream& stream) override {
        std::lock_guard<std::mutex> g(m_lock);
        m_voices.erase(std::remove_if(m_voices.begin(), m_voices.end(),
                                      [&](const std::unique_ptr<Voice>& v) { return v->stream == &stream; }),
                       m_voices.end());
    }

    void Queued(WaveStream&, const WaveBuffer&) override {}

    int OpenMixer(int& lastError) override {
        std::lock_guard<std::mutex> g(m_lock);
        if (m_device != 0 || OpenDevice(lastError)) return kWaveOk;
        // No real device: the dummy driver consumes the mix at the real rate.
        if (m_initialised) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            m_initialised = false;
        }
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        return OpenDevice(lastError) ? kWaveOk : kWaveNoDevice;
    }

    void AttachSource(MixSource& source) override {
        std::lock_guard<std::mutex> g(m_lock);
        if (std::find(m_sources.begin(), m_sources.end(), &source) == m_sources.end()) m_sources.push_back(&source);
    }

    void DetachSource(MixSource& source) override {
        std::lock_guard<std::mutex> g(m_lock);
        m_sources.erase(std::remove(m_sources.begin(), m_sources.end(), &source), m_sources.end());
    }

private:
    bool OpenDevice(int& lastError) {
        if (!m_initialised) {
            if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
                Report("audio subsystem");
                lastError = 1;
                return false;
            }
            m_initialised = true;
        }
        SDL_AudioSpec want{};
        want.freq = kDeviceRate;
        want.format = AUDIO_S16SYS;
        want.channels = kDeviceChannels;
        want.samples = kDeviceFrames;
        want.callback = &Sdl::Callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (m_device == 0) {
            Report("audio device");
            lastError = 2;
            return false;
        }
        SDL_PauseAudioDevice(m_device, 0);  // plays at once
        return true;
    }

    static void Report(const char* what) {
        std::fprintf(stderr, "vkr: cannot open the %s: %s\n", what, SDL_GetError());
    }

    static void Callback(void* userdata, Uint8* out, int len) {
        static_cast<Sdl*>(userdata)->Mix(reinterpret_cast<int16_t*>(out), len / (2 * kDeviceChannels));
    }

    // Runs on SDL's audio thread. Finished buffers are handed back while the lock is held,
    // so that an output that detaches never sees a callback afterwards.
    void Mix(int16_t* out, int frames) {
        m_mix.assign(static_cast<size_t>(frames) * kDeviceChannels, 0.0f);
        std::lock_guard<std::mutex> g(m_lock);
        for (auto& voice : m_voices) {
            m_done.clear();
            voice->MixInto(m_mix.data(), frames, m_done);
            voice->stream->Deliver(m_done);
        }
        for (MixSource* source : m_sources) source->MixInto(m_mix.data(), frames);
        for (size_t i = 0; i < m_mix.size(); ++i) {
            const float v = std::clamp(m_mix[i], -1.0f, 1.0f);
            out[i] = static_cast<int16_t>(v * 32767.0f);
        }
    }

    std::mutex m_lock;
    std::vector<std::unique_ptr<Voice>> m_voices;
    std::vector<MixSource*> m_sources;
    SDL_AudioDeviceID m_device = 0;
    bool m_initialised = false;
    std::vector<float> m_mix;
    std::vector<WaveBuffer*> m_done;
};

}  // namespace

Backend& SdlBackend() {
    // Never destroyed: the central object, on the exit list, closes its outputs and its
    // music stream after static objects may already be gone. The process's end closes the
    // device.
    static Sdl* const backend = new Sdl;
    return *backend;
}

}  // namespace platform::audio
