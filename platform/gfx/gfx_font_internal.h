// The font engine behind Font: one FreeType face at one cell height and weight, with its
// rendered glyphs cached (a bounded number of them).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gfx/gfx_font.h"

namespace platform::gfx_detail {

struct FaceFile;

struct Glyph {
    int left = 0;     // bitmap offset from the pen position
    int top = 0;      // bitmap top above the baseline
    int width = 0;
    int height = 0;
    int advance = 0;  // whole pixels
    std::vector<uint8_t> coverage;  // width * height, 0..255
};

class FontInstance {
public:
    ~FontInstance();

    // Opens face `index` of `path` at the cell height (positive) or em height (negative).
    // `bold` emboldens the outlines (a face without a bold style). nullptr on failure.
    static std::shared_ptr<FontInstance> Open(const std::string& path, int index, int height, bool bold);

    int CellHeight() const { return m_cellHeight; }
    int Ascent() const { return m_ascent; }
    const std::string& Path() const { return m_path; }
    bool SyntheticBold() const { return m_bold; }

    // The glyph of a code point; one that the face lacks comes from the fallback face
    // when that has it. The cache holds at most kMaxCachedGlyphs; a glyph handed out stays
    // valid while its holder keeps it.
    std::shared_ptr<const Glyph> GetGlyph(char32_t c);
    bool HasGlyph(char32_t c);
    // Sets the face that lends missing glyphs, once.
    void SetFallback(std::shared_ptr<FontInstance> fallback) {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_fallback) m_fallback = std::move(fallback);
    }

    // More distinct characters than a screen shows at once; past it the cache starts afresh.
    static constexpr size_t kMaxCachedGlyphs = 512;
    size_t CachedGlyphs();

private:
    FontInstance() = default;
    std::shared_ptr<const Glyph> Render(char32_t c);

    std::string m_path;
    std::shared_ptr<FaceFile> m_file;  // the face, shared by every size of it
    void* m_size = nullptr;  // FT_Size: this instance's size of the face
    int m_cellHeight = 0;
    int m_ascent = 0;
    bool m_bold = false;
    long m_emboldenStrength = 0;  // 26.6 units
    std::mutex m_lock;
    std::unordered_map<char32_t, std::shared_ptr<const Glyph>> m_glyphs;
    std::shared_ptr<FontInstance> m_fallback;
};

// A shared instance from the process-wide cache (one per file, face, height and weight).
std::shared_ptr<FontInstance> GetFontInstance(const LogFont& description);
// The font of a DC with no font selected.
std::shared_ptr<FontInstance> DefaultFontInstance();

// Code points of UTF-16 text; an unpaired surrogate becomes U+FFFD.
std::u32string DecodeUtf16(StringView text);
// The same into `out` (refilled), which keeps its storage.
void DecodeUtf16(StringView text, std::u32string& out);

}  // namespace platform::gfx_detail
