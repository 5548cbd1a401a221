// The rows of a paged list screen: on each row one label per column and, where the screen has
// them, a row button, all laid out from row 1's skin items one row pitch apart; and the
// selection picture, whose rectangle on each row is that row's touch area.
#pragma once

#include <array>

#include "platform/base/text.h"
#include "platform/window/window.h"
#include "screens/screen_common.h"
#include "skin/skin_dialog.h"

class CPagedRows {
public:
    static constexpr int kMaxColumns = 6;

    // `columns` rectangles of row 1 (at most kMaxColumns), repeated on `rows` rows (at most
    // kMaxRowsPerPage) `pitch` pixels apart; each label gets the colour and, when given, the
    // column's placeholder text.
    void AddLabels(CSkinDialog& dlg, const RECT* firstRow, int columns, int rows, int pitch, uint32_t color,
                   const char16_t* const* placeholders = nullptr);
    // A button on each row (after AddLabels), row 1 at the skin point; ids firstId, firstId+1, ...
    void AddButtons(CSkinDialog& dlg, platform::StringView positionItem, unsigned firstId,
                    platform::StringView normalItem, platform::StringView selectedItem);
    // The selection picture, hidden until a row is selected.
    void AddSelection(CSkinDialog& dlg, platform::StringView positionItem, platform::StringView pictureItem);

    CSkinLabel& Cell(int row, int column) { return m_labels[Index(column)][Index(row)]; }
    const CSkinLabel& Cell(int row, int column) const { return m_labels[Index(column)][Index(row)]; }
    const CSkinButton& Button(int row) const { return m_buttons[Index(row)]; }
    const CSkinSprite& Selection() const { return m_select; }

    // Shows or hides a row's labels and its button.
    void ShowRow(int row, bool shown);
    void HideSelection() { m_select.m_bVisible = 0; }
    // The selection picture on a row of the page.
    void SelectRow(CSkinDialog& dlg, int row);
    bool IsSelectionShown() const { return m_select.m_bVisible != 0; }
    // The row tapped by a button-down on `window`: a shown row (rows are shown from the top)
    // whose touch area holds the point; -1 for anything else.
    int TappedRow(const platform::Message& message, platform::WindowId window) const;

private:
    static size_t Index(int i) { return static_cast<size_t>(i); }

    std::array<std::array<CSkinLabel, kMaxRowsPerPage>, kMaxColumns> m_labels;
    std::array<CSkinButton, kMaxRowsPerPage> m_buttons;
    CSkinSprite m_select;
    RECT m_rcSelect{0, 0, 0, 0};
    POINT m_ptSelect{0, 0};
    int m_columns = 0;
    int m_rows = 0;
    int m_pitch = 0;
    bool m_hasButtons = false;
};
