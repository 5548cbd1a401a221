// The warning-point database: the read-only file of fixed warning points (opened once,
// kept open and mapped read-only, so records are read from the page cache without a copy
// of the file on the heap), its per-fix matcher and the tracker of the driver's own points.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/gps_info.h"
#include "core/prompt_sink.h"
#include "platform/base/clock.h"
#include "platform/base/text.h"
#include "warning/db_record.h"
#include "warning/point_codec.h"
#include "warning/point_db_check.h"
#include "warning/point_tracker.h"

// The text of the prompt-table row of a code without its prefix ("有测速照相限速60公里"
// for 16), or null when the table has no row for the code.
using PromptTextLookup = std::function<const char16_t*(uint16_t code)>;

class CPointDatabase {
public:
    enum : uint32_t { STATE_NONE = 0xFFFFFFFFu, STATE_TRACKING = 999 };
    // Stages of ShouldSpeak.
    enum { STAGE_FIRST = 1, STAGE_APPROACH = 2, STAGE_PASSED = 3 };

    // `appVersion` is the program's version text; a successful open appends the data
    // version to it. `promptText` gives the row texts that announcements are built from.
    CPointDatabase(GPS_INFO& gpsInfo, IPromptSink& prompts, platform::IClock& clock, platform::String& appVersion,
                   PromptTextLookup promptText = {});
    virtual ~CPointDatabase();
    CPointDatabase(const CPointDatabase&) = delete;
    CPointDatabase& operator=(const CPointDatabase&) = delete;

    // Opens and verifies the database at a device path, builds the descrambling table,
    // publishes the record count and loads the driver's point lists: 1, or 0 on any
    // failure (the count then stays 0). The lists are loaded either way, but for an open
    // refused because the database is open already.
    int Open(platform::StringView path);
    // The same for a host path without the driver's point lists (the database tools).
    int OpenHostFile(const std::string& hostPath);
    // Opens the database of the program folder: the scrambled file when it exists (flag
    // 1), otherwise the plain one (flag 0).
    int OpenInstalled();
    // Whether an open succeeded: false while the database is missing, damaged or not yet
    // opened (its points are then never warned of).
    bool IsOpen() const { return m_bOpen.load(std::memory_order_acquire); }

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

    // ---- The matcher (GPS thread)
    // Matches one plausible fix (degrees x 100000, course in degrees, km/h): the driver's
    // points first, then the nearest database point ahead on the road, with the first,
    // approach and passed announcements and the current warning in GPS_INFO.
    void OnGpsFix(int32_t latitude, int32_t longitude, int16_t heading, uint16_t speed);
    // 1 with the nearest acceptable record ahead and the metres to its reference point.
    int FindCandidate(int32_t latitude, int32_t longitude, int heading, uint16_t speed, DB_RECORD& record,
                      int32_t& distance);
    // 1 when the record lies ahead on the heading within its warning distance.
    int IsAhead(const DB_RECORD& record, int32_t latitude, int32_t longitude, int heading, uint16_t speed);
    // 1 when the record matches a point already announced or followed.
    int IsAnnounced(const DB_RECORD& record) const;
    // 1 when a prompt of this type is spoken at this speed and stage (STAGE_...).
    int ShouldSpeak(uint16_t type, uint16_t speed, int stage);
    // Queues the announcement of a point `distance` metres ahead and notes a section zone.
    void AnnouncePoint(uint16_t type, int32_t distance);

    // ---- The current warning (user-interface thread)
    int IsWarningActive();
    uint16_t GetWarningSpeedLimit();
    // Forgets the current warning and the queued prompts.
    void ResetWarning();
    // The driver's points changed (a point saved, revised, deleted, or an edit undone): the
    // driver's point followed is found afresh. A database point followed and not yet passed
    // stays as it is, shown and with its prompts, unless the edit revised or deleted it or a
    // driver's point now lies before it; otherwise the warning is reset.
    void OnUserPointsChanged();
    // The receiver fell silent: the warning shown and the prompts queued go, and so does
    // the section zone on screen, but the point followed is kept. At the first fix after
    // the silence it is warned of again where the search would offer it there, and left
    // silently otherwise; the zone comes back while its end is still ahead and its ten
    // minutes last.
    void WithdrawWarning();
    int32_t GetWarningDistanceNow();
    // 0 without an announced driver's point, 1 for a revised database point, 2 for an own one.
    int GetUserPointKind();
    // A copy of the current database point; 1 while one is followed.
    int GetCurrentRecord(DB_RECORD& record);

    CPointTracker& GetTracker() { return m_tracker; }

private:
    PointDbCheck OpenChecked(const std::string& hostPath);
    // true while the file is mapped and still as long as the mapping: a file cut short in
    // place would fault on access, so from then on records are read from the descriptor.
    bool MappingIntact();
    // Records [from, from + number), descrambled, into `out`: from the mapping when
    // `mapped`, else in one read through `scratch`. false when the read fails.
    bool LoadRecords(int64_t from, int64_t number, DB_RECORD* out, bool mapped, std::vector<uint8_t>& scratch);
    int FindByLatitude(int32_t latitude, bool mapped);
    // Loads the driver's own point lists after an open, whether it succeeded or not.
    void LoadTrackerLists();

