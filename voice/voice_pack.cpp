#include "voice/voice_pack.h"

CVoicePack::CVoicePack() = default;
CVoicePack::~CVoicePack() = default;

int CVoicePack::Load(platform::StringView) { return 0; }

int CVoicePack::Speak(platform::StringView) { return 0; }

void CVoicePack::SetChannelVolume(int channel, uint32_t volume) {
    if (channel == 0)
        m_volume = (m_volume & 0xFFFF0000u) | (volume & 0xFFFFu);
    else if (channel == 1)
        m_volume = (m_volume & 0x0000FFFFu) | ((volume & 0xFFFFu) << 16);
}

uint32_t CVoicePack::GetChannelVolume(int channel) const {
    if (channel == 0) return m_volume & 0xFFFFu;
    if (channel == 1) return m_volume >> 16;
    return 0;
}
