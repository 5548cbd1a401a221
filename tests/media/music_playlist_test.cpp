// The playlist and the voice thread's music steps on a real central object: generated
// WAVs in a temporary device tree, played through the capture backend, whose play time
// moves only as the test mixes (so a track that is not mixed stands still, as a stalled
// one would). The voice thread is stopped; the test runs the steps itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/appcore/app_core.h"
#include "platform/audio/audio_capture.h"
#include "platform/window/window.h"
#include "support/music_fixture.h"
#include "support/skin_fixture.h"
#include "support/temp_device.h"

namespace {

struct Post {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    bool operator==(const Post&) const = default;
};

class MusicStepTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteCoreSkin(dev);
        core = NewCore();
        main = platform::CreateWindow({u"Dialog", u"Quintar_MainWnd", {0, 0, 1, 1}, 0, true, false, false}, nullptr);
        platform::SetPostObserver(main, [this](uint32_t m, uintptr_t w, intptr_t l) {
            posts.push_back({m, w, l});
            return true;
        });
    }
    void TearDown() override { platform::DestroyWindow(main); }

    std::unique_ptr<CAppCore> NewCore() {
        auto c = std::make_unique<CAppCore>(clock);
        c->m_bStopVoiceThread = 1;
        c->m_hVoiceThread.Join();
        return c;
    }

    // Tracks \Music\t<i>.wav of `ms` each; the names for SetPlaylist.
    std::vector<platform::String> Tracks(int count, uint32_t ms = 200) {
        std::vector<platform::String> names;
        for (int i = 0; i < count; ++i) {
            WriteToneWave(dev.Root() + "/Music/t" + std::to_string(i) + ".wav", {ms, 8000, 1, 8});
            names.push_back(u"t" + platform::String(1, char16_t(u'0' + i)) + u".wav");
        }
        return names;
    }
    // A four-minute track at 1000 Hz, whose positions are milliseconds.
    platform::String LongTrack() {
        WriteToneWave(dev.Root() + "/Music/long.wav", {240000, 1000, 1, 8, 0.5, 100});
        return u"long.wav";
    }
    std::string PlaylistBytes() const { return dev.ReadFile("vkr/playlist.dat"); }
    uint32_t StoredState() const { return Le32(PlaylistBytes(), 0); }
    uint32_t StoredIndex() const { return Le32(PlaylistBytes(), 4); }
    static uint32_t Le32(const std::string& s, size_t at) {
        if (s.size() < at + 4) return 0xDEADBEEF;
        return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
               uint32_t(uint8_t(s[at + 3])) << 24;
    }
    void Step(int n = 1) {
        for (int i = 0; i < n; ++i) core->MusicStep();
    }
    int Playing() { return core->m_musicPlayer.IsPlaying(); }
    platform::String Current() { return core->GetCurrentTrack(); }

    TempDevice dev;
    platform::CaptureAudio audio;
    platform::FakeClock clock{1000};
    std::vector<Post> posts;
    platform::WindowId main = 0;
    std::unique_ptr<CAppCore> core;
};

const Post kStarted{3038, 0, 1};

}  // namespace

TEST_F(MusicStepTest, InOrderEachTrackFollowsTheLastAndTheListWraps) {
    core->SetPlaylist(u"\\Music\\", Tracks(3), 0);
    const std::string written = PlaylistBytes();
    Step();
    EXPECT_EQ(Current(), u"\\Music\\t0.wav");
    EXPECT_EQ(posts, std::vector<Post>{kStarted});
    EXPECT_EQ(core->m_nNextTrack, 1);
    EXPECT_EQ(StoredIndex(), 0u);  // the file names the playing track
    EXPECT_EQ(StoredState(), 0u);
    EXPECT_EQ(PlaylistBytes().substr(8), written.substr(8));  // only the play state changes

    for (int expected : {1, 2, 0}) {
        audio.MixMilliseconds(220);
        EXPECT_EQ(Playing(), 0);
        Step();
        EXPECT_EQ(Current(), u"\\Music\\t" + platform::String(1, char16_t(u'0' + expected)) + u".wav");
        EXPECT_EQ(core->m_nCurTrack, expected);
        EXPECT_EQ(StoredIndex(), uint32_t(expected));
        if (expected == 2) {
            EXPECT_EQ(core->m_nNextTrack, 3);  // wrapped when next used
        }
    }
    EXPECT_EQ(posts.size(), 4u);
    Step(3);  // while a track plays nothing more is posted
    EXPECT_EQ(posts.size(), 4u);
}

