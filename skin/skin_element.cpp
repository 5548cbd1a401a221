/*
 * Loads a picture into a holder that must be released before it takes another, and draws nothing
 * while the holder is empty.
 */
#include "skin/skin_element.h"

#include "skin/skin_folder.h"
#include "skin/skin_items.h"

int CSkinImage::LoadFromSkin(platform::StringView value) {
    if (m_pImage) return 0;
    m_pImage = LoadPackageImage(value);
    return m_pImage ? 1 : 0;
}

int CSkinImage::LoadFile(platform::StringView name) {
    if (m_pImage) return 0;
    m_pImage = LoadImageFile(name);
    return m_pImage ? 1 : 0;
}

void CSkinImage::Release() {
    m_pImage.reset();
    // The folder's cached file goes too, even when this holder was empty, so the next LoadFile
    // reads from disk.
    GetSkinFolder().ClearImageCache();
}

void CSkinImage::Draw(platform::Dc& dc, int x, int y) const {
    if (m_pImage) dc.DrawImage(*m_pImage, x, y);
}

void CSkinImage::DrawInRect(platform::Dc& dc, const RECT& rect) const {
    if (m_pImage) dc.DrawImage(*m_pImage, ToGfxRect(rect));
}
