// Message 3038 from another program: the main screen runs on the SDL display under a private
// Xvfb server, and vkrpost, started as a process of its own, finds the window by its title
// and posts through the X server as an outside program would. The voice thread's form
// (lParam 1) only switches the music bar; any other lParam loads the lyrics into a panel.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "app/appcore/app_core.h"
#include "app/main_dlg.h"
#include "core/settings_text.h"
#include "main_skin.h"
#include "platform/audio/audio_capture.h"
#include "platform/base/process.h"
#include "platform/window/window_sdl.h"
#include "support/music_fixture.h"
#include "support/program_xvfb.h"
#include "support/skin_fixture.h"

// SDL video's own allocations are left to the leak checker's suppressions of this suite
// (overlay_x11_test.cpp).

namespace {

int Post(const std::string& message, const std::string& lParam = "0") {
    const int64_t pid = platform::StartProcess(VKR_VKRPOST, {"Quintar_MainWnd", message, "0", lParam});
    return pid > 0 ? platform::WaitProcess(pid) : -1;
}

TEST(MainLyricsXvfb, AnotherProgramsRequestLoadsTheLyrics) {
    if (!program_xvfb::XServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
    TempDevice dev;
    FreshSkinState fresh;
    program_xvfb::XServer x;  // named in DISPLAY while it lives
    ASSERT_TRUE(x.Ok()) << x.Error();
    main_skin::Options skin;
    skin.lyricsArea = true;
    skin.lyricsPanel = true;
    main_skin::Write(dev, skin);
    LoadSettingsText(1);
    WriteToneWave(dev.Root() + "/Music/song.wav", {20000, 1000, 1, 8});
    dev.WriteFile("Music/song.lrc", "[00:01.00]line\n");

    platform::CaptureAudio audio;
    platform::FakeClock coreClock{1000};
    auto core = std::make_unique<CAppCore>(coreClock);
    // The test plays the track itself (the voice thread would also post the track start).
    core->m_bStopVoiceThread = 1;
    core->m_hVoiceThread.Join();
    ASSERT_EQ(core->m_musicPlayer.Init(), 1);
    ASSERT_EQ(core->m_musicPlayer.Open(u"\\Music\\song.wav"), 1);
    ASSERT_EQ(core->m_musicPlayer.Play(), 1);

    platform::SdlDisplay display;
    ASSERT_TRUE(display.Start()) << display.Error();
    {
        CMainDlg dlg(*core);
        int codes[3] = {-1, -1, -1};
        std::thread other([&] {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (dlg.m_bStartupDone.load() == 0 && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            // (The X window may take a moment to carry its title.)
            while ((codes[0] = Post("3038", "1")) != 0 && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            codes[1] = Post("3038", "0");
            codes[2] = Post("16");  // WM_CLOSE, after the others (the X server keeps the order)
        });
        dlg.DoModal();
        other.join();
        EXPECT_EQ(codes[0], 0);
        EXPECT_EQ(codes[1], 0);
        EXPECT_EQ(codes[2], 0);
        EXPECT_TRUE(dlg.m_btnStop.m_bVisible);
        EXPECT_FALSE(dlg.m_btnPlay.m_bVisible);
        ASSERT_NE(dlg.m_pLyricPanel, nullptr);
        EXPECT_TRUE(dlg.m_pLyricPanel->IsLoaded());
    }
    // No window by that name: vkrpost says so.
    EXPECT_EQ(platform::WaitProcess(platform::StartProcess(VKR_VKRPOST, {"NoSuchWindow", "3038"})), 1);
    display.Stop();
    core.reset();
}

}  // namespace
