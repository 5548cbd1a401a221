#include "core/drive_log.h"

#include <new>
#include <utility>

#include "core/byte_order.h"
#include "core/geometry.h"
#include "core/relaxed.h"
#include "core/saturate.h"
#include "core/save_report.h"
#include "platform/base/fs.h"

namespace {

constexpr int64_t kTripGapSeconds = 300;   // a longer pause between two updates ends the trip
constexpr uint16_t kMovingSpeed = 6;       // km/h; below it the car stands
constexpr uint32_t kImplausibleSpeed = 300;  // km/h implied by a distance step: dropped
constexpr size_t kMaxFileSize = 2 + size_t(kMaxDriveDays) * kDriveDaySize;
constexpr int kSpareDays = 10;  // every table has room for this many days more than it was loaded with

}  // namespace

// ---- Records --------------------------------------------------------------------------------

void WriteDriveTrip(uint8_t* out, const DRIVE_TRIP& trip) {
    WriteLe16(out + 0, trip.wMaxSpeed);
    WriteLe16(out + 2, trip.wAvgSpeed);
    WriteLe32(out + 4, trip.dwDistance);
    WriteLe64(out + 8, static_cast<uint64_t>(trip.tStart));
    WriteLe64(out + 16, static_cast<uint64_t>(trip.tLast));
    WriteLe64(out + 24, static_cast<uint64_t>(trip.nSecondsWithFix));
    WriteLe64(out + 32, static_cast<uint64_t>(trip.nSecondsWithoutFix));
}

DRIVE_TRIP ReadDriveTrip(const uint8_t* in) {
    DRIVE_TRIP trip;
    trip.wMaxSpeed = ReadLe16(in + 0);
    trip.wAvgSpeed = ReadLe16(in + 2);
    trip.dwDistance = ReadLe32(in + 4);
    trip.tStart = static_cast<int64_t>(ReadLe64(in + 8));
    trip.tLast = static_cast<int64_t>(ReadLe64(in + 16));
    trip.nSecondsWithFix = static_cast<int64_t>(ReadLe64(in + 24));
    trip.nSecondsWithoutFix = static_cast<int64_t>(ReadLe64(in + 32));
    return trip;
}

void WriteDriveDay(uint8_t* out, const DRIVE_DAY& day) {
    WriteLe16(out + 0, day.wYear);
    WriteLe16(out + 2, day.wMonth);
    WriteLe16(out + 4, day.wDay);
    WriteLe16(out + 6, day.wTripCount);
    for (int i = 0; i < kMaxTripsPerDay; ++i) WriteDriveTrip(out + 8 + i * kDriveTripSize, day.trips[i]);
}

DRIVE_DAY ReadDriveDay(const uint8_t* in) {
    DRIVE_DAY day;
    day.wYear = ReadLe16(in + 0);
    day.wMonth = ReadLe16(in + 2);
    day.wDay = ReadLe16(in + 4);
    day.wTripCount = ReadLe16(in + 6);
    for (int i = 0; i < kMaxTripsPerDay; ++i) day.trips[i] = ReadDriveTrip(in + 8 + i * kDriveTripSize);
    return day;
}

// ---- The log ------------------------------------------------------------------------------

CDriveLog::CDriveLog(GPS_INFO& gpsInfo, DRIVE_DAY*& days, uint16_t& dayCount, platform::RecursiveMutex& lock,
                     platform::IClock& clock, IFuelMileageSink& fuel, platform::String path)
    : m_gpsInfo(gpsInfo),
      m_pDriveDays(days),
      m_nDriveDays(dayCount),
      m_lock(lock),
      m_clock(clock),
      m_fuel(fuel),
      m_path(std::move(path)) {}

void CDriveLog::FreeTable() {
    platform::RecursiveLock lock(m_lock);
    delete[] m_pDriveDays;
    m_pDriveDays = nullptr;
    m_nDriveDays = 0;
    m_bSlotOpen = false;
}

bool CDriveLog::IsToday(const DRIVE_DAY& day) const {
    return day.wYear == LoadRelaxed(m_gpsInfo.wYear) && day.wMonth == LoadRelaxed(m_gpsInfo.wMonth) &&
           day.wDay == LoadRelaxed(m_gpsInfo.wDay);
}

