// Music with lyrics in the running program, as a new user tries it: vkr on the demo folder
// under a private Xvfb with the receiver fed; the music library opened from the main
// screen's music bar, its play button pressed; the lyrics asked for by another program
// (vkrpost, message 3038); the panel read back through the X server as the song goes on and
// the sound taken from SDL's disk audio driver. Screens are kept under build-test/screens/.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/ipc_prefix.h"
#include "support/program_xvfb.h"

using namespace program_xvfb;
using namespace std::chrono_literals;

namespace {

const char kMainTitle[] = "Quintar_MainWnd";

// The value of an item of the default skin's manifest of a screen; empty when missing.
std::string SkinValue(const std::string& manifest, const std::string& name) {
    std::ifstream in(std::string(VKR_SOURCE_DIR) + "/data/skin/default/" + manifest);
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, name.size() + 3, name + " = ") == 0) return line.substr(name.size() + 3);
    return "";
}
// A point item ("{x,y}").
bool SkinPoint(const std::string& manifest, const std::string& name, int& x, int& y) {
    return std::sscanf(SkinValue(manifest, name).c_str(), "{%d,%d}", &x, &y) == 2;
}
// The size of a picture the manifest draws ("SHAPE WIDTHxHEIGHT ...").
bool SkinPictureSize(const std::string& manifest, const std::string& name, int& w, int& h) {
    return std::sscanf(SkinValue(manifest, name).c_str(), "%*s %dx%d", &w, &h) == 2;
}

size_t FileSize(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
}

int Post(const std::string& lParam) {
    const int64_t pid = platform::StartProcess(ToolPath("vkrpost"), {kMainTitle, "3038", "0", lParam});
    return pid > 0 ? platform::WaitProcess(pid) : -1;
}

