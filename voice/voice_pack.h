// The voice clip pack: clips named by the texts they speak, concatenated into prompts.
#pragma once

#include <cstdint>

#include "platform/text.h"

class CVoicePack {
public:
    CVoicePack();
    virtual ~CVoicePack();
    CVoicePack(const CVoicePack&) = delete;
    CVoicePack& operator=(const CVoicePack&) = delete;

    // Loads the pack at a device path; 1 on success.
    int Load(platform::StringView path);
    // Speaks a text made of clip names; 1 when it was handed to the output.
    int Speak(platform::StringView text);

    void SetVolume(uint32_t volume) { m_volume = volume; }
    uint32_t GetVolume() const { return m_volume; }
    void SetChannelVolume(int channel, uint32_t volume);
    uint32_t GetChannelVolume(int channel) const;

private:
    uint32_t m_volume = 0;
};
