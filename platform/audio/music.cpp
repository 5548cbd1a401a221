/*
 * Plays decoded files as sources of the audio backend's mix. Open picks a decoder from the file's
 * first bytes, and Play, refused until Init has succeeded, attaches the stream's Impl to the
 * current backend. From then on the mixing thread pulls frames through the resampler, which draws
 * on blocks read from the decoder. Seeking and mixing exclude each other through the Impl's lock,
 * while pause, volume and the published position are atomics that control calls use without it.
 */
#include "platform/audio/music.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/audio/audio_internal.h"
#include "platform/audio/music_internal.h"

namespace platform::music {

namespace {

std::atomic<bool> g_initialised{false};
std::atomic<int> g_nextChannel{0};

constexpr size_t kBlockFrames = 1152;

void SetError(int* error, int code) {
    if (error) *error = code;
}

}  // namespace

bool Init(int* error) {
    int lastError = 0;
    if (audio::CurrentBackend().OpenMixer(lastError) != kWaveOk) {
        SetError(error, kMusicErrorInit);
        return false;
    }
    g_initialised = true;
    SetError(error, kMusicOk);
    return true;
}

// Streams already attached go on mixing; what stops is the starting of streams by Play until the
// next Init.
void Close() { g_initialised = false; }

bool IsInitialised() { return g_initialised.load(); }

// The stream as the mixer sees it: decoded blocks read on the mixing thread under the
// stream's own lock, and a linear resampler from the file's rate to the device's.
struct Stream::Impl final : audio::MixSource {
    // The block has room for two channels, so a mono decoder fills at most half of it.
    explicit Impl(std::unique_ptr<Decoder> d) : decoder(std::move(d)), block(kBlockFrames * 2) {}

    std::unique_ptr<Decoder> decoder;
    mutable std::mutex lock;
    std::vector<float> block;
    size_t blockAt = 0;
    size_t blockFrames = 0;
    uint64_t position = 0;  // source frames taken by the resampler
    audio::Resampler resampler;

    std::atomic<uint64_t> audible{0};
    std::atomic<bool> paused{false};
    std::atomic<bool> ended{false};
    std::atomic<uint8_t> volume{255};
    std::atomic<audio::Backend*> backend{nullptr};  // while mixed
    int channel = -1;

    // Runs under the lock. A short last block is played out first; the read after it returns 0
    // frames and reports the end.
    bool Read(float frame[2]) {
        if (blockAt >= blockFrames) {
            blockFrames = decoder->Read(block.data(), kBlockFrames);
            blockAt = 0;
            if (blockFrames == 0) return false;
        }
        const int channels = decoder->Channels();
        const float* p = block.data() + blockAt * static_cast<size_t>(channels);
        frame[0] = p[0];
        frame[1] = channels == 2 ? p[1] : p[0];
        ++blockAt;
        // Counts source frames, not device frames: 512 device frames from a 22050 Hz file advance
        // it by 256.
        ++position;
        return true;
    }

    // Needs the lock held and the decoder already moved to this frame. Emptying the block drops
    // audio decoded before the jump, and the resampler reset keeps it from blending old frames
    // into new ones. The pause flag is left as it was.
    void Restart(uint64_t frame) {
        blockAt = blockFrames = 0;
        resampler.Reset();
        position = frame;
        audible = frame;
        ended = false;
    }

