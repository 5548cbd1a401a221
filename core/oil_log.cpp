/*
 * Keeps a log of refuellings in one file: a header with running sums and the average consumption,
 * then the records, with the one being driven on first. Each operation on the file holds the lock
 * from reading the whole image to writing it back, so two operations cannot undo each other's
 * changes. Mileage is credited to the open first record; adding the next refuelling closes that
 * record and moves its figures into the sums. The range estimate, later corrections and deletions
 * depend on the sums holding exactly the closed records. The last functions keep the entry form's
 * price and cost in the registry, apart from the file.
 */
#include "core/oil_log.h"

#include <cfloat>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "core/app_registry.h"
#include "core/byte_order.h"
#include "core/relaxed.h"
#include "core/saturate.h"
#include "core/stored_names.h"
#include "platform/base/fs.h"
#include "platform/base/registry.h"

namespace {

constexpr size_t kOneRecordSize = kOilHeaderSize + kOilRecordSize;  // 272
constexpr size_t kMaxImageSize = size_t(1) << 20;  // far above any log this program writes
constexpr size_t kTagSize = sizeof(OilFileHeader::tag);
static_assert(sizeof(kNameFuelTag) == kTagSize + 1, "the stored tag is the header's 23 bytes and a zero");

constexpr float kDefaultPrice = 7.811f;
constexpr float kDefaultCost = 200.0f;

// The file as it stands: read whole, changed in memory as the operations would change
// the file in place, and written back whole.
enum class ReadResult { Ok, Missing, Failed };

// Missing and Failed must stay apart: AddOilRecord and SaveRecord start a new log when the file is
// missing, but give up when it exists and cannot be read, since writing would then replace a log
// they never saw.
ReadResult ReadImage(const platform::String& path, std::vector<uint8_t>& image) {
    image.clear();
    // One byte more than the limit is requested so that a file above the limit can be told from
    // one of exactly that size.
    std::optional<std::vector<uint8_t>> bytes = platform::fs::ReadFile(path, kMaxImageSize + 1);
    if (!bytes) return platform::fs::Exists(path) ? ReadResult::Failed : ReadResult::Missing;
    if (bytes->size() > kMaxImageSize) return ReadResult::Failed;
    image = std::move(*bytes);
    return ReadResult::Ok;
}

bool WriteImage(const platform::String& path, const std::vector<uint8_t>& image) {
    return platform::fs::WriteFileAtomic(path, image.data(), image.size());
}

// The division ignores an incomplete record at the end: 272 bytes hold one record, 271 hold none.
size_t RecordCount(size_t length) { return length >= kOilHeaderSize ? (length - kOilHeaderSize) / kOilRecordSize : 0; }

void PutHeader(std::vector<uint8_t>& image, const OilFileHeader& header) {
    if (image.size() < kOilHeaderSize) image.resize(kOilHeaderSize);
    WriteOilHeader(image.data(), header);
}

// There is no bounds check here: the caller must make sure that `first + count` records lie within
// the image.
std::vector<OilRecord> GetRecords(const std::vector<uint8_t>& image, size_t first, size_t count) {
    std::vector<OilRecord> records;
    records.reserve(count);
    for (size_t i = 0; i < count; ++i)
        records.push_back(ReadOilRecord(image.data() + kOilHeaderSize + (first + i) * kOilRecordSize));
    return records;
}

// Writes records from position `first` on, growing the file when they reach past its end.
void PutRecords(std::vector<uint8_t>& image, const std::vector<OilRecord>& records, size_t first) {
    const size_t end = kOilHeaderSize + (first + records.size()) * kOilRecordSize;
    // The image only grows here. An operation that leaves fewer records has to cut the end off
    // itself, as DeleteRecord does.
    if (image.size() < end) image.resize(end);
    for (size_t i = 0; i < records.size(); ++i)
        WriteOilRecord(image.data() + kOilHeaderSize + (first + i) * kOilRecordSize, records[i]);
}

// Inserts `record` before the first record with an earlier refuel date (with `closedOnly`,
// the first closed one), else at the end; returns its position.
size_t PlaceByDate(std::vector<OilRecord>& records, const OilRecord& record, bool closedOnly) {
    // The comparison is strict, so a record goes behind those of the same date: with dates 30, 20,
    // 10, a new 20 lands at position 2. With `closedOnly` an open record is passed over even when
    // its date is earlier, which keeps it at the front.
    size_t pos = 0;
    while (pos < records.size() &&
           !((!closedOnly || records[pos].dwClosed != 0) && records[pos].dwDate < record.dwDate))
        ++pos;
    records.insert(records.begin() + static_cast<std::ptrdiff_t>(pos), record);
    return pos;
}

// Litres per 100 km: 40 litres over 500 km give 8. Without any distance the old average stays.
void RecomputeAverage(OilFileHeader& h) {
    if (h.fKm > 0) h.fAverage = h.fLitres / h.fKm * 100.0f;
}

// The estimate's range in km: the fill and what was left from the previous one, at 80 %
// of the average consumption, less the distance driven on it. The litres are summed in
// single precision, the rest is double.
double RangeKm(const OilRecord& r, float average) {
    // With a fill of 40 litres, 5 left over, an average of 8 and 100 km driven, this is 4500 / 6.4
    // - 100, about 603 km. The average must be above 0, which both callers check first. The result
    // turns negative once more than the estimate has been driven.
    const float left = r.fLitresLeft > 0 ? r.fLitresLeft : 0.0f;
    const float fill = (r.fLitres + left) * 100.0f;
    return double(fill) / (double(average) * 0.8) - double(r.fKmSince);
}

// Written so that a NaN also becomes 0.
float ClampAtZero(float v) { return v > 0 ? v : 0.0f; }

}  // namespace

