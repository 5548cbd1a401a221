// The warning-point database: the read-only file of fixed warning points (opened once,
// kept open, read record by record) and its per-fix matcher.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "core/gps_info.h"
#include "core/prompt_sink.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "warning/db_record.h"
#include "warning/point_codec.h"
#include "warning/point_db_check.h"

class CPointDatabase {
public:
    // `appVersion` is the program's version text; a successful open appends the data
    // version to it.
    CPointDatabase(GPS_INFO& gpsInfo, IPromptSink& prompts, platform::IClock& clock, platform::String& appVersion);
    virtual ~CPointDatabase();
    CPointDatabase(const CPointDatabase&) = delete;
    CPointDatabase& operator=(const CPointDatabase&) = delete;

    // Opens and verifies the database at a device path, builds the descrambling table and
    // publishes the record count: 1, or 0 on any failure (the count then stays 0).
    int Open(platform::StringView path);
    // The same for a host path (the database tools).
    int OpenHostFile(const std::string& hostPath);
    // Opens the database of the program folder: the scrambled file when it exists (flag
    // 1), otherwise the plain one (flag 0).
    int OpenInstalled();

    // Record n, descrambled: 1, or 0 when n is outside 0..count-1 or the read fails.
    int ReadRecord(int n, DB_RECORD& record);
    // Records first..last (clamped to the file) read at once and descrambled; null when
    // the range is empty or the read or the allocation fails.
    std::unique_ptr<DB_RECORD[]> ReadRecordRange(int first, int last, int& count);
    // Index of a record near `latitude` by binary search: -1 for an empty database, 0 for
    // one or two records; callers widen the range by 4 records on each side.
    int FindRecordByLatitude(int32_t latitude);
    // Descrambles the 16 stored bytes of record n in place (only with the flag set).
    void DescrambleRecord(uint8_t* bytes, int n) const;

    // Copies a newer verified database from the storage card over the installed one, in
    // one atomic replace, and says so: 1 when it was copied.
    int UpdateFromCard();
    int UpdateFromCard(platform::StringView cardPath, platform::StringView installedPath);

    void SetScrambled(uint32_t flag) { m_bScrambled.store(flag, std::memory_order_relaxed); }
    uint32_t IsScrambled() const { return m_bScrambled.load(std::memory_order_relaxed); }
    // Uses this key part instead of the setting read at the next open (tools, tests).
    void SetKeyPart(const DbKeyPart& keyPart);

    uint32_t GetRecordCount() const { return m_nRecordCount.load(std::memory_order_acquire); }
    const platform::String& GetDataVersion() const { return m_strDataVersion; }
    // The header of the open database, decoded; meaningful after a successful open.
    const DB_HEADER& GetHeader() const { return m_header; }
    // The result of the last open.
    PointDbCheck GetOpenResult() const { return m_lastOpenResult; }

    // Matches one plausible fix (degrees x 100000, course in degrees, km/h).
    void OnGpsFix(int32_t latitude, int32_t longitude, int16_t heading, uint16_t speed);

private:
    PointDbCheck OpenChecked(const std::string& hostPath);
    // Loads the driver's own point lists after a successful open.
    void LoadTrackerLists();

    GPS_INFO& m_gpsInfo;
    IPromptSink& m_prompts;
    platform::IClock& m_clock;
    platform::String& m_appVersion;

    int m_fd = -1;
    // 0 until an open succeeds; stored last, so a reader that sees records sees the table.
    std::atomic<uint32_t> m_nRecordCount{0};
    std::atomic<uint32_t> m_bScrambled{1};
    platform::String m_strDataVersion;
    DbKeyPart m_keyPart = {};
    bool m_bKeyPartGiven = false;
    PointDbCheck m_lastOpenResult = PointDbCheck::Ok;
    DB_HEADER m_header = {};
    uint8_t m_table[256] = {};
};
