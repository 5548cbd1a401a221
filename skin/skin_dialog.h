// The base of every skinned screen: a popup dialog without controls that draws a
// background image from the skin and the windowless elements its screen adds, composes
// each frame in a memory DC and copies (or, scaled, stretches) it to the window, and hands
// touch presses and releases to its buttons.
#pragma once

#include <mutex>
#include <vector>

#include "platform/window/dialog.h"
#include "platform/gfx/gfx.h"
#include "skin/skin_element.h"
#include "skin/skin_element_button.h"
#include "skin/skin_element_label.h"
#include "skin/skin_element_sprite.h"

// Posted to the parent window by OnOK and OnCancel: a child screen closed, repaint.
constexpr uint32_t WM_SKIN_CHILD_CLOSED = 2027;

class CSkinDialog : public platform::Dialog {
public:
    explicit CSkinDialog(platform::WindowId parent = 0);
    ~CSkinDialog() override;

    // Runs the screen modally over its parent, or over the owner given.
    intptr_t DoModal() { return platform::Dialog::DoModal(m_hParent); }
    intptr_t DoModal(platform::WindowId owner) { return platform::Dialog::DoModal(owner); }

    // ---- The screen's own virtual operations ----
    // A button with this id was released inside itself.
    virtual void OnButtonClick(unsigned id);
    // Frees the memory DCs, their bitmaps and the background image.
    virtual void FreeSkin();
    // Composes a frame into the compose DC: FALSE when it is ready, TRUE when there is
    // nothing to show.
    virtual int PaintTo(platform::Dc& dc);
    // Draws background and elements into the DC.
    virtual void DrawAll(platform::Dc& dc);
    // A timer of the window fired; TRUE when handled.
    virtual int OnTimerEvent(unsigned id);

    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    bool PreTranslateMessage(platform::Message& message) override;
    intptr_t WindowProc(platform::WindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;

    // ---- Elements (each added once; adding one already present does nothing, except a
    // button that was reset since, which is set up again in its place) ----
    void AddButton(CSkinButton& button, unsigned id, platform::StringView positionItem, platform::StringView normalItem,
                   platform::StringView pressedItem);
    void AddButtonAt(CSkinButton& button, POINT point, unsigned id, platform::StringView normalItem,
                     platform::StringView pressedItem);
    void AddSprite(CSkinSprite& sprite, platform::StringView positionItem);
    void AddSpriteAt(CSkinSprite& sprite, int x, int y);
    // The rectangle from its item; the face "宋体", or the value of `faceItem` when given,
    // upper-cased; the font height is the rectangle's height.
    void AddLabel(CSkinLabel& label, int id, platform::StringView rectItem, const char16_t* faceItem = nullptr);
    void AddLabelAt(CSkinLabel& label, const RECT& rect, const char16_t* faceItem = nullptr);
    // A label its owner set up itself (CSkinLabel::Init) joins the drawing.
    void AddInitializedLabel(CSkinLabel& label);
    // Composes a frame and copies it to the window at once.
    void Redraw();
    void SetDrawOrder(int labelsFirst) { m_bLabelsFirst = labelsFirst; }

    platform::WindowId GetParentWindow() const;
    int GetBackgroundWidth() const { return m_nBackgroundWidth; }
    int GetBackgroundHeight() const { return m_nBackgroundHeight; }
    // The picture frames are composed in (empty before the screen's initialisation).
    const platform::Bitmap& GetComposeBitmap() const { return m_bmpCompose; }

    int m_bFullScreen = 1;

protected:
    // Paints the composed frame onto a window DC (1:1, or stretched by the screen scale).
    void PaintFrame(platform::Dc& target);
    bool HasElement(const CSkinElement* element) const;
    // Held while a frame is composed or painted (re-entrant), for screens that change their
    // elements from another thread.
    std::recursive_mutex& DrawLock() { return m_drawLock; }

    std::vector<CSkinButton*> m_arrButtons;
    std::vector<CSkinSprite*> m_arrSprites;
    std::vector<CSkinLabel*> m_arrLabels;
    std::vector<CSkinElement*> m_arrElements;
    platform::String m_strBackgroundFile;
    CSkinImage m_imgBackground;
    int m_nBackgroundWidth = 0;
    int m_nBackgroundHeight = 0;
    platform::Dc m_dcCompose;
    platform::Bitmap m_bmpCompose;
    platform::Bitmap* m_pOldCompose = nullptr;
    platform::Dc m_dcBackground;
    platform::Bitmap m_bmpBackground;
    platform::Bitmap* m_pOldBackground = nullptr;
    int m_bLabelsFirst = 0;

private:
    void FillBackground(bool black);
    void AddLabelWithId(CSkinLabel& label, int id, const RECT& rect, const char16_t* faceItem);

    platform::WindowId m_hParent;
    std::recursive_mutex m_drawLock;  // the splash thread redraws while the UI thread may paint
};
