// Fonts: faces found by name (registered fonts, then fontconfig, then the default CJK
// face), FreeType instances with their glyph caches, and font-family enumeration.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/gfx/fonts.h"
#include "platform/gfx/gfx.h"
#include "platform/gfx/gfx_font.h"
#include "platform/gfx/gfx_font_internal.h"

namespace platform {

namespace gfx_detail {

namespace {

// FreeType's library object and every face are used under this lock.
std::mutex g_freetype;
FT_Library g_library = nullptr;

// The caller holds g_freetype. A failed start leaves the pointer null, so the next call tries
// again.
FT_Library Library() {
    if (!g_library && FT_Init_FreeType(&g_library) != 0) g_library = nullptr;
    return g_library;
}

// Cell heights beyond this are clamped: no screen shows taller text.
constexpr int kMaxHeight = 1024;
constexpr int kDefaultCellHeight = 16;
const char* const kDefaultFamily = "WenQuanYi Micro Hei";

}  // namespace

// One FreeType face per font file and face index, shared by every size of it, and read
// through pread rather than a mapping of the file: what stays in memory of a large CJK font
// is the tables FreeType loads (character map, glyph locations, metrics), not every page of
// the file it once touched. Used under g_freetype.
struct FaceFile {
    // FreeType keeps a pointer to this record while the face is open, so a FaceFile must not move;
    // it is created in place and shared by pointer.
    FT_StreamRec stream{};
    FT_Face face = nullptr;

