// Saves that a card refuses (write protection on, no room left): the file keeps what it
// held, and the loss is told once per file on stderr and in the exit log, however often
// the save is tried, and again once a save of it went through in between.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/save_report.h"
#include "platform/base/fs.h"
#include "support/refusing_folder.h"
#include "support/temp_device.h"

namespace {

bool Save(const std::string& name, const std::string& bytes) {
    const platform::String path = GetAppPath() + u"data\\" + platform::Utf8ToUtf16(name);
    return ReportSave(path, platform::fs::WriteFileAtomic(path, bytes.data(), bytes.size()));
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(SaveReport, ARefusedSaveIsToldOncePerFileUntilItSavesAgain) {
    TempDevice dev;
    RefusingFolder card(dev.ProgramFile("data"));
    if (!card.Ok()) GTEST_SKIP() << card.Error();
    ResetSaveReports();
    struct Row {
        RefusingFolder::Mode mode;
        const char* reason;
    };
    for (const Row& row : {Row{RefusingFolder::Mode::ReadOnly, "Read-only file system"},
                           Row{RefusingFolder::Mode::Full, "No space left on device"}}) {
        SCOPED_TRACE(row.reason);
        ASSERT_TRUE(card.Set(RefusingFolder::Mode::Writable)) << card.Error();
        ASSERT_TRUE(Save("a.bin", "old a"));
        ASSERT_TRUE(Save("b.bin", "old b"));
        std::filesystem::remove(dev.ProgramFile("USER/ExitMsg.LOG"));
        ASSERT_TRUE(card.Set(row.mode)) << card.Error();

        testing::internal::CaptureStderr();
        for (int attempt = 0; attempt < 3; ++attempt) {
            EXPECT_FALSE(Save("a.bin", std::string(8192, 'a')));
            EXPECT_FALSE(Save("b.bin", std::string(8192, 'b')));
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Count(err, "cannot save"), 2u) << err;
        EXPECT_EQ(Count(err, dev.ProgramFile("data/a.bin") + " (" + row.reason + ")"), 1u) << err;
        EXPECT_EQ(Count(err, dev.ProgramFile("data/b.bin") + " (" + row.reason + ")"), 1u) << err;
        const std::string reason = platform::Utf16ToGbk(platform::Utf8ToUtf16(row.reason));
        EXPECT_EQ(dev.ReadFile("vkr/USER/ExitMsg.LOG"), platform::Utf16ToGbk(u"无法保存data\\a.bin：") + reason + "\r\n" +
                                                          platform::Utf16ToGbk(u"无法保存data\\b.bin：") + reason + "\r\n");
        EXPECT_EQ(dev.ReadFile("vkr/data/a.bin"), "old a");
        EXPECT_EQ(dev.ReadFile("vkr/data/b.bin"), "old b");

        // Saved once in between: the next refusal is told again.
        ASSERT_TRUE(card.Set(RefusingFolder::Mode::Writable)) << card.Error();
        testing::internal::CaptureStderr();
        EXPECT_TRUE(Save("a.bin", "new a"));
        ASSERT_TRUE(card.Set(row.mode)) << card.Error();
        EXPECT_FALSE(Save("a.bin", std::string(8192, 'a')));
        EXPECT_FALSE(Save("b.bin", std::string(8192, 'b')));
        const std::string again = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Count(again, "cannot save"), 1u) << again;
        EXPECT_EQ(Count(again, "a.bin"), 1u) << again;
        EXPECT_EQ(dev.ReadFile("vkr/data/a.bin"), "new a");
    }
    ASSERT_TRUE(card.Set(RefusingFolder::Mode::Writable));
}

// Each message of this run keeps a line of its own in the exit log, whichever came first,
// in the log's code page and with its CR LF line ends; what an earlier run left goes.
TEST(SaveReport, EveryExitLogMessageOfThisRunHasALineOfItsOwn) {
    const platform::String fatal = u"缺少资源文件RES_800x480.lds";
    const platform::String settings = u"无法保存prevset.dat：No space left on device";
    const platform::String playlist = u"无法保存playlist.dat：Read-only file system";
    const auto gbk = [](const platform::String& text) { return platform::Utf16ToGbk(text); };
    struct Order {
        const char* name;
        std::function<void()> write;
        std::string expected;
    };
    const std::vector<Order> orders = {
        {"the fatal message alone", [&] { WriteExitMsg(fatal); }, gbk(fatal) + "\r\n"},
        {"the fatal message first",
         [&] {
             WriteExitMsg(fatal);
             AppendExitMsgLine(settings);
         },
         gbk(fatal) + "\r\n" + gbk(settings) + "\r\n"},
        {"save failures first",
         [&] {
             AppendExitMsgLine(settings);
             WriteExitMsg(fatal);
             AppendExitMsgLine(playlist);
         },
         gbk(settings) + "\r\n" + gbk(fatal) + "\r\n" + gbk(playlist) + "\r\n"},
    };
    for (const Order& order : orders) {
        SCOPED_TRACE(order.name);
        TempDevice dev;
        dev.WriteFile("vkr/USER/ExitMsg.LOG", "an earlier run's message\r\n");
        order.write();
        EXPECT_EQ(dev.ReadFile("vkr/USER/ExitMsg.LOG"), order.expected);
    }
}

}  // namespace
