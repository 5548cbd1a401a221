/*
 * Paints a line of text in its own font and carries the marquee position from one paint to the
 * next. Init builds the font that measuring and drawing select, and Reset deletes it. Draw asks
 * StepMarquee where the visible text starts, and a rectangle over the height limit is reported
 * through a task posted to the thread's queue.
 */
#include "skin/skin_element_label.h"

#include "core/message_sink.h"
#include "platform/window/window.h"
#include "skin/skin_font_list.h"

ResolvedFontFace CSkinLabel::ResolveFontFace(platform::StringView face) { return LabelFontFaces().Resolve(face); }

void CSkinLabel::Init(const RECT& rect, CSkinDialog* parent, int id, int fontHeight, platform::StringView face) {
    m_rect = rect;
    m_pParent = parent;
    m_nID = id;
    m_nFontHeight = fontHeight;
    const platform::StringView requested = face.empty() ? platform::StringView(u"宋体") : face;
    platform::LogFont description;
    description.height = fontHeight;
    description.weight = platform::kFwBold;
    description.quality = platform::kAntialiasedQuality;
    // The resolved family lends its name and charset (宋体 and 134 when none matches).
    const ResolvedFontFace resolved = ResolveFontFace(requested);
    description.faceName = resolved.face;
    description.charSet = static_cast<uint8_t>(resolved.charset);
    m_font.CreateFontIndirect(description);
}

void CSkinLabel::SetText(const char16_t* text) { m_strText = text ? text : u""; }

int CSkinLabel::MeasureText(platform::StringView text) {
    platform::Dc dc;
    // The font must be selected before measuring, and the old one goes back before the DC is
    // destroyed, so m_font is not left selected in it.
    platform::Font* old = dc.SelectObject(&m_font);
    const int width = dc.GetTextExtent(text).cx;
    dc.SelectObject(old);
    return width;
}

// Text, rectangle, id and the too-tall flag stay, so a label set up again does not repeat its
// report.
void CSkinLabel::Reset() {
    m_font.Delete();
    m_crText = kDefaultColor;
    m_nFontHeight = kDefaultFontHeight;
    m_nFormat = kDefaultFormat;
    m_pParent = nullptr;
    m_nStyle = 0;
    m_nScroll = 0;
    m_bVisible = 1;
}

void CSkinLabel::ReportTooTall() {
    // Once per label, and after the paint: a box opened from inside a paint would repaint
    // the screen on closing, draw the label again and open the next box.
    if (m_bTooTallReported) return;
    m_bTooTallReported = true;
    platform::String text = m_strText + u"--字体过大无法显示";
    // The text is captured by value, since the task may run after the label has changed or gone.
    // If the task cannot be posted, the message is shown at once.
    auto show = [text] { ShowMessage(text, MB_TYPE_TIMED, 1200); };
    if (!platform::PostThreadTask(platform::CurrentThreadQueue(), show)) show();
}

void CSkinLabel::Draw(platform::Dc& dc) {
    if (!m_bVisible || m_strText.empty()) return;
    const platform::ColorRef oldColor = dc.SetTextColor(m_crText);
    platform::Font* oldFont = dc.SelectObject(&m_font);
    const bool grey = (m_nStyle & LABEL_STYLE_GREY_BACKGROUND) != 0;
    int oldMode = 0;
    if (grey)
        dc.SetBkColor(0x808080);
    else
        oldMode = dc.SetBkMode(platform::kTransparent);

    if (m_rect.bottom - m_rect.top > kMaxHeight) ReportTooTall();

    // The position is read from m_nScroll and saved back to it, so the marquee's pace follows how
    // often the label is painted.
    const MarqueeStep step = StepMarquee(m_strText, m_rect.right - m_rect.left, m_nStyle, m_nScroll, DcTextMeasure(dc));
    m_nScroll = step.nextScroll;
    platform::Rect rect = ToGfxRect(m_rect);
    dc.DrawText(platform::StringView(m_strText).substr(step.start), rect,
                m_nFormat | (step.center ? platform::kDtCenter : 0));

    dc.SelectObject(oldFont);
    dc.SetTextColor(oldColor);
    if (!grey) dc.SetBkMode(oldMode);
}
