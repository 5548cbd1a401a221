/*
 * Draws a screen from a background picture and registered elements, and routes touches to its
 * buttons. OnInitDialog loads the background, sizes the window and creates two memory bitmaps: one
 * keeps the finished background, the other receives each frame. PaintFrame, reached from paint
 * messages and from Redraw, has PaintTo compose the frame and then copies it to the window under
 * the draw lock. Elements live in background coordinates, so mouse positions are scaled back
 * before buttons see them. The derived screen must name its background item before OnInitDialog
 * runs.
 */
#include "skin/skin_dialog.h"

#include <algorithm>

#include "core/fatal_exit.h"
#include "platform/base/screen.h"
#include "platform/window/window_dc.h"
#include "skin/skin_dialog_layout.h"
#include "skin/skin_folder.h"
#include "skin/skin_items.h"

CSkinDialog::CSkinDialog(platform::WindowId parent) : m_hParent(parent) {}

// The qualified call states that only this class's cleanup runs here; an override in a derived
// screen is out of reach in a base destructor.
CSkinDialog::~CSkinDialog() { CSkinDialog::FreeSkin(); }

platform::WindowId CSkinDialog::GetParentWindow() const { return Owner() ? Owner() : m_hParent; }

void CSkinDialog::OnButtonClick(unsigned) {}

// Reports the timer as handled, so by default timers do not reach the platform dialog.
int CSkinDialog::OnTimerEvent(unsigned) { return 1; }

void CSkinDialog::FreeSkin() {
    std::lock_guard<std::recursive_mutex> lock(m_drawLock);
    // Each bitmap is taken out of its DC before it is deleted. The validity tests let this run
    // twice, on window destruction and again in the destructor.
    if (m_bmpCompose.IsValid()) {
        m_dcCompose.SelectObject(m_pOldCompose);
        m_bmpCompose.Delete();
        m_pOldCompose = nullptr;
    }
    if (m_bmpBackground.IsValid()) {
        m_dcBackground.SelectObject(m_pOldBackground);
        m_bmpBackground.Delete();
        m_pOldBackground = nullptr;
    }
    m_imgBackground.Release();
}

bool CSkinDialog::OnInitDialog() {
    platform::Dialog::OnInitDialog();
    // The member holds the name of a skin item, not a path; the item's value is looked up below.
    if (m_strBackgroundFile.empty()) {
        FatalExit(u"背景文件不存在", 1);
        EndDialog(-1);
        return true;
    }
    const platform::ScreenSize screen = platform::GetScreenSize();
    const platform::String value = GetSkinItem(m_strBackgroundFile);
    if (value.empty()) {
        FatalExit(u"配置项不存在：" + m_strBackgroundFile, 1);
        EndDialog(-1);
        return true;
    }
    m_imgBackground.LoadFromSkin(value);
    // The picture's size decides the window placement and the size of both bitmaps, so it has to
    // be loaded before them.
    m_nBackgroundWidth = m_imgBackground.GetWidth();
    m_nBackgroundHeight = m_imgBackground.GetHeight();

    const SkinDialogPlacement placement = PlaceSkinDialog(m_bFullScreen != 0, screen.width, screen.height,
                                                          m_nBackgroundWidth, m_nBackgroundHeight, GetUIScale());
    const RECT& r = placement.window;
    platform::MoveWindow(m_hWnd, r.left, r.top, r.right - r.left, r.bottom - r.top, true);

    // From here on the DCs change, and a thread calling Redraw must wait until they are complete.
    std::lock_guard<std::recursive_mutex> lock(m_drawLock);
    if (m_bmpBackground.Create(m_nBackgroundWidth, m_nBackgroundHeight))
        m_pOldBackground = m_dcBackground.SelectObject(&m_bmpBackground);
    // The fill comes before the picture, so it shows wherever the picture does not cover it.
    FillBackground(placement.blackBackground);
    m_imgBackground.Draw(m_dcBackground, 0, 0);
    m_imgBackground.Release();  // from here on only the background DC holds it

    if (m_bmpCompose.Create(m_nBackgroundWidth, m_nBackgroundHeight))
        m_pOldCompose = m_dcCompose.SelectObject(&m_bmpCompose);
    return true;
}

void CSkinDialog::FillBackground(bool black) {
    const int width = m_nBackgroundWidth;
    const int height = m_nBackgroundHeight;
    if (black) {
        m_dcBackground.PatBlt(0, 0, width, height, platform::kBlackness);
        return;
    }
    // A centred popup starts from what the screen shows behind it (the window itself is
    // still hidden here), other programs' windows included where the display can read them.
    const platform::ScreenSize screen = platform::GetScreenSize();
    platform::Surface behind = platform::CaptureScreen();
    platform::Dc screenDc(&behind);
    // Takes the part of the screen that a centred window covers: a 400x240 background on an
    // 800x480 screen is copied from (200, 120).
    m_dcBackground.BitBlt(0, 0, width, height, screenDc, (screen.width - width) / 2, (screen.height - height) / 2);
}

