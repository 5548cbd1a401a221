#include "platform/base/registry.h"

#include <gtest/gtest.h>

#include <filesystem>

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
    platform::SetRegistryFile({});
    EXPECT_EQ(StoreText(), before);
}

}  // namespace
