// Fonts and text: face lookup (registered, installed, the default CJK face for names found
// nowhere), cell-height sizing and bold, family enumeration, extents, and DrawText's
// placement, clipping, opaque boxes and line breaking. Glyph pixels are never compared;
// the checks look at where ink lands.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>

#include "platform/gfx/fonts.h"
#include "platform/gfx/gfx.h"
#include "platform/gfx/gfx_font.h"
#include "platform/gfx/gfx_font_internal.h"

using namespace platform;

namespace {

// Fonts of the Debian packages the project installs (scripts/install-deps).
const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kDejaVuBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
// This is a font collection: one file that yields a proportional and a monospaced family, each
// listed under an English and a Chinese name. The family tests therefore expect four names from
// it.
const std::string kWqy = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

// Describes a font by face, size and weight. A positive height is the cell height, so the tests
// can expect 20 from a height of 20; a negative one is the em size.
LogFont Describe(const char16_t* face, int height, int weight = kFwNormal) {
    LogFont lf;
    lf.height = height;
    lf.weight = weight;
    lf.quality = kAntialiasedQuality;
    lf.faceName = face;
    return lf;
}

// A white memory DC whose ink can be located afterwards. The text background is white as well, so
// boxes drawn in the default opaque mode do not count as ink.
struct Canvas {
    Bitmap bitmap;
    Dc dc;
    Canvas(int w, int h) {
        bitmap.Create(w, h);
        dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, w, h, 0xFFFFFF);
        dc.SetBkColor(0xFFFFFF);
    }
    // The bounding box of pixels that are not `background`.
    Rect Ink(Pixel background = 0xFFFFFF) const {
        const Surface& s = *bitmap.GetSurface();
        // The box starts inside out, so the first ink pixel sets all four edges. If there is no
        // ink, left and top stay at the picture's size and right and bottom at 0, which callers
        // check with IsEmpty.
        Rect r{s.width, s.height, 0, 0};
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x)
                if (s.At(x, y) != background) {
                    r.left = std::min(r.left, x), r.top = std::min(r.top, y);
                    // Right and bottom are exclusive: a single ink pixel at (5, 7) gives {5, 7, 6,
                    // 8}.
                    r.right = std::max(r.right, x + 1), r.bottom = std::max(r.bottom, y + 1);
                }
        return r;
    }
};

// Keeps the order and any repeats, so comparing the result also checks the listing order and that
// nothing is listed twice.
std::vector<String> Names(const std::vector<FontFamily>& list) {
    std::vector<String> names;
    for (const FontFamily& f : list) names.push_back(f.faceName);
    return names;
}

}  // namespace

TEST(GfxText, FamiliesOfExplicitFilesWithChineseNames) {
    // The list names one file twice and one that does not exist. The repeat must add nothing and
    // the missing file must be skipped without losing the others; families follow the order of the
    // files.
    const std::vector<FontFamily> list = FontFamiliesOfFiles({kDejaVu, kWqy, kDejaVu, "/nonexistent.ttf"});
    const std::vector<String> want = {u"DejaVu Sans", u"WenQuanYi Micro Hei", u"文泉驿微米黑",
                                      u"WenQuanYi Micro Hei Mono", u"文泉驿等宽微米黑"};
    EXPECT_EQ(Names(list), want);
    EXPECT_EQ(list[0].charSet, kAnsiCharset);
    EXPECT_EQ(list[1].charSet, kGb2312Charset);
    EXPECT_EQ(list[2].charSet, kGb2312Charset);
}

TEST(GfxText, RegisteredFamiliesComeFirstThenInstalledOnce) {
    ASSERT_TRUE(AddFontResource(kWqy));
    const std::vector<String> registered = Names(EnumFontFamilies(false));
    const std::vector<String> all = Names(EnumFontFamilies(true));
    // Registration outlives this test, so it is undone before the ASSERT checks below, any of
    // which can leave the test early. The names were already copied out above.
    EXPECT_TRUE(RemoveFontResource(kWqy));
    ASSERT_GE(registered.size(), 4u);
    EXPECT_EQ(registered[0], u"WenQuanYi Micro Hei");
    EXPECT_EQ(registered[1], u"文泉驿微米黑");
    // Also guards the next check: std::equal reads as many elements from `all` as `registered`
    // holds.
    ASSERT_GT(all.size(), registered.size());
    EXPECT_TRUE(std::equal(registered.begin(), registered.end(), all.begin()));
    EXPECT_NE(std::find(all.begin(), all.end(), u"DejaVu Sans"), all.end());
    // A set drops repeats, so equal sizes mean that no name occurs twice, even though this font is
    // both registered and installed.
    EXPECT_EQ(std::set<String>(all.begin(), all.end()).size(), all.size());
    EXPECT_EQ(std::find(all.begin(), all.end(), u""), all.end());
}

