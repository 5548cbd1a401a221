// A memory device context over a rectangle, with its own bitmap of the rectangle's size
// filled white; the bitmap and the DC are freed with the object.
#pragma once

#include "core/win_types.h"
#include "platform/gfx/gfx.h"

class CMemDC : public platform::Dc {
public:
    // `compatible` is the DC the picture is meant for (all DCs here are 32-bit).
    CMemDC(const platform::Dc& compatible, const RECT& rect);
    ~CMemDC();
    CMemDC(const CMemDC&) = delete;
    CMemDC& operator=(const CMemDC&) = delete;

    const RECT& GetRect() const { return m_rect; }

private:
    platform::Bitmap m_bitmap;
    platform::Bitmap* m_pOldBitmap = nullptr;
    RECT m_rect;
};
