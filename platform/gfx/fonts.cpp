/*
 * Keeps a process-wide list of font files, each with a description of its faces. ReadFontFaces
 * does all the FreeType work when a file is added, so listing and lookup use the stored
 * descriptions and never reopen the file. The mutex guards the list alone; queries work on a copy
 * taken under it. The change counter is independent and moves only through BroadcastFontChange.
 */
#include "platform/gfx/fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H

#include <algorithm>
#include <atomic>
#include <mutex>

namespace platform {

namespace {

struct Registration {
    std::string path;
    // Never empty, because AddFontResource refuses a file that yields no face.
    std::vector<FontFaceInfo> faces;
};

std::mutex g_lock;
std::vector<Registration> g_fonts;
std::atomic<int> g_changes{0};

constexpr FT_UShort kNameFamily = 1;
constexpr FT_UShort kNameTypographicFamily = 16;
constexpr FT_UShort kLanguageChineseSimplified = 0x0804;

// Simplified Chinese family names of a face (Windows platform, UTF-16BE records).
std::vector<String> ChineseNames(FT_Face face) {
    std::vector<String> names;
    const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
    for (FT_UInt i = 0; i < count; ++i) {
        FT_SfntName name;
        if (FT_Get_Sfnt_Name(face, i, &name) != 0) continue;
        if (name.platform_id != TT_PLATFORM_MICROSOFT || name.encoding_id != TT_MS_ID_UNICODE_CS ||
            name.language_id != kLanguageChineseSimplified ||
            (name.name_id != kNameFamily && name.name_id != kNameTypographicFamily))
            continue;
        String text;
        // Joins two bytes, high one first: 0x4E, 0x2D becomes 0x4E2D. An odd last byte is dropped.
        for (FT_UInt k = 0; k + 1 < name.string_len; k += 2)
            text.push_back(static_cast<char16_t>((name.string[k] << 8) | name.string[k + 1]));
        // Both accepted name ids may carry the same text, which is kept once.
        if (!text.empty() && std::find(names.begin(), names.end(), text) == names.end()) names.push_back(text);
    }
    return names;
}

}  // namespace

std::vector<FontFaceInfo> ReadFontFaces(const std::string& hostPath) {
    std::vector<FontFaceInfo> faces;
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) return faces;
    // Starts at 1 so that face 0 is tried; the real count is known once a face is open. The loop
    // stops at 64 faces whatever the file claims.
    FT_Long count = 1;
    for (FT_Long index = 0; index < count && index < 64; ++index) {
        FT_Face face = nullptr;
        // A failure at face 0 leaves the result empty; a later one keeps the faces already read.
        if (FT_New_Face(lib, hostPath.c_str(), index, &face) != 0) break;
        count = face->num_faces;
        FontFaceInfo info;
        info.path = hostPath;
        info.index = static_cast<int>(index);
        info.family = face->family_name ? face->family_name : "";
        if (!info.family.empty()) info.names.push_back(Utf8ToUtf16(info.family));
        for (String& name : ChineseNames(face))
            if (std::find(info.names.begin(), info.names.end(), name) == info.names.end()) info.names.push_back(name);
        info.bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
        info.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
        // FreeType returns glyph index 0 for a character the face's charmap lacks.
        info.coversChinese = FT_Get_Char_Index(face, 0x4E2D) != 0;
        faces.push_back(std::move(info));
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
    return faces;
}

bool AddFontResource(const std::string& hostPath) {
    // Read before locking, so a slow file does not hold up other users of the table.
    std::vector<FontFaceInfo> faces = ReadFontFaces(hostPath);
    if (faces.empty()) return false;
    std::lock_guard<std::mutex> lock(g_lock);
    g_fonts.push_back({hostPath, std::move(faces)});
    return true;
}

bool RemoveFontResource(const std::string& hostPath) {
    std::lock_guard<std::mutex> lock(g_lock);
    auto it = std::find_if(g_fonts.begin(), g_fonts.end(), [&](const Registration& r) { return r.path == hostPath; });
    if (it == g_fonts.end()) return false;
    g_fonts.erase(it);
    return true;
}

std::vector<FontFaceInfo> RegisteredFontFaces() {
    std::lock_guard<std::mutex> lock(g_lock);
    std::vector<FontFaceInfo> out;
    for (const Registration& r : g_fonts) out.insert(out.end(), r.faces.begin(), r.faces.end());
    return out;
}

std::vector<std::string> RegisteredFontFamilies() {
    std::vector<std::string> out;
    // RegisteredFontFaces locks g_lock itself, so holding that non-recursive mutex here would
    // deadlock. The "?" is only for this list; the stored family stays empty.
    for (const FontFaceInfo& face : RegisteredFontFaces()) out.push_back(face.family.empty() ? "?" : face.family);
    return out;
}

std::string FindRegisteredFont(const std::string& family) {
    const String want = Utf8ToUtf16(family);
    // The earliest registration wins. A match on any face of a collection returns just the file's
    // path, without the face index.
    for (const FontFaceInfo& face : RegisteredFontFaces())
        for (const String& name : face.names)
            if (EqualsNoCase(name, want)) return face.path;
    return {};
}

void BroadcastFontChange() { g_changes.fetch_add(1); }

int FontChangeCount() { return g_changes.load(); }

}  // namespace platform
