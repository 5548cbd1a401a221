// Text: extents and DrawText with the framework's formats.
#include <algorithm>
#include <vector>

#include "platform/gfx/gfx.h"
#include "platform/gfx/gfx_font.h"
#include "platform/gfx/gfx_font_internal.h"
#include "platform/gfx/gfx_internal.h"

namespace platform {

using gfx_detail::FontInstance;
using gfx_detail::Intersect;

namespace {

// Chinese and other East Asian characters: lines may break before and after each.
bool IsBreakingIdeograph(char32_t c) { return c >= 0x2E80; }

// Half-open range [begin, end) of indices into the decoded text. Alignment and the opaque
// background use the width, which after word breaking leaves out trailing spaces that the range
// still covers.
struct Line {
    size_t begin;
    size_t end;
    int width;
};

int Advance(FontInstance& font, char32_t c) { return font.GetGlyph(c)->advance; }

int WidthOf(FontInstance& font, const std::u32string& text, size_t begin, size_t end, bool dropTrailingSpaces) {
    if (dropTrailingSpaces)
        while (end > begin && text[end - 1] == U' ') --end;
    int width = 0;
    for (size_t i = begin; i < end; ++i) width += Advance(font, text[i]);
    return width;
}

// One paragraph broken into lines no wider than `limit` where it can be: after spaces and
// around Chinese characters. A word wider than the limit stays whole on its own line.
void BreakParagraph(FontInstance& font, const std::u32string& text, size_t begin, size_t end, int limit,
                    std::vector<Line>& lines) {
    // With each advance 10 and a limit of 50, "ab cdef" marks a break at 3, after the space. At
    // 'e' the width would reach 60, so [0, 3) is stored with width 20 and "cdef" becomes a second
    // line of 40.
    size_t lineStart = begin;
    size_t lastBreak = begin;
    int width = 0;
    for (size_t i = begin; i < end; ++i) {
        const char32_t c = text[i];
        const int w = Advance(font, c);
        if (IsBreakingIdeograph(c) && i > lineStart) lastBreak = i;
        // A space never forces a break, so trailing spaces may hang past the limit. While no break
        // lies after lineStart, a long word simply keeps growing.
        if (width + w > limit && i > lineStart && c != U' ' && lastBreak > lineStart) {
            lines.push_back({lineStart, lastBreak, WidthOf(font, text, lineStart, lastBreak, true)});
            lineStart = lastBreak;
            while (lineStart < i && text[lineStart] == U' ') ++lineStart;
            // The text from the break up to i was counted in the old line, so it is measured again
            // for the new one before c is added.
            width = WidthOf(font, text, lineStart, i, false);
            lastBreak = lineStart;
        }
        width += w;
        if (c == U' ' || IsBreakingIdeograph(c)) lastBreak = i + 1;
    }
    lines.push_back({lineStart, end, WidthOf(font, text, lineStart, end, true)});
}

// The lines of the text, into `lines` (refilled).
void Layout(FontInstance& font, const std::u32string& text, unsigned format, int limit, std::vector<Line>& lines) {
    lines.clear();
    // CR and LF do not end a line here; they are measured and drawn like other code points.
    if (format & kDtSingleLine) {
        lines.push_back({0, text.size(), WidthOf(font, text, 0, text.size(), false)});
        return;
    }
    // Paragraphs end at CR, LF or CR LF.
    size_t start = 0;
    // i goes one past the last character so that the end of the text closes the final paragraph.
    // "a\n" gives two lines, the second empty, and empty text gives one.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != U'\r' && text[i] != U'\n') continue;
        if (format & kDtWordBreak)
            BreakParagraph(font, text, start, i, limit, lines);
        else
            lines.push_back({start, i, WidthOf(font, text, start, i, false)});
        if (i + 1 < text.size() && text[i] == U'\r' && text[i + 1] == U'\n') ++i;
        start = i + 1;
    }
}

// The code points and lines of the text being measured or drawn: kept per thread so that a
// frame's texts reuse their storage instead of allocating it for each call.
struct TextScratch {
    std::u32string chars;
    std::vector<Line> lines;
};
// The next text call on the same thread refills this storage, so references into it must not be
// kept across one.
TextScratch& Scratch() {
    thread_local TextScratch scratch;
    return scratch;
}

}  // namespace

