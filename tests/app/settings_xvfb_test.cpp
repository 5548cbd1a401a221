// The settings screen on the SDL display under a private Xvfb server, read back through the
// X server; the picture is kept as build-test/screens/settings.png.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/sys_setting_dlg.h"
#include "platform/base/fs.h"
#include "platform/base/process.h"
#include "platform/window/window_sdl.h"
#include "settings_screens_fixture.h"
#include "support/program_xvfb.h"

// SDL video's own allocations are left to the leak checker's suppressions of this suite
// (overlay_x11_test.cpp).

namespace {

using namespace settings_fixture;

class SettingsXvfbTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!program_xvfb::XServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(m_server.Ok()) << m_server.Error();
    }
    platform::Image Screen() { return m_server.Screen(); }

    program_xvfb::XServer m_server;  // a private Xvfb named in DISPLAY while it lives
};

TEST_F(SettingsXvfbTest, TheSettingsScreenShowsOnTheXServer) {
    TempDevice dev;
    FreshSkinState fresh;
    SkinUiPackage p;
    AddSettingsItems(p).Write(dev);
    platform::CaptureAudio audio;
    platform::FakeClock coreClock{1000};
    auto core = std::make_unique<CAppCore>(coreClock);
    core->GetGpsInfo()->settings.wQuietSpeed = 40;

    platform::SdlDisplay display;
    ASSERT_TRUE(display.Start()) << display.Error();
    {
        CSysSettingDlg screen(0, *core);
        ASSERT_TRUE(screen.Create(0));
        platform::ShowWindow(screen.Window(), platform::kShow);
        screen.Redraw();
        platform::Image shot;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            platform::PumpMessages();
            shot = Screen();
            if (!shot.pixels.empty() && (shot.pixels[425 * 800 + 640] & 0xFFFFFF) == (kButton & 0xFFFFFF)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_FALSE(shot.pixels.empty());
        auto at = [&](int x, int y) { return shot.pixels[static_cast<size_t>(y) * 800 + x] & 0xFFFFFF; };
        EXPECT_EQ(at(640, 425), kButton & 0xFFFFFF);  // OK
        EXPECT_EQ(at(5, 5), kBack & 0xFFFFFF);
        EXPECT_EQ(at(580, 120), kOn & 0xFFFFFF);  // red-light cameras announced
        EXPECT_EQ(at(580, 300), kOff & 0xFFFFFF);  // no raw log
        EXPECT_NE(program_xvfb::SaveScreen(shot, "settings"), "");
        platform::DestroyWindow(screen.Window());
    }
    core.reset();
}

}  // namespace