// ---- Records --------------------------------------------------------------------------------

uint32_t PackOilDate(int year, int month, int day, int hour, int minute) {
    // The year takes the highest bits and the minute the lowest, so packed dates compare as plain
    // numbers in time order, which PlaceByDate relies on. 2024-03-05 14:30 packs to 0x7E832B9E.
    // Values too large for their field are cut to its width, not rejected.
    return (uint32_t(year) & 0xFFF) << 20 | (uint32_t(month) & 0xF) << 16 | (uint32_t(day) & 0x1F) << 11 |
           (uint32_t(hour) & 0x1F) << 6 | (uint32_t(minute) & 0x3F);
}

void UnpackOilDate(uint32_t packed, int& year, int& month, int& day, int& hour, int& minute) {
    year = int(packed >> 20);
    month = int(packed >> 16 & 0xF);
    day = int(packed >> 11 & 0x1F);
    hour = int(packed >> 6 & 0x1F);
    minute = int(packed & 0x3F);
}

// The offsets are the file format and must match ReadOilHeader: five 4-byte values, the 23-byte
// tag at 20, the reserved bytes from 43. Writing field by field keeps padding and byte order of
// the machine out of the file.
void WriteOilHeader(uint8_t* out, const OilFileHeader& h) {
    WriteLe32(out + 0, h.dwLastUpdate);
    WriteLeFloat(out + 4, h.fKmBeyond);
    WriteLeFloat(out + 8, h.fKm);
    WriteLeFloat(out + 12, h.fLitres);
    WriteLeFloat(out + 16, h.fAverage);
    std::memcpy(out + 20, h.tag, sizeof h.tag);
    std::memcpy(out + 43, h.reserved, sizeof h.reserved);
}

OilFileHeader ReadOilHeader(const uint8_t* in) {
    OilFileHeader h;
    h.dwLastUpdate = ReadLe32(in + 0);
    h.fKmBeyond = ReadLeFloat(in + 4);
    h.fKm = ReadLeFloat(in + 8);
    h.fLitres = ReadLeFloat(in + 12);
    h.fAverage = ReadLeFloat(in + 16);
    std::memcpy(h.tag, in + 20, sizeof h.tag);
    std::memcpy(h.reserved, in + 43, sizeof h.reserved);
    return h;
}

void WriteOilRecord(uint8_t* out, const OilRecord& r) {
    WriteLe32(out + 0, r.dwDate);
    WriteLe32(out + 4, r.dwLastUpdate);
    // The order of this list is the order in the file, and ReadOilRecord must use the same one.
    // Eight floats from offset 8 end at 40, where the closed flag follows.
    const float fields[8] = {r.fTotalKm, r.fKmSince, r.fKmAfter, r.fLitres,
                             r.fUnitPrice, r.fLitresLeft, r.fLitresUsed, r.fConsumption};
    for (int i = 0; i < 8; ++i) WriteLeFloat(out + 8 + 4 * i, fields[i]);
    WriteLe32(out + 40, r.dwClosed);
    std::memcpy(out + 44, r.reserved, sizeof r.reserved);
}

