// The demo music folder that mkmusic writes: songs the player opens and plays aloud, with
// lyrics in GBK and UTF-16 that the lyrics parser reads.
#include <gtest/gtest.h>

#include <string>

#include "media/lyric.h"
#include "media/music_player.h"
#include "platform/audio/audio_capture.h"
#include "platform/base/process.h"
#include "support/music_fixture.h"
#include "support/temp_device.h"

namespace {

// Gives the tool's exit code, or -1 when it could not be started, so a failed launch matches
// neither the 0 nor the 2 expected below.
int RunMkmusic(const std::string& dir) {
    const int64_t pid = platform::StartProcess(VKR_MKMUSIC, {dir});
    return pid > 0 ? platform::WaitProcess(pid) : -1;
}

TEST(DemoMusic, SongsPlayAloudAndTheirLyricsRead) {
    TempDevice dev;
    ASSERT_EQ(RunMkmusic(dev.Root() + "/Music"), 0);
    platform::CaptureAudio audio;
    CMusicPlayer player;
    ASSERT_EQ(player.Init(), 1);
    struct Song {
        const char16_t* path;
        uint32_t minMs;
        const char16_t* firstLine;
    };
    // minMs is a lower bound: the length must lie within 3000 ms above it, so the first song
    // passes from 24000 to 26999 ms.
    const Song songs[] = {
        {u"\\Music\\01 小星星.mp3", 24000, u"小小星星挂天上"},   // GBK lyrics
        {u"\\Music\\02 欢乐歌.mp3", 14000, u"阳光洒在公路上"},   // UTF-16 lyrics
        {u"\\Music\\03 铃声.wav", 9500, u"叮咚叮咚"},
    };
    for (const Song& s : songs) {
        SCOPED_TRACE(platform::Utf16ToUtf8(s.path));
        ASSERT_EQ(player.Open(s.path), 1);
        EXPECT_GE(player.GetLength(), s.minMs);
        EXPECT_LT(player.GetLength(), s.minMs + 3000);
        ASSERT_EQ(player.Play(), 1);
        // Play time moves only as the test mixes, so this passes the first half second before the
        // peak is measured.
        audio.MixMilliseconds(500);
        EXPECT_GT(Peak(audio.Mix(4410)), 0.05f);

        platform::String lrc(s.path);
        // Works because each path ends in a three-letter extension; the dot stays.
        lrc.replace(lrc.size() - 3, 3, u"lrc");
        CLyric lyric;
        ASSERT_EQ(lyric.Load(lrc, static_cast<int>(player.GetLength())), 1);
        int start = 0, end = 0, index = 0;
        EXPECT_EQ(lyric.GetLine(1500, start, end, index), s.firstLine);
        // Index 0 means the first timed line; untimed information text would give -1.
        EXPECT_EQ(index, 0);
        player.Close();
    }
    EXPECT_EQ(RunMkmusic(""), 2);
}

}  // namespace