TEST(ProgramMusic, TheLibraryPlaysASongAndTheLyricsFollowIt) {
    if (!XServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
    int libX = 0, libY = 0, playX = 0, playY = 0, panelX = 0, panelY = 0, panelW = 0, panelH = 0;
    ASSERT_TRUE(SkinPoint("main.manifest", "音乐_曲库_位置", libX, libY));
    ASSERT_TRUE(SkinPoint("musiclib.manifest", "曲库_播放_位置", playX, playY));
    ASSERT_TRUE(SkinPoint("lyrics.manifest", "歌词_背景_位置", panelX, panelY));
    ASSERT_TRUE(SkinPictureSize("lyrics.manifest", "歌词_背景_底图", panelW, panelH));
    const ScreenRect panel{panelX, panelY, panelW, panelH};
    const ScreenRect title{20, 350, 160, 28};                // the left of 音乐_播放曲目_区域
    const ScreenRect mute{620, 8, 48, 48};                   // 主_静音_位置
    const uint32_t kSung = 0xFFE678, kWhite = 0xFFFFFF;      // 歌词_字体_前景颜色, the title's colour

    XServer x;
    ASSERT_TRUE(x.Ok()) << x.Error();
    ProgramFolder folder;
    ASSERT_TRUE(folder.Ok()) << folder.Error();
    // Without the clip pack no prompt of the drive makes a sound: what the sound file gets
    // is the music's.
    ASSERT_TRUE(std::filesystem::remove(folder.File("voice.dat")));
    Receiver receiver(folder.Drive(), folder.Port());
    ASSERT_TRUE(receiver.Ok());
    Program::Options options;
    options.home = folder.Path();
    options.display = x.Name();
    options.audioFile = folder.File("sound.raw");
    // Names of its own for the one-copy lock and the shared blocks (removed afterwards):
    // another copy of the program running on this machine would otherwise make this one end.
    ScopedIpcPrefix ipc({"Quintar_Mapping_GPS", "Quintar_Mapping_Memory"}, {"Quintar VPort Mutex", "Quintar_Mutex_GPS"});
    options.env = {"VKR_IPC_PREFIX=" + ipc.Prefix()};
    Program vkr(options);
    ASSERT_TRUE(vkr.Started());
    // The start-up runs under the splash, a window of its own over the main one: the buttons
    // answer once it has gone and the main screen is drawn (its mute button, 主_静音_正常).
    // Nothing plays yet.
    unsigned long main = 0;
    bool sawSplash = false;
    WaitUntil(
        [&] {
            main = x.FindWindow(kMainTitle, vkr.Pid());
            const unsigned long top = x.FindWindow("", vkr.Pid());
            sawSplash = sawSplash || (top != 0 && top != main);
            return (main != 0 && sawSplash) || !vkr.Running();
        },
        120s, 20);
    ASSERT_NE(main, 0u) << x.DescribeWindows();
    ASSERT_TRUE(sawSplash) << x.DescribeWindows();
    ASSERT_TRUE(WaitUntil([&] { return x.FindWindow("", vkr.Pid()) == main || !vkr.Running(); }, 120s))
        << x.DescribeWindows();
    ASSERT_TRUE(WaitUntil([&] { return CountColour(x.Grab(mute), {0, 0, mute.width, mute.height}, 0x2A6A3A) > 1000; },
                          60s))
        << "the main screen is not drawn";
    const platform::Image before = x.Screen();
    SaveScreen(before, "program_music_main");
    EXPECT_EQ(CountColour(before, title, kWhite), 0);

    // The library from the music bar (its play button, 曲库_播放, appears), at the folder of
    // the playlist, which the main screen restores a few seconds after its start: until then
    // the library opens at the root, and is closed (曲库_返回) and opened again.
    const ScreenRect playButton{playX, playY, 150, 76}, firstSong{20, 70, 36, 36};
    const uint32_t kPlayEdge = 0xE0C8F0, kSongIcon = 0x7A3A8A;  // 曲库_播放's edge, 列表框_音乐_图标
    bool atTheSongs = false;
    platform::Image library;
    for (int attempt = 0; attempt < 10 && !atTheSongs; ++attempt) {
        if (attempt > 0) {
            ASSERT_TRUE(x.TapDesign(main, playX + 162 + 75, playY + 38));
            ASSERT_TRUE(WaitUntil([&] { return CountColour(x.Screen(), playButton, kPlayEdge) == 0; }, 30s));
        }
        ASSERT_TRUE(x.TapDesign(main, libX + 24, libY + 24));
        ASSERT_TRUE(WaitUntil([&] { return CountColour(library = x.Screen(), playButton, kPlayEdge) > 400; }, 30s))
            << x.DescribeWindows();
        // (A list drawn a moment after the buttons is waited for; a root one is left.)
        atTheSongs = WaitUntil([&] { return CountColour(library = x.Screen(), firstSong, kSongIcon) > 400; }, 3s);
    }
    SaveScreen(library, "program_music_library");
    ASSERT_TRUE(atTheSongs) << "the library never showed the demo's songs";
    // Play with no row chosen: the folder's first song.
    const size_t soundBefore = FileSize(options.audioFile);
    ASSERT_TRUE(x.TapDesign(main, playX + 75, playY + 38));

    // The music bar shows the title, and the sound file gets the music.
    EXPECT_TRUE(WaitUntil([&] { return CountColour(x.Screen(), title, kWhite) > 20; }, 20s));
    EXPECT_TRUE(WaitUntil([&] { return SoundPeak(options.audioFile, soundBefore) > 3000; }, 20s))
        << "peak " << SoundPeak(options.audioFile, soundBefore);

    // Another program asks for the lyrics: the panel shows the line, its sung part in the
    // foreground colour, and changes as the song goes on: two pictures of one song (its
    // title unchanged) while a line is sung differ. A song that ends meanwhile (the waits
    // may pass its last line) starts the pair again on the next one, whose lyrics the panel
    // takes too.
    ASSERT_EQ(Post("0"), 0);
    platform::Image first, later;
    auto sung = [&](const platform::Image& shot) { return CountColour(shot, panel, kSung) > 20; };
    // Pixels sung in one picture and not in the other.
    auto sungChanged = [&](const platform::Image& a, const platform::Image& b) {
        int n = 0;
        for (int yy = panel.y; yy < panel.y + panel.height; ++yy)
            for (int xx = panel.x; xx < panel.x + panel.width; ++xx)
                n += (PixelAt(a, xx, yy) == kSung) != (PixelAt(b, xx, yy) == kSung);
        return n;
    };
    EXPECT_TRUE(WaitUntil([&] { return sung(first = x.Screen()); }, 30s));
    SaveScreen(first, "program_music_lyrics");
    EXPECT_TRUE(WaitUntil(
        [&] {
            later = x.Screen();
            if (DifferingPixels(first, later, title) > 0) {
                if (sung(later)) first = later;  // another song
                return false;
            }
            return sung(later) && sungChanged(first, later) > 20;
        },
        60s, 100))
        << "the lyrics stand still: " << sungChanged(first, later) << " sung pixels changed, "
        << CountColour(later, panel, kSung) << " sung";
    SaveScreen(later, "program_music_lyrics_later");

    ASSERT_TRUE(vkr.Signal(SIGTERM));
    EXPECT_EQ(vkr.Wait(30s), 0);
    EXPECT_EQ(vkr.SanitizerReports(), "");
}

}  // namespace
