/*
 * Shows the playing song's lyrics in a panel drawn over its owner's frame, colouring the sung part
 * of the line. The first Load places the panel and creates its font and background bitmap; later
 * calls only replace the lyric. For each frame Paint must come before Draw, because Draw copies
 * the bitmap that Paint fills and then writes the text on it. The on/off flag and the saved
 * rectangle are references shared with the caller: Show and Hide write the flag, while LayOut and
 * EndDrag write the rectangle.
 */
#include "media/lyric_panel.h"

#include <algorithm>
#include <climits>

#include "platform/base/screen.h"
#include "platform/window/window.h"
#include "skin/skin_font_list.h"
#include "skin/skin_items.h"

using platform::String;
using platform::StringView;

namespace {

class DcTextOut : public ILyricTextOut {
public:
    platform::Size Extent(platform::Dc& dc, StringView text) override { return dc.GetTextExtent(text); }
    void Out(platform::Dc& dc, int x, int y, StringView text) override {
        // With left alignment, a single line and no clipping, only the top-left corner matters;
        // the far edges just have to lie beyond it.
        platform::Rect r{x, y, x + 0x4000, y + 0x4000};
        dc.DrawText(text, r, platform::kDtLeft | platform::kDtSingleLine | platform::kDtNoClip);
    }
};

// The panel's own list of installed families for the font-face rule.
CFontFaceList& LyricFontFaces() {
    static CFontFaceList list;
    return list;
}

// Units of the character starting at i: a surrogate pair is drawn as one character.
size_t CharUnits(StringView text, size_t i) {
    // Precondition: i is below text.size(). A high surrogate with no low one after it counts as
    // one unit, so the drawing loop still moves on.
    const char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) return 2;
    return 1;
}

}  // namespace

ILyricTextOut& DefaultLyricTextOut() {
    static DcTextOut textOut;
    return textOut;
}

// The result is an index that may fall outside the line: it is negative before the start and can
// reach length or more after the end. With start 1000, end 3000, offset 0 and 8 characters, t =
// 1500 gives 500 * 8 * 256 / 2000 = 512, shifted to 2, so characters 0 to 2 are sung.
int LyricSungCount(int t, int start, int end, int offset, int length) {
    if (start == -1 || end == -1 || end <= start) return 0;
    // In 64 bits: a long line of many characters overflows 32 (120 s x 80 x 256).
    const int64_t k = ((int64_t(t) - start + offset) * length * 256 / (int64_t(end) - start)) >> 8;
    return static_cast<int>(std::clamp<int64_t>(k, INT_MIN, INT_MAX));
}

String LyricsPathOf(StringView musicPath) {
    const size_t dot = musicPath.rfind(u'.');
    const size_t slash = musicPath.find_last_of(u"\\/");
    // A dot before the last slash belongs to a folder: "\Music.old\song" has no extension and
    // gives an empty path.
    if (dot == StringView::npos || (slash != StringView::npos && dot < slash)) return {};
    String path(musicPath);
    path.replace(dot + 1, 3, u"lrc");
    return path;
}

CLyricPanel::CLyricPanel(CMusicPlayer& player, int32_t& lyricsOn, RECT& rcLyrics)
    : m_player(player), m_bLyricsOn(lyricsOn), m_rcLyrics(rcLyrics), m_pTextOut(&DefaultLyricTextOut()) {}

CLyricPanel::~CLyricPanel() {
    // The bitmap is taken out of the DC before it is deleted, so that the DC never holds a deleted
    // one.
    m_dcBackground.SelectObject(static_cast<platform::Bitmap*>(nullptr));
    m_bmpBackground.Delete();
    m_font.Delete();
}

int CLyricPanel::Load(CSkinDialog* owner, StringView path, CSkinSprite* element) {
    // Set before SetShown can run below, since that switches the indicator's visibility.
    m_pElement = element;
    if (!m_bLaidOut) LayOut(owner);

    m_pLyric.reset();  // waits for a parse still running
    m_pLyric = std::make_unique<CLyric>();
    m_pLyric->Load(path, static_cast<int>(std::min<uint32_t>(m_player.GetLength(), INT_MAX)));

    if (m_bLyricsOn && !m_bShown && m_pLyric->IsLoaded()) SetShown(1);
    return 1;
}

