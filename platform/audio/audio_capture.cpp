/*
 * Stands in for an audio device by recording what outputs write and completing their buffers.
 * State is the backend: streams register through Attach, report buffers through Queued and leave
 * through Detach, while the public methods read or drive the same records under one recursive
 * lock. A device number is an index into entries, from which nothing is removed, so it stays valid
 * after the output closes.
 */
#include "platform/audio/audio_capture.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/audio/audio_internal.h"

namespace platform {

std::vector<uint8_t> CaptureAudio::Device::Bytes() const {
    std::vector<uint8_t> all;
    for (const auto& w : writes) all.insert(all.end(), w.begin(), w.end());
    return all;
}

struct CaptureAudio::State final : audio::Backend {
    struct Entry {
        Device device;
        audio::WaveStream* stream = nullptr;  // while open
    };

    // The lock is recursive: automatic completion hands a buffer back from inside Queued.
    mutable std::recursive_mutex lock;
    // The plain condition variable accepts a lock on std::mutex alone, not on the recursive one.
    mutable std::condition_variable_any written;
    std::vector<Entry> entries;
    bool autoComplete = true;
    bool keepWrites = true;
    Listener listener;
    int refuseResult = kWaveOk;
    int refuseError = 0;
    size_t totalWrites = 0;
    std::vector<audio::MixSource*> sources;
    audio::Backend* previous = nullptr;

    // Closed entries hold null, so a new stream at a reused address does not match an old record.
    Entry* Find(audio::WaveStream& s) {
        for (Entry& e : entries)
            if (e.stream == &s) return &e;
        return nullptr;
    }

    int Attach(audio::WaveStream& s, int& lastError) override {
        std::lock_guard<std::recursive_mutex> g(lock);
        if (refuseResult != kWaveOk) {
            lastError = refuseError;
            return refuseResult;
        }
        Entry e;
        e.device.format = s.Format();
        e.device.open = true;
        e.stream = &s;
        entries.push_back(std::move(e));
        return kWaveOk;
    }

    // Copies the last volume and reset count while the stream still exists. The WaveStream
    // destructor calls this before its own Reset, so that closing reset is not counted.
    void Detach(audio::WaveStream& s) override {
        std::lock_guard<std::recursive_mutex> g(lock);
        if (Entry* e = Find(s)) {
            e->device.volume = s.GetVolume();
            e->device.resets = s.ResetCount();
            e->device.open = false;
            e->stream = nullptr;
        }
    }

    int OpenMixer(int& lastError) override {
        std::lock_guard<std::recursive_mutex> g(lock);
        lastError = refuseError;
        return refuseResult;
    }

    void AttachSource(audio::MixSource& source) override {
        std::lock_guard<std::recursive_mutex> g(lock);
        // A source listed twice would be mixed twice, so a duplicate is ignored.
        if (std::find(sources.begin(), sources.end(), &source) == sources.end()) sources.push_back(&source);
    }

    void DetachSource(audio::MixSource& source) override {
        std::lock_guard<std::recursive_mutex> g(lock);
        sources.erase(std::remove(sources.begin(), sources.end(), &source), sources.end());
    }

