// Fixtures of the data screens' tests: small skin packages with each screen's items
// (solid-colour pictures at known places), the headless display on a fake clock, and a
// script of taps run while a screen is modal.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "../skin/skin_ui_fixture.h"
#include "core/win_types.h"
#include "platform/window/dialog.h"
#include "support/scripted_messages.h"

namespace screen_fixture {

constexpr uint32_t kBackground = 0xFF203040, kNormal = 0xFF30A030, kPressed = 0xFFA03030, kSelected = 0xFFE0C000,
                   kUnselected = 0xFF606060, kMarker = 0xFF2080F0;

inline platform::String Num(int v) { return platform::Format(u"%d", v); }
inline platform::String Pt(int x, int y) { return platform::Format(u"{%d,%d}", x, y); }
inline platform::String Rc(int l, int t, int r, int b) { return platform::Format(u"{%d,%d,%d,%d}", l, t, r, b); }

// A button's three items: position, normal and pressed image (`pressed` names the
// pressed suffix, "_按下" or "_选中").
inline void Button(SkinUiPackage& p, const platform::String& base, int x, int y, const char16_t* pressed = u"_按下",
                   int w = 100, int h = 50) {
    p.Text(base + u"_位置", Pt(x, y));
    p.Image(base + u"_正常", w, h, kNormal);
    p.Image(base + pressed, w, h, kPressed);
}


// Geometry the tests tap.
struct Geometry {
    // Capture screen.
    static constexpr int kSafetyX = 100, kSafetyY = 80, kCameraX = 450, kCameraY = 80;  // 200 x 60
    static constexpr int kTypeBtnX = 600, kTypeBtnY = 180, kLimitBtnX = 600, kLimitBtnY = 260;
    static constexpr int kSaveX = 100, kExitX = 250, kDeleteX = 400, kUndoX = 550, kActionY = 380;
    // Grid pickers: origin (60, 122) → first choice at (60, 100), 150 x 60, pitch 170, rows 92 apart.
    static constexpr int kGridX = 60, kGridY = 122, kGridPitch = 170, kGridRowPitch = 60;
    // Type picker buttons: column c, row r at (40 + 190 c, 60 + 100 r), 150 x 60; return at (600, 400).
    // Lists: first row's rectangles start at y 60, rows 50 apart; the row's select area spans x 20..700.
    static constexpr int kRowY = 60, kRowPitch = 50;
};

// The capture screen and its three pickers.
inline void AddCaptureItems(SkinUiPackage& p, int perRow = 4) {
    using G = Geometry;
    p.Image(u"采集画面_底图", 800, 480, kBackground);
    p.Text(u"采集画面_安全信息_位置", Pt(G::kSafetyX, G::kSafetyY));
    p.Image(u"采集画面_安全信息_选中", 200, 60, kSelected);
    p.Image(u"采集画面_安全信息_未选", 200, 60, kUnselected);
    p.Text(u"采集画面_照相信息_位置", Pt(G::kCameraX, G::kCameraY));
    p.Image(u"采集画面_照相信息_选中", 200, 60, kSelected);
    p.Image(u"采集画面_照相信息_未选", 200, 60, kUnselected);
    Button(p, u"采集画面_更改按钮", G::kTypeBtnX, G::kTypeBtnY);
    p.Text(u"采集画面_语音类型_文字区域", Rc(150, 180, 550, 230));
    p.Text(u"采集画面_语音类型_文字颜色", u"{255,255,255}");
    p.Text(u"采集画面_限速_更改_位置", Pt(G::kLimitBtnX, G::kLimitBtnY));
    p.Text(u"采集画面_限速_文字区域", Rc(150, 260, 550, 310));
    p.Text(u"采集画面_限速_文字颜色", u"{255,255,0}");
    Button(p, u"采集画面_保存", G::kSaveX, G::kActionY);
    Button(p, u"采集画面_退出", G::kExitX, G::kActionY);
    Button(p, u"采集画面_删除", G::kDeleteX, G::kActionY);
    Button(p, u"采集画面_撤销", G::kUndoX, G::kActionY);

    p.Image(u"类型定义_底图", 800, 480, kBackground);
    p.Text(u"类型定义_类型_开始位置", Pt(G::kGridX, G::kGridY));
    p.Text(u"类型定义_长度", Num(G::kGridPitch));
    p.Text(u"类型定义_宽度", Num(G::kGridRowPitch));
    if (perRow >= 0) p.Text(u"类型定义_每行个数", Num(perRow));
    p.Text(u"类型定义_字体", u"20");
    p.Text(u"类型定义_文字颜色", u"{0,0,0}");
    p.Image(u"类型定义_类型_图片_正常", 150, 60, kUnselected);
    p.Image(u"类型定义_类型_图片_选中", 150, 60, kSelected);

    p.Image(u"数据采集2_背景", 800, 480, kBackground);
    static const char16_t* const kKeys[] = {u"电子监控", u"静止临时停车", u"压线拍照", u"单向道",
                                            u"公车专用道", u"收费站", u"休息站", u"加油站",
                                            u"隧道", u"学校路段", u"易肇事路段", u"铁路道口"};
    for (int k = 0; k < 12; ++k)
        Button(p, platform::String(u"数据采集2_") + kKeys[k], 40 + 190 * (k % 4), 60 + 100 * (k / 4), u"_按下", 150, 60);
    Button(p, u"数据采集2_返回", 600, 400);
}

// The trip day list and the trip detail screen, `rows` rows each (a negative count leaves
// the item out).
inline void AddTripItems(SkinUiPackage& p, int rows) {
    for (const char16_t* screen : {u"行车记录", u"记录详情"}) {
        const platform::String s = screen;
        p.Image(s + u"_底图", 800, 480, kBackground);
        Button(p, s + u"_删除", 600, 420, u"_选中", 80, 40);
        Button(p, s + u"_上一页", 20, 420, u"_选中", 80, 40);
        Button(p, s + u"_下一页", 140, 420, u"_选中", 80, 40);
        Button(p, s + u"_返回", 700, 420, u"_选中", 80, 40);
        if (rows >= 0) p.Text(s + u"_行数", Num(rows));
        p.Text(s + u"_行距", Num(Geometry::kRowPitch));
        p.Text(s + u"_行1_选择_位置", Pt(10, Geometry::kRowY - 5));
        p.Image(s + u"_行1_选择_图片", 590, 40, kMarker);
        p.Text(s + u"_页码_区域", Rc(300, 420, 500, 460));
        p.Text(s + u"_文字颜色", u"{255,255,255}");
    }
    const int y = Geometry::kRowY;
    p.Text(u"行车记录_行1_日期_区域", Rc(20, y, 200, y + 30));
    p.Text(u"行车记录_行1_总里数_区域", Rc(220, y, 400, y + 30));
    p.Text(u"行车记录_行1_时间_区域", Rc(420, y, 580, y + 30));
    Button(p, u"行车记录_行1_详细", 620, y, u"_选中", 60, 30);
    p.Text(u"记录详情_行1_序号_区域", Rc(20, y, 80, y + 30));
    p.Text(u"记录详情_行1_最高车速_区域", Rc(90, y, 200, y + 30));
    p.Text(u"记录详情_行1_平均车速_区域", Rc(210, y, 320, y + 30));
    p.Text(u"记录详情_行1_累计里程_区域", Rc(330, y, 450, y + 30));
    p.Text(u"记录详情_行1_行驶时间_区域", Rc(460, y, 540, y + 30));
    p.Text(u"记录详情_行1_停车时间_区域", Rc(550, y, 630, y + 30));
}
// Centre of list row k's select area.
inline std::pair<int, int> RowAt(int k) { return {300, Geometry::kRowY + 10 + k * Geometry::kRowPitch}; }

// Fuel screens. Entry keypad: digit d at (450 + 65 (d mod 5), 250 + 55 (d div 5)), 60 x 50.
struct FuelGeometry {
    static constexpr int kFieldX = 20, kFieldW = 280, kFieldY[5] = {20, 80, 140, 200, 260};  // date, price, amount, litres, distance
    static constexpr RECT kKmChart{20, 80, 390, 400}, kConsumptionChart{410, 80, 780, 400};
    static constexpr uint32_t kChart = 0xFFFF8000;  // {255,128,0}
};
inline std::pair<int, int> DigitKey(int d) { return {450 + 65 * (d % 5) + 30, 250 + 55 * (d / 5) + 25}; }
inline std::pair<int, int> FieldAt(int field) { return {150, FuelGeometry::kFieldY[field] + 20}; }

inline void AddFuelItems(SkinUiPackage& p, int rows) {
    // Statistics.
    p.Image(u"油耗画面_底图", 800, 480, kBackground);
    Button(p, u"油耗画面_加油", 20, 420, u"_按下", 80, 40);
    Button(p, u"油耗画面_纪录", 140, 420, u"_按下", 80, 40);
    Button(p, u"油耗画面_返回", 700, 420, u"_按下", 80, 40);
    Button(p, u"油耗画面_上页", 300, 420, u"_按下", 80, 40);
    Button(p, u"油耗画面_下页", 420, 420, u"_按下", 80, 40);
    p.Text(u"油耗画面_文字油耗_区域", Rc(20, 20, 380, 50));
    p.Text(u"油耗画面_文字平均油耗_区域", Rc(420, 20, 780, 50));
    p.Text(u"油耗字体", u"宋体");
    p.Text(u"油耗画面_文字颜色", u"{255,255,255}");
    p.Text(u"油耗画面_统计油耗_区域", Rc(20, 80, 390, 400));
    p.Text(u"油耗画面_统计平均油耗_区域", Rc(410, 80, 780, 400));
    p.Text(u"油耗画面_统计图颜色", u"{255,128,0}");
    // Entry.
    p.Image(u"油耗加油_底图", 800, 480, kBackground);
    Button(p, u"油耗加油_确定", 600, 420, u"_按下", 80, 40);
    Button(p, u"油耗加油_返回", 700, 420, u"_按下", 80, 40);
    for (int d = 0; d < 10; ++d)
        Button(p, platform::Format(u"油耗加油_%d", d), 450 + 65 * (d % 5), 250 + 55 * (d / 5), u"_按下", 60, 50);
    Button(p, u"油耗加油_点", 450, 360, u"_按下", 60, 50);
    Button(p, u"油耗加油_连字符", 515, 360, u"_按下", 60, 50);
    Button(p, u"油耗加油_删除", 580, 360, u"_按下", 60, 50);
    static const char16_t* const kFields[5] = {u"日期", u"单价", u"金额", u"油量", u"里程"};
    for (int f = 0; f < 5; ++f) {
        const int y = FuelGeometry::kFieldY[f];
        p.Text(platform::String(u"油耗加油_") + kFields[f] + u"_区域", Rc(20, y, 300, y + 40));
        if (f == 0) continue;
        p.Text(platform::String(u"油耗加油_") + kFields[f] + u"-_位置", Pt(310, y));
        p.Text(platform::String(u"油耗加油_") + kFields[f] + u"+_位置", Pt(370, y));
    }
    p.Image(u"油耗加油_-_正常", 50, 40, kNormal);
    p.Image(u"油耗加油_-_按下", 50, 40, kPressed);
    p.Image(u"油耗加油_+_正常", 50, 40, kNormal);
    p.Image(u"油耗加油_+_按下", 50, 40, kPressed);
    p.Text(u"油耗加油_油箱灯亮_位置", Pt(20, 340));
    p.Image(u"油耗加油_油箱灯亮_正常", 100, 50, kUnselected);
    p.Image(u"油耗加油_油箱灯亮_按下", 100, 50, kSelected);
    // Record list.
    p.Image(u"油耗记录_底图", 800, 480, kBackground);
    Button(p, u"油耗记录_上一页", 20, 420, u"_选中", 80, 40);
    Button(p, u"油耗记录_下一页", 140, 420, u"_选中", 80, 40);
    Button(p, u"油耗记录_返回", 700, 420, u"_选中", 80, 40);
    Button(p, u"油耗记录_删除", 600, 420, u"_选中", 80, 40);
    Button(p, u"油耗记录_增补", 480, 420, u"_选中", 80, 40);
    p.Text(u"记录详情_页码_区域", Rc(300, 420, 460, 460));
    if (rows >= 0) p.Text(u"油耗记录_行数", Num(rows));
    p.Text(u"油耗记录_行距", Num(Geometry::kRowPitch));
    p.Text(u"油耗记录_文字颜色", u"{255,255,255}");
    const int y = Geometry::kRowY;
    p.Text(u"油耗记录_行1_日期_区域", Rc(20, y, 150, y + 30));
    p.Text(u"油耗记录_行1_油量_区域", Rc(160, y, 260, y + 30));
    p.Text(u"油耗记录_行1_金额_区域", Rc(270, y, 370, y + 30));
    p.Text(u"油耗记录_行1_累计里程_区域", Rc(380, y, 500, y + 30));
    p.Text(u"油耗记录_行1_估算_区域", Rc(510, y, 640, y + 30));
    Button(p, u"油耗记录_行1_详细", 650, y, u"_选中", 60, 30);
    p.Text(u"油耗记录_行1_选择_位置", Pt(10, y - 5));
    p.Image(u"油耗记录_行1_选择_图片", 630, 40, kMarker);
}

// The point data manager.
inline void AddDataManagerItems(SkinUiPackage& p, int rows) {
    p.Image(u"数据管理_底图", 800, 480, kBackground);
    Button(p, u"数据管理_删除", 600, 420, u"_选中", 80, 40);
    Button(p, u"数据管理_上一页", 20, 420, u"_选中", 80, 40);
    Button(p, u"数据管理_下一页", 140, 420, u"_选中", 80, 40);
    Button(p, u"数据管理_返回", 700, 420, u"_选中", 80, 40);
    if (rows >= 0) p.Text(u"数据管理_行数", Num(rows));
    p.Text(u"数据管理_行距", Num(Geometry::kRowPitch));
    const int y = Geometry::kRowY;
    p.Text(u"数据管理_行1_序号_区域", Rc(20, y, 60, y + 40));
    p.Text(u"数据管理_行1_位置_区域", Rc(70, y, 300, y + 40));
    p.Text(u"数据管理_行1_时间_区域", Rc(310, y, 450, y + 40));
    p.Text(u"数据管理_行1_类型_区域", Rc(460, y, 600, y + 40));
    Button(p, u"数据管理_行1_修订", 650, y, u"_选中", 60, 30);
    p.Text(u"数据管理_行1_选择_位置", Pt(10, y - 5));
    p.Image(u"数据管理_行1_选择_图片", 630, 40, kMarker);
    p.Text(u"数据管理_页码_区域", Rc(300, 420, 460, 460));
    p.Text(u"数据管理_文字颜色", u"{255,255,255}");
}

// Centre of the grid picker's choice i (4 per row).
inline std::pair<int, int> GridChoice(int i, int perRow = 4) {
    return {Geometry::kGridX + (i % perRow) * Geometry::kGridPitch + 75,
            Geometry::kGridY - 22 + (i / perRow) * (Geometry::kGridRowPitch + 32) + 30};
}
inline std::pair<int, int> TypeButton(int k) { return {40 + 190 * (k % 4) + 75, 60 + 100 * (k / 4) + 30}; }

}  // namespace screen_fixture

