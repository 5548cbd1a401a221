/*
 * Keeps three lists of points, stored as masked files: ones the driver added, edited versions of
 * database records, and records to be hidden. Each GPS fix either goes on following the one
 * tracked point or searches the own and changed lists for the nearest one ahead, and the results
 * go out as prompts and as warning fields in the shared GPS_INFO. FilterCandidates drops the
 * database records that an edit replaces or hides. Edits change a list under m_lock, release it,
 * then save a snapshot, and one step can be undone. LoadLists has to run before saved points can
 * be found.
 */
#include "warning/point_tracker.h"

#include <algorithm>
#include <cstdlib>
#include <random>

#include "core/buffered_file.h"
#include "core/files.h"
#include "core/geometry.h"
#include "core/message_sink.h"
#include "core/relaxed.h"
#include "core/save_report.h"
#include "core/stored_names.h"
#include "core/table_message.h"
#include "platform/base/fs.h"
#include "warning/point_database.h"
#include "warning/warning_rules.h"

namespace {

constexpr uint16_t PROMPT_NEAR = 224;
constexpr uint16_t PROMPT_PASSED = 225;
constexpr uint32_t kReadWindow = 102400;
// Starting value for the best distance. It lies above kSearchMetres, so the first point that
// passes the other tests is taken.
constexpr int32_t kNoPoint = 0x0FFFFFFF;
// Own points are searched within this many coordinate units and metres.
constexpr int32_t kSearchUnits = 1500;
constexpr int32_t kSearchMetres = 850;
// The speed at which the near prompt of a driver's point is judged.
constexpr uint16_t kNearPromptSpeed = 60;


// How near a driver's point of this limit must be before it is announced.
int32_t AnnounceDistance(uint16_t limit) {
    // Higher limits get a longer lead. Above 80 there is no distance bound here, so such a point
    // is announced as soon as the approach is confirmed, and the search radius is the real bound.
    if (limit <= 50) return 230;
    if (limit <= 60) return 300;
    if (limit <= 80) return 400;
    return INT32_MAX;
}

// True when the difference of two headings is at most `within` degrees, across north too.
bool HeadingWithin(int a, int b, int within) {
    // Expects both headings within one turn. For 350 and 10 with `within` 28, the raw difference
    // is 340, which is at least 332, so they match although they lie on either side of north.
    const int d = std::abs(a - b);
    return d <= within || d >= 360 - within;
}

// Removes every entry with the point's identity; true when there was one.
bool RemoveAll(std::vector<USER_POINT>& list, const USER_POINT& point) {
    return std::erase_if(list, [&](const USER_POINT& e) { return IsSamePoint(e, point); }) > 0;
}

// Removes the first entry with the point's identity.
void RemoveFirst(std::vector<USER_POINT>& list, const USER_POINT& point) {
    // AddPoint doesn't check for duplicates, so the own list may hold a point twice. Removing one
    // entry takes back one addition and leaves the other.
    auto found = std::find_if(list.begin(), list.end(), [&](const USER_POINT& e) { return IsSamePoint(e, point); });
    if (found != list.end()) list.erase(found);
}

// Reads the lowest byte first whatever the byte order or alignment of the platform, as Put32
// writes it: the bytes 02 01 00 00 give 258.
uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

int AskYesNo(int code) { return ShowTableMessage(code, MB_TYPE_YESNO) == ID_YES ? 1 : 0; }

}  // namespace

CPointTracker::CPointTracker(CPointDatabase& owner, GPS_INFO& gpsInfo, IPromptSink& prompts,
                             platform::IClock& clock)
    : m_owner(owner), m_gpsInfo(gpsInfo), m_prompts(prompts), m_clock(clock) {}

CPointTracker::~CPointTracker() = default;

// ---- Following the driver's points -----------------------------------------------------

void CPointTracker::OnGpsFix(int32_t latitude, int32_t longitude, int heading) {
    platform::RecursiveLock lock(m_lock);
    // When following ends, the same fix goes straight on to a search, so a next point close behind
    // the last one isn't missed for a fix.
    if (m_pTracked) {
        if (FollowPoint(latitude, longitude, heading)) return;
        m_pTracked.reset();
    }
    SearchPoint(latitude, longitude, heading);
}

