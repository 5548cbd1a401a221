// The music player's own rules on a fake sound library (initialisation retries, what is
// open, the lock), and its work on real files through the platform's music module.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>

#include "media/music_player.h"
#include "platform/audio/audio_capture.h"
#include "platform/base/fs.h"
#include "platform/base/sync.h"
#include "support/music_fixture.h"
#include "support/temp_device.h"

namespace {

// Counts calls and hands out streams that keep a reference back to it, so a test must declare it
// before the player: a stream still open when the player goes away decrements streamsAlive here.
struct FakeLib final : IMusicLib {
    struct Stream final : IMusicStream {
        FakeLib& lib;
        uint8_t volume = 0;
        // Copy of the volume at the moment Play was called. It tells a volume set before the start
        // from one set just after, which the volume field alone could not.
        uint8_t volumeAtPlay = 0;
        bool playing = false;
        explicit Stream(FakeLib& l) : lib(l) { ++lib.streamsAlive; }
        ~Stream() override { --lib.streamsAlive; }
        int Play() override {
            volumeAtPlay = volume;
            playing = true;
            // Neither 0 nor 1 on purpose of the checks below: the player's Play is expected to
            // give 1, so it turns the library's value into a plain success flag.
            return 7;
        }
        void SetPaused(bool) override {}
        int IsPaused() override { return 0; }
        // Nothing sets playing back to false, so a started fake stream never reaches an end by
        // itself.
        int IsPlaying() override { return playing; }
        uint32_t GetTime() override { return 1234; }
        uint32_t GetLengthMs() override { return 5000; }
        int32_t GetPosition() override { return 99; }
        int SetPosition(int32_t) override { return 1; }
        void SetVolume(uint8_t v) override {
            volume = v;
            ++lib.volumeCalls;
        }
        uint8_t GetVolume() override { return volume; }
    };

    int initFailures = 0;  // Init fails this many times first
    int initCalls = 0, closeCalls = 0, moduleCalls = 0, streamCalls = 0, streamsAlive = 0, volumeCalls = 0;
    bool opens = true;
    std::string lastName;
    // Not owned: OpenStream's caller holds the stream, so this dangles once the player closes it.
    // Read it only while that file is open.
    Stream* last = nullptr;

    // Counts first, then compares: with initFailures 2, calls 1 and 2 fail and call 3 succeeds.
    bool Init() override { return ++initCalls > initFailures; }
    void Close() override { ++closeCalls; }
    std::unique_ptr<IMusicStream> LoadModule(const std::string& name) override {
        ++moduleCalls;
        lastName = name;
        return nullptr;
    }
    std::unique_ptr<IMusicStream> OpenStream(const std::string& name) override {
        // The call and the name are recorded before the refusal below, so a failed open is counted
        // too.
        ++streamCalls;
        lastName = name;
        if (!opens) return nullptr;
        auto s = std::make_unique<Stream>(*this);
        last = s.get();
        return s;
    }
};

}  // namespace

TEST(MusicPlayer, InitRetriesTenTimesAHundredMillisecondsApart) {
    struct Case {
        int failures;
        int result;
        int calls;
        uint32_t sleptMs;
    };
    // Ten retries follow the first try, so there are at most 11 calls and 10 waits of 100 ms. Ten
    // failures still succeed on call 11; eleven give up there, with no further wait after the last
    // try, hence 1000 ms in both rows.
    const Case cases[] = {{0, 1, 1, 0}, {2, 1, 3, 200}, {10, 1, 11, 1000}, {11, 0, 11, 1000}};
    for (const Case& c : cases) {
        FakeLib lib;
        lib.initFailures = c.failures;
        platform::FakeClock clock(0);
        CMusicPlayer player(lib, clock);
        EXPECT_EQ(player.Init(), c.result) << c.failures;
        EXPECT_EQ(lib.initCalls, c.calls) << c.failures;
        EXPECT_EQ(clock.Tick(), c.sleptMs) << c.failures;
        if (c.result) {
            EXPECT_EQ(player.Init(), 1);  // a second Init makes no call
            EXPECT_EQ(lib.initCalls, c.calls);
        }
        player.Shutdown();
        player.Shutdown();
        // The result doubles as the expected count: an initialised library is closed once despite
        // two Shutdown calls, and one that never initialised is not closed at all.
        EXPECT_EQ(lib.closeCalls, c.result) << c.failures;
    }
}

TEST(MusicPlayer, OpenTriesTheModuleLoaderThenTheStreamAndReplacesTheOldFile) {
    TempDevice dev;
    FakeLib lib;
    platform::FakeClock clock(0);
    CMusicPlayer player(lib, clock);

    ASSERT_EQ(player.Open(u"\\Music\\a.mp3"), 1);
    EXPECT_EQ(lib.moduleCalls, 1);
    EXPECT_EQ(lib.streamCalls, 1);
    // The library receives a host path: the device root in front and forward slashes in place of
    // backslashes.
    EXPECT_EQ(lib.lastName, dev.Root() + "/Music/a.mp3");
    EXPECT_EQ(player.GetFileName(), u"\\Music\\a.mp3");
    EXPECT_EQ(player.IsOpen(), 1);
    EXPECT_EQ(player.IsPlaying(), 0);  // Open does not start it

    ASSERT_EQ(player.Open(u"\\Music\\b.mp3"), 1);
    EXPECT_EQ(lib.streamsAlive, 1);  // the first one was closed

    lib.opens = false;
    EXPECT_EQ(player.Open(u"\\Music\\c.mp3"), 0);
    // The old file is closed even though the new one fails to open, so b.mp3 does not play on and
    // its name is cleared as well.
    EXPECT_EQ(lib.streamsAlive, 0);
    EXPECT_EQ(player.GetFileName(), u"");
    EXPECT_EQ(player.Open(u""), 0);  // an impossible path fails cleanly
}

