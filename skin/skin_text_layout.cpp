/*
 * Computes layouts as plain data, without drawing: where a message breaks into lines, what a label
 * shows on one draw, and which installed family serves a font face. The functions keep no state; a
 * marquee's position goes in as scroll and comes back as nextScroll, which the caller must pass to
 * the next draw.
 */
#include "skin/skin_text_layout.h"

#include <algorithm>

namespace {

bool IsLineBreak(char16_t c) { return c == u'\r' || c == u'\n'; }
bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

int LineTop(size_t index) {
    return index == 0 ? 0 : kFirstLineHeight + kNextLineHeight * static_cast<int>(index - 1);
}

}  // namespace

std::vector<WrappedLine> WrapMessageText(platform::StringView text, int width, const ITextMeasure& measure) {
    std::vector<WrappedLine> lines;
    auto emit = [&](size_t start, size_t end) { lines.push_back({start, end - start, LineTop(lines.size())}); };

    const size_t n = text.size();
    size_t lineStart = 0;
    int lineWidth = 0;
    size_t runLength = 0;  // ASCII letters ending at the current character
    int runWidth = 0;
    size_t i = 0;
    while (i < n) {
        const char16_t c = text[i];
        if (IsLineBreak(c)) {
            emit(lineStart, i);
            ++i;
            // "A\r\n\r\nB" gives "A", an empty line and "B", while "A\n\nB" gives two lines, as
            // the pair counts as one break.
            if (i < n && IsLineBreak(text[i])) ++i;
            lineStart = i;
            lineWidth = 0;
            runLength = 0;
            runWidth = 0;
            continue;
        }
        const int w = measure.TextWidth(text.substr(i, 1));
        if (IsAsciiLetter(c)) {
            ++runLength;
            runWidth += w;
        } else {
            runLength = 0;
            runWidth = 0;
        }
        lineWidth += w;
        if (lineWidth > width) {
            // With 10 pixels a character and a width of 50, "ab cdef" overflows at e: the run cde
            // starts at index 3, "ab " is emitted and the new line is already 30 wide. A run wider
            // than the area is cut before the current character instead.
            if (runLength > 0 && runWidth <= width) {
                // The word moves whole to the next line.
                const size_t runStart = i + 1 - runLength;
                emit(lineStart, runStart);
                lineStart = runStart;
                lineWidth = runWidth;
            } else {
                emit(lineStart, i);
                lineStart = i;
                lineWidth = w;
                runLength = 0;
                runWidth = 0;
            }
        }
        ++i;
    }
    if (lineStart < n) emit(lineStart, n);
    return lines;
}

MarqueeStep StepMarquee(platform::StringView text, int width, unsigned style, int scroll, const ITextMeasure& measure) {
    MarqueeStep step;
    step.nextScroll = scroll;
    const size_t length = text.size();
    if (length == 0) return step;
    // The position may lie past a text that got shorter since: clamp it.
    const size_t start = std::min(static_cast<size_t>(std::max(scroll, 0)), length);
    // Wraps by the text length: with 5 characters, position 4 is followed by 0.
    const int advanced = static_cast<int>((static_cast<size_t>(std::max(scroll, 0)) + 1) % length);
    if (style & LABEL_STYLE_MARQUEE) {
        // A text exactly as wide as the label scrolls here but rests in the restarting style
        // below.
        if (measure.TextWidth(text) < width) {
            step.center = true;
            return step;
        }
        step.start = start;
        step.nextScroll = advanced;
        return step;
    }
    if (style & LABEL_STYLE_RESTARTING_MARQUEE) {
        if (measure.TextWidth(text) <= width) return step;
        step.start = start;
        step.nextScroll = measure.TextWidth(text.substr(start)) <= width ? 0 : advanced;
        return step;
    }
    return step;
}

ResolvedFontFace ResolveFontFaceIn(const std::vector<FontFamilyEntry>& families, platform::StringView face) {
    auto find = [&](platform::StringView within) -> const FontFamilyEntry* {
        // The first hit in list order wins, even if a later family's name is a closer match. An
        // empty name would occur in every text, hence the check for it.
        for (const FontFamilyEntry& family : families)
            if (!family.face.empty() && within.find(family.face) != platform::StringView::npos) return &family;
        return nullptr;
    };
    const FontFamilyEntry* found = find(face);
    if (!found) found = find(u"msyh");
    if (found) return {found->face, found->charset};
    return {u"宋体", kGb2312Charset};
}