// Returns true while the point is still to be followed, false once it is passed or given up. The
// caller holds m_lock and has checked that m_pTracked is set.
bool CPointTracker::FollowPoint(int32_t latitude, int32_t longitude, int heading) {
    const USER_POINT point = *m_pTracked;
    const int32_t d = GetDistance(longitude, latitude, point.nLongitude, point.nLatitude);
    const int hd = std::abs(point.wHeading - heading);

    // m_nLastDistance is the smallest distance so far, because this branch doesn't update it. With
    // 60 stored, fixes at 62, 61 and 70 all count as growing, and the third ends the tracking. One
    // stray fix is thus tolerated. A heading difference of 325 or more is a small turn across
    // north, not a turn away.
    if (d > m_nLastDistance || (hd > 45 && hd < 325)) {
        m_nApproach = 0;
        // Within 45 metres of an announced point, a single growing or turned fix is enough to call
        // it passed.
        if (d < 45 && m_bAnnounced) {
            SayPassed();
            return false;
        }
        if (++m_nGrowing < 3) return true;
        if (d < 100 && m_bAnnounced) SayPassed();
        return false;
    }

    // A closing fix clears the count, so only growing fixes in a row lead to giving up.
    m_nGrowing = 0;
    m_nLastDistance = d;
    // The cast loses nothing: d is no larger than the distance found by the search, which was
    // below kSearchMetres.
    StoreRelaxed(m_gpsInfo.wWarnDistance, static_cast<uint16_t>(d));
    if (m_nApproach < UINT8_MAX) ++m_nApproach;

    // Two closing fixes in a row are needed, so a point found on one fix is announced on the
    // second fix after it at the earliest. With a limit of 60, a fix at 310 metres stays silent
    // and one at 295 announces.
    if (!m_bAnnounced && m_nApproach >= 2 && d <= AnnounceDistance(point.wLimit)) {
        m_bAnnounced = 1;
        m_owner.AnnouncePoint(point.wType, d);
        m_wLimit = point.wLimit;
        StoreRelaxed(m_gpsInfo.wWarnActive, 1);
        StoreRelaxed(m_gpsInfo.wWarnType, point.wType);
        StoreRelaxed(m_gpsInfo.wWarnLimit, m_wLimit);
    }
    // The flag is set before the conditions below are tested, so the near prompt gets one chance
    // per tracked point, even if it is then not spoken.
    if (d < 125 && m_bAnnounced && !m_bNearSaid) {
        m_bNearSaid = 1;
        if (point.wCategory != 0 && m_owner.ShouldSpeak(point.wType, kNearPromptSpeed, 2))
            m_prompts.QueuePrompt(PROMPT_NEAR, 1);
    }
    if (d <= 12 && m_bAnnounced) {
        SayPassed();
        return false;
    }
    return true;
}

void CPointTracker::SayPassed() {
    // Keeps the prompt to once per tracked point. SearchPoint and ResetTracking clear the flag.
    if (m_bPassedSaid) return;
    m_bPassedSaid = 1;
    m_prompts.QueuePrompt(PROMPT_PASSED, 1);
    StoreRelaxed(m_gpsInfo.wWarnActive, 0);
}

void CPointTracker::SearchPoint(int32_t latitude, int32_t longitude, int heading) {
    // All of this state belongs to a single tracked point, so it is cleared before a new one is
    // chosen. m_wLimit stays 0 until the new point is announced.
    m_bFromChanged = 0;
    m_wLimit = 0;
    m_bAnnounced = m_bNearSaid = m_bPassedSaid = 0;
    m_nGrowing = m_nApproach = 0;
    m_nLastDistance = 0;

    USER_POINT found = {};
    int32_t best = kNoPoint;
    const int own = FindNearest(latitude, longitude, heading, m_own, best, found);
    // Both calls share `best` and `found`, so a changed point wins only when it is strictly nearer
    // than the own one. At equal distance the own point stays.
    m_bFromChanged = static_cast<uint32_t>(FindNearest(latitude, longitude, heading, m_changed, best, found));
    if (!own && !m_bFromChanged) return;
    // A copy, so edits that move or erase list entries can't leave the tracked point dangling.
    m_pTracked = std::make_unique<USER_POINT>(found);
    m_nLastDistance = best;
}

