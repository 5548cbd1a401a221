// The lyrics panel over the main screen, headless: the screen's timers on a fake clock, the
// music on the capture audio backend (its play time moves only as the test mixes) and the
// panel read back from the composed screen. The voice thread is stopped: the test opens the
// tracks and posts the track message as that thread does.
#include "app/main_dlg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/appcore/app_core.h"
#include "core/settings_text.h"
#include "main_skin.h"
#include "platform/audio/audio_capture.h"
#include "platform/window/window_headless.h"
#include "support/music_fixture.h"
#include "support/skin_fixture.h"

namespace {

using namespace main_skin;

// Three lines: twenty characters from 2 s to 10 s, two from 10 s to 20 s, then the last.
const char* kSongLyrics = "[00:02.00]AAAAAAAAAAAAAAAAAAAA\n[00:10.00]BB\n[00:20.00]end\n";

// What the panel's area of the screen shows: pixels in the sung and unsung colours and in
// the panel's picture, and where the text lies.
struct PanelView {
    int sung = 0, unsung = 0, picture = 0;
    int firstX = INT_MAX, lastX = -1;  // the text, in either colour
    int lastSungX = -1, firstUnsungX = INT_MAX;
};

class MainLyricsTest : public ::testing::Test {
protected:
    TempDevice m_dev;
    FreshSkinState m_fresh;
    platform::CaptureAudio m_audio;
    platform::FakeClock m_screenClock{1000};
    platform::HeadlessDisplay m_display{platform::HeadlessOptions{&m_screenClock}};
    platform::FakeClock m_coreClock{1000};
    std::unique_ptr<CAppCore> m_core;
    std::unique_ptr<CMainDlg> m_dlg;
    std::vector<std::function<void()>> m_steps;

    // The main screen on a skin with the lyrics tap area and the panel's items; lyrics on or
    // off as stored.
    void Start(int lyricsOn) {
        Options skin;
        skin.lyricsArea = true;
        skin.lyricsPanel = true;
        Write(m_dev, skin);
        LoadSettingsText(1);
        m_core = std::make_unique<CAppCore>(m_coreClock);
        m_core->m_bStopVoiceThread = 1;
        m_core->m_hVoiceThread.Join();
        m_core->m_bLyricsOn = lyricsOn;
        ASSERT_EQ(m_core->m_musicPlayer.Init(), 1);
        m_dlg = std::make_unique<CMainDlg>(*m_core, &m_screenClock);
    }
    platform::WindowId Main() { return m_dlg->Window(); }
    CMusicPlayer& Player() { return m_core->m_musicPlayer; }

    // A silent minute at 1000 Hz (positions are milliseconds), its lyrics beside it.
    void Song(const std::string& name, const std::string& lrc) {
        WriteToneWave(m_dev.Root() + "/Music/" + name + ".wav", {60000, 1000, 1, 8, 0.5, 100});
        if (!lrc.empty()) m_dev.WriteFile("Music/" + name + ".lrc", lrc);
    }
    // Opens and plays a track and tells the main screen, as the voice thread does.
    void PlayTrack(const std::string& name) {
        ASSERT_EQ(Player().Open(platform::Utf8ToUtf16("\\Music\\" + name + ".wav")), 1);
        ASSERT_EQ(Player().Play(), 1);
        platform::PostMessage(Main(), WM_MAIN_TRACK, 0, 1);
    }
    void MixTo(uint32_t ms) { m_audio.MixMilliseconds(ms - Player().GetTime()); }

    uint32_t Pixel(int x, int y) {
        const platform::Surface shot = m_display.Snapshot();
        return shot.Contains(x, y) ? shot.At(x, y) | 0xFF000000u : 0xDEADBEEF;
    }
    // A fresh frame, and the panel's area of it.
    PanelView View(int left = kLyricsX, int top = kLyricsY) {
        m_dlg->Redraw();
        const platform::Surface shot = m_display.Snapshot();
        PanelView v;
        for (int y = top; y < top + kLyricsH; ++y) {
            for (int x = left; x < left + kLyricsW; ++x) {
                const uint32_t c = shot.At(x, y) | 0xFF000000u;
                if (c == kLyricsSung || c == kLyricsUnsung) {
                    v.firstX = std::min(v.firstX, x);
                    v.lastX = std::max(v.lastX, x);
                }
                if (c == kLyricsSung) {
                    ++v.sung;
                    v.lastSungX = std::max(v.lastSungX, x);
                } else if (c == kLyricsUnsung) {
                    ++v.unsung;
                    v.firstUnsungX = std::min(v.firstUnsungX, x);
                } else if (c == kLyricsBack) {
                    ++v.picture;
                }
            }
        }
        return v;
    }

