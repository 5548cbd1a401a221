/*
 * Checks the file helpers against a temporary folder tree that stands in for the device. Files are
 * created under host paths and then asked for by backslash paths, either from the device root or
 * relative to the program folder, which is "vkr" in that tree. The tests cover path building,
 * extensions, existence checks, folder searches, GBK logs, starting programs and key=value files.
 * The last one swaps the message sink for a recording one to see what the memory notice would
 * show.
 */
#include "core/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "core/file_finder.h"
#include "core/message_sink.h"
#include "platform/base/fs.h"
#include "support/temp_device.h"

namespace {


TEST(Files, ProgramFolderAndRootFolder) {
    TempDevice dev;
    const std::string tools = dev.Root() + "/Storage Card/Tools";
    std::filesystem::create_directories(tools);
    // The first argument becomes the program folder; the second is the host folder that stands for
    // "\" and is cut from the front of the results.
    platform::fs::Configure(tools, dev.Root());
    EXPECT_EQ(GetAppPath(), u"\\Storage Card\\Tools\\");
    // The answer must not depend on the working directory, so it is asked again after a change.
    ASSERT_EQ(chdir("/"), 0);
    EXPECT_EQ(GetAppPath(), u"\\Storage Card\\Tools\\");
    EXPECT_EQ(GetAppRootFolder(), u"\\Storage Card\\");

    platform::fs::Configure(dev.Root(), dev.Root());  // program file at "\x"
    EXPECT_EQ(GetAppPath(), u"\\");
    EXPECT_EQ(GetAppRootFolder(), u"\\");
}

TEST(Files, ExtensionsAndImageTypes) {
    EXPECT_EQ(GetFileExtension(u"song.Mp3"), u"Mp3");
    EXPECT_EQ(GetFileExtension(u"a."), u"");
    // Without a dot the whole name is returned, which is why the plain name "png" gets type 3 in
    // the table below.
    EXPECT_EQ(GetFileExtension(u"noext"), u"noext");
    EXPECT_EQ(GetFileExtension(u"a.b.c"), u"c");
    struct Case {
        const char16_t* name;
        int type;
    };
    // The type ignores case, and 0 is both the type of .bmp and the answer for an unknown
    // extension.
    const Case cases[] = {{u"photo.JPEG", 2}, {u"a.jpg", 2}, {u"a.wbmp", 9}, {u"a.gif", 1}, {u"A.PNG", 3},
                          {u"x.ico", 5},      {u"x.bmp", 0}, {u"x.tga", 0},  {u"png", 3},   {u"nodot", 0}};
    for (const Case& c : cases) EXPECT_EQ(GetImageTypeByExt(c.name), c.type) << platform::Utf16ToUtf8(c.name);
}

TEST(Files, FileAndFolderTests) {
    TempDevice dev;
    dev.WriteFile("vkr/USER/a.txt", "x");
    // Relative names start at the program folder, so this finds vkr/USER/a.txt.
    EXPECT_EQ(FileExists(u"USER\\a.txt"), 1);
    EXPECT_EQ(FileExists(u"user\\A.TXT"), 1);  // settings deliver lower-cased paths
    EXPECT_EQ(FileExists(u"USER"), 0);
    EXPECT_EQ(FileExists(u"USER\\b.txt"), 0);
    EXPECT_EQ(FolderExists(u"user"), 1);
    EXPECT_EQ(FolderExists(u"USER\\a.txt"), 0);
}

// A tree for the searches. It holds both "Windows" and "WINDOWS", so it needs a host file system
// that tells case apart.
class FolderSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        dev.WriteFile("Music/a/b/c/deep.MP3", "x");
        dev.WriteFile("Music/a/note.txt", "x");
        dev.WriteFile("Sys/Windows/x.mp3", "x");
        dev.WriteFile("Sys/WINDOWS/y.mp3", "x");
        dev.WriteFile("Loop/z.txt", "x");
        // The link points to its own parent, giving the endless path Loop/again/again and so on.
        std::filesystem::create_directory_symlink(dev.Root() + "/Loop", dev.Root() + "/Loop/again");
    }
    TempDevice dev;
};

