// Message 3038 from another program: vkrpost, started as a process of its own, finds the main
// window through a private Xvfb server and posts the request to load lyrics; the window's
// lyrics host builds the panel. The voice thread's own form (lParam 1) never does.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "media/lyric_host.h"
#include "platform/audio/audio_capture.h"
#include "platform/base/process.h"
#include "platform/window/window.h"
#include "platform/window/window_sdl.h"
#include "skin/skin_ui_fixture.h"
#include "support/music_fixture.h"
#include "support/xvfb_server.h"

// SDL video keeps a few allocations of its own (and of D-Bus) until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libSDL2-2.0.so\nleak:libdbus-1.so\n"; }

namespace {

bool PumpUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
        platform::PumpMessages();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The main window as far as the lyrics go: message 3038 to the host.
class MainWindow : public platform::WindowHandler {
public:
    explicit MainWindow(CLyricHost& host) : m_host(host) {}
    intptr_t WindowProc(platform::WindowId w, uint32_t m, uintptr_t wp, intptr_t lp) override {
        if (m == 3038) {
            lParams.push_back(lp);
            m_host.OnTrackMessage(lp);
            return 1;
        }
        return platform::DefWindowProc(w, m, wp, lp);
    }
    std::vector<intptr_t> lParams;

private:
    CLyricHost& m_host;
};

int Post(const std::string& lParam) {
    const int64_t pid = platform::StartProcess(VKR_VKRPOST, {"Quintar_MainWnd", "3038", "0", lParam});
    return pid > 0 ? platform::WaitProcess(pid) : -1;
}

}  // namespace

TEST(LyricMessage, AnotherProgramsRequestBuildsThePanel) {
    if (!XvfbServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
    TempDevice dev;
    FreshSkinState fresh;
    XvfbServer x;
    ASSERT_TRUE(x.Ok());
    SkinUiPackage()
        .Image(CLyricPanel::kBackgroundItem, 400, 60, 0xFF000000)
        .Text(CLyricPanel::kPositionItem, u"{200,400}")
        .Text(CLyricHost::kTapAreaItem, u"{700,0,800,60}")
        .Write(dev);
    WriteToneWave(dev.Root() + "/Music/song.wav", {20000, 1000, 1, 8});
    dev.WriteFile("Music/song.lrc", "[00:01.00]line\n");

    platform::CaptureAudio audio;
    CMusicPlayer player;
    ASSERT_EQ(player.Init(), 1);
    ASSERT_EQ(player.Open(u"\\Music\\song.wav"), 1);
    int32_t lyricsOn = 1;
    RECT rcLyrics{0, 0, 0, 0};
    CLyricHost host(player, lyricsOn, rcLyrics);
    host.LoadLayout(nullptr, nullptr);

    platform::SdlDisplay display;
    ASSERT_TRUE(display.Start()) << display.Error();
    MainWindow handler(host);
    platform::AcceptFromOtherPrograms(3038);  // as the main screen does
    const platform::WindowId w =
        platform::CreateWindow({u"Dialog", u"Quintar_MainWnd", {0, 0, 800, 480}, 0, true, false, false}, &handler);
    ASSERT_NE(w, 0u);
    platform::ShowWindow(w, platform::kShow);
    // The voice thread's form first: taken, but no panel. (The first posts may come before
    // the X window exists.)
    int code = -1;
    ASSERT_TRUE(PumpUntil([&] {
        code = Post("1");
        return code == 0;
    })) << "vkrpost exit code " << code;
    ASSERT_TRUE(PumpUntil([&] { return !handler.lParams.empty(); }));
    EXPECT_EQ(handler.lParams.back(), 1);
    EXPECT_EQ(host.Panel(), nullptr);

    EXPECT_EQ(Post("0"), 0);
    ASSERT_TRUE(PumpUntil([&] { return handler.lParams.size() >= 2; }));
    EXPECT_EQ(handler.lParams.back(), 0);
    ASSERT_NE(host.Panel(), nullptr);
    EXPECT_TRUE(host.Panel()->IsLyricLoaded());
    EXPECT_TRUE(host.Panel()->IsShown());

    const int64_t missing = platform::StartProcess(VKR_VKRPOST, {"NoSuchWindow", "3038"});
    ASSERT_GT(missing, 0);
    EXPECT_EQ(platform::WaitProcess(missing), 1);
    platform::DestroyWindow(w);
    display.Stop();
}