    // Without a face, a descriptor that FreeType did not take over is closed here. CloseStream
    // clears the close pointer, so the descriptor is not closed twice.
    ~FaceFile() {
        if (face) FT_Done_Face(face);  // closes the stream
        else if (stream.close) stream.close(&stream);
    }
};

namespace {

// FreeType's read callback. For a real read it returns the number of bytes delivered, and FreeType
// takes a short count as an error.
unsigned long ReadAt(FT_Stream stream, unsigned long offset, unsigned char* buffer, unsigned long count) {
    if (count == 0) return offset > stream->size ? 1 : 0;  // a seek: 0 when it is possible
    const int fd = static_cast<int>(stream->descriptor.value);
    unsigned long done = 0;
    // pread may deliver less than asked, so the loop goes on from where it stopped. It retries
    // after a signal and ends at end of file or on an error.
    while (done < count) {
        const ssize_t n = ::pread(fd, buffer + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<unsigned long>(n);
    }
    return done;
}

void CloseStream(FT_Stream stream) {
    ::close(static_cast<int>(stream->descriptor.value));
    // Tells ~FaceFile that the descriptor is gone, which matters when FT_Open_Face fails and
    // closes the stream before the FaceFile is destroyed.
    stream->close = nullptr;
}

// Faces open now, by file and index (caller holds g_freetype).
std::map<std::string, std::weak_ptr<FaceFile>> g_faces;

std::shared_ptr<FaceFile> OpenFaceFile(FT_Library lib, const std::string& path, int index) {
    // Index 1 of "a.ttc" gets the key "a.ttc", a newline and "1". The map holds weak pointers, so
    // a face closes with its last FontInstance and an expired entry is replaced on the next open.
    const std::string key = path + '\n' + std::to_string(index);
    if (std::shared_ptr<FaceFile> open = g_faces[key].lock()) return open;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    auto file = std::make_shared<FaceFile>();
    // Descriptor and close callback are set before the size check, so the early return below
    // closes the file through ~FaceFile.
    file->stream.descriptor.value = fd;
    file->stream.read = ReadAt;
    file->stream.close = CloseStream;
    if (::fstat(fd, &st) != 0 || st.st_size <= 0) return nullptr;
    file->stream.size = static_cast<unsigned long>(st.st_size);
    FT_Open_Args args{};
    args.flags = FT_OPEN_STREAM;
    args.stream = &file->stream;
    if (FT_Open_Face(lib, &args, index, &file->face) != 0) {
        file->face = nullptr;  // FreeType closed the stream
        return nullptr;
    }
    g_faces[key] = file;
    return file;
}

FT_Size AsSize(void* size) { return static_cast<FT_Size>(size); }

}  // namespace

// The size belongs to the face and must go first. The file is released explicitly while the lock
// is held, because dropping the last reference calls FT_Done_Face; left to the member destructors,
// that would happen after the unlock.
FontInstance::~FontInstance() {
    std::lock_guard<std::mutex> lock(g_freetype);
    if (m_size) FT_Done_Size(AsSize(m_size));
    m_file.reset();
}

// A positive height is the full cell, a negative one the em size, and 0 means the default cell
// height. Returns null when FreeType, the file or the size cannot be set up.
std::shared_ptr<FontInstance> FontInstance::Open(const std::string& path, int index, int height, bool bold) {
    std::lock_guard<std::mutex> lock(g_freetype);
    FT_Library lib = Library();
    if (!lib) return nullptr;
    std::shared_ptr<FaceFile> file = OpenFaceFile(lib, path, index);
    FT_Size size = nullptr;
    if (!file || FT_New_Size(file->face, &size) != 0) return nullptr;
    FT_Face face = file->face;
    // Instances of different heights share one FT_Face, so each makes its own size current before
    // using the face.
    FT_Activate_Size(size);
    std::shared_ptr<FontInstance> font(new FontInstance());
    font->m_path = path;
    font->m_file = std::move(file);
    font->m_size = size;
    font->m_bold = bold;
    height = std::clamp(height, -kMaxHeight, kMaxHeight);
    if (height == 0) height = kDefaultCellHeight;

    // A bitmap-only face cannot be scaled. Its first fixed size is used, while the cell height
    // still follows the request.
    if (!FT_IS_SCALABLE(face)) {
        if (face->num_fixed_sizes > 0) FT_Select_Size(face, 0);
        font->m_cellHeight = std::max(1, std::abs(height));
        // FreeType metrics are in 64ths of a pixel, so the shift gives whole pixels.
        font->m_ascent = static_cast<int>(face->size->metrics.ascender >> 6);
        return font;
    }
    // The cell is the face's Windows ascent plus descent; fall back to the typographic ones.
    const double unitsPerEm = face->units_per_EM > 0 ? face->units_per_EM : 1000;
    // FreeType's descender is negative below the baseline, so it is negated to add up with the
    // ascent.
    double ascent = face->ascender, descent = -face->descender;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // FreeType marks a missing OS/2 table with version 0xFFFF.
    if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        ascent = os2->usWinAscent;
        descent = os2->usWinDescent;
    }
    // With no usable metrics, the em is split 80 to 20 around the baseline, which also keeps the
    // division below from dividing by zero.
    if (ascent + descent <= 0) {
        ascent = 0.8 * unitsPerEm;
        descent = 0.2 * unitsPerEm;
    }
    double em;
    // With 1000 units per em, ascent 1000 and descent 280, a height of 32 gives an em of 32 * 1000
    // / 1280 = 25. A height of -25 sets the em to 25 directly and yields a cell of 32.
    if (height > 0) {
        font->m_cellHeight = height;
        em = height * unitsPerEm / (ascent + descent);
    } else {
        em = -height;
        font->m_cellHeight = std::max(1, static_cast<int>(std::lround((ascent + descent) * em / unitsPerEm)));
    }
    font->m_ascent = static_cast<int>(std::lround(ascent * em / unitsPerEm));
    // The stroke grows by 1/24 of the em, in 64ths of a pixel: an em of 24 gives 64, one full
    // pixel. At least 1 is kept, since 0 means no emboldening.
    font->m_emboldenStrength = bold ? std::max(1L, std::lround(em * 64 / 24)) : 0;
    // At 72 dpi a point equals a pixel, so the em can be passed in 64ths of a pixel: an em of 25
    // becomes 1600.
    FT_Set_Char_Size(face, 0, std::max(1L, std::lround(em * 64)), 72, 72);
    return font;
}

// Takes g_freetype, so it must not be called with that lock held. Character index 0 is FreeType's
// answer for a character the face lacks.
bool FontInstance::HasGlyph(char32_t c) {
    std::lock_guard<std::mutex> lock(g_freetype);
    return FT_Get_Char_Index(m_file->face, c) != 0;
}

size_t FontInstance::CachedGlyphs() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_glyphs.size();
}

// m_lock stays held while Render() fills the cache, so the lock order is m_lock first, then
// g_freetype. The shared pointer keeps the glyph alive for the caller after the cache is cleared.
std::shared_ptr<const Glyph> FontInstance::GetGlyph(char32_t c) {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_glyphs.find(c);
    if (it != m_glyphs.end()) return it->second;
    return Render(c);
}

// Called with m_lock held. Control characters, and glyphs that fail to load, are cached as blank
// glyphs, so they are not tried again on each draw.
std::shared_ptr<const Glyph> FontInstance::Render(char32_t c) {
    auto glyph = std::make_shared<Glyph>();
    if (c >= 0x20 && c != 0x7F) {
        bool fromFallback = false;
        // The fallback is asked before g_freetype is taken, because HasGlyph() and GetGlyph() lock
        // it themselves. If neither face has the character, this face's own missing-character
        // glyph is drawn.
        if (m_fallback && !HasGlyph(c) && m_fallback->HasGlyph(c)) {
            *glyph = *m_fallback->GetGlyph(c);
            fromFallback = true;
        }
        std::lock_guard<std::mutex> lock(g_freetype);
        FT_Face face = m_file->face;
        FT_Activate_Size(AsSize(m_size));
        if (!fromFallback &&
            FT_Load_Glyph(face, FT_Get_Char_Index(face, c), FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL) == 0) {
            FT_GlyphSlot slot = face->glyph;
            long advance = slot->advance.x;
            // Only outlines can be thickened. The advance grows by the same strength, so that
            // bolder letters do not run into each other.
            if (m_emboldenStrength > 0 && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
                FT_Outline_Embolden(&slot->outline, m_emboldenStrength);
                advance += m_emboldenStrength;
            }
            // Adding 32 rounds to the nearest pixel: 650 (10.16 pixels) becomes 10, and 672 (10.5
            // pixels) becomes 11.
            glyph->advance = static_cast<int>((advance + 32) >> 6);
            // If rendering fails, the glyph keeps its advance without any coverage, so the text
            // after it still lands in the right place.
            if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0 && slot->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
                const FT_Bitmap& bm = slot->bitmap;
                glyph->left = slot->bitmap_left;
                glyph->top = slot->bitmap_top;
                glyph->width = static_cast<int>(bm.width);
                glyph->height = static_cast<int>(bm.rows);
                glyph->coverage.resize(static_cast<size_t>(bm.width) * bm.rows);
                for (unsigned row = 0; row < bm.rows; ++row) {
                    // Rows in FreeType's bitmap are pitch bytes apart, which may differ from the
                    // width. Coverage is packed with no gaps.
                    const unsigned char* src = bm.buffer + static_cast<ptrdiff_t>(row) * bm.pitch;
                    std::copy(src, src + bm.width, glyph->coverage.begin() + static_cast<ptrdiff_t>(row) * bm.width);
                }
            }
        }
    }
    // Lyrics and names bring ever new characters over a long run: a full cache starts afresh
    // (the glyphs a frame holds stay with it).
    if (m_glyphs.size() >= kMaxCachedGlyphs) m_glyphs.clear();
    m_glyphs.emplace(c, glyph);
    return glyph;
}

