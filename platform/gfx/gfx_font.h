// Fonts for the drawing layer: the framework's logical-font description, font objects
// backed by FreeType, and the list of font families a screen DC enumerates.
//
// A face name is looked up among the fonts the program registered (fonts.h: family names
// and Chinese names), then among the installed fonts (fontconfig); a face found nowhere,
// such as the "宋体" or "msyh" that skins name, is drawn with the default CJK face
// (WenQuanYi Micro Hei on Debian). Positive heights are cell heights (ascent + descent),
// negative ones character (em) heights. Weight 700 takes the family's bold face, or
// emboldens the regular one. Glyphs are always grey-scale antialiased.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/text.h"

namespace platform {

class Dc;

namespace gfx_detail {
class FontInstance;
}

constexpr int kFwNormal = 400;
constexpr int kFwBold = 700;
constexpr uint8_t kAnsiCharset = 0;
constexpr uint8_t kGb2312Charset = 134;
constexpr uint8_t kAntialiasedQuality = 4;
constexpr size_t kMaxFaceName = 31;  // units of a face name; longer names are cut

struct LogFont {
    int height = 0;  // > 0 cell height, < 0 em height, 0 the default (16-pixel cell)
    int width = 0;
    int weight = 0;  // 0 = normal; 600 and above bold
    uint8_t italic = 0;
    uint8_t underline = 0;
    uint8_t charSet = 0;
    uint8_t quality = 0;
    String faceName;
};

class Font {
public:
    Font() = default;
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Creates the font (replacing an earlier one). False only when no font file at all can
    // be opened.
    bool CreateFontIndirect(const LogFont& description);
    // Frees the font; DCs it is selected into fall back to the default font.
    void Delete();
    bool IsValid() const { return m_instance != nullptr; }
    const LogFont& GetLogFont() const { return m_logFont; }
    // The font file drawing uses and whether bold is synthesised (for tests and logs).
    std::string GetFontFile() const;
    bool IsSyntheticBold() const;

private:
    friend class Dc;
    void DetachFromAll();

    std::shared_ptr<gfx_detail::FontInstance> m_instance;
    LogFont m_logFont;
    std::vector<Dc*> m_selectedInto;
};

// One entry of a font-family enumeration.
struct FontFamily {
    String faceName;
    uint8_t charSet = kAnsiCharset;  // kGb2312Charset when the face covers Chinese
};

// The families a screen DC lists: the registered fonts in registration order (each
// family's Chinese name right after it when the file has one), then, unless
// `includeInstalled` is false, the installed families sorted by name. Each name appears
// once; an empty name never does.
std::vector<FontFamily> EnumFontFamilies(bool includeInstalled = true);
// The families of explicit font files, in file order, with the same naming rules (tests
// build their lists this way, without the system's fonts).
std::vector<FontFamily> FontFamiliesOfFiles(const std::vector<std::string>& hostPaths);

// Host path of the default CJK face (the file drawing falls back to), empty when the
// system has no font at all.
std::string DefaultFontFile();

}  // namespace platform
