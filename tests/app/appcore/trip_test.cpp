/*
 * Drives a real central object through a short simulated trip and checks what is left on disk once
 * it is destroyed. The fixture writes the skin first, then a test may seed a fuel log, build the
 * core on a fake clock and feed it one fix per second. Files are read back only after the core's
 * scope closes, because its destructor does the last save.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "app/appcore/app_core.h"
#include "core/byte_order.h"
#include "platform/audio/audio_capture.h"
#include "platform/base/fs.h"
#include "support/skin_fixture.h"
#include "support/temp_device.h"

namespace {

class AppCoreTripTest : public ::testing::Test {
protected:
    // A fuel log with one open refuelling and an average, so that distance counts on it.
    void WriteFuelLog() {
        // Room for the header and two records: the open refuelling goes first and the older closed
        // one after it, so the test later reads the open one right behind the header.
        std::vector<uint8_t> bytes(kOilHeaderSize + 2 * kOilRecordSize);
        OilFileHeader h = MakeOilHeader(kOilNewLogDate);
        h.fKm = 500;
        h.fLitres = 40;
        h.fAverage = 8;
        WriteOilHeader(bytes.data(), h);
        OilRecord open{};
        open.dwDate = PackOilDate(2026, 3, 9, 8, 0);
        open.fLitres = 40;
        OilRecord closed = open;
        closed.dwDate = PackOilDate(2026, 3, 1, 8, 0);
        closed.fKmSince = 500;
        closed.fLitresUsed = 40;
        closed.dwClosed = 1;
        WriteOilRecord(bytes.data() + kOilHeaderSize, open);
        WriteOilRecord(bytes.data() + kOilHeaderSize + kOilRecordSize, closed);
        ASSERT_TRUE(platform::fs::WriteFileAtomic(dev.ProgramFile("oilinfo.bin"), bytes.data(), bytes.size()));
    }

    // A live fix at 10:00:ss local time (02:00:ss UTC), moving north at 50 km/h.
    static void Fix(CAppCore& core, int second, double latitude) {
        GPS_STATUS status{};
        status.wSatsUsed = 7;
        status.wFixType = 3;
        GPS_FIX fix{};
        std::snprintf(fix.szDate, sizeof fix.szDate, "100326");
        std::snprintf(fix.szTime, sizeof fix.szTime, "0200%02d", second);
        fix.dSpeed = 50;
        fix.dLatitude = latitude;
        fix.dLongitude = 116.4;
        core.OnGpsFix(status, fix, 1);
    }

    AppCoreTripTest() { WriteCoreSkin(dev); }

    TempDevice dev;
    platform::CaptureAudio audio;
    platform::FakeClock clock{1000};
};

TEST_F(AppCoreTripTest, FixesBuildTheTripAndTheExitSaveKeepsItAndTheFuelDistance) {
    WriteFuelLog();
    DRIVE_TRIP trip{};
    {
        CAppCore core(clock);
        // The flag must be set before the join, which waits for the thread to end.
        core.m_bStopVoiceThread = 1;  // its sleeps would move the fake clock
        core.m_hVoiceThread.Join();
        double lat = 39.9;
        for (int s = 20; s <= 45; ++s) {  // saved at :30, fuel handed over at :34
            clock.Advance(1000);
            // At 50 km/h a second covers about 13.9 m, which is 0.000125 degrees of latitude, so
            // position and reported speed agree. The 26 fixes make 25 steps, about 347 m.
            Fix(core, s, lat += 0.000125);
        }
        platform::RecursiveLock lock(core.m_driveLock);
        // Copied out under the lock, since the core is gone when the files are compared.
        trip = core.GetGpsInfo()->trip;
        ASSERT_EQ(core.m_nDriveDays, 1);
        EXPECT_EQ(core.m_pDriveDays[0].wTripCount, 1);
    }
    EXPECT_GT(trip.dwDistance, 300u);
    EXPECT_EQ(trip.wMaxSpeed, 50);
    EXPECT_EQ(trip.tLast, platform::ToEpochSeconds({2026, 3, 10, 10, 0, 45}));

    std::optional<std::vector<uint8_t>> drive = platform::fs::ReadFile(dev.ProgramFile("driveinfo.bin"));
    ASSERT_TRUE(drive);
    // Two bytes precede the day records, and this size leaves room for exactly one day.
    ASSERT_EQ(drive->size(), 2 + kDriveDaySize);
    const DRIVE_DAY day = ReadDriveDay(drive->data() + 2);
    EXPECT_EQ(day.wDay, 10);
    // A file left from the save at :30 would hold an earlier time, so a match with :45 proves the
    // exit save.
    EXPECT_EQ(day.trips[0].tLast, trip.tLast);
    EXPECT_EQ(day.trips[0].dwDistance, trip.dwDistance);

    // Every metre reached the open refuelling, taken 10 % longer.
    std::optional<std::vector<uint8_t>> fuel = platform::fs::ReadFile(dev.ProgramFile("oilinfo.bin"));
    ASSERT_TRUE(fuel);
    const OilRecord open = ReadOilRecord(fuel->data() + kOilHeaderSize);
    // Metres become kilometres here: 347 m gives about 0.382 km.
    EXPECT_NEAR(open.fKmSince, trip.dwDistance * 1.1 / 1000, 0.01);
    EXPECT_EQ(open.dwLastUpdate, PackOilDate(2026, 3, 10, 10, 0));
}

TEST_F(AppCoreTripTest, WithoutAnyFixTheExitWritesNothing) {
    { CAppCore core(clock); }
    EXPECT_FALSE(platform::fs::Exists(platform::fs::ProgramFolder() + u"driveinfo.bin"));
    EXPECT_FALSE(platform::fs::Exists(platform::fs::ProgramFolder() + u"oilinfo.bin"));
}

}  // namespace
