#include "core/drive_log.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/byte_order.h"
#include "core/geometry.h"
#include "platform/base/fs.h"
#include "support/temp_device.h"

namespace {

class RecordingFuel : public IFuelMileageSink {
public:
    void AddOilMileage(uint32_t metres) override { calls.push_back(metres); }
    uint32_t Total() const {
        uint32_t t = 0;
        for (uint32_t m : calls) t += m;
        return t;
    }
    std::vector<uint32_t> calls;
};

const int64_t kBase = platform::ToEpochSeconds({2026, 3, 10, 10, 0, 0});
constexpr int32_t kLon = 11640000;  // 116.4 E
constexpr int32_t kLat = 3990000;   // 39.9 N

DRIVE_DAY Day(int year, int month, int day, int trips) {
    DRIVE_DAY d{};
    d.wYear = static_cast<uint16_t>(year - 2000);
    d.wMonth = static_cast<uint16_t>(month);
    d.wDay = static_cast<uint16_t>(day);
    d.wTripCount = static_cast<uint16_t>(trips);
    for (int k = 0; k < trips && k < 24; ++k) d.trips[k].dwDistance = 1000u * (k + 1);  // marks each slot
    return d;
}

class DriveLogTest : public ::testing::Test {
protected:
    ~DriveLogTest() override { delete[] days; }

    std::string FilePath() const { return dev.ProgramFile("driveinfo.bin"); }

    // Writes driveinfo.bin holding `list`, with a day count that may differ and the tail
    // cut by `cut` bytes.
    void WriteDays(const std::vector<DRIVE_DAY>& list, int count = -1, size_t cut = 0) {
        std::vector<uint8_t> bytes(2 + list.size() * kDriveDaySize);
        WriteLe16(bytes.data(), static_cast<uint16_t>(count < 0 ? list.size() : size_t(count)));
        for (size_t i = 0; i < list.size(); ++i) WriteDriveDay(bytes.data() + 2 + i * kDriveDaySize, list[i]);
        bytes.resize(bytes.size() - cut);
        ASSERT_TRUE(platform::fs::WriteFileAtomic(FilePath(), bytes.data(), bytes.size()));
    }

    // The days of driveinfo.bin; the size of the file in `size`.
    std::vector<DRIVE_DAY> FileDays(size_t* size = nullptr) {
        std::optional<std::vector<uint8_t>> b = platform::fs::ReadFile(FilePath());
        std::vector<DRIVE_DAY> out;
        if (size) *size = b ? b->size() : 0;
        if (!b || b->size() < 2) return out;
        const uint16_t n = ReadLe16(b->data());
        for (size_t i = 0; i < n && 2 + (i + 1) * kDriveDaySize <= b->size(); ++i)
            out.push_back(ReadDriveDay(b->data() + 2 + i * kDriveDaySize));
        return out;
    }

    void SetTime(int64_t t) {
        const platform::LocalTime l = platform::FromEpochSeconds(t);
        info.wYear = static_cast<uint16_t>(l.year - 2000);
        info.wMonth = static_cast<uint16_t>(l.month);
        info.wDay = static_cast<uint16_t>(l.day);
        info.wHour = static_cast<uint16_t>(l.hour);
        info.wMinute = static_cast<uint16_t>(l.minute);
        info.wSecond = static_cast<uint16_t>(l.second);
    }

    // One update at local time `t` with the tick advanced by `ms`.
    void Update(int64_t t, uint16_t sats, uint16_t speed, int32_t lat, uint32_t ms = 1000, bool live = true) {
        SetTime(t);
        info.wSpeed = speed;
        info.nLongitude = kLon;
        info.nLatitude = lat;
        clock.Advance(ms);
        GPS_STATUS status{};
        status.wSatsUsed = sats;
        log.UpdateDriveStats(status, live);
    }

    // A first fix and then `seconds` one-second updates at `speed`, moving `step` units
    // of latitude each; returns the time of the last update.
    int64_t Drive(int64_t start, int seconds, uint16_t speed = 60, int32_t step = 15, bool live = true) {
        for (int i = 0; i <= seconds; ++i) {
            lat += step;
            Update(start + i, 8, speed, lat, 1000, live);
        }
        return start + seconds;
    }

