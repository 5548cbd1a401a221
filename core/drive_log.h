// The driving log: every fix adds to the current trip (GPS_INFO.trip), trips are kept by
// calendar day in a table that driveinfo.bin holds, and the distance driven is handed on to
// the fuel log.
//
// driveinfo.bin, little-endian, no header or check value:
//   0   2          u16 day count N, 0..182
//   2   N x 968    DRIVE_DAY records, oldest first (the last is the newest day)
// DRIVE_DAY:  0 u16 year-2000, 2 u16 month, 4 u16 day, 6 u16 trip count (1..24),
//             8 24 x DRIVE_TRIP, slot k (from 1) holding trip k
// DRIVE_TRIP: 0 u16 max speed, 2 u16 average speed, 4 u32 metres, 8 i64 start time,
//             16 i64 last time, 24 i64 seconds with fix, 32 i64 seconds without fix
// Times are calendar seconds of the local clock fields, converted without any time zone
// or daylight saving (FromEpochSeconds gives the fields back).
//
// The day table and its count belong to the central object, which hands them in by
// reference with the one lock that guards them and the current trip; the trip-record
// screens change the table in place under the same lock. A table is allocated with new[]
// and freed with delete[].
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/fuel_mileage_sink.h"
#include "core/gps_info.h"
#include "core/gps_types.h"
#include "platform/base/clock.h"
#include "platform/base/sync.h"
#include "platform/base/text.h"

inline constexpr size_t kDriveTripSize = 40;
inline constexpr size_t kDriveDaySize = 968;
inline constexpr uint16_t kMaxDriveDays = 182;
inline constexpr uint16_t kMaxTripsPerDay = 24;
static_assert(sizeof(DRIVE_TRIP) == kDriveTripSize && sizeof(DRIVE_DAY) == kDriveDaySize);

// Field-by-field forms of the records, as in the file.
void WriteDriveTrip(uint8_t* out, const DRIVE_TRIP& trip);
DRIVE_TRIP ReadDriveTrip(const uint8_t* in);
void WriteDriveDay(uint8_t* out, const DRIVE_DAY& day);
DRIVE_DAY ReadDriveDay(const uint8_t* in);

// A day of the table as a screen refers to it: its index when it was read and its date,
// so that it is found again after the table was reloaded or changed.
struct DriveDayRef {
    int index = -1;
    uint16_t wYear = 0, wMonth = 0, wDay = 0;
};

// What a deletion of the trip-record screens did.
enum DriveDeleteResult { DRIVE_DELETED_NOTHING = 0, DRIVE_DELETED_TRIP = 1, DRIVE_DELETED_DAY = 2 };

class CDriveLog {
public:
    CDriveLog(GPS_INFO& gpsInfo, DRIVE_DAY*& days, uint16_t& dayCount, platform::RecursiveMutex& lock,
              platform::IClock& clock, IFuelMileageSink& fuel, platform::String path);
    CDriveLog(const CDriveLog&) = delete;
    CDriveLog& operator=(const CDriveLog&) = delete;

    // Reads the file into a new table, replacing the one held; with `startTrip`, also
    // opens today's next trip slot for the current trip.
    void LoadDriveInfo(bool startTrip);
    // Stores the current trip in the slot opened for it and writes the table. When the
    // newest day is not today, the trip stays in its own day and today's slot is opened.
    void SaveDriveInfo();
    // The per-fix accounting; reads the satellites used from `status`, the rest from the
    // live record, which the caller has updated for this fix. `live`: data from the port.
    void UpdateDriveStats(const GPS_STATUS& status, bool live);
    // At shut-down, after GPS input has stopped: hands the distance not yet passed on to
    // the fuel log and saves the current trip once.
    void SaveOnExit();
    // Frees the table (count 0).
    void FreeTable();

    uint32_t PendingFuelMetres() const { return m_nPendingFuel; }

    // ---- The trip-record screens (user-interface thread); each call takes the lock once
    // Reads the table, opening no trip, when none is held (no fix seen yet).
    void EnsureTable();
    // A copy of the day table.
    std::vector<DRIVE_DAY> CopyDays();
    // The day's reference for table index `index`; index -1 when there is none.
    DriveDayRef RefOfDay(int index);
    // Copies the day referred to (found again by its date when the table changed) and
    // updates the reference's index; false when the day is gone.
    bool CopyDay(DriveDayRef& ref, DRIVE_DAY& out);
    // Deletes the day, or trip `trip` (from 0) of it (its only trip deletes the day), and
    // writes the file at once. Deleting the current trip or its day starts the current
    // trip afresh in a new slot of today, so no other trip is ever written over. `written`
    // tells whether the file was written.
    DriveDeleteResult DeleteDay(const DriveDayRef& ref, bool* written = nullptr);
    DriveDeleteResult DeleteTrip(const DriveDayRef& ref, int trip, bool* written = nullptr);

private:
    bool IsToday(const DRIVE_DAY& day) const;
    // The calendar time of the live record's local fields; false when they are no valid
    // date and time.
    bool LocalCalendarTime(int64_t& now) const;
    bool WriteTable();
    // Stores the current trip in its slot when it has one, then writes the table.
    bool WriteThrough();
    int ResolveDay(const DriveDayRef& ref) const;
    bool IsOpenSlotDay(int index) const;
    // Removes day `index` from the table (the lock held).
    void RemoveDay(int index);
    // The current trip starts again, in a new last slot of the slot's day.
    void RestartCurrentTrip();
    void FlushPendingFuel();
    void AnchorPosition(int32_t lon, int32_t lat, uint32_t tick);

    GPS_INFO& m_gpsInfo;
    DRIVE_DAY*& m_pDriveDays;
    uint16_t& m_nDriveDays;
    platform::RecursiveMutex& m_lock;
    platform::IClock& m_clock;
    IFuelMileageSink& m_fuel;
    const platform::String m_path;

    // The slot LoadDriveInfo(true) opened in this run for the current trip: the newest day
    // of the table when it was opened. A trip is stored only into such a slot.
    bool m_bSlotOpen = false;
    uint16_t m_slotYear = 0, m_slotMonth = 0, m_slotDay = 0;

    // Kept from one fix to the next (GPS thread).
    bool m_bPrevKnown = false;
    int32_t m_nPrevLon = 0;
    int32_t m_nPrevLat = 0;
    bool m_bTickRecorded = false;  // a previous tick was ever taken (ticks wrap, 0 is valid)
    uint32_t m_dwPrevTick = 0;
    uint32_t m_nPendingFuel = 0;  // metres not yet handed to the fuel log
};