TEST(MusicPlayer, NothingOpenGivesZerosAndAStreamStartsAtTheVolumeLastSet) {
    FakeLib lib;
    platform::FakeClock clock(0);
    CMusicPlayer player(lib, clock);
    player.SetVolume(40);  // before initialisation: kept, no call
    EXPECT_EQ(lib.volumeCalls, 0);
    // GetVolume counts as 0 here although 40 was just set: without an open stream the kept value
    // is not reported.
    EXPECT_EQ(player.IsPlaying() + player.IsPaused() + player.IsOpen() + player.GetVolume() + player.GetPosition(), 0);
    EXPECT_EQ(player.GetTime() + player.GetLength(), 0u);
    EXPECT_EQ(player.SetPosition(5), 0);
    EXPECT_EQ(player.Play(), 0);
    player.Close();
    player.Close();

    ASSERT_EQ(player.Open(u"\\a.mp3"), 1);
    ASSERT_EQ(player.Play(), 1);
    EXPECT_EQ(lib.last->volumeAtPlay, 40);
    // 0x1FF cut to eight bits is 0xFF, so the stream gets 255.
    player.SetVolume(0x1FF);  // the low byte
    EXPECT_EQ(player.GetVolume(), 255);
    EXPECT_EQ(player.GetTime(), 1234u);
    EXPECT_EQ(player.GetLength(), 5000u);
    EXPECT_EQ(player.GetPosition(), 99);
    EXPECT_EQ(player.SetPosition(5), 1);
}

// The clock that blocks in Sleep until the test lets it go.
struct GateClock final : platform::IClock {
    platform::Event entered{true, false};
    // Set once by the test but waited on in each retry's Sleep, so it has to stay set after the
    // first wait passes.
    platform::Event release{true, false};
    uint32_t Tick() override { return 0; }
    void Sleep(uint32_t) override {
        entered.Set();
        release.Wait();
    }
    platform::LocalTime Now() override { return {}; }
};

// While the output cannot be initialised, the waits between tries do not hold the lock:
// the user-interface thread's calls return at once.
TEST(MusicPlayer, InitWaitsOutsideTheLock) {
    FakeLib lib;
    // More than the eleven tries made, so initialisation fails for good and Open goes through
    // every wait.
    lib.initFailures = 100;
    GateClock clock;
    CMusicPlayer player(lib, clock);
    auto opening = std::async(std::launch::async, [&] { return player.Open(u"\\a.mp3"); });
    // From here the opening thread is known to be inside Sleep, so the calls below really do meet
    // a wait in progress.
    ASSERT_TRUE(clock.entered.Wait(5000));
    auto reading = std::async(std::launch::async, [&] { return player.IsPlaying() + player.GetTime(); });
    // If the lock were held during Sleep, this would time out, since release is set only
    // afterwards. A fatal assertion would return before that, and the destructor of the opening
    // future would then block on a thread nobody lets go.
    EXPECT_EQ(reading.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    clock.release.Set();
    EXPECT_EQ(opening.get(), 1);  // the stream opens; it cannot start without an output
    EXPECT_EQ(player.Play(), 1);  // the fake starts anyway
}

TEST(MusicPlayer, PlaysRealFilesAndResumesAtAPositionAfterAReopen) {
    TempDevice dev;
    platform::CaptureAudio audio;
    platform::FakeClock clock(0);
    CMusicPlayer player(PlatformMusicLib(), clock);
    WriteToneWave(dev.Root() + "/Music/Tone.wav", {2000, 22050, 1, 16});
    // Exists but holds no audio, so its failed open below tests the content, while none.mp3 tests
    // a missing file.
    dev.WriteFile("Music/text.mp3", "just some words\n");

    ASSERT_EQ(player.Open(u"\\music\\tone.wav"), 1);  // names match in any case
    EXPECT_EQ(player.GetLength(), 2000u);
    ASSERT_EQ(player.Play(), 1);
    EXPECT_EQ(player.IsPlaying(), 1);
    audio.MixMilliseconds(1000);
    EXPECT_NEAR(player.GetTime(), 1000, 2);
    // Read before Close, after which it would be 0. It is in the stream's own units, not
    // milliseconds: about 22050 after one second at this rate.
    const int32_t position = player.GetPosition();
    player.Close();
    EXPECT_EQ(audio.SourceCount(), 0u);

    ASSERT_EQ(player.Open(u"\\music\\tone.wav"), 1);
    // No Play comes first: seeking works on a stream that has not started, and its time shows the
    // new place without any mixing.
    ASSERT_EQ(player.SetPosition(position), 1);
    EXPECT_NEAR(player.GetTime(), 1000, 2);
    EXPECT_EQ(player.Open(u"\\music\\text.mp3"), 0);
    EXPECT_EQ(player.Open(u"\\music\\none.mp3"), 0);
    player.Shutdown();
}
