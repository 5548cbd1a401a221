// The structures the threads share, hammered from the threads that use them in the running
// program for a short while each: the driver's point lists edited on the user-interface
// thread while fixes arrive and the matcher's state is read; the trip table saved and read
// again while fixes arrive and a screen reads it; the prompt queue filled, cancelled and
// cleared from several threads while the voice thread speaks and clears it. The sanitizers
// see a torn list, a freed item or a table read while it is replaced; the checks at the end
// see lost edits.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "app/appcore/app_core.h"
#include "core/relaxed.h"
#include "platform/audio/audio_capture.h"
#include "support/gps_fakes.h"
#include "support/skin_fixture.h"
#include "support/temp_device.h"
#include "support/voice_pack_fixture.h"
#include "warning/point_db_config.h"
#include "warning/point_db_writer.h"

namespace {

constexpr auto kRun = std::chrono::milliseconds(800);

// Runs `work` on its own thread until stopped; counts its turns.
class Worker {
public:
    template <typename F>
    explicit Worker(F work) : m_thread([this, work] {
              while (!m_stop.load()) {
                  work(m_turns);
                  ++m_turns;
              }
          }) {}
    ~Worker() { Stop(); }
    unsigned Turns() const { return m_turns.load(); }
    unsigned Stop() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        return m_turns;
    }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<unsigned> m_turns{0};
    std::thread m_thread;
};

void RunFor(std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); }

// The user-interface side runs for kRun and until each side has done enough turns (at most
// 20 s on a loaded machine).
bool KeepGoing(std::chrono::steady_clock::time_point start, bool enough) {
    const auto now = std::chrono::steady_clock::now();
    return now < start + std::chrono::seconds(20) && (now < start + kRun || !enough);
}

class RaceStress : public ::testing::Test {
protected:
    RaceStress() { WriteCoreSkin(dev); }
    TempDevice dev;
    platform::CaptureAudio audio;
    platform::FakeClock clock{1000};
};

// A road north along 110°E with a camera every 0.002° from 30.000° to 30.020°.
std::vector<DB_RECORD> Cameras() {
    std::vector<DB_RECORD> records;
    for (int i = 0; i <= 10; ++i) records.push_back(DB_RECORD{1, 0, 16, 0, 3000000 + 200 * i, 11000000, 0, 0});
    return records;
}

TEST_F(RaceStress, PointListsEditedWhileFixesArriveAndTheScreenReadsTheMatcher) {
    const std::vector<uint8_t> file = BuildPointDb({}, Cameras());
    dev.WriteFile("vkr/" + platform::Utf16ToUtf8(PointDbScrambledName()), std::string(file.begin(), file.end()));
    YesAnsweringMessages yes;
    CAppCore core(clock);
    ASSERT_EQ(core.m_pointDb.OpenInstalled(), 1);
    CPointTracker& tracker = core.m_pointDb.GetTracker();

    // The GPS thread drives up and down the road, 30 m a fix.
    Worker gps([&](unsigned turn) {
        const int32_t lat = 2999000 + static_cast<int32_t>(turn % 800) * 30;
        core.m_pointDb.OnGpsFix(lat, 11000000, 0, 60);
    });
    // Clear requests, as a reset of the warning makes them.
    Worker clears([&](unsigned) {
        core.RequestClearPrompts();
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    });
    // The user-interface thread: the capture screen's edits on points along the road, and
    // the main screen's reads.
    unsigned edits = 0;
    const auto start = std::chrono::steady_clock::now();
    for (unsigned k = 0; KeepGoing(start, gps.Turns() > 100 && edits > 20); ++k) {
        USER_POINT p{11000000, 3000100 + static_cast<int32_t>(k % 40) * 50, 0, 1, 16, 60, {u'2', u'6'}};
        USER_POINT moved = p;
        moved.nLatitude += 20;
        moved.wLimit = 80;
        switch (k % 5) {
        case 0: edits += tracker.AddPoint(p, 1) == 1; break;
        case 1: edits += tracker.ChangePoint(moved, p, 1) == 1; break;
        case 2: edits += tracker.DeletePoint(moved) == 1; break;
        case 3: edits += tracker.UndoLast() == 1; break;
        default: {
            USER_POINT current{};
            tracker.GetCurrentPoint(current);
            (void)tracker.GetOwnList().size();
            (void)core.m_pointDb.IsWarningActive();
            (void)core.m_pointDb.GetWarningSpeedLimit();
            (void)LoadRelaxed(core.GetGpsInfo()->wWarnActive);
            break;
        }
        }
    }
    const unsigned fixes = gps.Stop();
    clears.Stop();
    EXPECT_GT(fixes, 100u);
    EXPECT_GT(edits, 20u);
    RecordProperty("fixes", static_cast<int>(fixes));
    RecordProperty("edits", static_cast<int>(edits));
    // Every edit reached the file: the lists read back are the lists held.
    const std::vector<USER_POINT> own = tracker.GetOwnList(), changed = tracker.GetChangedList();
    tracker.LoadLists();
    EXPECT_EQ(tracker.GetOwnList(), own);
    EXPECT_EQ(tracker.GetChangedList(), changed);
}

