// The music library screen on a headless display over a device tree of empty music files:
// what it lists, the rows chosen by touch and by the play button, going up and down, the
// playing file's row, and the play-mode switch stored in prevset.dat.
#include "media/music_lib_dlg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/appcore/app_core.h"
#include "music_lib_skin.h"
#include "skin/skin_ui_fixture.h"

using platform::String;
using Names = std::vector<String>;

namespace {

// The program's side, recorded.
class FakeLibHost : public IMusicLibHost {
public:
    String GetCurrentTrack() override { return playing; }
    void SetPlaylist(platform::StringView folder, const std::vector<String>& names, int32_t start) override {
        playlists.push_back({String(folder), names, start});
    }
    int32_t GetPlayMode() override { return mode; }
    void SetPlayMode(int32_t m) override {
        mode = m;
        ++saves;
    }
    struct Playlist {
        String folder;
        Names names;
        int32_t start;
    };
    String playing;
    std::vector<Playlist> playlists;
    int32_t mode = 1;
    int saves = 0;
};

class MusicLibDlgTest : public SkinUiTest {
protected:
    void SetUp() override {
        SkinUiPackage p;
        AddListSkin(p);
        AddLibrarySkin(p);
        p.Text(u"叠加_固定_默认悬浮位置", u"{120,40}")
            .Text(u"叠加_雷达_默认悬浮位置", u"{300,40}")
            .Text(u"主_速度悬浮_位置", u"{600,20}")
            .Write(m_dev);
        for (const char* f : {"Storage Card/Music/a.mp3", "Storage Card/Music/b.mp3", "Storage Card/Music/A.wav",
                              "Storage Card/Music/Rock/r.mp3", "Storage Card/Music/Jazz/j.wav",
                              "Storage Card/Music/Pop/deeper/p.mp3", "Storage Card/Music/Empty/x.txt"})
            m_dev.WriteFile(f, "");
    }
    void Open(CMusicLibDlg& dlg, const char16_t* folder) {
        dlg.SetFolder(folder);
        ASSERT_TRUE(dlg.Create(0));
        platform::ShowWindow(dlg.Window(), platform::kShow);
        platform::PumpMessages();
    }
    // A touch on list row r (0 the title).
    void TapRow(int r) {
        m_display.Tap(300, 90 + 60 * r);
        platform::PumpMessages();
    }

