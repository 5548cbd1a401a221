// The calls the music player makes of its sound library: a stream interface and the
// library that opens streams. The program uses the platform's music module; tests of the
// player's own rules give it a fake.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

// One open file. Every call is made with the player's lock held.
class IMusicStream {
public:
    virtual ~IMusicStream() = default;
    // Starts playback; the channel number, or -1 when it cannot start.
    virtual int Play() = 0;
    virtual void SetPaused(bool paused) = 0;
    virtual int IsPaused() = 0;
    // 0 once the stream has played to its end.
    virtual int IsPlaying() = 0;
    virtual uint32_t GetTime() = 0;      // milliseconds of the audible position
    virtual uint32_t GetLengthMs() = 0;
    // An opaque position (below 2^31), given back to SetPosition after a reopen.
    virtual int32_t GetPosition() = 0;
    virtual int SetPosition(int32_t position) = 0;
    virtual void SetVolume(uint8_t volume) = 0;
    virtual uint8_t GetVolume() = 0;
};

class IMusicLib {
public:
    virtual ~IMusicLib() = default;
    // Initialises the sound output (44100 Hz); false when it cannot.
    virtual bool Init() = 0;
    virtual void Close() = 0;
    // Tracker modules; null when the file is not one the library plays as a module.
    virtual std::unique_ptr<IMusicStream> LoadModule(const std::string& hostPath) = 0;
    // Streams (MP3, WAV), played once; null when the file does not open.
    virtual std::unique_ptr<IMusicStream> OpenStream(const std::string& hostPath) = 0;
};

// The platform's music module.
IMusicLib& PlatformMusicLib();
