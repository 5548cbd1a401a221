// What the music library lists, on a device tree of empty files with linked folders.
#include "media/music_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/temp_device.h"

using platform::String;
using Names = std::vector<String>;

namespace {

class MusicFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* f : {"Storage Card/Music/a.mp3", "Storage Card/Music/b.mp3", "Storage Card/Music/A.wav",
                              "Storage Card/Music/SONG.MP3", "Storage Card/Music/notes.txt",
                              "Storage Card/Music/Sub1/x.mp3", "Storage Card/Music/Empty/readme.txt",
                              "Deep/L1/L2/song.wav", "Windows/w.mp3", "Music/a.mp3", "Links/plain.txt"})
            dev.WriteFile(f, "");
        namespace fs = std::filesystem;
        const fs::path root = dev.Root();
        fs::create_directory_symlink("..", root / "Storage Card/Music/Loop");  // to \Storage Card\ above
        fs::create_directory_symlink(".", root / "Storage Card/Music/Self");
        fs::create_directory_symlink("../../Deep", root / "Storage Card/Music/ToDeep");  // inside the root
        fs::create_directories(outside / "Songs");
        std::ofstream(outside / "Songs/o.mp3").put('x');
        fs::create_directory_symlink(outside / "Songs", root / "Outside");
    }
    void TearDown() override { std::filesystem::remove_all(outside); }

    TempDevice dev;
    std::filesystem::path outside = std::filesystem::path(dev.Root()).parent_path() / "elsewhere";
};

TEST_F(MusicFolderTest, TheRootListsFoldersHoldingMusicOutsideWindows) {
    const MUSIC_FOLDER_LISTING l = ListMusicFolder(u"\\", u"");
    EXPECT_EQ(l.strTitle, u"根目录");
    // Deep holds music two levels down; Windows is never searched; Links holds none; the
    // link that leaves the device root is not followed.
    EXPECT_EQ(l.arrFolders, (Names{u"Deep", u"Music", u"Storage Card"}));
    EXPECT_TRUE(l.arrFiles.empty());
    EXPECT_EQ(l.nPlayingRow, -1);
}

TEST_F(MusicFolderTest, AFolderListsItsMusicFilesInCodeUnitOrder) {
    const MUSIC_FOLDER_LISTING l = ListMusicFolder(u"\\Storage Card\\Music\\", u"");
    EXPECT_EQ(l.strTitle, u"上一级");
    // Capitals first; "SONG.MP3" matches "*.mp3" whatever its case. Empty has no music;
    // Loop and Self lead back to where the browser stands; ToDeep stays in the root.
    EXPECT_EQ(l.arrFiles, (Names{u"A.wav", u"SONG.MP3", u"a.mp3", u"b.mp3"}));
    EXPECT_EQ(l.arrFolders, (Names{u"Sub1", u"ToDeep"}));
}

TEST_F(MusicFolderTest, ThePlayingFileIsMatchedByItsWholePath) {
    struct Case {
        const char16_t* folder;
        const char16_t* playing;
        int row;
    };
    const Case cases[] = {
        {u"\\Storage Card\\Music\\", u"\\Storage Card\\Music\\b.mp3", 6},  // index 3 + 2 folders + 1
        {u"\\Storage Card\\Music\\", u"\\STORAGE CARD\\music\\A.WAV", 3},
        {u"\\Storage Card\\Music\\", u"\\Storage Card\\Music\\Sub1\\x.mp3", -1},
        // "\Music\a.mp3" occurs inside the playing path but is another file.
        {u"\\Music\\", u"\\Storage Card\\Music\\a.mp3", -1},
        {u"\\Music\\", u"\\Music\\a.mp3", 1},
        {u"\\Music\\", u"", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.playing));
        EXPECT_EQ(ListMusicFolder(c.folder, c.playing).nPlayingRow, c.row);
    }
}

TEST_F(MusicFolderTest, AFolderThatCannotBeReadListsNothing) {
    const MUSIC_FOLDER_LISTING l = ListMusicFolder(u"\\Nowhere\\", u"");
    EXPECT_EQ(l.strTitle, u"上一级");
    EXPECT_TRUE(l.arrFolders.empty());
    EXPECT_TRUE(l.arrFiles.empty());
}

TEST(MusicFolderPaths, UpDownAndTheRoot) {
    EXPECT_EQ(MusicFolderUp(u"\\Storage Card\\Music\\"), u"\\Storage Card\\");
    EXPECT_EQ(MusicFolderUp(u"\\Storage Card\\"), u"\\");
    EXPECT_EQ(MusicFolderUp(u"\\"), u"\\");
    EXPECT_EQ(MusicFolderUp(u"\\Music\\\\"), u"\\");
    EXPECT_EQ(MusicFolderUp(u"Music"), u"Music");
    EXPECT_EQ(MusicFolderDown(u"\\Storage Card\\", u"Music"), u"\\Storage Card\\Music\\");
    EXPECT_EQ(MusicFolderDown(u"\\Storage Card", u"Music"), u"\\Storage Card\\Music\\");
    EXPECT_TRUE(IsMusicRootFolder(u"\\"));
    EXPECT_FALSE(IsMusicRootFolder(u"\\Music\\"));
    EXPECT_FALSE(IsMusicRootFolder(u""));
    EXPECT_EQ(WithTrailingBackslash(u"\\Music"), u"\\Music\\");
    EXPECT_EQ(WithTrailingBackslash(u"\\Music\\"), u"\\Music\\");
    EXPECT_EQ(WithTrailingBackslash(u""), u"\\");

    Names names{u"b.mp3", u"A.wav", u"a.mp3", u"\u4E2D.mp3", u"B.mp3"};
    SortMusicNames(names);
    EXPECT_EQ(names, (Names{u"A.wav", u"B.mp3", u"a.mp3", u"b.mp3", u"\u4E2D.mp3"}));
}

}  // namespace
