#include "app/appcore/app_core.h"

#include <gtest/gtest.h>

#include "core/relaxed.h"
#include "platform/audio/audio_capture.h"
#include "platform/audio/audio_wave.h"
#include "platform/base/fs.h"
#include "platform/gfx/fonts.h"
#include "platform/window/window.h"
#include "skin/skin_folder.h"
#include "support/nmea_builder.h"
#include "support/serial_line.h"
#include "support/skin_fixture.h"
#include "support/temp_device.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <thread>
#include "support/music_fixture.h"
#include "support/voice_pack_fixture.h"

namespace {

class AppCoreTest : public ::testing::Test {
protected:
    AppCoreTest() { WriteCoreSkin(dev); }

    TempDevice dev;
    platform::CaptureAudio audio;  // no test reaches a real sound device
    platform::FakeClock clock{1000};
};

TEST_F(AppCoreTest, DefaultsWithoutAnySavedState) {
    const int fontChanges = platform::FontChangeCount();
    CAppCore core(clock);
    EXPECT_EQ(core.m_nVolume, 0xFFFFu);
    EXPECT_EQ(core.m_bWarningsOn, 1u);
    EXPECT_EQ(core.m_nPlayMode, 1);
    EXPECT_EQ(core.m_bLyricsOn, 0);
    EXPECT_EQ(core.m_rcLyrics.left | core.m_rcLyrics.top | core.m_rcLyrics.right | core.m_rcLyrics.bottom, 0);
    EXPECT_EQ(core.m_nMaxSpeedAlarm, 150u);
    EXPECT_EQ(core.m_strVersion, u"P59.");
    EXPECT_EQ(core.m_nTransitionSteps, 20);
    EXPECT_EQ(core.m_strMusicFolder, u"\\");
    EXPECT_EQ(core.m_bMusicStopped.load(), 1);
    EXPECT_EQ(core.m_nNextTrack, 1);
    EXPECT_DOUBLE_EQ(core.m_dMusicVolume, 1.0);
    EXPECT_EQ(core.m_ptWarnOverlay.x, 120);  // the skin's positions
    EXPECT_EQ(core.m_ptWarnOverlay.y, 40);
    EXPECT_EQ(core.m_ptSpeedFloat.x, 600);
    EXPECT_NE(core.m_pMusicLibDlg, nullptr);
    const GPS_SETTINGS_BLOCK& s = core.GetGpsInfo()->settings;
    EXPECT_EQ((std::vector<int>{s.wRadarMode, s.wQuietSpeed, s.wMute, s.wAlertClasses, s.wVoiceMode, s.wReserved}),
              (std::vector<int>{2, 20, 0, 7, 0, 0xFFFF}));
    EXPECT_EQ(core.GetGpsInfo()->wFixStatus, 0);
    EXPECT_TRUE(core.m_hVoiceThread.IsRunning());
    EXPECT_EQ(platform::FontChangeCount(), fontChanges);  // no font items: nothing registered
}

TEST_F(AppCoreTest, MissingSkinPackageEndsTheProgram) {
    std::filesystem::remove(SkinPackageFile(dev));
    RecordedFatalExits exits;
    {
        CAppCore core(clock);
        EXPECT_NE(GetSkinStore().GetHost(), nullptr);  // the virtual ports went first
        EXPECT_NE(GetSkinFolder().GetHourSource(), nullptr);
    }
    EXPECT_EQ(exits.codes, std::vector<int>{1});
    EXPECT_EQ(dev.ReadFile("vkr/USER/ExitMsg.LOG"), platform::Utf16ToGbk(u"缺少资源文件RES_800x480.lds\r\n"));
    EXPECT_EQ(GetSkinStore().GetHost(), nullptr);  // the links go with the object
    EXPECT_EQ(GetSkinFolder().GetHourSource(), nullptr);
}

TEST_F(AppCoreTest, MuteKeepsTheMusicVolumeButSetsTheVoice) {
    // The voice volume is the sound output's: it needs a pack that opens the output.
    ASSERT_TRUE(WriteTestPack(dev.ProgramFile("voice.dat"), {ConstClip(u"di", 1)}));
    CAppCore core(clock);
    // The voice thread's ramp would set the music volume on every pass; a track plays so
    // that the player reports its volume.
    core.m_bStopVoiceThread = 1;
    core.m_hVoiceThread.Join();
    WriteToneWave(dev.Root() + "/t.wav", {});
    ASSERT_EQ(core.m_musicPlayer.Open(u"\\t.wav"), 1);
    ASSERT_EQ(core.m_musicPlayer.Play(), 1);
    core.m_musicPlayer.SetVolume(40);
    core.GetGpsInfo()->settings.wMute = 1;
    core.SetVolume(0x12341234);
    EXPECT_EQ(core.m_musicPlayer.GetVolume(), 40);
    EXPECT_EQ(core.GetVolume(), 0x12341234u);
    core.SetChannelVolume(1, 0x00AB);
    EXPECT_EQ(core.m_musicPlayer.GetVolume(), 40);
    EXPECT_EQ(core.GetChannelVolume(1), 0x00AB);

    core.GetGpsInfo()->settings.wMute = 0;
    core.m_dMusicVolume = 1.0;
    core.SetVolume(5);
    EXPECT_EQ(core.m_musicPlayer.GetVolume(), 255);
    core.m_dMusicVolume = 0.5;
    core.SetVolume(5);
    EXPECT_EQ(core.m_musicPlayer.GetVolume(), 127);
    core.SetChannelVolume(0, 0x1C8);
    EXPECT_EQ(core.m_musicPlayer.GetVolume(), 0xC8);
}

TEST_F(AppCoreTest, FixesReachTheLiveRecordAndTheQueue) {
    CAppCore core(clock);
    GPS_STATUS status{};
    status.wSatsUsed = 6;
    status.wFixType = 3;
    GPS_FIX fix{};
    std::snprintf(fix.szDate, sizeof fix.szDate, "151226");
    std::snprintf(fix.szTime, sizeof fix.szTime, "075959");
    fix.dSpeed = 30;
    fix.dLatitude = 22.5;
    core.OnGpsFix(status, fix, 1);
    EXPECT_EQ(core.GetGpsInfo()->wSpeed, 30);
    EXPECT_EQ(core.GetGpsInfo()->nLatitude, 2250000);
    EXPECT_EQ(core.GetGpsInfo()->wHour, 15);
}

TEST_F(AppCoreTest, QueueProducers) {
    CAppCore core(clock);
    core.m_bStopVoiceThread = 1;  // keep the queue to ourselves
    core.m_hVoiceThread.Join();

    core.QueueRepeatingPrompt(226, 1000, 0);
    core.QueueRepeatingPrompt(226, 3000, 0);
    platform::String longText(200, u'长');
    core.QueueText(longText, 1);
    core.CancelPrompt(999);
    core.CancelPrompt(226);
    platform::RecursiveLock lock(core.m_queueLock);
    ASSERT_EQ(core.m_arrPrompts.size(), 2u);
    EXPECT_EQ(core.m_arrPrompts[0]->dwInterval, 3000u);
    EXPECT_EQ(core.m_arrPrompts[0]->dwState, static_cast<uint32_t>(VOICE_CANCELLED));
    EXPECT_EQ(platform::BoundedLength(core.m_arrPrompts[1]->szText, 128), 127u);
    EXPECT_EQ(core.m_arrPrompts[1]->dwTick, clock.Tick());  // the voice thread's sleeps moved it
}

TEST_F(AppCoreTest, MediaPlayerShown) {
    EXPECT_EQ(CAppCore::IsMediaPlayerShown(), 0);
    // Stand-ins for the players' windows.
    auto player = [](const char16_t* cls, const char16_t* title, bool visible) {
        return platform::CreateWindow({cls, title, {0, 0, 10, 10}, 0, visible, false, false}, nullptr);
    };
    platform::WindowId ktv = player(u"KTVMainView", u"Karaoke", true);
    platform::WindowId cmmb = player(u"CMMBPlayer", u"", false);
    EXPECT_EQ(CAppCore::IsMediaPlayerShown(), 0);  // other title; hidden
    platform::WindowId hw = player(u"HWPlayer", u"x", true);
    EXPECT_EQ(CAppCore::IsMediaPlayerShown(), 1);
    for (platform::WindowId w : {ktv, cmmb, hw}) platform::DestroyWindow(w);
    platform::WindowId ktv2 = player(u"KTVMainView", u"KTVMainView", true);
    EXPECT_EQ(CAppCore::IsMediaPlayerShown(), 1);
    platform::DestroyWindow(ktv2);
}

// The process-wide object lives until the process ends, and a process holds one GPS
// manager: the case runs in a child of its own, so that the suite goes on in one process
// (repeated or shuffled too). The object goes at exit, as in the program, and its end is
// clean (status 0, no sanitizer report).
TEST(AppCoreSingleton, OneObjectBuiltOnFirstUseAndGoneAtExit) {
    TempDevice dev;  // the child's object is gone before this is
    WriteCoreSkin(dev);
    EXPECT_EXIT(
        {
            CAppCore& a = GetAppCore();
            std::exit(&a == &GetAppCore() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(FontTable, RegistersOnlyRealFonts) {
    TempDevice dev;
    const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    dev.WriteFile("vkr/notafont.ttf", "garbage");
    EXPECT_FALSE(platform::AddFontResource(dev.ProgramFile("notafont.ttf")));
    ASSERT_TRUE(platform::AddFontResource(font));
    EXPECT_EQ(platform::FindRegisteredFont("dejavu sans"), font);
    EXPECT_TRUE(platform::RemoveFontResource(font));
    EXPECT_FALSE(platform::RemoveFontResource(font));
    EXPECT_EQ(platform::FindRegisteredFont("DejaVu Sans"), "");
}

// Of the four font items only the fourth is set: the central object adds that one font,
// from the skin folder, with one notice of the change, and removes it (one more notice)
// when it goes.
TEST(FontTable, OneSkinFontAddedAtStartAndRemovedAtTheEnd) {
    const std::string system = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!std::filesystem::exists(system)) GTEST_SKIP() << "the DejaVu font is not installed";
    TempDevice dev;
    FreshSkinState fresh;
    WriteSkinPackage(dev, {{u"注册字体4", u"vkrtest.ttf"},
                           {u"叠加_固定_默认悬浮位置", u"{120,40}"},
                           {u"叠加_雷达_默认悬浮位置", u"{300,40}"},
                           {u"主_速度悬浮_位置", u"{600,20}"}});
    const std::string font = platform::fs::ToHost(GetSkinPath() + u"vkrtest.ttf");
    std::filesystem::create_directories(std::filesystem::path(font).parent_path());
    std::filesystem::copy_file(system, font);
    const int before = platform::FontChangeCount();
    {
        platform::FakeClock clock{1000};
        CAppCore core(clock);
        EXPECT_EQ(platform::FontChangeCount(), before + 1);
        EXPECT_EQ(platform::FindRegisteredFont("DejaVu Sans"), font);
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(core.m_strFontPaths[i].empty()) << i;
    }
    EXPECT_EQ(platform::FontChangeCount(), before + 2);
    EXPECT_EQ(platform::FindRegisteredFont("DejaVu Sans"), "");
}

}  // namespace

namespace {

TEST_F(AppCoreTest, PlayWaveFileFromTheSoundFolderOnly) {
    CAppCore core(clock);
    platform::PcmFormat format;
    format.channels = 1;
    format.sampleRate = 8000;
    format.bitsPerSample = 16;
    const std::vector<uint8_t> pcm(1600, 0x11);
    const std::vector<uint8_t> image = platform::BuildWaveImage(format, pcm.data(), static_cast<uint32_t>(pcm.size()));
    dev.WriteFile("vkr/sound/ding.wav", std::string(image.begin(), image.end()));
    dev.WriteFile("vkr/sound/bad.wav", "not a wave");
    dev.WriteFile("vkr/other.wav", std::string(image.begin(), image.end()));

    for (const char16_t* name : {u"..\\other.wav", u"../other.wav", u"sub\\ding.wav", u"", u"missing.wav", u"bad.wav"})
        EXPECT_EQ(core.PlayWaveFile(name), 0) << platform::Utf16ToUtf8(name);
    const size_t before = audio.DeviceCount();
    ASSERT_EQ(core.PlayWaveFile(u"DING.WAV"), 1);
    core.m_waveFileThread.Join();
    ASSERT_EQ(audio.DeviceCount(), before + 1);
    EXPECT_EQ(audio.Snapshot(before).Bytes(), pcm);
}

}  // namespace

namespace {

// A receiver keeps sending while the central object goes away: GPS input is stopped before
// anything it reaches is freed (the sanitizers see any fix that arrives too late).
TEST_F(AppCoreTest, ReceiverSendingDuringDestruction) {
    TempDevDir devDir;
    FakeLine line(devDir, 1);
    auto core = std::make_unique<CAppCore>(clock);
    ASSERT_EQ(core->m_gpsManager.OpenGps(0), 1);

    const std::string epoch = GgaSentence() + RmcSentence([](NmeaRmc& r) { r.knots = "30.0"; });
    // Once the core is going the line is closed and may fill up: the receiver stops then.
    std::atomic<bool> stop{false}, going{false}, stalledWhileRead{false};
    std::thread receiver([&] {
        while (!stop) {
            try {
                line.Send(epoch);
            } catch (const std::runtime_error&) {
                stalledWhileRead = !going;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    for (int i = 0; i < 3000 && core->m_gpsManager.GetFixCount() < 5; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(core->m_gpsManager.GetFixCount(), 5);
    EXPECT_EQ(LoadRelaxed(core->GetGpsInfo()->wSpeed), 55);  // 30 knots x 1.86

    going = true;
    core.reset();
    stop = true;
    receiver.join();
    EXPECT_FALSE(stalledWhileRead);
}

}  // namespace
