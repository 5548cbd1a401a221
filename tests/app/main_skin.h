// A main-screen skin for the program's tests: every item the main screen, the splash and
// the central object read, each picture a solid colour that says which item and frame it
// is, at the places of the 800x480 design.
#pragma once

#include <string>

#include "core/warning_types.h"
#include "platform/base/text.h"
#include "skin/skin_ui_fixture.h"

namespace main_skin {

constexpr uint32_t kBackground = 0xFF202020;
constexpr uint32_t kSplash = 0xFF303060;
// The frame number goes into one colour byte, so a test can read it back from a pixel. Digit 0 is
// 0xFF100080 and digit 9 is 0xFFA00080; the shift binds before the OR.
inline uint32_t Digit(int d) { return 0xFF000080u | static_cast<uint32_t>(0x10 * (d + 1)) << 16; }
inline uint32_t Limit(int k) { return 0xFF800000u | static_cast<uint32_t>(0x10 * (k + 1)); }
// k = 0 is the default picture and warning type i uses k = i + 1. Up to k = 30 the shade stays
// within the blue byte.
inline uint32_t Type(int k) { return 0xFF00C000u | static_cast<uint32_t>(0x08 * (k + 1)); }
// Steps of 3 keep 72 frames inside the blue byte: the last one is 71 * 3 = 213.
inline uint32_t Direction(int k) { return 0xFF404000u | static_cast<uint32_t>(k * 3); }
inline uint32_t Radar(int k) { return 0xFFE00000u | static_cast<uint32_t>(0x30 * (k + 1)) << 8; }
// Logo frames count from 1, so the green byte runs from 0x10 to 0x80 for the default eight.
inline uint32_t Logo(int k) { return 0xFF6000A0u | static_cast<uint32_t>(0x10 * k) << 8; }
constexpr uint32_t kNoSignal = 0xFF909090, kFixed = 0xFF00FF00, kMuteOff = 0xFF5050F0, kMuteOn = 0xFFF05050;
// The OR keeps frames 0 to 3 distinct because the low four bits of 0xA0 are clear.
inline uint32_t Locating(int k) { return 0xFF0090A0u | static_cast<uint32_t>(k); }
constexpr uint32_t kButton = 0xFF406080, kButtonDown = 0xFF80A0C0, kSwipe = 0xFFFFFF00;
// The overlays: backgrounds, the warning overlay's limit frame k and type frame r (r from 0,
// the default picture), the radar overlay's level frame k.
constexpr uint32_t kWarnOverlay = 0xFF204060, kRadarOverlay = 0xFF402030;
inline uint32_t OverlayLimit(int k) { return 0xFF100000u | static_cast<uint32_t>(k) << 4; }
// From r = 16 on the number reaches into the green byte, which is free here, so the colours stay
// distinct.
inline uint32_t OverlayType(int r) { return 0xFF200000u | static_cast<uint32_t>(r) << 4; }
inline uint32_t RadarLevel(int k) { return 0xFF300000u | static_cast<uint32_t>(k) << 4; }

// Places (design pixels).
// The overlays at their default places: the warning overlay 200x120 with its picture at
// (10,10), the radar overlay 160x60 with its level picture at (5,5).
constexpr int kWarnOverlayX = 590, kWarnOverlayY = 10, kWarnOverlayW = 200, kWarnOverlayH = 120;
constexpr int kRadarOverlayX = 590, kRadarOverlayY = 260;
// The warning type, the limit and the radar pictures all use this place and size, so only the
// colour tells which of them is drawn.
constexpr int kIconX = 560, kIconY = 70, kIconSize = 100;
constexpr int kDigitY = 80, kDigitW = 40, kDigitH = 60;
constexpr int kDirX = 20, kDirY = 70, kDirSize = 40;
constexpr int kMuteX = 620, kMuteY = 8, kSatX = 680, kSatY = 8;
constexpr int kButtonY = 402, kButtonW = 100, kButtonH = 64;
// Hit order of the main buttons: new point, revise, trip records, settings, navi 1, 2, exit.
inline int ButtonX(int i) { return 8 + 114 * i; }
constexpr int kMusicY = 340;
inline int MusicX(int i) { return 470 + 56 * i; }  // prev, play/stop, next, library

// The items as the package writer takes them (no test framework needed: the frame
// benchmark uses the same skin).
class Package {
public:
    Package& Text(platform::StringView name, platform::StringView value) {
        // The add call stands before && so that it still runs after an earlier failure; m_ok on
        // the left would skip every later item.
        m_ok = m_writer.AddText(name, value) && m_ok;
        return *this;
    }
    Package& Image(platform::StringView name, int w, int h, uint32_t argb) {
        platform::Image image;
        image.width = w;
        image.height = h;
        // A colour whose top byte is 0xFF is opaque and the picture is marked as having no alpha.
        image.hasAlpha = (argb >> 24) != 0xFF;
        // Both sides are widened before multiplying, so the pixel count is not computed in int.
        image.pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), argb);
        m_ok = m_writer.AddImage(name, 3, platform::EncodePng(image)) && m_ok;
        return *this;
    }
    bool Ok() const { return m_ok; }
    // The reference points into this object, so the Package must outlive its use.
    const SkinPackageWriter& Writer() const { return m_writer; }

