/*
 * Shows one picture out of a list of frames, which are kept as item values and decoded on demand.
 * At most one decoded frame sits in m_image, and since a holder refuses a second picture, changing
 * frame releases it first. After Preload the frames come from a fully decoded set, and frame
 * changes and painting no longer fill m_image. Changing frame also resizes the rectangle to the
 * new picture at m_x, m_y.
 */
#include "skin/skin_element_sprite.h"

#include "platform/window/window_dc.h"
#include "skin/skin_dialog.h"
#include "skin/skin_items.h"

void CSkinSprite::Place(int x, int y, CSkinDialog* parent) {
    if (m_rect.right > m_rect.left && m_rect.bottom > m_rect.top) {  // a placed picture moves along
        m_rect = {x, y, x + (m_rect.right - m_rect.left), y + (m_rect.bottom - m_rect.top)};
    }
    m_x = x;
    m_y = y;
    m_ptHome = {x, y};
    m_pParent = parent;
}

void CSkinSprite::AppendFrame(platform::String value, platform::StringView itemName) {
    if (value.empty()) ReportMissingSkinItem(itemName);
    // A missing item is stored too, so later frames keep their numbers.
    m_arrFrames.push_back(std::move(value));
    if (m_rect.right <= m_rect.left || m_rect.bottom <= m_rect.top) {
        // The first frame's size is read from its header; its pixels are decoded when the
        // sprite is first drawn (a screen laid out long before it is shown holds none).
        int width = 0, height = 0;
        if (MeasurePackageImage(m_arrFrames.back(), width, height)) {
            m_rect = {m_x, m_y, m_x + width, m_y + height};
        } else {
            m_image.LoadFromSkin(m_arrFrames.back());  // tells why it gives no image
            SetRectFromImage();
        }
    }
}

void CSkinSprite::AddFrame(platform::StringView itemName) { AppendFrame(GetSkinItem(itemName), itemName); }
void CSkinSprite::AddFrame2(platform::StringView itemName) { AppendFrame(GetSkinItem2(itemName), itemName); }

// The list must not be empty, which the callers check, since the modulo would divide by zero. With
// 4 frames, 5 gives 1 and -1, taken as 4294967295, gives 3; with 3 frames -1 gives 0.
unsigned CSkinSprite::FrameIndex(int n) const {
    return static_cast<unsigned>(n) % static_cast<unsigned>(m_arrFrames.size());
}

// m_image must be empty on entry: LoadFromSkin returns 0 while a picture is held, which would look
// like a failed decode.
unsigned CSkinSprite::LoadFrameOrFirst(unsigned index) {
    if (m_image.LoadFromSkin(m_arrFrames[index])) return index;
    m_image.LoadFromSkin(m_arrFrames[0]);
    return 0;
}

void CSkinSprite::SetRectFromImage() {
    const CSkinImage& shown = m_pPreloaded ? m_pPreloaded[m_nFrame] : m_image;
    m_rect = {m_x, m_y, m_x + shown.GetWidth(), m_y + shown.GetHeight()};
}

void CSkinSprite::SetFrame(int n) {
    if (m_arrFrames.empty()) return;
    unsigned index = FrameIndex(n);
    if (static_cast<int>(index) != m_nFrame) {
        m_image.Release();
        if (!m_pPreloaded) index = LoadFrameOrFirst(index);
        m_nFrame = static_cast<int>(index);
        SetRectFromImage();
    }
    m_nFrame = static_cast<int>(index);
}

void CSkinSprite::SetFrameSliding(int n, int step) {
    if (m_arrFrames.empty()) return;
    unsigned index = FrameIndex(n);
    m_image.Release();
    if (!m_pPreloaded) index = LoadFrameOrFirst(index);
    m_nFrame = static_cast<int>(index);
    const CSkinImage& shown = m_pPreloaded ? m_pPreloaded[m_nFrame] : m_image;
    const int width = shown.GetWidth();
    m_y = m_ptHome.y;
    // Step 0 puts the frame a full width left of home and step 5 puts it at home; a width of 100
    // at step 2 gives 3 * 100 / 5 = 60 pixels left. This comes before SetRectFromImage, which
    // reads m_x and m_y.
    m_x = m_ptHome.x - (5 - step) * width / 5;
    SetRectFromImage();
}

void CSkinSprite::NextFrame() {
    if (m_arrFrames.empty()) return;
    // Wraps from the last frame to 0. Unlike SetFrame there is no fallback, so a frame that does
    // not decode leaves an empty rectangle.
    m_nFrame = static_cast<int>((static_cast<size_t>(m_nFrame) + 1) % m_arrFrames.size());
    m_image.Release();
    if (!m_pPreloaded) m_image.LoadFromSkin(m_arrFrames[m_nFrame]);
    SetRectFromImage();
}

void CSkinSprite::Step(int redraw) {
    NextFrame();
    if (redraw) RedrawNow();
}

void CSkinSprite::Preload() {
    auto frames = std::make_unique<CSkinImage[]>(m_arrFrames.size());
    for (size_t i = 0; i < m_arrFrames.size(); ++i) frames[i].LoadFromSkin(m_arrFrames[i]);
    // The set has one entry per frame present now and is indexed by m_nFrame, so frames are to be
    // added before this call.
    m_pPreloaded = std::move(frames);
}

void CSkinSprite::RedrawNow() {
    if (!m_pParent || !m_pParent->Window() || m_nFrame < 0 || m_nFrame >= GetFrameCount()) return;
    if (!m_pPreloaded && !m_image.IsLoaded()) m_image.LoadFromSkin(m_arrFrames[m_nFrame]);
    platform::WindowDc dc(m_pParent->Window());
    if (m_pPreloaded) {
        const CSkinImage& image = m_pPreloaded[m_nFrame];
        image.DrawInRect(dc, {m_x, m_y, m_x + image.GetWidth(), m_y + image.GetHeight()});
    } else {
        m_image.Draw(dc, m_x, m_y);
    }
}

// A preloaded set stays in memory.
void CSkinSprite::ReleasePictures() { m_image.Release(); }

void CSkinSprite::Clear() {
    m_arrFrames.clear();
    m_pPreloaded.reset();
    m_image.Release();
    m_bVisible = 1;
    m_nFrame = 0;
    m_x = m_y = 0;
    m_ptHome = {0, 0};
    m_rect = {0, 0, 0, 0};
}

void CSkinSprite::Draw(platform::Dc& dc) {
    if (!m_bVisible) {
        m_image.Release();  // a hidden sprite holds no pixels
        return;
    }
    if (m_nFrame < 0 || m_nFrame >= GetFrameCount()) return;
    if (m_pPreloaded) {
        m_pPreloaded[m_nFrame].Draw(dc, m_x, m_y);
        return;
    }
    if (!m_image.IsLoaded()) m_image.LoadFromSkin(m_arrFrames[m_nFrame]);
    m_image.Draw(dc, m_x, m_y);
}
