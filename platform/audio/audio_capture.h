// The capture audio backend, for tests and benchmarks: while a CaptureAudio lives, every
// output opens on it. It records each output's format, every buffer written and its volume,
// and hands buffers back at once (automatic completion) or when the test says so. Mixed
// sources (the music) play only when the test mixes them, so their time stands still
// between calls of Mix.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/audio/audio.h"

namespace platform {

class CaptureAudio {
public:
    struct Device {
        PcmFormat format;
        bool open = false;
        uint32_t volume = 0;    // the last volume set (the volume at close once closed)
        uint32_t resets = 0;
        std::vector<std::vector<uint8_t>> writes;  // every buffer written, in order

        std::vector<uint8_t> Bytes() const;  // all writes joined
    };

    CaptureAudio();
    ~CaptureAudio();
    CaptureAudio(const CaptureAudio&) = delete;
    CaptureAudio& operator=(const CaptureAudio&) = delete;

    // Automatic completion (the default) hands each buffer back as soon as it is written.
    void SetAutoComplete(bool on);
    // Called for every buffer written, on the writer's thread, before the buffer is handed
    // back; it must not call this object. An empty function removes it.
    using Listener = std::function<void(size_t device, const uint8_t* data, size_t length)>;
    void SetListener(Listener listener);
    // Whether the buffers written are kept for Snapshot (the default); a long run that only
    // listens turns this off so that nothing piles up.
    void SetKeepWrites(bool keep);
    // Makes the next opens (outputs and the mixer) fail with `result` (kWaveOk: open again) and `lastError`.
    void RefuseOpen(int result, int lastError = 0);

    // Outputs in the order they were opened (closed ones stay listed).
    size_t DeviceCount() const;
    Device Snapshot(size_t device) const;
    // Buffers written to the device and not yet handed back.
    size_t Pending(size_t device) const;
    // Hands back the oldest pending buffer; false when none.
    bool CompleteNext(size_t device);
    size_t CompleteAll(size_t device);

    // Buffers written to all devices since this object was made.
    size_t TotalWrites() const;
    // Waits until TotalWrites() reaches `count`; false after `ms` milliseconds.
    bool WaitForWrites(size_t count, uint32_t ms) const;

    // Sources attached to the mixer now.
    size_t SourceCount() const;
    // Mixes `frames` frames (44100 Hz, stereo) of every attached source and returns them
    // interleaved; one call consumes what the device would play in that time.
    std::vector<float> Mix(uint32_t frames);
    // Mixes in blocks of the device's size until `ms` of play time have passed.
    void MixMilliseconds(uint32_t ms);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace platform