    // false when the current point was passed or left and a new search is due.
    bool FollowCurrent(int32_t latitude, int32_t longitude, uint16_t speed);
    // The first fix after a withdrawal: the current point warned of again or left, and the
    // section zone back or not.
    void ResumeAfterSilence(int32_t latitude, int32_t longitude, int heading, uint16_t speed);
    // The current point shown and announced again where the search would offer it at this
    // fix; false when it is to be left.
    bool ResumeCurrent(int32_t latitude, int32_t longitude, int heading, uint16_t speed);
    // true when the end of a section zone lay on the way from the last fix to this one.
    bool SectionEndPassedSinceLastFix(int32_t latitude, int32_t longitude);
    // The current point was passed or left: a section zone's end ends the zone, whatever is
    // said, and the point is left.
    void EndCurrent();
    // Sets the state to none.
    void LeaveCurrent();
    // Whether an edit of the driver's points leaves the current point followed (under
    // m_matchLock).
    bool KeepsCurrentAfterEdit();
    void SearchNext(int32_t latitude, int32_t longitude, int heading, uint16_t speed);
    void NewSearch(int32_t latitude, int32_t longitude, int heading, uint16_t speed);
    void MakeCurrent(const DB_RECORD& record, int32_t distance, int heading, uint16_t speed);
    // The current point's warning on screen at `distance`, announced when its class is spoken.
    void ShowCurrent(int32_t distance, int heading, uint16_t speed);
    // The passed prompt of a point the vehicle is moving away from.
    void SayPassedLeaving(uint16_t type, uint16_t speed);
    // A point shown or announced at `distance` on this course.
    void NoteMet(const DB_RECORD& record, int32_t distance, int heading);
    // Each point met followed on this fix: its approach ends once it is reached, left or
    // turned from, and it is forgotten once the vehicle is far from it.
    void FollowMet(int32_t latitude, int32_t longitude, int heading, uint16_t speed);
    // true when a record is not to be offered at this position: a point met whose approach
    // goes on, or one passed or left while the vehicle is near enough for the right-on-top
    // test to take it.
    bool IsHeldBack(const DB_RECORD& record, int32_t latitude, int32_t longitude) const;

    GPS_INFO& m_gpsInfo;
    IPromptSink& m_prompts;
    platform::IClock& m_clock;
    platform::String& m_appVersion;

    int m_fd = -1;
    std::atomic<bool> m_bOpen{false};
    // The whole file mapped read-only (null when the mapping failed), and its length.
    const uint8_t* m_pMap = nullptr;
    size_t m_nMapSize = 0;
    std::atomic<bool> m_bMapShrunk{false};
    // 0 until an open succeeds; stored last, so a reader that sees records sees the table.
    std::atomic<uint32_t> m_nRecordCount{0};
    std::atomic<uint32_t> m_bScrambled{1};
    platform::String m_strDataVersion;
    DbKeyPart m_keyPart = {};
    bool m_bKeyPartGiven = false;
    PointDbCheck m_lastOpenResult = PointDbCheck::Ok;
    DB_HEADER m_header = {};
    uint8_t m_table[256] = {};
    // The scrambling of a record depends on its number modulo 64 only: the 16 bytes each of
    // those numbers is XORed with, taken from m_table at the open.
    uint8_t m_keystream[64][kDbRecordSize] = {};

    // The matcher's state, guarded by m_matchLock (taken before the tracker's lock).
    std::mutex m_matchLock;
    uint32_t m_dwState = STATE_NONE;
    DB_RECORD m_current = {};
    uint16_t m_wCurrentLimit = 0;
    uint8_t m_bActive = 0;
    uint8_t m_nApproachStage = 0;
    uint8_t m_bPassedSaid = 0;
    uint8_t m_nGrowing = 0;
    int32_t m_nLastDistance = 0;
    int32_t m_nFirstDistance = 0;
    // What a silence of the receiver withdrew, until the next fix the matcher sees.
    bool m_bWithdrawn = false;
    uint16_t m_wWithdrawnSection = 0;
    // The position of the last fix the matcher saw (m_bHaveLastFix once there was one).
    int32_t m_nLastFixLat = 0, m_nLastFixLon = 0;
    bool m_bHaveLastFix = false;
    std::vector<DB_RECORD> m_announced;
    // The points shown or announced (followed or not), kept beyond a new search. While the
    // approach to one goes on it is not offered again, which would announce it a second
    // time as the vehicle only comes nearer. Once it is reached, left or turned from, it is
    // still not taken up by the right-on-top test whenever the vehicle comes within its
    // reach, which would announce a point already behind (its reference point may lie well
    // before it) and pass it again.
    struct MetPoint {
        DB_RECORD record;
        int32_t nearest;  // metres to its reference point, the fewest since it was met
        int heading;      // the course when it was met
        uint8_t growing;  // fixes in a row farther than `nearest`
        bool left;        // its approach is over
    };
    std::vector<MetPoint> m_met;
    // Buffers of the candidate search, kept from fix to fix so that a fix allocates nothing.
    std::vector<DB_RECORD> m_range;
    std::vector<DB_RECORD> m_kept;
    std::vector<uint8_t> m_rangeBytes;
    // The angle of the last ahead test (-1: none yet; it is never negative) and its cosine
    // and sine.
    int m_nTrigAngle = -1;
    double m_dCos = 0, m_dSin = 0;

    PromptTextLookup m_promptText;
    CPointTracker m_tracker;
};
