// The voice clip pack: named clips of PCM in one file. A text is spoken by splitting it
// into clip names, longest match first at each position, and playing the clips' PCM one
// after another as one buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/buffered_file.h"
#include "platform/base/text.h"
#include "voice/voice_pack_format.h"
#include "voice/wave_player.h"

class CVoicePack {
public:
    static constexpr uint32_t kNoClip = 0xFFFFFFFFu;

    CVoicePack();
    virtual ~CVoicePack();
    CVoicePack(const CVoicePack&) = delete;
    CVoicePack& operator=(const CVoicePack&) = delete;

    // Loads the pack at a device path; 1 on success. A pack whose clip table does not fit
    // the file is refused (no clips); a clip whose data runs past the end is left out.
    int Load(platform::StringView path);
    // Speaks a text; 1 when it was played, 0 when some part of it has no clip (then
    // nothing is played).
    int Speak(platform::StringView text);
    // The index of the first usable clip with exactly this name, or kNoClip.
    uint32_t FindClip(platform::StringView name) const;
    uint32_t GetClipCount() const { return m_nCount; }
    const platform::String& GetClipName(uint32_t index) const { return m_arrNames[index]; }
    // The clips a text is spoken with; false when some part of it has no clip.
    bool SplitText(platform::StringView text, std::vector<uint32_t>& clips) const;

    // The wave player's mode: 1 streams through the sound output, others play from memory.
    void SetPlayMode(uint32_t mode) { m_player.SetMode(mode); }
    CWavePlayer& Player() { return m_player; }

    int SetChannelVolume(int channel, uint32_t volume) { return m_player.SetChannelVolume(channel, volume); }
    uint32_t GetChannelVolume(int channel) { return m_player.GetChannelVolume(channel); }
    int SetVolume(uint32_t volume) { return m_player.SetVolume(volume); }
    uint32_t GetVolume() { return m_player.GetVolume(); }

private:
    void Clear();

    std::vector<uint32_t> m_arrClips;  // clip indices of the last text
    uint32_t m_nCount = 0;
    std::vector<VOICE_CLIP_ENTRY> m_arrEntries;
    std::vector<platform::String> m_arrNames;
    std::vector<bool> m_arrUsable;  // the clip's data lies inside the file
    std::unordered_map<platform::String, uint32_t> m_mapNames;  // first usable clip per name
    size_t m_nLongestName = 0;
    platform::String m_strLastText;
    uint32_t m_nLastTotal = 0;
    std::vector<uint8_t> m_lastPcm;
    bool m_bHavePcm = false;
    CWavePlayer m_player;
    std::unique_ptr<CBufferedFile> m_file;  // kept open while the pack is in use
};
