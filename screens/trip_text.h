// The texts of the trip-record screens.
#pragma once

#include "core/gps_info.h"
#include "platform/base/text.h"

// "%d-%.2d-%.2d" of the day's date (year + 2000).
platform::String TripDayDateText(const DRIVE_DAY& day);
// The day's distance, "%.1f公里" of the metres of its trips summed as a float.
platform::String TripDayDistanceText(const DRIVE_DAY& day);
// The day's time: the low 32 bits of each trip's seconds with and without fix summed,
// rounded to minutes, "%d时%d分".
platform::String TripDayTimeText(const DRIVE_DAY& day);
// "%.1f公里" of one trip's metres.
platform::String TripDistanceText(uint32_t metres);
// "%.2d:%.2d" of a trip time's hour and minute; -1 for each when it cannot be converted.
platform::String TripClockText(int64_t calendarSeconds);
