/*
 * Drives the settings screen by taps and checks its labels, buttons, switches and pixels against
 * the settings block of the central object. The screen works on its own copy, m_settings: taps
 * change the copy, OK writes it back and saves it, Cancel drops it, while the raw log switch acts
 * on the GPS manager directly. Some tests show the screen and look at it between taps; others
 * queue idle actions first and then block in DoModal until those actions, or the hidden main
 * window, end it.
 */
#include "app/sys_setting_dlg.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

#include "app/add_map_dlg.h"
#include "app/navi_manage_dlg.h"
#include "core/navi_entry.h"
#include "settings_screens_fixture.h"
#include "support/scripted_messages.h"

namespace {

using namespace settings_fixture;

// Centres of the step buttons, switches and OK / Cancel in the fixture's layout.
constexpr int kQuietUpX = 440, kQuietDownX = 140, kQuietY = 125;
// An item's place plus half its size: the 80 x 50 button at {400,170} has its centre at (440,
// 195).
constexpr int kModeY = 195, kVoiceY = 265;
constexpr int kSwitchX = 580, kRedLightY = 120, kSpeedCameraY = 180, kSafetyY = 240, kRawLogY = 300;
constexpr int kOkX = 640, kCancelX = 740, kBottomY = 425;

class SysSettingDlgTest : public ScreensTest {
protected:
    // Call it before making the screen, which starts from these values. In classes, 4 is the
    // red-light switch, 2 the speed camera and 1 safety, so 7 has all three on. wMute and
    // wReserved get non-zero values to show that OK carries them through.
    void SetSettings(uint16_t quiet, uint16_t mode, uint16_t voice, uint16_t classes = 7) {
        GPS_SETTINGS_BLOCK& s = m_core->GetGpsInfo()->settings;
        s.wQuietSpeed = quiet;
        s.wRadarMode = mode;
        s.wVoiceMode = voice;
        s.wAlertClasses = classes;
        s.wMute = 1;
        s.wReserved = 0x1234;
    }
    // Empty as long as nothing has been saved.
    std::string Prevset() const { return m_dev.ReadFile("vkr/prevset.dat"); }
    static std::string Text(const CSkinLabel& label) { return platform::Utf16ToUtf8(label.GetText()); }
};

TEST_F(SysSettingDlgTest, ControlsFollowTheSettings) {
    struct Case {
        uint16_t quiet, mode, voice;
        const char* quietText;
        bool quietUp, quietDown;
        const char* modeText;
        bool modeUp, modeDown;
        const char* voiceText;
        bool voiceUp, voiceDown;
    };
    // Quiet speeds of 20 and below read as no limit and cannot go down; from 60 on they cannot go
    // up. Modes 1 and 2 both stop the down button. Values past the range still get a way back:
    // mode 7 shows the text of mode 0 but has the buttons of mode 3, and voice 5 looks like voice
    // 1.
    const Case cases[] = {
        {20, 0, 0, "不限", true, false, "关闭", true, false, "标准模式", true, false},
        {10, 1, 1, "不限", true, false, "市区模式", true, false, "简洁模式", false, true},
        {30, 2, 0, "30 km/h", true, true, "全频模式", true, false, "标准模式", true, false},
        {60, 3, 1, "60 km/h", false, true, "AFF智能模式", false, true, "简洁模式", false, true},
        {100, 7, 5, "100 km/h", false, true, "关闭", false, true, "简洁模式", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quiet);
        SetSettings(c.quiet, c.mode, c.voice);
        CSysSettingDlg screen(0, *m_core);
        Show(screen);
        EXPECT_EQ(Text(screen.m_labelQuiet), c.quietText);
        EXPECT_EQ(screen.m_btnQuietUp.m_bEnabled != 0, c.quietUp);
        EXPECT_EQ(screen.m_btnQuietDown.m_bEnabled != 0, c.quietDown);
        EXPECT_EQ(Text(screen.m_labelMode), c.modeText);
        EXPECT_EQ(screen.m_btnModeUp.m_bEnabled != 0, c.modeUp);
        EXPECT_EQ(screen.m_btnModeDown.m_bEnabled != 0, c.modeDown);
        EXPECT_EQ(Text(screen.m_labelVoice), c.voiceText);
        EXPECT_EQ(screen.m_btnVoiceUp.m_bEnabled != 0, c.voiceUp);
        EXPECT_EQ(screen.m_btnVoiceDown.m_bEnabled != 0, c.voiceDown);
        platform::DestroyWindow(screen.Window());
    }
}

TEST_F(SysSettingDlgTest, StepButtonsMoveWithinTheirBounds) {
    SetSettings(20, 1, 0);
    CSysSettingDlg screen(0, *m_core);
    Show(screen);
    std::vector<int> quiet;
    for (int i = 0; i < 5; ++i) {
        Tap(kQuietUpX, kQuietY);
        quiet.push_back(screen.m_settings.wQuietSpeed);
    }
    EXPECT_EQ(quiet, (std::vector<int>{30, 40, 50, 60, 60}));  // the last press meets a disabled button
    // The pixel shows that the button is also drawn grey, not just disabled.
    EXPECT_EQ(ScreenPixel(kQuietUpX, kQuietY), kGrey & 0xFFFFFF);
    EXPECT_EQ(Text(screen.m_labelQuiet), "60 km/h");

    // Mode 1 steps up to 3 and from there down only to 2.
    std::vector<int> modes;
    // Up, up, up, down, down: the third press up and the second press down meet disabled buttons
    // and leave the mode as it was.
    for (int x : {kQuietUpX, kQuietUpX, kQuietUpX, kQuietDownX, kQuietDownX}) {
        Tap(x, kModeY);
        modes.push_back(screen.m_settings.wRadarMode);
    }
    EXPECT_EQ(modes, (std::vector<int>{2, 3, 3, 2, 2}));
    Tap(kQuietUpX, kVoiceY);
    EXPECT_EQ(screen.m_settings.wVoiceMode, 1);
    EXPECT_EQ(Text(screen.m_labelVoice), "简洁模式");
    Tap(kQuietDownX, kVoiceY);
    EXPECT_EQ(screen.m_settings.wVoiceMode, 0);
    // Nothing reaches the live settings before OK.
    EXPECT_EQ(m_core->GetGpsInfo()->settings.wQuietSpeed, 20);
    EXPECT_EQ(m_core->GetGpsInfo()->settings.wRadarMode, 1);
    platform::DestroyWindow(screen.Window());

    // 100 lies above the upper bound of 60, yet it steps down by 10 like the rest: eight presses
    // reach 20 and the ninth changes nothing.
    SetSettings(100, 1, 0);
    CSysSettingDlg down(0, *m_core);
    Show(down);
    quiet.clear();
    for (int i = 0; i < 9; ++i) {
        Tap(kQuietDownX, kQuietY);
        quiet.push_back(down.m_settings.wQuietSpeed);
    }
    EXPECT_EQ(quiet, (std::vector<int>{90, 80, 70, 60, 50, 40, 30, 20, 20}));
    EXPECT_EQ(Text(down.m_labelQuiet), "不限");
    platform::DestroyWindow(down.Window());
}

TEST_F(SysSettingDlgTest, CancelDropsTheCopyAndOkWritesItBackAndSaves) {
    SetSettings(30, 2, 0, 7);
    // A copy by value, as the live block is compared with it byte for byte after Cancel.
    const GPS_SETTINGS_BLOCK before = m_core->GetGpsInfo()->settings;
    m_core->m_dwSettingsWord = 0;
    {
        CSysSettingDlg screen(0, *m_core);
        // Queued before DoModal, which does not return until the screen closes.
        WhenShown(screen, [&] {
            m_display.Tap(kSwitchX, kRedLightY);
            m_display.Tap(kQuietUpX, kQuietY);
            m_display.Tap(kCancelX, kBottomY);
        });
        EXPECT_EQ(screen.DoModal(), platform::kIdCancel);
        // 7 without the red-light bit 4 is 3: the taps did reach the copy, so the unchanged live
        // block below shows that Cancel dropped it.
        EXPECT_EQ(screen.m_settings.wAlertClasses, 3);
    }
    // A reference, so the checks after the second run read what OK has written.
    const GPS_SETTINGS_BLOCK& live = m_core->GetGpsInfo()->settings;
    EXPECT_EQ(std::memcmp(&live, &before, sizeof live), 0);
    EXPECT_EQ(m_core->m_dwSettingsWord, 0u);
    EXPECT_EQ(Prevset(), "");

    CSysSettingDlg screen(0, *m_core);
    WhenShown(screen, [&] {
        m_display.Tap(kSwitchX, kSpeedCameraY);  // classes 7 -> 5
        m_display.Tap(kSwitchX, kSafetyY);       // -> 4
        m_display.Tap(kQuietUpX, kModeY);        // mode 3
        m_display.Tap(kOkX, kBottomY);
    });
    EXPECT_EQ(screen.DoModal(), platform::kIdOk);
    EXPECT_EQ(live.wAlertClasses, 4);
    EXPECT_EQ(live.wRadarMode, 3);
    // Still 30: the quiet speed step of the cancelled run has not come back with the new screen.
    EXPECT_EQ(live.wQuietSpeed, 30);
    EXPECT_EQ(live.wMute, 1);  // carried through
    EXPECT_EQ(live.wReserved, 0x1234);
    EXPECT_EQ(m_core->m_dwSettingsWord, 1u);
    // The saved file holds the new block at offset 255.
    const std::string saved = Prevset();
    ASSERT_GE(saved.size(), 316u);
    // The low byte of wRadarMode, which opens the block; wAlertClasses follows 6 bytes later, at
    // 261.
    EXPECT_EQ(static_cast<uint8_t>(saved[255]), 3);
    EXPECT_EQ(static_cast<uint8_t>(saved[261]), 4);
}

TEST_F(SysSettingDlgTest, SwitchesShowTheirStateAndTheRawLogSwitchActsAtOnce) {
    // 5 is 4 + 1, so only the speed camera switch is off. Frame 1 means off for these three, but
    // on for the raw log switch.
    SetSettings(30, 2, 0, 5);
    CSysSettingDlg screen(0, *m_core);
    Show(screen);
    EXPECT_EQ(screen.m_spriteRedLight.GetFrame(), 0);
    EXPECT_EQ(screen.m_spriteSpeedCamera.GetFrame(), 1);
    EXPECT_EQ(screen.m_spriteSafety.GetFrame(), 0);
    EXPECT_EQ(screen.m_spriteRawLog.GetFrame(), 0);
    EXPECT_EQ(ScreenPixel(kSwitchX, kSpeedCameraY), kOff & 0xFFFFFF);
    Tap(kSwitchX, kSpeedCameraY);
    EXPECT_EQ(screen.m_settings.wAlertClasses, 7);
    EXPECT_EQ(ScreenPixel(kSwitchX, kSpeedCameraY), kOn & 0xFFFFFF);
    Tap(kSwitchX, kRawLogY);
    EXPECT_EQ(m_core->m_gpsManager.GetSaveLog(), 1);
    EXPECT_EQ(screen.m_spriteRawLog.GetFrame(), 1);
    screen.OnButtonClick(CSysSettingDlg::kIdCancel);
    EXPECT_EQ(m_core->m_gpsManager.GetSaveLog(), 1);  // not part of the copy
    platform::DestroyWindow(screen.Window());
}

TEST_F(SysSettingDlgTest, HiddenMainWindowClosesTheScreenWithinOneTick) {
    platform::WindowHandler mainHandler;
    const platform::WindowId main =
        platform::CreateWindow({u"Main", u"Quintar_MainWnd", {0, 0, 800, 480}, 0, false}, &mainHandler);
    ASSERT_NE(main, 0u);
    CSysSettingDlg screen(0, *m_core);
    uint32_t shownAt = 0;
    // Nothing taps Cancel here: the screen has to notice the hidden main window by itself, or
    // DoModal would not return. The time counts on the display's fake clock.
    WhenShown(screen, [&] { shownAt = m_clock.Tick(); });
    EXPECT_EQ(screen.DoModal(), platform::kIdCancel);
    EXPECT_LE(m_clock.Tick() - shownAt, CSysSettingDlg::kWatchPeriodMs);
    platform::DestroyWindow(main);
}

TEST_F(SysSettingDlgTest, NavigationButtonsOpenTheAddScreenOrTheList) {
    // Without entries the button at 90 is tapped and the add screen must open; with one entry, the
    // button at 190 and the list.
    for (int entries : {0, 1}) {
        SCOPED_TRACE(entries);
        if (entries) m_core->m_arrNaviEntries.push_back(new NAVI_ENTRY{});
        CSysSettingDlg screen(0, *m_core);
        ASSERT_TRUE(screen.m_pAddMapDlg && screen.m_pNaviManageDlg);
        bool addOpened = false, listOpened = false;
        WhenShown(screen, [&] {
            // Returns false to be asked again until one of the inner screens runs its modal loop.
            // It is queued ahead of the tap, since that loop runs inside the settings screen's
            // own.
            m_display.AddIdleAction([&] {
                addOpened = screen.m_pAddMapDlg->IsModalRunning();
                listOpened = screen.m_pNaviManageDlg->IsModalRunning();
                if (!addOpened && !listOpened) return false;
                (addOpened ? static_cast<CSkinDialog&>(*screen.m_pAddMapDlg) : *screen.m_pNaviManageDlg).OnCancel();
                // The Cancel tap is left to a later action, so that it comes after the inner
                // screen was told to close and is meant for the settings screen.
                m_display.AddIdleAction([&] {
                    m_display.Tap(kCancelX, kBottomY);
                    return true;
                });
                return true;
            });
            m_display.Tap(entries ? 190 : 90, kBottomY);  // ids 15 and 14
        });
        EXPECT_EQ(screen.DoModal(), platform::kIdCancel);
        EXPECT_EQ(addOpened, entries == 0);
        EXPECT_EQ(listOpened, entries == 1);
    }
}

TEST_F(SysSettingDlgTest, NavigationScreensOpenWhenTheMainScreenHidesGoWithIt) {
    platform::WindowHandler mainHandler;
    const platform::WindowId main =
        platform::CreateWindow({u"Main", u"Quintar_MainWnd", {0, 0, 800, 480}, 0, true, false, false}, &mainHandler);
    // One entry, so that the button at 190 leads to the list.
    m_core->m_arrNaviEntries.push_back(new NAVI_ENTRY{});
    // The list over the settings screen, and the add screen over the list.
    CSysSettingDlg screen(0, *m_core);
    CNaviManageDlg& list = *screen.m_pNaviManageDlg;
    uint32_t hiddenAt = 0;
    bool stuck = false;
    WhenShown(screen, [&] { m_display.Tap(190, kBottomY); });
    WhenShown(list, [&] { m_display.Tap(640, 445); });  // add
    // The add screen is recognised by the handler type of the foreground window; hiding the main
    // window before it is in front would not test all three nested screens.
    m_display.AddIdleAction([&] {
        const platform::WindowId front = platform::GetForegroundWindow();
        if (!dynamic_cast<CAddMapDlg*>(platform::GetWindowHandler(front))) return false;
        platform::ShowWindow(main, platform::kShowHide);
        hiddenAt = m_clock.Tick();
        // front is captured by value because it is a local of the action that ends here; hiddenAt
        // and stuck belong to the test and outlive both actions.
        m_display.AddIdleAction([&, front] {
            if (!platform::IsWindowVisible(front) && !list.IsModalRunning()) return true;
            // After ten watch periods the screens are closed by hand, the front one first, so a
            // failure shows as stuck instead of a test that hangs.
            if (m_clock.Tick() - hiddenAt < 10 * CSysSettingDlg::kWatchPeriodMs) return false;
            stuck = true;  // closed here so that the test ends
            if (platform::IsWindowVisible(front)) static_cast<CAddMapDlg*>(platform::GetWindowHandler(front))->OnCancel();
            list.OnCancel();
            return true;
        });
        return true;
    });
    EXPECT_EQ(screen.DoModal(), platform::kIdCancel);
    EXPECT_FALSE(stuck);
    // Three screens lie over each other, which allows one watch period for each.
    EXPECT_LE(m_clock.Tick() - hiddenAt, 3 * CSysSettingDlg::kWatchPeriodMs);
    platform::DestroyWindow(main);
}

TEST_F(SysSettingDlgTest, SiblingProgramsStartFromTheProgramFolder) {
    ScriptedMessages messages;
    CSysSettingDlg screen(0, *m_core);
    screen.OnButtonClick(CSysSettingDlg::kIdRunVuzUdadaz);  // missing: silent
    screen.OnButtonClick(CSysSettingDlg::kIdRunRerizi);     // missing: a notice
    EXPECT_EQ(messages.Take(), (std::vector<ShownMessage>{{u"功能正在开发中...", MB_TYPE_TIMED}}));

    // A shell script stands in for the program and writes its output beside itself, which shows
    // that the file in the program folder was run.
    m_dev.WriteFile("vkr/Rerizi.exe", "#!/bin/sh\necho started > \"$(dirname \"$0\")/rerizi.out\"\n");
    ASSERT_EQ(chmod(m_dev.ProgramFile("Rerizi.exe").c_str(), 0755), 0);
    screen.OnButtonClick(CSysSettingDlg::kIdRunRerizi);
    EXPECT_TRUE(messages.Take().empty());
    // The click does not wait for the program to finish, so the output is polled for up to 1000 x
    // 10 ms. This needs the real clock: sleeping on the fake one gives the other process no time.
    for (int i = 0; i < 1000 && m_dev.ReadFile("vkr/rerizi.out").empty(); ++i) platform::ProcessClock().Sleep(10);
    EXPECT_EQ(m_dev.ReadFile("vkr/rerizi.out"), "started\n");
}

}  // namespace
