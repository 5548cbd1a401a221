/*
 * Loads a table of named clips and speaks a text by joining the PCM of the clips that spell it.
 * Load builds the name map and the longest name length, which SplitText uses to cut a text into
 * clip indices. Speak then reads those clips from the file, which stays open, into one buffer for
 * the player. That buffer is kept with its text, so repeating the same text needs no file access.
 */
#include "voice/voice_pack.h"

#include <algorithm>

#include "core/buffered_file.h"
#include "platform/base/byte_order.h"

namespace {
constexpr uint32_t kPackWindow = 102400;
}  // namespace

CVoicePack::CVoicePack() = default;
CVoicePack::~CVoicePack() = default;

void CVoicePack::Clear() {
    m_file.reset();
    m_nCount = 0;
    m_arrEntries.clear();
    m_arrNames.clear();
    m_arrUsable.clear();
    m_mapNames.clear();
    m_nLongestName = 0;
    m_arrClips.clear();
    m_strLastText.clear();
    m_nLastTotal = 0;
    m_lastPcm.clear();
    m_bHavePcm = false;
}

// The old pack is cleared first, so a failed load leaves no clips. The count and the file are set
// only after the whole table is read, and Speak refuses to work without them.
int CVoicePack::Load(platform::StringView path) {
    Clear();
    auto file = std::make_unique<CBufferedFile>();
    if (!file->Open(path, 0, kPackWindow)) return 0;
    const uint64_t size = file->GetLength();

    uint8_t header[kVoicePackHeaderSize];
    if (file->Read(header, sizeof header) != sizeof header) return 0;
    const uint32_t count = platform::LoadLe32(header + kWaveFormatSize);
    const uint64_t tableEnd = kVoicePackHeaderSize + kVoiceClipEntrySize * static_cast<uint64_t>(count);
    // This check also comes before the allocation, so a wild count cannot ask for more memory than
    // the file has bytes.
    if (tableEnd > size) return 0;  // the table does not fit: not a pack

    std::vector<uint8_t> table(static_cast<size_t>(tableEnd - kVoicePackHeaderSize));
    if (file->Read(table.data(), static_cast<uint32_t>(table.size())) != table.size()) return 0;

    m_arrEntries.resize(count);
    m_arrNames.resize(count);
    m_arrUsable.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        VOICE_CLIP_ENTRY& e = m_arrEntries[i];
        ReadClipEntry(table.data() + kVoiceClipEntrySize * i, e);
        m_arrNames[i] = UnmaskClipName(e);
        // Added in 64 bits: offset 0xFFFFFFF0 with length 0x20 would wrap to 0x10 in 32 bits and
        // seem to fit.
        m_arrUsable[i] = static_cast<uint64_t>(e.dwOffset) + e.dwLength <= size;
        if (m_arrUsable[i] && !m_arrNames[i].empty()) {
            // emplace leaves an existing name alone, so the first usable clip wins over later
            // duplicates.
            m_mapNames.emplace(m_arrNames[i], i);
            m_nLongestName = std::max(m_nLongestName, m_arrNames[i].size());
        }
    }
    m_nCount = count;
    m_file = std::move(file);

    WAVEFORMATEX format{};
    ReadWaveFormat(header, format);
    m_player.SetFormat(format);
    return 1;
}

uint32_t CVoicePack::FindClip(platform::StringView name) const {
    auto it = m_mapNames.find(platform::String(name));
    return it == m_mapNames.end() ? kNoClip : it->second;
}

// A match is not reconsidered: with clips "AB", "A" and "BC", the text "ABC" takes "AB", finds
// nothing for "C" and gives false. An empty text gives true and no clips.
bool CVoicePack::SplitText(platform::StringView text, std::vector<uint32_t>& clips) const {
    clips.clear();
    platform::StringView rest = text;
    while (!rest.empty()) {
        uint32_t found = kNoClip;
        size_t length = std::min(rest.size(), m_nLongestName);
        for (; length > 0; --length) {
            found = FindClip(rest.substr(0, length));
            if (found != kNoClip) break;
        }
        if (found == kNoClip) return false;
        clips.push_back(found);
        rest.remove_prefix(length);
    }
    return true;
}

int CVoicePack::Speak(platform::StringView text) {
    if (m_nCount == 0 || !m_file) return 0;
    if (m_bHavePcm && text == m_strLastText) {
        m_player.Play(m_lastPcm.data(), m_nLastTotal);
        return 1;
    }

    // The kept sound is dropped before the split, so a text that fails cannot leave PCM behind
    // that passes for the last text.
    m_lastPcm.clear();
    m_bHavePcm = false;
    m_nLastTotal = 0;
    if (!SplitText(text, m_arrClips)) return 0;

    uint64_t total = 0;
    for (uint32_t clip : m_arrClips) total += m_arrEntries[clip].dwLength;
    // The player takes a 32-bit length, so a larger sum is refused before anything is allocated.
    if (total > 0xFFFFFFFFu) return 0;

    // Zero-filled, so that a short read leaves silence rather than stale memory.
    m_lastPcm.assign(static_cast<size_t>(total), 0);
    size_t at = 0;
    for (uint32_t clip : m_arrClips) {
        const VOICE_CLIP_ENTRY& e = m_arrEntries[clip];
        m_file->Seek(static_cast<int32_t>(e.dwOffset), 0);
        m_file->Read(m_lastPcm.data() + at, e.dwLength);
        // Moves on by the full clip length even after a short read, so the following clips keep
        // their places.
        at += e.dwLength;
    }
    m_nLastTotal = static_cast<uint32_t>(total);
    m_player.Play(m_lastPcm.data(), m_nLastTotal);
    m_strLastText = platform::String(text);
    m_bHavePcm = true;
    return 1;
}
