// The live GPS record and the records inside it.
#pragma once

#include <cstdint>

// The persisted alert settings, 12 bytes, stored as such in prevset.dat.
struct GPS_SETTINGS_BLOCK {
    uint16_t wRadarMode;     // 0 off, 1 city, 2 all bands, 3 smart
    uint16_t wQuietSpeed;    // hold-back prompts are not spoken below this speed; 20 = never
    uint16_t wMute;          // 1 muted
    uint16_t wAlertClasses;  // bit 0 types above 80, bit 1 types 12..80, bit 2 types below 12
    uint16_t wVoiceMode;     // 0 standard, 1 short
    uint16_t wReserved;      // 0xFFFF
};
static_assert(sizeof(GPS_SETTINGS_BLOCK) == 12);

inline constexpr GPS_SETTINGS_BLOCK kDefaultGpsSettings = {2, 20, 0, 7, 0, 0xFFFF};

// One trip, 40 bytes, the same in memory and in driveinfo.bin.
struct DRIVE_TRIP {
    uint16_t wMaxSpeed;        // km/h
    uint16_t wAvgSpeed;        // km/h
    uint32_t dwDistance;       // metres
    int64_t tStart;            // calendar time of the first update
    int64_t tLast;             // calendar time of the latest update
    int64_t nSecondsWithFix;
    int64_t nSecondsWithoutFix;
};
static_assert(sizeof(DRIVE_TRIP) == 40);

// One day of trips, 968 bytes.
struct DRIVE_DAY {
    uint16_t wYear;   // year minus 2000
    uint16_t wMonth;
    uint16_t wDay;
    uint16_t wTripCount;  // 1..24
    DRIVE_TRIP trips[24];
};
static_assert(sizeof(DRIVE_DAY) == 968);

// The live record. Written by the per-fix update, the matcher and the radar link, read by
// the screens; fields shared between threads are accessed with LoadRelaxed/StoreRelaxed.
struct GPS_INFO {
    uint16_t wFixStatus;  // satellites used when 3 or more, else the GSA fix type
    uint16_t wCourse;     // degrees, 0 = north
    uint16_t wSpeed;      // km/h after compensation
    int32_t nLongitude;   // degrees x 100000, west negative
    int32_t nLatitude;    // degrees x 100000, south negative
    int32_t nAltitude;    // metres
    GPS_SETTINGS_BLOCK settings;
    uint16_t wWarnActive;
    uint16_t wWarnType;
    uint16_t wWarnLimit;
    uint16_t wWarnDistance;
    uint16_t wRadarOnline;
    uint16_t wRadarAlert;
    int32_t nRadarBand;
    int32_t nRadarLevel;
    uint16_t wYear;  // local year minus 2000
    uint16_t wMonth;
    uint16_t wDay;
    uint16_t wHour;
    uint16_t wMinute;
    uint16_t wSecond;
    DRIVE_TRIP trip;
    uint16_t wSectionCode;  // 2 x zone type + 1 inside a section zone, else 0
    uint16_t wSectionHour;
    uint16_t wSectionMinute;
    // When the current section zone began, on the engines' tick (the receiver's time and
    // the device clock can both be far off or jump; the zone's ten minutes are counted here).
    uint32_t dwSectionTick;
};

// A section zone is shown for this long from its start.
inline constexpr uint32_t kSectionZoneMs = 10 * 60 * 1000;
inline bool SectionZoneOver(uint32_t nowTick, uint32_t startTick) { return nowTick - startTick >= kSectionZoneMs; }