    FakeLibHost host;
};

TEST_F(MusicLibDlgTest, ListsTheWayUpThenFoldersThenFiles) {
    CMusicLibDlg dlg(host);
    Open(dlg, u"\\Storage Card\\Music\\");
    EXPECT_EQ(dlg.GetFolders(), (Names{u"Jazz", u"Pop", u"Rock"}));
    EXPECT_EQ(dlg.GetFiles(), (Names{u"A.wav", u"a.mp3", u"b.mp3"}));
    CSkinListBox& list = dlg.GetList();
    ASSERT_EQ(list.GetCount(), 6);
    EXPECT_EQ(list.GetItem(0), u"Jazz");
    EXPECT_EQ(list.GetItem(3), u"A.wav");
    EXPECT_EQ(list.RowLabel(0).GetText(), u"上一级");
    EXPECT_EQ(list.RowIcon(0).GetFrame(), 0);
    EXPECT_EQ(list.RowIcon(1).GetFrame(), 1);  // a folder
    EXPECT_EQ(list.RowIcon(4).GetFrame(), 2);  // a file
    EXPECT_EQ(list.GetCurSel(), 0);
    platform::DestroyWindow(dlg.Window());
}

TEST_F(MusicLibDlgTest, TouchingTheSelectedFileRowAgainStartsTheFolderThere) {
    CMusicLibDlg dlg(host);
    Open(dlg, u"\\Storage Card\\Music\\");
    TapRow(5);  // the second file row: selected
    EXPECT_EQ(dlg.GetList().GetCurSel(), 5);
    EXPECT_TRUE(host.playlists.empty());
    TapRow(5);  // again: activated
    ASSERT_EQ(host.playlists.size(), 1u);
    EXPECT_EQ(host.playlists[0].folder, u"\\Storage Card\\Music\\");
    EXPECT_EQ(host.playlists[0].names, (Names{u"A.wav", u"a.mp3", u"b.mp3"}));
    EXPECT_EQ(host.playlists[0].start, 1);
    EXPECT_FALSE(platform::IsWindow(dlg.Window()) && platform::IsWindowVisible(dlg.Window()));
}

TEST_F(MusicLibDlgTest, PlayTakesTheSelectedRowOrTheFirstFile) {
    {
        CMusicLibDlg dlg(host);
        Open(dlg, u"\\Storage Card\\Music\\");
        dlg.OnButtonClick(CMusicLibDlg::ID_PLAY);
        ASSERT_EQ(host.playlists.size(), 1u);
        EXPECT_EQ(host.playlists[0].start, 0);
    }
    {
        CMusicLibDlg dlg(host);
        Open(dlg, u"\\Storage Card\\Music\\");
        TapRow(2);  // Pop, selected
        dlg.OnButtonClick(CMusicLibDlg::ID_PLAY);
        EXPECT_EQ(dlg.GetFolder(), u"\\Storage Card\\Music\\Pop\\");
        EXPECT_EQ(dlg.GetFolders(), (Names{u"deeper"}));
        EXPECT_TRUE(dlg.GetFiles().empty());
        EXPECT_EQ(host.playlists.size(), 1u);
        // A folder without music files: play starts an empty playlist.
        dlg.OnButtonClick(CMusicLibDlg::ID_PLAY);
        ASSERT_EQ(host.playlists.size(), 2u);
        EXPECT_TRUE(host.playlists[1].names.empty());
        platform::DestroyWindow(dlg.Window());
    }
}

TEST_F(MusicLibDlgTest, UpAndDownThroughTheFolders) {
    CMusicLibDlg dlg(host);
    Open(dlg, u"\\Storage Card\\Music\\");
    dlg.ActivateRow(0);
    EXPECT_EQ(dlg.GetFolder(), u"\\Storage Card\\");
    EXPECT_EQ(dlg.GetFolders(), (Names{u"Music"}));
    dlg.ActivateRow(0);
    EXPECT_EQ(dlg.GetFolder(), u"\\");
    EXPECT_EQ(dlg.GetList().RowLabel(0).GetText(), u"根目录");
    dlg.ActivateRow(0);  // at the root: nothing happens
    EXPECT_EQ(dlg.GetFolder(), u"\\");
    dlg.ActivateRow(1);
    EXPECT_EQ(dlg.GetFolder(), u"\\Storage Card\\");
    EXPECT_TRUE(host.playlists.empty());
    platform::DestroyWindow(dlg.Window());
}

TEST_F(MusicLibDlgTest, ThePlayingFilesRowIsSelectedAndShown) {
    for (int i = 0; i < 8; ++i) m_dev.WriteFile("Storage Card/Music/z" + std::to_string(i) + ".mp3", "");
    host.playing = u"\\storage card\\music\\Z6.MP3";
    CMusicLibDlg dlg(host);
    Open(dlg, u"\\Storage Card\\Music\\");
    // 3 folders, then A.wav a.mp3 b.mp3 z0..z7: z6 is file 9, row 13.
    EXPECT_EQ(dlg.GetList().GetCurSel(), 13);
    EXPECT_TRUE(dlg.GetList().IsRowVisible(13));
    EXPECT_GT(dlg.GetList().GetTop(), 0);
    platform::DestroyWindow(dlg.Window());
}

TEST_F(MusicLibDlgTest, TheModeSpriteSwitchesBetweenRandomAndInOrder) {
    CMusicLibDlg dlg(host);
    Open(dlg, u"\\Storage Card\\Music\\");
    EXPECT_EQ(ScreenPixel(30, 440), kInOrderColour & 0xFFFFFF);
    m_display.Tap(30, 440);
    platform::PumpMessages();
    EXPECT_EQ(host.mode, 0);
    EXPECT_EQ(host.saves, 1);
    EXPECT_EQ(ScreenPixel(30, 440), kRandomColour & 0xFFFFFF);
    m_display.Tap(30, 440);
    platform::PumpMessages();
    EXPECT_EQ(host.mode, 1);
    platform::DestroyWindow(dlg.Window());
}

// The central object's library: its folder made whole, the mode kept in prevset.dat, and a
// chosen file starting the playlist.
TEST_F(MusicLibDlgTest, TheCentralObjectRunsTheLibrary) {
    CAppCore core(m_clock);
    core.m_bStopVoiceThread = 1;
    core.m_hVoiceThread.Join();
    core.m_strMusicFolder = u"\\Storage Card\\Music";  // as read from a damaged playlist file
    core.m_nPlayMode = 1;
    // Taps once the screen shows: the mode sprite (random), then A.wav twice (selected, chosen).
    for (const platform::Point at : {platform::Point{30, 440}, platform::Point{300, 90 + 60 * 4},
                                     platform::Point{300, 90 + 60 * 4}}) {
        m_display.AddIdleAction([&core, this, at] {
            CMusicLibDlg* dlg = core.m_pMusicLibDlg;
            if (!dlg || !dlg->Window() || !platform::IsWindowVisible(dlg->Window())) return false;
            m_display.Tap(at.x, at.y);
            return true;
        });
    }
    core.ShowMusicLibrary();
    EXPECT_EQ(core.m_nPlayMode, 0);
    const std::string prevset = m_dev.ReadFile("vkr/prevset.dat");
    ASSERT_GT(prevset.size(), 303u);
    EXPECT_EQ(prevset[303], 0);
    ASSERT_EQ(core.m_arrPlaylist.size(), 3u);
    EXPECT_EQ(core.m_arrPlaylist[0], u"\\Storage Card\\Music\\A.wav");
    EXPECT_EQ(core.m_strMusicFolder, u"\\Storage Card\\Music\\");
    EXPECT_EQ(core.m_nNextTrack, 0);

    // Run again, the same screen lists the new folder with the same icons and buttons.
    m_display.AddIdleAction([&core, this] {
        CMusicLibDlg* dlg = core.m_pMusicLibDlg;
        if (!dlg || !dlg->Window() || !platform::IsWindowVisible(dlg->Window())) return false;
        EXPECT_EQ(dlg->GetList().RowIcon(1).GetFrameCount(), 3);
        EXPECT_EQ(dlg->GetModeSprite().GetFrameCount(), 2);
        EXPECT_EQ(dlg->GetList().GetCurSel(), 0);  // nothing plays
        m_display.Tap(750, 450);  // back
        return true;
    });
    core.ShowMusicLibrary();
    EXPECT_EQ(core.m_arrPlaylist.size(), 3u);
}

}  // namespace
