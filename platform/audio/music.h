// Music streams: MP3 and RIFF/WAV files decoded and mixed into the program's one audio
// device beside the wave outputs (audio.h), so that music and voice play together.
//
// A file is opened by its content, not its name: "RIFF....WAVE" goes to the WAV reader,
// anything else to the MPEG decoder. A stream plays once from its position; its time is
// what the device has consumed, so it stands still while nothing mixes (a lost device
// aside, which SDL keeps feeding). Tracker modules are not decoded: their loader always
// reports kMusicErrorFormat.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform::music {

// Error codes.
enum : int {
    kMusicOk = 0,
    kMusicErrorInit = 1,     // no audio output can be opened
    kMusicErrorFile = 2,     // the file cannot be opened or read
    kMusicErrorFormat = 3,   // not a stream this module decodes
    kMusicErrorNoAudio = 4,  // a valid stream without a single frame of audio
    kMusicErrorNotReady = 5, // Play before Init
    kMusicErrorSeek = 6,
};

// Makes the mixer ready, opening the shared device when it is not open yet. False only
// when no output can exist. Close is logical: the device stays open for the voice.
bool Init(int* error = nullptr);
void Close();
bool IsInitialised();

class Stream {
public:
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // Opens a file by its host path; nullptr with `error` set on failure. A stream with
    // no audio at all fails to open (kMusicErrorNoAudio).
    static std::unique_ptr<Stream> Open(const std::string& hostPath, int* error = nullptr);

    // Starts mixing at the volume last set; the channel number (>= 0), or -1 before Init.
    // Playing a stream that has played to its end starts it again from the beginning.
    int Play(int* error = nullptr);
    void SetPaused(bool paused);
    bool IsPaused() const;
    // From Play until the decoder has ended and every frame has been mixed.
    bool IsPlaying() const;

    uint32_t TimeMs() const;    // the audible position in milliseconds
    uint32_t LengthMs() const;  // exact: frames / rate
    // The audible position as a source frame index (fits 31 bits up to about 13.5 hours
    // at 44.1 kHz; larger values are clamped), and a seek to such an index.
    uint32_t Position() const;
    bool SetPosition(uint32_t frame);

    void SetVolume(uint8_t volume);  // linear, 255 = full
    uint8_t GetVolume() const;

    uint32_t SampleRate() const;
    int Channels() const;
    uint64_t LengthFrames() const;

private:
    struct Impl;
    explicit Stream(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

// Tracker modules (MOD, S3M, XM, IT) are not supported: always nullptr, kMusicErrorFormat.
std::unique_ptr<Stream> LoadModule(const std::string& hostPath, int* error = nullptr);

}  // namespace platform::music