OilRecord ReadOilRecord(const uint8_t* in) {
    OilRecord r;
    r.dwDate = ReadLe32(in + 0);
    r.dwLastUpdate = ReadLe32(in + 4);
    float* fields[8] = {&r.fTotalKm, &r.fKmSince, &r.fKmAfter, &r.fLitres,
                        &r.fUnitPrice, &r.fLitresLeft, &r.fLitresUsed, &r.fConsumption};
    for (int i = 0; i < 8; ++i) *fields[i] = ReadLeFloat(in + 8 + 4 * i);
    r.dwClosed = ReadLe32(in + 40);
    std::memcpy(r.reserved, in + 44, sizeof r.reserved);
    return r;
}

// The sums and the average start at 0, and an average of 0 means not yet known. The tag is copied
// in its enciphered form, without the terminating zero.
OilFileHeader MakeOilHeader(uint32_t lastUpdate) {
    OilFileHeader h{};
    h.dwLastUpdate = lastUpdate;
    std::memcpy(h.tag, kNameFuelTag.data(), kTagSize);
    return h;
}

bool IsOilTagValid(const OilFileHeader& header) {
    // Deciphered from a bounded copy: a tag without a zero byte ends at the buffer's end.
    char tag[kTagSize + 1] = {};
    std::memcpy(tag, header.tag, kTagSize);
    return DecodeHiddenString(tag) == u"oilinfo.bin";
}

// ---- The log ------------------------------------------------------------------------------

COilLog::COilLog(GPS_INFO& gpsInfo, platform::String path) : m_gpsInfo(gpsInfo), m_path(std::move(path)) {}

// The time comes from the live GPS record, whose year counts from 2000, so 24 becomes 2024 before
// packing.
uint32_t COilLog::NowPacked() const {
    return PackOilDate(LoadRelaxed(m_gpsInfo.wYear) + 2000, LoadRelaxed(m_gpsInfo.wMonth), LoadRelaxed(m_gpsInfo.wDay),
                       LoadRelaxed(m_gpsInfo.wHour), LoadRelaxed(m_gpsInfo.wMinute));
}

int COilLog::CalcOilRemainDistance() {
    platform::RecursiveLock lock(m_lock);
    std::vector<uint8_t> image;
    // A log with a single record gives no estimate either; at least a second one must have begun.
    if (ReadImage(m_path, image) != ReadResult::Ok || image.size() <= kOneRecordSize) return -1;
    const OilFileHeader header = ReadOilHeader(image.data());
    const OilRecord newest = ReadOilRecord(image.data() + kOilHeaderSize);
    // Without an average there is no estimate: unknown, not "0 km left".
    if (!(header.fAverage > 0)) return -1;
    // A range that is used up is reported as 0, because a negative value would be taken for the
    // unknown result -1.
    const int range = SaturateCast<int>(RangeKm(newest, header.fAverage));
    return range < 0 ? 0 : range;
}

void COilLog::AddOilMileage(uint32_t metres) {
    platform::RecursiveLock lock(m_lock);
    std::vector<uint8_t> image;
    if (ReadImage(m_path, image) != ReadResult::Ok || image.size() < kOneRecordSize) return;
    OilFileHeader header = ReadOilHeader(image.data());
    OilRecord open = ReadOilRecord(image.data() + kOilHeaderSize);
    // A closed newest record (the open one was deleted) belongs to the history and the
    // sums: no distance is credited to it.
    if (open.dwClosed != 0) return;

    // A tenth is added to the distance: 1000 m count as 1.1 km. The sum is formed in 64 bits, as
    // it could overflow 32 bits for a large `metres`.
    const float km = static_cast<float>(double(uint64_t(metres) + metres / 10) * 0.001);
    const uint32_t now = NowPacked();
    header.dwLastUpdate = now;
    open.dwLastUpdate = now;
    if (open.fLitresLeft < 0) open.fLitresLeft = 0;

    // With no average yet (a first fill, or sums brought to 0) the distance still counts
    // as driven on the fill, so that the average can form.
    const float average = header.fAverage;
    // Decides where the distance goes: to fKmSince while the estimate still has range left, to
    // fKmAfter once it is used up. The range is tested before the distance is added, so the update
    // that crosses the limit still goes wholly to fKmSince. A single record with a known average
    // goes straight to fKmAfter.
    const bool holds = average == 0.0f ||
                       (average > 0 && image.size() > kOneRecordSize && RangeKm(open, average) > 0);
    if (holds) {
        open.fKmSince += km;
        // 100 km at an average of 8 make 8 litres. While the average is 0 this stays 0, and
        // AddOilRecord sets the figure when it closes a first fill.
        open.fLitresUsed = open.fKmSince * average * 0.01f;
    } else {
        open.fKmAfter += km;
        // Beyond the estimated range the whole fill counts as used.
        open.fLitresUsed = open.fLitres;
    }
    PutHeader(image, header);
    PutRecords(image, {open}, 0);
    WriteImage(m_path, image);
}

