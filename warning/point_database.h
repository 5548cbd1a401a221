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
    // 1 when the record matches a point met whose approach goes on: announced, followed, or
    // offered while a nearer point was followed.
    int IsAnnounced(const DB_RECORD& record) const;
    // 1 when a prompt of this type is spoken at this speed and stage (STAGE_...).
    int ShouldSpeak(uint16_t type, uint16_t speed, int stage);
    // Queues the announcement of a point `distance` metres ahead and notes a section zone.
    void AnnouncePoint(uint16_t type, int32_t distance);

    // ---- The current warning (user-interface thread)
    int IsWarningActive();
    uint16_t GetWarningSpeedLimit();
    // Forgets the current warning and the queued prompts: the point followed is not shown or
    // said again on this approach.
    void ResetWarning();
    // The driver's points changed (a point saved, revised, deleted, or an edit undone): the
    // driver's point followed is found afresh. A database point followed and not yet passed
    // stays as it is, shown and with its prompts, unless the edit revised or deleted it or a
    // driver's point now lies before it; otherwise the warning is reset.
    void OnUserPointsChanged();
    // The receiver fell silent: the warning shown and the prompts queued go, and so does
    // the section zone on screen, but the points followed are kept. After the silence the
    // current point is warned of again at the first fix where the search would offer it, and
    // let go silently when it is passed or left first (a zone's end still says its passing);
    // the zone comes back while no end of it was passed meanwhile and its ten minutes last.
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

    // One point met on the way and where its approach stands. Every point the search offers
    // gets one, and one follower brings them all up to date on each fix; the search, the
    // hold-back of points met, the resume after a silence and the edits of the driver's
    // points all read it.
    struct Approach {
        enum Stage : uint8_t {
            Seen,       // offered while a nearer point is followed; taken up once that one ends
            Announced,  // announced at once and never followed (kind 0)
            Followed,   // the current point now or earlier; announced when its class is spoken
            Over,       // passed, left or turned from
        };
        DB_RECORD record;
        Stage stage;
        bool active;         // warned of: shown and with its prompts (a reset clears it)
        bool withdrawn;      // a silence took its warning: warned of again where the search offers it
        bool passedSaid;
        uint8_t approachStage;  // 2 once the approach prompt is due no more
        uint8_t growing;        // fixes in a row farther than `nearest`
        int32_t nearest;        // metres to its reference point, the fewest since met (the distance shown)
        int32_t first;          // metres when it was first shown
        int32_t metres;         // at the last fix
        int heading;            // the course when it was met or announced again
    };

    // The one follower: each point met brought up to date on this fix, the current point
    // with its approach and passing prompts unless a driver's point takes precedence.
    void FollowApproaches(int32_t latitude, int32_t longitude, int heading, uint16_t speed, bool driversPoint,
                          bool afterSilence);
    // The current point on one fix, with its prompts; `nearer` when the distance did not grow.
    void FollowCurrent(Approach& a, int32_t longitude, int32_t latitude, int heading, uint16_t speed, bool nearer);
    // A point followed but not warned of now (behind a nearer one, withdrawn, reset, or
    // under a driver's point): its passing or leaving ends it without a word, but a zone's end.
    void FollowQuietly(Approach& a, uint16_t speed, bool nearer);
    // The passed prompt of a point followed; `leaving` when the vehicle is moving away.
    void SayPassed(Approach& a, uint16_t speed, bool leaving);
    // The approach to a point ends; the end of a section zone ends the zone.
    void EndApproach(Approach& a);
    // A point withdrawn by a silence, taken up: shown and announced again where the search
    // would offer it at this fix.
    void ResumeWithdrawn(Approach& a, int32_t latitude, int32_t longitude, int heading, uint16_t speed);
    // Whether the search would offer the point followed here (the 6 seconds aside).
    bool IsOfferedAgain(const Approach& a, int32_t latitude, int32_t longitude, int heading, uint16_t speed) const;
    // No point is current: the nearest of the points followed or seen that are still ahead
    // and of what the search offers here becomes current.
    void TakeUpNext(int32_t latitude, int32_t longitude, int heading, uint16_t speed);
    // A point is current: a point met that is now nearer is taken up, else a new point the
    // search offers is announced at once (kind 0), made current when it is nearer, or kept
    // for later.
    void SearchNext(int32_t latitude, int32_t longitude, int heading, uint16_t speed);
    // The point met becomes current: announced when it was only seen, shown again when it
    // was followed (once the search offers it, after a silence).
    void TakeUp(int index, int32_t latitude, int32_t longitude, int heading, uint16_t speed);
    // Whether a point `distance` metres away takes the place of the current point: the
    // nearer does, but a point of kind 0 announced at once gives way to one of kind 1.
    bool Precedes(const DB_RECORD& record, int32_t distance, const Approach& current) const;
    // The record of a point met, fresh in `stage` (an earlier approach to it is forgotten).
    Approach& NoteMet(const DB_RECORD& record, Approach::Stage stage, int32_t distance, int heading);
    // The point becomes current, announced when its class is spoken.
    void MakeCurrent(const DB_RECORD& record, int32_t distance, int heading, uint16_t speed);
    // The current warning written into GPS_INFO for the screens: the current point while it
    // is warned of, else none.
    void PublishWarning();
    // The section zone a silence took off the screen comes back while its time lasts and no
    // end of it was passed during the silence.
    void RestoreSection(int32_t latitude, int32_t longitude);
    // true when the end of a section zone was passed on the way from the last fix to this one,
    // whatever the road's shape.
    bool SectionEndPassedSinceLastFix(int32_t latitude, int32_t longitude);
    // true when the queued announcement of the type says something (a zone's end is said as
    // it is passed).
    bool AnnouncementSays(uint16_t type) const;
    // true when a record matches a point passed or left whose reference point is behind the
    // vehicle or within its passing distance: the right-on-top test does not take it up again.
    bool IsPassedOnTop(const DB_RECORD& record, int32_t latitude, int32_t longitude, int heading,
                       uint16_t speed) const;
    Approach* Current() { return m_nCurrent < 0 ? nullptr : &m_approaches[static_cast<size_t>(m_nCurrent)]; }
    const Approach* Current() const {
        return m_nCurrent < 0 ? nullptr : &m_approaches[static_cast<size_t>(m_nCurrent)];
    }
    // The current point while it is warned of: shown, not reset, not withdrawn by a silence.
    const Approach* Warned() const;
    // Whether the driver has neither revised nor deleted the record.
    bool IsUnedited(const DB_RECORD& record);
    // Whether an edit of the driver's points leaves the current point followed (under
    // m_matchLock).
    bool KeepsCurrentAfterEdit();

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

    // The matcher's state, guarded by m_matchLock (taken before the tracker's lock): the
    // points met, the current one among them (-1: none) and the fix before this one.
    std::mutex m_matchLock;
    std::vector<Approach> m_approaches;
    int m_nCurrent = -1;
    // A silence since the last fix, and the section code it took off the screen.
    bool m_bWithdrawn = false;
    uint16_t m_wWithdrawnSection = 0;
    // A zone's end was passed on this fix; a driver's point took precedence at the last one.
    bool m_bZoneEnded = false;
    bool m_bDriversPoint = false;
    int32_t m_nLastFixLat = 0, m_nLastFixLon = 0;
    bool m_bHaveLastFix = false;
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
