// Small synthetic voice clip packs for tests: each clip's PCM is one byte value repeated.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/text.h"
#include "voice/voice_pack_format.h"

inline WAVEFORMATEX TestPackFormat(uint16_t channels = 1) {
    return WAVEFORMATEX{1, channels, 22050, 44100u * channels, static_cast<uint16_t>(2 * channels), 16, 0};
}

inline VoiceClip ConstClip(platform::StringView name, uint8_t value, size_t length = 10) {
    return VoiceClip{platform::String(name), std::vector<uint8_t>(length, value)};
}

// Writes a pack to a host path; false when it cannot be built or written.
bool WriteTestPack(const std::string& hostPath, const std::vector<VoiceClip>& clips,
                   const WAVEFORMATEX& format = TestPackFormat());

// The clip names listed in data/voice_clips.tsv (the demo pack's clip set).
std::vector<platform::String> DemoClipNames();
