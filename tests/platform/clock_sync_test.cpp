/*
 * Checks wrap-around tick differences, calendar conversion, the system and fake clocks, and the
 * semaphore, event, thread and lock types. The fake clock starts at a given tick and moves by
 * exactly the spans it is told, so its results are exact, while tests on the system clock allow a
 * margin. Conversions to and from epoch seconds ignore the host's zone, which shows only in the
 * system clock's Now.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include "platform/base/clock.h"
#include "platform/base/sync.h"

TEST(Clock, TickElapsedAcrossTheWrap) {
    // Unsigned subtraction gives the right span over the wrap: 0x1000 up to zero and 0x2000 after
    // it make 0x3000.
    EXPECT_EQ(platform::TickElapsed(0x00002000u, 0xFFFFF000u), 0x3000u);
    platform::FakeClock clock(0xFFFFFFF0u);
    uint32_t start = clock.Tick();
    clock.Advance(0x20);
    EXPECT_EQ(clock.Tick(), 0x10u);
    EXPECT_EQ(platform::TickElapsed(clock.Tick(), start), 0x20u);
}

TEST(Clock, CalendarArithmetic) {
    struct Case {
        int y, m, d;
        // 2000 is a leap year because 400 divides it, and 1900 is not. 1899-01-01 is a real date
        // but lies below the accepted range.
        bool valid;
    } cases[] = {{2024, 2, 29, true}, {2023, 2, 29, false}, {2000, 2, 29, true}, {1900, 2, 29, false},
                 {2024, 4, 31, false}, {2024, 13, 1, false}, {2024, 12, 31, true}, {1899, 1, 1, false}};
    for (const Case& c : cases) EXPECT_EQ(platform::IsValidDate(c.y, c.m, c.d), c.valid) << c.y << "-" << c.m << "-" << c.d;

    // Day 0 is 1970-01-01, so negative numbers are earlier dates. 59 is 1970-03-01, and 10956 is
    // 1999-12-31.
    for (int64_t days : {-1000000LL, -1LL, 0LL, 59LL, 10956LL, 20000LL, 3000000LL}) {
        int y, m, d;
        platform::CivilFromDays(days, y, m, d);
        EXPECT_EQ(platform::DaysFromCivil(y, m, d), days);
    }
    // 20:00 plus 8 hours carries through day, month and year to 04:00 on 1 January 2025.
    platform::LocalTime t = platform::FromEpochSeconds(platform::ToEpochSeconds({2024, 12, 31, 20, 0, 0, 0, 0}) + 8 * 3600);
    EXPECT_EQ(t.year, 2025);
    EXPECT_EQ(t.month, 1);
    EXPECT_EQ(t.day, 1);
    EXPECT_EQ(t.hour, 4);
    EXPECT_EQ(t.dayOfWeek, 3);  // 2025-01-01 was a Wednesday
}

// The device clock is the local time of the zone the host is set to (the TZ runs set it);
// the calendar arithmetic never depends on the zone: 0 s is 1970-01-01 00:00:00 anywhere.
TEST(Clock, OnlyTheDeviceClockFollowsTheZone) {
    const platform::LocalTime epoch = platform::FromEpochSeconds(0);
    EXPECT_EQ(epoch.year, 1970);
    EXPECT_EQ(epoch.day, 1);
    EXPECT_EQ(epoch.hour, 0);
    // 20802 days of 86400 seconds, plus 8 hours.
    EXPECT_EQ(platform::ToEpochSeconds({2026, 12, 15, 8, 0, 0, 0, 0}), 1797321600);

    const char* zone = std::getenv("TZ");
    if (!zone) GTEST_SKIP() << "no TZ set: the host's own zone is not known here";
    // Read before the device clock, so a second ticking over in between can only make the offset
    // larger. That is why near() allows 2 seconds above the expected value and none below.
    const time_t before = time(nullptr);
    const platform::LocalTime shown = platform::SystemClock().Now();
    tm utc{};
    gmtime_r(&before, &utc);
    // Both times are converted as if they were UTC, so their difference is the zone's offset:
    // 08:00 shown against 00:00 UTC gives 28800.
    const int64_t offset = platform::ToEpochSeconds(shown) -
                           platform::ToEpochSeconds({utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour,
                                                     utc.tm_min, utc.tm_sec, 0, 0});
    const std::string name = zone;
    auto near = [&](int64_t expected) { return offset >= expected && offset <= expected + 2; };
    if (name == "UTC") {
        EXPECT_TRUE(near(0)) << offset;
    } else if (name == "Asia/Shanghai") {
        EXPECT_TRUE(near(8 * 3600)) << offset;
    } else if (name == "America/New_York") {
        // Either offset passes, since daylight saving depends on the day of the run.
        EXPECT_TRUE(near(-5 * 3600) || near(-4 * 3600)) << offset;
    }
}

TEST(Clock, FakeClockMovesOnlyWhenTold) {
    platform::FakeClock clock(100);
    clock.SetNow({2026, 12, 15, 23, 59, 59, 500, 0});
    // Sleep moves both the tick, 100 to 700, and the calendar: 23:59:59.500 plus 600 ms is
    // 00:00:00.100 the next day.
    clock.Sleep(600);
    EXPECT_EQ(clock.Tick(), 700u);
    platform::LocalTime now = clock.Now();
    EXPECT_EQ(now.day, 16);
    EXPECT_EQ(now.hour, 0);
    EXPECT_EQ(now.second, 0);
    EXPECT_EQ(now.millisecond, 100);
}

TEST(Clock, SleepUnlessEndsWhenWokenAndFakeTimeTakesTheWholeSpan) {
    // The system clock's sleep ends at the wake-up, long before its span; the event is taken.
    platform::Event wake;
    platform::IClock& system = platform::SystemClock();
    const uint32_t start = system.Tick();
    // The event may be set before or after the sleep begins. Both must end it, because a set event
    // stays set until a wait takes it.
    std::thread setter([&] { wake.Set(); });
    system.SleepUnless(60000, wake);
    setter.join();
    // Half the span leaves a slow machine ample room and still proves an early wake-up.
    EXPECT_LT(platform::TickElapsed(system.Tick(), start), 30000u);
    EXPECT_FALSE(wake.IsSet());

    // A fake clock moves by the whole span, woken or not.
    platform::FakeClock fake(100);
    wake.Set();
    fake.SleepUnless(40, wake);
    EXPECT_EQ(fake.Tick(), 140u);
}

TEST(Sync, SemaphoreEnforcesItsMaximum) {
    platform::Semaphore sem(2, 2);
    long previous = -1;
    // A third count would pass the maximum of 2, so the release is refused whole, yet the previous
    // count is still reported.
    EXPECT_FALSE(sem.Release(1, &previous));
    EXPECT_EQ(previous, 2);
    EXPECT_TRUE(sem.Wait(0));
    EXPECT_TRUE(sem.Wait(0));
    // The two waits took both counts, so this one runs into its timeout.
    EXPECT_FALSE(sem.Wait(10));
    EXPECT_TRUE(sem.Release(2));
    EXPECT_EQ(sem.Count(), 2);
}

TEST(Sync, AutoResetEventReleasesOneWait) {
    // The first argument chooses manual reset and the second the starting state. A manual event
    // lets wait after wait through.
    platform::Event ev(false, false);
    EXPECT_FALSE(ev.Wait(5));
    ev.Set();
    EXPECT_TRUE(ev.Wait(0));
    EXPECT_FALSE(ev.Wait(0));
    platform::Event manual(true, true);
    EXPECT_TRUE(manual.Wait(0));
    EXPECT_TRUE(manual.Wait(0));
}

TEST(Sync, ThreadIsJoinedAndGivesItsResult) {
    platform::Thread t;
    // This gate holds the thread in its body, so the second Start and IsRunning are sure to meet a
    // running thread.
    platform::Event go(true, false);
    std::atomic<int> seen{0};
    ASSERT_TRUE(t.Start([&] {
        go.Wait();
        seen = 1;
        return 7;
    }));
    EXPECT_FALSE(t.Start([] { return 0; }));  // one thread at a time
    EXPECT_TRUE(t.IsRunning());
    go.Set();
    EXPECT_EQ(t.Join(), 7);
    EXPECT_EQ(seen.load(), 1);
    EXPECT_FALSE(t.IsRunning());

    platform::RecursiveMutex m;
    platform::RecursiveLock a(m);
    // The same thread takes the mutex twice; a plain mutex would hang or fail here.
    platform::RecursiveLock b(m);  // re-entrant
}
