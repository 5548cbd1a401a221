// The overlays' tests: a central object on a temporary device whose skin package holds
// every overlay item as a solid picture, a main window, and a host whose covered test the
// test sets; headless display, timers on a fake clock.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "app/appcore/app_core.h"
#include "app/overlay_common.h"
#include "platform/audio/audio_capture.h"
#include "skin/skin_ui_fixture.h"

class TestOverlayHost : public IOverlayHost {
public:
    int IsCovered() override {
        if (!probe) return covered;
        // As the main screen tests it: hidden, or none of three points shows it.
        if (!platform::IsWindowVisible(main)) return 1;
        platform::Rect r;
        platform::GetWindowRect(main, r);
        for (platform::Point p : {platform::Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2},
                                  platform::Point{r.left + 5, r.top + 5}, platform::Point{r.right - 5, r.bottom - 5}})
            if (platform::WindowFromPoint(p) == main) return 0;
        return 1;
    }
    platform::WindowId GetMainWindow() override { return main; }
    int covered = 1;
    bool probe = false;  // the real test through the windows at three points
    platform::WindowId main = 0;
};

// Device, skin, central object and main window, on whatever display is installed.
class OverlayBase {
public:
    virtual ~OverlayBase() = default;
    static constexpr uint32_t kWarnBackground = 0xFF203040, kRadarBackground = 0xFF402030;
    // Limit frame k is coloured 0xFF1000k0, type frame r 0xFF2000r0 (r from 0).
    static uint32_t LimitColour(int k) { return 0xFF100000u | static_cast<uint32_t>(k) << 4; }
    static uint32_t TypeColour(int r) { return 0xFF200000u | static_cast<uint32_t>(r) << 4; }

    void Build(platform::IClock& clock) {
        WriteOverlaySkin();
        m_core = std::make_unique<CAppCore>(clock);
        m_main = platform::CreateWindow({u"Dialog", u"Quintar_MainWnd", {0, 0, 800, 480}, 0, true, false, false},
                                        nullptr);
        m_host.main = m_main;
    }
    void Unbuild() {
        platform::DestroyWindow(m_main);
        m_core.reset();
    }
    void WriteOverlaySkin() {
        SkinUiPackage p;
        p.Text(u"叠加_固定_默认悬浮位置", u"{120,40}")
            .Text(u"叠加_雷达_默认悬浮位置", u"{300,300}")
            .Text(u"主_速度悬浮_位置", u"{600,20}")
            .Image(u"叠加_固定_底图", 200, 80, kWarnBackground)
            .Text(u"叠加_固定_位置", u"{10,10}")
            .Image(u"叠加_固定_默认", 60, 60, TypeColour(0))
            .Text(u"叠加_固定_距离_文字区域", u"{80,20,190,60}")
            .Text(u"叠加_固定_距离_文字颜色", u"{255,255,255}")
            .Image(u"叠加_雷达_底图", 160, 60, kRadarBackground)
            .Text(u"叠加_雷达_位置", u"{5,5}")
            .Text(u"叠加_雷达_文字区域", u"{60,10,150,50}")
            .Text(u"叠加_雷达_文字颜色", u"{255,255,0}")
            .Image(u"速度悬浮_底图", 120, 40, 0xFF101010);
        for (int k = 0; k <= 10; ++k) p.Image(platform::Format(u"叠加_限速_%d", k), 60, 60, LimitColour(k));
        static const char16_t* const kNames[20] = {
            u"闯红灯照相", u"固定测速", u"流动测速区", u"高架桥上测速", u"电子监控", u"禁止临时停车", u"压线拍照",
            u"单向道",     u"公车专用道", u"收费站",   u"休息站",       u"加油站",   u"隧道",         u"学校路段",
            u"易肇事路段", u"铁路道口", u"高速出口", u"急转弯路段", u"山区路段", u"冰雪路段"};
        for (int r = 0; r < 20; ++r) p.Image(platform::String(u"叠加_") + kNames[r], 60, 60, TypeColour(r + 1));
        for (int i = 0; i < 3; ++i)
            p.Image(platform::Format(u"叠加_雷达_图%d", i), 50, 50, 0xFF300000u | static_cast<uint32_t>(i) << 4);
        p.Write(m_dev);
    }
    GPS_INFO& Gps() { return *m_core->GetGpsInfo(); }
    // A settings file exists and holds this point at the offset (prevset.dat).
    bool SavedPointIs(size_t offset, POINT p) {
        const std::string b = m_dev.ReadFile("vkr/prevset.dat");
        if (b.size() < offset + 8) return false;
        auto at = [&](size_t o) {
            return static_cast<int32_t>(uint32_t(uint8_t(b[o])) | uint32_t(uint8_t(b[o + 1])) << 8 |
                                        uint32_t(uint8_t(b[o + 2])) << 16 | uint32_t(uint8_t(b[o + 3])) << 24);
        };
        return at(offset) == p.x && at(offset + 4) == p.y;
    }
    bool SettingsSaved() { return !m_dev.ReadFile("vkr/prevset.dat").empty(); }
    void ForgetSettings() { std::remove((m_dev.Program() + "/prevset.dat").c_str()); }
    platform::Rect RectOf(platform::WindowId w) {
        platform::Rect r;
        platform::GetWindowRect(w, r);
        return r;
    }

    TempDevice m_dev;
    FreshSkinState m_fresh;
    platform::CaptureAudio m_audio;
    std::unique_ptr<CAppCore> m_core;
    TestOverlayHost m_host;
    platform::WindowId m_main = 0;
};

// On the headless display, timers on a fake clock.
class OverlayTest : public ::testing::Test, public OverlayBase {
protected:
    void SetUp() override { Build(m_clock); }
    void TearDown() override { Unbuild(); }
    uint32_t ScreenPixel(int x, int y) {
        const platform::Surface shot = m_display.Snapshot();
        return shot.Contains(x, y) ? shot.At(x, y) & 0xFFFFFF : 0xDEADBEEF;
    }
    platform::FakeClock m_clock{1000};
    platform::HeadlessDisplay m_display{platform::HeadlessOptions{&m_clock}};
};
