// Time: a wrapping 32-bit millisecond tick, sleeping, and the device's local date and time.
// Engines take an IClock so that tests run them on a FakeClock.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace platform {

class Event;

struct LocalTime {
    int year = 1970;   // full year
    int month = 1;     // 1..12
    int day = 1;       // 1..31
    int hour = 0;      // 0..23
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    int dayOfWeek = 4;  // 0 = Sunday
};

class IClock {
public:
    virtual ~IClock() = default;
    // Milliseconds since an arbitrary start, wrapping at 2^32 (compare with TickElapsed).
    virtual uint32_t Tick() = 0;
    virtual void Sleep(uint32_t ms) = 0;
    // Sleeps `ms`, or less when `wake` is set meanwhile (a set auto-reset event is taken). A
    // clock that moves only when told takes the whole time, as Sleep does.
    virtual void SleepUnless(uint32_t ms, Event& wake);
    // The device's local date and time.
    virtual LocalTime Now() = 0;
};

inline uint32_t TickElapsed(uint32_t now, uint32_t then) { return now - then; }

// The real clocks: CLOCK_MONOTONIC for the tick, CLOCK_REALTIME and the time zone for Now.
IClock& SystemClock();

// The clock the program's engines are built with; the system clock unless a test installs
// another before building them. Passing nullptr restores the system clock.
IClock& ProcessClock();
void SetProcessClock(IClock* clock);

// A clock that moves only when told. Sleep advances it by the time asked (and yields the
// real thread for a moment, so that threads sleeping on it do not spin).
class FakeClock : public IClock {
public:
    explicit FakeClock(uint32_t tick = 0);
    uint32_t Tick() override;
    void Sleep(uint32_t ms) override;
    LocalTime Now() override;

    void SetTick(uint32_t tick);
    void Advance(uint32_t ms);
    void SetNow(const LocalTime& now);

private:
    std::atomic<uint32_t> m_tick;
    std::mutex m_lock;
    int64_t m_nowMs;  // local time as milliseconds since 1970-01-01 00:00 (no zone)
};

// ---- Calendar arithmetic (proleptic Gregorian, no time zone) ---------------------------

int64_t DaysFromCivil(int year, int month, int day);
void CivilFromDays(int64_t days, int& year, int& month, int& day);
bool IsValidDate(int year, int month, int day);
bool IsValidTime(int hour, int minute, int second);
// Seconds since 1970-01-01 00:00:00 of a broken-down time taken as UTC, and back.
int64_t ToEpochSeconds(const LocalTime& t);
LocalTime FromEpochSeconds(int64_t seconds);

}  // namespace platform