    TempDevice dev;
    platform::FakeClock clock{5000};
    GPS_INFO info{};
    DRIVE_DAY* days = nullptr;
    uint16_t count = 0;
    platform::RecursiveMutex lock;
    RecordingFuel fuel;
    CDriveLog log{info, days, count, lock, clock, fuel, platform::fs::ProgramFolder() + u"driveinfo.bin"};
    int32_t lat = kLat;
};

TEST(DriveRecords, LayoutIsByteExact) {
    DRIVE_DAY day{};
    day.wYear = 26;
    day.wMonth = 3;
    day.wDay = 10;
    day.wTripCount = 2;
    DRIVE_TRIP& t = day.trips[1];
    t.wMaxSpeed = 0x0102;
    t.wAvgSpeed = 0x0304;
    t.dwDistance = 0x05060708;
    t.tStart = 0x1112131415161718;
    t.tLast = -2;
    t.nSecondsWithFix = 0x21;
    t.nSecondsWithoutFix = 0x0100000000;
    uint8_t b[kDriveDaySize];
    WriteDriveDay(b, day);
    EXPECT_EQ(std::vector<uint8_t>(b, b + 8), (std::vector<uint8_t>{26, 0, 3, 0, 10, 0, 2, 0}));
    const uint8_t* s = b + 8 + 40;  // slot 2
    EXPECT_EQ(std::vector<uint8_t>(s, s + 8), (std::vector<uint8_t>{0x02, 0x01, 0x04, 0x03, 0x08, 0x07, 0x06, 0x05}));
    EXPECT_EQ(std::vector<uint8_t>(s + 8, s + 16),
              (std::vector<uint8_t>{0x18, 0x17, 0x16, 0x15, 0x14, 0x13, 0x12, 0x11}));
    EXPECT_EQ(std::vector<uint8_t>(s + 16, s + 24), (std::vector<uint8_t>{0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(s[24], 0x21);
    EXPECT_EQ(s[36], 0x01);  // bit 32 of seconds without fix
    const DRIVE_DAY back = ReadDriveDay(b);
    EXPECT_EQ(back.trips[1].tStart, t.tStart);
    EXPECT_EQ(back.trips[1].tLast, -2);
    EXPECT_EQ(back.trips[1].nSecondsWithoutFix, t.nSecondsWithoutFix);
    EXPECT_EQ(back.wTripCount, 2);
}

TEST_F(DriveLogTest, LoadChecksTheWholeFile) {
    struct Case {
        const char* what;
        std::vector<DRIVE_DAY> days;
        int count;
        size_t cut;
        uint16_t loaded;
    };
    const std::vector<DRIVE_DAY> three = {Day(2026, 3, 1, 1), Day(2026, 3, 2, 2), Day(2026, 3, 3, 3)};
    std::vector<DRIVE_DAY> full(182, Day(2026, 1, 1, 1));
    const Case cases[] = {
        {"three days", three, -1, 0, 3},
        {"182 days", full, -1, 0, 182},
        {"count 183", three, 183, 0, 0},
        {"trip count 25", {three[0], Day(2026, 3, 2, 25), three[2]}, -1, 0, 0},
        {"month 13", {three[0], three[1], Day(2026, 13, 3, 1)}, -1, 0, 0},
        {"day 32", {Day(2026, 3, 32, 1)}, -1, 0, 0},
        {"year field 2201", {Day(4201, 3, 3, 1)}, -1, 0, 0},
        {"day and month 0", {Day(2026, 0, 0, 1)}, -1, 0, 1},
        // A torn file: only the days read whole count.
        {"count above the days present", three, 5, 0, 3},
        {"last day cut short", three, -1, 100, 2},
    };
    for (const Case& c : cases) {
        WriteDays(c.days, c.count, c.cut);
        log.LoadDriveInfo(false);
        EXPECT_EQ(count, c.loaded) << c.what;
        EXPECT_EQ(days != nullptr, c.loaded > 0) << c.what;
    }
    WriteDays(three);
    log.LoadDriveInfo(false);
    EXPECT_EQ(days[1].wTripCount, 2);
    EXPECT_EQ(days[2].trips[2].dwDistance, 3000u);
}

TEST_F(DriveLogTest, ARejectedFileIsReplacedByTodayAlone) {
    WriteDays({Day(2026, 3, 1, 1), Day(2026, 13, 2, 1)});
    SetTime(kBase);
    log.LoadDriveInfo(true);
    ASSERT_EQ(count, 1);
    info.trip.dwDistance = 777;
    log.SaveDriveInfo();
    const std::vector<DRIVE_DAY> file = FileDays();
    ASSERT_EQ(file.size(), 1u);
    EXPECT_EQ(file[0].wYear, 26);
    EXPECT_EQ(file[0].wMonth, 3);
    EXPECT_EQ(file[0].wDay, 10);
    EXPECT_EQ(file[0].wTripCount, 1);
    EXPECT_EQ(file[0].trips[0].dwDistance, 777u);
}

TEST_F(DriveLogTest, StartingATripOpensTodaysNextSlot) {
    SetTime(kBase);
    log.LoadDriveInfo(true);  // no file: a fresh table with today
    ASSERT_EQ(count, 1);
    EXPECT_EQ(days[0].wTripCount, 1);

    WriteDays({Day(2026, 3, 9, 4), Day(2026, 3, 10, 2)});
    log.LoadDriveInfo(true);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(days[1].wTripCount, 3);

    WriteDays({Day(2026, 3, 9, 4)});
    log.LoadDriveInfo(true);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(days[1].wDay, 10);
    EXPECT_EQ(days[1].wTripCount, 1);
    EXPECT_EQ(days[1].trips[0].dwDistance, 0u);

    // A full day: the new trip takes the 24th slot again.
    WriteDays({Day(2026, 3, 10, 24)});
    log.LoadDriveInfo(true);
    EXPECT_EQ(days[0].wTripCount, 24);
    info.trip.dwDistance = 5;
    log.SaveDriveInfo();
    const std::vector<DRIVE_DAY> file = FileDays();
    ASSERT_EQ(file.size(), 1u);
    EXPECT_EQ(file[0].wTripCount, 24);
    EXPECT_EQ(file[0].trips[22].dwDistance, 23000u);
    EXPECT_EQ(file[0].trips[23].dwDistance, 5u);
}

TEST_F(DriveLogTest, From182DaysTheOldestLeavesTheFileOnly) {
    std::vector<DRIVE_DAY> list;
    for (int i = 0; i < 181; ++i) list.push_back(Day(2025, 1 + i % 12, 1 + i % 28, 1));
    list.push_back(Day(2026, 3, 10, 1));
    list[1].wDay = 29;  // marks the second day
    WriteDays(list);
    SetTime(kBase);
    log.LoadDriveInfo(true);
    ASSERT_EQ(count, 182);
    log.SaveDriveInfo();
    size_t size = 0;
    const std::vector<DRIVE_DAY> file = FileDays(&size);
    EXPECT_EQ(size, 2 + 181 * kDriveDaySize);
    ASSERT_EQ(file.size(), 181u);
    EXPECT_EQ(file[0].wDay, 29);
    EXPECT_EQ(file.back().wTripCount, 2);
    EXPECT_EQ(count, 182);  // the table keeps all its days
}

TEST_F(DriveLogTest, AGapOfMoreThan300SecondsEndsTheTrip) {
    int64_t t = Drive(kBase + 5, 20);  // saved at :30 would not happen yet: 10:00:05..10:00:25
    const DRIVE_TRIP first = info.trip;
    EXPECT_EQ(first.tStart, kBase + 5);
    EXPECT_GT(first.dwDistance, 0u);

    // Exactly 300 s: the same trip.
    lat += 15;
    Update(t += 300, 8, 60, lat);
    EXPECT_EQ(info.trip.tStart, kBase + 5);
    EXPECT_EQ(info.trip.tLast, t);
    EXPECT_EQ(info.trip.nSecondsWithFix, first.nSecondsWithFix + 300);
    const DRIVE_TRIP kept = info.trip;
    const uint32_t pending = log.PendingFuelMetres();
    ASSERT_GT(pending, 0u);
    fuel.calls.clear();

    // 301 s: the trip is stored, the fuel distance handed over and a new slot opened.
    Update(t + 301, 8, 60, lat + 15);
    EXPECT_EQ(fuel.calls, std::vector<uint32_t>{pending});
    std::vector<DRIVE_DAY> file = FileDays();
    ASSERT_EQ(file.size(), 1u);
    EXPECT_EQ(file[0].wTripCount, 1);
    EXPECT_EQ(file[0].trips[0].tLast, kept.tLast);
    EXPECT_EQ(file[0].trips[0].dwDistance, kept.dwDistance);
    EXPECT_EQ(info.trip.tStart, 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(days[0].wTripCount, 2);

    Update(t + 302, 8, 60, lat + 30);
    EXPECT_EQ(info.trip.tStart, t + 302);
    EXPECT_EQ(info.trip.dwDistance, 0u);  // the position was forgotten across the gap
}

TEST_F(DriveLogTest, TheClockGoingBackKeepsTheTripAndAddsNoDistance) {
    const int64_t t = Drive(kBase + 1, 5);
    const DRIVE_TRIP before = info.trip;
    lat += 5000;  // a jump that would count were the position still known
    Update(t - 100, 8, 60, lat);
    EXPECT_EQ(info.trip.tStart, before.tStart);
    EXPECT_EQ(info.trip.tLast, t - 100);
    EXPECT_EQ(info.trip.dwDistance, before.dwDistance);
    lat += 15;
    Update(t - 99, 8, 60, lat);
    lat += 15;
    Update(t - 98, 8, 60, lat);
    EXPECT_EQ(info.trip.dwDistance, before.dwDistance + uint32_t(GetDistance(kLon, lat, kLon, lat - 15)));
}

TEST_F(DriveLogTest, Speed6MovesAndSpeed5Stands) {
    Update(kBase + 1, 8, 30, lat);
    ASSERT_EQ(info.trip.dwDistance, 0u);
    // Standing: drift of the receiver adds nothing, the anchor stays where the car stopped.
    Update(kBase + 2, 8, 5, lat + 20);
    Update(kBase + 3, 8, 5, lat + 40);
    EXPECT_EQ(info.trip.dwDistance, 0u);
    EXPECT_EQ(info.trip.wMaxSpeed, 30);
    Update(kBase + 4, 8, 6, lat + 45);
    EXPECT_EQ(info.trip.dwDistance, uint32_t(GetDistance(kLon, lat + 45, kLon, lat)));
    EXPECT_EQ(info.trip.nSecondsWithFix, 3);
}

TEST_F(DriveLogTest, MaxSpeedIgnoresAFaultyJump) {
    struct Case {
        uint16_t max, reading, expected;
    };
    const Case cases[] = {{100, 185, 185}, {100, 200, 100}, {150, 229, 229}, {150, 230, 150}, {100, 90, 100}};
    for (const Case& c : cases) {
        info.trip = DRIVE_TRIP{};
        Update(kBase + 1, 8, c.max, lat);
        Update(kBase + 2, 8, c.reading, lat + 20);
        EXPECT_EQ(info.trip.wMaxSpeed, c.expected) << c.max << " then " << c.reading;
    }
}

TEST_F(DriveLogTest, DistanceAndAverage) {
    // 100 m in 1000 ms imply 360 km/h: not counted, but the position moves on.
    Update(kBase + 1, 8, 60, lat);
    Update(kBase + 2, 8, 60, lat + 90, 1000);
    ASSERT_EQ(GetDistance(kLon, lat + 90, kLon, lat), 100);
    EXPECT_EQ(info.trip.dwDistance, 0u);
    Update(kBase + 3, 8, 60, lat + 105, 1000);
    EXPECT_EQ(info.trip.dwDistance, uint32_t(GetDistance(kLon, lat + 105, kLon, lat + 90)));

    // 70 km in 3600 s with fix: 60 updates a minute apart.
    info.trip = DRIVE_TRIP{};
    int32_t y = kLat;
    uint32_t metres = 0;
    Update(kBase + 10000, 8, 70, y);
    for (int i = 1; i <= 60; ++i) {
        y += 1053;
        metres += uint32_t(GetDistance(kLon, y, kLon, y - 1053));
        Update(kBase + 10000 + 60 * i, 8, 70, y, 60000);
    }
    ASSERT_GE(metres, 70000u);
    ASSERT_LT(metres, 71000u);
    EXPECT_EQ(info.trip.dwDistance, metres);
    EXPECT_EQ(info.trip.nSecondsWithFix, 3600);
    EXPECT_EQ(info.trip.wAvgSpeed, 70);

    // Never above the max speed.
    info.trip.wMaxSpeed = 0;
    info.trip.nSecondsWithFix = 0;
    Update(kBase + 13601, 8, 6, y + 15, 2000);
    EXPECT_EQ(info.trip.wAvgSpeed, 6);
}

TEST_F(DriveLogTest, WithoutAFixOnlyTheSecondsWithoutFixGrow) {
    Update(kBase + 1, 8, 60, lat);
    Update(kBase + 2, 8, 60, lat + 15);
    const DRIVE_TRIP before = info.trip;
    Update(kBase + 7, 2, 60, lat + 100);
    Update(kBase + 9, 1, 60, lat + 200);
    EXPECT_EQ(info.trip.nSecondsWithoutFix, 7);
    EXPECT_EQ(info.trip.nSecondsWithFix, before.nSecondsWithFix);
    EXPECT_EQ(info.trip.dwDistance, before.dwDistance);
    EXPECT_EQ(info.trip.wMaxSpeed, before.wMaxSpeed);
    EXPECT_EQ(info.trip.tLast, kBase + 9);
}

TEST_F(DriveLogTest, SavesAndFuelHandOversFollowTheSecond) {
    // A live drive from 10:00:01 to 10:01:00: saved at :30 and :00, fuel at :17, :34, :51, :00.
    Drive(kBase + 1, 59);
    EXPECT_EQ(fuel.calls.size(), 4u);
    EXPECT_EQ(fuel.Total() + log.PendingFuelMetres(), info.trip.dwDistance);
    std::vector<DRIVE_DAY> file = FileDays();
    ASSERT_EQ(file.size(), 1u);
    EXPECT_EQ(file[0].trips[0].tLast, kBase + 60);

    // Standing saves nothing, even at :30.
    Update(kBase + 90, 8, 0, lat);
    EXPECT_EQ(FileDays()[0].trips[0].tLast, kBase + 60);

    // A replayed track builds the trip but never reaches the fuel log.
    fuel.calls.clear();
    Drive(kBase + 91, 60, 60, 15, false);
    EXPECT_TRUE(fuel.calls.empty());
    EXPECT_GT(FileDays()[0].trips[0].tLast, kBase + 90);
}

TEST_F(DriveLogTest, NoSatellitesLoadsWithoutOpeningASlot) {
    // The previous run's last trip of today is slot 2.
    WriteDays({Day(2026, 3, 10, 2)});
    SetTime(kBase);
    Update(kBase, 0, 0, lat);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(days[0].wTripCount, 2);
    // The trip screen closes before any fix: the zero trip must not overwrite slot 2.
    log.SaveDriveInfo();
    const std::vector<DRIVE_DAY> file = FileDays();
    ASSERT_EQ(file.size(), 1u);
    EXPECT_EQ(file[0].wTripCount, 2);
    EXPECT_EQ(file[0].trips[1].dwDistance, 2000u);
}

// Before the receiver has a fix the live record carries the device clock's date: a table
// read then, with a slot opened on that day, is dropped unwritten at the first fix with
// satellites, and the trip is opened again under the date of the fix.
TEST_F(DriveLogTest, TheFirstFixDropsATableReadUnderTheDeviceClocksDate) {
    WriteDays({Day(2026, 3, 9, 2)});
    const int64_t device = platform::ToEpochSeconds({2026, 3, 9, 23, 59, 0});
    Update(device, 1, 0, lat);  // searching: one satellite, the device clock's date
    ASSERT_EQ(count, 1);
    EXPECT_EQ(days[0].wTripCount, 3);  // a slot opened on the 9th, in memory only
    const int64_t first = platform::ToEpochSeconds({2026, 3, 10, 0, 1, 0});
    Update(first, 8, 60, lat += 15);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(days, nullptr);
    Drive(first + 1, 29);  // saved at 00:01:30
    const std::vector<DRIVE_DAY> file = FileDays();
    ASSERT_EQ(file.size(), 2u);
    EXPECT_EQ(file[0].wDay, 9);
    EXPECT_EQ(file[0].wTripCount, 2);  // no empty trip left on the 9th
    EXPECT_EQ(file[1].wDay, 10);
    EXPECT_EQ(file[1].wTripCount, 1);
    EXPECT_GT(file[1].trips[0].dwDistance, 0u);
}

TEST_F(DriveLogTest, TheExitSaveKeepsTheTail) {
    const int64_t t = Drive(kBase + 1, 29);  // last save at 10:00:30
    lat += 15;
    Update(t + 1, 8, 40, lat);
    Update(t + 20, 8, 0, lat);  // standing for a while
    const uint32_t pending = log.PendingFuelMetres();
    ASSERT_GT(pending, 0u);
    fuel.calls.clear();
    log.SaveOnExit();
    EXPECT_EQ(fuel.calls, std::vector<uint32_t>{pending});
    const std::vector<DRIVE_DAY> file = FileDays();
    ASSERT_EQ(file.size(), 1u);
    EXPECT_EQ(file[0].trips[0].tLast, t + 20);
    EXPECT_EQ(file[0].trips[0].dwDistance, info.trip.dwDistance);
    EXPECT_EQ(file[0].trips[0].nSecondsWithFix, 49);
}

TEST_F(DriveLogTest, ATripAcrossMidnightKeepsItsTailInItsOwnDay) {
    const int64_t midnight = platform::ToEpochSeconds({2026, 3, 11, 0, 0, 0});
    // Driving through midnight: the save at 00:00:00 finds a new date.
    int64_t t = Drive(midnight - 40, 40);
    std::vector<DRIVE_DAY> file = FileDays();
    ASSERT_EQ(file.size(), 1u);
    EXPECT_EQ(file[0].wDay, 10);
    EXPECT_EQ(file[0].trips[0].tLast, midnight);
    EXPECT_EQ(info.trip.tStart, 0);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(days[1].wDay, 11);

    // A trip that ends with a stop of more than 300 s across midnight.
    const int64_t late = platform::ToEpochSeconds({2026, 3, 11, 23, 59, 35});
    t = Drive(late, 20);  // 23:59:35 to 23:59:55: no save on the way
    const DRIVE_TRIP tail = info.trip;
    Update(t + 600, 8, 60, lat + 15);
    file = FileDays();
    ASSERT_EQ(file.size(), 2u);
    EXPECT_EQ(file[1].wDay, 11);
    EXPECT_EQ(file[1].wTripCount, 1);
    EXPECT_EQ(file[1].trips[0].tLast, tail.tLast);
    EXPECT_EQ(file[1].trips[0].dwDistance, tail.dwDistance);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(days[2].wDay, 12);
    EXPECT_EQ(days[2].wTripCount, 1);
}

}  // namespace

// ---- Deletions of the trip-record screens ----------------------------------------------------

TEST_F(DriveLogTest, DeletionsAreWrittenAtOnceAndSurviveARestart) {
    // The newest day is not today: a later save would reload the file, so only a write
    // at the deletion keeps it.
    SetTime(kBase);
    WriteDays({Day(2026, 3, 7, 2), Day(2026, 3, 8, 3), Day(2026, 3, 9, 1)});
    log.EnsureTable();
    ASSERT_EQ(count, 3);
    bool written = false;
    EXPECT_EQ(log.DeleteDay(log.RefOfDay(0), &written), DRIVE_DELETED_DAY);
    EXPECT_TRUE(written);
    EXPECT_EQ(log.DeleteTrip(log.RefOfDay(0), 0, &written), DRIVE_DELETED_TRIP);  // 3-8's first trip
    log.SaveDriveInfo();                                                           // another day: reloads
    const std::vector<DRIVE_DAY> file = FileDays();
    ASSERT_EQ(file.size(), 2u);
    EXPECT_EQ(file[0].wDay, 8);
    EXPECT_EQ(file[0].wTripCount, 2);
    EXPECT_EQ(file[0].trips[0].dwDistance, 2000u);
    EXPECT_EQ(file[0].trips[1].dwDistance, 3000u);
    EXPECT_EQ(file[0].trips[2].dwDistance, 3000u);  // the vacated slot keeps its bytes
    EXPECT_EQ(file[1].wDay, 9);

    // A day's only trip deletes the day; a reference to a day that is gone deletes nothing.
    const DriveDayRef ninth = log.RefOfDay(1);
    ASSERT_EQ(ninth.wDay, 9);
    EXPECT_EQ(log.DeleteTrip(ninth, 0), DRIVE_DELETED_DAY);
    EXPECT_EQ(log.DeleteTrip(ninth, 0), DRIVE_DELETED_NOTHING);
    EXPECT_EQ(log.DeleteDay(ninth), DRIVE_DELETED_NOTHING);
    const std::vector<DRIVE_DAY> after = FileDays();  // 3-8 and today's day the save opened
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].wDay, 8);
    EXPECT_EQ(after[1].wDay, 10);
}

TEST_F(DriveLogTest, AReferenceFollowsItsDateAcrossAReload) {
    SetTime(kBase);
    WriteDays({Day(2026, 3, 8, 1), Day(2026, 3, 9, 2)});
    log.EnsureTable();
    DriveDayRef ref = log.RefOfDay(1);
    WriteDays({Day(2026, 3, 9, 2)});  // the GPS thread reads another table meanwhile
    log.LoadDriveInfo(true);
    DRIVE_DAY copy;
    ASSERT_TRUE(log.CopyDay(ref, copy));
    EXPECT_EQ(ref.index, 0);
    EXPECT_EQ(copy.wDay, 9);
    EXPECT_EQ(log.DeleteTrip(ref, 1), DRIVE_DELETED_TRIP);
    EXPECT_EQ(FileDays()[0].wTripCount, 1);
}

TEST_F(DriveLogTest, DeletingTheCurrentTripNeverOverwritesTheTripBeforeIt) {
    SetTime(kBase);
    WriteDays({Day(2026, 3, 9, 1), Day(2026, 3, 10, 2)});
    log.LoadDriveInfo(true);  // today's third slot for the current trip
    info.trip.dwDistance = 777;
    info.trip.tStart = kBase;
    log.SaveDriveInfo();
    ASSERT_EQ(days[1].wTripCount, 3);

    // The driver deletes the trip under way: trip 2 stays, the current trip starts afresh
    // in a new third slot.
    EXPECT_EQ(log.DeleteTrip(log.RefOfDay(1), 2), DRIVE_DELETED_TRIP);
    EXPECT_EQ(info.trip.dwDistance, 0u);
    info.trip.dwDistance = 55;
    log.SaveDriveInfo();
    std::vector<DRIVE_DAY> file = FileDays();
    ASSERT_EQ(file.size(), 2u);
    EXPECT_EQ(file[1].wTripCount, 3);
    EXPECT_EQ(file[1].trips[1].dwDistance, 2000u);
    EXPECT_EQ(file[1].trips[2].dwDistance, 55u);

    // An earlier trip of today: the current one moves down with its slot.
    EXPECT_EQ(log.DeleteTrip(log.RefOfDay(1), 0), DRIVE_DELETED_TRIP);
    info.trip.dwDistance = 66;
    log.SaveDriveInfo();
    file = FileDays();
    EXPECT_EQ(file[1].wTripCount, 2);
    EXPECT_EQ(file[1].trips[0].dwDistance, 2000u);
    EXPECT_EQ(file[1].trips[1].dwDistance, 66u);

    // Today's whole day: today starts again with the current trip alone.
    EXPECT_EQ(log.DeleteDay(log.RefOfDay(1)), DRIVE_DELETED_DAY);
    info.trip.dwDistance = 9;
    log.SaveDriveInfo();
    file = FileDays();
    ASSERT_EQ(file.size(), 2u);
    EXPECT_EQ(file[0].wDay, 9);
    EXPECT_EQ(file[0].trips[0].dwDistance, 1000u);
    EXPECT_EQ(file[1].wDay, 10);
    EXPECT_EQ(file[1].wTripCount, 1);
    EXPECT_EQ(file[1].trips[0].dwDistance, 9u);
}

TEST_F(DriveLogTest, AFailedDeletionWriteIsReported) {
    SetTime(kBase);
    WriteDays({Day(2026, 3, 8, 1), Day(2026, 3, 9, 2)});
    log.EnsureTable();
    // The file's place is taken by a folder: nothing can be written there.
    std::remove(FilePath().c_str());
    ASSERT_TRUE(platform::fs::CreateDirectory(platform::fs::ProgramFolder() + u"driveinfo.bin"));
    bool written = true;
    EXPECT_EQ(log.DeleteDay(log.RefOfDay(0), &written), DRIVE_DELETED_DAY);
    EXPECT_FALSE(written);
    EXPECT_EQ(count, 1);
}