TEST_F(MusicStepTest, RandomPlaysEveryTrackOnceBeforeAnyRepeats) {
    core->m_nPlayMode = 0;
    core->m_shuffleRandom.seed(7);
    core->SetPlaylist(u"\\Music\\", Tracks(3, 50), 0);
    std::vector<int32_t> chosen;
    for (int start = 0; start < 3; ++start) {
        Step();
        chosen.push_back(core->m_nNextTrack);
        audio.MixMilliseconds(60);
    }
    std::vector<int32_t> sorted = chosen;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(core->m_arrShuffleHistory, chosen);
    Step();  // the fourth start empties the history first
    EXPECT_EQ(core->m_arrShuffleHistory.size(), 1u);

    // A list emptied meanwhile chooses nothing (and divides by nothing).
    core->SetPlaylist(u"\\Music\\", {}, 0);
    core->ChooseNextTrack();
    EXPECT_EQ(core->m_nNextTrack, 0);
    Step();
    EXPECT_EQ(core->m_musicPlayer.IsOpen(), 0);
}

TEST_F(MusicStepTest, AStandingPlayTimeEndsTheTrackNearItsEndElseReopensItWhereItStood) {
    struct Case {
        uint32_t at;
        const char16_t* after;  // the track the next pass opens
        uint32_t timeAfter;
    };
    const Case cases[] = {{237000, u"\\Music\\t0.wav", 0}, {180000, u"\\Music\\long.wav", 180010}};
    for (const Case& c : cases) {
        core->SetPlaylist(u"\\Music\\", {LongTrack(), Tracks(1, 5000)[0]}, 0);
        Step();
        ASSERT_EQ(Current(), u"\\Music\\long.wav");
        ASSERT_EQ(core->m_musicPlayer.SetPosition(int32_t(c.at)), 1);
        audio.MixMilliseconds(10);
        Step(20);  // the first pass sees the time move; 19 standing passes are not enough
        EXPECT_EQ(Current(), u"\\Music\\long.wav") << c.at;
        Step();
        EXPECT_EQ(core->m_musicPlayer.IsOpen(), 0) << c.at;
        Step();
        EXPECT_EQ(Current(), c.after) << c.at;
        EXPECT_NEAR(core->m_musicPlayer.GetTime(), c.timeAfter, 1) << c.at;
        EXPECT_EQ(core->m_nResumePos, 0);
    }
}

TEST_F(MusicStepTest, ATrackThatCannotPlayIsRetriedWithoutWritesUntilNextPrunesIt) {
    core->SetPlaylist(u"\\Music\\", Tracks(3), 0);
    std::filesystem::remove(dev.Root() + "/Music/t0.wav");
    WriteToneWave(dev.Root() + "/Music/t1.wav", {0, 8000, 1, 8});  // no audio at all
    const auto stamp = std::filesystem::last_write_time(dev.Program() + "/playlist.dat");
    const std::string written = PlaylistBytes();
    Step(5);
    EXPECT_EQ(core->m_musicPlayer.IsOpen(), 0);
    EXPECT_TRUE(posts.empty());
    EXPECT_EQ(PlaylistBytes(), written);
    EXPECT_EQ(std::filesystem::last_write_time(dev.Program() + "/playlist.dat"), stamp);

    core->NextTrack();  // the missing file goes; the silent one stays and is retried
    EXPECT_EQ(core->m_arrPlaylist.size(), 2u);
    Step(3);
    EXPECT_TRUE(posts.empty());
    core->m_nNextTrack = 1;
    Step();
    EXPECT_EQ(Current(), u"\\Music\\t2.wav");

    // A track that opens but cannot start (no output) is retried the same way.
    core->m_musicPlayer.Shutdown();
    audio.RefuseOpen(platform::kWaveNoDevice);
    core->NextTrack();
    const std::string before = PlaylistBytes();
    posts.clear();
    Step(3);
    EXPECT_TRUE(posts.empty());
    EXPECT_EQ(PlaylistBytes(), before);
}

