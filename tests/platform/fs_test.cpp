/*
 * Checks how device paths, with backslashes and a root of their own, map to host files under a
 * temporary folder, and how files are written, listed, matched and cleaned up there. Each test
 * first makes its own TempDevice, which supplies the root that the fs calls work in, so files do
 * not carry over between tests. Existing names are found without regard to case, and that lookup
 * underlies the writes and listings as well as the plain conversions.
 */
#include "platform/base/fs.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/text.h"
#include "support/temp_device.h"

namespace fs = platform::fs;

TEST(Fs, ProgramFolderAndRoot) {
    TempDevice dev;
    EXPECT_EQ(fs::ProgramFolder(), u"\\vkr\\");
    EXPECT_EQ(fs::ToHost(u"\\vkr\\prevset.dat"), dev.ProgramFile("prevset.dat"));
    // A path with no leading separator starts in the program folder, so both spellings reach the
    // same file.
    EXPECT_EQ(fs::ToHost(u"prevset.dat"), dev.ProgramFile("prevset.dat"));
    EXPECT_EQ(fs::ToHost(u"\\"), dev.Root());
    EXPECT_EQ(fs::ToDevice(dev.ProgramFile("USER/x.LOG")), u"\\vkr\\USER\\x.LOG");
    // A host path outside the root has no device name, which shows as an empty string.
    EXPECT_EQ(fs::ToDevice("/elsewhere/file"), u"");
}

TEST(Fs, LowerCasedPathFindsMixedCaseFile) {
    TempDevice dev;
    dev.WriteFile("vkr/Skin/Day/RES_800x480.lds", "x");
    const std::string expected = dev.Root() + "/vkr/Skin/Day/RES_800x480.lds";
    EXPECT_EQ(fs::ToHost(u"\\vkr\\skin\\day\\res_800x480.lds"), expected);
    // Forward slashes work too, and every existing part takes the spelling found on disk.
    EXPECT_EQ(fs::ToHost(u"/VKR/SKIN/day/RES_800X480.LDS"), expected);
    EXPECT_TRUE(fs::IsFile(u"\\vkr\\skin\\day\\res_800x480.lds"));
    EXPECT_TRUE(fs::IsDirectory(u"\\vkr\\skin"));
    EXPECT_FALSE(fs::IsFile(u"\\vkr\\skin"));  // a folder is not a file
    // A name that does not exist keeps its case (it is about to be created).
    EXPECT_EQ(fs::ToHost(u"\\vkr\\skin\\New\\A.txt"), dev.Root() + "/vkr/Skin/New/A.txt");
}

TEST(Fs, DotDotNeverLeavesTheRoot) {
    TempDevice dev;
    // Going up from the root stays at the root, so the rest of the path lands beneath it.
    EXPECT_EQ(fs::ToHost(u"\\..\\..\\etc\\passwd"), dev.Root() + "/etc/passwd");
    // A relative path starts in the program folder: the first step up reaches the root and the
    // other two change nothing.
    EXPECT_EQ(fs::ToHost(u"..\\..\\..\\x"), dev.Root() + "/x");
    // "a" does not exist. The ".." cancels it by name, without a look at the disk.
    EXPECT_EQ(fs::ToHost(u"\\vkr\\.\\a\\..\\b"), dev.ProgramFile("b"));
}