// The returned shared pointer keeps the instance alive for the whole call, whatever happens to the
// Font. It can be null, which callers test.
std::shared_ptr<FontInstance> Dc::FontForText() const {
    if (m_font && m_font->m_instance) return m_font->m_instance;
    return gfx_detail::DefaultFontInstance();
}

Size Dc::GetTextExtent(StringView text) const {
    std::shared_ptr<FontInstance> font = FontForText();
    if (!font) return {};
    std::u32string& chars = Scratch().chars;
    gfx_detail::DecodeUtf16(text, chars);
    int width = 0;
    for (char32_t c : chars) width += Advance(*font, c);
    return {width, font->CellHeight()};
}

int Dc::DrawText(StringView text, Rect& rect, unsigned format) {
    std::shared_ptr<FontInstance> font = FontForText();
    if (!font) return 0;
    TextScratch& scratch = Scratch();
    std::u32string& chars = scratch.chars;
    gfx_detail::DecodeUtf16(text, chars);
    const int cell = font->CellHeight();
    std::vector<Line>& lines = scratch.lines;
    Layout(*font, chars, format, rect.Width(), lines);
    const int height = static_cast<int>(lines.size()) * cell;
    // Only right and bottom change, and the return comes before the Scope, so measuring takes no
    // surface lock.
    if (format & kDtCalcRect) {
        int widest = 0;
        for (const Line& line : lines) widest = std::max(widest, line.width);
        rect.right = rect.left + widest;
        rect.bottom = rect.top + height;
        return height;
    }
    int top = rect.top;
    // Vertical placement applies to single-line text alone, and centring wins over bottom. From 10
    // to 50 with a cell of 16, top becomes (60 - 16) / 2 = 22.
    if (format & kDtSingleLine) {
        if (format & kDtVCenter)
            top = (rect.top + rect.bottom - cell) / 2;
        else if (format & kDtBottom)
            top = rect.bottom - cell;
    }

    Scope scope(*this);
    if (!scope.target) return height;
    Surface& surface = *scope.target;
    // Even without clipping to the rectangle the surface bounds apply, because rows are written
    // through raw pointers.
    const Rect clip = (format & kDtNoClip) ? scope.Bounds() : Intersect(rect, scope.Bounds());
    const Pixel ink = ColorRefToPixel(m_textColor);
    const Pixel paper = ColorRefToPixel(m_bkColor);
    for (size_t n = 0; n < lines.size(); ++n) {
        const Line& line = lines[n];
        const int y = top + static_cast<int>(n) * cell;
        int x = rect.left;
        if (format & kDtCenter)
            x = (rect.left + rect.right - line.width) / 2;
        else if (format & kDtRight)
            x = rect.right - line.width;
        if (m_bkMode == kOpaque) {
            const Rect box = Intersect({x, y, x + line.width, y + cell}, clip);
            for (int py = box.top; py < box.bottom; ++py)
                std::fill(surface.Row(py) + box.left, surface.Row(py) + box.right, paper);
            scope.Touch(box);
        }
        int pen = x;
        const int baseline = y + font->Ascent();
        for (size_t i = line.begin; i < line.end; ++i) {
            const std::shared_ptr<const gfx_detail::Glyph> held = font->GetGlyph(chars[i]);
            const gfx_detail::Glyph& glyph = *held;
            const int gx = pen + glyph.left, gy = baseline - glyph.top;
            // The pen moves before the clip test, so blank or clipped glyphs still take their
            // space.
            pen += glyph.advance;
            const Rect area = Intersect({gx, gy, gx + glyph.width, gy + glyph.height}, clip);
            if (area.IsEmpty()) continue;
            for (int py = area.top; py < area.bottom; ++py) {
                // Picks the glyph row matching py. Adding area.left - gx then skips columns
                // clipped on the left: 3 when gx is -3 and the clip begins at 0.
                const uint8_t* cover = glyph.coverage.data() + static_cast<size_t>(py - gy) * static_cast<size_t>(glyph.width);
                gfx_detail::BlendInkRow(ink, cover + (area.left - gx), surface.Row(py) + area.left, area.Width());
            }
            scope.Touch(area);
        }
    }
    return height;
}

}  // namespace platform
