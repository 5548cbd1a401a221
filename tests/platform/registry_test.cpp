#include "platform/base/registry.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/base/fs.h"
#include "support/coarse_clock_folder.h"
#include "support/temp_device.h"

namespace {

using platform::RegistryHive;
using platform::RegistryKey;

constexpr size_t kPadBytes = 256u << 10;

// The bytes this process has read so far (every read, whatever it read from).
uint64_t BytesReadByProcess() {
    std::ifstream io("/proc/self/io");
    std::string name;
    uint64_t value = 0;
    while (io >> name >> value)
        if (name == "rchar:") return value;
    return 0;
}

// Waits until an access to the unchanged store reads none of its `storeBytes` from the disk:
// the registry trusts what it read once the file's times are older than the file system's
// time step. False when an access begun 5 s on still reads it (the coarsest step is 2 s).
bool WaitUntilTrusted(size_t storeBytes) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        const bool late = std::chrono::steady_clock::now() > until;
        const uint64_t before = BytesReadByProcess();
        RegistryKey hive;
        hive.Open(RegistryHive::CurrentUser, u"");
        if (BytesReadByProcess() - before < storeBytes / 2) return true;
        if (late) return false;
    }
}

// Sets both times of a file.
void SetTimes(const std::string& path, time_t seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// A store with key K: a value "pad" that makes its reads stand out in the process's count,
// and "v".
std::string PaddedStore(const std::string& v) {
    return "[HKEY_CURRENT_USER\\K]\n\"pad\"=\"" + std::string(kPadBytes, 'p') + "\"\n\"v\"=\"" + v + "\"\n";
}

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

// Once the registry trusts what it read, another writer's change is told by what stat
// tells of the file alone (another inode, another change time), also when they set the
// file's times back to what they were.
TEST_F(RegistryTest, AChangeWithItsTimesSetBackIsSeen) {
    const std::string path = dev.ProgramFile("registry.txt");
    const std::string other = dev.ProgramFile("other.txt");
    const time_t longAgo = time(nullptr) - 60;
    struct Change {
        const char* name;
        std::function<void()> make;
        const char16_t* expected;
    };
    const std::vector<Change> changes = {
        {"replaced by rename",
         [&] {
             dev.WriteFile("vkr/other.txt", PaddedStore("theirs"));
             SetTimes(other, longAgo);
             std::filesystem::rename(other, path);
         },
         u"theirs"},
        {"rewritten in place",
         [&] {
             std::ofstream(path, std::ios::trunc) << PaddedStore("THEIRS");
             SetTimes(path, longAgo);
         },
         u"THEIRS"},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        dev.WriteFile("vkr/registry.txt", PaddedStore("oursss"));  // as long as theirs
        SetTimes(path, longAgo);
        RegistryKey key;
        ASSERT_TRUE(key.Open(RegistryHive::CurrentUser, u"K"));
        ASSERT_TRUE(WaitUntilTrusted(kPadBytes));
        c.make();
        platform::String value;
        ASSERT_TRUE(key.QueryString(u"v", value));
        EXPECT_EQ(value, c.expected);
    }
}

// On a file system whose times step by whole seconds, as a memory card's do, another
// writer's same-size change in the second of the store's last change leaves all that stat
// tells of the file as it was. It is seen all the same, after our own save as after our
// read, also when it comes well past a fine clock's tick; and once the step has passed,
// an access to the unchanged store reads nothing again.
TEST_F(RegistryTest, OnACoarseClockAChangeWithinTheTimeStepIsSeen) {
    CoarseClockFolder card(dev.Program());
    if (!card.Ok()) GTEST_SKIP() << "no coarse-clock file system to test on: " << card.Error();
    const std::string path = dev.ProgramFile("registry.txt");
    dev.WriteFile("vkr/registry.txt", PaddedStore("before"));
    RegistryKey key;
    ASSERT_TRUE(key.Open(RegistryHive::CurrentUser, u"K"));
    struct Case {
        const char* name;
        std::function<void()> ours;  // leaves "oursss" in the store, as the registry knows it
    };
    const std::vector<Case> cases = {
        {"after our save", [&] { ASSERT_TRUE(key.SetString(u"v", u"oursss")); }},
        {"after our read",
         [&] {
             std::ofstream(path, std::ios::trunc) << PaddedStore("oursss");
             platform::String value;
             ASSERT_TRUE(key.QueryString(u"v", value));
             ASSERT_EQ(value, u"oursss");
         }},
    };
    // What stat tells of a file, as the registry compares it.
    const auto stamp = [&] {
        struct stat st{};
        EXPECT_EQ(stat(path.c_str(), &st), 0);
        return std::make_tuple(st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_ctim.tv_sec,
                               st.st_ctim.tv_nsec);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool withinTheStep = false;
        // A try whose change fell into the next second is a change any stamp shows: again.
        for (int attempt = 0; attempt < 20 && !withinTheStep; ++attempt) {
            ASSERT_TRUE(key.SetString(u"v", u"before"));
            c.ours();
            if (HasFatalFailure()) return;
            const auto before = stamp();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::string text = dev.ReadFile("vkr/registry.txt");
            const size_t at = text.find("\"oursss\"");
            ASSERT_NE(at, std::string::npos);
            text.replace(at, 8, "\"theirs\"");
            std::ofstream(path, std::ios::trunc) << text;
            withinTheStep = stamp() == before;
            if (!withinTheStep) continue;
            platform::String value;
            ASSERT_TRUE(key.QueryString(u"v", value));
            EXPECT_EQ(value, u"theirs");
        }
        EXPECT_TRUE(withinTheStep) << "no change fell into the second of the last one";
    }
    EXPECT_TRUE(WaitUntilTrusted(kPadBytes));
}

// Another file put in the store's place with all that stat tells of it but its inode the
// same: the same size, times set back alike, and, on whole-second times, made in the same
// second as ours, so that its change time matches too. It is put there by renaming the
// folder that holds it over the store's, which leaves the file's own times alone. The
// other file is seen.
TEST_F(RegistryTest, AnotherFileInTheStoresPlaceIsSeenWhenOnlyItsInodeTellsItApart) {
    CoarseClockFolder card(dev.Program());
    if (!card.Ok()) GTEST_SKIP() << "no coarse-clock file system to test on: " << card.Error();
    const std::string live = dev.ProgramFile("live"), spare = dev.ProgramFile("spare"), old = dev.ProgramFile("old");
    const time_t longAgo = time(nullptr) - 60;
    const auto stamp = [](const std::string& path) {
        struct stat st{};
        EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
        return std::make_tuple(st.st_dev, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_ctim.tv_sec,
                               st.st_ctim.tv_nsec);
    };
    bool alike = false;
    // A try whose second file fell into the next second differs in its change time: again.
    for (int attempt = 0; attempt < 20 && !alike; ++attempt) {
        std::filesystem::remove_all(live);
        std::filesystem::remove_all(spare);
        std::filesystem::remove_all(old);
        std::filesystem::create_directories(live);
        std::filesystem::create_directories(spare);
        dev.WriteFile("vkr/live/registry.txt", PaddedStore("oursss"));
        dev.WriteFile("vkr/spare/registry.txt", PaddedStore("theirs"));
        SetTimes(live + "/registry.txt", longAgo);
        SetTimes(spare + "/registry.txt", longAgo);
        alike = stamp(live + "/registry.txt") == stamp(spare + "/registry.txt");
    }
    ASSERT_TRUE(alike) << "no two files made within one second";
    struct Restore {
        ~Restore() { platform::SetRegistryFile({}); }
    } restore;
    platform::SetRegistryFile(live + "/registry.txt");
    RegistryKey key;
    ASSERT_TRUE(key.Open(RegistryHive::CurrentUser, u"K"));
    EXPECT_TRUE(WaitUntilTrusted(kPadBytes));
    std::filesystem::rename(live, old);
    std::filesystem::rename(spare, live);
    platform::String value;
    EXPECT_TRUE(key.QueryString(u"v", value));
    EXPECT_EQ(value, u"theirs");
}

// A registry with a 50 MB value is read again only while the file's times are within the
// file system's time step (another writer's change could hide there); after that, accesses
// to the unchanged file take nothing from the disk, and after our own write the same holds
// once its step has passed.
TEST_F(RegistryTest, AHugeValueIsReadOnceNotAtEveryAccess) {
    const size_t kHuge = 50u << 20;
    dev.WriteFile("vkr/registry.txt", "[HKEY_CURRENT_USER\\QUINTAR_VKR]\n\"lrc_on\"=dword:00000001\n\"big\"=\"" +
                                          std::string(kHuge, 'x') + "\"\n");
    // Left by an earlier run.
    std::filesystem::last_write_time(dev.ProgramFile("registry.txt"),
                                     std::filesystem::file_time_type::clock::now() - std::chrono::minutes(1));
    RegistryKey key;
    ASSERT_TRUE(key.Open(RegistryHive::CurrentUser, u"QUINTAR_VKR"));
    ASSERT_GT(BytesReadByProcess(), kHuge);  // the first access read it
    ASSERT_TRUE(WaitUntilTrusted(kHuge));
    const auto accessesReadNothing = [&](uint32_t lrcOn) {
        const uint64_t before = BytesReadByProcess();
        uint32_t on = 0;
        platform::String big;
        for (int i = 0; i < 10; ++i) {
            EXPECT_TRUE(key.QueryDword(u"lrc_on", on));
            EXPECT_EQ(on, lrcOn);
            EXPECT_TRUE(key.Open(RegistryHive::CurrentUser, u"QUINTAR_VKR"));
        }
        EXPECT_TRUE(key.QueryString(u"big", big));
        EXPECT_EQ(big.size(), kHuge);
        EXPECT_LT(BytesReadByProcess() - before, 1u << 20);
    };
    accessesReadNothing(1);
    ASSERT_TRUE(key.SetDword(u"lrc_on", 0));
    ASSERT_TRUE(WaitUntilTrusted(kHuge));
    accessesReadNothing(0);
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