TEST(Fs, AtomicWriteReplacesAndLeavesNoTemporary) {
    TempDevice dev;
    const char first[] = "old";
    const char second[] = "new contents";
    ASSERT_TRUE(fs::WriteFileAtomic(u"\\vkr\\data.bin", first, 3));
    // The other spelling finds data.bin and replaces it under its old name. The size leaves out
    // the string's closing zero.
    ASSERT_TRUE(fs::WriteFileAtomic(u"\\vkr\\DATA.BIN", second, sizeof second - 1));
    EXPECT_EQ(dev.ReadFile("vkr/data.bin"), "new contents");
    // One entry means neither a second DATA.BIN nor a temporary was left behind.
    EXPECT_EQ(fs::List(u"\\vkr\\").size(), 1u);
    // A folder that does not exist: failure, nothing written.
    EXPECT_FALSE(fs::WriteFileAtomic(u"\\vkr\\missing\\data.bin", first, 3));
    // The second argument caps the read: 3 of the 12 bytes come back, and a longer file is no
    // failure.
    auto read = fs::ReadFile(u"\\vkr\\data.bin", 3);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(std::string(read->begin(), read->end()), "new");
    EXPECT_FALSE(fs::ReadFile(u"\\vkr\\none").has_value());
}

// What a killed save leaves is "NAME.XXXXXX.tmp"; only such regular files go, never a
// user's file of a like name, a link or a folder.
TEST(Fs, LeftoverSaveTemporariesGoAndNothingElse) {
    TempDevice dev;
    const char* gone[] = {"prevset.dat.Ab12Cz.tmp", "prevset.dat.000000.tmp", "x.zzzzzz.tmp"};
    // Near misses: five or seven characters instead of six, a hyphen among them, nothing before
    // the first dot, an upper-case suffix, or no suffix.
    const char* kept[] = {"prevset.dat", "prevset.dat.backup", "prevset.dat.Ab12C.tmp", "prevset.dat.Ab12Cde.tmp",
                          "prevset.dat.Ab-2Cd.tmp", ".Ab12Cd.tmp", "prevset.dat.Ab12Cd.TMP", "prevset.dat.Ab12Cd"};
    for (const char* name : gone) dev.WriteFile(std::string("vkr/") + name, "temp");
    for (const char* name : kept) dev.WriteFile(std::string("vkr/") + name, "mine");
    // The name fits the pattern and the target is a regular file, so only a check of the link
    // itself keeps it from being removed.
    ASSERT_EQ(symlink(dev.ProgramFile("prevset.dat").c_str(), dev.ProgramFile("link.Ab12Cd.tmp").c_str()), 0);
    ASSERT_EQ(mkdir(dev.ProgramFile("folder.Ab12Cd.tmp").c_str(), 0755), 0);
    EXPECT_EQ(fs::RemoveSaveTemporaries(u"\\vkr\\"), 3);
    for (const char* name : gone) EXPECT_FALSE(fs::IsFile(u"\\vkr\\" + platform::Utf8ToUtf16(name))) << name;
    for (const char* name : kept) EXPECT_EQ(dev.ReadFile(std::string("vkr/") + name), "mine") << name;
    struct stat st{};
    // lstat looks at the link and not at its target, so this proves that the link is still there.
    EXPECT_EQ(lstat(dev.ProgramFile("link.Ab12Cd.tmp").c_str(), &st), 0);
    EXPECT_TRUE(fs::IsDirectory(u"\\vkr\\folder.Ab12Cd.tmp"));
    // A missing folder counts as nothing removed.
    EXPECT_EQ(fs::RemoveSaveTemporaries(u"\\vkr\\missing\\"), 0);
}

TEST(Fs, ListMatchesLikeTheDevice) {
    TempDevice dev;
    for (const char* n : {"b.MP3", "a.mp3", "noext", "c.wav", "Track.Mp3"}) dev.WriteFile(std::string("vkr/music/") + n, "1");
    dev.WriteFile("vkr/music/sub/x.mp3", "1");
    std::vector<platform::String> names;
    // The pattern and the folder name both ignore case. x.mp3 is absent because subfolders are not
    // searched.
    for (const auto& e : fs::List(u"\\vkr\\Music", u"*.mp3")) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<platform::String>{u"a.mp3", u"b.MP3", u"Track.Mp3"}));
    // Five files and the folder: "*.*" takes names without a dot too, and there are no entries for
    // "." or "..".
    EXPECT_EQ(fs::List(u"\\vkr\\music\\", u"*.*").size(), 6u);
    auto all = fs::List(u"\\vkr\\music");
    ASSERT_EQ(all.size(), 6u);
    // The order is a, b, c, noext, sub, Track. Sorting by character code would put the capital T
    // first.
    EXPECT_EQ(all[4].name, u"sub");  // sorted without regard to case
    EXPECT_TRUE(all[4].isDirectory);
    EXPECT_EQ(all[5].name, u"Track.Mp3");
}

