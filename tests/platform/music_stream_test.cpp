// The music module on real files: generated WAVs, MP3s encoded from them with lame, played
// through the capture backend (whose time moves only as the test mixes) and once through
// SDL's dummy driver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/audio/audio_capture.h"
#include "platform/base/clock.h"
#include "platform/audio/music.h"
#include "platform/base/sync.h"
#include "support/music_fixture.h"

using namespace platform;
using platform::music::Stream;

namespace {

// Checks opening, timing, gain, seeking and failure codes of music streams against numbers worked
// out from the input files. A fixture test writes a file into its own folder, opens it as a
// Stream, plays it and mixes a set amount, so every expected time follows from frames mixed. Init
// and Close bracket each test, and streams are locals of the test bodies, so they are gone before
// Close runs. Two helpers build RIFF images byte by byte for unusual or broken layouts. The SDL
// tests use no fixture: they choose the driver before Init, wait in real time and release the
// stream before Close.
class MusicStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's files.
        dir = std::filesystem::temp_directory_path() / ("vkr-music-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        ASSERT_TRUE(music::Init());
    }
    void TearDown() override {
        music::Close();
        std::filesystem::remove_all(dir);
    }
    std::string Path(const std::string& name) const { return (dir / name).string(); }
    // Returns the path it wrote, so that a call can stand directly inside Stream::Open.
    std::string Tone(const std::string& name, const ToneSpec& spec) const {
        WriteToneWave(Path(name), spec);
        return Path(name);
    }
    void WriteBytes(const std::string& name, const std::string& bytes) const {
        // The temporary stream closes at the end of this statement, so the bytes are in the file
        // before a test opens it.
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }

    // As a member it is built before SetUp and destroyed after TearDown, so it outlasts both Init
    // and Close.
    CaptureAudio audio;
    std::filesystem::path dir;
};

// A RIFF image with a format chunk of its own bytes (extensible forms, odd sample types).
std::string WaveWithFormat(const std::string& fmt, const std::string& data) {
    auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    // With a 16-byte format chunk the layout is fixed: "fmt " at offset 12, its bytes at 20,
    // "data" at 36, the data size at 40 and the samples at 44. Tests below cut and patch at these
    // offsets. No pad byte is added, so both arguments need an even size.
    std::string body = "WAVE" + std::string("fmt ") + le32(uint32_t(fmt.size())) + fmt + "data" +
                       le32(uint32_t(data.size())) + data;
    // The RIFF size counts everything after itself, "WAVE" included, but not the eight bytes of
    // tag and size in front.
    return "RIFF" + le32(uint32_t(body.size())) + body;
}

// Makes the 16 bytes of a basic format chunk. Stereo 24-bit at 8000 Hz gives a block of 2 * 24 / 8
// = 6 bytes and 48000 bytes a second; mono 4-bit gives a block of 0 by integer division.
std::string Format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
    const uint16_t block = uint16_t(channels * bits / 8);
    const uint32_t avg = rate * block;
    auto le16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    return le16(tag) + le16(channels) + le32(rate) + le32(avg) + le16(block) + le16(bits);
}

}  // namespace

