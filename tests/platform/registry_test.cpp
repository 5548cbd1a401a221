#include "platform/base/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "platform/base/fs.h"
#include "support/temp_device.h"

namespace {

using platform::RegistryHive;
using platform::RegistryKey;

class RegistryTest : public ::testing::Test {
protected:
    std::string StoreText() { return dev.ReadFile("vkr/registry.txt"); }
    TempDevice dev;
};

TEST_F(RegistryTest, LivesInTheProgramFolderAndRoundTrips) {
    EXPECT_EQ(platform::RegistryFile(), dev.ProgramFile("registry.txt"));
    RegistryKey key;
    EXPECT_FALSE(key.Open(RegistryHive::CurrentUser, u"QUINTAR_VKR"));
    ASSERT_TRUE(key.Create(RegistryHive::CurrentUser, u"QUINTAR_VKR"));
    EXPECT_TRUE(key.SetDword(u"lrc_on", 1));
    EXPECT_TRUE(key.SetString(u"lrc_rect", u"1|2|3|4"));
    EXPECT_TRUE(key.SetString(u"odd", u"a \"quoted\" \\ 路径\r\nnext"));
    EXPECT_EQ(StoreText(),
              "; VKR registry\n"
              "[HKEY_CURRENT_USER\\QUINTAR_VKR]\n"
              "\"lrc_on\"=dword:00000001\n"
              "\"lrc_rect\"=\"1|2|3|4\"\n"
              "\"odd\"=\"a \\\"quoted\\\" \\\\ 路径\\x0d\\x0anext\"\n\n");

    RegistryKey again;
    ASSERT_TRUE(again.Open(RegistryHive::CurrentUser, u"quintar_vkr"));
    uint32_t on = 0;
    platform::String text;
    EXPECT_TRUE(again.QueryDword(u"LRC_ON", on));
    EXPECT_EQ(on, 1u);
    EXPECT_TRUE(again.QueryString(u"odd", text));
    EXPECT_EQ(text, u"a \"quoted\" \\ 路径\r\nnext");
    // Wrong type, missing, too large for the buffer.
    EXPECT_FALSE(again.QueryString(u"lrc_on", text));
    EXPECT_FALSE(again.QueryDword(u"lrc_rect", on));
    EXPECT_FALSE(again.QueryDword(u"none", on));
    EXPECT_TRUE(again.QueryString(u"lrc_rect", text, 16));
    EXPECT_FALSE(again.QueryString(u"lrc_rect", text, 15));
    // The machine's hive is apart.
    EXPECT_FALSE(again.Open(RegistryHive::LocalMachine, u"QUINTAR_VKR"));
}

TEST_F(RegistryTest, KeysTreesAndValues) {
    RegistryKey key;
    ASSERT_TRUE(key.Create(RegistryHive::LocalMachine, u"Drivers\\Active\\12"));
    key.SetString(u"Name", u"COM5:");
    ASSERT_TRUE(key.Create(RegistryHive::LocalMachine, u"Drivers\\Active\\13"));
    RegistryKey active;
    ASSERT_TRUE(active.Open(RegistryHive::LocalMachine, u"\\drivers\\ACTIVE\\"));
    EXPECT_EQ(active.SubKeyNames(), (std::vector<platform::String>{u"12", u"13"}));

    EXPECT_FALSE(platform::DeleteRegistryKey(RegistryHive::LocalMachine, u"Drivers\\Active"));  // has sub-keys
    EXPECT_TRUE(platform::DeleteRegistryKey(RegistryHive::LocalMachine, u"Drivers\\Active\\13"));
    EXPECT_TRUE(active.SetDword(u"count", 1));
    EXPECT_EQ(active.ValueNames(), (std::vector<platform::String>{u"count"}));
    EXPECT_TRUE(active.DeleteValue(u"COUNT"));
    EXPECT_FALSE(active.DeleteValue(u"count"));

    EXPECT_TRUE(platform::DeleteRegistryTree(RegistryHive::LocalMachine, u"Drivers"));
    EXPECT_FALSE(key.Open(RegistryHive::LocalMachine, u"Drivers\\Active\\12"));
    EXPECT_FALSE(active.SetDword(u"count", 2));  // the key is gone
    EXPECT_FALSE(platform::DeleteRegistryTree(RegistryHive::LocalMachine, u"Drivers"));
    EXPECT_FALSE(platform::DeleteRegistryTree(RegistryHive::LocalMachine, u""));  // never the hive
}

TEST_F(RegistryTest, DamagedLinesAreSkippedAndTheHookRedirects) {
    dev.WriteFile("vkr/registry.txt",
                  "garbage\n\"orphan\"=dword:00000001\n[HKEY_CURRENT_USER\\K]\n\"a\"=dword:12\n\"b\"=\"unclosed\n"
                  "\"c\"=\"ok\"\r\n[broken\n\"d\"=dword:00000002\n");
    RegistryKey key;
    ASSERT_TRUE(key.Open(RegistryHive::CurrentUser, u"K"));
    EXPECT_EQ(key.ValueNames(), (std::vector<platform::String>{u"c"}));

    const std::string other = dev.Root() + "/elsewhere.txt";
    platform::SetRegistryFile(other);
    EXPECT_FALSE(key.Open(RegistryHive::CurrentUser, u"K"));
    EXPECT_TRUE(key.Create(RegistryHive::CurrentUser, u"K"));
    EXPECT_TRUE(std::filesystem::exists(other));
    platform::SetRegistryFile({});
    EXPECT_EQ(platform::RegistryFile(), dev.ProgramFile("registry.txt"));
}

TEST_F(RegistryTest, UnwritableStoreFailsAndKeepsTheOldFile) {
    RegistryKey key;
    ASSERT_TRUE(key.Create(RegistryHive::CurrentUser, u"K"));
    const std::string before = StoreText();
    platform::SetRegistryFile(dev.Root() + "/no/such/folder/registry.txt");
    EXPECT_FALSE(key.Create(RegistryHive::CurrentUser, u"Other"));
    // What could not be written is not kept either.
    EXPECT_FALSE(key.Open(RegistryHive::CurrentUser, u"Other"));
    RegistryKey root;
    ASSERT_TRUE(root.Open(RegistryHive::CurrentUser, u""));
    EXPECT_FALSE(root.SetDword(u"x", 1));
    uint32_t x = 0;
    EXPECT_FALSE(root.QueryDword(u"x", x));
    platform::SetRegistryFile({});
    EXPECT_EQ(StoreText(), before);
}

// Another writer's change is seen at the next access, however it was made.
TEST_F(RegistryTest, AChangeOnDiskIsSeen) {
    const std::string path = dev.ProgramFile("registry.txt");
    const auto text = [](const std::string& value) {
        return "[HKEY_CURRENT_USER\\K]\n\"v\"=\"" + value + "\"\n";
    };
    struct Change {
        const char* name;
        std::function<void()> make;
        const char* expected;  // nullptr: the key is gone
    };
    const std::vector<Change> changes = {
        {"replaced by rename",
         [&] {
             dev.WriteFile("vkr/other.txt", text("renamed"));
             std::filesystem::rename(dev.ProgramFile("other.txt"), path);
         },
         "renamed"},
        {"rewritten in place, another size", [&] { std::ofstream(path, std::ios::trunc) << text("in place"); }, "in place"},
        {"rewritten in place, same size", [&] { std::ofstream(path, std::ios::trunc) << text("IN PLACE"); }, "IN PLACE"},
        {"removed", [&] { std::filesystem::remove(path); }, nullptr},
        {"made again", [&] { std::ofstream(path) << text("back"); }, "back"},
    };
    RegistryKey key;
    ASSERT_TRUE(key.Create(RegistryHive::CurrentUser, u"K"));
    ASSERT_TRUE(key.SetString(u"v", u"ours"));
    platform::String value;
    ASSERT_TRUE(key.QueryString(u"v", value));
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        c.make();
        if (!c.expected) {
            EXPECT_FALSE(key.Open(RegistryHive::CurrentUser, u"K"));
            continue;
        }
        ASSERT_TRUE(key.Open(RegistryHive::CurrentUser, u"K"));
        EXPECT_TRUE(key.QueryString(u"v", value));
        EXPECT_EQ(value, platform::Utf8ToUtf16(c.expected));
    }
    // And our own write after theirs keeps what they wrote besides.
    EXPECT_TRUE(key.SetDword(u"n", 7));
    EXPECT_NE(StoreText().find("\"v\"=\"back\""), std::string::npos);
}