    void MixInto(float* mix, int frames) override {
        std::lock_guard<std::mutex> g(lock);
        if (paused || ended) return;
        const float gain = static_cast<float>(volume.load()) / 255.0f;
        // Frames mixed before the source ran dry stay in the mix. The stream remains attached but
        // adds nothing until Restart clears the flag.
        if (!resampler.MixInto(mix, frames, decoder->Rate(), gain, gain, [this](float frame[2]) { return Read(frame); }))
            ended = true;
        audible = position;
    }
};

Stream::Stream(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

Stream::~Stream() {
    // Uses the backend that Play attached to, which may no longer be the current one. The detach
    // must finish before the Impl is freed, and it runs without the Impl's lock because the mixing
    // thread takes that lock while holding the backend's.
    if (audio::Backend* backend = m_impl->backend.load()) backend->DetachSource(*m_impl);
}

std::unique_ptr<Stream> Stream::Open(const std::string& hostPath, int* error) {
    uint8_t head[12] = {};
    size_t got = 0;
    if (FILE* f = std::fopen(hostPath.c_str(), "rb")) {
        got = std::fread(head, 1, sizeof head, f);
        std::fclose(f);
    } else {
        SetError(error, kMusicErrorFile);
        return nullptr;
    }
    if (got == 0) {
        SetError(error, kMusicErrorFormat);
        return nullptr;
    }
    int code = kMusicOk;
    std::unique_ptr<Decoder> decoder =
        IsWaveHeader(head, got) ? OpenWaveDecoder(hostPath, code) : OpenMpegDecoder(hostPath, code);
    if (!decoder) {
        SetError(error, code);
        return nullptr;
    }
    // A zero rate must not get through, since the millisecond getters divide by it.
    if (decoder->LengthFrames() == 0 || decoder->Rate() == 0) {
        SetError(error, kMusicErrorNoAudio);
        return nullptr;
    }
    SetError(error, kMusicOk);
    return std::unique_ptr<Stream>(new Stream(std::make_unique<Impl>(std::move(decoder))));
}

int Stream::Play(int* error) {
    if (!g_initialised) {
        SetError(error, kMusicErrorNotReady);
        return -1;
    }
    {
        std::lock_guard<std::mutex> g(m_impl->lock);
        // A finished stream is still attached, so rewinding it is enough and the same channel
        // number is returned.
        if (m_impl->ended) {
            m_impl->decoder->Seek(0);
            m_impl->Restart(0);
        }
        if (m_impl->backend) return m_impl->channel;
        // The mask keeps the number non-negative when the counter wraps: after 0x7FFFFFFF comes 0.
        m_impl->channel = g_nextChannel.fetch_add(1) & 0x7FFFFFFF;
    }
    // The Impl's lock is released by now. Attaching takes the backend's lock, and holding both in
    // this order could deadlock with the mixing thread, which takes them the other way round.
    audio::Backend& backend = audio::CurrentBackend();
    backend.AttachSource(*m_impl);
    m_impl->backend = &backend;
    SetError(error, kMusicOk);
    return m_impl->channel;
}

void Stream::SetPaused(bool paused) { m_impl->paused = paused; }
bool Stream::IsPaused() const { return m_impl->paused; }
// A paused stream still counts as playing.
bool Stream::IsPlaying() const { return m_impl->backend != nullptr && !m_impl->ended; }

uint32_t Stream::TimeMs() const {
    // 66150 frames at 44100 Hz give 1500 ms.
    const uint64_t ms = m_impl->audible.load() * 1000u / m_impl->decoder->Rate();
    return static_cast<uint32_t>(std::min<uint64_t>(ms, 0xFFFFFFFFu));
}

uint32_t Stream::LengthMs() const {
    const uint64_t ms = m_impl->decoder->LengthFrames() * 1000u / m_impl->decoder->Rate();
    return static_cast<uint32_t>(std::min<uint64_t>(ms, 0xFFFFFFFFu));
}

uint32_t Stream::Position() const {
    return static_cast<uint32_t>(std::min<uint64_t>(m_impl->audible.load(), 0x7FFFFFFFu));
}

bool Stream::SetPosition(uint32_t frame) {
    std::lock_guard<std::mutex> g(m_impl->lock);
    // A target past the end is moved to the end; if the seek fails, the buffered block and the
    // position stay untouched.
    const uint64_t target = std::min<uint64_t>(frame, m_impl->decoder->LengthFrames());
    if (!m_impl->decoder->Seek(target)) return false;
    m_impl->Restart(target);
    return true;
}

void Stream::SetVolume(uint8_t volume) { m_impl->volume = volume; }
uint8_t Stream::GetVolume() const { return m_impl->volume; }

uint32_t Stream::SampleRate() const { return m_impl->decoder->Rate(); }
int Stream::Channels() const { return m_impl->decoder->Channels(); }
uint64_t Stream::LengthFrames() const { return m_impl->decoder->LengthFrames(); }

std::unique_ptr<Stream> LoadModule(const std::string&, int* error) {
    SetError(error, kMusicErrorFormat);
    return nullptr;
}

}  // namespace platform::music