TEST_F(MusicStepTest, StopThenPlayResumesWhereItStoppedAndNextStartsAtTheBeginning) {
    core->SetPlaylist(u"\\Music\\", {LongTrack(), Tracks(1, 5000)[0]}, 0);
    Step();
    audio.MixMilliseconds(500);
    core->StopMusic();
    EXPECT_NEAR(core->m_nResumePos, 500, 2);
    Step();  // closes the file and keeps the position with the stopped flag
    EXPECT_EQ(core->m_musicPlayer.IsOpen(), 0);
    EXPECT_EQ(StoredState() & 1, 1u);
    EXPECT_NEAR(StoredState() >> 1, 500, 2);
    Step(3);
    EXPECT_EQ(core->IsMusicActive(), 0);

    core->ResumeMusic();
    EXPECT_EQ(core->IsMusicActive(), 1);
    Step();
    EXPECT_EQ(Current(), u"\\Music\\long.wav");
    EXPECT_NEAR(core->m_musicPlayer.GetTime(), 500, 2);

    audio.MixMilliseconds(300);
    core->StopMusic();
    Step();
    core->NextTrack();
    Step();
    EXPECT_EQ(Current(), u"\\Music\\t0.wav");
    EXPECT_EQ(core->m_musicPlayer.GetTime(), 0u);

    // A new playlist starting at the same index starts at its beginning too.
    audio.MixMilliseconds(300);
    core->StopMusic();
    EXPECT_NE(core->m_nResumePos, 0);
    Step();
    core->SetPlaylist(u"\\Music\\", {u"t0.wav"}, 0);
    Step();
    EXPECT_EQ(Current(), u"\\Music\\t0.wav");
    EXPECT_EQ(core->m_musicPlayer.GetTime(), 0u);
}

TEST_F(MusicStepTest, APlaylistInTheCurrentFolderKeepsTheNextIndex) {
    core->m_strMusicFolder = u"\\Music\\";
    core->m_nNextTrack = 1;
    core->SetPlaylistInFolder(Tracks(2));
    EXPECT_EQ(core->m_arrPlaylist, (std::vector<platform::String>{u"\\Music\\t0.wav", u"\\Music\\t1.wav"}));
    EXPECT_EQ(core->m_bMusicStopped, 0);
    EXPECT_EQ(StoredIndex(), 1u);
    Step();
    EXPECT_EQ(Current(), u"\\Music\\t1.wav");
}

TEST_F(MusicStepTest, PreviousGoesBackOneInOrderOrAnywhereAtRandom) {
    core->SetPlaylist(u"\\Music\\", Tracks(3), 0);
    struct Case {
        int32_t mode, current, next;
    };
    for (const Case& c : {Case{1, 1, 0}, Case{1, 0, 2}}) {
        core->m_nPlayMode = c.mode;
        core->m_nCurTrack = c.current;
        core->PrevTrack();
        EXPECT_EQ(core->m_nNextTrack, c.next) << c.current;
    }
    core->m_nPlayMode = 0;
    for (int i = 0; i < 10; ++i) {
        core->PrevTrack();
        EXPECT_GE(core->m_nNextTrack, 0);
        EXPECT_LT(core->m_nNextTrack, 3);
    }
    EXPECT_TRUE(core->m_arrShuffleHistory.empty());

    // Every file gone: nothing is closed and the music state is left alone.
    Step();
    ASSERT_EQ(core->m_musicPlayer.IsOpen(), 1);
    std::filesystem::remove_all(dev.Root() + "/Music");
    core->PrevTrack();
    EXPECT_TRUE(core->m_arrPlaylist.empty());
    EXPECT_EQ(core->m_musicPlayer.IsOpen(), 1);
}

TEST_F(MusicStepTest, PruningKeepsTheIndicesOnTheirTracks) {
    core->SetPlaylist(u"\\Music\\", Tracks(4), 3);
    core->m_nCurTrack = 2;
    std::filesystem::remove(dev.Root() + "/Music/t0.wav");
    std::filesystem::remove(dev.Root() + "/Music/t2.wav");
    core->PruneMissingTracks();
    EXPECT_EQ(core->m_arrPlaylist, (std::vector<platform::String>{u"\\Music\\t1.wav", u"\\Music\\t3.wav"}));
    EXPECT_EQ(core->m_nNextTrack, 1);  // still t3
    EXPECT_EQ(core->m_nCurTrack, 1);
}