void CDriveLog::LoadDriveInfo(bool startTrip) {
    platform::RecursiveLock lock(m_lock);
    FreeTable();

    DRIVE_DAY* days = nullptr;
    uint16_t count = 0;
    std::optional<std::vector<uint8_t>> file = platform::fs::ReadFile(m_path, kMaxFileSize);
    if (file && file->size() >= 2) {
        const uint16_t n = ReadLe16(file->data());
        if (n <= kMaxDriveDays) {
            // A short or torn file holds fewer days than its count says: only whole days
            // are taken, so no zero-filled day shows up as a recorded one.
            const size_t whole = (file->size() - 2) / kDriveDaySize;
            count = static_cast<uint16_t>(whole < n ? whole : n);
            days = new (std::nothrow) DRIVE_DAY[count + kSpareDays]();
            if (!days) count = 0;
            for (uint16_t i = 0; days && i < count; ++i) {
                const DRIVE_DAY day = ReadDriveDay(file->data() + 2 + size_t(i) * kDriveDaySize);
                if (day.wDay >= 32 || day.wMonth >= 13 || day.wYear > 2200 || day.wTripCount > kMaxTripsPerDay) {
                    delete[] days;  // one implausible day: the whole file counts as empty
                    days = nullptr;
                    count = 0;
                    break;
                }
                days[i] = day;
            }
        }
    }

    if (startTrip) {
        if (days && count > 0 && IsToday(days[count - 1])) {
            DRIVE_DAY& today = days[count - 1];
            if (today.wTripCount < kMaxTripsPerDay) ++today.wTripCount;  // at 24 the last slot is reused
        } else {
            if (!days) {
                days = new (std::nothrow) DRIVE_DAY[kSpareDays]();
                count = 0;
            }
            if (days) {
                DRIVE_DAY& today = days[count++];
                today.wYear = LoadRelaxed(m_gpsInfo.wYear);
                today.wMonth = LoadRelaxed(m_gpsInfo.wMonth);
                today.wDay = LoadRelaxed(m_gpsInfo.wDay);
                today.wTripCount = 1;
            }
        }
        if (days) {
            const DRIVE_DAY& newest = days[count - 1];
            m_bSlotOpen = true;
            m_slotYear = newest.wYear;
            m_slotMonth = newest.wMonth;
            m_slotDay = newest.wDay;
        }
    }

    m_pDriveDays = days;
    m_nDriveDays = count;
}

bool CDriveLog::WriteTable() {
    // From 182 days on, the oldest day is left out of the file; the table keeps it.
    const uint16_t first = m_nDriveDays >= kMaxDriveDays ? 1 : 0;
    const uint16_t n = static_cast<uint16_t>(m_nDriveDays - first);
    std::vector<uint8_t> out(2 + size_t(n) * kDriveDaySize);
    WriteLe16(out.data(), n);
    for (uint16_t i = 0; i < n; ++i) WriteDriveDay(out.data() + 2 + size_t(i) * kDriveDaySize, m_pDriveDays[first + i]);
    // A failed write leaves the old file and the table in memory.
    return ReportSave(m_path, platform::fs::WriteFileAtomic(m_path, out.data(), out.size()));
}

void CDriveLog::SaveDriveInfo() {
    platform::RecursiveLock lock(m_lock);
    if (!m_pDriveDays) return;

    DRIVE_TRIP& trip = m_gpsInfo.trip;
    DRIVE_DAY* newest = m_nDriveDays > 0 ? &m_pDriveDays[m_nDriveDays - 1] : nullptr;
    // Only the slot opened for the current trip in this run takes it; without one (the
    // table was read before any satellite was seen) the table is written as it stands.
    const bool slotHere = m_bSlotOpen && newest && newest->wYear == m_slotYear && newest->wMonth == m_slotMonth &&
                          newest->wDay == m_slotDay;
    const uint16_t slot = newest ? newest->wTripCount : 0;

    if (!newest || !IsToday(*newest)) {
        // The date has changed: the trip is first kept in its own day, then today's slot
        // is opened for the next trip.
        if (slotHere && slot >= 1 && slot <= kMaxTripsPerDay) newest->trips[slot - 1] = trip;
        WriteTable();
        trip = DRIVE_TRIP{};
        LoadDriveInfo(true);
        return;
    }

    if (slotHere) {
        if (slot == 0 || slot > kMaxTripsPerDay) return;
        newest->trips[slot - 1] = trip;
    }
    WriteTable();
}

bool CDriveLog::LocalCalendarTime(int64_t& now) const {
    platform::LocalTime t;
    t.year = LoadRelaxed(m_gpsInfo.wYear) + 2000;
    t.month = LoadRelaxed(m_gpsInfo.wMonth);
    t.day = LoadRelaxed(m_gpsInfo.wDay);
    t.hour = LoadRelaxed(m_gpsInfo.wHour);
    t.minute = LoadRelaxed(m_gpsInfo.wMinute);
    t.second = LoadRelaxed(m_gpsInfo.wSecond);
    if (t.year < 1900 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour > 23 || t.minute > 59 ||
        t.second > 59)
        return false;
    now = platform::ToEpochSeconds(t);  // a day past the month's end runs on into the next month
    return true;
}

void CDriveLog::FlushPendingFuel() {
    if (m_nPendingFuel == 0) return;
    m_fuel.AddOilMileage(m_nPendingFuel);
    m_nPendingFuel = 0;
}

