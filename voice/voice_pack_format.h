// The voice clip pack file, little-endian:
//   0   18      wave format (only the sample rate and the sample size are used)
//   18  4       clip count n
//   22  76 * n  clip entries
//   ...         the clips' PCM data, wherever the entries point
// A clip entry holds a 16-bit mask, the clip name as 32 UTF-16 units each XORed with the
// mask up to and including the terminator, two unused bytes, and the PCM offset and length.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/text.h"
#include "voice/sound_out.h"

constexpr size_t kVoicePackHeaderSize = 22;
constexpr size_t kVoiceClipEntrySize = 76;
constexpr size_t kVoiceClipNameUnits = 32;

struct VOICE_CLIP_ENTRY {
    uint16_t wMask;
    char16_t szName[kVoiceClipNameUnits];  // masked, as stored
    uint16_t wUnused;
    uint32_t dwOffset;
    uint32_t dwLength;
};
static_assert(sizeof(VOICE_CLIP_ENTRY) == kVoiceClipEntrySize);

void ReadClipEntry(const uint8_t* bytes, VOICE_CLIP_ENTRY& entry);   // 76 bytes
void WriteClipEntry(const VOICE_CLIP_ENTRY& entry, uint8_t* bytes);  // 76 bytes

// Unmasks a stored name: units are unmasked until one becomes 0; the rest are ignored. A
// name without a terminator keeps all 32 units.
platform::String UnmaskClipName(const VOICE_CLIP_ENTRY& entry);
// Stores a name of at most 31 units masked, followed by the masked terminator (the units
// after it hold the mask too). False when the name is too long or holds a 0.
bool MaskClipName(platform::StringView name, uint16_t mask, VOICE_CLIP_ENTRY& entry);

struct VoiceClip {
    platform::String name;
    std::vector<uint8_t> pcm;
};

// A whole pack: the format, the entries (masks drawn from `seed`, never 0), then the clips'
// PCM in order. Empty when a name cannot be stored or the pack would pass 4 GiB.
std::vector<uint8_t> BuildVoicePack(const WAVEFORMATEX& format, const std::vector<VoiceClip>& clips,
                                    uint32_t seed = 1);
