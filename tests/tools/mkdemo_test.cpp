// mkdemo: the demo program folder opens in the central object with the default skin, the
// voice pack and the warning points along the drive, and holds the drive itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/appcore/app_core.h"
#include "core/files.h"
#include "platform/audio/audio_capture.h"
#include "platform/base/clock.h"
#include "support/skin_fixture.h"
#include "support/temp_device.h"
#include "support/tool_run.h"

namespace {

size_t CountOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(MkDemo, MakesAFolderTheCentralObjectOpens) {
    TempDevice dev;
    FreshSkinState fresh;
    const ToolRun run = RunTool(VKR_MKDEMO, {dev.Program()}, dev.Root());
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* name : {"RES_800x480.lds", "points.dat", "voice.dat", "config.ini", "portconfig.txt",
                             "demo_drive.nmea"})
        EXPECT_TRUE(std::filesystem::is_regular_file(dev.ProgramFile(name))) << name;
    EXPECT_TRUE(std::filesystem::is_directory(dev.ProgramFile("dev")));
    EXPECT_TRUE(std::filesystem::is_directory(dev.ProgramFile("RES_800x480/night")));

    // Five minutes of driving, one epoch a second.
    const std::string drive = ReadHostFile(dev.ProgramFile("demo_drive.nmea"));
    EXPECT_GT(CountOf(drive, "$GPRMC"), 300u);
    EXPECT_NE(drive.find("$GPRMC,075835"), std::string::npos);

    platform::CaptureAudio audio;
    platform::FakeClock clock{1000};
    RecordedFatalExits exits;
    {
        CAppCore core(clock);
        EXPECT_EQ(core.m_ptWarnOverlay.x, 590);  // the default skin's places
        EXPECT_EQ(core.m_ptWarnOverlay.y, 10);
        EXPECT_GT(core.m_voicePack.GetClipCount(), 100u);
        core.m_pointDb.OpenInstalled();
        EXPECT_EQ(core.m_pointDb.GetRecordCount(), 5u);

        // The music library and the playlist at the demo songs, stopped, lyrics on.
        core.RestorePlaylist();
        EXPECT_EQ(core.m_strMusicFolder, u"\\vkr\\Music\\");
        EXPECT_EQ(core.m_bLyricsOn, 1);
        EXPECT_EQ(core.IsMusicActive(), 0);
        const std::vector<platform::String> expected = {u"\\vkr\\Music\\01 小星星.mp3", u"\\vkr\\Music\\02 欢乐歌.mp3",
                                                        u"\\vkr\\Music\\03 铃声.wav"};
        EXPECT_EQ(core.m_arrPlaylist, expected);
        for (const platform::String& song : expected) {
            EXPECT_TRUE(FileExists(song));
            platform::String lyrics = song;
            lyrics.replace(lyrics.size() - 3, 3, u"lrc");
            EXPECT_TRUE(FileExists(lyrics));
        }
    }
    // Small: a few hundred kilobytes of music in all.
    uintmax_t bytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dev.ProgramFile("Music"))) bytes += entry.file_size();
    EXPECT_LT(bytes, 800u * 1024u);
    EXPECT_TRUE(exits.codes.empty());
    EXPECT_EQ(dev.ReadFile("vkr/USER/ExitMsg.LOG"), "");
}

TEST(MkDemo, AnswersHelpAndRefusesOtherArguments) {
    TempDevice dev;
    const ToolRun help = RunTool(VKR_MKDEMO, {"--help"}, dev.Root());
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: mkdemo DIR"), std::string::npos);
    EXPECT_EQ(RunTool(VKR_MKDEMO, {}, dev.Root()).status, 1);
    EXPECT_EQ(RunTool(VKR_MKDEMO, {"a", "b"}, dev.Root()).status, 1);
}

}  // namespace