TEST(GfxText, FaceNamesResolve) {
    struct Case {
        const char16_t* face;
        int weight;
        std::string file;
        bool syntheticBold;
    };
    // A bold request takes the family's own bold file if there is one and is then not synthetic.
    // The default CJK face has no such file here, so the same file is used and thickened.
    const Case cases[] = {
        {u"DejaVu Sans", kFwNormal, kDejaVu, false},
        {u"dejavu sans", kFwBold, kDejaVuBold, false},  // the family's own bold face
        {u"文泉驿微米黑", kFwNormal, kWqy, false},        // an installed family's Chinese name
        {u"宋体", kFwNormal, kWqy, false},                // found nowhere: the default CJK face
        {u"msyh", kFwBold, kWqy, true},                   // ... emboldened
        {u"", kFwNormal, kWqy, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.face));
        Font font;
        ASSERT_TRUE(font.CreateFontIndirect(Describe(c.face, 20, c.weight)));
        EXPECT_EQ(font.GetFontFile(), c.file);
        EXPECT_EQ(font.IsSyntheticBold(), c.syntheticBold);
    }
    EXPECT_EQ(DefaultFontFile(), kWqy);

    Font longName;
    longName.CreateFontIndirect(Describe(u"DejaVu Sans and a name far longer than the limit", 12));
    // The face name is 48 characters long; the stored description keeps exactly the first
    // kMaxFaceName of them.
    EXPECT_EQ(longName.GetLogFont().faceName.size(), kMaxFaceName);
}

TEST(GfxText, ExtentIsTheSumOfAdvancesAndTheCellHeight) {
    Dc dc;
    for (const char16_t* face : {u"DejaVu Sans", u"宋体"}) {
        SCOPED_TRACE(Utf16ToUtf8(face));
        Font font;
        font.CreateFontIndirect(Describe(face, 20));
        dc.SelectObject(&font);
        // The string mixes Latin, Chinese and an ampersand. Its width must equal the sum of its
        // characters measured alone, so nothing is kerned and '&' takes its own width instead of
        // acting as a prefix mark.
        const Size ab = dc.GetTextExtent(u"AB中&");
        EXPECT_EQ(ab.cy, 20);
        EXPECT_EQ(ab.cx, dc.GetTextExtent(u"A").cx + dc.GetTextExtent(u"B").cx + dc.GetTextExtent(u"中").cx +
                             dc.GetTextExtent(u"&").cx);
        EXPECT_GT(dc.GetTextExtent(u"&").cx, 0);
        EXPECT_EQ(dc.GetTextExtent(u"").cx, 0);
        // Deselects the font before it goes out of scope. The cast picks the Font overload of
        // SelectObject, since a bare nullptr would fit the Bitmap one too.
        dc.SelectObject(static_cast<Font*>(nullptr));
    }

    // A face without Chinese borrows the default face's glyphs at the same cell height.
    Font latin, cjk, bold, em;
    latin.CreateFontIndirect(Describe(u"DejaVu Sans", 24));
    cjk.CreateFontIndirect(Describe(u"宋体", 24));
    bold.CreateFontIndirect(Describe(u"宋体", 24, kFwBold));
    em.CreateFontIndirect(Describe(u"DejaVu Sans", -24));
    dc.SelectObject(&latin);
    const int latinWidth = dc.GetTextExtent(u"中文").cx;
    dc.SelectObject(&cjk);
    EXPECT_EQ(latinWidth, dc.GetTextExtent(u"中文").cx);
    // Measured while the regular CJK font is still selected, so the comparison below differs in
    // weight alone: emboldening must widen the advances.
    const int regular = dc.GetTextExtent(u"Wide text").cx;
    dc.SelectObject(&bold);
    EXPECT_GT(dc.GetTextExtent(u"Wide text").cx, regular);
    // A negative height is the em size: the cell is taller.
    dc.SelectObject(&em);
    EXPECT_GT(dc.GetTextExtent(u"x").cy, 24);
}

