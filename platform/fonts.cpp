/*
 * Keeps a process-wide list of font files, each with the one family name FreeType reports for its
 * first face. A file is opened and read before the mutex is taken; removal, listing and lookup
 * hold the mutex throughout and hand back copies, so results outlive later changes. The change
 * counter is separate: adding or removing a font leaves it alone, and only BroadcastFontChange
 * advances it.
 */
#include "platform/fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/text.h"

namespace platform {

namespace {

struct Registered {
    std::string path;
    std::string family;
};

std::mutex g_lock;
std::vector<Registered> g_fonts;
std::atomic<int> g_changes{0};

// The family name of a font file, or empty when FreeType cannot open it.
std::string ReadFamily(const std::string& path) {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) return {};
    std::string family;
    FT_Face face = nullptr;
    if (FT_New_Face(lib, path.c_str(), 0, &face) == 0) {
        family = face->family_name ? face->family_name : "";
        // A face that opens without a name must not stay empty, since AddFontResource takes an
        // empty string as failure.
        if (family.empty()) family = "?";
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
    return family;
}

}  // namespace

bool AddFontResource(const std::string& hostPath) {
    std::string family = ReadFamily(hostPath);
    if (family.empty()) return false;
    std::lock_guard<std::mutex> lock(g_lock);
    g_fonts.push_back({hostPath, family});
    return true;
}

bool RemoveFontResource(const std::string& hostPath) {
    std::lock_guard<std::mutex> lock(g_lock);
    // Finds the oldest registration of the path, so a file added twice is still listed after one
    // removal.
    auto it = std::find_if(g_fonts.begin(), g_fonts.end(), [&](const Registered& r) { return r.path == hostPath; });
    if (it == g_fonts.end()) return false;
    g_fonts.erase(it);
    return true;
}

std::vector<std::string> RegisteredFontFamilies() {
    std::lock_guard<std::mutex> lock(g_lock);
    std::vector<std::string> out;
    for (const Registered& r : g_fonts) out.push_back(r.family);
    return out;
}

std::string FindRegisteredFont(const std::string& family) {
    std::lock_guard<std::mutex> lock(g_lock);
    const String want = Utf8ToUtf16(family);
    for (const Registered& r : g_fonts)
        if (EqualsNoCase(Utf8ToUtf16(r.family), want)) return r.path;
    return {};
}

void BroadcastFontChange() { g_changes.fetch_add(1); }

int FontChangeCount() { return g_changes.load(); }

}  // namespace platform