int CPointTracker::FindNearest(int32_t latitude, int32_t longitude, int heading, const std::vector<USER_POINT>& list,
                               int32_t& best, USER_POINT& found) const {
    // Read once, so that the whole pass uses the same setting.
    const uint16_t classes = LoadRelaxed(m_gpsInfo.settings.wAlertClasses);
    int aheadX = 0, aheadY = 0;
    AngleToOffset(heading, aheadX, aheadY);
    int result = 0;
    for (const USER_POINT& e : list) {
        if (!IsTypeOffered(e.wType, classes)) continue;
        // Two angles are tested: here the point's own heading must agree with the direction of
        // travel, and further down the bearing to the point must lie ahead.
        if (!HeadingWithin(e.wHeading, heading, 28)) continue;
        // A cheap box test that spares distant points the distance calculation. The 64-bit
        // subtraction can't overflow for coordinates far apart.
        if (std::abs(int64_t{e.nLatitude} - latitude) >= kSearchUnits ||
            std::abs(int64_t{e.nLongitude} - longitude) >= kSearchUnits)
            continue;
        // The geometry functions take longitude first, while the methods here take latitude first.
        const int32_t d = GetDistance(longitude, latitude, e.nLongitude, e.nLatitude);
        if (d >= kSearchMetres || d >= best) continue;
        if (!HeadingWithin(GetAngle(longitude, latitude, e.nLongitude, e.nLatitude), heading, 25)) continue;
        // Not behind: a position a little ahead on the heading is no farther from it.
        if (GetDistance(longitude + aheadX, latitude + aheadY, e.nLongitude, e.nLatitude) > d) continue;
        found = e;
        best = d;
        result = 1;
    }
    return result;
}

void CPointTracker::FilterCandidates(std::vector<DB_RECORD>& records) {
    platform::RecursiveLock lock(m_lock);
    // Matches on exact position and heading, not on type. Records hold half the heading in
    // degrees, so byHeading 45 matches a point with wHeading 90.
    auto edited = [](const std::vector<USER_POINT>& list, const DB_RECORD& r) {
        const int32_t lat = RefLatitude(r), lon = RefLongitude(r);
        const int heading = 2 * r.byHeading;
        return std::any_of(list.begin(), list.end(), [&](const USER_POINT& e) {
            return e.nLatitude == lat && e.nLongitude == lon && e.wHeading == heading;
        });
    };
    std::erase_if(records, [&](const DB_RECORD& r) { return edited(m_changed, r) || edited(m_suppressed, r); });
}

void CPointTracker::ResetTracking() {
    platform::RecursiveLock lock(m_lock);
    m_wLimit = 0;
    m_bAnnounced = m_bNearSaid = m_bPassedSaid = 0;
    m_nGrowing = m_nApproach = 0;
    m_nLastDistance = 0;
    m_pTracked.reset();
}

void CPointTracker::GetCurrentPoint(USER_POINT& out) {
    platform::RecursiveLock lock(m_lock);
    out = m_pTracked ? *m_pTracked : USER_POINT{};
}

int CPointTracker::IsPointAnnounced() {
    platform::RecursiveLock lock(m_lock);
    return m_bAnnounced;
}

int CPointTracker::IsOwnPointTracked() {
    platform::RecursiveLock lock(m_lock);
    // Tells the outcome of the last search, not whether a point is tracked now: it is also 1 when
    // that search found nothing.
    return m_bFromChanged == 0 ? 1 : 0;
}

int32_t CPointTracker::GetLastDistance() {
    platform::RecursiveLock lock(m_lock);
    return m_nLastDistance;
}

uint16_t CPointTracker::GetTrackedLimit() {
    platform::RecursiveLock lock(m_lock);
    return m_wLimit;
}

// ---- List files --------------------------------------------------------------------------

void CPointTracker::LoadLists() {
    LoadList(m_own, DecodeHiddenString(kNameOwnPoints));
    LoadList(m_changed, DecodeHiddenString(kNameChangedPoints));
    LoadList(m_suppressed, DecodeHiddenString(kNameSuppressedPoints));
}