void CSkinDialog::DrawAll(platform::Dc& dc) {
    // Copying the whole background first wipes the previous frame, so elements need not erase
    // themselves when they move or hide.
    dc.BitBlt(0, 0, m_nBackgroundWidth, m_nBackgroundHeight, m_dcBackground, 0, 0);
    // By index, checked on every pass: a handler may change the arrays meanwhile.
    for (size_t i = 0; i < m_arrButtons.size(); ++i) m_arrButtons[i]->Draw(dc);
    auto drawSprites = [&] {
        for (size_t i = 0; i < m_arrSprites.size(); ++i) m_arrSprites[i]->Draw(dc);
    };
    auto drawLabels = [&] {
        for (size_t i = 0; i < m_arrLabels.size(); ++i) m_arrLabels[i]->Draw(dc);
    };
    // What is drawn later lies on top: normally labels cover sprites, and with the flag set
    // sprites cover labels. Buttons lie below both.
    if (m_bLabelsFirst) {
        drawLabels();
        drawSprites();
    } else {
        drawSprites();
        drawLabels();
    }
}

int CSkinDialog::PaintTo(platform::Dc&) {
    // Without a bitmap in the compose DC there is no frame; the 1 makes PaintFrame leave the
    // window as it is.
    if (!m_dcCompose.HasTarget()) return 1;
    DrawAll(m_dcCompose);
    return 0;
}

void CSkinDialog::PaintFrame(platform::Dc& target) {
    // Held over composing and copying, so another thread cannot change the compose bitmap between
    // the two.
    std::lock_guard<std::recursive_mutex> lock(m_drawLock);
    if (PaintTo(target)) return;
    platform::Rect client;
    platform::GetClientRect(m_hWnd, client);
    const int bw = m_nBackgroundWidth;
    const int bh = m_nBackgroundHeight;
    const float scale = GetUIScale();
    if (IsScaledMode(scale)) {
        const RECT dest = ScaledFrameRect(bw, bh, scale);
        target.SetStretchBltMode(platform::kStretchHalftone);
        target.StretchBlt(0, 0, dest.right, dest.bottom, m_dcCompose, 0, 0, bw, bh);
        if (dest.right < client.Width())
            target.PatBlt(dest.right, 0, client.Width() - dest.right, dest.bottom, platform::kBlackness);
        if (dest.bottom < client.Height())
            target.PatBlt(0, dest.bottom, dest.right, client.Height() - dest.bottom, platform::kBlackness);
    } else if (client.Width() < bw || client.Height() < bh) {
        // Unscaled, but the window is smaller than the picture: the whole frame is squeezed in
        // rather than cut off.
        target.StretchBlt(0, 0, client.Width(), client.Height(), m_dcCompose, 0, 0, bw, bh);
    } else {
        target.BitBlt(0, 0, client.Width(), client.Height(), m_dcCompose, 0, 0);
    }
}

void CSkinDialog::Redraw() {
    // Screens may call this before their window exists; then there is nothing to paint on.
    if (!m_hWnd) return;
    platform::WindowDc dc(m_hWnd);
    PaintFrame(dc);
}

intptr_t CSkinDialog::WindowProc(platform::WindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
    case platform::kMsgTimer:
        // A zero result falls through to the platform dialog's own handling.
        if (OnTimerEvent(static_cast<unsigned>(wParam))) return 0;
        break;
    case platform::kMsgEraseBackground:
        // Claims the erase as done: the paint copies a finished frame, and clearing the window
        // first would make it flicker.
        return 1;
    case platform::kMsgPaint: {
        platform::PaintDc dc(window);
        PaintFrame(dc);
        return 0;
    }
    case platform::kMsgDestroy:
        // The virtual call reaches a derived screen's FreeSkin too. The message still goes on to
        // the platform dialog afterwards.
        FreeSkin();
        break;
    default:
        break;
    }
    return platform::Dialog::WindowProc(window, message, wParam, lParam);
}

