/*
 * Checks the text and geometry rules behind the skin's labels and dialogs: line wrapping, marquee
 * steps, font face choice, dialog placement and touch scaling. Most cases call free functions with
 * plain values, and a fixed-width measure replaces real fonts so that the expected numbers can be
 * worked out by hand. Marquee steps are chained by feeding each returned position into the next
 * call. The last test covers the font list, which keeps what its enumerator returned until a font
 * change is broadcast.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "skin/skin_dialog_layout.h"
#include "skin/skin_text_layout.h"

namespace {

// 10 px per ASCII character, 20 px per other character.
class FixedAdvance : public ITextMeasure {
public:
    int TextWidth(platform::StringView text) const override {
        int width = 0;
        for (char16_t c : text) width += c < 0x80 ? 10 : 20;
        return width;
    }
};

// Turns the start and length of each wrapped line back into text, so the cases can compare strings
// instead of offsets.
std::vector<std::u16string> LineTexts(std::u16string_view text, int width) {
    std::vector<std::u16string> out;
    for (const WrappedLine& line : WrapMessageText(text, width, FixedAdvance()))
        out.emplace_back(text.substr(line.start, line.length));
    return out;
}

using Lines = std::vector<std::u16string>;

TEST(WrapMessageText, BreaksWordsBreaksAndCjk) {
    struct Case {
        std::u16string text;
        Lines lines;
    };
    // At a width of 100 a line holds ten ASCII or five CJK characters. "hello world foo" would be
    // cut inside "world", so the break moves back to just after the space, which stays on the
    // first line. A word with no earlier break point is cut at the width. Two line-break
    // characters in a row, in whatever mix is listed here, count as one break, so three make two
    // breaks with an empty line between. A final break adds no line, and empty text gives none.
    const Case cases[] = {
        {u"hello world foo", {u"hello ", u"world foo"}},
        {u"abcdefghijkl", {u"abcdefghij", u"kl"}},
        {u"一二三四五六七八九十甲乙", {u"一二三四五", u"六七八九十", u"甲乙"}},
        {u"a\r\nb", {u"a", u"b"}},
        {u"a\n\rb", {u"a", u"b"}},
        {u"a\r\rb", {u"a", u"b"}},
        {u"a\n\nb", {u"a", u"b"}},
        {u"a\r\r\rb", {u"a", u"", u"b"}},
        {u"a\n", {u"a"}},
        {u"", {}},
        // Digits and punctuation break anywhere; only letters stay together.
        {u"12345678901", {u"1234567890", u"1"}},
        {u"abcdefgh xyz", {u"abcdefgh ", u"xyz"}},
    };
    for (const Case& c : cases) EXPECT_EQ(LineTexts(c.text, 100), c.lines) << std::string(c.text.begin(), c.text.end());
}

TEST(WrapMessageText, LineBoxesAreTwentyTwoThenNineteen) {
    const auto lines = WrapMessageText(u"a\nb\nc\nd", 100, FixedAdvance());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].top, 0);
    // The first box is 22 high and the following ones 19: 22, then 22 + 19 = 41, then 41 + 19 =
    // 60.
    EXPECT_EQ(lines[1].top, 22);
    EXPECT_EQ(lines[2].top, 41);
    EXPECT_EQ(lines[3].top, 60);
}

TEST(StepMarquee, ScrollsRestartsAndCentres) {
    const FixedAdvance font;
    const std::u16string text = u"ABCDEFGH";  // 80 px in a 50 px label
    std::vector<size_t> starts;
    int scroll = 0;
    // Eight characters give eight starts, and the ninth step wraps to 0. This style scrolls until
    // only the last character is left, even though the rest fits much earlier.
    for (int i = 0; i < 9; ++i) {
        const MarqueeStep step = StepMarquee(text, 50, LABEL_STYLE_MARQUEE, scroll, font);
        EXPECT_FALSE(step.center);
        starts.push_back(step.start);
        scroll = step.nextScroll;
    }
    EXPECT_EQ(starts, (std::vector<size_t>{0, 1, 2, 3, 4, 5, 6, 7, 0}));

    // The restarting marquee goes back to 0 once the rest fits (50 px in 50 px fits).
    starts.clear();
    scroll = 0;
    // At position 3 the rest, "DEFGH", is exactly 50 px, so the next position is 0. At position 2
    // it is still 60 px, and scrolling goes on.
    for (int i = 0; i < 6; ++i) {
        const MarqueeStep step = StepMarquee(text, 50, LABEL_STYLE_RESTARTING_MARQUEE, scroll, font);
        starts.push_back(step.start);
        scroll = step.nextScroll;
    }
    EXPECT_EQ(starts, (std::vector<size_t>{0, 1, 2, 3, 0, 1}));

    // A text narrower than the label is drawn whole, centred for style 1; the position stays.
    EXPECT_EQ(StepMarquee(u"ABC", 50, LABEL_STYLE_MARQUEE, 2, font), (MarqueeStep{0, true, 2}));
    EXPECT_EQ(StepMarquee(u"ABCDE", 50, LABEL_STYLE_MARQUEE, 0, font).center, false);  // 50 is not narrower
    EXPECT_EQ(StepMarquee(u"ABCDE", 50, LABEL_STYLE_RESTARTING_MARQUEE, 3, font), (MarqueeStep{0, false, 3}));
    // Without a marquee style even a text too wide for the label starts at 0, and the position
    // passed in comes back unchanged.
    EXPECT_EQ(StepMarquee(text, 50, 0, 5, font), (MarqueeStep{0, false, 5}));
}

TEST(StepMarquee, PositionPastAShorterTextIsClamped) {
    const FixedAdvance font;
    // SetText keeps the position: 12 on a text of 6 shows nothing once, then wraps.
    EXPECT_EQ(StepMarquee(u"ABCDEF", 50, LABEL_STYLE_MARQUEE, 12, font), (MarqueeStep{6, false, 1}));
    // Both styles limit the start to the text length, 12 to 6. The plain marquee then goes on to
    // 1, as (6 + 1) mod 6, while here the empty rest fits and the position returns to 0.
    EXPECT_EQ(StepMarquee(u"ABCDEF", 50, LABEL_STYLE_RESTARTING_MARQUEE, 12, font), (MarqueeStep{6, false, 0}));
    EXPECT_EQ(StepMarquee(u"", 50, LABEL_STYLE_MARQUEE, 3, font), (MarqueeStep{0, false, 3}));
}

TEST(ResolveFontFace, SubstringThenMsyhThenSongti) {
    // The order matters, since the first family whose name occurs inside the requested face wins.
    // The empty name occurs in every string, so it has to be skipped or it would match first.
    const std::vector<FontFamilyEntry> families = {{u"", 0}, {u"Msyh", 0}, {u"微软雅黑", 134}, {u"msyh", 1}};
    struct Case {
        std::u16string face;
        ResolvedFontFace resolved;
    };
    const Case cases[] = {
        {u"msyh", {u"msyh", 1}},
        {u"微软雅黑X", {u"微软雅黑", 134}},
        {u"MSYH", {u"msyh", 1}},  // no family inside "MSYH": the search for "msyh" finds it
        {u"Msyh Bold", {u"Msyh", 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(ResolveFontFaceIn(families, c.face), c.resolved);

    // Case-sensitive, and nothing found at all gives 宋体 / 134.
    const std::vector<FontFamilyEntry> other = {{u"Msyh", 0}, {u"DejaVu Sans", 0}};
    EXPECT_EQ(ResolveFontFaceIn(other, u"MSYH"), (ResolvedFontFace{u"宋体", kGb2312Charset}));
    // An empty family list must end in the same default instead of failing.
    EXPECT_EQ(ResolveFontFaceIn({}, u"msyh"), (ResolvedFontFace{u"宋体", kGb2312Charset}));
}

TEST(SkinDialogLayout, Placement) {
    struct Case {
        bool fullScreen;
        int w, h, bw, bh;
        float s;
        RECT window;
        bool black;
    };
    // A window that fits is centred with the halves truncated: (800 - 301) / 2 gives 249 and (480
    // - 201) / 2 gives 139. The size is divided by the scale first, so 1100 x 480 at 0.8 becomes
    // 1375 x 600. That is wider than 1024, so the window starts at 0, 0 on black. A window of
    // exactly the screen size still fits and gets no black background.
    const Case cases[] = {
        {true, 800, 480, 800, 480, 1.0f, {0, 0, 800, 480}, true},
        {false, 800, 480, 300, 200, 1.0f, {250, 140, 550, 340}, false},
        {false, 800, 480, 301, 201, 1.0f, {249, 139, 550, 340}, false},
        {false, 800, 480, 900, 200, 1.0f, {0, 0, 900, 200}, true},
        {false, 1024, 600, 1100, 480, 0.8f, {0, 0, 1375, 600}, true},
        {false, 800, 480, 800, 480, 1.0f, {0, 0, 800, 480}, false},
    };
    for (const Case& c : cases) {
        const SkinDialogPlacement p = PlaceSkinDialog(c.fullScreen, c.w, c.h, c.bw, c.bh, c.s);
        EXPECT_EQ(p.window.left, c.window.left) << c.bw;
        EXPECT_EQ(p.window.top, c.window.top) << c.bw;
        EXPECT_EQ(p.window.right, c.window.right) << c.bw;
        EXPECT_EQ(p.window.bottom, c.window.bottom) << c.bw;
        EXPECT_EQ(p.blackBackground, c.black) << c.bw;
    }
}

TEST(SkinDialogLayout, ScaledFrameAndTouchInSinglePrecision) {
    // 800 / 0.8f is 1000 in float (999 in double).
    const RECT dest = ScaledFrameRect(800, 480, 0.8f);
    EXPECT_EQ(dest.right, 1000);
    EXPECT_EQ(dest.bottom, 600);
    EXPECT_FALSE(IsScaledMode(1.0f));
    EXPECT_TRUE(IsScaledMode(0.8f));

    // Touches go the opposite way to the frame: they are multiplied by the scale, so the corner
    // 1000, 600 maps back to 800, 480.
    const intptr_t scaled = ScaleMouseLParam(platform::MakePointParam(1000, 600), 0.8f);
    EXPECT_EQ(platform::PointParamX(scaled), 800);
    EXPECT_EQ(platform::PointParamY(scaled), 480);
    // Coordinates are signed 16-bit halves, and scale 1 changes nothing.
    const intptr_t negative = platform::MakePointParam(-5, -7);
    EXPECT_EQ(platform::PointParamX(negative), -5);
    EXPECT_EQ(platform::PointParamY(negative), -7);
    EXPECT_EQ(ScaleMouseLParam(negative, 1.0f), negative);
    // The sign must survive unpacking, scaling and packing again: -10 * 0.5 = -5.
    EXPECT_EQ(platform::PointParamX(ScaleMouseLParam(platform::MakePointParam(-10, 3), 0.5f)), -5);
}

}  // namespace

#include "platform/gfx/fonts.h"
#include "skin/skin_font_list.h"

namespace {

TEST(CFontFaceList, ReadsOnceAndAgainAfterAFontChange) {
    int reads = 0;
    std::vector<FontFamilyEntry> installed = {{u"DejaVu Sans", 0}};
    // The lambda holds references to the two locals, so changing installed changes what the next
    // read returns. The enumerator is set for the class and not for one list, so it must be
    // removed before these locals go away.
    CFontFaceList::SetEnumerator([&] {
        ++reads;
        return installed;
    });
    CFontFaceList list;
    EXPECT_EQ(list.Resolve(u"msyh").face, u"宋体");
    installed.push_back({u"msyh", 0});
    EXPECT_EQ(list.Resolve(u"msyh").face, u"宋体");  // the list is kept
    EXPECT_EQ(reads, 1);
    // The broadcast only makes the kept list stale for the next Resolve, which reads the families
    // a second time and now finds "msyh".
    platform::BroadcastFontChange();  // a skin font registered later is seen
    EXPECT_EQ(list.Resolve(u"msyh").face, u"msyh");
    EXPECT_EQ(reads, 2);
    CFontFaceList::SetEnumerator(nullptr);
}

}  // namespace
