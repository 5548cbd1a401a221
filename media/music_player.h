// Music playback. Every operation is safe to call from the voice thread and the
// user-interface thread.
#pragma once

#include <atomic>
#include <cstdint>

class CMusicPlayer {
public:
    CMusicPlayer();
    virtual ~CMusicPlayer();
    CMusicPlayer(const CMusicPlayer&) = delete;
    CMusicPlayer& operator=(const CMusicPlayer&) = delete;

    void SetVolume(uint8_t volume) { m_volume.store(volume); }
    uint8_t GetVolume() const { return m_volume.load(); }
    // Nothing plays until playback is built.
    int IsPlaying() const { return 0; }

private:
    std::atomic<uint8_t> m_volume{255};
};
