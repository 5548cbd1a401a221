// The settings and navigation screens' tests: one package with the items of those screens
// (and of the list box and the central object), on a fresh temporary device with a
// headless display on a fake clock, and a central object built over it.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "app/appcore/app_core.h"
#include "platform/audio/audio_capture.h"
#include "skin/listbox_skin_fixture.h"

namespace settings_fixture {

constexpr uint32_t kBack = 0xFF101820, kButton = 0xFF2060A0, kPressed = 0xFF80B0E0, kGrey = 0xFF707070,
                   kOn = 0xFF20C020, kOff = 0xFFC02020, kDelete = 0xFFE0A000;

// Buttons are 80 x 50, switches 60 x 40.
inline SkinUiPackage& AddSettingsItems(SkinUiPackage& p) {
    auto button = [&p](const std::u16string& key, const char16_t* at, bool grey = false) {
        p.Text(key + u"_位置", at).Image(key + u"_正常", 80, 50, kButton).Image(key + u"_按下", 80, 50, kPressed);
        if (grey) p.Image(key + u"_变灰", 80, 50, kGrey);
    };
    p.Image(u"系统设置_背景", 800, 480, kBack);
    button(u"系统设置_确定", u"{600,400}");
    button(u"系统设置_取消", u"{700,400}");
    button(u"系统设置_静音速度加", u"{400,100}", true);
    button(u"系统设置_静音速度减", u"{100,100}", true);
    button(u"系统设置_流动模式加", u"{400,170}", true);
    button(u"系统设置_流动模式减", u"{100,170}", true);
    button(u"系统设置_语音播报加", u"{400,240}", true);
    button(u"系统设置_语音播报减", u"{100,240}", true);
    p.Text(u"系统设置_导航1_位置", u"{150,400}").Text(u"系统设置_导航2_位置", u"{50,400}");
    p.Image(u"系统设置_导航1_正常", 80, 50, kButton).Image(u"系统设置_导航1_按下", 80, 50, kPressed);
    p.Image(u"系统设置_导航2_正常", 80, 50, kButton).Image(u"系统设置_导航2_按下", 80, 50, kPressed);
    for (const auto& [key, rect] : {std::pair{u"系统设置_静音数值", u"{190,100,390,140}"},
                                    std::pair{u"系统设置_流动模式", u"{190,170,390,210}"},
                                    std::pair{u"系统设置_语音播报", u"{190,240,390,280}"}})
        p.Text(std::u16string(key) + u"_文字区域", rect).Text(std::u16string(key) + u"_文字颜色", u"{255,255,0}");
    for (const auto& [key, at] : {std::pair{u"系统设置_闯红灯", u"{550,100}"}, std::pair{u"系统设置_固定测速", u"{550,160}"},
                                  std::pair{u"系统设置_安全信息", u"{550,220}"}})
        p.Text(std::u16string(key) + u"_位置", at)
            .Image(std::u16string(key) + u"_正常", 60, 40, kOn)
            .Image(std::u16string(key) + u"_按下", 60, 40, kOff);
    p.Text(u"系统设置_记录轨迹_位置", u"{550,280}")
        .Image(u"系统设置_记录轨迹_打开", 60, 40, kOff)
        .Image(u"系统设置_记录软件_关闭", 60, 40, kOn);

    p.Image(u"添加地图_底图", 800, 480, kBack);
    button(u"添加地图_确定", u"{600,420}");
    button(u"添加地图_返回", u"{700,420}");
    p.Image(u"导航管理_底图", 800, 480, kBack);
    button(u"导航管理_添加", u"{600,420}");
    button(u"导航管理_返回", u"{700,420}");
    p.Text(u"导航管理_删除_位置", u"{650,65}")
        .Image(u"导航管理_删除_正常", 80, 40, kDelete)
        .Image(u"导航管理_删除_按下", 80, 40, kPressed);
    p.Text(u"导航管理_图标_位置", u"{560,65}");
    // The central object's own window positions.
    p.Text(u"叠加_固定_默认悬浮位置", u"{120,40}").Text(u"叠加_雷达_默认悬浮位置", u"{300,40}").Text(u"主_速度悬浮_位置",
                                                                                          u"{600,20}");
    return listbox_fixture::AddListBoxItems(p);
}

class ScreensTest : public SkinUiTest {
protected:
    void SetUp() override {
        SkinUiPackage p;
        AddSettingsItems(p).Write(m_dev);
        m_core = std::make_unique<CAppCore>(m_coreClock);
    }
    void TearDown() override { m_core.reset(); }

    void Show(CSkinDialog& screen) {
        ASSERT_TRUE(screen.Create(0));
        platform::ShowWindow(screen.Window(), platform::kShow);
        platform::PumpMessages();
    }
    void Tap(int x, int y) {
        m_display.Tap(x, y);
        platform::PumpMessages();
    }
    // Runs once the window of `screen` is shown: `act` on it, true when done.
    void WhenShown(CSkinDialog& screen, std::function<void()> act) {
        m_display.AddIdleAction([&screen, act] {
            if (!screen.Window() || !platform::IsWindowVisible(screen.Window())) return false;
            act();
            return true;
        });
    }

    platform::CaptureAudio m_audio;
    // The central object's threads sleep on their own clock, so that the display's timers
    // move only when the screens wait.
    platform::FakeClock m_coreClock{1000};
    std::unique_ptr<CAppCore> m_core;
};

}  // namespace settings_fixture