void CDriveLog::AnchorPosition(int32_t lon, int32_t lat, uint32_t tick) {
    m_nPrevLon = lon;
    m_nPrevLat = lat;
    m_dwPrevTick = tick;
    m_bTickRecorded = true;
    m_bPrevKnown = true;
}

void CDriveLog::UpdateDriveStats(const GPS_STATUS& status, bool live) {
    platform::RecursiveLock lock(m_lock);
    DRIVE_TRIP& trip = m_gpsInfo.trip;
    const uint16_t sats = status.wSatsUsed;

    if (sats == 0) {
        m_bPrevKnown = false;
        if (!m_pDriveDays) LoadDriveInfo(false);
        return;
    }
    if (!m_pDriveDays) LoadDriveInfo(true);

    int64_t now = 0;
    if (!LocalCalendarTime(now)) return;
    if (trip.tStart == 0) {
        trip.tStart = trip.tLast = now;
        m_bPrevKnown = false;
    }
    if (now < trip.tLast) {  // the clock went back
        trip.tLast = now;
        m_bPrevKnown = false;
        return;
    }
    const int64_t gap = now - trip.tLast;
    if (gap > kTripGapSeconds) {
        FlushPendingFuel();
        SaveDriveInfo();
        trip = DRIVE_TRIP{};
        m_bPrevKnown = false;
        LoadDriveInfo(true);
        m_nPrevLon = 0;
        m_nPrevLat = 0;
        return;
    }
    trip.tLast = now;

    if (sats < 3) {
        trip.nSecondsWithoutFix += gap;
        return;
    }
    // The first fix of the run: the table read so far may carry the device clock's date;
    // it is read again, and the trip opened, under the date of the fix.
    if (!m_bTickRecorded && m_pDriveDays) FreeTable();
    trip.nSecondsWithFix += gap;

    const uint16_t speed = LoadRelaxed(m_gpsInfo.wSpeed);
    const int32_t lon = LoadRelaxed(m_gpsInfo.nLongitude);
    const int32_t lat = LoadRelaxed(m_gpsInfo.nLatitude);
    const uint32_t tick = m_clock.Tick();
    if (speed < kMovingSpeed) {
        // Standing: the position stays where the car stopped, so drift adds no distance.
        if (!m_bPrevKnown) AnchorPosition(lon, lat, tick);
        return;
    }

    // A rise of 80 km/h or more to 200 km/h or more in one update is a faulty reading.
    if (speed > trip.wMaxSpeed && (speed - trip.wMaxSpeed < 80 || speed < 200)) trip.wMaxSpeed = speed;

    if (m_bPrevKnown) {
        const int32_t d = GetDistance(lon, lat, m_nPrevLon, m_nPrevLat);
        const uint32_t metres = d > 0 ? static_cast<uint32_t>(d) : 0;
        const uint32_t dt = platform::TickElapsed(tick, m_dwPrevTick);
        if (dt != 0 && uint64_t(metres) * 3600 / dt < kImplausibleSpeed) {
            trip.dwDistance += metres;
            if (live) m_nPendingFuel += metres;
            if (trip.nSecondsWithFix > 0) {
                const uint16_t avg = SaturateCast<uint16_t>(double(trip.dwDistance) * 36.0 /
                                                            (double(trip.nSecondsWithFix) * 10.0));
                trip.wAvgSpeed = avg > trip.wMaxSpeed ? trip.wMaxSpeed : avg;
            }
        }
    }
    AnchorPosition(lon, lat, tick);

    const uint16_t second = LoadRelaxed(m_gpsInfo.wSecond);
    if (second % 30 == 0) SaveDriveInfo();
    if (live && second % 17 == 0) FlushPendingFuel();
}

void CDriveLog::SaveOnExit() {
    platform::RecursiveLock lock(m_lock);
    FlushPendingFuel();
    SaveDriveInfo();
}

// ---- The trip-record screens ----------------------------------------------------------------

void CDriveLog::EnsureTable() {
    platform::RecursiveLock lock(m_lock);
    if (!m_pDriveDays) LoadDriveInfo(false);
}

std::vector<DRIVE_DAY> CDriveLog::CopyDays() {
    platform::RecursiveLock lock(m_lock);
    if (!m_pDriveDays) return {};
    return std::vector<DRIVE_DAY>(m_pDriveDays, m_pDriveDays + m_nDriveDays);
}

DriveDayRef CDriveLog::RefOfDay(int index) {
    platform::RecursiveLock lock(m_lock);
    if (!m_pDriveDays || index < 0 || index >= m_nDriveDays) return {};
    const DRIVE_DAY& day = m_pDriveDays[index];
    return {index, day.wYear, day.wMonth, day.wDay};
}