// A test with a device, a fresh skin state, the headless display on a fake clock and a
// scripted message sink.
class ScreenTest : public SkinUiTest {
protected:
    // Steps run one per idle turn while a screen runs modally; a step returning false is
    // tried again on the next turn.
    void Script(std::vector<std::function<bool()>> steps) {
        for (auto& step : steps) m_display.AddIdleAction(std::move(step));
    }
    std::function<bool()> TapAt(int x, int y) {
        return [this, x, y] {
            m_display.Tap(x, y);
            return true;
        };
    }
    std::function<bool()> TapAt(std::pair<int, int> at) { return TapAt(at.first, at.second); }
    // Press at one place and release at another.
    std::function<bool()> Drag(std::pair<int, int> from, std::pair<int, int> to) {
        return [this, from, to] {
            m_display.Press(from.first, from.second);
            m_display.Move(to.first, to.second);
            m_display.Release(to.first, to.second);
            return true;
        };
    }
    // Runs `check` on an idle turn while the screen is up (it must not tap).
    std::function<bool()> Check(std::function<void()> check) {
        return [check] {
            check();
            return true;
        };
    }
    uint32_t PixelAt(std::pair<int, int> at) { return ScreenPixel(at.first, at.second); }

    ScriptedMessages m_messages;
};