    // Each step runs on an idle turn once start-up has finished (the input it injects is
    // handled before the next); then the screen is closed.
    void Once(std::function<void()> step) { m_steps.push_back(std::move(step)); }
    void Run() {
        m_display.AddIdleAction([this] { return m_dlg->m_bStartupDone.load() != 0; });
        for (auto& step : m_steps)
            m_display.AddIdleAction([step] {
                step();
                return true;
            });
        m_display.AddIdleAction([this] {
            if (platform::IsWindow(Main())) platform::PostMessage(Main(), platform::kMsgClose, 0, 0);
            return true;
        });
        m_dlg->DoModal();
    }
};

TEST_F(MainLyricsTest, ATrackWithLyricsShowsItsLinesInTime) {
    Start(1);
    Song("song", kSongLyrics);
    Once([&] { PlayTrack("song"); });
    Once([&] {
        EXPECT_TRUE(m_dlg->m_btnStop.m_bVisible);
        EXPECT_EQ(m_dlg->m_pLyricPanel, nullptr);  // a track start builds no panel
        // Another program asks for the lyrics.
        platform::PostMessage(Main(), WM_MAIN_TRACK, 0, 0);
    });
    Once([&] {
        ASSERT_NE(m_dlg->m_pLyricPanel, nullptr);
        EXPECT_TRUE(m_dlg->m_pLyricPanel->IsLoaded());
        EXPECT_EQ(m_dlg->m_spriteLyricsOn.m_bVisible, 1);

        // Half-way through the first line (the line runs 300 ms ahead of the music).
        MixTo(5700);
        const PanelView half = View();
        EXPECT_EQ(Pixel(kLyricsX + 1, kLyricsY + 1), kLyricsBack);
        EXPECT_GT(half.sung, 20);
        EXPECT_GT(half.unsung, 20);
        EXPECT_LT(half.lastSungX, half.firstUnsungX);  // sung from the left
        // Near its end: more of it sung, the same text.
        MixTo(9200);
        const PanelView late = View();
        EXPECT_GT(late.sung, half.sung + 20);
        EXPECT_LT(late.unsung, half.unsung);
        EXPECT_EQ(late.firstX, half.firstX);
        EXPECT_EQ(late.lastX, half.lastX);
        // The second line: two characters, centred.
        MixTo(12000);
        const PanelView second = View();
        EXPECT_GT(second.sung + second.unsung, 0);
        EXPECT_LT(second.lastX - second.firstX, (half.lastX - half.firstX) / 4);
        EXPECT_NEAR((second.firstX + second.lastX) / 2, kLyricsX + kLyricsW / 2, 6);
        // Nothing plays: no line.
        Player().Close();
        const PanelView closed = View();
        EXPECT_EQ(closed.sung + closed.unsung, 0);
    });
    Run();
}

TEST_F(MainLyricsTest, TheTapAreaAndTheStopAndPlayButtonsHideAndShowThePanel) {
    Start(0);  // lyrics off as stored
    Song("song", kSongLyrics);
    m_core->SetPlaylist(u"\\Music\\", {u"song.wav"}, 0);
    Once([&] {
        PlayTrack("song");
        platform::PostMessage(Main(), WM_MAIN_TRACK, 0, 0);
    });
    auto textShown = [&] {
        const PanelView v = View();
        return v.sung + v.unsung > 0 && v.picture > 0;
    };
    Once([&] {
        ASSERT_NE(m_dlg->m_pLyricPanel, nullptr);
        EXPECT_TRUE(m_dlg->m_pLyricPanel->IsLoaded());
        MixTo(5700);
        EXPECT_FALSE(textShown());
        EXPECT_EQ(Pixel(kLyricsX + 1, kLyricsY + 1), kBackground);  // the main screen under it
        EXPECT_EQ(m_dlg->m_spriteLyricsOn.m_bVisible, 0);
        m_display.Tap(kLyricsAreaX + 10, kLyricsAreaY + 10);
    });
    Once([&] {
        EXPECT_EQ(m_core->m_bLyricsOn, 1);
        EXPECT_EQ(m_dlg->m_spriteLyricsOn.m_bVisible, 1);
        EXPECT_TRUE(textShown());
        m_display.Tap(MusicX(1) + 24, kMusicY + 24);  // stop
    });
    Once([&] {
        EXPECT_TRUE(m_dlg->m_btnPlay.m_bVisible);
        EXPECT_EQ(m_core->m_bLyricsOn, 0);
        EXPECT_FALSE(textShown());
        m_display.Tap(MusicX(1) + 24, kMusicY + 24);  // play
    });
    Once([&] {
        EXPECT_EQ(m_core->m_bLyricsOn, 1);
        EXPECT_TRUE(textShown());
        m_display.Tap(kLyricsAreaX + 10, kLyricsAreaY + 10);
    });
    Once([&] {
        EXPECT_EQ(m_core->m_bLyricsOn, 0);
        EXPECT_EQ(m_dlg->m_spriteLyricsOn.m_bVisible, 0);
        EXPECT_FALSE(textShown());
    });
    Run();
}

TEST_F(MainLyricsTest, ThePanelFollowsADragOnTheScreenAndKeepsItsPlace) {
    Start(1);
    Song("song", kSongLyrics);
    Once([&] {
        PlayTrack("song");
        platform::PostMessage(Main(), WM_MAIN_TRACK, 0, 0);
    });
    Once([&] {
        ASSERT_NE(m_dlg->m_pLyricPanel, nullptr);
        MixTo(5700);
        const int x = kLyricsX + 50, y = kLyricsY + 30;
        m_display.Press(x, y);
        m_display.Move(x - 100, y + 100);  // the panel at (100, 250)
        m_display.Move(x - 250, y + 100);  // past the left edge: refused
        m_display.Move(x - 240, y + 110);  // back right by 10 and down by 10: (110, 260)
        m_display.Release(x - 240, y + 110);
    });
    Once([&] {
        EXPECT_FALSE(m_dlg->m_pLyricPanel->IsDragging());
        const RECT& r = m_core->m_rcLyrics;
        EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}),
                  (std::vector<int>{110, 260, 110 + kLyricsW, 260 + kLyricsH}));
        const PanelView moved = View(110, 260);
        EXPECT_GT(moved.sung, 20);
        EXPECT_EQ(Pixel(111, 261), kLyricsBack);
        EXPECT_EQ(Pixel(kLyricsX + kLyricsW - 2, kLyricsY + 1), kBackground);  // its old place
        // The press and release were the panel's: no button, no swipe.
        EXPECT_FALSE(m_dlg->m_spriteSwipeLeft.m_bVisible);
        EXPECT_FALSE(m_dlg->m_spriteSwipeDown.m_bVisible);
    });
    Run();
    // The place is saved with the settings and read at the next start.
    m_dlg.reset();
    m_core->SaveSettings();
    m_core.reset();
    CAppCore again(m_coreClock);
    EXPECT_EQ(again.m_bLyricsOn, 1);
    EXPECT_EQ((std::vector<int>{again.m_rcLyrics.left, again.m_rcLyrics.top}), (std::vector<int>{110, 260}));
}

