// Every file the program saves survives a kill at any moment: a child process saves one
// file over and over, alternating two contents (or, for the raw log, appending), and is
// killed with SIGKILL at a random moment, hundreds of times; after each kill the file must
// read back through the program's own reader as one of the two saves (the log: what it
// held, then whole blocks in order). A kill stops the process, not the machine: what it
// wrote stays in the kernel's cache, so these kills prove that a save is atomic (old or
// new, never torn), not that it is durable, which rests on the writer's sync of the file
// and its folder before and after the rename.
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
#include "core/message_sink.h"
#include "core/oil_log.h"
#include "gps/gps_manager.h"
#include "media/playlist_file.h"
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

// The temporary files of saves ("NAME.XXXXXX.tmp") left in a folder, of one file's saves
// when `file` is given.
std::vector<std::string> StrayFilesIn(const std::string& folder, const std::string& file = "") {
    std::vector<std::string> stray;
    std::error_code error;
    for (const auto& e : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = e.path().filename().string();
        const size_t dot = name.size() >= 11 ? name.size() - 11 : std::string::npos;
        if (dot != std::string::npos && dot > 0 && name[dot] == '.' && name.ends_with(".tmp") &&
            (file.empty() || name.substr(0, dot) == file))
            stray.push_back(name);
    }
    return stray;
}

// The temporary files of saves of `path` left in its folder.
std::vector<std::string> StrayFiles(const std::string& path) {
    const std::filesystem::path p(path);
    return StrayFilesIn(p.parent_path().string(), p.filename().string());
}

// Killed saves may leave their temporary files behind (a kill between the temporary
// file's creation and its rename), of `path` and of the other files the same saves write
// (the registry beside the settings). The program's next start removes them all, and
// nothing else: the file stays as the kills left it. Returns how many there were.
int StartRemovesWhatKillsLeft(const std::string& path) {
    const std::string before = ReadHost(path);
    const std::vector<std::string> folders = {platform::fs::ToHost(GetAppPath()), platform::fs::ToHost(GetUserFolder())};
    size_t stray = 0;
    for (const std::string& folder : folders) stray += StrayFilesIn(folder).size();
    const int removed = RemoveLeftoverSaves();
    EXPECT_EQ(static_cast<size_t>(removed), stray);
    for (const std::string& folder : folders) EXPECT_EQ(StrayFilesIn(folder), std::vector<std::string>{}) << folder;
    EXPECT_EQ(ReadHost(path), before);
    ::testing::Test::RecordProperty("leftovers", removed);
    return removed;
}

// What the program's reader makes of a file: the values the saves change, one text each,
// or why it does not load.
struct ReadBack {
    std::vector<std::string> fields;
    std::string error;
};
using Reader = std::function<ReadBack()>;

std::string Describe(const ReadBack& r) {
    if (!r.error.empty()) return r.error;
    std::string out;
    for (const std::string& f : r.fields) out += (out.empty() ? "" : " | ") + f;
    return out;
}

// Runs `reader` in a child process, as the program's next start would, and hands its result
// back through a pipe (for readers that build objects of which a process holds one).
ReadBack ReadInChild(const Reader& reader) {
    int out[2];
    if (pipe(out) != 0) return {{}, "no pipe"};
    const pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        const ReadBack r = reader();
        std::string text = r.error.empty() ? "+" : "-" + r.error;
        for (const std::string& f : r.fields) text += '\n' + f;
        for (size_t at = 0; at < text.size();) {
            const ssize_t n = write(out[1], text.data() + at, text.size() - at);
            if (n <= 0) _exit(2);
            at += static_cast<size_t>(n);
        }
        _exit(0);  // no destructor runs: the reader writes nothing back
    }
    close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.empty()) return {{}, "the reading child failed"};
    ReadBack r;
    std::vector<std::string> lines;
    for (size_t at = 0;;) {
        const size_t nl = text.find('\n', at);
        lines.push_back(text.substr(at, nl == std::string::npos ? std::string::npos : nl - at));
        if (nl == std::string::npos) break;
        at = nl + 1;
    }
    if (lines[0][0] == '-') r.error = lines[0].substr(1);
    r.fields.assign(lines.begin() + 1, lines.end());
    return r;
}

