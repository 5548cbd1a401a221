// The windowless pieces of a skinned screen: the element base and the image holder.
#pragma once

#include <memory>

#include "core/win_types.h"
#include "platform/gfx/gfx.h"
#include "platform/image/image.h"
#include "platform/base/text.h"

class CSkinDialog;

inline platform::Rect ToGfxRect(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

// Something a screen draws into its compose DC, in design pixels.
class CSkinElement {
public:
    virtual ~CSkinElement() = default;
    virtual void Draw(platform::Dc& dc) = 0;
};

// Holder of one decoded image.
class CSkinImage {
public:
    CSkinImage() = default;
    virtual ~CSkinImage() = default;
    CSkinImage(const CSkinImage&) = delete;
    CSkinImage& operator=(const CSkinImage&) = delete;

    // Decodes a package image value ("type|offset|size") when nothing is held; 1 when an
    // image is held now. Does nothing and returns 0 when one is held already.
    int LoadFromSkin(platform::StringView value);
    // Decodes a file of the skin folder when nothing is held; 1 when an image is held now.
    int LoadFile(platform::StringView name);
    void Release();
    bool IsLoaded() const { return m_pImage != nullptr; }
    int GetWidth() const { return m_pImage ? m_pImage->width : 0; }
    int GetHeight() const { return m_pImage ? m_pImage->height : 0; }
    // At natural size, blending the image's alpha over the destination.
    void Draw(platform::Dc& dc, int x, int y) const;
    // Stretched into the rectangle, with alpha.
    void DrawInRect(platform::Dc& dc, const RECT& rect) const;

private:
    std::unique_ptr<platform::Image> m_pImage;
};