// Returns 0 when the file holds anything after its header, and 1 when the log is empty, newly
// created or unusable. A missing file, or one too short for a header, is replaced by a new log
// with a header alone.
int COilLog::LoadHeader(OilStatData& out) {
    platform::RecursiveLock lock(m_lock);
    out.header = OilFileHeader{};
    out.newest = OilRecord{};
    out.nRecords = 0;
    std::vector<uint8_t> image;
    const ReadResult read = ReadImage(m_path, image);
    if (read == ReadResult::Failed) return 1;

    bool fresh = image.size() < kOilHeaderSize;
    if (!fresh) {
        out.header = ReadOilHeader(image.data());
        if (!IsOilTagValid(out.header)) {
            // A foreign or damaged tag: the old file is kept as a backup before the new
            // log starts. When it cannot be moved aside, the file stays as it is.
            if (!platform::fs::Rename(m_path, m_path + u".bad")) {
                out.header = MakeOilHeader(kOilNewLogDate);
                return 1;
            }
            fresh = true;
        } else if (image.size() >= kOneRecordSize) {
            out.newest = ReadOilRecord(image.data() + kOilHeaderSize);
        }
    }
    if (fresh) {
        out.header = MakeOilHeader(kOilNewLogDate);
        // Also discards the content of a file that was just renamed, so that the count below is 0
        // and not the number of records in that file.
        image.assign(kOilHeaderSize, 0);
        WriteOilHeader(image.data(), out.header);
        WriteImage(m_path, image);
    }
    out.nRecords = static_cast<int>(RecordCount(image.size()));
    return image.size() <= kOilHeaderSize ? 1 : 0;
}

bool COilLog::AddOilRecord(const OilRecord* record, bool fuelLight) {
    if (!record || record->dwDate == 0) return true;  // nothing to add
    platform::RecursiveLock lock(m_lock);
    std::vector<uint8_t> image;
    if (ReadImage(m_path, image) == ReadResult::Failed) return false;

    OilFileHeader header;
    size_t n = 0;
    if (image.size() >= kOilHeaderSize) {
        header = ReadOilHeader(image.data());
        n = RecordCount(image.size());
        // Leaves room for the new record. In a full log the last record drops out of the list,
        // while its distance and litres remain in the sums.
        if (n > size_t(kMaxOilRecords - 1)) n = kMaxOilRecords - 1;
    } else {
        header = MakeOilHeader(record->dwDate);
        image.clear();
    }

    OilRecord fresh = *record;
    std::vector<OilRecord> records = GetRecords(image, 0, n);
    if (n > 0) {
        OilRecord prev = records.front();
        records.erase(records.begin());
        if (prev.dwClosed == 0) {
            // The first fill was driven without an average, so its estimated use is no guide and
            // the whole fill is taken as used. The same holds when `fuelLight` is set. This must
            // come before the next step, which works out what is left: 40 litres with 32 used
            // leave 8, with `fuelLight` they leave 0.
            if (n == 1 || fuelLight) prev.fLitresUsed = prev.fLitres;
        }
        fresh.fLitresLeft = ClampAtZero(prev.fLitres - prev.fLitresUsed);
        // The sums take a record once, when it is closed.
        if (prev.dwClosed == 0) {
            // With sums of 1000 km and 80 litres, closing a record of 500 km and 30 litres gives
            // 1500 km and 110 litres: an average of about 7.33, while the record's own consumption
            // is 6.
            header.fKm += prev.fKmSince;
            header.fKmBeyond += prev.fKmAfter;
            header.fLitres += prev.fLitresUsed;
            RecomputeAverage(header);
            if (prev.fKmSince > 0) prev.fConsumption = prev.fLitresUsed / prev.fKmSince * 100.0f;
            prev.dwClosed = 1;
        }
        PlaceByDate(records, prev, false);
    }
    // The new record goes to the front whatever its date, because AddOilMileage and
    // CalcOilRemainDistance take the first record as the current one.
    records.insert(records.begin(), fresh);

    PutHeader(image, header);
    PutRecords(image, records, 0);
    return WriteImage(m_path, image);
}