// What saves 0 and 1 leave, as read back; each save made in a child so that no thread of
// the objects outlives it in this process.
std::vector<ReadBack> ReadBothSaves(const MakeSaver& make, const Reader& read) {
    std::vector<ReadBack> both;
    for (unsigned i = 0; i < 2; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            Saver save = make();
            _exit(save(i) ? 0 : 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "save " << i;
        both.push_back(read());
    }
    return both;
}

// Empty when `now` is whole: it loads, and each of its values is the one of save 0 or of
// save 1 (values a save writes as one file come together; the registry's are each a save
// of their own).
std::string WrongAgainst(const ReadBack& now, const std::vector<ReadBack>& both) {
    if (!now.error.empty()) return now.error;
    if (now.fields.size() != both[0].fields.size()) return "read back as " + Describe(now);
    for (size_t f = 0; f < now.fields.size(); ++f)
        if (now.fields[f] != both[0].fields[f] && now.fields[f] != both[1].fields[f])
            return "read back as " + Describe(now);
    return "";
}

// Kills a child saving in a loop, `rounds` times or until the time is up. The child tells
// of each finished save through a pipe; each kill comes after a random number of them
// (0 to `maxSaves`) and then a random part of the time one save takes, so that kills land
// anywhere in a save and also right after one ended, at any speed of the machine. `check`
// returns what is wrong with the file after a kill.
int KillWhileSaving(const MakeSaver& make, const std::function<std::string()>& check, int rounds,
                    std::chrono::milliseconds budget, unsigned maxSaves = 2) {
    using Clock = std::chrono::steady_clock;
    std::mt19937 random(20261215);
    const auto end = Clock::now() + budget;
    // The time of one save in the child, as last measured.
    Clock::duration period{};
    int kills = 0;
    // At least kMinKills even on a slow machine, then as many as the time allows.
    for (int round = 0; round < rounds && (round < kMinKills || Clock::now() < end); ++round) {
        int reports[2];
        if (pipe(reports) != 0) return kills;
        const pid_t pid = fork();
        if (pid == 0) {
            close(reports[0]);
            Saver save = make();
            const char byte = 1;
            if (write(reports[1], &byte, 1) != 1) _exit(2);  // ready
            for (unsigned i = 0;; ++i) {
                save(i);
                if (write(reports[1], &byte, 1) != 1) _exit(2);
            }
        }
        close(reports[1]);
        // Reads reports until `count` have come (a sanitized start takes a while).
        unsigned seen = 0;
        auto await = [&](unsigned count) {
            char bytes[256];
            while (seen < count) {
                pollfd p{reports[0], POLLIN, 0};
                if (poll(&p, 1, 60000) != 1) return false;
                const ssize_t n = read(reports[0], bytes, std::min<size_t>(sizeof bytes, count - seen));
                if (n <= 0) return false;
                seen += static_cast<unsigned>(n);
            }
            return true;
        };
        const bool started = await(1);
        bool saved = started;
        if (started) {
            const unsigned target = static_cast<unsigned>(random() % (maxSaves + 1));
            const auto from = Clock::now();
            saved = await(1 + target);
            if (target > 0) period = (Clock::now() - from) / target;
            const auto delay = period.count() > 0 ? Clock::duration(static_cast<Clock::rep>(random() % period.count()))
                                                  : Clock::duration{};
            std::this_thread::sleep_for(delay);
        }
        kill(pid, SIGKILL);
        close(reports[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(started) << "the saving child did not start";
        EXPECT_TRUE(saved) << "the saving child stopped saving";
        if (!saved) return kills;
        ++kills;
        const std::string wrong = check();
        EXPECT_EQ(wrong, "") << "after kill " << kills;
        if (!wrong.empty()) return kills;
    }
    ::testing::Test::RecordProperty("kills", kills);
    return kills;
}

// Save 0 succeeds; then, in a child with a file-size limit of 0 bytes (SIGXFSZ ignored,
// so the write fails with EFBIG as on a full disk), save 1 must fail: the file reads as it
// did (`state`) and no temporary file is left. Returns whether save 1 reported success.
bool SaveWithFullDisk(const MakeSaver& make, const std::string& path, const std::function<std::string()>& state) {
    // Save 0 first, so that save 1 has something to change whatever the kills left.
    pid_t pid = fork();
    if (pid == 0) _exit(make()(0) ? 0 : 1);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "save 0 failed, status " << status;
    const std::string before = state();
    pid = fork();
    if (pid == 0) {
        Saver save = make();
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{0, 0};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
        _exit(save(1) ? 0 : 1);
    }
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << "status " << status;
    EXPECT_EQ(state(), before) << "the old file was not kept";
    EXPECT_EQ(StrayFiles(path), std::vector<std::string>{});
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class PowerCutTest : public ::testing::Test {
protected:
    // One file: saves 0 and 1 read back differently in every value; every kill leaves
    // a file that reads back whole; a failed save keeps what was there. `reports`: the
    // save returns its success.
    void CheckFile(const std::string& path, const MakeSaver& make, const Reader& read, bool reports) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        const std::vector<ReadBack> both = ReadBothSaves(make, read);
        ASSERT_EQ(both.size(), 2u);
        for (const ReadBack& r : both) ASSERT_EQ(r.error, "");
        ASSERT_EQ(both[0].fields.size(), both[1].fields.size());
        for (size_t f = 0; f < both[0].fields.size(); ++f) ASSERT_NE(both[0].fields[f], both[1].fields[f]);
        const int kills = KillWhileSaving(make, [&] { return WrongAgainst(read(), both); }, kRounds, kBudget);
        EXPECT_GE(kills, kMinKills);
        StartRemovesWhatKillsLeft(path);

        const bool reported = SaveWithFullDisk(make, path, [&] { return Describe(read()); });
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

// The notices a reader shows (a damaged file is reported through one).
class NoticeRecorder : public IMessageSink {
public:
    NoticeRecorder() : m_old(SetMessageSink(this)) {}
    ~NoticeRecorder() override { SetMessageSink(m_old); }
    int ShowMessage(platform::StringView text, int, int) override {
        notices += platform::Utf16ToUtf8(platform::String(text)) + ";";
        return ID_OK;
    }
    std::string notices;

private:
    IMessageSink* m_old;
};

TEST_F(PowerCutTest, Prevset) {
    WriteCoreSkin(dev);
    platform::SetRegistryFile(dev.ProgramFile("registry.txt"));
    // The quiet speed alternates between two values, neither of them the default; the
    // central object's start reads the file back (in a child: one object per process).
    CheckFile(
        dev.ProgramFile("prevset.dat"),
        [] {
            auto clock = std::make_shared<platform::FakeClock>(1000);
            auto core = std::make_shared<CAppCore>(*clock);
            return [clock, core](unsigned i) {
                core->GetGpsInfo()->settings.wQuietSpeed = static_cast<uint16_t>(40 + 20 * (i % 2));
                core->SaveSettings();
                return true;
            };
        },
        [this] {
            return ReadInChild([this]() -> ReadBack {
                if (!std::filesystem::exists(dev.ProgramFile("prevset.dat"))) return {{}, "no prevset.dat"};
                NoticeRecorder notices;
                platform::FakeClock clock(1000);
                CAppCore core(clock);
                if (!notices.notices.empty()) return {{}, "notices: " + notices.notices};
                return {{std::to_string(core.GetGpsInfo()->settings.wQuietSpeed)}, ""};
            });
        },
        false);
    platform::SetRegistryFile({});
}

TEST_F(PowerCutTest, Playlist) {
    WriteCoreSkin(dev);
    platform::SetRegistryFile(dev.ProgramFile("registry.txt"));
    // The child's voice thread may rewrite the play state meanwhile: only the list is judged.
    const std::string path = dev.ProgramFile("playlist.dat");
    CheckFile(
        path,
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
        [path]() -> ReadBack {
            const std::optional<std::vector<uint8_t>> bytes = platform::fs::ReadFile(path);
            PLAYLIST_FILE file;
            if (!bytes || !ParsePlaylistFile(bytes->data(), bytes->size(), file)) return {{}, "the playlist does not load"};
            std::string list = platform::Utf16ToUtf8(file.strFolder) + ":";
            for (const platform::String& track : file.arrPaths) {
                list += ' ';
                list += platform::Utf16ToUtf8(track);
            }
            return {{list}, ""};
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

    EXPECT_FALSE(SaveWithFullDisk(make, path, [&] { return ReadHost(path); })) << "a failed save reported success";
    // What stays is save 0, which the full-disk step wrote before it.
    std::vector<USER_POINT> list;
    ASSERT_EQ(readBack(list), 1);
    EXPECT_EQ(list, points(0));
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
        []() -> ReadBack {
            Parts reader;
            reader.log.LoadDriveInfo(false);
            const std::vector<DRIVE_DAY> days = reader.log.CopyDays();
            reader.log.FreeTable();
            if (days.size() != 1 || days[0].wTripCount != kMaxTripsPerDay) return {{}, "the table lost its day"};
            const DRIVE_TRIP& last = days[0].trips[kMaxTripsPerDay - 1];
            return {{std::to_string(last.dwDistance) + " m at most " + std::to_string(last.wMaxSpeed) + " km/h"}, ""};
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
    SaveWithFullDisk(make, path, [&] { return ReadHost(path); });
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
            void OnReceiverSilent() override {}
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
        kRounds, kBudget, 200);  // a flush comes at every 65th block: kills reach past several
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
    // One save is two values, each written as a whole file of its own: each must be one
    // of its two.
    CheckFile(
        path,
        [] {
            return [](unsigned i) {
                platform::RegistryKey key;
                return key.Create(platform::RegistryHive::CurrentUser, u"QUINTAR_VKR") &&
                       key.SetString(u"oil_price", i % 2 ? u"7.811" : u"8.25元") &&
                       key.SetString(u"note", platform::String(i % 2 ? 3000 : 10, u'字'));
            };
        },
        []() -> ReadBack {
            platform::RegistryKey key;
            platform::String price, note;
            if (!key.Open(platform::RegistryHive::CurrentUser, u"QUINTAR_VKR") || !key.QueryString(u"oil_price", price) ||
                !key.QueryString(u"note", note))
                return {{}, "the values do not load"};
            return {{platform::Utf16ToUtf8(price), platform::Utf16ToUtf8(note)}, ""};
        },
        true);
    platform::SetRegistryFile({});
}

}  // namespace