TEST_F(MusicStreamTest, WaveLengthsAreExactForEveryLayout) {
    struct Case {
        ToneSpec spec;
        uint32_t lengthMs;
    };
    const Case cases[] = {
        {{1500, 22050, 1, 16}, 1500},
        {{2000, 44100, 2, 16}, 2000},
        {{1000, 22050, 2, 8}, 1000},
        {{3000, 11025, 1, 8}, 3000},
    };
    for (const Case& c : cases) {
        int error = -1;
        auto s = Stream::Open(Tone("t.wav", c.spec), &error);
        ASSERT_TRUE(s) << c.spec.rate << " error " << error;
        EXPECT_EQ(s->LengthMs(), c.lengthMs);
        EXPECT_EQ(s->SampleRate(), c.spec.rate);
        EXPECT_EQ(s->Channels(), c.spec.channels);
        EXPECT_FALSE(s->IsPlaying());  // not before Play
    }

    // Layouts written by other tools: 24-bit, float, extensible; a chunk before the format
    // with an odd size (padded).
    const std::string frames4(4 * 6, '\0');
    struct Raw {
        std::string fmt;
        uint64_t frames;
    };
    // An extensible format chunk of 40 bytes: the basic 16, then an extension size of 22, 16 valid
    // bits, a channel mask and a sub-format whose first four bytes say PCM. The rest of the
    // sub-format is filler, and the file must open all the same. The explicit length 12 keeps the
    // zero bytes, at which a plain literal would end.
    std::string extensible = Format(0xFFFE, 1, 8000, 16) + std::string("\x16\0\x10\0\x04\0\0\0\x01\0\0\0", 12) +
                             std::string(12, '\x55');
    // The same 24 data bytes give 24 / 6 = 4, 24 / 4 = 6 and 24 / 2 = 12 frames.
    const Raw raws[] = {{Format(1, 2, 8000, 24), 4}, {Format(3, 1, 8000, 32), 6}, {extensible, 12}};
    for (const Raw& r : raws) {
        WriteBytes("raw.wav", WaveWithFormat(r.fmt, frames4));
        auto s = Stream::Open(Path("raw.wav"));
        ASSERT_TRUE(s);
        EXPECT_EQ(s->LengthFrames(), r.frames);
    }
    std::string odd = WaveWithFormat(Format(1, 1, 8000, 16), std::string(16000, '\0'));
    // Goes in right after "WAVE": tag, size 3, three bytes and one pad byte. A reader that skipped
    // only the stated 3 bytes would look for the format chunk one byte early.
    odd.insert(12, std::string("LIST\x03\0\0\0abc\0", 12));
    WriteBytes("odd.wav", odd);
    auto s = Stream::Open(Path("odd.wav"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->LengthMs(), 1000u);
}

TEST_F(MusicStreamTest, FilesThatCannotPlayFailToOpenWithTheirReason) {
    const std::string pcm(200, '\0');
    std::string streamed = WaveWithFormat(Format(1, 1, 8000, 16), pcm);
    // Offset 40 is the data size only because the format chunk has 16 bytes. The 200 bytes really
    // there make 100 mono 16-bit frames, the length expected below.
    streamed.replace(40, 4, "\xFF\xFF\xFF\xFF");  // data size of a streamed file
    struct Case {
        const char* name;
        std::string bytes;
        int error;
    };
    // An empty data chunk is told apart from a missing one: silent.wav has a valid format but no
    // samples, while nodata.wav ends at offset 36, just before the "data" tag.
    const Case cases[] = {
        {"empty.mp3", "", music::kMusicErrorFormat},
        {"text.mp3", std::string(3000, 'x') + "\nnot music at all\n", music::kMusicErrorFormat},
        {"silent.wav", WaveWithFormat(Format(1, 1, 8000, 16), ""), music::kMusicErrorNoAudio},
        {"three.wav", WaveWithFormat(Format(1, 3, 8000, 16), pcm), music::kMusicErrorFormat},
        {"adpcm.wav", WaveWithFormat(Format(2, 1, 8000, 4), pcm), music::kMusicErrorFormat},
        {"nodata.wav", WaveWithFormat(Format(1, 1, 8000, 16), pcm).substr(0, 36), music::kMusicErrorFormat},
        {"streamed.wav", streamed, music::kMusicOk},
    };
    for (const Case& c : cases) {
        WriteBytes(c.name, c.bytes);
        int error = -1;
        auto s = Stream::Open(Path(c.name), &error);
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(s != nullptr, c.error == music::kMusicOk) << c.name;
        if (s) {
            EXPECT_EQ(s->LengthFrames(), 100u) << c.name;  // cut to what the file holds
        }
    }
    int error = -1;
    EXPECT_FALSE(Stream::Open(Path("missing.wav"), &error));
    EXPECT_EQ(error, music::kMusicErrorFile);
    // A good wave file is still no module, so the module loader must refuse it by format.
    EXPECT_FALSE(music::LoadModule(Tone("t.wav", {}), &error));
    EXPECT_EQ(error, music::kMusicErrorFormat);
}

TEST_F(MusicStreamTest, TimeFollowsWhatIsMixedAndStopsAtTheEnd) {
    auto s = Stream::Open(Tone("t.wav", {1000, 22050, 1, 16}));
    ASSERT_TRUE(s);
    ASSERT_GE(s->Play(), 0);
    EXPECT_EQ(audio.SourceCount(), 1u);
    EXPECT_TRUE(s->IsPlaying());
    EXPECT_EQ(s->TimeMs(), 0u);

    audio.MixMilliseconds(400);
    EXPECT_NEAR(s->TimeMs(), 400, 2);
    // Position counts the file's own frames: 0.4 s * 22050 = 8820.
    EXPECT_NEAR(s->Position(), 8820, 2);

    s->SetPaused(true);
    // Mixing goes on during the pause, yet it yields silence and must not move the stream's time.
    EXPECT_EQ(Peak(audio.Mix(4410)), 0.0f);
    EXPECT_NEAR(s->TimeMs(), 400, 2);
    EXPECT_TRUE(s->IsPlaying());  // a paused stream still plays
    s->SetPaused(false);

    // The paused mix does not count, so this reaches 400 + 590 = 990 ms, just short of the end;
    // the next 20 ms cross it.
    audio.MixMilliseconds(590);
    EXPECT_TRUE(s->IsPlaying());
    audio.MixMilliseconds(20);
    EXPECT_FALSE(s->IsPlaying());
    // Time stops at the length, 1000 ms, although 1010 ms were mixed.
    EXPECT_EQ(s->TimeMs(), 1000u);

    // Played again from the beginning.
    ASSERT_GE(s->Play(), 0);
    EXPECT_TRUE(s->IsPlaying());
    EXPECT_EQ(s->TimeMs(), 0u);
    s.reset();
    EXPECT_EQ(audio.SourceCount(), 0u);
}

TEST_F(MusicStreamTest, VolumeIsALinearGainAndPlayStartsAtTheLastOne) {
    auto s = Stream::Open(Tone("t.wav", {1000, 44100, 2, 16, 0.8}));
    ASSERT_TRUE(s);
    s->SetVolume(0);
    ASSERT_GE(s->Play(), 0);
    EXPECT_EQ(Peak(audio.Mix(2048)), 0.0f);  // no burst before the first volume
    struct Case {
        uint8_t volume;
        float peak;
    };
    // Gain is volume / 255 on a tone of peak 0.8: 128 gives about 0.402 and 51 gives 0.8 * 0.2 =
    // 0.16.
    for (const Case& c : {Case{255, 0.8f}, Case{128, 0.8f * 128 / 255}, Case{51, 0.16f}}) {
        s->SetVolume(c.volume);
        EXPECT_EQ(s->GetVolume(), c.volume);
        // The cast prints the volume as a number; a uint8_t would be printed as a character.
        EXPECT_NEAR(Peak(audio.Mix(2048)), c.peak, 0.01) << int(c.volume);
    }
}

TEST_F(MusicStreamTest, PositionRoundTripsThroughAReopen) {
    const std::string path = Tone("t.wav", {2000, 22050, 1, 16});
    uint32_t position = 0;
    {
        auto s = Stream::Open(path);
        ASSERT_TRUE(s);
        ASSERT_GE(s->Play(), 0);
        audio.MixMilliseconds(1000);
        // Only this number outlives the block: the first stream is destroyed before the file is
        // opened again.
        position = s->Position();
    }
    auto s = Stream::Open(path);
    ASSERT_TRUE(s);
    // Set before Play, which must start from here and not from the beginning.
    EXPECT_TRUE(s->SetPosition(position));
    EXPECT_NEAR(s->TimeMs(), 1000, 2);
    ASSERT_GE(s->Play(), 0);
    audio.MixMilliseconds(100);
    EXPECT_NEAR(s->TimeMs(), 1100, 2);
    // A position beyond the 44100 frames is accepted, not refused, and the next mix finds the
    // stream at its end.
    EXPECT_TRUE(s->SetPosition(0xFFFFFFF));  // past the end: the end
    audio.MixMilliseconds(10);
    EXPECT_FALSE(s->IsPlaying());
}

TEST_F(MusicStreamTest, Mp3HasItsExactLengthAndPlaysOut) {
    const std::string wav = Tone("t.wav", {2000, 44100, 1, 16});
    ASSERT_TRUE(EncodeMp3(wav, Path("t.mp3")));
    int error = -1;
    auto s = Stream::Open(Path("t.mp3"), &error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->LengthFrames(), 88200u);  // gapless: the encoder's delay and padding cut
    EXPECT_EQ(s->LengthMs(), 2000u);
    EXPECT_EQ(s->SampleRate(), 44100u);

    ASSERT_GE(s->Play(), 0);
    const std::vector<float> first = audio.Mix(22050);
    // MP3 is lossy, so the peak gets a wider tolerance than the wave files have.
    EXPECT_NEAR(Peak(first, 4410), 0.5f, 0.05);
    // Frame 44100 of 88200 is exactly 1000 ms; 990 ms more stay just inside the 2000 ms and the
    // next 20 ms pass the end.
    EXPECT_TRUE(s->SetPosition(44100));
    EXPECT_EQ(s->TimeMs(), 1000u);
    audio.MixMilliseconds(990);
    EXPECT_TRUE(s->IsPlaying());
    audio.MixMilliseconds(20);
    EXPECT_FALSE(s->IsPlaying());
}

TEST_F(MusicStreamTest, WithoutAnOutputInitFailsAndNothingPlays) {
    // SetUp has already opened the output, so it is closed first to make Init open it anew and
    // meet the refusal.
    music::Close();
    audio.RefuseOpen(kWaveNoDevice);
    int error = 0;
    EXPECT_FALSE(music::Init(&error));
    EXPECT_EQ(error, music::kMusicErrorInit);
    // Opening a file needs no output; only Play reports that the module is not ready.
    auto s = Stream::Open(Tone("t.wav", {}));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->Play(&error), -1);
    EXPECT_EQ(error, music::kMusicErrorNotReady);
    EXPECT_FALSE(s->IsPlaying());
}