std::u32string DecodeUtf16(StringView text) {
    std::u32string out;
    DecodeUtf16(text, out);
    return out;
}

// Replaces the content of out but lets a caller reuse its storage. The reserve is enough, as no
// UTF-16 unit yields more than one character.
void DecodeUtf16(StringView text, std::u32string& out) {
    out.clear();
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The second half
            // is then skipped.
            out.push_back(0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            // A surrogate without its partner becomes one replacement character, and decoding goes
            // on with the next unit.
            out.push_back(0xFFFD);
        } else {
            out.push_back(u);
        }
    }
}

// --- finding faces ----------------------------------------------------------------------

namespace {

// Held around the fontconfig work in this file, including the first FontconfigReady() call.
std::mutex g_fontconfig;

// A face that could be used but is not opened yet. The defaults stand when a pattern lacks a
// property.
struct Candidate {
    std::string path;
    int index = 0;
    bool bold = false;
    bool italic = false;
    int weight = FC_WEIGHT_REGULAR;  // fontconfig's scale
    int width = FC_WIDTH_NORMAL;
};

bool FontconfigReady() {
    // Runs once. A failed start is remembered too, and lookups then return empty lists.
    static const bool ready = [] {
        if (FcInit() != FcTrue) return false;
        // fontconfig keeps its configuration until told to free it.
        std::atexit(FcFini);
        return true;
    }();
    return ready;
}

// The file name belongs to the pattern, so it is copied before the pattern is destroyed. An empty
// path means no file was given, and callers drop such a candidate.
Candidate FromPattern(FcPattern* p) {
    Candidate c;
    FcChar8* file = nullptr;
    if (FcPatternGetString(p, FC_FILE, 0, &file) == FcResultMatch && file) c.path = reinterpret_cast<char*>(file);
    int value = 0;
    if (FcPatternGetInteger(p, FC_INDEX, 0, &value) == FcResultMatch) c.index = value;
    if (FcPatternGetInteger(p, FC_WEIGHT, 0, &value) == FcResultMatch) c.weight = value;
    // Demibold already counts as bold, so such a face is not emboldened again.
    c.bold = c.weight >= FC_WEIGHT_DEMIBOLD;
    if (FcPatternGetInteger(p, FC_SLANT, 0, &value) == FcResultMatch) c.italic = value != FC_SLANT_ROMAN;
    if (FcPatternGetInteger(p, FC_WIDTH, 0, &value) == FcResultMatch) c.width = value;
    return c;
}

// Installed outline faces whose family (in any of its languages) is `family`.
std::vector<Candidate> InstalledFaces(const std::string& family) {
    std::vector<Candidate> out;
    std::lock_guard<std::mutex> lock(g_fontconfig);
    // An empty family would name no particular font, so it finds nothing.
    if (!FontconfigReady() || family.empty()) return out;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, FC_WIDTH, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    if (set) {
        for (int i = 0; i < set->nfont; ++i) {
            Candidate c = FromPattern(set->fonts[i]);
            if (!c.path.empty()) out.push_back(c);
        }
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    // fontconfig lists in no fixed order.
    std::sort(out.begin(), out.end(), [](const Candidate& a, const Candidate& b) {
        return a.path != b.path ? a.path < b.path : a.index < b.index;
    });
    return out;
}

// fontconfig's best match for a pattern text such as ":lang=zh-cn".
std::vector<Candidate> MatchedFace(const char* query) {
    std::lock_guard<std::mutex> lock(g_fontconfig);
    if (!FontconfigReady()) return {};
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(query));
    if (!pattern) return {};
    // FcFontMatch expects the configuration's rules and the defaults to be applied to the pattern
    // first.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::vector<Candidate> out;
    // fontconfig answers with the nearest face it has, which need not fully satisfy the query. The
    // list holds one face at most.
    if (match) {
        Candidate c = FromPattern(match);
        if (!c.path.empty()) out.push_back(c);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return out;
}

// An upright face before a slanted one, then the weight nearest to regular or bold, then
// the width nearest to normal.
const Candidate* Choose(const std::vector<Candidate>& faces, bool bold) {
    const Candidate* best = nullptr;
    int bestScore = 0;
    const int weight = bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR;
    for (const Candidate& c : faces) {
        // When bold (200) is wanted, an upright demibold (180) of condensed width (75) scores 100
        // * 20 + 25 = 2025, and an upright regular (80) of normal width scores 12000, so the
        // demibold wins. The slant penalty outweighs both other terms.
        const int score = (c.italic ? 100000 : 0) + 100 * std::abs(c.weight - weight) + std::abs(c.width - FC_WIDTH_NORMAL);
        // On equal scores the earlier face stays, so the sorted order from InstalledFaces() makes
        // the choice repeatable. An empty list gives null.
        if (!best || score < bestScore) {
            best = &c;
            bestScore = score;
        }
    }
    return best;
}

std::vector<Candidate> RegisteredFaces(StringView name) {
    std::vector<Candidate> out;
    for (const FontFaceInfo& face : RegisteredFontFaces())
        for (const String& n : face.names)
            if (EqualsNoCase(n, name)) {
                // Registered faces carry only a bold flag, so the weight is one of two values and
                // the width counts as normal.
                out.push_back({face.path, face.index, face.bold, face.italic,
                               face.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR, FC_WIDTH_NORMAL});
                // A face may match under several of its names but is listed once.
                break;
            }
    return out;
}

// Searched on first use and then kept, so fonts installed later do not change the default. The
// list may be empty.
const std::vector<Candidate>& DefaultFaces() {
    static const std::vector<Candidate> faces = [] {
        std::vector<Candidate> found = InstalledFaces(kDefaultFamily);
        if (found.empty()) found = MatchedFace(":lang=zh-cn");
        if (found.empty()) found = MatchedFace("sans-serif");
        return found;
    }();
    return faces;
}

std::mutex g_cacheLock;
// Holds strong references and drops none, so an instance, with its glyphs, outlives the Font
// objects that use it.
std::map<std::string, std::shared_ptr<FontInstance>> g_cache;

std::shared_ptr<FontInstance> CachedInstance(const Candidate& face, int height, bool syntheticBold) {
    // Height 16 with synthetic bold ends the key in "16b", apart from the plain "16", because the
    // two render different glyphs.
    const std::string key =
        face.path + '\n' + std::to_string(face.index) + '\n' + std::to_string(height) + (syntheticBold ? "b" : "");
    // Held while the font is opened, so two threads asking for the same key do not open it twice.
    std::lock_guard<std::mutex> lock(g_cacheLock);
    auto it = g_cache.find(key);
    if (it != g_cache.end()) return it->second;
    std::shared_ptr<FontInstance> font = FontInstance::Open(face.path, face.index, height, syntheticBold);
    // A failure is not stored, so a later request tries the file again.
    if (font) g_cache.emplace(key, font);
    return font;
}

}  // namespace

// Looks among registered faces first, then installed ones, then the defaults. Null means that no
// face was found or that the chosen one did not open.
std::shared_ptr<FontInstance> GetFontInstance(const LogFont& description) {
    const bool bold = description.weight >= 600;
    const StringView name = StringView(description.faceName).substr(0, kMaxFaceName);
    std::vector<Candidate> faces = RegisteredFaces(name);
    if (faces.empty() && !name.empty()) faces = InstalledFaces(Utf16ToUtf8(name));
    const std::vector<Candidate>& defaults = DefaultFaces();
    const Candidate* face = Choose(faces, bold);
    if (!face) face = Choose(defaults, bold);
    if (!face) return nullptr;
    // Synthetic bold is used only when bold is asked for and the best face found is not bold
    // itself.
    std::shared_ptr<FontInstance> font = CachedInstance(*face, description.height, bold && !face->bold);
    // Characters the chosen face lacks come from the default face.
    const Candidate* fallback = Choose(defaults, bold);
    if (font && fallback && fallback->path != face->path) {
        // The fallback gets the cell height that resulted, not the one requested. A request of -25
        // that produced a 32 pixel cell asks the fallback for 32, so both fill the same line.
        font->SetFallback(CachedInstance(*fallback, font->CellHeight(), bold && !fallback->bold));
    }
    return font;
}

std::shared_ptr<FontInstance> DefaultFontInstance() {
    // Resolved once, and a null result is kept as well.
    static const std::shared_ptr<FontInstance> font = GetFontInstance(LogFont{});
    return font;
}

}  // namespace gfx_detail

