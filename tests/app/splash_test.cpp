#include "app/splash_dlg.h"

#include <gtest/gtest.h>

#include "core/files.h"
#include "main_skin.h"
#include "support/skin_fixture.h"
#include "skin/skin_ui_fixture.h"
#include "platform/base/screen.h"
#include "support/scripted_messages.h"
#include "platform/window/window_headless.h"

namespace {

class SplashTest : public SkinUiTest {};

TEST_F(SplashTest, ShowsAtLeastTwoSecondsAndFinishesOnePassOverTheLogo) {
    main_skin::Write(m_dev);
    CSplashDlg splash(m_clock);
    splash.StartAnimation();
    ASSERT_TRUE(platform::IsWindowVisible(splash.Window()));
    EXPECT_TRUE(platform::IsTopmost(splash.Window()));
    EXPECT_EQ(splash.m_spriteLogo.GetFrameCount(), 8);
    const uint32_t start = splash.m_dwStartTick;
    m_clock.Advance(500);  // start-up finished early
    splash.StopAnimation();
    const uint32_t shown = m_clock.Tick() - start;
    EXPECT_GE(shown, 2000u);
    EXPECT_GE(splash.m_nFramesShown.load(), 8);  // at least one whole pass
    EXPECT_FALSE(platform::IsWindow(splash.Window()));
}

// A display that tells when a window's first frame is on the screen (as the SDL one does).
struct TellingDisplay : platform::HeadlessDisplay {
    using HeadlessDisplay::HeadlessDisplay;
    bool TellsWindowsShown() const override { return true; }
};

// The X server maps the splash and the display presents it some time after the window was
// made visible: the two seconds count from that first frame, so the driver sees all of them.
// A splash the display never shows still ends.
TEST_F(SplashTest, TheTwoSecondsCountFromTheFirstFrameOnTheScreen) {
    main_skin::Write(m_dev);
    {
        TellingDisplay telling{platform::HeadlessOptions{&m_clock}};
        for (const bool shows : {true, false}) {
            SCOPED_TRACE(shows);
            CSplashDlg splash(m_clock);
            splash.StartAnimation();
            uint32_t ms = 0;
            EXPECT_FALSE(platform::WindowShownFor(splash.Window(), ms));
            m_clock.Advance(700);
            uint32_t shownAt = m_clock.Tick();
            if (shows) {
                platform::NoteWindowShown(splash.Window());
                ASSERT_TRUE(platform::WindowShownFor(splash.Window(), ms));
                shownAt = m_clock.Tick() - ms;
            }
            splash.StopAnimation();
            EXPECT_FALSE(platform::IsWindow(splash.Window()));
            EXPECT_GE(m_clock.Tick() - shownAt, shows ? 2000u : 1300u);
        }
    }
    platform::SetDisplay(&m_display);
}

TEST_F(SplashTest, AStopRequestShowsTheRestOfThePassWithoutPausing) {
    main_skin::Write(m_dev);
    CSplashDlg splash(m_clock);
    ASSERT_TRUE(splash.Create(0));
    splash.m_dwStartTick = m_clock.Tick();
    splash.m_bStopAnimation = 1;  // asked to stop before the thread ran a frame
    const uint32_t before = m_clock.Tick();
    EXPECT_EQ(CSplashDlg::AnimationThread(&splash), 1);
    EXPECT_EQ(splash.m_nFramesShown.load(), 8);
    EXPECT_EQ(m_clock.Tick(), before);  // no sleeps between them
    // One whole pass ends on the first logo picture again, over the splash background.
    EXPECT_EQ(ScreenPixel(400, 240) | 0xFF000000u, main_skin::Logo(1));
    EXPECT_EQ(ScreenPixel(100, 100) | 0xFF000000u, main_skin::kSplash);
}

TEST_F(SplashTest, WithoutLogoFramesOnlyTheBackground) {
    ScriptedMessages messages;  // the missing count is reported
    main_skin::Write(m_dev, {.logoFrames = -1});
    CSplashDlg splash(m_clock);
    splash.StartAnimation();
    splash.StopAnimation();
    EXPECT_EQ(splash.m_spriteLogo.GetFrameCount(), 0);
    EXPECT_EQ(messages.Take().size(), 1u);
}

TEST_F(SplashTest, IsStretchedOverALargerScreen) {
    setenv("VKR_SCREEN", "1000x600", 1);
    main_skin::Write(m_dev);
    {
        CSplashDlg splash(m_clock);
        ASSERT_TRUE(splash.Create(0));
        splash.Redraw();
        EXPECT_EQ(ScreenPixel(990, 590) | 0xFF000000u, main_skin::kSplash);
        // The logo at (300..500, 140..340) lands at 1.25 times that.
        EXPECT_EQ(ScreenPixel(620, 420) | 0xFF000000u, main_skin::Logo(1));
    }
    unsetenv("VKR_SCREEN");
}

TEST_F(SplashTest, AMissingBackgroundEndsTheProgram) {
    RecordedFatalExits exits;
    SkinUiPackage().Text(u"启动_LOGO_个数", u"0").Write(m_dev);
    CSplashDlg splash(m_clock);
    splash.Create(0);
    ASSERT_EQ(exits.codes.size(), 1u);
    EXPECT_EQ(exits.codes[0], 1);
    EXPECT_EQ(m_dev.ReadFile("vkr/USER/ExitMsg.LOG"), UnicodeToAnsi(u"配置项不存在：启动_背景\r\n"));
}

}  // namespace
