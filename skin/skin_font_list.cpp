/*
 * Resolves a requested font face against a cached list of installed families, one cache per user
 * of the rule. A lookup fills the cache, or fills it again once the platform's font count or the
 * shared enumerator generation has moved, then applies the face rule to it. SetEnumerator only
 * raises the generation, so each list notices at its own next lookup.
 */
#include "skin/skin_font_list.h"

#include <atomic>

#include "platform/gfx/fonts.h"
#include "platform/gfx/gfx_font.h"

namespace {

std::mutex g_enumeratorLock;
CFontFaceList::Enumerator g_enumerator;
std::atomic<int> g_generation{0};

std::vector<FontFamilyEntry> InstalledFamilies() {
    std::vector<FontFamilyEntry> out;
    for (const platform::FontFamily& family : platform::EnumFontFamilies())
        if (!family.faceName.empty()) out.push_back({family.faceName, family.charSet});
    return out;
}

}  // namespace

void CFontFaceList::SetEnumerator(Enumerator enumerator) {
    std::lock_guard<std::mutex> lock(g_enumeratorLock);
    g_enumerator = std::move(enumerator);
    g_generation.fetch_add(1);
}

ResolvedFontFace CFontFaceList::Resolve(platform::StringView face) {
    std::lock_guard<std::mutex> lock(m_lock);
    // Both counters are taken before the families are read: a change during the read leaves an
    // older number stored, and the next call reads again.
    const int changes = platform::FontChangeCount();
    const int generation = g_generation.load();
    if (!m_read || changes != m_fontChanges || generation != m_enumeratorGeneration) {
        // Copied so that the enumerator runs without g_enumeratorLock. m_lock is still held, so an
        // enumerator must not call Resolve on the same list.
        Enumerator enumerator;
        {
            std::lock_guard<std::mutex> enumeratorLock(g_enumeratorLock);
            enumerator = g_enumerator;
        }
        m_families = enumerator ? enumerator() : InstalledFamilies();
        m_read = true;
        m_fontChanges = changes;
        m_enumeratorGeneration = generation;
    }
    return ResolveFontFaceIn(m_families, face);
}

CFontFaceList& LabelFontFaces() {
    static CFontFaceList list;
    return list;
}

CFontFaceList& MessageBoxFontFaces() {
    static CFontFaceList list;
    return list;
}
