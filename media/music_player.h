// Music playback, one file at a time, through the sound library (music_lib.h). The
// voice thread opens, plays, queries, seeks, closes and shuts down; the user-interface
// thread closes, reads the time, length, name and state, and sets the volume. Every
// operation runs under the player's own lock, so that no stream is used by one thread
// while the other frees it; the player never calls out while it holds that lock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "media/music_lib.h"
#include "platform/base/clock.h"
#include "platform/base/text.h"

class CMusicPlayer {
public:
    // The platform's music module and the process clock (retry waits) unless given.
    CMusicPlayer();
    CMusicPlayer(IMusicLib& lib, platform::IClock& clock);
    virtual ~CMusicPlayer();
    CMusicPlayer(const CMusicPlayer&) = delete;
    CMusicPlayer& operator=(const CMusicPlayer&) = delete;

    // 1 when the sound output is initialised (up to 11 tries, 100 ms apart), else 0.
    int Init();
    // Closes what is open and opens a file (a device path); 1 when it opened. Does not
    // start playback.
    int Open(platform::StringView path);
    int Play();
    void Pause();
    void Resume();
    int IsPlaying();
    int IsPaused();
    int IsOpen();
    uint32_t GetTime();
    uint32_t GetLength();
    // 0..255. Kept while nothing plays: a stream starts at the volume last set.
    void SetVolume(int volume);
    int GetVolume();
    int32_t GetPosition();
    int SetPosition(int32_t position);
    void Close();
    // Close, then release the sound output.
    void Shutdown();
    platform::String GetFileName();

private:
    void CloseLocked();
    // The module or the stream that is open, or null.
    IMusicStream* Current() { return m_module ? m_module.get() : m_stream.get(); }

    IMusicLib& m_lib;
    platform::IClock& m_clock;
    std::mutex m_lock;
    platform::String m_strPath;
    std::unique_ptr<IMusicStream> m_module;
    std::unique_ptr<IMusicStream> m_stream;
    int m_nChannel = -1;
    int m_bInitialised = 0;
    uint8_t m_nVolume = 255;  // the volume last set
};
