// Every file the program saves survives a kill at any moment: a child process saves one
// file over and over, alternating two contents (or, for the raw log, appending), and is
// killed with SIGKILL at a random moment, hundreds of times; after each kill the file must
// read back whole, old or new (the log: what it held, then whole blocks in order).
// And a save that fails on the same path (the file-size limit standing in for a full
// disk) keeps the old file, leaves no temporary file, and says so where the save reports.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/appcore/app_core.h"
#include "core/drive_log.h"
#include "core/files.h"
#include "core/oil_log.h"
#include "gps/gps_manager.h"
#include "platform/base/clock.h"
#include "platform/base/fs.h"
#include "platform/base/registry.h"
#include "support/ipc_prefix.h"
#include "support/recording_prompts.h"
#include "skin/skin_store.h"
#include "support/skin_fixture.h"
#include "support/temp_device.h"
#include "warning/point_database.h"
#include "warning/point_tracker.h"

namespace {

// Kills per file: up to kRounds within kBudget (a child that builds the central object
// first takes longer to start), and at least kMinKills whatever the time.
constexpr int kRounds = 300;
constexpr std::chrono::milliseconds kBudget(4000);
constexpr int kMinKills = 10;

// Saves content number `i % 2` of its file; returns whether the save said it succeeded.
using Saver = std::function<bool(unsigned i)>;
// Builds the objects a saver works on (in the process that saves).
using MakeSaver = std::function<Saver()>;

std::string ReadHost(const std::string& path) {
    std::optional<std::vector<uint8_t>> bytes = platform::fs::ReadFile(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// The temporary files of saves of `path` left in its folder ("NAME.XXXXXX.tmp").
std::vector<std::string> StrayFiles(const std::string& path) {
    const std::string prefix = std::filesystem::path(path).filename().string() + ".";
    std::vector<std::string> stray;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path())) {
        const std::string name = e.path().filename().string();
        if (name.rfind(prefix, 0) == 0 && name.size() == prefix.size() + 6 + 4 && name.ends_with(".tmp"))
            stray.push_back(name);
    }
    return stray;
}

// Killed saves may leave their temporary files behind (a kill between the temporary
// file's creation and its rename). The program's next start removes them, and nothing
// else: the file stays as the kills left it. Returns how many there were.
int StartRemovesWhatKillsLeft(const std::string& path) {
    const std::string before = ReadHost(path);
    const size_t stray = StrayFiles(path).size();
    const int removed = RemoveLeftoverSaves();
    EXPECT_EQ(static_cast<size_t>(removed), stray);
    EXPECT_EQ(StrayFiles(path), std::vector<std::string>{});
    EXPECT_EQ(ReadHost(path), before);
    ::testing::Test::RecordProperty("leftovers", removed);
    return removed;
}

// The contents saves 0 and 1 give, made in a child so that no thread of the objects
// outlives them in this process.
std::vector<std::string> ContentsOfBothSaves(const MakeSaver& make, const std::string& path) {
    std::vector<std::string> contents;
    for (unsigned i = 0; i < 2; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            Saver save = make();
            _exit(save(i) ? 0 : 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "save " << i;
        contents.push_back(ReadHost(path));
    }
    return contents;
}

// Kills a child saving in a loop at random moments (after it is ready), `rounds` times or
// until the time is up; `check` returns what is wrong with the file after a kill.
int KillWhileSaving(const MakeSaver& make, const std::function<std::string()>& check, int rounds,
                    std::chrono::milliseconds budget, unsigned maxDelayUs = 3000) {
    std::mt19937 random(20261215);
    const auto end = std::chrono::steady_clock::now() + budget;
    int kills = 0;
    // At least kMinKills even on a slow machine, then as many as the time allows.
    for (int round = 0; round < rounds && (round < kMinKills || std::chrono::steady_clock::now() < end); ++round) {
        int ready[2];
        if (pipe(ready) != 0) return kills;
        const pid_t pid = fork();
        if (pid == 0) {
            close(ready[0]);
            Saver save = make();
            const char byte = 1;
            if (write(ready[1], &byte, 1) != 1) _exit(2);
            for (unsigned i = 0;; ++i) save(i);
        }
        close(ready[1]);
        pollfd p{ready[0], POLLIN, 0};
        char byte = 0;
        const bool started = poll(&p, 1, 10000) == 1 && read(ready[0], &byte, 1) == 1;
        close(ready[0]);
        if (started) std::this_thread::sleep_for(std::chrono::microseconds(random() % maxDelayUs));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(started) << "the saving child did not start";
        if (!started) return kills;
        ++kills;
        const std::string wrong = check();
        EXPECT_EQ(wrong, "") << "after kill " << kills;
        if (!wrong.empty()) return kills;
    }
    return kills;
}

// Save 0 succeeds; then, in a child with a file-size limit of 0 bytes (SIGXFSZ ignored,
// so the write fails with EFBIG as on a full disk), save 1 must fail: the old file is
// kept and no temporary file is left. Returns whether save 1 reported success.
bool SaveWithFullDisk(const MakeSaver& make, const std::string& path, const std::string& before) {
    const pid_t pid = fork();
    if (pid == 0) {
        Saver save = make();
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{0, 0};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
        _exit(save(1) ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << "status " << status;
    EXPECT_EQ(ReadHost(path), before) << "the old file was not kept";
    EXPECT_EQ(StrayFiles(path), std::vector<std::string>{});
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class PowerCutTest : public ::testing::Test {
protected:
    // One file: both contents are known; every kill leaves one of them; a failed save
    // keeps the first. `reports`: the save returns its success.
    void CheckFile(const std::string& path, const MakeSaver& make, bool reports) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        const std::vector<std::string> both = ContentsOfBothSaves(make, path);
        ASSERT_EQ(both.size(), 2u);
        ASSERT_FALSE(both[0].empty());
        ASSERT_NE(both[0], both[1]);
        const int kills = KillWhileSaving(
            make,
            [&] {
                const std::string now = ReadHost(path);
                return now == both[0] || now == both[1] ? std::string()
                                                        : "torn file of " + std::to_string(now.size()) + " bytes";
            },
            kRounds, kBudget);
        EXPECT_GE(kills, kMinKills);
        StartRemovesWhatKillsLeft(path);

        const bool reported = SaveWithFullDisk(make, path, ReadHost(path));
        if (reports) {
            EXPECT_FALSE(reported) << "a failed save reported success";
        }
    }

    TempDevice dev;
    FreshSkinState skin;
};

// A save killed between making its temporary file and renaming it over the target (a large
// file keeps that moment long) leaves the file whole and its temporary file behind;
// the program's next start removes the temporary file.
TEST_F(PowerCutTest, WhatAKilledSaveLeavesGoesAtTheNextStart) {
    const std::string path = dev.ProgramFile("prevset.dat");
    dev.WriteFile("vkr/prevset.dat", "the old settings");
    std::vector<std::string> stray;
    for (int attempt = 0; attempt < 5 && stray.empty(); ++attempt) {
        const pid_t pid = fork();
        if (pid == 0) {
            const std::vector<uint8_t> big(32u << 20, 0x5A);
            for (;;) platform::fs::WriteFileAtomic(path, big.data(), big.size());
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (StrayFiles(path).empty() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        stray = StrayFiles(path);
        // The kill may fall after a rename and before the next save begins: then again,
        // from the file as that save left it.
        if (stray.empty()) dev.WriteFile("vkr/prevset.dat", "the old settings");
    }
    ASSERT_EQ(stray.size(), 1u) << "no save was caught in the middle";
    const std::string now = ReadHost(path);  // whole: the old file, or one earlier save made
    EXPECT_TRUE(now == "the old settings" || now == std::string(32u << 20, 0x5A)) << now.size() << " bytes";
    EXPECT_EQ(StartRemovesWhatKillsLeft(path), 1);
}

TEST_F(PowerCutTest, Prevset) {
    WriteCoreSkin(dev);
    platform::SetRegistryFile(dev.ProgramFile("registry.txt"));
    CheckFile(
        dev.ProgramFile("prevset.dat"),
        [] {
            auto clock = std::make_shared<platform::FakeClock>(1000);
            auto core = std::make_shared<CAppCore>(*clock);
            return [clock, core](unsigned i) {
                core->GetGpsInfo()->settings.wVoiceMode = static_cast<uint16_t>(i % 2);
                core->SaveSettings();
                return true;
            };
        },
        false);
    platform::SetRegistryFile({});
}

TEST_F(PowerCutTest, Playlist) {
    WriteCoreSkin(dev);
    platform::SetRegistryFile(dev.ProgramFile("registry.txt"));
    CheckFile(
        dev.ProgramFile("playlist.dat"),
        [] {
            auto clock = std::make_shared<platform::FakeClock>(1000);
            auto core = std::make_shared<CAppCore>(*clock);
            return [clock, core](unsigned i) {
                std::vector<platform::String> names = {u"一.mp3", u"二.mp3"};
                if (i % 2) names.push_back(u"三个字.wav");
                core->SetPlaylist(u"\\SDMMC\\音乐\\", names, 0);
                return true;
            };
        },
        false);
    platform::SetRegistryFile({});
}

TEST_F(PowerCutTest, UserPointLists) {
    // The lists are masked with a new key on each save, so they are compared as read.
    const std::string path = dev.ProgramFile("USER/own_points.dat");
    auto points = [](unsigned i) {
        std::vector<USER_POINT> list;
        for (unsigned n = 0; n < 3 + i % 2 * 40; ++n)
            list.push_back(USER_POINT{12147370 + static_cast<int32_t>(n), 3123040, static_cast<uint16_t>(n % 360), 1, 2,
                                      60, {u'2', u'0'}});
        return list;
    };
    struct Parts {
        GPS_INFO info{};
        RecordingPrompts prompts;
        platform::FakeClock clock{1000};
        platform::String version;
        CPointDatabase db{info, prompts, clock, version};
    };
    const MakeSaver make = [&points] {
        auto parts = std::make_shared<Parts>();
        return [parts, &points](unsigned i) { return parts->db.GetTracker().SaveList(points(i), u"own_points.dat") == 1; };
    };
    std::filesystem::create_directories(dev.ProgramFile("USER"));
    {
        const pid_t pid = fork();
        if (pid == 0) _exit(make()(0) ? 0 : 1);
        waitpid(pid, nullptr, 0);
    }
    Parts reader;
    auto readBack = [&](std::vector<USER_POINT>& list) { return reader.db.GetTracker().LoadList(list, u"own_points.dat"); };
    const int kills = KillWhileSaving(
        make,
        [&] {
            std::vector<USER_POINT> list;
            if (readBack(list) != 1) return std::string("the list does not load");
            return list == points(0) || list == points(1) ? std::string() : std::string("another list");
        },
        kRounds, kBudget);
    EXPECT_GE(kills, kMinKills);
    StartRemovesWhatKillsLeft(path);

    std::vector<USER_POINT> before;
    ASSERT_EQ(readBack(before), 1);
    EXPECT_FALSE(SaveWithFullDisk(make, path, ReadHost(path))) << "a failed save reported success";
    std::vector<USER_POINT> list;
    ASSERT_EQ(readBack(list), 1);
    EXPECT_EQ(list, before);
}

TEST_F(PowerCutTest, DriveInfo) {
    struct Parts {
        Parts() {
            info.wYear = 26;
            info.wMonth = 12;
            info.wDay = 15;
        }
        GPS_INFO info{};
        platform::FakeClock clock{5000};
        DRIVE_DAY* days = nullptr;
        uint16_t count = 0;
        platform::RecursiveMutex lock;
        struct : IFuelMileageSink {
            void AddOilMileage(uint32_t) override {}
        } fuel;
        CDriveLog log{info, days, count, lock, clock, fuel, platform::fs::ProgramFolder() + u"driveinfo.bin"};
    };
    // Today holds all 24 trips already, so every start reuses the last slot and the two
    // contents stay the same from one saving process to the next.
    DRIVE_DAY today{};
    today.wYear = 26;
    today.wMonth = 12;
    today.wDay = 15;
    today.wTripCount = kMaxTripsPerDay;
    std::string table(2 + kDriveDaySize, '\0');
    table[0] = 1;
    WriteDriveDay(reinterpret_cast<uint8_t*>(table.data() + 2), today);
    dev.WriteFile("vkr/driveinfo.bin", table);
    CheckFile(
        dev.ProgramFile("driveinfo.bin"),
        [] {
            auto parts = std::make_shared<Parts>();
            parts->log.LoadDriveInfo(true);
            return [parts](unsigned i) {
                parts->info.trip.dwDistance = 1000 + i % 2;
                parts->info.trip.wMaxSpeed = static_cast<uint16_t>(60 + i % 2);
                parts->log.SaveDriveInfo();
                return true;
            };
        },
        false);
}

TEST_F(PowerCutTest, OilInfo) {
    // Each credited distance changes the log, so a kill must leave a log that loads as it
    // is: the header's tag recognised, whole records only, nothing moved aside.
    const std::string path = dev.ProgramFile("oilinfo.bin");
    struct Parts {
        GPS_INFO info{};
        COilLog log{info, platform::fs::ProgramFolder() + u"oilinfo.bin"};
    };
    const MakeSaver make = [] {
        auto parts = std::make_shared<Parts>();
        parts->info.wYear = 26;
        parts->info.wMonth = 12;
        parts->info.wDay = 15;
        return [parts](unsigned i) {
            parts->log.AddOilMileage(1000 + i % 2);
            return true;
        };
    };
    {
        Parts first;
        OilStatData stats;
        first.log.LoadHeader(stats);
        OilRecord record{};
        record.dwDate = PackOilDate(2026, 12, 1, 8, 0);
        record.fLitres = 40;
        record.fUnitPrice = 7.8f;
        ASSERT_TRUE(first.log.AddOilRecord(&record, false));
    }
    const size_t size = ReadHost(path).size();
    ASSERT_GT(size, kOilHeaderSize);
    const int kills = KillWhileSaving(
        make,
        [&] {
            const std::string now = ReadHost(path);
            if (now.size() != size) return "a log of " + std::to_string(now.size()) + " bytes";
            if (!IsOilTagValid(ReadOilHeader(reinterpret_cast<const uint8_t*>(now.data())))) return std::string("bad tag");
            if (std::filesystem::exists(path + ".bad")) return std::string("moved aside");
            return std::string();
        },
        kRounds, kBudget);
    EXPECT_GE(kills, kMinKills);
    StartRemovesWhatKillsLeft(path);
    const std::string before = ReadHost(path);
    SaveWithFullDisk(make, path, before);
}

// The raw log is appended, never replaced: after each kill it holds what it held before
// the saving process started, then that process's blocks in order, whole (the log's
// blocks here are 128 bytes, so that even a write the kill cut short at a page ends on
// a block's edge); nothing before is ever lost or changed. A full disk keeps the log.
TEST_F(PowerCutTest, RawLog) {
    ScopedIpcPrefix ipc({"Quintar_Mapping_Memory", "Quintar_Mapping_GPS"},
                        {"Quintar VPort Mutex", "Quintar_Mutex_GPS"});
    const std::string path = dev.ProgramFile("USER/20261215.LOG");
    constexpr size_t kBlock = 128;
    auto block = [](unsigned i) {
        char head[32];
        std::snprintf(head, sizeof head, "$VKRLOG,%08u,", i);
        std::string b = head;
        b.append(kBlock - 2 - b.size(), static_cast<char>('a' + i % 26));
        return b + "\r\n";
    };
    struct Parts {
        Parts() {
            info.wYear = 26;
            info.wMonth = 12;
            info.wDay = 15;
            gps.SetSaveLog(1);
            gps.m_statusWork.wSatsUsed = 5;  // logging starts with a fix that has satellites
        }
        struct : IGpsFixSink {
            void OnGpsFix(const GPS_STATUS&, const GPS_FIX&, int) override {}
        } sink;
        GPS_INFO info{};
        platform::FakeClock clock{1000};
        CGpsManager gps{sink, info, clock};
    };
    // One block per call; the log reaches the file when its 8192-byte buffer fills (every
    // 64 blocks).
    const MakeSaver make = [&block] {
        auto parts = std::make_shared<Parts>();
        return [parts, &block](unsigned i) {
            const std::string b = block(i);
            parts->gps.WriteRawLog(reinterpret_cast<const uint8_t*>(b.data()), static_cast<int>(b.size()));
            return true;
        };
    };
    std::filesystem::create_directories(dev.ProgramFile("USER"));
    dev.WriteFile("vkr/USER/20261215.LOG", std::string(3 * kBlock, 'o'));
    std::string before = ReadHost(path);
    size_t appended = 0;
    const int kills = KillWhileSaving(
        make,
        [&] {
            const std::string now = ReadHost(path);
            if (now.size() < before.size() || now.compare(0, before.size(), before) != 0)
                return std::string("what the log held before changed");
            const std::string added = now.substr(before.size());
            if (added.size() % kBlock != 0) return "a torn block: " + std::to_string(added.size()) + " bytes added";
            for (size_t at = 0; at < added.size(); at += kBlock)
                if (added.compare(at, kBlock, block(static_cast<unsigned>(at / kBlock))) != 0)
                    return "block " + std::to_string(at / kBlock) + " is not the one written";
            appended += added.size();
            before = now;
            return std::string();
        },
        kRounds, kBudget, 40000);  // a flush comes every 64 blocks: kills reach past several
    EXPECT_GE(kills, kMinKills);
    EXPECT_GT(appended, 0u) << "no kill came after a flush";
    RecordProperty("blocks_appended", static_cast<int>(appended / kBlock));
    StartRemovesWhatKillsLeft(path);

    // A full disk (the file-size limit): the flush fails and the log stays as it was.
    before = ReadHost(path);
    const pid_t pid = fork();
    if (pid == 0) {
        Saver save = make();
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{0, 0};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
        for (unsigned i = 0; i < 70; ++i) save(i);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(ReadHost(path), before);
}

TEST_F(PowerCutTest, Registry) {
    const std::string path = dev.ProgramFile("registry.txt");
    platform::SetRegistryFile(path);
    CheckFile(
        path,
        [] {
            // One write a save (the key exists after the first), so that each save gives
            // one of the two contents: two values set one after the other would be two
            // writes, and a kill between them leaves a third, sound content.
            return [](unsigned i) {
                platform::RegistryKey key;
                return key.Create(platform::RegistryHive::CurrentUser, u"QUINTAR_VKR") &&
                       key.SetString(u"note", i % 2 ? platform::String(3000, u'字') : platform::String(u"8.25元"));
            };
        },
        true);
    platform::SetRegistryFile({});
}

}  // namespace