TEST(GfxText, Utf16IsDecodedBeforeDrawing) {
    using gfx_detail::DecodeUtf16;
    // The emoji is the surrogate pair D83D DE00 in UTF-16 and must come out as one code point:
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    EXPECT_EQ(DecodeUtf16(u"a\U0001F600中"), (std::u32string{U'a', 0x1F600, U'中'}));
    // An unpaired high and an unpaired low surrogate, spelled as an array because a string literal
    // cannot name them. Each becomes U+FFFD, and the 'b' after the high one must not be swallowed
    // as its missing half.
    const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00, 0};
    EXPECT_EQ(DecodeUtf16(lone), (std::u32string{U'a', 0xFFFD, U'b', 0xFFFD}));
}

TEST(GfxText, FontSelectionAndLifetime) {
    Dc dc;
    // Held by pointer so that the font can be destroyed while the DC that selected it lives on.
    auto font = std::make_unique<Font>();
    font->CreateFontIndirect(Describe(u"DejaVu Sans", 30));
    EXPECT_EQ(dc.SelectObject(font.get()), nullptr);
    EXPECT_EQ(dc.GetTextExtent(u"x").cy, 30);
    font.reset();  // destroyed while selected: the DC falls back to the default font
    EXPECT_EQ(dc.GetCurrentFont(), nullptr);
    // 16 is the cell height of the default font, which text without a selected font falls back to.
    EXPECT_EQ(dc.GetTextExtent(u"x").cy, 16);
}

// Every size of one font file shares one face, read from the file as needed rather than
// mapped whole (a CJK font is megabytes, and every page touched would stay resident); each
// size keeps a bounded number of glyphs, and a glyph in use outlives a fresh start of the
// cache.
TEST(GfxText, FontFilesAreReadNotMappedAndGlyphCachesStayBounded) {
    Canvas canvas(400, 80);
    for (int height : {20, 31, 44}) {
        Font font;
        ASSERT_TRUE(font.CreateFontIndirect(Describe(u"WenQuanYi Micro Hei", height)));
        // If the name resolved to another file, the search of the memory map below would pass
        // without proving anything.
        ASSERT_EQ(font.GetFontFile(), kWqy);
        Font* previous = canvas.dc.SelectObject(&font);
        Rect rect{0, 0, 400, 80};
        canvas.dc.DrawText(u"限速六十公里", rect, 0);
        // The font dies at the end of this round, so the earlier selection is put back first.
        canvas.dc.SelectObject(previous);
    }
    // Ink shows that glyphs really were rendered from the file before its mappings are searched.
    EXPECT_FALSE(canvas.Ink().IsEmpty());
    // On Linux this lists the process's mappings with the path of each mapped file, so a mapped
    // font would show up by name.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) EXPECT_EQ(line.find(kWqy), std::string::npos) << line;

    auto instance = gfx_detail::GetFontInstance(Describe(u"WenQuanYi Micro Hei", 20));
    ASSERT_NE(instance, nullptr);
    const std::shared_ptr<const gfx_detail::Glyph> first = instance->GetGlyph(U'限');
    // A separate copy of the coverage, to compare with once the cache has moved on; `first` itself
    // keeps the glyph alive.
    const std::vector<uint8_t> firstCoverage = first->coverage;
    // Asks for twice as many different characters as the cache may hold, so it must drop glyphs on
    // the way. The limit is checked after each request, not just at the end.
    for (char32_t c = 0x4E00; c < 0x4E00 + 2 * gfx_detail::FontInstance::kMaxCachedGlyphs; ++c) {
        instance->GetGlyph(c);
        ASSERT_LE(instance->CachedGlyphs(), gfx_detail::FontInstance::kMaxCachedGlyphs);
    }
    EXPECT_EQ(first->coverage, firstCoverage);  // still whole while held
    EXPECT_EQ(instance->GetGlyph(U'限')->coverage, firstCoverage);  // rendered again alike
}