int CPointTracker::LoadList(std::vector<USER_POINT>& list, platform::StringView name) {
    const platform::String folder = GetUserFolder();
    platform::fs::CreateDirectory(folder);  // a failure shows at the next save

    platform::RecursiveLock lock(m_lock);
    // Cleared first, so a missing, short or inconsistent file leaves an empty list and a result of
    // 0.
    list.clear();
    CBufferedFile file;
    if (!file.Open(folder + platform::String(name), 0, kReadWindow)) return 0;
    uint8_t header[kUserListHeaderSize];
    if (file.Read(header, sizeof header) != sizeof header) return 0;
    // The header holds three 32-bit words: the size of the whole file, the key, and the number of
    // points XORed with the key.
    const uint32_t size = Get32(header), key = Get32(header + 4), count = Get32(header + 8) ^ key;
    // In 64 bits, so that no count can wrap around to the file's size.
    if (size != file.GetLength() || size != kUserListHeaderSize + uint64_t{kUserPointSize} * count) return 0;

    // Filled apart from the list, so a read that fails halfway doesn't leave part of the points in
    // it.
    std::vector<USER_POINT> loaded;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t bytes[kUserPointSize];
        if (file.Read(bytes, sizeof bytes) != sizeof bytes) return 0;
        USER_POINT point;
        UnmaskUserPoint(bytes, key, point);
        loaded.push_back(point);
    }
    list = std::move(loaded);
    return 1;
}

int CPointTracker::SaveList(const std::vector<USER_POINT>& list, platform::StringView name) {
    const platform::String folder = GetUserFolder();
    platform::fs::CreateDirectory(folder);
    // The snapshot is taken under the lock and written without it, so a slow disk doesn't hold up
    // GPS fixes. Callers should therefore not hold m_lock.
    const std::vector<USER_POINT> points = CopyList(list);

    const uint64_t size = kUserListHeaderSize + uint64_t{kUserPointSize} * points.size();
    // The size field in the header has 32 bits, so a larger list is refused rather than written
    // with a wrong size.
    bool ok = size <= UINT32_MAX;
    if (ok) {
        std::minstd_rand keyRandom(m_clock.Tick());
        // One draw stays below 2^31, so two are added to reach the top bit as well. The sum is at
        // most 4294967292 and doesn't wrap.
        const uint32_t key = static_cast<uint32_t>(keyRandom()) + static_cast<uint32_t>(keyRandom());
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        Put32(bytes.data(), static_cast<uint32_t>(size));
        Put32(bytes.data() + 4, key);
        Put32(bytes.data() + 8, static_cast<uint32_t>(points.size()) ^ key);
        uint8_t* out = bytes.data() + kUserListHeaderSize;
        for (const USER_POINT& point : points) {
            // UnmaskUserPoint gets only the key, so loading doesn't depend on what the filler was.
            std::minstd_rand filler(m_clock.Tick());
            MaskUserPoint(point, key, filler, out);
            out += kUserPointSize;
        }
        const platform::String path = folder + platform::String(name);
        ok = ReportSave(path, platform::fs::WriteFileAtomic(path, bytes.data(), bytes.size()));
    }
    // The list in memory keeps its edit when the save fails; only the file lags behind.
    if (!ok) {
        ShowTableMessage(TABLE_MSG_SAVE_FAILED, MB_TYPE_OK);
        return 0;
    }
    return 1;
}

int CPointTracker::SaveOwnList() { return SaveList(m_own, DecodeHiddenString(kNameOwnPoints)); }
int CPointTracker::SaveChangedList() { return SaveList(m_changed, DecodeHiddenString(kNameChangedPoints)); }
int CPointTracker::SaveSuppressedList() { return SaveList(m_suppressed, DecodeHiddenString(kNameSuppressedPoints)); }

// The callers pass a reference to a member without holding the lock, and its elements are read
// only once the lock is taken here.
std::vector<USER_POINT> CPointTracker::CopyList(const std::vector<USER_POINT>& list) {
    platform::RecursiveLock lock(m_lock);
    return list;
}

std::vector<USER_POINT> CPointTracker::GetOwnList() { return CopyList(m_own); }
std::vector<USER_POINT> CPointTracker::GetChangedList() { return CopyList(m_changed); }
std::vector<USER_POINT> CPointTracker::GetSuppressedList() { return CopyList(m_suppressed); }

// ---- Edits -------------------------------------------------------------------------------

USER_POINT* CPointTracker::FindPoint(std::vector<USER_POINT>& list, const USER_POINT& point) {
    // The pointer leads into the vector, so it is good only under m_lock and until the list is
    // next changed.
    for (USER_POINT& e : list)
        if (IsSamePoint(e, point)) return &e;
    return nullptr;
}

int CPointTracker::AddPoint(const USER_POINT& point, int remember) {
    {
        platform::RecursiveLock lock(m_lock);
        m_own.push_back(point);
        // UndoLast passes 0 when it puts a deleted point back, so that the undo isn't recorded as
        // a new step.
        if (remember) {
            m_dwLastOp = OP_ADD;
            m_undo = point;
        }
    }
    return SaveOwnList();
}

