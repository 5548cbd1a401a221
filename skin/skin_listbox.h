// A scrolling list made of skin elements: an optional title row, item rows with an icon
// and a text, a highlight on the selected item, arrows that scroll while held, a slider
// whose cursor shows the position and jumps where it is released, and a marquee for a
// selected text wider than its row. It is not a window: its elements belong to the owner
// screen's drawing, and the owner hands it the messages of its queue.
//
// Numbering seen from outside (GetCurSel, SetCurSel, EnsureVisible, WM_LISTBOX_ACTIVATE):
// 0 is the title row, item i is i + 1.
//
// Rows: row 0 holds the title, row j >= 1 shows item top + j - 1. Highlight sprite k
// stands at "列表框_起始位置" + (0, k x h) and marks row k + 1, so that point is the
// top-left of row 1; the title row has no highlight. The marquee runs on the label of the
// highlighted row.
#pragma once

#include <vector>

#include "core/win_types.h"
#include "platform/base/text.h"
#include "platform/window/window.h"
#include "skin/skin_element_label.h"
#include "skin/skin_element_sprite.h"

class CSkinDialog;

// Posted to the owner when the selected row is touched again: wParam 0, lParam the
// item's index + 1, or 0 for the title row.
constexpr uint32_t WM_LISTBOX_ACTIVATE = 2025;

class CSkinListBox {
public:
    static constexpr int kMaxRows = 24;
    static constexpr uintptr_t kScrollTimer = 998;   // every 100 ms while an arrow is held
    static constexpr uintptr_t kMarqueeTimer = 999;  // every 1000 ms while a text scrolls
    static constexpr uint32_t kScrollPeriodMs = 100;
    static constexpr uint32_t kMarqueePeriodMs = 1000;

    CSkinListBox() = default;
    virtual ~CSkinListBox();
    CSkinListBox(const CSkinListBox&) = delete;
    CSkinListBox& operator=(const CSkinListBox&) = delete;

    // Builds the elements from the skin and registers them with the owner; the owner's
    // sprites then hold highlight 0, icon 0, highlight 1, icon 1, ..., slider, cursor, up
    // arrow, down arrow. A later call with the same owner only drops the row icons' frames,
    // so that an owner running its set-up again (LoadSkin, then SetRowIcon) ends with the
    // same elements and frames as after the first.
    void LoadSkin(CSkinDialog* owner);
    // Appends the image item as a further frame of every row's icon.
    void SetRowIcon(platform::StringView imageItem);
    // Title (empty: no title row); selection none, top 0; row 0's icon shows `iconFrame`.
    void SetTitle(platform::StringView title, int iconFrame);
    // Appends an item; its index from 0.
    int AddItem(platform::StringView text, int value);
    // Empties the title, the items and the values; selection and top stay.
    void ResetContent();
    // Lays the items out on the rows; does not paint.
    void RedrawRows();
    // Scrolls so that number n shows, then lays out.
    void EnsureVisible(int n);
    void SetCurSel(int n);
    int GetCurSel() const { return m_nSel + 1; }
    bool IsRowVisible(int n) const { return m_nTop <= n && n <= m_nTop + m_nRows; }
    void StopTimer();
    // One item down or up (when there is one), then lays out.
    void ScrollDown();
    void ScrollUp();
    // Touch, arrow and timer handling for a message of the owner's queue, whose pointer
    // position is already in design pixels. Never consumes the message.
    void OnMouseMsg(const platform::Message& message);

    int GetTop() const { return m_nTop; }
    int GetRows() const { return m_nRows; }
    int GetCount() const { return static_cast<int>(m_arrItems.size()); }
    const platform::String& GetTitle() const { return m_strTitle; }
    const platform::String& GetItem(int index) const { return m_arrItems[static_cast<size_t>(index)]; }
    bool IsMarqueeRunning() const { return m_nMarqueeTimer != 0; }
    const CSkinLabel& RowLabel(int row) const { return m_labelRow[row]; }
    const CSkinSprite& RowIcon(int row) const { return m_spriteIcon[row]; }
    const CSkinSprite& Highlight(int k) const { return m_spriteHighlight[k]; }
    const CSkinSprite& Slider() const { return m_spriteSlider; }
    const CSkinSprite& Cursor() const { return m_spriteCursor; }
    const CSkinSprite& UpArrow() const { return m_spriteUp; }
    const CSkinSprite& DownArrow() const { return m_spriteDown; }

private:
    void OnPress(int x, int y);
    void OnRelease(int x, int y);
    void OnScrollTick();
    void PressArrow(bool down);
    void RedrawOwner();
    platform::WindowId OwnerWindow() const;
    bool ArrowsShown() const { return m_spriteDown.m_bVisible != 0; }
    int CursorTravel() const;
    void LayOutRow(int row, int item);
    void PlaceCursor();

    CSkinDialog* m_pOwner = nullptr;
    CSkinSprite m_spriteUp;
    CSkinSprite m_spriteDown;
    CSkinSprite m_spriteHighlight[kMaxRows];
    CSkinSprite m_spriteIcon[kMaxRows];
    CSkinLabel m_labelRow[kMaxRows];
    int m_nRows = 0;
    CSkinSprite m_spriteSlider;
    CSkinSprite m_spriteCursor;
    RECT m_rcCursorArea{0, 0, 0, 0};
    platform::String m_strTitle;
    std::vector<platform::String> m_arrItems;
    std::vector<int> m_arrValues;
    int m_nTop = 0;
    int m_nSel = -1;
    int m_bScrollDown = 0;
    int m_bScrollUp = 0;
    int m_nMarqueeTimer = 0;
};