// The bytes this process has read so far (every read, whatever it read from).
uint64_t BytesReadByProcess() {
    std::ifstream io("/proc/self/io");
    std::string name;
    uint64_t value = 0;
    while (io >> name >> value)
        if (name == "rchar:") return value;
    return 0;
}

// A registry with a 50 MB value is read once; later accesses to the unchanged file take
// nothing from the disk, writes included (they write the file, they do not read it).
TEST_F(RegistryTest, AHugeValueIsReadOnceNotAtEveryAccess) {
    const size_t kHuge = 50u << 20;
    dev.WriteFile("vkr/registry.txt", "[HKEY_CURRENT_USER\\QUINTAR_VKR]\n\"lrc_on\"=dword:00000001\n\"big\"=\"" +
                                          std::string(kHuge, 'x') + "\"\n");
    // Left by an earlier run.
    std::filesystem::last_write_time(dev.ProgramFile("registry.txt"),
                                     std::filesystem::file_time_type::clock::now() - std::chrono::minutes(1));
    RegistryKey key;
    ASSERT_TRUE(key.Open(RegistryHive::CurrentUser, u"QUINTAR_VKR"));
    const uint64_t before = BytesReadByProcess();
    ASSERT_GT(before, kHuge);  // the first access read it
    uint32_t on = 0;
    platform::String big;
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(key.QueryDword(u"lrc_on", on));
        ASSERT_TRUE(key.Open(RegistryHive::CurrentUser, u"QUINTAR_VKR"));
    }
    ASSERT_TRUE(key.QueryString(u"big", big));
    EXPECT_EQ(big.size(), kHuge);
    ASSERT_TRUE(key.SetDword(u"lrc_on", 0));
    ASSERT_TRUE(key.QueryDword(u"lrc_on", on));
    EXPECT_EQ(on, 0u);
    EXPECT_LT(BytesReadByProcess() - before, 1u << 20);
    // A value set to what it holds is not written again (each write makes a new file).
    const auto written = std::filesystem::last_write_time(dev.ProgramFile("registry.txt"));
    struct stat st{};
    ASSERT_EQ(stat(dev.ProgramFile("registry.txt").c_str(), &st), 0);
    ASSERT_TRUE(key.SetDword(u"lrc_on", 0));
    ASSERT_TRUE(key.SetString(u"big", platform::String(kHuge, u'x')));
    struct stat again{};
    ASSERT_EQ(stat(dev.ProgramFile("registry.txt").c_str(), &again), 0);
    EXPECT_EQ(again.st_ino, st.st_ino);
    EXPECT_EQ(std::filesystem::last_write_time(dev.ProgramFile("registry.txt")), written);
}

}  // namespace
