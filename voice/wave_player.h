// Plays PCM buffers of the voice clip pack: streamed through its sound output (mode 1), or
// as a wave image played from memory at the output's volume (any other mode).
#pragma once

#include <cstddef>
#include <cstdint>

#include "voice/sound_out.h"

class CWavePlayer {
public:
    enum { kStreamMode = 1 };

    CWavePlayer();
    virtual ~CWavePlayer();
    CWavePlayer(const CWavePlayer&) = delete;
    CWavePlayer& operator=(const CWavePlayer&) = delete;

    // Uses the format's sample rate and sample size as mono PCM; passes it to the output.
    int SetFormat(const WAVEFORMATEX& format);
    const WAVEFORMATEX& GetFormat() const { return m_format; }
    // 1 when the buffer was handed to the output (stream mode) or played (memory mode).
    int Play(const uint8_t* pcm, uint32_t length);

    void SetMode(uint32_t mode) { m_nMode = mode; }
    uint32_t GetMode() const { return m_nMode; }

    int Drain();
    // A byte count rounded down to whole blocks of the format.
    uint32_t RoundToBlocks(uint32_t bytes) const;
    // Finds the format and the data of a RIFF "WAVE" image; 1 on success.
    static int ParseWave(const void* image, size_t size, WAVEFORMATEX& format, const uint8_t** data,
                         uint32_t* length);

    int SetChannelVolume(int channel, uint32_t volume);
    uint32_t GetChannelVolume(int channel);
    int SetVolume(uint32_t volume);
    uint32_t GetVolume();

private:
    SoundOutPtr m_pSound;
    WAVEFORMATEX m_format{};
    uint32_t m_nMode = kStreamMode;
};