TEST_F(MusicStepTest, MusicDucksUnderAPromptAndComesBackOverEightPasses) {
    core->SetPlaylist(u"\\Music\\", Tracks(1, 5000), 0);
    SOUND_PATH_SWITCH path;
    core->VoicePass(path);
    core->VoicePass(path);
    ASSERT_EQ(core->m_musicPlayer.GetVolume(), 75);
    for (int i = 0; i < 6; ++i) core->VoicePass(path);
    ASSERT_EQ(core->m_musicPlayer.GetVolume(), 255);
    EXPECT_NEAR(Peak(audio.Mix(1000)), 0.5, 0.02);

    core->QueuePrompt(152, 0);
    const uint32_t before = clock.Tick();
    core->VoicePass(path);  // the prompt: down to 35, then a 200 ms wait before speaking
    EXPECT_EQ(core->m_musicPlayer.GetVolume(), 35);
    EXPECT_GE(clock.Tick() - before, 200u);
    EXPECT_NEAR(Peak(audio.Mix(1000)), 0.5 * 35 / 255, 0.01);

    std::vector<int> volumes;
    for (int i = 0; i < 9; ++i) {
        core->VoicePass(path);
        volumes.push_back(core->m_musicPlayer.GetVolume());
    }
    EXPECT_EQ(volumes, (std::vector<int>{45, 75, 105, 135, 165, 195, 225, 255, 255}));
    for (int i = 0; i < 100; ++i) core->VoicePass(path);
    EXPECT_EQ(core->m_nRampCount, 8u);  // counted no further than full volume needs

    // Already at 35 or below: no change and no wait.
    core->m_musicPlayer.SetVolume(30);
    core->QueuePrompt(152, 0);
    const uint32_t quiet = clock.Tick();
    core->SpeakItem(VOICE_ITEM{152, 0, 0, 0, clock.Tick(), {}});
    EXPECT_EQ(core->m_musicPlayer.GetVolume(), 30);
    EXPECT_EQ(clock.Tick(), quiet);
}

TEST_F(MusicStepTest, ThePlaylistComesBackAfterARestart) {
    core->SetPlaylist(u"\\Music\\", Tracks(3), 1);
    Step();
    audio.MixMilliseconds(100);
    core->StopMusicOnExit();  // what the voice thread does when the program closes
    EXPECT_EQ(core->m_musicPlayer.IsOpen(), 0);
    EXPECT_EQ(StoredIndex(), 1u);
    core.reset();

    // Loaded while the music is not stopped, the stored position is where the track resumes.
    core = NewCore();
    core->m_bMusicStopped = 0;
    core->RestorePlaylist();
    EXPECT_NEAR(core->m_nResumePos, 800, 2);  // 100 ms at 8000 Hz
    Step();
    EXPECT_EQ(Current(), u"\\Music\\t1.wav");
    EXPECT_NEAR(core->m_musicPlayer.GetTime(), 100, 1);
    core->m_musicPlayer.Shutdown();
    core.reset();

    core = NewCore();
    EXPECT_TRUE(core->m_arrPlaylist.empty());
    core->RestorePlaylist();
    EXPECT_EQ(core->m_arrPlaylist.size(), 3u);
    EXPECT_EQ(core->m_strMusicFolder, u"\\Music\\");
    EXPECT_EQ(core->m_nCurTrack, 1);
    EXPECT_EQ(core->m_nResumePos, 0);  // stopped at start-up: the position is not applied
    Step();
    EXPECT_EQ(core->m_musicPlayer.IsOpen(), 0);
    core->ResumeMusic();
    Step();
    EXPECT_EQ(Current(), u"\\Music\\t1.wav");
    EXPECT_EQ(core->m_musicPlayer.GetTime(), 0u);
}

TEST_F(MusicStepTest, MissingOrShortPlaylistFilesLeaveAnEmptyList) {
    for (const std::string& bytes : {std::string(), std::string("\0\0\0\0\5\0\0\0", 8)}) {
        if (bytes.empty()) std::filesystem::remove(dev.Program() + "/playlist.dat");
        else dev.WriteFile("vkr/playlist.dat", bytes);
        core.reset();  // one central object at a time
        core = NewCore();
        core->RestorePlaylist();
        EXPECT_TRUE(core->m_arrPlaylist.empty());
        EXPECT_EQ(core->m_nNextTrack, 1);
        EXPECT_EQ(core->m_nCurTrack, 1);
        EXPECT_EQ(core->m_strMusicFolder, u"\\");
        core->ResumeMusic();  // with nothing to play the library is offered; no crash
        Step();
        EXPECT_EQ(core->m_musicPlayer.IsOpen(), 0);
    }
}