void CLyricPanel::LayOut(CSkinDialog* owner) {
    const platform::ScreenSize screen = platform::GetScreenSize();
    m_nScreenWidth = screen.width;
    m_nScreenHeight = screen.height;
    m_pOwner = owner;
    m_bLaidOut = 1;
    // The frame comes first because the panel's size is taken from this sprite's rectangle.
    m_spriteBackground.AddFrame(kBackgroundItem);

    POINT at{m_rcLyrics.left, m_rcLyrics.top};
    // A saved rectangle with neither width nor height means that no position is stored yet, so the
    // skin's is used.
    if (m_rcLyrics.left == m_rcLyrics.right && m_rcLyrics.top == m_rcLyrics.bottom) GetSkinPoint(at, kPositionItem);
    const RECT& image = m_spriteBackground.GetRect();
    const int width = std::min<int>(image.right - image.left, m_nScreenWidth);
    const int height = std::min<int>(image.bottom - image.top, kMaxHeight);
    // Pulls the panel back from the bottom and right edges: 400 wide at x = 600 on a screen of 800
    // moves to x = 400.
    if (at.y + height > m_nScreenHeight) at.y = m_nScreenHeight - height;
    if (at.x + width > m_nScreenWidth) at.x = m_nScreenWidth - width;
    // A position off the top or left (a missing skin point reads as (-1, -1)) would keep the
    // panel from ever being dragged: every move must leave it wholly on the screen.
    at.x = std::max<int32_t>(at.x, 0);
    at.y = std::max<int32_t>(at.y, 0);
    m_rect = {at.x, at.y, at.x + width, at.y + height};
    PlaceBackground();
    // The shared rectangle takes the corrected position and the current image's size.
    m_rcLyrics = m_rect;

    m_crUnsung = GetSkinColor(kUnsungColourItem);
    m_crSung = GetSkinColor(kSungColourItem);
    m_nFontSize = std::min(GetSkinInt(kFontSizeItem), height);

    m_logFont = platform::LogFont{};
    m_logFont.height = m_nFontSize;
    m_logFont.weight = platform::kFwBold;
    m_logFont.charSet = platform::kGb2312Charset;
    m_logFont.quality = platform::kAntialiasedQuality;
    const ResolvedFontFace face = LyricFontFaces().Resolve(platform::ToUpper(GetSkinItem(kFontFaceItem)));
    m_logFont.faceName = face.face;
    m_logFont.charSet = static_cast<uint8_t>(face.charset);
    m_font.CreateFontIndirect(m_logFont);

    if (width > 0 && height > 0 && m_bmpBackground.Create(width, height)) m_dcBackground.SelectObject(&m_bmpBackground);
}

void CLyricPanel::PlaceBackground() { m_spriteBackground.Place(m_rect.left, m_rect.top, m_pOwner); }

void CLyricPanel::Paint(platform::Dc& dc) {
    if (!m_bLaidOut) return;
    const int w = m_rect.right - m_rect.left, h = m_rect.bottom - m_rect.top;
    m_dcBackground.BitBlt(0, 0, w, h, dc, m_rect.left, m_rect.top);
    // The sprite is drawn at the bitmap's own origin, then put back at its screen position. The DC
    // passed in must not still hold the panel's last text, or that text would be copied into the
    // background.
    m_spriteBackground.Place(0, 0, m_pOwner);
    m_spriteBackground.Draw(m_dcBackground);
    PlaceBackground();
}

void CLyricPanel::Draw(platform::Dc& dc) {
    if (IsLyricLoaded()) DrawLine(dc);
}

