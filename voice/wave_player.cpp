/*
 * Plays mono PCM through a sound output, or wraps it in a wave image and plays that from memory.
 * SetFormat comes before playing: the image header and the block rounding both rest on the format
 * it stores. The output may be null, so methods that use it test it first and return a fixed
 * result.
 */
#include "voice/wave_player.h"

#include <algorithm>

#include "platform/audio/audio_wave.h"

CWavePlayer::CWavePlayer() : m_pSound(CreateWaveOutSound(128, 64)) {}

CWavePlayer::~CWavePlayer() = default;

int CWavePlayer::SetFormat(const WAVEFORMATEX& format) {
    m_format = format;
    m_format.wFormatTag = 1;
    m_format.nChannels = 1;
    // Rounds the sample size up to whole bytes, so 12 and 16 bits both give 2. The next line
    // depends on it: 22050 Hz then gives 44100 bytes per second.
    m_format.nBlockAlign = static_cast<uint16_t>((m_format.wBitsPerSample + 7) / 8);
    m_format.nAvgBytesPerSec = m_format.nBlockAlign * m_format.nSamplesPerSec;
    m_format.cbSize = 0;
    return m_pSound ? m_pSound->SetFormat(m_format) : 0;
}

int CWavePlayer::Play(const uint8_t* pcm, uint32_t length) {
    if (!m_pSound) return 0;
    if (m_nMode == kStreamMode) {
        m_pSound->Write(pcm, length);
        return 1;
    }
    uint8_t format[kWaveFormatSize];
    WriteWaveFormat(m_format, format);
    const std::vector<uint8_t> image = platform::BuildWaveImage(format, pcm, length);
    // The output's volume stands in for the device volume during the call; the old one is put back
    // even when playing failed.
    const uint32_t saved = platform::GetDeviceVolume();
    platform::SetDeviceVolume(m_pSound->GetVolume());
    const bool played = platform::PlaySoundMemory(image.data(), image.size());
    platform::SetDeviceVolume(saved);
    return played ? 1 : 0;
}

int CWavePlayer::Drain() { return m_pSound ? m_pSound->Drain() : 1; }

uint32_t CWavePlayer::RoundToBlocks(uint32_t bytes) const {
    // The block size is 0 until SetFormat, and the test avoids dividing by it. With 2-byte blocks,
    // 1001 becomes 1000.
    return m_format.nBlockAlign ? bytes - bytes % m_format.nBlockAlign : bytes;
}

int CWavePlayer::ParseWave(const void* image, size_t size, WAVEFORMATEX& format, const uint8_t** data,
                           uint32_t* length) {
    platform::WaveImageInfo info;
    if (!platform::ParseWaveImage(image, size, info)) return 0;
    format = WAVEFORMATEX{info.formatTag, info.channels,   info.sampleRate, info.avgBytesPerSec,
                          info.blockAlign, info.bitsPerSample, 0};
    // Points into the caller's image, so it is valid only as long as that image.
    if (data) *data = static_cast<const uint8_t*>(image) + info.dataOffset;
    if (length) *length = static_cast<uint32_t>(std::min<size_t>(info.dataLength, 0xFFFFFFFFu));
    return 1;
}

int CWavePlayer::SetChannelVolume(int channel, uint32_t volume) {
    return m_pSound ? m_pSound->SetChannelVolume(channel, volume) : 0;
}
uint32_t CWavePlayer::GetChannelVolume(int channel) { return m_pSound ? m_pSound->GetChannelVolume(channel) : 0; }
int CWavePlayer::SetVolume(uint32_t volume) { return m_pSound ? m_pSound->SetVolume(volume) : 0; }
uint32_t CWavePlayer::GetVolume() { return m_pSound ? m_pSound->GetVolume() : 0; }