void COilLog::LoadOilChart(int skip, OilStatData& out) {
    platform::RecursiveLock lock(m_lock);
    for (OilRecord& slot : out.chart) slot = OilRecord{};
    out.header = OilFileHeader{};
    out.newest = OilRecord{};
    out.nRecords = 0;
    std::vector<uint8_t> image;
    if (ReadImage(m_path, image) != ReadResult::Ok || image.size() < kOilHeaderSize) return;

    out.header = ReadOilHeader(image.data());
    if (image.size() >= kOneRecordSize) out.newest = ReadOilRecord(image.data() + kOilHeaderSize);
    const size_t count = RecordCount(image.size());
    out.nRecords = static_cast<int>(count);
    // `skip` counts records from the newest, and a negative value counts as 0. nRecords above is
    // the size of the whole log, not of the window.
    const size_t first = skip > 0 ? size_t(skip) : 0;
    if (first >= count) return;
    const size_t k = count - first < size_t(kOilChartSlots) ? count - first : size_t(kOilChartSlots);
    const std::vector<OilRecord> window = GetRecords(image, first, k);
    // The window sits at the end of the chart: three records fill the last three slots, newest
    // first, and the slots before them stay zeroed.
    for (size_t i = 0; i < k; ++i) out.chart[kOilChartSlots - k + i] = window[i];
}

// Pages count from 0. Page 2 with 5 rows starts at record 10, so a log of 12 records fills two
// slots and zeroes the rest of the buffer. On a return of 0 the buffer is left untouched.
int COilLog::LoadPage(int page, int rows, OilRecord (&buffer)[kOilPageRecords]) {
    if (page < 0 || rows <= 0) return 0;
    if (rows > kOilPageRecords) rows = kOilPageRecords;
    platform::RecursiveLock lock(m_lock);
    std::vector<uint8_t> image;
    if (ReadImage(m_path, image) != ReadResult::Ok || image.size() <= kOilHeaderSize) return 0;
    const size_t count = RecordCount(image.size());
    const size_t first = size_t(page) * size_t(rows);
    if (count <= first) return 0;
    for (OilRecord& slot : buffer) slot = OilRecord{};
    const size_t k = count - first < size_t(rows) ? count - first : size_t(rows);
    const std::vector<OilRecord> records = GetRecords(image, first, k);
    for (size_t i = 0; i < k; ++i) buffer[i] = records[i];
    return 1;
}

// Without `old` the record is added as history; with it, the record at `index` is replaced. `old`
// must be that record as it was loaded, since the sums are corrected by the difference from it and
// not from the file's copy. Returns the record's position after the save, or -1 on failure.
int COilLog::SaveRecord(const OilRecord* old, const OilRecord& record, int index) {
    platform::RecursiveLock lock(m_lock);
    std::vector<uint8_t> image;
    if (ReadImage(m_path, image) == ReadResult::Failed) return -1;
    OilFileHeader header =
        image.size() >= kOilHeaderSize ? ReadOilHeader(image.data()) : MakeOilHeader(kOilNewLogDate);
    if (image.size() < kOilHeaderSize) image.clear();
    const size_t count = RecordCount(image.size());

    OilRecord rec = record;
    size_t pos = 0;
    std::vector<OilRecord> records;
    if (!old) {
        // A past refuelling, closed: its whole fill counts as used, and it goes into the sums.
        const size_t n = count < size_t(kMaxOilRecords - 1) ? count : size_t(kMaxOilRecords - 1);
        records = GetRecords(image, 0, n);
        rec.fLitresUsed = rec.fLitres;
        header.fKm += rec.fKmSince;
        header.fKmBeyond += rec.fKmAfter;
        header.fLitres += rec.fLitresUsed;
        RecomputeAverage(header);
        pos = PlaceByDate(records, rec, true);
    } else {
        const size_t n = count < size_t(kMaxOilRecords) ? count : size_t(kMaxOilRecords);
        if (index < 0 || size_t(index) >= n) return -1;
        records = GetRecords(image, 0, n);
        if (rec.dwClosed != 0 && (rec.fKmSince != old->fKmSince || rec.fLitres != old->fLitres)) {
            // The sums hold the record's litres used: it moves with the corrected litres,
            // and the sums by what it moved.
            rec.fLitresUsed = ClampAtZero(old->fLitresUsed + (rec.fLitres - old->fLitres));
            // When 40 litres with 38 used are corrected to 45, used becomes 43 and the sum gains
            // 5. Corrected to 1, used is held at 0 and the sum loses 38, not 39, so it takes out
            // only what the record had put in.
            header.fKm += rec.fKmSince - old->fKmSince;
            header.fLitres += rec.fLitresUsed - old->fLitresUsed;
            RecomputeAverage(header);
        }
        if (rec.dwClosed != 0) {
            // Re-placed by date, never ahead of the open newest record.
            records.erase(records.begin() + index);
            pos = PlaceByDate(records, rec, true);
        } else {
            // An open record keeps its place even when its date changes, and the sums are not
            // touched because it is not in them yet.
            records[size_t(index)] = rec;
            pos = size_t(index);
        }
    }

    PutHeader(image, header);
    PutRecords(image, records, 0);
    if (!WriteImage(m_path, image)) return -1;
    return static_cast<int>(pos);
}

