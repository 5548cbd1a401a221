// An image element with several frames, one shown at a time.
#pragma once

#include <memory>
#include <vector>

#include "skin/skin_element.h"

class CSkinSprite : public CSkinElement {
public:
    CSkinSprite() = default;
    ~CSkinSprite() override = default;

    // Position and home position become (x, y); the parent is the window RedrawNow draws on.
    void Place(int x, int y, CSkinDialog* parent);
    // Appends the image item's value as a frame (reporting a missing item); the first
    // frame's size sets the rectangle (its pixels are decoded when first drawn).
    void AddFrame(platform::StringView itemName);
    void AddFrame2(platform::StringView itemName);
    // Shows frame n modulo the frame count (n taken as unsigned); a frame that does not
    // decode falls back to frame 0.
    void SetFrame(int n);
    // Shows frame n placed (5 - step) / 5 of its width left of its home.
    void SetFrameSliding(int n, int step);
    void NextFrame();
    void Step(int redraw);
    // Decodes every frame ahead (replacing an older set).
    void Preload();
    // Draws the current frame straight onto the parent window.
    void RedrawNow();
    // Lets the decoded current frame go (its screen closed); it is decoded again when drawn.
    void ReleasePictures();
    // Drops every frame; visible, frame 0, at (0, 0), no rectangle.
    void Clear();

    void Draw(platform::Dc& dc) override;

    int GetFrame() const { return m_nFrame; }
    int GetFrameCount() const { return static_cast<int>(m_arrFrames.size()); }
    const RECT& GetRect() const { return m_rect; }
    int GetX() const { return m_x; }
    int GetY() const { return m_y; }
    bool HasImage() const { return m_image.IsLoaded(); }

    int m_bVisible = 1;

private:
    void AppendFrame(platform::String value, platform::StringView itemName);
    unsigned FrameIndex(int n) const;
    // Decodes frame `index` into the current image, or frame 0 when it does not decode;
    // returns the frame decoded.
    unsigned LoadFrameOrFirst(unsigned index);
    void SetRectFromImage();

    CSkinDialog* m_pParent = nullptr;
    int m_nFrame = 0;
    int m_x = 0;
    int m_y = 0;
    POINT m_ptHome{0, 0};
    RECT m_rect{0, 0, 0, 0};
    std::vector<platform::String> m_arrFrames;
    CSkinImage m_image;
    std::unique_ptr<CSkinImage[]> m_pPreloaded;
};
