/*
 * Builds a page of list rows by repeating one template row downwards, then shows, marks and
 * hit-tests those rows by zero-based index. AddLabels has to come first, because it stores the row
 * count, column count and pitch that the buttons, the selection picture and the tap test work
 * from. ShowRow and TappedRow are linked through label visibility: a row hidden by the one cannot
 * be tapped in the other.
 */
#include "screens/paged_rows.h"

#include <algorithm>

#include "skin/skin_items.h"

void CPagedRows::AddLabels(CSkinDialog& dlg, const RECT* firstRow, int columns, int rows, int pitch, uint32_t color,
                           const char16_t* const* placeholders) {
    // Both counts are cut to the size of the fixed arrays; firstRow and placeholders must hold at
    // least the clamped number of columns.
    m_columns = std::clamp(columns, 0, kMaxColumns);
    m_rows = std::clamp(rows, 0, kMaxRowsPerPage);
    m_pitch = pitch;
    for (int k = 0; k < m_rows; ++k)
        for (int c = 0; c < m_columns; ++c) {
            CSkinLabel& label = Cell(k, c);
            dlg.AddLabelAt(label, OffsetRectBy(firstRow[c], 0, k * m_pitch));
            label.m_crText = color;
            if (placeholders) label.SetText(placeholders[c]);
        }
}

void CPagedRows::AddButtons(CSkinDialog& dlg, platform::StringView positionItem, unsigned firstId,
                            platform::StringView normalItem, platform::StringView selectedItem) {
    POINT first;
    GetSkinPoint(first, positionItem);
    for (int k = 0; k < m_rows; ++k)
        dlg.AddButtonAt(m_buttons[Index(k)], {first.x, first.y + k * m_pitch}, firstId + static_cast<unsigned>(k),
                        normalItem, selectedItem);
    m_hasButtons = true;
}

void CPagedRows::AddSelection(CSkinDialog& dlg, platform::StringView positionItem, platform::StringView pictureItem) {
    dlg.AddSprite(m_select, positionItem);
    m_select.AddFrame(pictureItem);
    // The first row's position and rectangle are kept before the picture ever moves. SelectRow and
    // TappedRow offset from them, so repeated selections do not add up.
    m_ptSelect = {m_select.GetX(), m_select.GetY()};
    m_rcSelect = m_select.GetRect();
    m_select.m_bVisible = 0;
}

void CPagedRows::ShowRow(int row, bool shown) {
    for (int c = 0; c < m_columns; ++c) Cell(row, c).m_bVisible = shown;
    if (m_hasButtons) m_buttons[Index(row)].m_bVisible = shown;
}

void CPagedRows::SelectRow(CSkinDialog& dlg, int row) {
    m_select.Place(m_ptSelect.x, m_ptSelect.y + row * m_pitch, &dlg);
    m_select.m_bVisible = 1;
}

int CPagedRows::TappedRow(const platform::Message& message, platform::WindowId window) const {
    if (window == 0 || message.window != window || message.message != platform::kMsgLButtonDown || m_columns == 0)
        return -1;
    const int x = platform::PointParamX(message.lParam);
    const int y = platform::PointParamY(message.lParam);
    // The scan ends at the first hidden row, so shown rows must be contiguous from the top.
    for (int k = 0; k < m_rows && Cell(k, 0).m_bVisible; ++k)
        if (PointInRect(OffsetRectBy(m_rcSelect, 0, k * m_pitch), x, y)) return k;
    return -1;
}
