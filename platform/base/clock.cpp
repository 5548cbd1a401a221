/*
 * Supplies time from either the system or a hand-driven fake, and converts between calendar dates
 * and counts of days or seconds. Callers reach the real clock directly or through a replaceable
 * process-wide pointer that falls back to it when null. The fake clock keeps a tick and a local
 * time, which advance together but can be set apart, and uses the calendar functions to turn its
 * milliseconds into date fields. Those functions round towards the past, so moments before 1970
 * convert properly too.
 */
#include "platform/base/clock.h"

#include <ctime>
#include <thread>

#include "platform/base/sync.h"

namespace platform {

namespace {

class RealClock : public IClock {
public:
    uint32_t Tick() override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        // The sum is made in 64 bits and then cut to its low 32, so the tick wraps about every
        // 49.7 days without a jump in between.
        return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                                     static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
    }
    void Sleep(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    void SleepUnless(uint32_t ms, Event& wake) override { wake.Wait(ms); }
    LocalTime Now() override {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        tm parts{};
        time_t secs = ts.tv_sec;
        localtime_r(&secs, &parts);
        LocalTime t;
        t.year = parts.tm_year + 1900;
        t.month = parts.tm_mon + 1;
        t.day = parts.tm_mday;
        t.hour = parts.tm_hour;
        t.minute = parts.tm_min;
        t.second = parts.tm_sec;
        t.millisecond = static_cast<int>(ts.tv_nsec / 1000000);
        t.dayOfWeek = parts.tm_wday;
        return t;
    }
};

RealClock g_systemClock;
// Not owned: an installed clock has to outlive its use through ProcessClock.
std::atomic<IClock*> g_processClock{nullptr};

}  // namespace

// The default ignores the event and sleeps the full time; RealClock overrides it to wait on the
// event with ms as the limit.
void IClock::SleepUnless(uint32_t ms, Event&) { Sleep(ms); }

IClock& SystemClock() { return g_systemClock; }

IClock& ProcessClock() {
    IClock* c = g_processClock.load();
    return c ? *c : g_systemClock;
}

void SetProcessClock(IClock* clock) { g_processClock.store(clock); }

// ---- FakeClock --------------------------------------------------------------------------

FakeClock::FakeClock(uint32_t tick) : m_tick(tick), m_nowMs(ToEpochSeconds(LocalTime{}) * 1000) {}

uint32_t FakeClock::Tick() { return m_tick.load(); }

// Time moves before the short real pause, so the caller finds the full interval gone on return.
void FakeClock::Sleep(uint32_t ms) {
    Advance(ms);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
}

LocalTime FakeClock::Now() {
    std::lock_guard<std::mutex> lock(m_lock);
    // Rounds down rather than towards zero: -1 ms gives second -1 and millisecond 999, never a
    // negative millisecond.
    int64_t secs = m_nowMs >= 0 ? m_nowMs / 1000 : (m_nowMs - 999) / 1000;
    LocalTime t = FromEpochSeconds(secs);
    t.millisecond = static_cast<int>(m_nowMs - secs * 1000);
    return t;
}

void FakeClock::SetTick(uint32_t tick) { m_tick.store(tick); }

// The tick is atomic and the date is under the lock, so another thread may briefly see the first
// moved and the second not.
void FakeClock::Advance(uint32_t ms) {
    m_tick.fetch_add(ms);
    std::lock_guard<std::mutex> lock(m_lock);
    m_nowMs += ms;
}

void FakeClock::SetNow(const LocalTime& now) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_nowMs = ToEpochSeconds(now) * 1000 + now.millisecond;
}

// ---- Calendar ---------------------------------------------------------------------------

int64_t DaysFromCivil(int year, int month, int day) {
    // Years are counted from March, which puts the leap day last. For 1970-01-01, y is 1969, era
    // 4, yoe 369, doy 306 and doe 135080, and the result is 584388 + 135080 - 719468 = 0.
    const int64_t y = static_cast<int64_t>(year) - (month <= 2 ? 1 : 0);
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t mp = (month + 9) % 12;
    const int64_t doy = (153 * mp + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t days, int& year, int& month, int& day) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t doe = days - era * 146097;
    // Takes the leap days out before dividing by 365. The last term matters on the final day of an
    // era: 146096 - 100 + 4 - 1 = 145999 gives year 399, where 146000 would give 400.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

bool IsValidDate(int year, int month, int day) {
    // The month has to be checked before it indexes kDays.
    if (year < 1900 || month < 1 || month > 12 || day < 1) return false;
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int limit = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
    return day <= limit;
}

bool IsValidTime(int hour, int minute, int second) {
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

// Milliseconds are left out; FakeClock::SetNow adds them itself.
int64_t ToEpochSeconds(const LocalTime& t) {
    return DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

LocalTime FromEpochSeconds(int64_t seconds) {
    // Rounds down so that rest stays within 0 to 86399: second -1 is day -1 with rest 86399, which
    // is 23:59:59.
    int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    int64_t rest = seconds - days * 86400;
    LocalTime t;
    CivilFromDays(days, t.year, t.month, t.day);
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest % 3600 / 60);
    t.second = static_cast<int>(rest % 60);
    t.millisecond = 0;
    // Adding 11 keeps the sum positive for days before 1970: day -1 gives (-1 + 11) % 7 = 3, a
    // Wednesday.
    t.dayOfWeek = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    return t;
}

}  // namespace platform