TEST(Fs, WildcardTable) {
    // "*.*" and "name.*" also match names that have no dot, "?" needs exactly one character, and
    // the pattern must cover the whole name, so "navi.exe.bak" fails "*.exe".
    struct Case {
        const char16_t* pattern;
        const char16_t* name;
        bool match;
    } cases[] = {
        {u"*.*", u"noext", true},   {u"*.exe", u"NAVI.EXE", true}, {u"*.exe", u"navi.exe.bak", false},
        {u"a?c", u"abc", true},     {u"a?c", u"ac", false},        {u"*sound*", u"RTSound.dll", true},
        {u"name.*", u"name", true}, {u"*.lrc", u"song.mp3", false}, {u"", u"", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fs::MatchWildcard(c.pattern, c.name), c.match)
            << platform::Utf16ToUtf8(c.pattern) << " " << platform::Utf16ToUtf8(c.name);
}

TEST(Fs, CreateDirectoryMakesParents) {
    TempDevice dev;
    EXPECT_TRUE(fs::CreateDirectory(u"\\vkr\\USER\\a\\b"));
    EXPECT_TRUE(fs::IsDirectory(u"\\vkr\\user\\a\\b"));
    EXPECT_TRUE(fs::CreateDirectory(u"\\vkr\\user"));  // exists already, found by case
    // A single entry shows that "user" found USER and did not create a second folder beside it.
    EXPECT_EQ(fs::List(u"\\vkr\\").size(), 1u);
}

TEST(Fs, ResolvedPathFollowsLinksAndStaysInTheRoot) {
    TempDevice dev;
    dev.WriteFile("A/B/x.exe", "x");
    dev.WriteFile("tool", "x");
    ASSERT_EQ(chmod((dev.Root() + "/tool").c_str(), 0744), 0);
    ASSERT_EQ(symlink("A/B", (dev.Root() + "/toB").c_str()), 0);
    // A relative target counts from the link's own folder, so ".." inside A is the root itself.
    ASSERT_EQ(symlink("..", (dev.Root() + "/A/up").c_str()), 0);
    // This one points to the host's root, above the device's, so it has no device path.
    ASSERT_EQ(symlink("/", (dev.Root() + "/A/host").c_str()), 0);
    EXPECT_EQ(fs::ResolvedPath(u"\\toB"), u"\\A\\B");
    EXPECT_EQ(fs::ResolvedPath(u"\\A\\up"), u"\\");
    EXPECT_EQ(fs::ResolvedPath(u"\\A\\host"), u"");  // outside the root
    EXPECT_EQ(fs::ResolvedPath(u"\\missing"), u"");
    // Each flag starts as the opposite of what is expected, so an entry missing from the listing
    // fails the test.
    bool toolExecutable = false, exeExecutable = true, linkSeen = false;
    for (const fs::DirEntry& e : fs::List(u"\\", u"*.*")) {
        if (e.name == u"tool") toolExecutable = e.isExecutable;
        // A link to a folder is listed as both link and folder. It is not executable, although
        // folders usually carry that permission bit.
        if (e.name == u"toB") linkSeen = e.isLink && e.isDirectory && !e.isExecutable;
    }
    // The ".exe" ending does not count: only the file's mode makes it executable, as 0744 does for
    // "tool".
    for (const fs::DirEntry& e : fs::List(u"\\A\\B", u"*.*")) exeExecutable = e.isExecutable;
    EXPECT_TRUE(toolExecutable);
    EXPECT_FALSE(exeExecutable);
    EXPECT_TRUE(linkSeen);
}
