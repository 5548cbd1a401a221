// The prompt queue and the voice thread's pass, on a real central object with a fake clock,
// a synthetic clip pack and the capture audio backend. Every clip is two bytes of its own
// value, so what was spoken reads back as one value per clip.
#include <gtest/gtest.h>

#include <memory>

#include "app/appcore/app_core.h"
#include "platform/audio/audio_capture.h"
#include "support/music_fixture.h"
#include "support/skin_fixture.h"
#include "support/temp_device.h"
#include "support/voice_pack_fixture.h"

namespace {

enum : uint8_t { kDi = 1, kFirst, kPass, kSecond, kCancel, kLeave, kHello };

std::vector<VoiceClip> Clips() {
    return {ConstClip(u"di", kDi, 2),       ConstClip(u"first", kFirst, 2),   ConstClip(u"pass", kPass, 2),
            ConstClip(u"second", kSecond, 2), ConstClip(u"警示取消", kCancel, 2),
            ConstClip(u"您已离开区间测速路段", kLeave, 2), ConstClip(u"你好", kHello, 2)};
}

struct PathCalls {
    static inline int starts = 0, stops = 0;
    static inline uint32_t startArgs[2] = {};
    static inline uint32_t stopArg = 1;
    static int Start(uint32_t a, uint32_t b) {
        ++starts;
        startArgs[0] = a;
        startArgs[1] = b;
        return 1;
    }
    static int Stop(uint32_t a) {
        ++stops;
        stopArg = a;
        return 1;
    }
};

class VoiceThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(WriteTestPack(dev.ProgramFile("voice.dat"), Clips()));
        WriteCoreSkin(dev);
        core = std::make_unique<CAppCore>(clock);
        // The test runs the passes itself.
        core->m_bStopVoiceThread = 1;
        core->m_hVoiceThread.Join();
    }

    // Clips spoken since the last call.
    std::vector<uint8_t> Spoken() {
        core->m_voicePack.Player().Drain();
        const std::vector<uint8_t> bytes = audio.Snapshot(0).Bytes();
        std::vector<uint8_t> clips;
        for (size_t i = 128 + m_seen; i + 1 < bytes.size(); i += 2) clips.push_back(bytes[i]);
        m_seen = bytes.size() - 128;
        return clips;
    }
    void Pass(int n = 1) {
        for (int i = 0; i < n; ++i) core->VoicePass(path);
    }
    size_t Queued() {
        platform::RecursiveLock lock(core->m_queueLock);
        return core->m_arrPrompts.size();
    }

    TempDevice dev;
    platform::CaptureAudio audio;
    platform::FakeClock clock{1000};
    std::unique_ptr<CAppCore> core;
    SOUND_PATH_SWITCH path;
    size_t m_seen = 0;
};

using Clips_ = std::vector<uint8_t>;

}  // namespace

TEST_F(VoiceThreadTest, OnceItemsGoFirstOnePerPassThenDueRepeatingOnes) {
    core->QueueRepeatingPrompt(226, 500, 0);  // "di", new: due at once
    core->QueuePrompt(227, 0);                // "first"
    core->QueuePrompt(225, 0);                // "pass"
    Pass();
    EXPECT_EQ(Spoken(), Clips_{kFirst});
    Pass();
    EXPECT_EQ(Spoken(), Clips_{kPass});
    Pass();
    EXPECT_EQ(Spoken(), Clips_{kDi});
    Pass();
    EXPECT_EQ(Spoken(), Clips_{});  // spoken 0 ms ago, interval 500
    clock.Advance(500);
    Pass();
    EXPECT_EQ(Spoken(), Clips_{});  // not more than the interval yet
    clock.Advance(1);
    Pass();
    EXPECT_EQ(Spoken(), Clips_{kDi});
    EXPECT_EQ(Queued(), 1u);
}

TEST_F(VoiceThreadTest, CancelFreesRepeatingItemsUnspokenButLeavesOnceItems) {
    core->QueueRepeatingPrompt(226, 100, 0);
    core->QueuePrompt(224, 0);  // "second", a once item of another code
    core->QueuePrompt(226, 0);  // a once item of the cancelled code is kept
    core->CancelPrompt(226);
    Pass(4);
    EXPECT_EQ(Spoken(), (Clips_{kSecond, kDi}));
    EXPECT_EQ(Queued(), 0u);
}

TEST_F(VoiceThreadTest, OnceItemsOlderThanTenSecondsAreDropped) {
    core->QueuePrompt(227, 0);
    clock.Advance(10001);
    core->QueuePrompt(225, 0);
    clock.Advance(9999);
    Pass(3);
    EXPECT_EQ(Spoken(), Clips_{kPass});
    EXPECT_EQ(Queued(), 0u);
}

TEST_F(VoiceThreadTest, TextsCodesWithoutRowsAndTheFullPrompt) {
    core->QueueText(u"你好", 0);
    core->QueuePrompt(56, 0);   // no row: dropped
    core->QueuePrompt(131, 0);  // no prefix
    core->QueuePrompt(152, 0);
    core->QueueText(u"你好x", 0);  // "x" has no clip: nothing
    Pass(5);
    EXPECT_EQ(Spoken(), (Clips_{kHello, kLeave, kCancel}));
}