    // The listener and the copy come before completion, because the owner may reuse the data once
    // the buffer is handed back.
    void Queued(audio::WaveStream& s, const WaveBuffer& buffer) override {
        std::lock_guard<std::recursive_mutex> g(lock);
        Entry* e = Find(s);
        if (!e) return;
        if (listener) listener(static_cast<size_t>(e - entries.data()), buffer.data, buffer.length);
        if (keepWrites) e->device.writes.emplace_back(buffer.data, buffer.data + buffer.length);
        ++totalWrites;
        // Waiters wake here but go on after the lock is released, when automatic completion has
        // run as well.
        written.notify_all();
        if (autoComplete) {
            std::vector<WaveBuffer*> done;
            // Drains the whole queue, including buffers left from a time when automatic completion
            // was off.
            while (s.CompleteHead(done)) {}
            s.Deliver(done);
        }
    }
};

CaptureAudio::CaptureAudio() : m_state(std::make_unique<State>()) {
    m_state->previous = audio::SetBackend(m_state.get());
}

// The former backend returns before the state is freed. Overlapping captures must end in reverse
// order, and outputs opened here must be destroyed first, since their destructor calls Detach on
// the state.
CaptureAudio::~CaptureAudio() { audio::SetBackend(m_state->previous); }

void CaptureAudio::SetAutoComplete(bool on) {
    std::lock_guard<std::recursive_mutex> g(m_state->lock);
    m_state->autoComplete = on;
}

void CaptureAudio::SetListener(Listener listener) {
    std::lock_guard<std::recursive_mutex> g(m_state->lock);
    m_state->listener = std::move(listener);
}

void CaptureAudio::SetKeepWrites(bool keep) {
    std::lock_guard<std::recursive_mutex> g(m_state->lock);
    m_state->keepWrites = keep;
}

// Stays in force until called with kWaveOk; outputs already open go on working.
void CaptureAudio::RefuseOpen(int result, int lastError) {
    std::lock_guard<std::recursive_mutex> g(m_state->lock);
    m_state->refuseResult = result;
    m_state->refuseError = lastError;
}

size_t CaptureAudio::DeviceCount() const {
    std::lock_guard<std::recursive_mutex> g(m_state->lock);
    return m_state->entries.size();
}

// An unknown index gives a default Device. While an output is open, its volume and resets are read
// from the stream, as the record receives them at Detach.
CaptureAudio::Device CaptureAudio::Snapshot(size_t device) const {
    std::lock_guard<std::recursive_mutex> g(m_state->lock);
    if (device >= m_state->entries.size()) return {};
    const State::Entry& e = m_state->entries[device];
    Device d = e.device;
    if (e.stream) {
        d.volume = e.stream->GetVolume();
        d.resets = e.stream->ResetCount();
    }
    return d;
}

size_t CaptureAudio::Pending(size_t device) const {
    std::lock_guard<std::recursive_mutex> g(m_state->lock);
    if (device >= m_state->entries.size() || !m_state->entries[device].stream) return 0;
    return m_state->entries[device].stream->PendingBuffers();
}

bool CaptureAudio::CompleteNext(size_t device) {
    std::lock_guard<std::recursive_mutex> g(m_state->lock);
    if (device >= m_state->entries.size() || !m_state->entries[device].stream) return false;
    audio::WaveStream& s = *m_state->entries[device].stream;
    std::vector<WaveBuffer*> done;
    if (!s.CompleteHead(done)) return false;
    s.Deliver(done);
    return true;
}

size_t CaptureAudio::CompleteAll(size_t device) {
    size_t n = 0;
    while (CompleteNext(device)) ++n;
    return n;
}

size_t CaptureAudio::TotalWrites() const {
    std::lock_guard<std::recursive_mutex> g(m_state->lock);
    return m_state->totalWrites;
}

// The count is a total since construction, not a number of further writes; one already reached
// returns true at once.
bool CaptureAudio::WaitForWrites(size_t count, uint32_t ms) const {
    std::unique_lock<std::recursive_mutex> g(m_state->lock);
    return m_state->written.wait_for(g, std::chrono::milliseconds(ms),
                                     [&] { return m_state->totalWrites >= count; });
}

size_t CaptureAudio::SourceCount() const {
    std::lock_guard<std::recursive_mutex> g(m_state->lock);
    return m_state->sources.size();
}

std::vector<float> CaptureAudio::Mix(uint32_t frames) {
    // Two floats a frame, starting from silence; the sources get this same buffer in turn.
    std::vector<float> mix(static_cast<size_t>(frames) * 2, 0.0f);
    std::lock_guard<std::recursive_mutex> g(m_state->lock);
    for (audio::MixSource* source : m_state->sources) source->MixInto(mix.data(), static_cast<int>(frames));
    return mix;
}

void CaptureAudio::MixMilliseconds(uint32_t ms) {
    constexpr uint32_t kBlock = 512;
    // At 44100 Hz, 20 ms is 882 frames, mixed as 512 and then 370. A fraction of a frame is
    // dropped, so 1 ms gives 44.
    uint64_t frames = static_cast<uint64_t>(ms) * audio::kMixRate / 1000;
    while (frames > 0) {
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(frames, kBlock));
        Mix(n);
        frames -= n;
    }
}

}  // namespace platform
