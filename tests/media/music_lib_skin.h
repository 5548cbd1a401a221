// The music library's skin items for tests: the list box's and the screen's own, with the
// mode pictures in two colours that tell them apart on screen.
#pragma once

#include "skin/skin_ui_fixture.h"

constexpr uint32_t kRandomColour = 0xFF00C000, kInOrderColour = 0xFFC00000;

// Rows 60 pixels high: the title at y 60, item row r at 60 + 60 r; six rows.
inline void AddListSkin(SkinUiPackage& p) {
    p.Text(u"列表框_行数", u"6")
        .Text(u"列表框_起始位置", u"{40,120}")
        .Text(u"列表框_行高", u"60")
        .Text(u"列表框_文字_大小", u"24")
        .Text(u"列表框_其他行_图标位置", u"{40,130}")
        .Text(u"列表框_文字_其他行区域", u"{100,120,600,180}")
        .Text(u"列表框_文字_颜色", u"{255,255,255}")
        .Text(u"列表框_首行_图标位置", u"{40,70}")
        .Text(u"列表框_文字_首行区域", u"{100,60,600,120}")
        .Image(u"列表框_图片_选中", 560, 60, 0xFF404080)
        .Text(u"列表框_滑动条_位置", u"{700,60}")
        .Image(u"列表框_滑动条_图片", 20, 360, 0xFF202020)
        .Text(u"列表框_游标_区域", u"{700,60,720,420}")
        .Image(u"列表框_游标_图片", 20, 40, 0xFF808080)
        .Text(u"列表框_上翻_按钮_位置", u"{740,60}")
        .Image(u"列表框_上翻_按钮_正常", 40, 40, 0xFF303030)
        .Image(u"列表框_上翻_按钮_按下", 40, 40, 0xFF505050)
        .Text(u"列表框_下翻_按钮_位置", u"{740,380}")
        .Image(u"列表框_下翻_按钮_正常", 40, 40, 0xFF303030)
        .Image(u"列表框_下翻_按钮_按下", 40, 40, 0xFF505050)
        .Image(u"列表框_向上_图标", 40, 40, 0xFF00FFFF)
        .Image(u"列表框_目录_图标", 40, 40, 0xFFFFFF00)
        .Image(u"列表框_音乐_图标", 40, 40, 0xFFFF00FF);
}

inline void AddLibrarySkin(SkinUiPackage& p) {
    p.Image(u"曲库_底图", 800, 480, 0xFF101010)
        .Text(u"曲库_播放_位置", u"{620,430}")
        .Image(u"曲库_播放_正常", 80, 40, 0xFF00A000)
        .Image(u"曲库_播放_按下", 80, 40, 0xFF00F000)
        .Text(u"曲库_返回_位置", u"{710,430}")
        .Image(u"曲库_返回_正常", 80, 40, 0xFFA00000)
        .Image(u"曲库_返回_按下", 80, 40, 0xFFF00000)
        .Text(u"曲库_随机循环_位置", u"{20,430}")
        .Image(u"曲库_随机_图片", 80, 40, kRandomColour)
        .Image(u"曲库_循环_图片", 80, 40, kInOrderColour);
}