void CLyricPanel::DrawLine(platform::Dc& dc, const RECT* rect) {
    if (!m_bLyricsOn || !m_pLyric || !m_player.IsPlaying()) return;
    const RECT r = rect ? *rect : m_rect;
    const int panelHeight = m_rect.bottom - m_rect.top;
    dc.BitBlt(r.left, r.top, m_rect.right - m_rect.left, panelHeight, m_dcBackground, 0, 0);

    // The time is capped before the lead is added, so the sum cannot overflow an int.
    const int t = static_cast<int>(std::min<uint32_t>(m_player.GetTime(), INT_MAX - kLeadMs)) + kLeadMs;
    int start = -1, end = -1, index = -1;
    const String text = m_pLyric->GetLine(t, start, end, index);

    platform::Font* oldFont = dc.SelectObject(&m_font);
    const int oldMode = dc.SetBkMode(platform::kTransparent);
    const platform::ColorRef oldColour = dc.GetTextColor();
    const platform::Size extent = m_pTextOut->Extent(dc, text);

    // Another line starts again from its first character.
    if (index != m_nLastLine) m_nPageStart = m_nCommittedPageStart = 0;
    m_nLastLine = index;

    int x;
    // A line too wide for the panel starts near the left edge and is shown page by page; a shorter
    // one is centred and needs no pages.
    if (extent.cx > r.right - r.left) {
        x = r.left + 2;
    } else {
        x = r.left + (r.right - r.left - extent.cx) / 2;
        m_nPageStart = m_nCommittedPageStart = 0;
    }
    const int y = r.top + (panelHeight - extent.cy) / 2;

    const int length = static_cast<int>(text.size());
    const int k = LyricSungCount(t, start, end, m_pLyric->GetOffset(), length);
    bool sung = false;
    if (!(start == -1 || end == -1 || end <= start)) {
        // The last draw left in m_nPageStart the first character that did not fit, a proposal for
        // the next page. Until the singing reaches it, the draw goes back to the confirmed page.
        // If ten characters fit, the first draw proposes 10; while k is 0 to 9 the page still
        // starts at 0, and at k = 10 the start 10 is confirmed and the page turns.
        if (k < m_nPageStart)
            m_nPageStart = m_nCommittedPageStart;
        else
            m_nCommittedPageStart = m_nPageStart;
        sung = true;
    }
    dc.SetTextColor(sung ? m_crSung : m_crUnsung);

    // The start is held within the text because it may stem from a longer text that had the same
    // line index.
    for (size_t i = static_cast<size_t>(std::clamp(m_nPageStart, 0, length)); i < text.size();) {
        const size_t units = CharUnits(text, i);
        const StringView ch = StringView(text).substr(i, units);
        const int w = m_pTextOut->Extent(dc, ch).cx;
        // A character that would cross the right edge is not drawn at all; it becomes the proposed
        // start of the next page.
        if (x + w > r.right) {
            m_nPageStart = static_cast<int>(i);
            break;
        }
        // Characters run from left to right, so one change of colour after index k is enough.
        if (sung && static_cast<int>(i) > k) {
            sung = false;
            dc.SetTextColor(m_crUnsung);
        }
        m_pTextOut->Out(dc, x, y, ch);
        x += w;
        i += units;
    }

    // The DC belongs to the caller, so its font, colour and background mode are put back.
    dc.SelectObject(oldFont);
    dc.SetTextColor(oldColour);
    dc.SetBkMode(oldMode);
}

void CLyricPanel::SetShown(int shown) {
    m_bShown = shown;
    if (m_pElement) m_pElement->m_bVisible = shown;
}

// The flag is set even when no lyric is loaded; the next Load that finds a file then shows the
// panel.
void CLyricPanel::Show() {
    if (!m_bShown && IsLyricLoaded()) SetShown(1);
    m_bLyricsOn = 1;
}

void CLyricPanel::Hide() {
    if (m_bShown) SetShown(0);
    m_bLyricsOn = 0;
}

void CLyricPanel::BeginDrag(int x, int y) {
    // A second press during a drag is ignored, so the reference point stays that of the running
    // drag.
    if (m_bDragging) return;
    m_ptPress = {x, y};
    m_bDragging = 1;
}

void CLyricPanel::DragTo(int x, int y) {
    if (!m_bDragging || !m_bLaidOut) return;
    const int dx = x - m_ptPress.x, dy = y - m_ptPress.y;
    const RECT moved{m_rect.left + dx, m_rect.top + dy, m_rect.right + dx, m_rect.bottom + dy};
    // A move that would cross any edge is refused whole, on both axes.
    if (moved.left >= 0 && moved.top >= 0 && moved.right <= m_nScreenWidth && moved.bottom <= m_nScreenHeight) {
        m_rect = moved;
        PlaceBackground();
        if (m_pOwner && m_pOwner->Window()) platform::InvalidateRect(m_pOwner->Window(), nullptr, false);
    }
    // Updated after a refused move too, so each step counts from the last pointer position. With
    // left = 10, a step of -15 is refused, and a following +5 moves the panel to 15.
    m_ptPress = {x, y};
}

void CLyricPanel::EndDrag() {
    // The shared rectangle follows only here, at the end of the drag, not with each move.
    m_rcLyrics = m_rect;
    m_bDragging = 0;
}
