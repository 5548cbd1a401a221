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

#include <X11/Xlib.h>
#include <X11/Xutil.h>

// SDL video's own allocations are left to the leak checker's suppressions of this suite
// (overlay_x11_test.cpp).

namespace {

using namespace settings_fixture;
const char* kXvfb = "/usr/bin/Xvfb";

class SettingsXvfbTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (access(kXvfb, X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed";
        const int number = 300 + static_cast<int>(getpid() % 200);
        m_name = std::string(":").append(std::to_string(number));
        m_server = platform::StartProcess(kXvfb, {m_name, "-screen", "0", "800x480x24", "-nolisten", "tcp"});
        ASSERT_GT(m_server, 0);
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        struct stat st{};
        for (int i = 0; i < 1000 && stat(socket.c_str(), &st) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(stat(socket.c_str(), &st), 0) << "Xvfb did not start";
        setenv("DISPLAY", m_name.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        for (int i = 0; i < 500 && !m_x; ++i) {
            m_x = XOpenDisplay(m_name.c_str());
            if (!m_x) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_NE(m_x, nullptr);
    }
    void TearDown() override {
        if (m_x) XCloseDisplay(m_x);
        if (m_server > 0) {
            kill(static_cast<pid_t>(m_server), SIGTERM);
            platform::WaitProcess(m_server);
        }
        unsetenv("SDL_VIDEODRIVER");
    }
    platform::Image Screen() {
        platform::Image shot;
        XImage* image = XGetImage(m_x, DefaultRootWindow(m_x), 0, 0, 800, 480, AllPlanes, ZPixmap);
        if (!image) return shot;
        shot.width = 800;
        shot.height = 480;
        shot.pixels.resize(800 * 480);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 800; ++x)
                shot.pixels[static_cast<size_t>(y) * 800 + x] = 0xFF000000 | (XGetPixel(image, x, y) & 0xFFFFFF);
        XDestroyImage(image);
        return shot;
    }

    std::string m_name;
    int64_t m_server = 0;
    Display* m_x = nullptr;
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
        const std::string folder = std::string(VKR_BINARY_DIR) + "/screens";
        std::filesystem::create_directories(folder);
        const std::vector<uint8_t> png = platform::EncodePng(shot);
        EXPECT_TRUE(platform::fs::WriteFileAtomic(folder + "/settings.png", png.data(), png.size()));
        platform::DestroyWindow(screen.Window());
    }
    core.reset();
}

}  // namespace
