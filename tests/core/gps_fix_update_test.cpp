/*
 * Drives CGpsFixUpdate with made-up receiver data and checks the GPS_INFO it fills, the calls it
 * makes on its host and the prompts it raises. A fake clock and a recording prompt sink make time
 * and sound observable. The updater remembers the previous speed and course, the last GPS time and
 * the tick of each prompt, so the order of fixes within a test matters. Time and trip are updated
 * first, then the fix must pass several gates before it reaches the matcher.
 */
#include "core/gps_fix_update.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "support/recording_prompts.h"

namespace {

// Counts the calls and keeps the arguments of the latest match, so a test can tell a fix that was
// held back from one that was passed on.
class FakeHost : public IGpsFixHost {
public:
    void UpdateDriveStats(const GPS_STATUS&, const GPS_FIX&, int) override { ++driveStats; }
    void MatchWarningPoints(int32_t lat, int32_t lon, int16_t course, uint16_t speed) override {
        ++matches;
        lastLat = lat;
        lastLon = lon;
        lastCourse = course;
        lastSpeed = speed;
    }
    void ClearLastShownLimit() override { ++limitCleared; }

    int driveStats = 0, matches = 0, limitCleared = 0;
    int32_t lastLat = 0, lastLon = 0;
    int16_t lastCourse = 0;
    uint16_t lastSpeed = 0;
};

class GpsFixUpdateTest : public ::testing::Test {
protected:
    GpsFixUpdateTest() : update(info, prompts, host, clock) {
        info.settings = kDefaultGpsSettings;
        // Equals the default fix time: 01:30 UTC on 15 December 2026 plus eight hours is 09:30.
        clock.SetNow({2026, 12, 15, 9, 30, 0, 0, 2});
    }

    // One fix: `sats` satellites, speed in km/h, course, UTC date and time texts.
    void Fix(uint16_t sats, double speed, double course = 0, const char* date = "151226",
             const char* time = "013000", double lat = 31.2, double lon = 121.5) {
        GPS_STATUS status{};
        status.wSatsUsed = sats;
        // Below 3 satellites the fix type drops to 1 as well. A test that needs few satellites
        // with a valid type has to fill the structures itself.
        status.wFixType = sats >= 3 ? 3 : 1;
        GPS_FIX fix{};
        // The structure is zeroed and one byte is held back, so the text stays terminated even
        // when it fills the field.
        std::strncpy(fix.szDate, date, sizeof fix.szDate - 1);
        std::strncpy(fix.szTime, time, sizeof fix.szTime - 1);
        fix.dSpeed = speed;
        fix.dCourse = course;
        fix.dLatitude = lat;
        fix.dLongitude = lon;
        fix.dAltitude = 12.7;
        update.Run(status, fix, 1, settings);
    }

    // Brings the plausibility state to (speed, course) so the next fix near it is accepted.
    void Settle(double speed, double course = 90) {
        Fix(8, speed, course);
        Fix(8, speed, course);
    }