private:
    SkinPackageWriter m_writer;
    bool m_ok = true;
};

// The counts can be made wrong or left out on purpose, to see how the program copes with an
// incomplete skin. A changed directionCount alters only the text item; the 72 direction pictures
// are written regardless.
struct Options {
    bool lyricsArea = false;  // "主_歌词_点击区域"
    bool fuelItem = false;    // "主_油耗_位置"
    int directionCount = 72;  // "主_方向_个数"; < 0 leaves it out
    int logoFrames = 8;       // "启动_LOGO_个数"; < 0 leaves it out
};

// Adds the items in one pass without stopping at a failure; p.Ok() afterwards tells whether all of
// them went in.
inline void Build(Package& p, const Options& o = {}) {
    using platform::Format;
    p.Image(u"主_背景_大众版", 800, 480, kBackground);
    p.Image(u"启动_背景", 800, 480, kSplash).Text(u"启动_LOGO_位置", u"{300,140}");
    if (o.logoFrames >= 0) p.Text(u"启动_LOGO_个数", Format(u"%d", o.logoFrames));
    // These names start at 启动_LOGO_1, while the numbered frames in the loops below start at 0.
    // With logoFrames at 0 the count item says 0 and no picture follows.
    for (int i = 1; i <= (o.logoFrames > 0 ? o.logoFrames : 0); ++i) p.Image(Format(u"启动_LOGO_%d", i), 200, 200, Logo(i));
    p.Text(u"叠加_固定_默认悬浮位置", Format(u"{%d,%d}", kWarnOverlayX, kWarnOverlayY));
    p.Text(u"叠加_雷达_默认悬浮位置", Format(u"{%d,%d}", kRadarOverlayX, kRadarOverlayY));
    p.Text(u"主_速度悬浮_位置", u"{0,0}");
    p.Image(u"叠加_固定_底图", kWarnOverlayW, kWarnOverlayH, kWarnOverlay).Text(u"叠加_固定_位置", u"{10,10}");
    p.Image(u"叠加_固定_默认", 60, 60, OverlayType(0));
    for (int k = 0; k <= 10; ++k) p.Image(Format(u"叠加_限速_%d", k), 60, 60, OverlayLimit(k));
    // Names come from the program's own table, so a type added there gets its overlay picture here
    // and its main-screen picture in the loop further down.
    for (int i = 0; i < kWarningTypeCount; ++i)
        p.Image(platform::String(u"叠加_") + kWarningTypeNames[i].pszName, 60, 60, OverlayType(i + 1));
    p.Text(u"叠加_固定_距离_文字区域", u"{80,20,190,60}").Text(u"叠加_固定_距离_文字颜色", u"{255,255,255}");
    // The level picture covers x from 5 to 55, so the text area starting at 60 stays clear of it
    // and a pixel test of one does not hit the other.
    p.Image(u"叠加_雷达_底图", 160, 60, kRadarOverlay).Text(u"叠加_雷达_位置", u"{5,5}");
    for (int k = 0; k < 3; ++k) p.Image(Format(u"叠加_雷达_图%d", k), 50, 50, RadarLevel(k));
    p.Text(u"叠加_雷达_文字区域", u"{60,10,150,50}").Text(u"叠加_雷达_文字颜色", u"{255,255,0}");

    p.Text(u"主_版本_文字区域", u"{696,352,796,372}").Text(u"主_版本_文字字体", u"宋体").Text(u"主_版本_文字颜色", u"{160,160,160}");
    p.Text(u"主_纬度_区域", u"{20,240,220,264}").Text(u"主_经度_区域", u"{20,266,220,290}").Text(u"主_海拔_区域", u"{20,292,220,316}");
    p.Text(u"主_经纬海拔_文字颜色", u"{180,180,180}");
    p.Text(u"主_行车记录_最大速度", u"{240,220,480,244}").Text(u"主_行车记录_平均车速", u"{240,246,480,270}");
    p.Text(u"主_行车记录_行驶里程", u"{240,272,480,296}").Text(u"主_行车记录_行驶时间", u"{240,298,480,322}");
    p.Text(u"主_行车记录_文字颜色", u"{200,220,255}");
    p.Text(u"主_时间_区域", u"{10,6,170,54}").Text(u"主_时间_字体", u"宋体").Text(u"主_时间_颜色", u"{255,255,255}");
    p.Text(u"主_日期_区域", u"{180,8,420,32}").Text(u"主_日期_字体", u"宋体").Text(u"主_日期_颜色", u"{220,220,220}");
    p.Text(u"主_星期_区域", u"{180,32,320,56}").Text(u"主_星期_字体", u"宋体").Text(u"主_星期_颜色", u"{220,220,220}");
    // The number sits 4 pixels right of the 48 wide satellite picture at kSatX. The area is
    // written out, so moving kSatX means changing it too.
    p.Text(u"主_卫星颗数_区域", u"{732,16,792,48}").Text(u"主_卫星颗数_颜色", u"{0,255,0}");
    p.Text(u"主_卫星_位置", Format(u"{%d,%d}", kSatX, kSatY));
    p.Image(u"主_卫星_无信号", 48, 48, kNoSignal).Image(u"主_卫星_已定位", 48, 48, kFixed);
    for (int i = 0; i < 4; ++i) p.Image(Format(u"主_卫星_定位中_%d", i), 48, 48, Locating(i));
    p.Text(u"主_图标_位置", Format(u"{%d,%d}", kIconX, kIconY));
    for (int i = 0; i <= 10; ++i) p.Image(Format(u"主_限速_%d", i), kIconSize, kIconSize, Limit(i));
    p.Image(u"主_固定_默认", kIconSize, kIconSize, Type(0));
    for (int i = 0; i < kWarningTypeCount; ++i)
        p.Image(platform::String(u"主_") + kWarningTypeNames[i].pszName, kIconSize, kIconSize, Type(i + 1));
    p.Text(u"主_方向_位置", Format(u"{%d,%d}", kDirX, kDirY));
    if (o.directionCount >= 0) p.Text(u"主_方向_个数", Format(u"%d", o.directionCount));
    for (int i = 0; i < 72; ++i) p.Image(Format(u"主_方向_%d", i), kDirSize, kDirSize, Direction(i));
    p.Text(u"主_雷达_位置", Format(u"{%d,%d}", kIconX, kIconY));
    for (int i = 0; i < 3; ++i) p.Image(Format(u"主_雷达_%d", i), kIconSize, kIconSize, Radar(i));
    p.Text(u"主_固定_雷达_文字区域", u"{540,280,780,312}").Text(u"主_固定_雷达_文字颜色", u"{255,80,80}");
    p.Text(u"主_固定_距离_文字区域", u"{540,314,780,346}");
    // The digit places are 80 apart and a digit is 40 wide. The x values are literals; kDigitY
    // moves only the height of the row.
    p.Text(u"主_当前车速_百位", Format(u"{250,%d}", kDigitY)).Text(u"主_当前车速_十位", Format(u"{330,%d}", kDigitY));
    p.Text(u"主_当前车速_个位", Format(u"{410,%d}", kDigitY));
    for (int i = 0; i < 10; ++i) p.Image(Format(u"主_当前车速_%d", i), kDigitW, kDigitH, Digit(i));
    // The index in this list is passed to ButtonX, so reordering the names moves the buttons on
    // the screen.
    const char16_t* buttons[7] = {u"主_新建坐标", u"主_修订坐标", u"主_行车记录", u"主_设置", u"主_导航1", u"主_导航2", u"主_关闭"};
    for (int i = 0; i < 7; ++i) {
        // A String is needed for the joins below, since two character pointers cannot be added.
        const platform::String b = buttons[i];
        p.Text(b + u"_位置", Format(u"{%d,%d}", ButtonX(i), kButtonY));
        p.Image(b + u"_正常", kButtonW, kButtonH, kButton).Image(b + u"_按下", kButtonW, kButtonH, kButtonDown);
    }
    const char16_t* music[5] = {u"音乐_上一曲", u"音乐_播放", u"音乐_下一曲", u"音乐_曲库", u"音乐_停止"};
    for (int i = 0; i < 5; ++i) {
        const platform::String b = music[i];
        // Stop is last in the list but takes place 1, the same as play, because the two replace
        // each other there.
        p.Text(b + u"_位置", Format(u"{%d,%d}", MusicX(i == 4 ? 1 : i), kMusicY));
        p.Image(b + u"_正常", 48, 48, kButton).Image(b + u"_按下", 48, 48, kButtonDown);
    }
    p.Text(u"主_静音_位置", Format(u"{%d,%d}", kMuteX, kMuteY));
    p.Image(u"主_静音_正常", 48, 48, kMuteOff).Image(u"主_静音_按下", 48, 48, kMuteOn);
    p.Text(u"音乐_播放曲目_区域", u"{20,350,300,378}").Text(u"音乐_播放曲目_文字颜色", u"{255,255,255}");
    p.Text(u"音乐_播放时间_区域", u"{300,350,460,378}").Text(u"音乐_播放时间_文字颜色", u"{255,255,255}");
    // All four directions share one colour, so a pixel shows that a swipe sprite is drawn but its
    // position must tell which one.
    for (const char16_t* s : {u"主_手势_向右", u"主_手势_向左", u"主_手势_向上", u"主_手势_向下"}) p.Image(s, 120, 120, kSwipe);
    if (o.lyricsArea) p.Text(u"主_歌词_点击区域", u"{20,322,300,348}");
    if (o.fuelItem) p.Text(u"主_油耗_位置", u"{0,0}");
}

// Writes the package on a test device (WriteSkinPackage of support/skin_fixture.h).
template <class Device>
void Write(const Device& dev, const Options& o = {}) {
    Package p;
    Build(p, o);
    WriteSkinPackage(dev, p.Writer());
}

}  // namespace main_skin
