/*
 * Converts clip entries between their stored bytes and VOICE_CLIP_ENTRY, masks and unmasks clip
 * names, and assembles a whole pack in memory. BuildVoicePack masks each name into an entry, gives
 * it the next PCM offset, writes it into the table after the header, then appends the PCM. Reading
 * and writing an entry leave its name masked, so UnmaskClipName comes after ReadClipEntry.
 */
#include "voice/voice_pack_format.h"

#include <random>

#include "platform/base/byte_order.h"

using platform::LoadLe16;
using platform::LoadLe32;
using platform::StoreLe16;
using platform::StoreLe32;

void ReadClipEntry(const uint8_t* b, VOICE_CLIP_ENTRY& e) {
    e.wMask = LoadLe16(b);
    for (size_t i = 0; i < kVoiceClipNameUnits; ++i) e.szName[i] = static_cast<char16_t>(LoadLe16(b + 2 + 2 * i));
    e.wUnused = LoadLe16(b + 66);
    e.dwOffset = LoadLe32(b + 68);
    e.dwLength = LoadLe32(b + 72);
}

void WriteClipEntry(const VOICE_CLIP_ENTRY& e, uint8_t* b) {
    StoreLe16(b, e.wMask);
    for (size_t i = 0; i < kVoiceClipNameUnits; ++i) StoreLe16(b + 2 + 2 * i, static_cast<uint16_t>(e.szName[i]));
    StoreLe16(b + 66, e.wUnused);
    StoreLe32(b + 68, e.dwOffset);
    StoreLe32(b + 72, e.dwLength);
}

platform::String UnmaskClipName(const VOICE_CLIP_ENTRY& e) {
    platform::String name;
    for (size_t i = 0; i < kVoiceClipNameUnits; ++i) {
        const char16_t unit = static_cast<char16_t>(e.szName[i] ^ e.wMask);
        if (unit == 0) break;
        name.push_back(unit);
    }
    return name;
}

bool MaskClipName(platform::StringView name, uint16_t mask, VOICE_CLIP_ENTRY& e) {
    // A name of 32 units is refused because the last unit is kept for the terminator; e is
    // untouched on failure.
    if (name.size() >= kVoiceClipNameUnits || name.find(u'\0') != platform::StringView::npos) return false;
    e.wMask = mask;
    for (size_t i = 0; i < kVoiceClipNameUnits; ++i)
        e.szName[i] = static_cast<char16_t>((i < name.size() ? name[i] : 0) ^ mask);
    return true;
}

std::vector<uint8_t> BuildVoicePack(const WAVEFORMATEX& format, const std::vector<VoiceClip>& clips, uint32_t seed) {
    // Offsets count from the start of the pack: with two clips the first PCM byte is at 22 + 2 *
    // 76 = 174. The sums are 64-bit so that the size test sees the true total, not a wrapped one.
    uint64_t offset = kVoicePackHeaderSize + kVoiceClipEntrySize * static_cast<uint64_t>(clips.size());
    uint64_t end = offset;
    for (const VoiceClip& c : clips) end += c.pcm.size();
    if (end > 0xFFFFFFFFu) return {};

    std::vector<uint8_t> out(static_cast<size_t>(offset));
    WriteWaveFormat(format, out.data());
    StoreLe32(out.data() + kWaveFormatSize, static_cast<uint32_t>(clips.size()));
    std::mt19937 random(seed);
    for (size_t i = 0; i < clips.size(); ++i) {
        VOICE_CLIP_ENTRY e{};
        // The remainder is 0 to 0xFFFE, so adding 1 keeps the mask nonzero and within 16 bits.
        if (!MaskClipName(clips[i].name, static_cast<uint16_t>(random() % 0xFFFFu + 1), e)) return {};
        e.dwOffset = static_cast<uint32_t>(offset);
        e.dwLength = static_cast<uint32_t>(clips[i].pcm.size());
        offset += clips[i].pcm.size();
        WriteClipEntry(e, out.data() + kVoicePackHeaderSize + kVoiceClipEntrySize * i);
    }
    // Must keep the clip order of the loop above, which assigned the offsets.
    for (const VoiceClip& c : clips) out.insert(out.end(), c.pcm.begin(), c.pcm.end());
    return out;
}