    GPS_INFO info{};
    RecordingPrompts prompts;
    FakeHost host;
    // Tick 100000 is further from the initial stored ticks of 0 than the longest repeat interval,
    // 40000 ms, so a first prompt is not held back.
    platform::FakeClock clock{100000};
    GpsFixSettings settings;
    // Declared last because members are built in declaration order and the constructor takes the
    // four objects above it.
    CGpsFixUpdate update;
};

// Fractions are cut toward zero, not rounded: 55.9 km/h becomes 55, and longitude 151.209315 x
// 100000 = 15120931.5 becomes 15120931.
TEST_F(GpsFixUpdateTest, ConvertsTheFix) {
    Fix(8, 55.9, 181.6, "151226", "013000", -33.8688, 151.209315);
    EXPECT_EQ(info.wFixStatus, 8);
    EXPECT_EQ(info.wSpeed, 55);
    EXPECT_EQ(info.wCourse, 181);
    EXPECT_EQ(info.nLatitude, -3386880);
    EXPECT_EQ(info.nLongitude, 15120931);
    EXPECT_EQ(info.nAltitude, 12);
    EXPECT_EQ(host.driveStats, 1);
}

// Converting a double outside the target's range is undefined in C++, so the values must be
// limited before the cast.
TEST_F(GpsFixUpdateTest, OutsideValuesSaturate) {
    Fix(8, -5.0, std::nan(""), "151226", "013000", 1e30, -1e30);
    EXPECT_EQ(info.wSpeed, 0);
    EXPECT_EQ(info.wCourse, 0);  // a course that is no number
    EXPECT_EQ(info.nLatitude, INT32_MAX);
    EXPECT_EQ(info.nLongitude, INT32_MIN);
    Fix(8, 1e9, 400);
    EXPECT_EQ(info.wSpeed, 65535);
    EXPECT_EQ(host.matches, 0);  // above 300 km/h
}

// The compensation is added to the speed, and a sum from 0 to 4 counts as standing: 0 + 3 gives 0
// and the old course stays, while 7 + 3 gives 10 and takes the new one. 3 - 5 would be negative,
// so the measured 3 is kept and the course is taken.
TEST_F(GpsFixUpdateTest, CompensationAndStandstill) {
    struct Case {
        double speed;
        int comp;
        uint16_t sats;
        int expectedSpeed;
        bool courseTaken;
    } cases[] = {
        {0, 3, 8, 0, false}, {7, 3, 8, 10, true}, {3, -5, 8, 3, true}, {0, 12, 8, 12, true},
        {40, 0, 2, 0, false},  // fewer than 3 satellites: speed 0, standing
        {4, 0, 8, 0, false},   {5, 0, 8, 5, true},
    };
    for (const Case& c : cases) {
        // 77 marks a course left alone, since the fix itself brings 200.
        info.wCourse = 77;
        settings.nSpeedCompensation = c.comp;
        Fix(c.sats, c.speed, 200);
        EXPECT_EQ(info.wSpeed, c.expectedSpeed) << c.speed << " comp " << c.comp;
        EXPECT_EQ(info.wCourse, c.courseTaken ? 200 : 77) << c.speed << " comp " << c.comp;
    }
}

// The date text is day, month, year. Adding eight hours can roll over the day, month and year:
// 20:00 on 31 December 2024 becomes 04:00 on 1 January 2025. 28 February leads to the 29th in 2024
// but to 1 March in 2023, and fractions of a second are ignored.
TEST_F(GpsFixUpdateTest, LocalTimeIsUtcPlusEight) {
    struct Case {
        const char* date;
        const char* time;
        int y, mo, d, h, mi, s;
    } cases[] = {
        {"311224", "200000", 25, 1, 1, 4, 0, 0},    {"280224", "160000", 24, 2, 29, 0, 0, 0},
        {"280223", "160000", 23, 3, 1, 0, 0, 0},    {"300426", "173005", 26, 5, 1, 1, 30, 5},
        {"151226", "093015.250", 26, 12, 15, 17, 30, 15},
    };
    for (const Case& c : cases) {
        // One satellite is enough for the time to be taken from the fix.
        Fix(1, 0, 0, c.date, c.time);
        EXPECT_EQ((std::vector<int>{info.wYear, info.wMonth, info.wDay, info.wHour, info.wMinute, info.wSecond}),
                  (std::vector<int>{c.y, c.mo, c.d, c.h, c.mi, c.s}))
            << c.date << " " << c.time;
    }
}

// The fix carries a valid date, yet with no satellite the device clock wins. The stored year is
// the offset from 2000, so 2027 becomes 27.
TEST_F(GpsFixUpdateTest, DeviceClockWithoutSatellites) {
    clock.SetNow({2027, 3, 4, 5, 6, 7, 0, 4});
    Fix(0, 0, 0, "311224", "200000");
    EXPECT_EQ((std::vector<int>{info.wYear, info.wMonth, info.wDay, info.wHour, info.wMinute, info.wSecond}),
              (std::vector<int>{27, 3, 4, 5, 6, 7}));
}

TEST_F(GpsFixUpdateTest, UnusableDateOrTimeKeepsTheLocalTime) {
    // Never set: the device clock.
    Fix(3, 0, 0, "", "200000");
    EXPECT_EQ((std::vector<int>{info.wYear, info.wMonth, info.wDay, info.wHour}), (std::vector<int>{26, 12, 15, 9}));
    // Set from GPS, then sentences with an empty or impossible date: nothing moves.
    Fix(3, 0, 0, "311224", "200000");
    // Empty texts, day and month 0, day 32, month 13 and a letter in the year. The device clock
    // still says 09 on 15 December, so hour 4 shows that the last GPS time is kept instead.
    for (const char* date : {"", "", "000000", "320124", "311324", "29022a"}) {
        Fix(3, 0, 0, date, "200000");
        EXPECT_EQ((std::vector<int>{info.wYear, info.wMonth, info.wDay, info.wHour}), (std::vector<int>{25, 1, 1, 4}))
            << "date '" << date << "'";
    }
    Fix(3, 0, 0, "311224", "");
    Fix(3, 0, 0, "311224", "256000");
    EXPECT_EQ(info.wHour, 4);
    EXPECT_EQ(info.wMonth, 1);
}

// The chime comes at second 59 and announces the coming hour with prompt 181 + hour: 07:59:59 UTC
// is 15:59:59 local, so 181 + 16 = 197. Further fixes within the same second must not repeat it.
TEST_F(GpsFixUpdateTest, HourChimeOncePerHour) {
    for (int i = 0; i < 3; ++i) Fix(4, 0, 0, "151226", "075959");
    EXPECT_EQ(prompts.Take(), (std::vector<RecordedPrompt>{{RecordedPrompt::Once, 197, u"", 0, 0}}));
    Fix(4, 0, 0, "151226", "080000");
    Fix(4, 0, 0, "151226", "085959");
    EXPECT_EQ(prompts.Take(), (std::vector<RecordedPrompt>{{RecordedPrompt::Once, 198, u"", 0, 0}}));
    Fix(4, 0, 0, "151226", "150000");
    Fix(4, 0, 0, "151226", "155959");  // local 23:59:59: the coming hour is 0
    EXPECT_EQ(prompts.Take(), (std::vector<RecordedPrompt>{{RecordedPrompt::Once, 181, u"", 0, 0}}));
    Fix(0, 0, 0, "151226", "165959");  // no satellites: no chime
    EXPECT_TRUE(prompts.Take().empty());
}

TEST_F(GpsFixUpdateTest, GatesBeforeTheMatcher) {
    // Two satellites with a valid fix type: time and trip, no matcher.
    GPS_STATUS status{};
    status.wSatsUsed = 2;
    status.wFixType = 3;
    GPS_FIX fix{};
    std::strcpy(fix.szDate, "151226");
    std::strcpy(fix.szTime, "013000");
    fix.dSpeed = 50;
    update.Run(status, fix, 1, settings);
    EXPECT_EQ(info.wFixStatus, 3);
    EXPECT_EQ(info.wSpeed, 0);
    EXPECT_EQ(host.driveStats, 1);
    EXPECT_EQ(host.matches, 0);

    // Speed limits 10..300.
    Settle(12);
    int before = host.matches;
    // The fix at 9 is below the limit but becomes the reference, so 10 is a step of 1 and reaches
    // the matcher.
    Fix(8, 9, 90);
    EXPECT_EQ(host.matches, before);
    Fix(8, 10, 90);
    EXPECT_EQ(host.matches, before + 1);

    // Warnings off: the limit shown is forgotten and the warning cleared.
    info.wWarnActive = 1;
    settings.bWarningsOn = 0;
    Fix(8, 50, 90);
    // A count of exactly 1 also shows that the earlier rejections, for satellites and for low
    // speed, did not clear the limit.
    EXPECT_EQ(host.limitCleared, 1);
    EXPECT_EQ(info.wWarnActive, 0);
    EXPECT_EQ(host.matches, before + 1);
}

// A fix is compared with the one before it, and a rejected fix becomes the next reference too. The
// turn to 100 is rejected, then 126 is measured from 100 and rejected at 26 degrees, and the next
// fix at 126 passes because its course no longer changes.
TEST_F(GpsFixUpdateTest, PlausibilityAgainstThePreviousFix) {
    Fix(8, 35, 0);  // first fix compared with 0/0: 35 km/h is only stored
    EXPECT_EQ(host.matches, 0);
    Fix(8, 35, 350);
    EXPECT_EQ(host.matches, 1);  // 350 degrees from 0: the same small turn across north
    Fix(8, 35, 10);              // 340 degrees: passes
    EXPECT_EQ(host.matches, 2);
    EXPECT_EQ(host.lastCourse, 10);
    Fix(8, 35, 100);
    Fix(8, 35, 126);  // 26 degrees: rejected
    Fix(8, 65, 126);  // +30 km/h: passes
    Fix(8, 96, 126);  // +31: rejected
    EXPECT_EQ(host.matches, 3);
    EXPECT_EQ(host.lastSpeed, 65);
    EXPECT_EQ(host.lastLat, 3120000);
}

// The red-light type 5 warns above 60 x 1.2 = 72 with a fixed prompt, at most every 15 seconds.
// Type 30 warns above 100 x 1.1 = 110 with spoken text, at most every 30 seconds. Voice mode 1
// shortens the text.
TEST_F(GpsFixUpdateTest, PointOverspeed) {
    info.wWarnActive = 1;
    info.wWarnType = 5;
    info.wWarnLimit = 60;
    Settle(72);
    EXPECT_TRUE(prompts.Take().empty());
    Fix(8, 73, 90);
    EXPECT_EQ(prompts.Take(), (std::vector<RecordedPrompt>{{RecordedPrompt::Once, 208, u"", 1, 0}}));
    clock.Advance(14999);
    Fix(8, 73, 90);
    EXPECT_TRUE(prompts.Take().empty());
    clock.Advance(1);
    Fix(8, 73, 90);
    EXPECT_EQ(prompts.Take().size(), 1u);

    info.wWarnType = 30;
    info.wWarnLimit = 100;
    clock.Advance(30000);
    Settle(110);
    EXPECT_TRUE(prompts.Take().empty());
    Fix(8, 111, 90);
    // The speed 111 is read as 1百, 10, 1, which gives the digits 1百101.
    EXPECT_EQ(prompts.Take(),
              (std::vector<RecordedPrompt>{{RecordedPrompt::Text, 0, u"您已超速限速100公里车速1百101公里", 0, 0}}));
    clock.Advance(29999);
    Fix(8, 111, 90);
    EXPECT_TRUE(prompts.Take().empty());
    clock.Advance(1);
    info.settings.wVoiceMode = 1;
    Fix(8, 111, 90);
    EXPECT_EQ(prompts.Take(), (std::vector<RecordedPrompt>{{RecordedPrompt::Text, 0, u"已超速已超速", 0, 0}}));
}

TEST_F(GpsFixUpdateTest, NoOverspeedPromptSoonAfterStart) {
    // 12000 ms after the stored 0 is still inside the 15000 ms interval.
    clock.SetTick(12000);  // the stored ticks start at 0
    info.wWarnActive = 1;
    info.wWarnType = 5;
    info.wWarnLimit = 60;
    Settle(80);
    EXPECT_TRUE(prompts.Take().empty());
    // Across the tick wrap: stored 0xFFFFF000, now 0x2000 is 12288 ms later.
    clock.SetTick(0xFFFFF000u);
    Fix(8, 80, 90);
    EXPECT_EQ(prompts.Take().size(), 1u);
    // The unsigned subtraction wraps to 0x3000, which is below 15000, so the prompt stays silent.
    // Comparing the two ticks directly would take the new one for the earlier.
    clock.SetTick(0x00002000u);
    Fix(8, 80, 90);
    EXPECT_TRUE(prompts.Take().empty());
}

TEST_F(GpsFixUpdateTest, ThresholdsTruncateTheProduct) {
    // limit x 1.2 for the red-light family, x 1.1 otherwise: the first speed that warns.
    struct Case {
        uint16_t type, limit;
        int firstWarning;
    } cases[] = {{5, 30, 37}, {5, 50, 61}, {5, 100, 121}, {5, 120, 145}, {13, 50, 56},
                 {13, 90, 100}, {13, 100, 111}, {13, 110, 122}, {30, 120, 133}};
    for (const Case& c : cases) {
        // A minute is longer than the repeat intervals, so one case's prompt cannot silence the
        // next.
        clock.Advance(60000);
        info.wWarnActive = 1;
        info.wWarnType = c.type;
        info.wWarnLimit = c.limit;
        // One below the threshold must stay silent: type 13 with limit 50 gives 55, so 55 is quiet
        // and 56 warns.
        Settle(c.firstWarning - 1);
        EXPECT_TRUE(prompts.Take().empty()) << c.type << "/" << c.limit;
        Fix(8, c.firstWarning, 90);
        EXPECT_EQ(prompts.Take().size(), 1u) << c.type << "/" << c.limit;
    }
}

TEST_F(GpsFixUpdateTest, SectionZoneOverspeed) {
    clock.Advance(60000);
    // An odd code means inside a zone, and half of it, rounded down, is the zone type: 99 gives
    // 49. The zone warns above 60 x 1.1 = 66 and repeats after 40 seconds.
    info.wSectionCode = 99;  // zone type 49: 60 km/h
    Settle(66);
    EXPECT_TRUE(prompts.Take().empty());
    Fix(8, 67, 90);
    EXPECT_EQ(prompts.Take(),
              (std::vector<RecordedPrompt>{{RecordedPrompt::Text, 0, u"您已超速限速60公里车速607公里", 0, 0}}));
    clock.Advance(39999);
    Fix(8, 67, 90);
    EXPECT_TRUE(prompts.Take().empty());
    clock.Advance(1);
    Fix(8, 67, 90);
    EXPECT_EQ(prompts.Take().size(), 1u);

    // A point warning with a limit above 20 takes precedence; a limit of 20 does not.
    clock.Advance(60000);
    info.wWarnActive = 1;
    info.wWarnType = 30;
    info.wWarnLimit = 20;
    Fix(8, 67, 90);
    EXPECT_EQ(prompts.Take().size(), 1u);  // the section check ran
    // Limit 80: 67 km/h is within the point's limit, and the zone's 60 is not checked.
    clock.Advance(60000);
    info.wWarnLimit = 80;
    Fix(8, 67, 90);
    EXPECT_TRUE(prompts.Take().empty());

    info.wWarnActive = 0;
    clock.Advance(60000);
    info.wSectionCode = 98;  // even: outside a zone
    // Both speeds are over the 66 of the earlier zone, so silence here comes from the even code.
    Fix(8, 90, 90);
    Fix(8, 100, 90);
    info.wSectionCode = 91;  // zone type 45: no stated limit, never warns
    Fix(8, 100, 90);
    EXPECT_TRUE(prompts.Take().empty());
}

TEST_F(GpsFixUpdateTest, MaximumSpeedAlarm) {
    clock.Advance(60000);
    settings.nMaxSpeedAlarm = 150;
    Settle(150);
    EXPECT_TRUE(prompts.Take().empty());
    info.wWarnActive = 1;
    info.wWarnType = 5;
    info.wWarnLimit = 120;
    // 151 is above the alarm speed of 150 and above 120 x 1.2 = 144. The point prompt comes first,
    // and the fourth field, 1 or 0, tells the two apart.
    Fix(8, 151, 90);  // a point prompt and the maximum-speed prompt in one fix
    EXPECT_EQ(prompts.Take(), (std::vector<RecordedPrompt>{{RecordedPrompt::Once, 208, u"", 1, 0},
                                                           {RecordedPrompt::Once, 208, u"", 0, 0}}));
    // With the point warning off, only the alarm's own 30-second interval is measured.
    info.wWarnActive = 0;
    clock.Advance(29999);
    Fix(8, 151, 90);
    EXPECT_TRUE(prompts.Take().empty());
    clock.Advance(1);
    Fix(8, 151, 90);
    EXPECT_EQ(prompts.Take(), (std::vector<RecordedPrompt>{{RecordedPrompt::Once, 208, u"", 0, 0}}));
}

}  // namespace
