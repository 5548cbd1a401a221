/*
 * Turns the numbers of recorded days and trips into display text; the day totals are summed from
 * the trips on each call.
 */
#include "screens/trip_text.h"

#include "core/drive_log.h"
#include "platform/base/clock.h"

namespace {

// Caps the stored count, so the loops below stay inside day.trips even when the table holds a
// larger number.
int TripCount(const DRIVE_DAY& day) { return day.wTripCount > kMaxTripsPerDay ? kMaxTripsPerDay : day.wTripCount; }

}  // namespace

platform::String TripDayDateText(const DRIVE_DAY& day) {
    return platform::Format(u"%d-%.2d-%.2d", day.wYear + 2000, day.wMonth, day.wDay);
}

platform::String TripDayDistanceText(const DRIVE_DAY& day) {
    float metres = 0;
    for (int t = 0; t < TripCount(day); ++t) metres += static_cast<float>(day.trips[t].dwDistance);
    return platform::Format(u"%.1f公里", metres * 0.001);
}

platform::String TripDayTimeText(const DRIVE_DAY& day) {
    uint32_t seconds = 0;
    for (int t = 0; t < TripCount(day); ++t)
        seconds += static_cast<uint32_t>(day.trips[t].nSecondsWithFix) + static_cast<uint32_t>(day.trips[t].nSecondsWithoutFix);
    // Widened to 64 bits so that adding 30 cannot wrap. 13950 seconds give 13980 / 60 = 233
    // minutes, shown as 3时53分.
    const uint32_t minutes = static_cast<uint32_t>((uint64_t(seconds) + 30) / 60);
    return platform::Format(u"%d时%d分", minutes / 60, minutes % 60);
}

platform::String TripDistanceText(uint32_t metres) { return platform::Format(u"%.1f公里", metres * 0.001); }

platform::String TripClockText(int64_t calendarSeconds) {
    // Times come from the file: beyond years 1900..9999 they count as not convertible.
    constexpr int64_t kFirst = -2208988800LL, kLast = 253402300799LL;
    // The range is tested first, so FromEpochSeconds gets only times within those years.
    if (calendarSeconds < kFirst || calendarSeconds > kLast) return platform::Format(u"%.2d:%.2d", -1, -1);
    const platform::LocalTime t = platform::FromEpochSeconds(calendarSeconds);
    return platform::Format(u"%.2d:%.2d", t.hour, t.minute);
}
