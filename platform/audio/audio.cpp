/*
 * Queues PCM buffers for playback and hands them back with a Done message. OpenWaveOut attaches a
 * new WaveStream to the current backend, and Write queues a buffer and tells that backend. Pull
 * and CompleteHead take finished buffers off the queue under m_lock; Deliver then reports them,
 * and has to run without that lock so that no callback is made under it. PlaySoundMemory sends a
 * single buffer down the same path and blocks until it is done or a time limit passes.
 */
#include "platform/audio/audio.h"

#include <algorithm>
#include <cstring>

#include "platform/audio/audio_internal.h"
#include "platform/audio/audio_wave.h"
#include "platform/base/sync.h"

namespace platform {

// A valid frame has 1 to 4 bytes and the rate is not 0, which the divisions in PlaySoundMemory
// depend on.
bool PcmFormat::IsValid() const {
    return (channels == 1 || channels == 2) && (bitsPerSample == 8 || bitsPerSample == 16) &&
           sampleRate >= 1000 && sampleRate <= 192000;
}

namespace audio {

// ---- WaveStream ---------------------------------------------------------------------------

WaveStream::WaveStream(Backend& backend, const PcmFormat& format, WaveCallback callback, void* instance)
    : m_backend(backend), m_format(format), m_callback(callback), m_instance(instance) {}

// Detaching comes first, so that the backend lets go of the stream before its queue is emptied.
// Pending buffers go back next, which makes Closed the last message.
WaveStream::~WaveStream() {
    m_backend.Detach(*this);
    Reset();
    if (m_opened) Notify(WaveMessage::Closed, nullptr);
}

int WaveStream::Prepare(WaveBuffer& buffer) {
    if (!buffer.data && buffer.length > 0) return kWaveInvalidParam;
    buffer.flags |= kWaveBufferPrepared;
    return kWaveOk;
}

int WaveStream::Unprepare(WaveBuffer& buffer) {
    if (buffer.flags & kWaveBufferQueued) return kWaveStillPlaying;
    buffer.flags &= ~kWaveBufferPrepared;
    return kWaveOk;
}

int WaveStream::Write(WaveBuffer& buffer) {
    if (!(buffer.flags & kWaveBufferPrepared)) return kWaveUnprepared;
    if (buffer.flags & kWaveBufferQueued) return kWaveStillPlaying;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        buffer.flags = (buffer.flags & ~kWaveBufferDone) | kWaveBufferQueued;
        m_queue.push_back(&buffer);
    }
    // Called after the flags are set and m_lock is released, because the backend may complete the
    // buffer inside this call, and completion takes m_lock again.
    m_backend.Queued(*this, buffer);
    return kWaveOk;
}

// Empties the queue under m_lock and delivers after releasing it. A paused stream stays paused.
int WaveStream::Reset() {
    std::vector<WaveBuffer*> done;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        done.assign(m_queue.begin(), m_queue.end());
        m_queue.clear();
        m_headOffset = 0;
        m_position = 0;
        ++m_resets;
    }
    Deliver(done);
    return kWaveOk;
}

int WaveStream::Pause() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_paused = true;
    return kWaveOk;
}

int WaveStream::Restart() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_paused = false;
    return kWaveOk;
}

int WaveStream::SetVolume(uint32_t volume) {
    m_volume = volume;
    return kWaveOk;
}

// Copies up to the requested bytes; a paused stream gives 0 and keeps its queue. With buffers of
// 100 and 80 bytes and a request of 150, the first is copied whole and added to done, then 50
// bytes of the second, leaving m_headOffset at 50. The caller must pass done to Deliver once this
// returns.
size_t WaveStream::Pull(uint8_t* out, size_t bytes, std::vector<WaveBuffer*>& done) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_paused) return 0;
    size_t copied = 0;
    while (!m_queue.empty()) {
        WaveBuffer* head = m_queue.front();
        const size_t left = head->length - m_headOffset;
        const size_t n = std::min(left, bytes - copied);
        if (n > 0) std::memcpy(out + copied, head->data + m_headOffset, n);
        copied += n;
        m_headOffset += n;
        if (m_headOffset < head->length) break;
        m_queue.pop_front();
        m_headOffset = 0;
        done.push_back(head);
        if (copied == bytes) break;
    }
    m_position += copied;
    return copied;
}

// Finishes the oldest buffer without copying it; its unread rest counts as played, and a pause
// does not prevent this.
bool WaveStream::CompleteHead(std::vector<WaveBuffer*>& done) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_queue.empty()) return false;
    WaveBuffer* head = m_queue.front();
    m_queue.pop_front();
    m_position += head->length - m_headOffset;
    m_headOffset = 0;
    done.push_back(head);
    return true;
}

