/*
 * Draws a picture button and turns presses and releases into clicks on its parent. Init fixes the
 * names and the rectangle, and pixels are normally decoded later, when a state is painted. Draw
 * serves the compose pass and keeps a finished copy per state, while RedrawNow paints the window
 * at once after a press or release and bypasses those copies. The item names outlive
 * ReleasePictures, so both paths can decode again.
 */
#include "skin/skin_element_button.h"

#include "platform/window/window_dc.h"
#include "skin/skin_dialog.h"
#include "skin/skin_folder.h"
#include "skin/skin_items.h"

void CSkinButton::Init(POINT point, CSkinDialog* parent, unsigned id, platform::StringView normalItem,
                       platform::StringView pressedItem) {
    if (m_pParent) return;  // a button set up once keeps its first set-up
    m_strNormal = normalItem;
    m_strPressed = pressedItem;
    m_pParent = parent;
    m_nID = id;
    // The size from the picture's header: its pixels are decoded when the button is first
    // drawn.
    const platform::String value = GetSkinItem(m_strNormal);
    int width = 0, height = 0;
    if (!MeasurePackageImage(value, width, height)) {
        // With no readable header the picture is decoded for its size. If that fails too, the size
        // is 0 x 0 and HitTest can match no point.
        m_imgNormal.LoadFromSkin(value);  // tells why it gives no image
        width = m_imgNormal.GetWidth();
        height = m_imgNormal.GetHeight();
    }
    m_rect = {point.x, point.y, point.x + width, point.y + height};
}

void CSkinButton::SetDisabledImage(platform::StringView item) {
    m_strDisabled = item;
    m_imgDisabled.Release();  // decoded when the button is first drawn disabled
}

void CSkinButton::ReleasePictures() {
    m_imgNormal.Release();
    m_imgPressed.Release();
    m_imgDisabled.Release();
    m_pNormalCache.reset();
    m_pPressedCache.reset();
    m_pDisabledCache.reset();
}

CSkinButton::State CSkinButton::CurrentState() const {
    if (!m_bEnabled) return kDisabled;
    return m_bPressed ? kPressed : kNormal;
}

CSkinImage& CSkinButton::ImageOf(State state) {
    return state == kDisabled ? m_imgDisabled : state == kPressed ? m_imgPressed : m_imgNormal;
}

const platform::String& CSkinButton::ItemOf(State state) const {
    return state == kDisabled ? m_strDisabled : state == kPressed ? m_strPressed : m_strNormal;
}

std::unique_ptr<CMemDC>& CSkinButton::CacheOf(State state) {
    return state == kDisabled ? m_pDisabledCache : state == kPressed ? m_pPressedCache : m_pNormalCache;
}

bool CSkinButton::HitTest(int x, int y) const {
    // The right and bottom edges are outside. The hit offset moves the touch area but not the
    // picture: edges 100 and 150 with m_nHitDx 10 accept x from 110 to 159.
    return x >= m_rect.left + m_nHitDx && x < m_rect.right + m_nHitDx && y >= m_rect.top + m_nHitDy &&
           y < m_rect.bottom + m_nHitDy;
}

int CSkinButton::OnPress(int x, int y) {
    if (!m_bVisible || !m_bEnabled) return 0;
    if (!HitTest(x, y)) return m_bPressed;
    m_bPressed = 1;
    RedrawNow();
    return 1;
}

int CSkinButton::OnRelease(int x, int y) {
    if (!m_bVisible || !m_bEnabled) return 0;
    const bool inside = HitTest(x, y);
    if (inside && !m_bPressed) return 0;
    if (inside && m_pParent) m_pParent->OnButtonClick(m_nID);
    // Read again because the callback may have changed this button, for instance through Reset. A
    // release outside skips the click and only lifts the button.
    if (!m_bPressed) return 0;
    m_bPressed = 0;
    RedrawNow();
    return 1;
}

void CSkinButton::RedrawNow() {
    if (!m_pParent || !m_pParent->Window() || !m_bVisible) return;
    RECT rect = m_rect;
    // m_rect is in design pixels, so a copy is scaled for the window and m_rect itself stays as it
    // is.
    ScaleRect(rect);
    const State state = CurrentState();
    CSkinImage& image = ImageOf(state);
    if (!image.IsLoaded()) image.LoadFromSkin(GetSkinItem(ItemOf(state)));
    platform::WindowDc dc(m_pParent->Window());
    image.DrawInRect(dc, rect);
    image.Release();
}

void CSkinButton::Offset(int dx, int dy) {
    m_rect.left += dx;
    m_rect.right += dx;
    m_rect.top += dy;
    m_rect.bottom += dy;
}

void CSkinButton::MoveTo(int x, int y) { Offset(x - m_rect.left, y - m_rect.top); }

// The cleared parent is what lets Init run again. Names, rectangle and decoded images stay.
void CSkinButton::Reset() {
    m_pNormalCache.reset();
    m_pPressedCache.reset();
    m_pDisabledCache.reset();
    m_bVisible = 1;
    m_bEnabled = 1;
    m_bPressed = 0;
    m_pParent = nullptr;
    m_nID = 0;
    m_nHitDx = 0;
    m_nHitDy = 0;
}

void CSkinButton::Draw(platform::Dc& dc) {
    if (!m_bVisible) return;
    const State state = CurrentState();
    const int width = m_rect.right - m_rect.left;
    const int height = m_rect.bottom - m_rect.top;
    std::unique_ptr<CMemDC>& cache = CacheOf(state);
    if (cache) {
        dc.BitBlt(m_rect.left, m_rect.top, width, height, *cache, 0, 0);
        return;
    }
    CSkinImage& image = ImageOf(state);
    if (!image.IsLoaded()) image.LoadFromSkin(GetSkinItem(ItemOf(state)));
    image.DrawInRect(dc, m_rect);
    // Taken after the picture is blended over the background, so later draws are plain copies. If
    // the picture did not load, the copy holds bare background and Draw does not try again until
    // the cache is freed.
    cache = std::make_unique<CMemDC>(dc, RECT{0, 0, width, height});
    cache->BitBlt(0, 0, width, height, dc, m_rect.left, m_rect.top);
    image.Release();
}
