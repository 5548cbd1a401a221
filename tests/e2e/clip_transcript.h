// What a driver hears, read back from the sound: the PCM handed to the audio device is cut
// into the clips of a voice clip pack, longest clip first where several fit, and written
// down as the clips' names. A text spoken by the pack comes back as the same text, since
// the pack speaks a text as its clips' PCM one after another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class ClipTranscript {
public:
    // Reads the clips of a pack file (host path); false when it cannot be read.
    bool Load(const std::string& packPath);
    size_t ClipCount() const { return m_clips.size(); }

    // The next bytes of the stream, in the order they were handed to the device.
    void Feed(const uint8_t* data, size_t length);

    // The names of the clips heard so far, joined, in UTF-8; clips that sound exactly alike
    // (the demo pack's "十" and "10") are written with the name of the first in the pack. A
    // stretch that is no clip is written as one "?".
    std::string Text() const;
    // The number of clips heard so far.
    size_t Clips() const;

private:
    struct Clip {
        std::string name;  // UTF-8
        std::vector<uint8_t> pcm;
    };
    // Cuts data[at..] into clips as far as can be decided (`final`: all of it).
    static void Cut(const std::vector<Clip>& clips, const std::vector<uint8_t>& data, size_t& at, bool final,
                    std::string& text, size_t& count);

    std::vector<Clip> m_clips;
    mutable std::mutex m_lock;
    std::vector<uint8_t> m_pending;
    size_t m_at = 0;  // bytes of m_pending already cut
    std::string m_text;
    size_t m_count = 0;
};