int CPointTracker::ChangePoint(const USER_POINT& newPoint, const USER_POINT& oldPoint, int remember) {
    const USER_POINT revised = newPoint;  // either may be the undo copy
    bool own = false, unsuppressed = false;
    {
        platform::RecursiveLock lock(m_lock);
        if (remember) {
            m_undo = oldPoint;
            m_dwLastOp = OP_CHANGE;
        }
        // The entry is looked up by the identity of the new version. An own point is replaced in
        // its own list; anything else is taken as a database point and goes to the changed list,
        // replacing an earlier edit. Either way the entry moves to the end.
        if (FindPoint(m_own, revised)) {
            own = true;
            RemoveFirst(m_own, revised);
            m_own.push_back(revised);
        } else {
            RemoveAll(m_changed, revised);
            m_changed.push_back(revised);
            unsuppressed = RemoveAll(m_suppressed, revised);
        }
    }
    if (own) return SaveOwnList();
    int result = SaveChangedList();
    // Keeps the file in step with the list, so the point is not deleted again at the next start.
    if (unsuppressed && !SaveSuppressedList()) result = 0;
    return result;
}

int CPointTracker::DeletePoint(const USER_POINT& pointIn) {
    const USER_POINT point = pointIn;
    bool own = false;
    {
        // The lock is released before the question, so fixes are still handled while the dialog
        // waits for an answer.
        platform::RecursiveLock lock(m_lock);
        own = FindPoint(m_own, point) != nullptr;
    }
    if (!AskYesNo(TABLE_MSG_CONFIRM_DELETE)) return 0;

    if (own) {
        {
            platform::RecursiveLock lock(m_lock);
            m_undo = point;
            m_dwLastOp = OP_DELETE;
            RemoveFirst(m_own, point);
        }
        return SaveOwnList();
    }
    bool wasChanged = false;
    {
        platform::RecursiveLock lock(m_lock);
        // A database record can't be erased here, so it is hidden by an entry in the suppressed
        // list. Removing old entries first keeps it there just once.
        wasChanged = RemoveAll(m_changed, point);
        RemoveAll(m_suppressed, point);
        m_suppressed.push_back(point);
        m_undo = point;
        m_dwLastOp = OP_DELETE;
    }
    if (wasChanged) SaveChangedList();
    return SaveSuppressedList();
}

int CPointTracker::UndoLast() {
    uint32_t op = OP_NONE;
    USER_POINT undo = {};
    {
        // Works on copies, because the lock can't be held across the question. Answering no leaves
        // the step in place, so it can still be undone later.
        platform::RecursiveLock lock(m_lock);
        op = m_dwLastOp;
        undo = m_undo;
    }
    switch (op) {
    case OP_ADD: {
        if (!AskYesNo(TABLE_MSG_CONFIRM_UNDO_ADD)) return 0;
        {
            platform::RecursiveLock lock(m_lock);
            RemoveFirst(m_own, undo);
            m_dwLastOp = OP_NONE;
        }
        SaveOwnList();
        return 1;
    }
    case OP_CHANGE:
        if (!AskYesNo(TABLE_MSG_CONFIRM_UNDO_CHANGE)) return 0;
        // Puts the old values back as another change. For a database point they stay as an entry
        // in the changed list, which goes on replacing the record.
        ChangePoint(undo, undo, 0);
        break;
    case OP_DELETE: {
        if (!AskYesNo(TABLE_MSG_CONFIRM_UNDO_DELETE)) return 0;
        bool wasSuppressed = false;
        {
            platform::RecursiveLock lock(m_lock);
            // Shows which way the deletion went: a suppressed point only has to be released, while
            // one not found there was an own point and has to be added again.
            wasSuppressed = RemoveAll(m_suppressed, undo);
        }
        if (wasSuppressed)
            SaveSuppressedList();
        else
            AddPoint(undo, 0);
        break;
    }
    default:
        return 0;
    }
    // Cleared once the step is undone, so a second call returns 0 until a new edit is remembered.
    // The result 1 means the step was undone in memory, whatever the save returned.
    platform::RecursiveLock lock(m_lock);
    m_dwLastOp = OP_NONE;
    return 1;
}

int CPointTracker::HasUndoStep() {
    platform::RecursiveLock lock(m_lock);
    return m_dwLastOp != OP_NONE ? 1 : 0;
}
