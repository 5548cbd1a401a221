/*
 * Turns a stream of PCM bytes back into clip names by matching it against the clips of a voice
 * pack. Load fills the clip list and must come before Feed, which appends bytes and lets Cut
 * settle as much as it can. Text finishes the undecided rest on copies, so asking for it never
 * disturbs the running state. One lock guards the pending bytes, the position, the text and the
 * count.
 */
#include "clip_transcript.h"

#include <algorithm>
#include <cstring>

#include "platform/base/fs.h"
#include "platform/base/text.h"
#include "voice/voice_pack_format.h"

namespace {

uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

}  // namespace

bool ClipTranscript::Load(const std::string& packPath) {
    std::optional<std::vector<uint8_t>> file = platform::fs::ReadFile(packPath, 256u << 20);
    if (!file || file->size() < kVoicePackHeaderSize) return false;
    const std::vector<uint8_t>& f = *file;
    const uint32_t count = Le32(f.data() + 18);
    if (f.size() < kVoicePackHeaderSize + size_t{count} * kVoiceClipEntrySize) return false;
    m_clips.clear();
    for (uint32_t i = 0; i < count; ++i) {
        VOICE_CLIP_ENTRY entry;
        ReadClipEntry(f.data() + kVoicePackHeaderSize + size_t{i} * kVoiceClipEntrySize, entry);
        // An empty clip would match everywhere and advance Cut by 0 bytes, looping forever, so it
        // is refused. The sum is formed in size_t so that a large offset does not wrap in 32 bits.
        if (entry.dwLength == 0 || size_t{entry.dwOffset} + entry.dwLength > f.size()) return false;
        m_clips.push_back({platform::Utf16ToUtf8(UnmaskClipName(entry)),
                           std::vector<uint8_t>(f.begin() + entry.dwOffset, f.begin() + entry.dwOffset + entry.dwLength)});
    }
    return !m_clips.empty();
}

void ClipTranscript::Feed(const uint8_t* data, size_t length) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_pending.insert(m_pending.end(), data, data + length);
    Cut(m_clips, m_pending, m_at, false, m_text, m_count);
    // Bytes already cut are dropped only after 64 KiB have gathered, which saves moving the rest
    // on each call; m_at indexes m_pending and so restarts at 0.
    if (m_at > (64u << 10)) {
        m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(m_at));
        m_at = 0;
    }
}

void ClipTranscript::Cut(const std::vector<Clip>& clips, const std::vector<uint8_t>& data, size_t& at, bool final,
                         std::string& text, size_t& count) {
    // Picks up an unmatched stretch from the previous call, so that one spanning several feeds
    // still gives a single "?".
    bool lost = !text.empty() && text.back() == '?';
    while (at < data.size()) {
        const uint8_t* p = data.data() + at;
        const size_t have = data.size() - at;
        const Clip* best = nullptr;
        bool undecided = false;
        for (const Clip& c : clips) {
            const size_t n = std::min(have, c.pcm.size());
            if (std::memcmp(p, c.pcm.data(), n) != 0) continue;
            if (n < c.pcm.size())
                undecided = true;
            else if (!best || c.pcm.size() > best->pcm.size())
                best = &c;
        }
        // A longer clip may still be completed: with clips of 100 and 160 bytes that begin alike
        // and 120 matching bytes at hand, it waits for more. With final set, the 100-byte clip is
        // taken and the other 20 bytes are cut next.
        if (undecided && !final) return;
        if (best) {
            text += best->name;
            ++count;
            at += best->pcm.size();
            lost = false;
        } else {
            if (!lost) text += '?';
            lost = true;
            at += std::min<size_t>(2, have);
        }
    }
}

std::string ClipTranscript::Text() const {
    std::lock_guard<std::mutex> lock(m_lock);
    // The undecided tail is cut as if nothing more came.
    std::string text = m_text;
    size_t at = m_at, count = 0;
    Cut(m_clips, m_pending, at, true, text, count);
    return text;
}

size_t ClipTranscript::Clips() const {
    std::lock_guard<std::mutex> lock(m_lock);
    // Clips in the undecided tail are not counted yet, even though Text may already name them.
    return m_count;
}