TEST_F(VoiceThreadTest, HoldBackBelowTheQuietSpeed) {
    GPS_INFO& info = *core->GetGpsInfo();
    info.wFixStatus = 3;
    info.wSpeed = 30;
    struct Case {
        uint16_t quiet;
        uint16_t fix;
        int quietBySpeed;
        Clips_ spoken;
    };
    const Case cases[] = {
        {40, 3, 1, {kPass}},          // held back: consumed, not spoken
        {20, 3, 0, {kFirst, kPass}},  // 20 means never
        {30, 3, 0, {kFirst, kPass}},  // not below
        {40, 2, 0, {kFirst, kPass}},  // no valid fix
    };
    for (const Case& c : cases) {
        info.settings.wQuietSpeed = c.quiet;
        info.wFixStatus = c.fix;
        EXPECT_EQ(core->IsQuietBySpeed(), c.quietBySpeed) << c.quiet;
        core->QueuePrompt(227, 1);
        core->QueuePrompt(225, 0);
        Pass(2);
        EXPECT_EQ(Spoken(), c.spoken) << c.quiet << " " << c.fix;
        EXPECT_EQ(Queued(), 0u);
    }
}

TEST_F(VoiceThreadTest, SoundPathSwitchFollowsTheQueue) {
    // The second library name is tried when the first is missing.
    platform::library::SetStandIn(u"switchsound.dll", {{"StartPlaySound", reinterpret_cast<void*>(&PathCalls::Start)},
                                                       {"StopPlaySound", reinterpret_cast<void*>(&PathCalls::Stop)}});
    PathCalls::starts = PathCalls::stops = 0;
    CAppCore::LoadSoundPathSwitch(path);
    ASSERT_NE(path.pfnStartPlaySound, nullptr);
    Pass();
    EXPECT_EQ(PathCalls::starts + PathCalls::stops, 0);

    core->QueuePrompt(227, 0);
    core->QueuePrompt(225, 0);
    const uint32_t before = clock.Tick();
    Pass();
    EXPECT_EQ(PathCalls::starts, 1);
    EXPECT_EQ(PathCalls::startArgs[0], 0u);
    EXPECT_EQ(PathCalls::startArgs[1], 9999u);
    EXPECT_EQ(clock.Tick() - before, 100u);  // the wait after switching
    Pass();
    EXPECT_EQ(PathCalls::starts, 1);
    EXPECT_EQ(PathCalls::stops, 0);
    Pass(3);
    EXPECT_EQ(PathCalls::stops, 1);
    EXPECT_EQ(PathCalls::stopArg, 0u);
    EXPECT_EQ(Spoken(), (Clips_{kFirst, kPass}));
    CAppCore::FreeSoundPathSwitch(path);
    EXPECT_EQ(platform::library::StandInHandlesOpen(u"switchsound.dll"), 0);
    platform::library::ResetStandIns();

    // Without either library nothing is called and prompts are still spoken.
    CAppCore::LoadSoundPathSwitch(path);
    EXPECT_EQ(path.hLibrary, nullptr);
    EXPECT_EQ(path.pfnStartPlaySound, nullptr);
    core->QueuePrompt(227, 0);
    Pass();
    EXPECT_EQ(Spoken(), Clips_{kFirst});
}

TEST_F(VoiceThreadTest, MuteSpeaksNothingAndSilencesTheMusic) {
    core->GetGpsInfo()->settings.wMute = 1;
    core->m_musicPlayer.SetVolume(200);
    core->QueuePrompt(227, 0);
    Pass();
    EXPECT_EQ(Spoken(), Clips_{});
    EXPECT_EQ(core->m_musicPlayer.GetVolume(), 0);
    EXPECT_EQ(Queued(), 0u);
    Pass(3);  // the ramp keeps it at 0 while muted
    EXPECT_EQ(core->m_musicPlayer.GetVolume(), 0);
}

TEST_F(VoiceThreadTest, MusicComesBackOverEightEmptyPasses) {
    WriteToneWave(dev.Root() + "/t.wav", {});
    ASSERT_EQ(core->m_musicPlayer.Open(u"\\t.wav"), 1);
    ASSERT_EQ(core->m_musicPlayer.Play(), 1);
    core->m_bMusicStopped = 0;  // with an empty playlist the music step leaves the track alone
    core->m_dMusicVolume = 0.5;
    core->QueuePrompt(227, 0);
    Pass();
    std::vector<int> volumes;
    for (int i = 0; i < 9; ++i) {
        Pass();
        volumes.push_back(core->m_musicPlayer.GetVolume());
    }
    EXPECT_EQ(volumes, (std::vector<int>{22, 37, 52, 67, 82, 97, 112, 127, 127}));
}

TEST_F(VoiceThreadTest, ClearRequestEmptiesTheQueueAtTheNextPass) {
    core->QueuePrompt(227, 0);
    core->QueueRepeatingPrompt(226, 100, 0);
    core->RequestClearPrompts();
    EXPECT_FALSE(core->VoicePass(path));  // no wait after a clear
    EXPECT_EQ(Queued(), 0u);
    EXPECT_EQ(core->m_bClearPrompts.load(), 0);
    EXPECT_TRUE(core->VoicePass(path));
    EXPECT_EQ(Spoken(), Clips_{});
}

// The thread started by the constructor speaks what is queued, and the destructor stops it.
TEST(VoiceThread, RunsFromConstructionToDestruction) {
    TempDevice dev;
    platform::CaptureAudio audio;
    ASSERT_TRUE(WriteTestPack(dev.ProgramFile("voice.dat"), Clips()));
    WriteCoreSkin(dev);
    platform::FakeClock clock(1000);
    {
        CAppCore core(clock);
        const size_t writes = audio.TotalWrites();
        for (int i = 0; i < 70; ++i) core.QueuePrompt(152, 0);  // 140 bytes: one full buffer
        EXPECT_TRUE(audio.WaitForWrites(writes + 1, 10000));
    }
    EXPECT_FALSE(audio.Snapshot(0).open);
}
