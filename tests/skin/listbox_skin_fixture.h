// The list box's skin items for screens that hold one: 10 rows of 40 pixels on 800 x 480.
// Row 0 (the title) has its text at y 40..70, row j >= 1 at y 85 + 40 (j - 1) .. +30, from
// x 100 to 500; highlights (450 x 40) start at (100, 80), the top-left of row 1; the
// slider stands at x 700, its cursor (20 x 40) travels y 80..440; the up arrow (40 x 40)
// at (740, 30), the down arrow at (740, 440). Row icons are 30 x 30 at x 60.
#pragma once

#include <string>

#include "skin_ui_fixture.h"

namespace listbox_fixture {

constexpr uint32_t kHighlight = 0xFF30A030, kSlider = 0xFF505050, kCursor = 0xFFE0E0E0, kUp = 0xFF2020E0,
                   kUpPressed = 0xFF8080FF, kDown = 0xFFE02020, kDownPressed = 0xFFFF8080;
constexpr uint32_t kIcons[] = {0xFFC0C000, 0xFF00C0C0, 0xFFC000C0};
constexpr int kRowHeight = 40;

inline int RowTextTop(int row) { return row == 0 ? 40 : 85 + (row - 1) * kRowHeight; }
inline int RowMiddle(int row) { return RowTextTop(row) + 15; }

inline SkinUiPackage& AddListBoxItems(SkinUiPackage& p, int rows = 10) {
    const std::u16string rowCount = platform::Utf8ToUtf16(std::to_string(rows));
    return p.Text(u"列表框_行数", rowCount)
        .Text(u"列表框_起始位置", u"{100,80}")
        .Text(u"列表框_行高", u"40")
        .Text(u"列表框_文字_大小", u"24")
        .Text(u"列表框_其他行_图标位置", u"{60,85}")
        .Text(u"列表框_文字_其他行区域", u"{100,85,500,115}")
        .Text(u"列表框_文字_颜色", u"{255,255,255}")
        .Text(u"列表框_首行_图标位置", u"{60,40}")
        .Text(u"列表框_文字_首行区域", u"{100,40,500,70}")
        .Image(u"列表框_图片_选中", 450, 40, kHighlight)
        .Text(u"列表框_滑动条_位置", u"{700,80}")
        .Image(u"列表框_滑动条_图片", 20, 360, kSlider)
        .Text(u"列表框_游标_区域", u"{700,80,720,440}")
        .Image(u"列表框_游标_图片", 20, 40, kCursor)
        .Text(u"列表框_上翻_按钮_位置", u"{740,30}")
        .Image(u"列表框_上翻_按钮_正常", 40, 40, kUp)
        .Image(u"列表框_上翻_按钮_按下", 40, 40, kUpPressed)
        .Text(u"列表框_下翻_按钮_位置", u"{740,440}")
        .Image(u"列表框_下翻_按钮_正常", 40, 40, kDown)
        .Image(u"列表框_下翻_按钮_按下", 40, 40, kDownPressed)
        .Image(u"列表框_向上_图标", 30, 30, kIcons[0])
        .Image(u"列表框_目录_图标", 30, 30, kIcons[1])
        .Image(u"列表框_应用_图标", 30, 30, kIcons[2]);
}

}  // namespace listbox_fixture