void COilLog::DeleteRecord(int index) {
    platform::RecursiveLock lock(m_lock);
    std::vector<uint8_t> image;
    if (ReadImage(m_path, image) != ReadResult::Ok || image.size() < kOneRecordSize) return;
    const size_t n = RecordCount(image.size());
    if (index < 0 || size_t(index) >= n) return;

    OilFileHeader header = ReadOilHeader(image.data());
    // The records behind the deleted one are written back one place earlier. With 5 records and
    // index 2, records 3 and 4 move to 2 and 3, and the resize below cuts off the old copy of the
    // last one. The resize has to follow the move.
    std::vector<OilRecord> tail = GetRecords(image, size_t(index), n - size_t(index));
    const OilRecord gone = tail.front();
    tail.erase(tail.begin());
    // Only a closed record is in the sums, and it leaves with what it added.
    if (gone.dwClosed != 0) {
        header.fKm = ClampAtZero(header.fKm - gone.fKmSince);
        header.fKmBeyond = ClampAtZero(header.fKmBeyond - gone.fKmAfter);
        header.fLitres = ClampAtZero(header.fLitres - gone.fLitresUsed);
        // Unlike RecomputeAverage, this drops the average to 0 when no distance remains, so that
        // CalcOilRemainDistance reports unknown and AddOilMileage starts forming an average again.
        header.fAverage = header.fKm > 0 ? header.fLitres / header.fKm * 100.0f : 0.0f;
    }
    PutHeader(image, header);
    PutRecords(image, tail, size_t(index));
    image.resize(kOilHeaderSize + (n - 1) * kOilRecordSize);
    WriteImage(m_path, image);
}

// ---- Remembered entry values ------------------------------------------------------------

namespace {

// The leading number of a stored text, or nothing.
std::optional<double> ReadRegistryNumber(const char16_t* name) {
    // A missing key, a missing value and text without a number all give nothing, so the callers
    // fall back to their defaults.
    platform::RegistryKey key;
    platform::String text;
    if (!key.Open(platform::RegistryHive::CurrentUser, kAppRegistryKey) || !key.QueryString(name, text, 1024))
        return std::nullopt;
    double value = 0;
    if (platform::ParseDecimal(platform::Utf16ToUtf8(platform::TrimLeft(text)), value) == 0) return std::nullopt;
    return value;
}

}  // namespace

float ReadOilPrice() {
    const std::optional<double> v = ReadRegistryNumber(u"oil_price");
    // Both limits are exclusive: a stored 0 or 200 gives the default price.
    return v && *v > 0 && *v < 200 ? static_cast<float>(*v) : kDefaultPrice;
}

float ReadOilCost() {
    const std::optional<double> v = ReadRegistryNumber(u"oil_cost");
    if (!v || !(*v > 0)) return kDefaultCost;
    // Compared as double before the conversion, because converting a value beyond the range of
    // float is undefined.
    return *v < double(FLT_MAX) ? static_cast<float>(*v) : FLT_MAX;
}

// The texts are stored as given, without a check; ReadOilPrice and ReadOilCost judge them when
// they are read back.
void WriteOilPriceAndCost(platform::StringView priceText, platform::StringView costText) {
    platform::RegistryKey key;
    if (!key.Create(platform::RegistryHive::CurrentUser, kAppRegistryKey)) return;
    key.SetString(u"oil_price", priceText);
    key.SetString(u"oil_cost", costText);
}
