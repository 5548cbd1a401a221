/*
 * Selects a new white bitmap into the DC, and puts the previous one back before deleting it.
 */
#include "skin/mem_dc.h"

CMemDC::CMemDC(const platform::Dc&, const RECT& rect) : m_rect(rect) {
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (m_bitmap.Create(width, height)) {
        m_pOldBitmap = SelectObject(&m_bitmap);
        PatBlt(0, 0, width, height, platform::kWhiteness);
    }
}

CMemDC::~CMemDC() {
    SelectObject(m_pOldBitmap);
    m_bitmap.Delete();
}
