/*
 * Checks how a voice pack turns text into sound, from the bytes of the pack file to the samples
 * that reach the output. The usual path is to write a small pack into a temporary program folder,
 * load it, speak a text and compare the captured bytes with the joined samples of the expected
 * clips. A clip is filled with one byte value, so a wrong or misplaced clip shows in the
 * comparison. The last two tests check the entry layout and the wave parser without a pack.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

#include "core/buffered_file.h"
#include "platform/audio/audio_capture.h"
#include "platform/audio/audio_wave.h"
#include "platform/base/byte_order.h"
#include "platform/base/fs.h"
#include "support/temp_device.h"
#include "support/voice_pack_fixture.h"
#include "voice/voice_pack.h"

using platform::CaptureAudio;

namespace {

std::vector<uint8_t> Join(std::initializer_list<VoiceClip> clips) {
    std::vector<uint8_t> all;
    for (const VoiceClip& c : clips) all.insert(all.end(), c.pcm.begin(), c.pcm.end());
    return all;
}

// Members are destroyed in reverse order, so the pack goes first, while the capture and the
// temporary folder still exist. Keep pack last when adding members.
class VoicePackTest : public ::testing::Test {
protected:
    // Loads a pack of `clips` from the program folder.
    void Load(const std::vector<VoiceClip>& clips, const WAVEFORMATEX& format = TestPackFormat()) {
        ASSERT_TRUE(WriteTestPack(PackHost(), clips, format));
        ASSERT_EQ(pack.Load(u"voice.dat"), 1);
    }
    std::string PackHost() const { return dev.ProgramFile("voice.dat"); }
    // What the output has played (without its primer), with any partly filled buffer sent.
    std::vector<uint8_t> Played() {
        pack.Player().Drain();
        std::vector<uint8_t> all = capture.Snapshot(0).Bytes();
        return all.size() >= 128 ? std::vector<uint8_t>(all.begin() + 128, all.end()) : std::vector<uint8_t>{};
    }

    TempDevice dev;
    CaptureAudio capture;
    CVoicePack pack;
};

const VoiceClip kQianFang = ConstClip(u"前方", 1), kQian = ConstClip(u"前", 2), kFang = ConstClip(u"方", 3),
                kSan = ConstClip(u"三", 4), kBai = ConstClip(u"百", 5), kMi = ConstClip(u"米", 6);

}  // namespace

TEST_F(VoicePackTest, SpeaksTheLongestClipAtEachPositionInOrder) {
    // 前 and 方 come before 前方 in the pack, so a search that took the first match would speak two
    // clips where one is expected. The order also puts 前方 at index 3.
    Load({kQian, kFang, kSan, kQianFang, kBai, kMi});
    EXPECT_EQ(pack.GetClipCount(), 6u);
    EXPECT_EQ(pack.FindClip(u"前方"), 3u);
    EXPECT_EQ(pack.FindClip(u"前方三"), CVoicePack::kNoClip);
    ASSERT_EQ(pack.Speak(u"前方三百米"), 1);
    EXPECT_EQ(Played(), Join({kQianFang, kSan, kBai, kMi}));
}

TEST_F(VoicePackTest, TextWithoutAClipPlaysNothingAndRepeatsReplay) {
    Load({kQianFang, kSan, kBai, kMi});
    // 千 has no clip, so the whole text is refused: 前方 and 三 do have clips, and still nothing is
    // played.
    EXPECT_EQ(pack.Speak(u"前方三千米"), 0);
    EXPECT_EQ(pack.Speak(u"前方三千米"), 0);  // no buffer is left to replay
    EXPECT_TRUE(Played().empty());

    ASSERT_EQ(pack.Speak(u"三百米"), 1);
    // The replay plays the kept buffer without reading the pack again.
    ASSERT_EQ(truncate(PackHost().c_str(), 0), 0);
    ASSERT_EQ(pack.Speak(u"三百米"), 1);
    const std::vector<uint8_t> once = Join({kSan, kBai, kMi});
    std::vector<uint8_t> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(Played(), twice);
    EXPECT_EQ(pack.Speak(u"三米"), 1);  // a new text reads again: the data is gone now
}

TEST_F(VoicePackTest, PlaysAsMonoWithTheHeadersRateAndSampleSize) {
    // The header says two channels with 4-byte blocks. Played as mono, 16-bit samples need 2-byte
    // blocks and 16000 * 2 = 32000 bytes a second, so both fields are worked out anew rather than
    // copied.
    Load({kSan}, WAVEFORMATEX{1, 2, 16000, 64000, 4, 16, 0});
    const WAVEFORMATEX& f = pack.Player().GetFormat();
    EXPECT_EQ(f.wFormatTag, 1);
    EXPECT_EQ(f.nChannels, 1);
    EXPECT_EQ(f.nSamplesPerSec, 16000u);
    EXPECT_EQ(f.nAvgBytesPerSec, 32000u);
    EXPECT_EQ(f.nBlockAlign, 2);
    EXPECT_EQ(f.cbSize, 0);
    EXPECT_EQ(capture.Snapshot(0).format, (platform::PcmFormat{1, 16000, 16}));
}

TEST_F(VoicePackTest, LongTextsAndClipsPastIndex255AreSpokenWhole) {
    std::vector<VoiceClip> clips;
    // Each clip has a one-character name and two bytes of sound. The fill value is the index cut
    // to 8 bits, so clip 260 holds 4s and clip 299 holds 43s.
    for (int i = 0; i < 300; ++i)
        clips.push_back(ConstClip(platform::String(1, static_cast<char16_t>(0x4E00 + i)), static_cast<uint8_t>(i), 2));
    Load(clips);
    platform::String text;
    std::vector<uint8_t> expected;
    for (int i = 260; i < 300; ++i) {
        text.push_back(static_cast<char16_t>(0x4E00 + i));
        expected.insert(expected.end(), 2, static_cast<uint8_t>(i));
    }
    ASSERT_EQ(pack.Speak(text), 1);
    EXPECT_EQ(Played(), expected);
}

TEST_F(VoicePackTest, DamagedPacksLoadEmptyOrLeaveTheBrokenClipOut) {
    EXPECT_EQ(pack.Load(u"missing.dat"), 0);
    EXPECT_EQ(pack.Speak(u"三"), 0);

    std::vector<uint8_t> bytes = BuildVoicePack(TestPackFormat(), {kSan, kBai});
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
    };
    std::vector<uint8_t> hugeCount = bytes;
    // The clip count sits at offset 18, behind the wave format, and ends the 22-byte header.
    // 0x10000000 entries of 76 bytes would need about 20 GB.
    platform::StoreLe32(hugeCount.data() + 18, 0x10000000u);
    // Keeps the header, the first 76-byte entry and 40 bytes of the second, so the table is
    // shorter than its count of 2 promises.
    std::vector<uint8_t> tableCut(bytes.begin(), bytes.begin() + 22 + 76 + 40);
    const Case refused[] = {
        {"clip count far beyond the file", hugeCount},
        {"table cut short", tableCut},
        {"shorter than the header", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 21)},
    };
    for (const Case& c : refused) {
        ASSERT_TRUE(platform::fs::WriteFileAtomic(PackHost(), c.file.data(), c.file.size()));
        EXPECT_EQ(pack.Load(u"voice.dat"), 0) << c.what;
        EXPECT_EQ(pack.GetClipCount(), 0u) << c.what;
        EXPECT_EQ(pack.Speak(u"三"), 0) << c.what;
    }

    // The second clip's data runs past the end of the file.
    bytes.resize(bytes.size() - 1);
    ASSERT_TRUE(platform::fs::WriteFileAtomic(PackHost(), bytes.data(), bytes.size()));
    ASSERT_EQ(pack.Load(u"voice.dat"), 1);
    // Just the clip whose data is cut is dropped, so the load still succeeds. 三百 then fails as a
    // whole because 百 is gone, while 三 alone still plays.
    EXPECT_EQ(pack.FindClip(u"百"), CVoicePack::kNoClip);
    EXPECT_EQ(pack.Speak(u"三百"), 0);
    EXPECT_EQ(pack.Speak(u"三"), 1);
    EXPECT_EQ(Played(), kSan.pcm);
}

// The pack shrinks while it is open (the card's file cut short): a clip read short plays
// silence for what is missing, never stale memory. (The first clip is larger than the
// file's read window, so the second is read from the file.)
TEST_F(VoicePackTest, AClipReadShortPlaysSilenceForTheMissingPart) {
    const VoiceClip big = ConstClip(u"三", 4, 2 * CBufferedFile::kChunkSize), tail = ConstClip(u"百", 5, 1000);
    Load({big, tail});
    const int64_t size = platform::fs::FileSize(u"\\vkr\\voice.dat");
    ASSERT_GT(size, 0);
    ASSERT_EQ(pack.Speak(u"三"), 1);  // the buffer held other sound before
    // The tail's samples end the file, so cutting 400 bytes leaves 600 of its 1000. The expected
    // sound is 600 bytes of 5 and then 400 zeros; leftovers from the first clip would show as 4s.
    ASSERT_EQ(truncate(PackHost().c_str(), static_cast<off_t>(size - 400)), 0);
    ASSERT_EQ(pack.Speak(u"百"), 1);
    std::vector<uint8_t> expected = tail.pcm;
    std::fill(expected.end() - 400, expected.end(), 0);
    const std::vector<uint8_t> played = Played();
    ASSERT_EQ(played.size(), big.pcm.size() + expected.size());
    const auto second = played.begin() + static_cast<std::ptrdiff_t>(big.pcm.size());
    EXPECT_EQ(std::vector<uint8_t>(second, played.end()), expected);
}

TEST_F(VoicePackTest, MemoryModePlaysAWaveImageAtTheOutputsVolume) {
    Load({kSan, kBai});
    ASSERT_EQ(pack.SetVolume(0x40004000u), 1);
    // Mode 0 plays the joined clips as one wave image on a device of its own, so the capture sees
    // device 1 beside the stream's device 0.
    pack.SetPlayMode(0);
    ASSERT_EQ(pack.Speak(u"三百"), 1);
    ASSERT_EQ(capture.DeviceCount(), 2u);
    const CaptureAudio::Device image = capture.Snapshot(1);
    EXPECT_EQ(image.Bytes(), Join({kSan, kBai}));
    EXPECT_EQ(image.volume, 0x40004000u);
    EXPECT_EQ(image.format, (platform::PcmFormat{1, 22050, 16}));
    EXPECT_EQ(platform::GetDeviceVolume(), 0xFFFFFFFFu);  // restored
    EXPECT_TRUE(Played().empty());                        // nothing went through the stream
}

TEST(VoicePackFormat, EntriesMatchTheirByteLayout) {
    VOICE_CLIP_ENTRY e{};
    // Name units are XORed with the mask and stored low byte first: 'A' is 0x0041 ^ 0x0101 =
    // 0x0140, stored as 40 01, 'B' gives 43 01, and the terminator becomes the mask itself. The
    // offset and length start at byte 68.
    ASSERT_TRUE(MaskClipName(u"AB", 0x0101, e));
    e.dwOffset = 0x01020304;
    e.dwLength = 0x0A0B0C0D;
    uint8_t bytes[76] = {};
    WriteClipEntry(e, bytes);
    const uint8_t head[] = {0x01, 0x01, 0x40, 0x01, 0x43, 0x01, 0x01, 0x01};
    EXPECT_TRUE(std::equal(std::begin(head), std::end(head), bytes));
    const uint8_t tail[] = {0x04, 0x03, 0x02, 0x01, 0x0D, 0x0C, 0x0B, 0x0A};
    EXPECT_TRUE(std::equal(std::begin(tail), std::end(tail), bytes + 68));

    // Units after the terminator are ignored, whatever they hold.
    platform::StoreLe16(bytes + 2 + 2 * 5, 0x7777);
    VOICE_CLIP_ENTRY back{};
    ReadClipEntry(bytes, back);
    EXPECT_EQ(UnmaskClipName(back), u"AB");

    // A name without a terminator stops after 32 units.
    for (int i = 0; i < 32; ++i) back.szName[i] = static_cast<char16_t>(u'x' ^ back.wMask);
    EXPECT_EQ(UnmaskClipName(back), platform::String(32, u'x'));

    // Packing is stricter than reading: 32 units leave no room for a terminator and are refused.
    EXPECT_FALSE(MaskClipName(platform::String(32, u'x'), 1, e));
}

TEST(WavePlayer, UncalledHelpers) {
    CaptureAudio capture;
    CWavePlayer player;
    player.SetFormat(TestPackFormat());
    EXPECT_EQ(player.RoundToBlocks(7), 6u);
    const uint8_t pcm[4] = {1, 2, 3, 4};
    const std::vector<uint8_t> image = platform::BuildWaveImage(platform::PcmFormat{2, 8000, 8}, pcm, 4);
    WAVEFORMATEX f{};
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(CWavePlayer::ParseWave(image.data(), image.size(), f, &data, &length), 1);
    EXPECT_EQ(f.nChannels, 2);
    EXPECT_EQ(f.nSamplesPerSec, 8000u);
    EXPECT_EQ(length, 4u);
    // ParseWave hands out a pointer into the image, just behind its 44-byte header, so the image
    // has to outlive data.
    EXPECT_EQ(data, image.data() + 44);
    EXPECT_EQ(CWavePlayer::ParseWave(pcm, 4, f, &data, &length), 0);
}