TEST(GfxText, DrawTextPlacesTheLineInItsRectangle) {
    Font font;
    font.CreateFontIndirect(Describe(u"DejaVu Sans", 20));
    const Rect rect{20, 10, 180, 70};
    struct Case {
        unsigned format;
        const char* name;
    };
    const Case cases[] = {
        {kDtLeft, "left top"},
        {kDtCenter | kDtVCenter | kDtSingleLine, "centred"},
        {kDtRight | kDtBottom | kDtSingleLine, "right bottom"},
        {kDtVCenter, "vcenter needs singleline"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(200, 80);
        canvas.dc.SelectObject(&font);
        canvas.dc.SetBkMode(kTransparent);
        // DrawText takes a rectangle it can modify, so each case works on a copy.
        Rect r = rect;
        // The result is the height of the text, 20 for one line, whatever the vertical alignment;
        // it does not include the distance from the rectangle's top.
        EXPECT_EQ(canvas.dc.DrawText(u"Hello", r, c.format), 20);
        const int width = canvas.dc.GetTextExtent(u"Hello").cx;
        const Rect ink = canvas.Ink();
        ASSERT_FALSE(ink.IsEmpty());
        const bool singleLine = (c.format & kDtSingleLine) != 0;
        // Vertical alignment counts only together with kDtSingleLine. In the rectangle from 10 to
        // 70, a 20 high cell starts at (10 + 70 - 20) / 2 = 30 when centred, at 50 when at the
        // bottom, and otherwise at 10, as in the last case.
        const int top = singleLine && (c.format & kDtVCenter) ? (rect.top + rect.bottom - 20) / 2
                        : singleLine && (c.format & kDtBottom) ? rect.bottom - 20
                                                               : rect.top;
        const int left = (c.format & kDtCenter) ? (rect.left + rect.right - width) / 2
                         : (c.format & kDtRight) ? rect.right - width
                                                 : rect.left;
        EXPECT_GE(ink.top, top);
        EXPECT_LE(ink.bottom, top + 20);
        // The extent is made of advances, while strokes begin and end slightly off those edges,
        // hence the tolerance of 3 pixels.
        EXPECT_NEAR(ink.left, left, 3);
        EXPECT_NEAR(ink.right, left + width, 3);
    }
}

TEST(GfxText, DrawTextClipsUnlessNoClip) {
    Font font;
    font.CreateFontIndirect(Describe(u"DejaVu Sans", 20));
    for (bool noClip : {false, true}) {
        Canvas canvas(200, 60);
        canvas.dc.SelectObject(&font);
        canvas.dc.SetBkMode(kTransparent);
        // The rectangle is 40 by 10. The centred 20 high cell runs from (20 + 30 - 20) / 2 = 15 to
        // 35, so it passes both the top and the bottom, and the text passes both sides.
        Rect r{50, 20, 90, 30};  // narrower and lower than the text
        canvas.dc.DrawText(u"Wide words", r, kDtCenter | kDtVCenter | kDtSingleLine | (noClip ? kDtNoClip : 0));
        const Rect ink = canvas.Ink();
        if (noClip) {
            EXPECT_LT(ink.left, 50);
            EXPECT_GT(ink.right, 90);
        } else {
            EXPECT_GE(ink.left, 50);
            EXPECT_LE(ink.right, 90);
            EXPECT_GE(ink.top, 20);
            EXPECT_LE(ink.bottom, 30);
        }
    }
}

TEST(GfxText, OpaqueModeFillsTheExtentBoxWithTheBackground) {
    Font font;
    font.CreateFontIndirect(Describe(u"宋体", 20, kFwBold));
    for (int mode : {kOpaque, kTransparent}) {
        Canvas canvas(200, 40);
        canvas.dc.SelectObject(&font);
        canvas.dc.SetBkMode(mode);
        canvas.dc.SetBkColor(0x808080);
        // Colours passed to the DC have red in the low byte, while surface pixels have it in the
        // high one. That is why the search below looks for 0xFF0000.
        canvas.dc.SetTextColor(0x0000FF);  // red
        Rect r{10, 5, 190, 35};
        canvas.dc.DrawText(u"I&I", r, kDtLeft);
        const Size extent = canvas.dc.GetTextExtent(u"I&I");
        const Surface& s = *canvas.bitmap.GetSurface();
        const bool opaque = mode == kOpaque;
        EXPECT_EQ(s.At(10, 5), opaque ? Pixel(0x808080) : Pixel(0xFFFFFF));
        // The box covers x from 10 up to but not including 10 + cx, and likewise for y. This is
        // its last pixel; the next two checks look just outside it.
        EXPECT_EQ(s.At(10 + extent.cx - 1, 5 + extent.cy - 1), opaque ? Pixel(0x808080) : Pixel(0xFFFFFF));
        EXPECT_EQ(s.At(10 + extent.cx, 5), Pixel(0xFFFFFF));
        EXPECT_EQ(s.At(10, 5 + extent.cy), Pixel(0xFFFFFF));
        // Fully covered pixels of the strokes take the text colour itself.
        EXPECT_NE(std::find(s.pixels.begin(), s.pixels.end(), Pixel(0xFF0000)), s.pixels.end());
    }
}

TEST(GfxText, LinesBreakAtNewlinesAndWords) {
    Font font;
    font.CreateFontIndirect(Describe(u"DejaVu Sans", 10));
    // No bitmap is selected: measuring, including kDtCalcRect, needs a font but no target.
    Dc dc;
    dc.SelectObject(&font);
    const int word = dc.GetTextExtent(u"word").cx;
    const int space = dc.GetTextExtent(u" ").cx;
    struct Case {
        const char16_t* text;
        unsigned format;
        int width;  // of the rectangle
        int lines;
        // The expected width of the widest line, or -1 where it is not checked.
        int widest;
    };
    // Exactly the width of "word word". A line that just fits must not break, and the space at the
    // break adds nothing: three words make two lines, the widest of this width.
    const int two = 2 * word + space;
    // kDtSingleLine overrides word breaking, and without kDtWordBreak a long line runs past the
    // width. "\r\n" is one break, "\n\n" leaves an empty line between, and Chinese text may break
    // between characters without a space.
    const Case cases[] = {
        {u"word word word", kDtWordBreak, two, 2, two},
        {u"word word word", kDtWordBreak | kDtSingleLine, two, 1, 3 * word + 2 * space},
        {u"word word word", kDtLeft, two, 1, 3 * word + 2 * space},
        {u"a\r\nb", kDtLeft, 100, 2, -1},
        {u"a\n\nb", kDtLeft, 100, 3, -1},
        {u"wordwordword", kDtWordBreak, word, 1, 3 * word},  // one word stays whole
        {u"中文中文", kDtWordBreak, dc.GetTextExtent(u"中文").cx, 2, dc.GetTextExtent(u"中文").cx},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.text));
        // The bottom of 5 is less than one line, so the checks below pass only if kDtCalcRect
        // rewrites it. As the rectangle starts at 0, its right and bottom are the measured width
        // and height.
        Rect r{0, 0, c.width, 5};
        EXPECT_EQ(dc.DrawText(c.text, r, c.format | kDtCalcRect), 10 * c.lines);
        EXPECT_EQ(r.bottom, 10 * c.lines);
        if (c.widest >= 0) {
            EXPECT_EQ(r.right, c.widest);
        }
    }
    // Drawn, the second line lies one cell below the first.
    Canvas canvas(200, 40);
    canvas.dc.SelectObject(&font);
    Rect r{0, 0, 200, 40};
    canvas.dc.SetBkMode(kTransparent);
    // The empty first line still takes a full cell, so two lines of 10 are reported.
    EXPECT_EQ(canvas.dc.DrawText(u"\nHello", r, kDtLeft), 20);
    EXPECT_GE(canvas.Ink().top, 10);
}

TEST(GfxText, DrawingWithoutATargetOrFontIsHarmless) {
    Dc noBitmap;
    Rect r{0, 0, 100, 20};
    // The height is still worked out with nothing to draw on: one line of the default font.
    EXPECT_EQ(noBitmap.DrawText(u"text", r, kDtLeft), 16);
    Canvas canvas(100, 30);
    Rect whole{0, 0, 100, 30};
    canvas.dc.DrawText(u"text", whole, kDtLeft);  // the default font
    EXPECT_FALSE(canvas.Ink().IsEmpty());
}
