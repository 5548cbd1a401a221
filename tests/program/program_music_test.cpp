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
#include <fstream>
#include <string>

#include "support/ipc_prefix.h"
#include "support/program_xvfb.h"

using namespace program_xvfb;
using namespace std::chrono_literals;

namespace {

const char kMainTitle[] = "Quintar_MainWnd";

// A point item ("{x,y}") of the default skin's manifest of a screen.
bool SkinPoint(const std::string& manifest, const std::string& name, int& x, int& y) {
    std::ifstream in(std::string(VKR_SOURCE_DIR) + "/data/skin/default/" + manifest);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, name.size() + 3, name + " = ") != 0) continue;
        return std::sscanf(line.c_str() + name.size() + 3, "{%d,%d}", &x, &y) == 2;
    }
    return false;
}

size_t FileSize(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
}

// Pixels of one colour (0xRRGGBB) in a rectangle of a picture.
int CountColour(const platform::Image& image, const ScreenRect& r, uint32_t colour) {
    int n = 0;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x) n += PixelAt(image, x, y) == colour;
    return n;
}

int Post(const std::string& lParam) {
    const int64_t pid = platform::StartProcess(ToolPath("vkrpost"), {kMainTitle, "3038", "0", lParam});
    return pid > 0 ? platform::WaitProcess(pid) : -1;
}

TEST(ProgramMusic, TheLibraryPlaysASongAndTheLyricsFollowIt) {
    if (!XServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
    int libX = 0, libY = 0, playX = 0, playY = 0, panelX = 0, panelY = 0;
    ASSERT_TRUE(SkinPoint("main.manifest", "音乐_曲库_位置", libX, libY));
    ASSERT_TRUE(SkinPoint("musiclib.manifest", "曲库_播放_位置", playX, playY));
    ASSERT_TRUE(SkinPoint("lyrics.manifest", "歌词_背景_位置", panelX, panelY));
    const ScreenRect panel{panelX, panelY, 400, 56};         // 歌词_背景_底图 is 400 x 56
    const ScreenRect title{20, 350, 160, 28};                // the left of 音乐_播放曲目_区域
    const uint32_t kSung = 0xFFE678, kWhite = 0xFFFFFF;      // 歌词_字体_前景颜色, the title's colour

    XServer x;
    ASSERT_TRUE(x.Ok()) << x.Error();
    ProgramFolder folder;
    ASSERT_TRUE(folder.Ok()) << folder.Error();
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
    unsigned long main = 0;
    WaitUntil([&] { return (main = x.FindWindow(kMainTitle, vkr.Pid())) != 0 || !vkr.Running(); }, 60s);
    ASSERT_NE(main, 0u) << x.DescribeWindows();
    // The splash's two seconds and the first frames; nothing plays yet.
    WaitUntil([] { return false; }, 6s);
    const platform::Image before = x.Screen();
    SaveScreen(before, "program_music_main");
    EXPECT_EQ(CountColour(before, title, kWhite), 0);

    // The library from the music bar: its play button appears.
    ASSERT_TRUE(x.TapDesign(main, libX + 24, libY + 24));
    const ScreenRect playButton{playX, playY, 150, 76};
    ASSERT_TRUE(WaitUntil([&] { return DifferingPixels(x.Screen(), before, playButton) > 2000; }, 20s))
        << x.DescribeWindows();
    SaveScreen(x.Screen(), "program_music_library");
    // Play with no row chosen: the folder's first song.
    const size_t soundBefore = FileSize(options.audioFile);
    ASSERT_TRUE(x.TapDesign(main, playX + 75, playY + 38));

    // The music bar shows the title, and the sound file gets the music.
    EXPECT_TRUE(WaitUntil([&] { return CountColour(x.Screen(), title, kWhite) > 20; }, 20s));
    EXPECT_TRUE(WaitUntil([&] { return SoundPeak(options.audioFile, soundBefore) > 3000; }, 20s))
        << "peak " << SoundPeak(options.audioFile, soundBefore);

    // Another program asks for the lyrics: the panel shows the line, its sung part in the
    // foreground colour, and changes as the song goes on.
    ASSERT_EQ(Post("0"), 0);
    platform::Image first;
    EXPECT_TRUE(WaitUntil(
        [&] {
            first = x.Screen();
            return CountColour(first, panel, kSung) > 20;
        },
        20s));
    SaveScreen(first, "program_music_lyrics");
    WaitUntil([] { return false; }, 3s);
    const platform::Image later = x.Screen();
    SaveScreen(later, "program_music_lyrics_later");
    EXPECT_GT(DifferingPixels(first, later, panel), 100);
    EXPECT_GT(CountColour(later, panel, kSung), 20);

    ASSERT_TRUE(vkr.Signal(SIGTERM));
    EXPECT_EQ(vkr.Wait(30s), 0);
    EXPECT_EQ(vkr.SanitizerReports(), "");
}

}  // namespace
