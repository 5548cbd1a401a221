// A text element: one line of text in a skin rectangle, optionally scrolling as a marquee.
#pragma once

#include "platform/gfx/gfx_font.h"
#include "skin/skin_element.h"
#include "skin/skin_text_layout.h"

// Widths measured with the font selected into a DC.
class DcTextMeasure : public ITextMeasure {
public:
    explicit DcTextMeasure(const platform::Dc& dc) : m_dc(dc) {}
    int TextWidth(platform::StringView text) const override { return m_dc.GetTextExtent(text).cx; }

private:
    const platform::Dc& m_dc;
};

class CSkinLabel : public CSkinElement {
public:
    static constexpr uint32_t kDefaultColor = 0x3F403F;
    static constexpr unsigned kDefaultFormat = 0x125;  // centred, single line, no clip
    static constexpr int kDefaultFontHeight = 12;
    static constexpr int kMaxHeight = 100;  // taller rectangles are reported as too large

    CSkinLabel() = default;
    ~CSkinLabel() override = default;

    // Keeps the rectangle, parent, id and height, and builds the bold font of the face
    // ("宋体" when empty), resolved against the installed families.
    void Init(const RECT& rect, CSkinDialog* parent, int id, int fontHeight, platform::StringView face);
    // Replaces the text (a null text empties it); the marquee position stays.
    void SetText(const char16_t* text);
    void SetText(platform::StringView text) { m_strText = text; }
    const platform::String& GetText() const { return m_strText; }
    // The width of the text in the label's font.
    int MeasureText(platform::StringView text);
    // Deletes the font; default colour, height, format and style, no parent, visible.
    void Reset();
    // The face and charset the font gets for a requested face.
    static ResolvedFontFace ResolveFontFace(platform::StringView face);

    void Draw(platform::Dc& dc) override;

    const RECT& GetRect() const { return m_rect; }
    int GetID() const { return m_nID; }
    int GetScroll() const { return m_nScroll; }
    const platform::Font& GetFont() const { return m_font; }

    int m_bVisible = 1;
    uint32_t m_crText = kDefaultColor;
    int m_nFontHeight = kDefaultFontHeight;
    unsigned m_nFormat = kDefaultFormat;
    unsigned m_nStyle = 0;

private:
    void ReportTooTall();

    platform::String m_strText;
    platform::Font m_font;
    RECT m_rect{0, 0, 0, 0};
    CSkinDialog* m_pParent = nullptr;
    int m_nID = 0;
    int m_nScroll = 0;
    bool m_bTooTallReported = false;
};