int CDriveLog::ResolveDay(const DriveDayRef& ref) const {
    if (!m_pDriveDays) return -1;
    auto matches = [&](int i) {
        const DRIVE_DAY& d = m_pDriveDays[i];
        return d.wYear == ref.wYear && d.wMonth == ref.wMonth && d.wDay == ref.wDay;
    };
    if (ref.index >= 0 && ref.index < m_nDriveDays && matches(ref.index)) return ref.index;
    for (int i = 0; i < m_nDriveDays; ++i)
        if (matches(i)) return i;
    return -1;
}

bool CDriveLog::CopyDay(DriveDayRef& ref, DRIVE_DAY& out) {
    platform::RecursiveLock lock(m_lock);
    const int i = ResolveDay(ref);
    if (i < 0) return false;
    ref.index = i;
    out = m_pDriveDays[i];
    return true;
}

bool CDriveLog::IsOpenSlotDay(int index) const {
    if (!m_bSlotOpen || index != m_nDriveDays - 1) return false;
    const DRIVE_DAY& d = m_pDriveDays[index];
    return d.wYear == m_slotYear && d.wMonth == m_slotMonth && d.wDay == m_slotDay;
}

void CDriveLog::RemoveDay(int index) {
    for (int i = index; i + 1 < m_nDriveDays; ++i) m_pDriveDays[i] = m_pDriveDays[i + 1];
    --m_nDriveDays;
}

void CDriveLog::RestartCurrentTrip() {
    m_gpsInfo.trip = DRIVE_TRIP{};
    m_bPrevKnown = false;
    DRIVE_DAY* newest = m_nDriveDays > 0 ? &m_pDriveDays[m_nDriveDays - 1] : nullptr;
    const bool sameDay =
        newest && newest->wYear == m_slotYear && newest->wMonth == m_slotMonth && newest->wDay == m_slotDay;
    if (!sameDay) {
        // The day was deleted; a removal always leaves room for one day.
        newest = &m_pDriveDays[m_nDriveDays++];
        *newest = DRIVE_DAY{};
        newest->wYear = m_slotYear;
        newest->wMonth = m_slotMonth;
        newest->wDay = m_slotDay;
    }
    if (newest->wTripCount < kMaxTripsPerDay) ++newest->wTripCount;
    newest->trips[newest->wTripCount - 1] = DRIVE_TRIP{};
}

bool CDriveLog::WriteThrough() {
    if (m_bSlotOpen && m_nDriveDays > 0 && IsOpenSlotDay(m_nDriveDays - 1)) {
        DRIVE_DAY& newest = m_pDriveDays[m_nDriveDays - 1];
        if (newest.wTripCount >= 1 && newest.wTripCount <= kMaxTripsPerDay)
            newest.trips[newest.wTripCount - 1] = m_gpsInfo.trip;
    }
    return WriteTable();
}

DriveDeleteResult CDriveLog::DeleteDay(const DriveDayRef& ref, bool* written) {
    platform::RecursiveLock lock(m_lock);
    if (written) *written = false;
    const int i = ResolveDay(ref);
    if (i < 0) return DRIVE_DELETED_NOTHING;
    const bool current = IsOpenSlotDay(i);
    RemoveDay(i);
    if (current) RestartCurrentTrip();
    const bool ok = WriteThrough();
    if (written) *written = ok;
    return DRIVE_DELETED_DAY;
}

DriveDeleteResult CDriveLog::DeleteTrip(const DriveDayRef& ref, int trip, bool* written) {
    platform::RecursiveLock lock(m_lock);
    if (written) *written = false;
    const int i = ResolveDay(ref);
    if (i < 0) return DRIVE_DELETED_NOTHING;
    DRIVE_DAY& day = m_pDriveDays[i];
    const int count = day.wTripCount > kMaxTripsPerDay ? kMaxTripsPerDay : day.wTripCount;
    if (trip < 0 || trip >= count) return DRIVE_DELETED_NOTHING;
    const bool currentDay = IsOpenSlotDay(i);
    if (count == 1) {
        RemoveDay(i);
        if (currentDay) RestartCurrentTrip();
        const bool ok = WriteThrough();
        if (written) *written = ok;
        return DRIVE_DELETED_DAY;
    }
    // The vacated last slot keeps its old bytes beyond the count.
    for (int t = trip; t + 1 < count; ++t) day.trips[t] = day.trips[t + 1];
    day.wTripCount = static_cast<uint16_t>(count - 1);
    // The current trip is the day's last slot: deleting it starts it afresh in a new slot
    // rather than letting the next save write it over the trip before it.
    if (currentDay && trip == count - 1) RestartCurrentTrip();
    const bool ok = WriteThrough();
    if (written) *written = ok;
    return DRIVE_DELETED_TRIP;
}