bool CSkinDialog::PreTranslateMessage(platform::Message& message) {
    // Messages for other windows pass through untouched, with their coordinates unscaled.
    if (message.window != m_hWnd || m_hWnd == 0) return platform::Dialog::PreTranslateMessage(message);
    if (message.message >= platform::kMsgMouseFirst && message.message <= platform::kMsgMouseLast) {
        // The message itself is changed, so a derived PreTranslateMessage that calls this one
        // first reads background coordinates afterwards.
        message.lParam = ScaleMouseLParam(message.lParam, GetUIScale());
        const int x = platform::PointParamX(message.lParam);
        const int y = platform::PointParamY(message.lParam);
        if (message.message == platform::kMsgLButtonDown) {
            // The press goes to the first button that accepts it, in the order they were added.
            for (size_t i = 0; i < m_arrButtons.size(); ++i)
                if (m_arrButtons[i]->OnPress(x, y)) break;
            return true;
        }
        // Unlike a press, the release is offered to all buttons, so the one pressed earlier learns
        // of it even when the point has moved off it.
        if (message.message == platform::kMsgLButtonUp) {
            // A click handler may run a modal screen here: index and bounds on every pass.
            for (size_t i = 0; i < m_arrButtons.size(); ++i) m_arrButtons[i]->OnRelease(x, y);
            return true;
        }
    } else if (message.message == WM_SKIN_CHILD_CLOSED) {
        // Only marks the window for repainting; the frame is composed when the paint message
        // arrives.
        platform::InvalidateRect(m_hWnd, nullptr, true);
    }
    return platform::Dialog::PreTranslateMessage(message);
}

void CSkinDialog::OnOK() {
    // Posting just queues the message: the parent repaints when a message loop gets to it, not
    // inside this call.
    if (const platform::WindowId parent = GetParentWindow()) platform::PostMessage(parent, WM_SKIN_CHILD_CLOSED, 0, 0);
    platform::Dialog::OnOK();
}

void CSkinDialog::OnCancel() {
    if (const platform::WindowId parent = GetParentWindow()) platform::PostMessage(parent, WM_SKIN_CHILD_CLOSED, 0, 0);
    platform::Dialog::OnCancel();
}

bool CSkinDialog::HasElement(const CSkinElement* element) const {
    // Elements are compared by address. The arrays hold plain pointers, so an element must stay in
    // place as long as the dialog may draw it.
    return std::find(m_arrElements.begin(), m_arrElements.end(), element) != m_arrElements.end();
}

void CSkinDialog::AddButton(CSkinButton& button, unsigned id, platform::StringView positionItem,
                            platform::StringView normalItem, platform::StringView pressedItem) {
    // Skips the skin lookup for a button that is already set up; one without a parent goes on to
    // AddButtonAt.
    if (HasElement(&button) && button.GetParent()) return;
    POINT point;
    GetSkinPoint2(point, positionItem, 1);
    AddButtonAt(button, point, id, normalItem, pressedItem);
}

void CSkinDialog::AddButtonAt(CSkinButton& button, POINT point, unsigned id, platform::StringView normalItem,
                              platform::StringView pressedItem) {
    const bool registered = HasElement(&button);
    // A registered button that was reset has lost its parent and id: it is set up again in
    // its place, or it would be drawn but never answer.
    if (registered && button.GetParent()) return;
    button.Init(point, this, id, normalItem, pressedItem);
    // A button set up again is already in both arrays; a second entry would draw it twice and
    // offer it each release twice.
    if (registered) return;
    // The typed array serves drawing and touches, the common one only the test for duplicates;
    // both must be filled together.
    m_arrButtons.push_back(&button);
    m_arrElements.push_back(&button);
}

void CSkinDialog::AddSprite(CSkinSprite& sprite, platform::StringView positionItem) {
    if (HasElement(&sprite)) return;
    POINT point;
    GetSkinPoint2(point, positionItem, 1);
    AddSpriteAt(sprite, point.x, point.y);
}

void CSkinDialog::AddSpriteAt(CSkinSprite& sprite, int x, int y) {
    if (HasElement(&sprite)) return;
    sprite.Place(x, y, this);
    m_arrSprites.push_back(&sprite);
    m_arrElements.push_back(&sprite);
}

void CSkinDialog::AddLabel(CSkinLabel& label, int id, platform::StringView rectItem, const char16_t* faceItem) {
    // Tested before the rectangle is read, so adding a label again costs no skin lookup.
    if (HasElement(&label)) return;
    RECT rect;
    GetSkinRect(rect, rectItem);
    AddLabelWithId(label, id, rect, faceItem);
}

void CSkinDialog::AddLabelAt(CSkinLabel& label, const RECT& rect, const char16_t* faceItem) {
    AddLabelWithId(label, 0, rect, faceItem);
}

void CSkinDialog::AddInitializedLabel(CSkinLabel& label) {
    // Init is not called here: the owner must have done it before the label is first drawn.
    if (HasElement(&label)) return;
    m_arrLabels.push_back(&label);
    m_arrElements.push_back(&label);
}

void CSkinDialog::AddLabelWithId(CSkinLabel& label, int id, const RECT& rect, const char16_t* faceItem) {
    if (HasElement(&label)) return;
    platform::String face = u"宋体";
    if (faceItem) face = GetSkinItem(faceItem);
    // A rectangle from top 40 to bottom 64 gives a font height of 24.
    label.Init(rect, this, id, rect.bottom - rect.top, platform::ToUpper(face));
    m_arrLabels.push_back(&label);
    m_arrElements.push_back(&label);
}
