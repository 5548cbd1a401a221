/*
 * Lays a list of texts out on a fixed set of sprites and labels and turns the owner's messages
 * into selection and scrolling. LoadSkin has to come first, since without an owner there are no
 * rows and messages are ignored. The handlers change only the selection and the top index;
 * RedrawRows then derives from them what every row, the highlight, the cursor and the marquee
 * timer show. Laying out does not paint, so the message handlers follow it with RedrawOwner, while
 * callers of the public methods paint for themselves.
 */
#include "skin/skin_listbox.h"

#include <algorithm>

#include "skin/skin_dialog.h"
#include "skin/skin_items.h"

namespace {

constexpr int kRowHitDx = 20;     // a row answers this far beside its text
constexpr int kRowHitDy = 5;      // and this far above and below
constexpr int kCursorHitDx = 10;  // the slider answers this far beside its cursor area
constexpr unsigned kRowFormat = platform::kDtSingleLine | platform::kDtVCenter;

bool Inside(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

RECT Widened(const RECT& r, int dx, int dy) { return {r.left - dx, r.top - dy, r.right + dx, r.bottom + dy}; }

}  // namespace

CSkinListBox::~CSkinListBox() {
    StopTimer();
    // StopTimer ends only the marquee; the scroll timer may still run if an arrow was held. Both
    // calls ask the owner for its window, so the owner must still exist when the list is
    // destroyed.
    if (const platform::WindowId window = OwnerWindow()) platform::KillTimer(window, kScrollTimer);
}

platform::WindowId CSkinListBox::OwnerWindow() const { return m_pOwner ? m_pOwner->Window() : 0; }

void CSkinListBox::LoadSkin(CSkinDialog* owner) {
    if (!owner) return;
    if (m_pOwner) {
        // The elements are the owner's once registered. An owner that builds its list again
        // sets the row icons again after this call: they start afresh rather than pile up.
        if (owner != m_pOwner) return;
        for (int r = 0; r < m_nRows; ++r) {
            CSkinSprite& icon = m_spriteIcon[r];
            const int x = icon.GetX(), y = icon.GetY();
            icon.Clear();
            icon.Place(x, y, m_pOwner);
        }
        RedrawRows();
        return;
    }
    m_pOwner = owner;
    // The row arrays hold kMaxRows elements, so a skin asking for 30 rows gets 24. A missing item
    // reads as 0 and gives a list without rows.
    m_nRows = std::clamp(GetSkinInt(u"列表框_行数"), 0, kMaxRows);
    POINT start, otherIcon, firstIcon;
    GetSkinPoint(start, u"列表框_起始位置");
    const int h = GetSkinInt(u"列表框_行高");
    const int fontHeight = GetSkinInt(u"列表框_文字_大小");
    GetSkinPoint(otherIcon, u"列表框_其他行_图标位置");
    RECT otherText;
    GetSkinRect(otherText, u"列表框_文字_其他行区域");
    const uint32_t color = GetSkinColor(u"列表框_文字_颜色");
    GetSkinPoint(firstIcon, u"列表框_首行_图标位置");

    for (int r = 0; r < m_nRows; ++r) {
        owner->AddSpriteAt(m_spriteHighlight[r], start.x, start.y + r * h);
        m_spriteHighlight[r].AddFrame(u"列表框_图片_选中");
        CSkinLabel& label = m_labelRow[r];
        if (r == 0) {
            owner->AddSpriteAt(m_spriteIcon[0], firstIcon.x, firstIcon.y);
            owner->AddLabel(label, 0, u"列表框_文字_首行区域");
        } else {
            // The skin describes row 1 and later rows are shifted down from it: with a row height
            // of 40, row 1 moves by 0 and row 3 by 80.
            const int dy = (r - 1) * h;
            owner->AddSpriteAt(m_spriteIcon[r], otherIcon.x, otherIcon.y + dy);
            const RECT rect{otherText.left, otherText.top + dy, otherText.right, otherText.bottom + dy};
            label.Init(rect, owner, 0, fontHeight, u"宋体");
            owner->AddInitializedLabel(label);
        }
        // Set after either branch has registered the label, so title and item rows end with the
        // same format and colour.
        label.m_nFormat = kRowFormat;
        label.m_crText = color;
    }

    owner->AddSprite(m_spriteSlider, u"列表框_滑动条_位置");
    m_spriteSlider.AddFrame(u"列表框_滑动条_图片");
    GetSkinRect(m_rcCursorArea, u"列表框_游标_区域");
    m_spriteCursor.AddFrame(u"列表框_游标_图片");
    owner->AddSpriteAt(m_spriteCursor, m_rcCursorArea.left, m_rcCursorArea.top);

    owner->AddSprite(m_spriteUp, u"列表框_上翻_按钮_位置");
    m_spriteUp.AddFrame(u"列表框_上翻_按钮_正常");
    m_spriteUp.AddFrame(u"列表框_上翻_按钮_按下");
    owner->AddSprite(m_spriteDown, u"列表框_下翻_按钮_位置");
    m_spriteDown.AddFrame(u"列表框_下翻_按钮_正常");
    m_spriteDown.AddFrame(u"列表框_下翻_按钮_按下");
    RedrawRows();  // nothing shows before the owner fills the list
}

void CSkinListBox::SetRowIcon(platform::StringView imageItem) {
    for (int r = 0; r < m_nRows; ++r) m_spriteIcon[r].AddFrame(imageItem);
}

// The icon frame is set only once LoadSkin has made rows. Nothing is laid out here, so the new
// title shows after the next RedrawRows.
void CSkinListBox::SetTitle(platform::StringView title, int iconFrame) {
    m_strTitle = title;
    m_nSel = -1;
    m_nTop = 0;
    if (m_nRows > 0) m_spriteIcon[0].SetFrame(iconFrame);
}

int CSkinListBox::AddItem(platform::StringView text, int value) {
    // Texts and values are parallel arrays: LayOutRow uses one index for both, so they must grow
    // and empty together.
    m_arrItems.emplace_back(text);
    m_arrValues.push_back(value);
    return GetCount() - 1;
}

// The kept selection is an index, so after a refill it highlights whichever new item has that
// index; SetTitle clears it.
void CSkinListBox::ResetContent() {
    m_strTitle.clear();
    m_arrItems.clear();
    m_arrValues.clear();
}

void CSkinListBox::StopTimer() {
    if (!m_nMarqueeTimer) return;
    if (const platform::WindowId window = OwnerWindow()) platform::KillTimer(window, kMarqueeTimer);
    m_nMarqueeTimer = 0;
}

void CSkinListBox::RedrawRows() {
    // Everything is hidden first and the marquee stopped, so rows left without an item stay hidden
    // and LayOutRow restarts the timer only if the selected text still needs it.
    for (int r = 0; r < m_nRows; ++r) {
        m_spriteHighlight[r].m_bVisible = 0;
        m_spriteIcon[r].m_bVisible = 0;
        m_labelRow[r].m_bVisible = 0;
    }
    StopTimer();
    if (!m_strTitle.empty() && m_nRows > 0) {
        m_spriteIcon[0].m_bVisible = 1;
        m_labelRow[0].SetText(m_strTitle);
        m_labelRow[0].m_bVisible = 1;
    }
    const int count = GetCount();
    // A top at or past the end (after ResetContent and fewer items) would show no item.
    if (m_nTop < 0 || m_nTop >= count) m_nTop = 0;
    // One past the last row used. With 10 items, top 8 and 6 rows it is 3, so rows 1 and 2 show
    // items 8 and 9; with top 0 it is 6 and rows 1 to 5 are filled.
    const int n = std::min(count - m_nTop + 1, m_nRows);
    for (int j = 1; j < n; ++j) LayOutRow(j, m_nTop + j - 1);

    const bool fits = m_nRows > count + 1;
    for (CSkinSprite* s : {&m_spriteCursor, &m_spriteSlider, &m_spriteUp, &m_spriteDown}) s->m_bVisible = fits ? 0 : 1;
    if (!fits) PlaceCursor();
}

void CSkinListBox::LayOutRow(int row, int item) {
    CSkinLabel& label = m_labelRow[row];
    m_spriteIcon[row].m_bVisible = 1;
    label.SetText(m_arrItems[static_cast<size_t>(item)]);
    label.m_bVisible = 1;
    // Scrolling moves the selected item to other labels, so the marquee style is dropped here
    // before the selected row may set it again.
    label.m_nStyle = 0;
    CSkinSprite& highlight = m_spriteHighlight[row - 1];
    if (item == m_nSel) {
        highlight.SetFrame(1);
        highlight.m_bVisible = 1;
        if (label.MeasureText(label.GetText()) > label.GetRect().right - label.GetRect().left) {
            if (const platform::WindowId window = OwnerWindow())
                platform::SetTimer(window, kMarqueeTimer, kMarqueePeriodMs);
            m_nMarqueeTimer = static_cast<int>(kMarqueeTimer);
            label.m_nStyle = LABEL_STYLE_RESTARTING_MARQUEE;
        }
    } else {
        highlight.SetFrame(0);
    }
    const int frames = m_spriteIcon[row].GetFrameCount();
    if (frames > 0) {
        const int value = m_arrValues[static_cast<size_t>(item)];
        // A remainder of a negative value is negative in C++, so the frame count is added and the
        // remainder taken again: -1 with 3 frames gives frame 2.
        m_spriteIcon[row].SetFrame(((value % frames) + frames) % frames);
    }
}

int CSkinListBox::CursorTravel() const {
    const RECT& cursor = m_spriteCursor.GetRect();
    return m_rcCursorArea.bottom - m_rcCursorArea.top - (cursor.bottom - cursor.top);
}

void CSkinListBox::PlaceCursor() {
    const RECT& cursor = m_spriteCursor.GetRect();
    const int cursorH = cursor.bottom - cursor.top;
    const int count = GetCount();
    int y = m_rcCursorArea.top;
    // Dividing by count - 1 puts the cursor at the bottom for the last item. With an area from 100
    // to 300, a cursor 40 high and 9 items, the travel is 160: top 4 gives 180, top 8 gives 260.
    if (count > 1) y = m_rcCursorArea.top + CursorTravel() * m_nTop / (count - 1);
    // The maximum is applied last, so a cursor taller than its area stands at the area's top.
    y = std::max(m_rcCursorArea.top, std::min(y, m_rcCursorArea.bottom - cursorH));
    m_spriteCursor.Place(m_rcCursorArea.left, y, m_pOwner);
}

void CSkinListBox::EnsureVisible(int n) {
    // Item n - 1 is hidden above row 1 or below the last row.
    if (n - 1 < m_nTop || n > m_nTop + m_nRows - 1) m_nTop = std::max(n - 1, 0);
    RedrawRows();
}

void CSkinListBox::SetCurSel(int n) {
    m_nSel = n - 1;
    EnsureVisible(n);
}

void CSkinListBox::ScrollDown() {
    // The limit is the last item, not the last full page, so that item can end up alone on row 1.
    if (m_nTop + 1 < GetCount()) ++m_nTop;
    RedrawRows();
}

void CSkinListBox::ScrollUp() {
    if (m_nTop > 0) --m_nTop;
    RedrawRows();
}

void CSkinListBox::RedrawOwner() {
    if (m_pOwner) m_pOwner->Redraw();
}

void CSkinListBox::OnMouseMsg(const platform::Message& message) {
    // OwnerWindow gives 0 while there is no window, which would match a message without one; hence
    // the separate test for 0.
    if (!m_pOwner || message.window != OwnerWindow() || message.window == 0) return;
    // Positions are unsigned 16-bit fields of lParam.
    const int x = static_cast<int>(message.lParam & 0xFFFF);
    const int y = static_cast<int>((message.lParam >> 16) & 0xFFFF);
    switch (message.message) {
    case platform::kMsgLButtonDown:
        OnPress(x, y);
        break;
    case platform::kMsgLButtonUp:
        OnRelease(x, y);
        break;
    case platform::kMsgTimer:
        if (message.wParam == kScrollTimer) OnScrollTick();
        else if (message.wParam == kMarqueeTimer) RedrawOwner();  // the marquee moves one character
        break;
    default:
        break;
    }
}

void CSkinListBox::OnPress(int x, int y) {
    // The widened areas of neighbouring rows may overlap; the break gives the touch to the upper
    // one. It leaves only this loop, so the arrows are still tested.
    for (int r = 0; r < m_nRows; ++r) {
        const CSkinLabel& label = m_labelRow[r];
        if (!label.m_bVisible || !Inside(Widened(label.GetRect(), kRowHitDx, kRowHitDy), x, y)) continue;
        // The number seen from outside: with top 3, row 2 is number 5, item 4. The title gives 0,
        // so k - 1 equals the -1 of no selection and a touch on it then activates at once.
        const int k = r == 0 ? 0 : m_nTop + r;
        if (k - 1 == m_nSel) {
            platform::PostMessage(OwnerWindow(), WM_LISTBOX_ACTIVATE, 0, m_nSel + 1);
        } else {
            m_nSel = k - 1;
            RedrawRows();
            RedrawOwner();
        }
        break;
    }
    // Hidden arrows (a list that fits) do not scroll.
    if (!ArrowsShown()) return;
    if (Inside(m_spriteDown.GetRect(), x, y)) PressArrow(true);
    if (Inside(m_spriteUp.GetRect(), x, y)) PressArrow(false);
}

void CSkinListBox::PressArrow(bool down) {
    (down ? m_spriteDown : m_spriteUp).SetFrame(1);
    (down ? m_spriteUp : m_spriteDown).SetFrame(0);
    (down ? m_bScrollDown : m_bScrollUp) = 1;
    // The timer repeats the step while the arrow is held; the first step is taken below at once,
    // so a short tap scrolls one item.
    platform::SetTimer(OwnerWindow(), kScrollTimer, kScrollPeriodMs);
    RedrawOwner();
    if (down && m_nTop + 1 < GetCount()) ++m_nTop;
    if (!down && m_nTop > 0) --m_nTop;
    RedrawRows();
    RedrawOwner();
}

void CSkinListBox::OnRelease(int x, int y) {
    // Read before the frames are reset, since they are the only record here that an arrow still
    // has to be painted normal.
    const bool arrowShownPressed = m_spriteUp.GetFrame() != 0 || m_spriteDown.GetFrame() != 0;
    m_spriteUp.SetFrame(0);
    m_spriteDown.SetFrame(0);
    const RECT area = Widened(m_rcCursorArea, kCursorHitDx, 0);
    // Like the arrows, the slider answers only while it shows.
    if (m_spriteCursor.m_bVisible && Inside(area, x, y)) {
        const int travel = CursorTravel();
        const int count = GetCount();
        if (travel != 0 && count > 0) {
            const RECT& cursor = m_spriteCursor.GetRect();
            const int cursorH = cursor.bottom - cursor.top;
            // The cursor's middle goes to the release point: with the area from 100 to 300, a
            // cursor 40 high and 9 items, y 200 gives 80 * 9 / 160, so top 4. The wide type keeps
            // the product from overflowing, and the clamp handles points beyond the travel.
            const long long top =
                static_cast<long long>(y - cursorH / 2 - m_rcCursorArea.top) * count / travel;
            m_nTop = static_cast<int>(std::clamp<long long>(top, 0, count - 1));
        }
        RedrawRows();
        RedrawOwner();
    } else if (arrowShownPressed) {
        RedrawOwner();  // the released arrow is drawn normal again
    }
    // The scroll timer is not stopped here: its next tick finds both flags clear and ends it.
    m_bScrollDown = 0;
    m_bScrollUp = 0;
}

void CSkinListBox::OnScrollTick() {
    if (m_bScrollDown) {
        if (m_nTop + 1 < GetCount()) ++m_nTop;
    } else if (m_bScrollUp) {
        if (m_nTop > 0) --m_nTop;
    } else {
        platform::KillTimer(OwnerWindow(), kScrollTimer);
        m_spriteUp.SetFrame(0);
        m_spriteDown.SetFrame(0);
        return;
    }
    RedrawRows();
    RedrawOwner();
}
