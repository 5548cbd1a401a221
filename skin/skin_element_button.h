// A three-state button: normal, pressed and disabled images from the skin, the look of
// each state cached over the background at its first draw.
#pragma once

#include <memory>

#include "skin/mem_dc.h"
#include "skin/skin_element.h"

class CSkinButton : public CSkinElement {
public:
    CSkinButton() = default;
    ~CSkinButton() override = default;

    // Only while the button has no parent: keeps the names, parent and id; the rectangle is
    // the point plus the normal image's size (its pixels are decoded when first drawn).
    void Init(POINT point, CSkinDialog* parent, unsigned id, platform::StringView normalItem,
              platform::StringView pressedItem);
    void SetDisabledImage(platform::StringView item);
    // Lets the decoded images and the cached looks go (the screen closed); they are made
    // again at the next draw.
    void ReleasePictures();
    // Whether the button is pressed after the call.
    int OnPress(int x, int y);
    // 1 when the button was pressed and is released now; a release inside calls the
    // parent's OnButtonClick first, while the button still shows pressed.
    int OnRelease(int x, int y);
    // Draws the current state straight onto the parent window (no caches).
    void RedrawNow();
    void Offset(int dx, int dy);
    void MoveTo(int x, int y);
    // Frees the caches; visible, enabled, not pressed, no parent, id 0, no hit offset.
    void Reset();

    void Draw(platform::Dc& dc) override;

    const RECT& GetRect() const { return m_rect; }
    unsigned GetID() const { return m_nID; }
    bool IsPressed() const { return m_bPressed != 0; }
    CSkinDialog* GetParent() const { return m_pParent; }

    int m_bVisible = 1;
    int m_bEnabled = 1;
    int m_nHitDx = 0;
    int m_nHitDy = 0;

private:
    enum State { kNormal, kPressed, kDisabled };
    State CurrentState() const;
    CSkinImage& ImageOf(State state);
    const platform::String& ItemOf(State state) const;
    std::unique_ptr<CMemDC>& CacheOf(State state);
    bool HitTest(int x, int y) const;

    CSkinDialog* m_pParent = nullptr;
    RECT m_rect{0, 0, 0, 0};
    platform::String m_strNormal;
    platform::String m_strPressed;
    platform::String m_strDisabled;
    int m_bPressed = 0;
    unsigned m_nID = 0;
    CSkinImage m_imgPressed;
    CSkinImage m_imgNormal;
    CSkinImage m_imgDisabled;
    std::unique_ptr<CMemDC> m_pNormalCache;
    std::unique_ptr<CMemDC> m_pPressedCache;
    std::unique_ptr<CMemDC> m_pDisabledCache;
};
