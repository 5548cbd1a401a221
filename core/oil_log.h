// The fuel log: one record per refuelling in oilinfo.bin, running sums with the average
// consumption, and the remaining-range estimate.
//
// oilinfo.bin, little-endian: a 220-byte header, then N = (length - 220) / 52 records,
// newest refuelling first, at most 730.
// Header:  0 u32 last update, 4 f32 km beyond estimates, 8 f32 km, 12 f32 litres,
//          16 f32 average L/100km, 20 23-byte identity tag, 43 177 zero bytes
// Record:  0 u32 refuel date (0 = none), 4 u32 last update, 8 f32 total km,
//          12 f32 km since refuelling, 16 f32 km after estimate, 20 f32 litres,
//          24 f32 unit price, 28 f32 litres left, 32 f32 litres used,
//          36 f32 consumption, 40 u32 closed, 44 8 zero bytes
// Dates are packed: year << 20 | month << 16 | day << 11 | hour << 6 | minute.
// The header sums hold the closed records only: km their km since refuelling, km beyond
// estimates their km after the estimate, litres their litres used.
//
// Every operation reads the file, changes it and writes it whole (temporary file and
// rename), under the log's own lock; nothing is cached. Fuel values are single precision.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/fuel_mileage_sink.h"
#include "core/gps_info.h"
#include "platform/base/sync.h"
#include "platform/base/text.h"

struct OilFileHeader {
    uint32_t dwLastUpdate;
    float fKmBeyond;  // km driven after the estimates ran out
    float fKm;
    float fLitres;
    float fAverage;   // L/100km
    uint8_t tag[23];
    uint8_t reserved[177];
};
static_assert(sizeof(OilFileHeader) == 220);

struct OilRecord {
    uint32_t dwDate;        // refuel date, packed; 0 = no record
    uint32_t dwLastUpdate;  // packed
    float fTotalKm;
    float fKmSince;         // km since refuelling while the estimate held
    float fKmAfter;         // km after the estimate said the fill was used up
    float fLitres;
    float fUnitPrice;
    float fLitresLeft;      // from the previous fill, never negative
    float fLitresUsed;
    float fConsumption;     // L/100km, set when closed
    uint32_t dwClosed;      // 1 once a newer refuelling closed it
    uint8_t reserved[8];
};
static_assert(sizeof(OilRecord) == 52);

inline constexpr size_t kOilHeaderSize = 220;
inline constexpr size_t kOilRecordSize = 52;
inline constexpr int kMaxOilRecords = 730;
inline constexpr int kOilPageRecords = 24;  // the record screen's page buffer
inline constexpr int kOilChartSlots = 6;
inline constexpr uint32_t kOilNewLogDate = 0x7DB8A000;  // 2011-08-20 00:00

uint32_t PackOilDate(int year, int month, int day, int hour, int minute);
void UnpackOilDate(uint32_t packed, int& year, int& month, int& day, int& hour, int& minute);

void WriteOilHeader(uint8_t* out, const OilFileHeader& header);
OilFileHeader ReadOilHeader(const uint8_t* in);
void WriteOilRecord(uint8_t* out, const OilRecord& record);
OilRecord ReadOilRecord(const uint8_t* in);

// A new header: all zero but the last update and the built-in identity tag.
OilFileHeader MakeOilHeader(uint32_t lastUpdate);
// True when the header's tag deciphers to the fuel file's name.
bool IsOilTagValid(const OilFileHeader& header);

// What the statistics screen shows: the header, the newest record, the record count and
// the chart window.
struct OilStatData {
    OilFileHeader header;
    OilRecord newest;
    int nRecords;
    OilRecord chart[kOilChartSlots];
};

class COilLog final : public IFuelMileageSink {
public:
    // `gpsInfo` gives the local date and time stamped by AddOilMileage.
    COilLog(GPS_INFO& gpsInfo, platform::String path);
    COilLog(const COilLog&) = delete;
    COilLog& operator=(const COilLog&) = delete;

    const platform::String& Path() const { return m_path; }

    // Remaining range in whole km; -1 when unknown (no file, no more than one record, or
    // no average yet).
    int CalcOilRemainDistance();
    // Credits a distance to the open (newest) refuelling, taken 10 % longer.
    void AddOilMileage(uint32_t metres) override;

    // Loads the header and the newest record, starting a fresh log when there is none or
    // its tag is foreign (the old file is kept beside it as a backup). 1 for a new or
    // empty log, else 0.
    int LoadHeader(OilStatData& out);
    // Puts a new refuelling in front and closes the previous one (with the fuel light on,
    // the whole previous fill counts as used). False when it was not written.
    bool AddOilRecord(const OilRecord* record, bool fuelLight);
    // The header, the newest record, the count and up to 6 records from `skip` on, in the
    // last chart slots.
    void LoadOilChart(int skip, OilStatData& out);
    // One page of `rows` (at most 24) records into `buffer`; 1 when records were read.
    int LoadPage(int page, int rows, OilRecord (&buffer)[kOilPageRecords]);
    // Without `old`: inserts `record` as a past refuelling, never ahead of the open one.
    // With `old`: replaces record `index`. Returns the record's position, -1 when nothing
    // was written.
    int SaveRecord(const OilRecord* old, const OilRecord& record, int index);
    // Removes record `index`; the sums lose what that record added to them.
    void DeleteRecord(int index);

private:
    uint32_t NowPacked() const;

    GPS_INFO& m_gpsInfo;
    const platform::String m_path;
    platform::RecursiveMutex m_lock;  // one read-change-write pass at a time
};

// The refuel entry screen's remembered values (registry, current user, the program's key):
// the unit price (7.811 when missing, not above 0 or 200 and more) and the amount paid
// (200 when missing or not above 0). The stored texts may carry a unit after the number.
float ReadOilPrice();
float ReadOilCost();
void WriteOilPriceAndCost(platform::StringView priceText, platform::StringView costText);