void WaveStream::Deliver(const std::vector<WaveBuffer*>& done) {
    for (WaveBuffer* buffer : done) {
        // The flags change before the message, so the callback sees the buffer as done and no
        // longer queued.
        buffer->flags = (buffer->flags & ~kWaveBufferQueued) | kWaveBufferDone;
        Notify(WaveMessage::Done, buffer);
    }
}

size_t WaveStream::PendingBuffers() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_queue.size();
}

bool WaveStream::IsPaused() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_paused;
}

void WaveStream::Notify(WaveMessage message, WaveBuffer* buffer) {
    if (m_callback) m_callback(message, m_instance, buffer);
}

// ---- Backend choice -----------------------------------------------------------------------

namespace {
// Null selects the SDL backend.
std::atomic<Backend*> g_backend{nullptr};
}  // namespace

// Returns the backend it replaces, possibly null, so that the caller can put it back later.
Backend* SetBackend(Backend* backend) { return g_backend.exchange(backend); }

Backend& CurrentBackend() {
    Backend* b = g_backend.load();
    return b ? *b : SdlBackend();
}

}  // namespace audio

// ---- Public entry points --------------------------------------------------------------------

std::unique_ptr<WaveOut> OpenWaveOut(const PcmFormat& format, WaveCallback callback, void* instance,
                                     int* result, int* lastError) {
    int dummyResult = 0, dummyError = 0;
    int& res = result ? *result : dummyResult;
    int& err = lastError ? *lastError : dummyError;
    err = 0;
    if (!format.IsValid()) {
        res = kWaveBadFormat;
        return nullptr;
    }
    audio::Backend& backend = audio::CurrentBackend();
    auto stream = std::make_unique<audio::WaveStream>(backend, format, callback, instance);
    res = backend.Attach(*stream, err);
    if (res != kWaveOk) return nullptr;  // never opened: its destructor sends no message
    stream->Opened();
    return stream;
}

namespace {
std::atomic<uint32_t> g_deviceVolume{0xFFFFFFFFu};
std::atomic<bool> g_memorySoundPlaying{false};

void MemorySoundDone(WaveMessage message, void* instance, WaveBuffer*) {
    if (message == WaveMessage::Done) static_cast<Event*>(instance)->Set();
}
}  // namespace

uint32_t GetDeviceVolume() { return g_deviceVolume.load(); }
void SetDeviceVolume(uint32_t volume) { g_deviceVolume = volume; }

bool PlaySoundMemory(const void* image, size_t size) {
    WaveImageInfo info;
    if (!ParseWaveImage(image, size, info) || info.formatTag != 1) return false;
    const PcmFormat format = info.Pcm();
    if (!format.IsValid()) return false;

    bool idle = false;
    // One caller wins the change from false to true; another that comes meanwhile returns at once.
    if (!g_memorySoundPlaying.compare_exchange_strong(idle, true)) return false;

    bool played = false;
    Event done(true, false);
    std::unique_ptr<WaveOut> out = OpenWaveOut(format, MemorySoundDone, &done);
    if (out) {
        out->SetVolume(g_deviceVolume.load());
        WaveBuffer buffer;
        buffer.data = static_cast<const uint8_t*>(image) + info.dataOffset;
        buffer.length = static_cast<uint32_t>(std::min<size_t>(info.dataLength, 0xFFFFFFFFu));
        // Drops a partial frame at the end: with 4-byte frames, 1003 bytes become 1000.
        buffer.length -= buffer.length % format.BytesPerFrame();
        if (out->Prepare(buffer) == kWaveOk && out->Write(buffer) == kWaveOk) {
            // The sound's own length plus a margin; a device that stops taking data is reset.
            const uint64_t ms = static_cast<uint64_t>(buffer.length) * 1000u /
                                    (static_cast<uint64_t>(format.BytesPerFrame()) * format.sampleRate) +
                                2000u;
            // For 176400 bytes of 16-bit stereo at 44100 Hz the limit is 1000 + 2000 = 3000 ms.
            played = done.Wait(static_cast<uint32_t>(std::min<uint64_t>(ms, 0x7FFFFFFFu)));
            // After a timeout the buffer may still be queued; Reset takes it back before it goes
            // out of scope.
            if (!played) out->Reset();
            out->Unprepare(buffer);
        }
        // Closed before the flag is cleared, so the next sound cannot start while this output is
        // open.
        out.reset();
    }
    g_memorySoundPlaying = false;
    return played;
}

}  // namespace platform