// The real backend through SDL's dummy driver, beside a wave output: both play out.
TEST(SdlMusic, DummyDriverPlaysAStreamToItsEndBesideTheVoice) {
    // Must come before Init, as SDL reads the variable when it starts its audio.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const auto dir = std::filesystem::temp_directory_path() / ("vkr-sdlmusic-" + std::to_string(getpid()));
    const std::string path = (dir / "t.wav").string();
    WriteToneWave(path, {300, 22050, 1, 16});
    ASSERT_TRUE(music::Init());
    auto s = Stream::Open(path);
    ASSERT_TRUE(s);
    ASSERT_GE(s->Play(), 0);

    // Declared before the wave output, so it is destroyed after it and the callback's pointer
    // stays valid.
    Event done(true, false);
    auto proc = [](WaveMessage m, void* instance, WaveBuffer*) {
        if (m == WaveMessage::Done) static_cast<Event*>(instance)->Set();
    };
    auto out = OpenWaveOut(PcmFormat{1, 22050, 16}, proc, &done);
    ASSERT_TRUE(out);
    // 4410 bytes are 2205 mono 16-bit samples, 100 ms at 22050 Hz. The buffer only points at them,
    // so the vector must stay alive and unresized until Unprepare.
    std::vector<uint8_t> pcm(4410, 0x20);
    WaveBuffer buffer{pcm.data(), static_cast<uint32_t>(pcm.size())};
    ASSERT_EQ(out->Prepare(buffer), kWaveOk);
    ASSERT_EQ(out->Write(buffer), kWaveOk);

    // Playback runs in real time here, so the test polls, for about 5 s at least before giving up
    // on a 300 ms tone.
    for (int i = 0; i < 500 && s->IsPlaying(); ++i) SystemClock().Sleep(10);
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_EQ(s->TimeMs(), 300u);
    // Waits until the output is done with the buffer before Unprepare takes it back.
    EXPECT_TRUE(done.Wait(5000));
    out->Unprepare(buffer);
    s.reset();
    music::Close();
    std::filesystem::remove_all(dir);
}

// With no driver that opens, the music's mixer falls back to SDL's dummy driver, so that
// tracks still play out (silently) instead of failing on every try. (Run alone, as ctest
// does; after other SDL tests in the same process the device is already open.)
TEST(SdlMusic, WithoutAWorkingDriverTheMixerFallsBackToTheDummyOne) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    const auto dir = std::filesystem::temp_directory_path() / ("vkr-sdlfallback-" + std::to_string(getpid()));
    const std::string path = (dir / "t.wav").string();
    WriteToneWave(path, {100, 8000, 1, 8});
    // Init must succeed even though SDL knows no driver of that name.
    ASSERT_TRUE(music::Init());
    auto s = Stream::Open(path);
    ASSERT_TRUE(s);
    ASSERT_GE(s->Play(), 0);
    // The 100 ms tone has to run out within the 500 polls; a mixer that took the stream but never
    // advanced would leave it playing.
    for (int i = 0; i < 500 && s->IsPlaying(); ++i) SystemClock().Sleep(10);
    EXPECT_FALSE(s->IsPlaying());
    s.reset();
    music::Close();
    std::filesystem::remove_all(dir);
}