// --- Font -------------------------------------------------------------------------------

Font::~Font() { DetachFromAll(); }

// The description is stored with its name cut to the limit, even when no face is found. A failed
// call also drops the instance held before.
bool Font::CreateFontIndirect(const LogFont& description) {
    m_logFont = description;
    if (m_logFont.faceName.size() > kMaxFaceName) m_logFont.faceName.resize(kMaxFaceName);
    m_instance = gfx_detail::GetFontInstance(m_logFont);
    return m_instance != nullptr;
}

// Lets go of the instance only; the description and the selections into DCs remain.
void Font::Delete() { m_instance.reset(); }

// Names the file of the chosen face, not of its fallback. It is empty before creation and after
// Delete().
std::string Font::GetFontFile() const { return m_instance ? m_instance->Path() : std::string(); }

bool Font::IsSyntheticBold() const { return m_instance && m_instance->SyntheticBold(); }

std::string DefaultFontFile() {
    const auto& faces = gfx_detail::DefaultFaces();
    return faces.empty() ? std::string() : faces.front().path;
}

// --- enumeration ------------------------------------------------------------------------

namespace {

// Names are compared exactly, and the first entry wins with its charset. Callers therefore add the
// preferred source first.
void AddFamily(std::vector<FontFamily>& list, const String& name, uint8_t charSet) {
    if (name.empty()) return;
    for (const FontFamily& f : list)
        if (f.faceName == name) return;
    list.push_back({name, charSet});
}

void AddFaces(std::vector<FontFamily>& list, const std::vector<FontFaceInfo>& faces) {
    for (const FontFaceInfo& face : faces)
        for (const String& name : face.names) AddFamily(list, name, face.coversChinese ? kGb2312Charset : kAnsiCharset);
}

// What one installed face says about its family. Several faces of a family give several of these,
// and AddFamily() merges them by name.
struct InstalledFamily {
    String name;
    std::vector<String> chineseNames;
    bool chinese = false;
};

std::vector<InstalledFamily> InstalledFamilies() {
    std::vector<InstalledFamily> out;
    std::lock_guard<std::mutex> lock(gfx_detail::g_fontconfig);
    if (!gfx_detail::FontconfigReady()) return out;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_LANG, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    // FcFontList may return null, so the loop tests set before reading it.
    for (int i = 0; set && i < set->nfont; ++i) {
        FcPattern* p = set->fonts[i];
        InstalledFamily family;
        FcChar8* text = nullptr;
        for (int k = 0; FcPatternGetString(p, FC_FAMILY, k, &text) == FcResultMatch; ++k) {
            const String name = Utf8ToUtf16(reinterpret_cast<char*>(text));
            FcChar8* lang = nullptr;
            // The language list runs parallel to the family names, so index k gives the language
            // of name k.
            const bool chineseName = FcPatternGetString(p, FC_FAMILYLANG, k, &lang) == FcResultMatch && lang &&
                                     FcStrCmpIgnoreCase(lang, reinterpret_cast<const FcChar8*>("zh-cn")) == 0;
            // The first name is the main one. Of the others, only those marked zh-cn are kept.
            if (k == 0)
                family.name = name;
            else if (chineseName)
                family.chineseNames.push_back(name);
        }
        FcLangSet* langs = nullptr;
        // A font covering the same language for another territory counts as Chinese too; only a
        // different language does not.
        if (FcPatternGetLangSet(p, FC_LANG, 0, &langs) == FcResultMatch && langs)
            family.chinese = FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("zh-cn")) != FcLangDifferentLang;
        if (!family.name.empty()) out.push_back(std::move(family));
    }
    if (set) FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    // Sorted because fontconfig's order is not fixed, which keeps the family list the same from
    // run to run.
    std::sort(out.begin(), out.end(), [](const InstalledFamily& a, const InstalledFamily& b) { return a.name < b.name; });
    return out;
}

}  // namespace

// Registered fonts come first, so a name that is also installed keeps the charset of the
// registered face.
std::vector<FontFamily> EnumFontFamilies(bool includeInstalled) {
    std::vector<FontFamily> list;
    AddFaces(list, RegisteredFontFaces());
    if (includeInstalled) {
        for (const InstalledFamily& family : InstalledFamilies()) {
            const uint8_t charSet = family.chinese ? kGb2312Charset : kAnsiCharset;
            AddFamily(list, family.name, charSet);
            for (const String& name : family.chineseNames) AddFamily(list, name, charSet);
        }
    }
    return list;
}

// Lists families in the order of the paths. A name found in several files appears once, with the
// charset from the first.
std::vector<FontFamily> FontFamiliesOfFiles(const std::vector<std::string>& hostPaths) {
    std::vector<FontFamily> list;
    for (const std::string& path : hostPaths) AddFaces(list, ReadFontFaces(path));
    return list;
}

}  // namespace platform
