// An hour's drive fed as fast as the engine takes it: each epoch is sent once the previous
// one has been reported and its prompts spoken, and the clock moves one second an epoch.
// Every camera and section zone on the way is heard, the hour is chimed once, the heap and
// the resident memory stay flat, and the trip log holds the hour.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/drive_log.h"
#include "drive_rig.h"
#include "road_plan.h"

// Under AddressSanitizer freed blocks wait in a quarantine of up to 256 MiB before they are
// used again, and the process's resident memory grows with it: here blocks are reused at
// once, so that what stays resident is the engine's own (the other drives keep the
// quarantine and its checks of freed memory).
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=0:thread_local_quarantine_size_kb=0"; }

namespace {

constexpr int kSegments = 20;           // 3 km each: 60 km at 60 km/h
constexpr int kSectionEvery = 4;        // every fourth segment holds a section zone
constexpr size_t kWarmUpEpochs = 600;   // ten minutes before the heap is first measured
constexpr size_t kFirstMinute = 60;     // the resident memory is measured from here on
constexpr size_t kResidentSlackKib = 1024;

DrivePlan HourDrive() {
    RoadPlan road;
    for (int k = 0; k < kSegments; ++k) {
        const double s = 3000.0 * k;
        road.Point(s + 1000, 16);
        if (k % kSectionEvery == 1) {
            road.Point(s + 2000, 50);
            road.Point(s + 2600, 131);
        }
    }
    road.Waypoint(0, 60);
    road.Waypoint(3000.0 * kSegments, 0, 1);
    DrivePlan plan;
    plan.points = road.Points();
    plan.route = road.Route();
    plan.start = "2026-12-15T07:30:00Z";
    return plan;
}

}  // namespace

TEST(EngineSoak, AnHourAsFastAsTheEngineTakesIt) {
    StepClock clock;
    DriveRig rig(HourDrive());
    ASSERT_EQ(rig.Error(), "");
    ASSERT_TRUE(rig.Start(clock)) << rig.Error();
    const size_t epochs = rig.Epochs().size();
    ASSERT_GE(epochs, 3600u);

    size_t heapAfterWarmUp = 0, heapMost = 0, residentAfterFirstMinute = 0, residentMost = 0;
    for (size_t i = 0; i < epochs; ++i) {
        if (i > 0) clock.Advance(1000);
        rig.SendEpoch(i);
        ASSERT_TRUE(rig.WaitForFixes(static_cast<int>(i + 1), 5000)) << "epoch " << i;
        ASSERT_TRUE(rig.WaitQuiet(5000)) << "epoch " << i;
        if (i == kWarmUpEpochs) heapAfterWarmUp = HeapInUse();
        if (i > kWarmUpEpochs && i % 100 == 0) heapMost = std::max(heapMost, HeapInUse());
        if (i == kFirstMinute) residentAfterFirstMinute = ResidentKib();
        if (i > kFirstMinute && i % 100 == 0) residentMost = std::max(residentMost, ResidentKib());
    }
    const std::string heard = rig.FinishHearing();

    EXPECT_EQ(CountOf(heard, "有测速照相限速60公里"), size_t{kSegments});
    EXPECT_EQ(CountOf(heard, "first车速60公里"), size_t{kSegments});
    EXPECT_EQ(CountOf(heard, "first已通过"), size_t{kSegments});
    const size_t zones = (kSegments + kSectionEvery - 2) / kSectionEvery;
    EXPECT_EQ(CountOf(heard, "进入区间测速路段限速70公里"), zones);
    EXPECT_EQ(CountOf(heard, "您已离开区间测速路段"), zones);
    EXPECT_EQ(CountOf(heard, "现在时间下午4点整"), 1u);
    EXPECT_EQ(heard.find('?'), std::string::npos);
    // Flat: what the engine holds after fifty more minutes is what it held after ten.
    EXPECT_LT(heapMost, heapAfterWarmUp + (64u << 10)) << heapAfterWarmUp << " then " << heapMost;
    // And what the process keeps resident after the first minute stays within 1 MiB of it.
    ASSERT_GT(residentAfterFirstMinute, 0u);
    EXPECT_LE(residentMost, residentAfterFirstMinute + kResidentSlackKib)
        << residentAfterFirstMinute << " KiB then " << residentMost << " KiB";
    RecordProperty("resident_kib_first_minute", static_cast<int>(residentAfterFirstMinute));
    RecordProperty("resident_kib_most", static_cast<int>(residentMost));
    EXPECT_TRUE(rig.Notices().empty());

    // The trip log holds the hour as one trip of 60 km at 60 km/h, a little less in fact: each
    // one-second step of about 16.7 m counts in whole metres.
    rig.Stop();
    const std::string log = rig.Device().ReadFile("vkr/driveinfo.bin");
    ASSERT_EQ(log.size(), 2 + kDriveDaySize);
    const DRIVE_DAY day = ReadDriveDay(reinterpret_cast<const uint8_t*>(log.data()) + 2);
    ASSERT_EQ(day.wTripCount, 1);
    EXPECT_GT(day.trips[0].dwDistance, 57000u);
    EXPECT_LE(day.trips[0].dwDistance, 60000u);
    EXPECT_EQ(day.trips[0].wMaxSpeed, 60);
    EXPECT_GE(day.trips[0].wAvgSpeed, 57);
}