// A live fix at `utc` seconds, moving north at 50 km/h.
void Fix(CAppCore& core, int64_t utc, double latitude) {
    const platform::LocalTime t = platform::FromEpochSeconds(utc);
    GPS_STATUS status{};
    status.wSatsUsed = 7;
    status.wFixType = 3;
    GPS_FIX fix{};
    std::snprintf(fix.szDate, sizeof fix.szDate, "%02d%02d%02d", t.day, t.month, t.year % 100);
    std::snprintf(fix.szTime, sizeof fix.szTime, "%02d%02d%02d", t.hour, t.minute, t.second);
    fix.dSpeed = 50;
    fix.dLatitude = latitude;
    fix.dLongitude = 116.4;
    core.OnGpsFix(status, fix, 1);
}

TEST_F(RaceStress, TripTableSavedAndReadAgainWhileFixesArriveAndAScreenReadsIt) {
    CAppCore core(clock);
    core.m_bStopVoiceThread = 1;  // only the GPS thread moves the fake clock
    core.m_hVoiceThread.Join();
    // From 23:55 local time: the fixes cross midnight, and every 100th comes after a pause
    // that ends the trip (a save and a new table each time).
    int64_t utc = platform::ToEpochSeconds({2026, 3, 10, 15, 55, 0});  // the GPS thread's
    Worker gps([&](unsigned turn) {
        utc += turn % 100 == 99 ? 400 : 1;
        clock.Advance(turn % 100 == 99 ? 400000 : 1000);
        Fix(core, utc, 39.9 + (turn % 1000) * 0.000125);
        std::this_thread::sleep_for(std::chrono::microseconds(100));  // far faster than a receiver still
    });
    // The trip screens' reads, the main screen's saves and a reload of the table.
    unsigned reads = 0;
    const auto start = std::chrono::steady_clock::now();
    for (unsigned k = 0; KeepGoing(start, gps.Turns() > 200 && reads > 10); ++k) {
        CDriveLog& log = core.m_driveLog;
        switch (k % 4) {
        case 0: {
            log.EnsureTable();
            const std::vector<DRIVE_DAY> days = log.CopyDays();
            for (size_t i = 1; i < days.size(); ++i) EXPECT_NE(days[i - 1].wDay, days[i].wDay);
            break;
        }
        case 1: {
            DriveDayRef ref = log.RefOfDay(0);
            DRIVE_DAY day{};
            if (ref.index >= 0 && log.CopyDay(ref, day)) {
                EXPECT_LE(day.wTripCount, kMaxTripsPerDay);
                ++reads;
            }
            break;
        }
        case 2:
            if (k % 32 == 2) core.SaveDriveInfo();  // a save waits for the disk, under the lock
            break;
        default: core.LoadDriveInfo(false); break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    const unsigned fixes = gps.Stop();
    EXPECT_GT(fixes, 200u);
    EXPECT_GT(reads, 10u);
    // What the table holds is what the file holds. The loop's reloads open no trip, so the
    // table may have lost today's slot before it was ever written: a save then writes the
    // table as it stands and opens the slot after it, and only the next save writes it too.
    core.SaveDriveInfo();
    core.SaveDriveInfo();
    const std::vector<DRIVE_DAY> held = core.m_driveLog.CopyDays();
    core.LoadDriveInfo(false);
    const std::vector<DRIVE_DAY> read = core.m_driveLog.CopyDays();
    ASSERT_EQ(read.size(), held.size());
    EXPECT_GE(read.size(), 2u);  // the day before midnight and the day after
    RecordProperty("fixes", static_cast<int>(fixes));
    RecordProperty("days", static_cast<int>(read.size()));
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].wDay, held[i].wDay);
        EXPECT_EQ(read[i].wTripCount, held[i].wTripCount);
    }
}

TEST_F(RaceStress, PromptQueueFilledCancelledAndClearedFromSeveralThreads) {
    ASSERT_TRUE(WriteTestPack(dev.ProgramFile("voice.dat"), {ConstClip(u"di", 1, 2), ConstClip(u"first", 2, 2)}));
    auto core = std::make_unique<CAppCore>(clock);  // its voice thread speaks and clears
    Worker producer([&](unsigned turn) {
        switch (turn % 4) {
        case 0: core->QueuePrompt(227, 0); break;
        case 1: core->QueueText(u"前方测速", 0); break;
        case 2: core->QueueRepeatingPrompt(226, 500, 0); break;
        default: core->CancelPrompt(226); break;
        }
        if (turn % 64 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    });
    Worker clearer1([&](unsigned) {
        core->RequestClearPrompts();
        std::this_thread::yield();
    });
    Worker clearer2([&](unsigned turn) {
        core->RequestClearPrompts();
        core->CancelPrompt(static_cast<uint16_t>(226 + turn % 2));
    });
    RunFor(kRun);
    EXPECT_GT(producer.Stop(), 100u);
    clearer1.Stop();
    clearer2.Stop();
    // A last request empties the queue.
    core->RequestClearPrompts();
    bool empty = false;
    for (int i = 0; i < 500 && !empty; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        platform::RecursiveLock lock(core->m_queueLock);
        empty = core->m_arrPrompts.empty() && core->m_bClearPrompts.load() == 0;
    }
    EXPECT_TRUE(empty);
    // And what is queued at the end goes with the object.
    core->QueuePrompt(227, 0);
    core.reset();
}

}  // namespace
