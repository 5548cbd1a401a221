// Text layout of the skinned elements, apart from any window or device context: the
// message box's line breaking, a label's marquee step, and the choice of an installed font
// family for a face name. Widths come from a measuring interface, so a fixed-advance fake
// font serves the tests.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/base/text.h"

// Width in pixels of a text in some font (the sum of its characters' advances).
class ITextMeasure {
public:
    virtual ~ITextMeasure() = default;
    virtual int TextWidth(platform::StringView text) const = 0;
};

// One line of a wrapped message: text[start, start + length), drawn at `top` below the
// text area's top.
struct WrappedLine {
    size_t start = 0;
    size_t length = 0;
    int top = 0;
    bool operator==(const WrappedLine&) const = default;
};

// Line boxes of the message box: the first 22 pixels high, every further one 19.
constexpr int kFirstLineHeight = 22;
constexpr int kNextLineHeight = 19;

// Breaks a message into lines no wider than `width`. CR or LF ends a line and swallows
// one further CR or LF; a run of ASCII letters that overflows moves whole to the next line
// when it fits the width by itself; every other character breaks anywhere.
std::vector<WrappedLine> WrapMessageText(platform::StringView text, int width, const ITextMeasure& measure);

// Label styles.
enum : unsigned {
    LABEL_STYLE_MARQUEE = 1,
    LABEL_STYLE_GREY_BACKGROUND = 2,
    LABEL_STYLE_RESTARTING_MARQUEE = 4,
};

// What one draw of a label shows: text[start, end), whether DT_CENTER joins the format,
// and the marquee position for the next draw.
struct MarqueeStep {
    size_t start = 0;
    bool center = false;
    int nextScroll = 0;
    bool operator==(const MarqueeStep&) const = default;
};

// One draw of a label of `style` whose rectangle is `width` wide, at marquee position
// `scroll`. A marquee (1) scrolls by one character per draw when the text is not narrower
// than the rectangle, else shows it centred; a restarting marquee (4) scrolls while the
// text from the position does not fit (width <= the rectangle's) and then starts again at
// 0. A position past the end of a shorter text shows nothing for one draw.
MarqueeStep StepMarquee(platform::StringView text, int width, unsigned style, int scroll, const ITextMeasure& measure);

// An installed font family as the font-face rule sees it.
struct FontFamilyEntry {
    platform::String face;
    int charset = 0;
};

struct ResolvedFontFace {
    platform::String face;
    int charset = 0;
    bool operator==(const ResolvedFontFace&) const = default;
};

constexpr int kGb2312Charset = 134;

// The font-face rule: the first family whose name occurs inside the requested face
// (case-sensitive) lends its name and charset; else the first whose name occurs inside
// "msyh"; else "宋体" with charset 134. Families with an empty name are never taken.
ResolvedFontFace ResolveFontFaceIn(const std::vector<FontFamilyEntry>& families, platform::StringView face);