TEST_F(FolderSearchTest, FolderHasFiles) {
    EXPECT_EQ(FolderHasFiles(u"\\Music", u"*.mp3"), 1);  // three levels down, any case
    EXPECT_EQ(FolderHasFiles(u"\\Music\\", u"*.mp3"), 1);
    EXPECT_EQ(FolderHasFiles(u"\\Music", u"*.wav"), 0);
    // x.mp3 does lie in this folder, so the 0 comes from its name being skipped, not from an empty
    // search.
    EXPECT_EQ(FolderHasFiles(u"\\Sys\\Windows", u"*.mp3"), 0);  // skipped at once
    EXPECT_EQ(FolderHasFiles(u"\\Sys\\WINDOWS", u"*.mp3"), 1);  // this spelling is searched
    EXPECT_EQ(FolderHasFiles(u"\\Loop", u"*.mp3"), 0);  // the link loop ends
    EXPECT_EQ(FolderHasFiles(u"\\Nowhere", u"*.*"), 0);
}

TEST_F(FolderSearchTest, FinderListsFilesThenFolders) {
    dev.WriteFile("Music/a/One.mp3", "x");
    dev.WriteFile("Music/a/two.WAV", "x");
    dev.WriteFile("Music/a/both.mp3.wav", "x");
    std::vector<platform::String> files, folders;
    CFileFinder finder;
    // The finder appends to these vectors through bare pointers; they belong to the test and must
    // stay alive while it searches.
    finder.m_pFileList = &files;
    finder.m_pFolderList = &folders;
    EXPECT_EQ(finder.SetFolder(u""), 0);
    ASSERT_EQ(finder.SetFolder(u"\\Music\\a"), 1);
    EXPECT_EQ(finder.m_strFolder, u"\\Music\\a\\");
    // The patterns are taken one after another and each adds its own matches, so a file that fits
    // two is listed twice: One.mp3 by the first and third, both.mp3.wav by the second and third.
    // The folder "b" is still listed once.
    EXPECT_EQ(finder.Find(u"*.mp3;*.wav;*.mp3*"), 1);
    EXPECT_EQ(files, (std::vector<platform::String>{u"One.mp3", u"both.mp3.wav", u"two.WAV", u"both.mp3.wav", u"One.mp3"}));
    EXPECT_EQ(folders, (std::vector<platform::String>{u"b"}));

    // A tenth pattern is ignored; folders already listed are not added again.
    files.clear();
    // Here *.txt is the tenth pattern and finds nothing; in the ninth place, below, it finds
    // note.txt.
    finder.Find(u"1;2;3;4;5;6;7;8;9;*.txt");
    EXPECT_TRUE(files.empty());
    EXPECT_EQ(folders, (std::vector<platform::String>{u"b"}));
    finder.Find(u"1;2;3;4;5;6;7;8;*.txt");
    EXPECT_EQ(files, (std::vector<platform::String>{u"note.txt"}));

    finder.OnDirectory(u"..");
    finder.OnDirectory(u"B");  // exact comparison: a different name
    EXPECT_EQ(folders, (std::vector<platform::String>{u"b", u"B"}));
}

TEST(Files, ExitAndErrorLogsInGbk) {
    TempDevice dev;
    dev.WriteFile("vkr/USER/ExitMsg.LOG", "an earlier run's message");
    WriteExitMsg(u"缺少资源文件");  // replaces what the earlier run left
    // Six characters at two GBK bytes each, then a line end. The error logs below get no line end
    // and are appended to, not replaced.
    EXPECT_EQ(dev.ReadFile("vkr/USER/ExitMsg.LOG"), "\xC8\xB1\xC9\xD9\xD7\xCA\xD4\xB4\xCE\xC4\xBC\xFE\r\n");
    WriteErrorMsg2(u"a");
    // The last character takes two UTF-16 units but must give a single '?'; converting unit by
    // unit would leave three.
    WriteErrorMsg2(u"b\u0E01\U0001F600c");  // characters GBK lacks become '?'
    EXPECT_EQ(dev.ReadFile("vkr/USER/ErrorMsg2.LOG"), "ab??c");
    WriteErrorMsg1(u"1");
    WriteErrorMsg3(u"3");
    EXPECT_EQ(dev.ReadFile("vkr/USER/ErrorMsg1.LOG") + dev.ReadFile("vkr/USER/ErrorMsg3.LOG"), "13");
    // Four files: the exit message and the three error logs. A temporary left behind would make it
    // five.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dev.Program() + "/USER"), {}), 4);  // no temporaries
}