TEST_F(MainLyricsTest, ATrackChangeReloadsTheOpenPanel) {
    Start(1);
    Song("song", kSongLyrics);
    Song("next", "[00:02.00]CC\n[00:30.00]end\n");
    Once([&] {
        PlayTrack("song");
        platform::PostMessage(Main(), WM_MAIN_TRACK, 0, 0);
    });
    int firstWidth = 0;
    Once([&] {
        MixTo(5700);
        const PanelView v = View();
        firstWidth = v.lastX - v.firstX;
        EXPECT_GT(firstWidth, 200);
        // The voice thread moves on to the next track and says so.
        PlayTrack("next");
    });
    Once([&] {
        MixTo(5700);
        const PanelView v = View();
        EXPECT_GT(v.sung, 0);
        EXPECT_LT(v.lastX - v.firstX, firstWidth / 4);  // "CC", not the last song's line
    });
    Run();
}

// Nothing open, or a track without an extension: no lyrics file is looked for (a name made
// from such a path would be "lrc" in the program folder, or the track's name with "lrc").
TEST_F(MainLyricsTest, NoLyricsAreLookedForWithoutAnExtension) {
    Start(1);
    Song("song", kSongLyrics);
    m_dev.WriteFile("vkr/lrc", kSongLyrics);
    m_dev.WriteFile("Music/plainlrc", kSongLyrics);
    m_dev.WriteFile("Music/plain", m_dev.ReadFile("Music/song.wav"));
    Once([&] { platform::PostMessage(Main(), WM_MAIN_TRACK, 0, 0); });  // nothing open
    Once([&] {
        ASSERT_NE(m_dlg->m_pLyricPanel, nullptr);  // made, with nothing loaded
        EXPECT_FALSE(m_dlg->m_pLyricPanel->IsLoaded());
        ASSERT_EQ(Player().Open(u"\\Music\\plain"), 1);
        ASSERT_EQ(Player().Play(), 1);
        platform::PostMessage(Main(), WM_MAIN_TRACK, 0, 1);
        platform::PostMessage(Main(), WM_MAIN_TRACK, 0, 0);
    });
    Once([&] {
        EXPECT_FALSE(m_dlg->m_pLyricPanel->IsLoaded());
        MixTo(5700);
        const PanelView v = View();
        EXPECT_EQ(v.sung + v.unsung, 0);
        // The next track has lyrics: the panel made earlier takes them.
        PlayTrack("song");
    });
    Once([&] {
        EXPECT_TRUE(m_dlg->m_pLyricPanel->IsLoaded());
        MixTo(5700);
        EXPECT_GT(View().sung, 20);
    });
    Run();
}

}  // namespace