TEST(Files, RunProgramWithoutAShell) {
    TempDevice dev;
    // The script writes next to itself by way of $0, so the result does not depend on the working
    // directory.
    dev.WriteFile("vkr/tool.exe", "#!/bin/sh\necho ran > \"$(dirname \"$0\")/ran.txt\"\n");
    ASSERT_EQ(chmod((dev.Program() + "/tool.exe").c_str(), 0755), 0);
    // With 1 the call has to wait for the program to end, since its output is read straight
    // afterwards.
    EXPECT_EQ(RunProgram(u"tool.exe", 1), 1);
    EXPECT_EQ(dev.ReadFile("vkr/ran.txt"), "ran\n");
    EXPECT_EQ(RunProgram(u"missing.exe", 1), 0);
    EXPECT_EQ(RunProgram(u"tool.exe;touch x", 0), 0);  // a name, not a command line
    dev.WriteFile("vkr/plain.txt", "x");
    EXPECT_EQ(RunProgram(u"plain.txt", 0), 0);  // not executable
}

TEST(Files, EightBitKeyValueFile) {
    TempDevice dev;
    dev.WriteFile("vkr/portconfig.txt", "comport = 3\r\nBaundRate=9600\r\nnoequals\r\n");
    // Keys match in any case, and blanks around the key and the value are dropped on reading:
    // "comport = 3" yields "3".
    EXPECT_EQ(GetFileKeyValue(u"portconfig.txt", "baundrate"), "9600");
    EXPECT_EQ(GetFileKeyValue(u"portconfig.txt", "comport"), "3");
    EXPECT_EQ(GetFileKeyValue(u"portconfig.txt", "noequals"), "");
    EXPECT_EQ(SetFileKeyValue(u"portconfig.txt", "comport", "5"), 1);
    EXPECT_EQ(SetFileKeyValue(u"portconfig.txt", "virtualport", "7"), 1);
    // Setting a key replaces only what follows the '=', so the blank before it stays. Other lines
    // keep their bytes, and an unknown key is added at the end.
    EXPECT_EQ(dev.ReadFile("vkr/portconfig.txt"), "comport =5\r\nBaundRate=9600\r\nnoequals\r\nvirtualport=7\r\n");
    EXPECT_EQ(SetFileKeyValue(u"new.txt", "a", "1"), 1);
    EXPECT_EQ(dev.ReadFile("vkr/new.txt"), "a=1\r\n");
    // A line break in the value would smuggle in a second entry, "b=2", so it is refused.
    EXPECT_EQ(SetFileKeyValue(u"new.txt", "a", "1\nb=2"), 0);
}

class CapturingSink : public IMessageSink {
public:
    int ShowMessage(platform::StringView text, int type, int ms) override {
        // Copied because the text is only a view and is read after the call has returned.
        last = platform::String(text);
        lastType = type;
        lastMs = ms;
        return ID_OK;
    }
    platform::String last;
    int lastType = -1, lastMs = -1;
};

TEST(Files, MemoryNotice) {
    CapturingSink sink;
    IMessageSink* old = SetMessageSink(&sink);
    ShowMemoryNotice();
    // The sink is a local object, so the previous one is put back before it goes out of scope.
    SetMessageSink(old);
    EXPECT_EQ(sink.lastType, MB_TYPE_TIMED);
    EXPECT_EQ(sink.lastMs, 1200);
    // Only the ends of the text are compared, as the amount of memory between them varies.
    EXPECT_EQ(sink.last.substr(0, 1), u":");
    EXPECT_EQ(sink.last.substr(sink.last.size() - 3), u" KB");
}

}  // namespace
