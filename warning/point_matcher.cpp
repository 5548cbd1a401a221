// The per-fix matcher of CPointDatabase: one database point is followed at a time (the
// current point), from its first announcement through the approach to its passing.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/geometry.h"
#include "core/relaxed.h"
#include "warning/point_database.h"
#include "warning/warning_rules.h"

namespace {

constexpr uint16_t PROMPT_FIRST = 227;   // tone before an announcement
constexpr uint16_t PROMPT_NEAR = 224;    // tone when a point is near
constexpr uint16_t PROMPT_PASSED = 225;  // tone when a point is passed
// Records within this many coordinate units of the position are searched.
constexpr int32_t kSearchSpan = 700;
// The approximate latitude search is widened by this many records on each side.
constexpr int kRangeMargin = 4;
constexpr int64_t kNoCandidate = 0x0FFFFFFF;
constexpr double kRadiansPerDegree = 0.017453292519943295;
// The right-on-top radius at the highest speeds.
constexpr int32_t kOnTopMax = 50;

int32_t OnTopRadius(uint16_t speed) { return speed <= 70 ? 30 : speed <= 100 ? 40 : kOnTopMax; }
// A followed point this near is being passed.
bool IsPassing(int32_t distance, uint16_t speed) { return double(distance) < 0.3 * speed; }
// Within this distance of a followed point the approach is said.
int ApproachDistance(uint16_t speed) { return std::max(static_cast<int>(speed * 1.7), 100); }

// Two records of the same point: close headings, the same code, reference points within 45
// units.
bool IsSamePoint(const DB_RECORD& a, const DB_RECORD& b) {
    return std::abs(a.byHeading - b.byHeading) <= 15 && a.byType == b.byType &&
           std::abs(int64_t{RefLongitude(a)} - RefLongitude(b)) <= 45 &&
           std::abs(int64_t{RefLatitude(a)} - RefLatitude(b)) <= 45;
}

int32_t ClampToInt32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

uint16_t GetWarningDistance(uint16_t limit, uint16_t code, uint16_t speed) {
    if (limit == 0) {
        if (IsNeverOffered(code)) return 960;
        if (speed <= 50) return 350;
        if (speed <= 70) return 400;
        if (speed <= 90) return 500;
        if (speed <= 100) return 600;
        return 700;
    }
    uint16_t result = limit <= 40    ? 250
                      : limit <= 50  ? 300
                      : limit <= 60  ? 350
                      : limit <= 70  ? 400
                      : limit <= 80  ? 450
                      : limit <= 100 ? 500
                                     : 600;
    // A red-light camera with a low limit is not warned of at high speed.
    if (code < kFirstSpeedCamera && ((limit <= 50 && speed >= 90) || (limit <= 60 && speed >= 100))) result = 0;
    if (limit >= 120 && speed <= 80) return 500;
    if (limit >= 100 && speed <= 70) return 450;
    if (limit >= 90 && speed <= 60) return 400;
    return result;
}

// ---- Per fix -----------------------------------------------------------------------------

void CPointDatabase::OnGpsFix(int32_t latitude, int32_t longitude, int16_t heading16, uint16_t speed) {
    std::lock_guard<std::mutex> lock(m_matchLock);
    const int heading = heading16;
    m_tracker.OnGpsFix(latitude, longitude, heading);
    // A driver's point takes precedence: the database is not consulted on this fix.
    if (m_tracker.IsPointAnnounced()) return;

    if (m_bWithdrawn) {
        m_bWithdrawn = false;
        const bool following = m_dwState != STATE_NONE;
        const bool resumed = !following || ResumeCurrent(latitude, longitude, heading, speed);
        // The zone the silence took off the screen, unless its end was passed meanwhile or
        // its time ran out.
        const bool endPassed = following && !resumed && m_current.byType == kSectionEnd;
        if (m_wWithdrawnSection != 0 && !endPassed && LoadRelaxed(m_gpsInfo.wSectionCode) == 0 &&
            !SectionZoneOver(m_clock.Tick(), LoadRelaxed(m_gpsInfo.dwSectionTick)))
            StoreRelaxed(m_gpsInfo.wSectionCode, m_wWithdrawnSection);
        m_wWithdrawnSection = 0;
        if (!resumed) LeaveCurrent();
    }

    if (m_dwState != STATE_NONE) {
        if (FollowCurrent(latitude, longitude, speed)) {
            SearchNext(latitude, longitude, heading, speed);
            return;
        }
        LeaveCurrent();
    }
    NewSearch(latitude, longitude, heading, speed);
}

void CPointDatabase::LeaveCurrent() {
    m_dwState = STATE_NONE;
    m_left = m_current;
    m_bHaveLeft = true;
}

bool CPointDatabase::ResumeCurrent(int32_t latitude, int32_t longitude, int heading, uint16_t speed) {
    if (!m_bActive) return true;  // nothing of it was shown
    const int32_t refLat = RefLatitude(m_current), refLon = RefLongitude(m_current);
    const int32_t v = GetDistance(longitude, latitude, refLon, refLat);
    // Ahead: not within the passing distance, and in front of the vehicle rather than
    // behind it.
    const int off = std::abs(GetAngle(longitude, latitude, refLon, refLat) - heading);
    if (IsPassing(v, speed) || (off >= 90 && off <= 270)) return false;

    m_nLastDistance = v;
    m_nGrowing = 0;
    ShowCurrent(v, speed);
    // Said with the announcement: no approach prompt right after it.
    if (v < ApproachDistance(speed)) m_nApproachStage = 2;
    return true;
}

bool CPointDatabase::FollowCurrent(int32_t latitude, int32_t longitude, uint16_t speed) {
    const uint16_t type = m_current.byType;
    const int32_t v = GetDistance(longitude, latitude, RefLongitude(m_current), RefLatitude(m_current));

    if (v > m_nLastDistance) {  // moving away
        if (v < 10 && m_bActive) {
            if (!m_bPassedSaid) SayPassedLeaving(type, speed);
            return false;
        }
        if (++m_nGrowing < 3) return true;
        if (v < 120 && !m_bPassedSaid && m_bActive) SayPassedLeaving(type, speed);
        return false;
    }

    m_nLastDistance = v;
    m_nGrowing = 0;
    StoreRelaxed(m_gpsInfo.wWarnDistance, static_cast<uint16_t>(v));
    if (!m_bActive) return true;

    if (IsPassing(v, speed)) {
        if (m_bPassedSaid) return false;
        m_bPassedSaid = 1;
        if (ShouldSpeak(type, speed, STAGE_PASSED)) {
            if (IsSpeedCamera(type)) {
                m_prompts.QueuePrompt(PROMPT_FIRST, 1);
                m_prompts.QueueText(u"已通过", 1);
            } else if (type == kSectionEnd) {
                m_prompts.QueuePrompt(kSectionEnd, 0);
                StoreRelaxed(m_gpsInfo.wSectionCode, 0);
            } else if (!IsSectionStart(type)) {
                m_prompts.QueuePrompt(PROMPT_PASSED, 1);
            }
        }
        StoreRelaxed(m_gpsInfo.wWarnActive, 0);
        return false;
    }

    if (v < ApproachDistance(speed) && m_nApproachStage <= 1) {
        m_nApproachStage = 2;
        if (ShouldSpeak(type, speed, STAGE_APPROACH)) {
            if (m_nFirstDistance > 320 && type >= kFirstSpeedCamera && type <= kLastCameraCode) {
                if (!IsSectionStart(type)) {
                    m_prompts.QueuePrompt(PROMPT_FIRST, 1);
                    m_prompts.QueueText(platform::Format(u"车速%s公里", NumberToChineseText(speed)), 1);
                }
            } else if (!IsSectionStart(type) && type != kSectionEnd) {
                m_prompts.QueuePrompt(PROMPT_NEAR, 1);
            }
        }
    }
    return true;
}

void CPointDatabase::SayPassedLeaving(uint16_t type, uint16_t speed) {
    m_bPassedSaid = 1;
    if (ShouldSpeak(type, speed, STAGE_PASSED)) {
        if (IsSpeedCamera(type)) {
            m_prompts.QueuePrompt(PROMPT_FIRST, 1);
            m_prompts.QueueText(u"已通过", 1);
        } else {
            m_prompts.QueuePrompt(PROMPT_PASSED, 1);
        }
    }
    StoreRelaxed(m_gpsInfo.wWarnActive, 0);
}

void CPointDatabase::SearchNext(int32_t latitude, int32_t longitude, int heading, uint16_t speed) {
    DB_RECORD record;
    int32_t distance = 0;
    if (!FindCandidate(latitude, longitude, heading, speed, record, distance)) return;
    m_announced.push_back(record);
    if (record.byKind == 0) {  // spoken at once, never followed
        AnnouncePoint(record.byType, distance);
        return;
    }
    if (m_current.byKind != 0) return;
    MakeCurrent(record, distance, speed);
}

void CPointDatabase::NewSearch(int32_t latitude, int32_t longitude, int heading, uint16_t speed) {
    m_nFirstDistance = 0;
    m_wCurrentLimit = 0;
    m_bActive = m_nApproachStage = m_bPassedSaid = m_nGrowing = 0;
    m_nLastDistance = 0;
    StoreRelaxed(m_gpsInfo.wWarnActive, 0);
    // A followed point may be offered again once it has been left.
    std::erase_if(m_announced, [](const DB_RECORD& r) { return r.byKind == 1; });

    DB_RECORD record;
    int32_t distance = 0;
    const int found = FindCandidate(latitude, longitude, heading, speed, record, distance);
    m_announced.clear();
    if (!found) return;
    m_announced.push_back(record);
    MakeCurrent(record, distance, speed);
}

void CPointDatabase::MakeCurrent(const DB_RECORD& record, int32_t distance, uint16_t speed) {
    m_dwState = STATE_TRACKING;
    m_current = record;
    m_nLastDistance = m_nFirstDistance = distance;
    m_wCurrentLimit = GetSpeedByType(record.byType);
    m_bActive = 1;
    m_nApproachStage = m_bPassedSaid = m_nGrowing = 0;
    ShowCurrent(distance, speed);
}

void CPointDatabase::ShowCurrent(int32_t distance, uint16_t speed) {
    const uint16_t type = m_current.byType;
    StoreRelaxed(m_gpsInfo.wWarnActive, 1);
    StoreRelaxed(m_gpsInfo.wWarnDistance, static_cast<uint16_t>(distance));
    StoreRelaxed(m_gpsInfo.wWarnType, type);
    StoreRelaxed(m_gpsInfo.wWarnLimit, m_wCurrentLimit);
    if (ShouldSpeak(type, speed, STAGE_FIRST)) AnnouncePoint(type, distance);
}

// ---- Candidates --------------------------------------------------------------------------

int CPointDatabase::FindCandidate(int32_t latitude, int32_t longitude, int heading, uint16_t speed,
                                  DB_RECORD& record, int32_t& distance) {
    const bool mapped = MappingIntact();
    const int lo = FindByLatitude(ClampToInt32(int64_t{latitude} - kSearchSpan), mapped);
    const int hi = FindByLatitude(ClampToInt32(int64_t{latitude} + kSearchSpan), mapped);
    if (hi < 0) return 0;
    // The records from lo to hi widened by the margin, clamped to the file.
    const int64_t total = GetRecordCount();
    const int64_t from = std::max((lo < 0 ? -kRangeMargin : lo - kRangeMargin), 0);
    const int64_t to = std::min<int64_t>(hi + kRangeMargin, total - 1);
    const int64_t count = std::min(to - from + 1, total);
    if (count <= 0) return 0;
    if (m_range.size() < static_cast<size_t>(count)) m_range.resize(static_cast<size_t>(count));
    if (!LoadRecords(from, count, m_range.data(), mapped, m_rangeBytes)) return 0;

    if (m_bHaveLeft && GetDistance(longitude, latitude, m_left.nLongitude, m_left.nLatitude) >= kOnTopMax)
        m_bHaveLeft = false;

    const uint16_t classes = LoadRelaxed(m_gpsInfo.settings.wAlertClasses);
    std::vector<DB_RECORD>& kept = m_kept;
    kept.clear();
    for (int64_t i = 0; i < count; ++i) {
        const DB_RECORD& r = m_range[static_cast<size_t>(i)];
        if (!IsTypeOffered(r.byType, classes)) continue;
        if (std::abs(int64_t{r.nLongitude} - longitude) > kSearchSpan) continue;
        const int d = std::abs(2 * r.byHeading - heading);
        if (d >= 28 && d <= 332) continue;
        if (IsAnnounced(r)) continue;
        if (m_bHaveLeft && IsSamePoint(r, m_left)) continue;
        if (!IsAhead(r, latitude, longitude, heading, speed)) continue;
        kept.push_back(r);
    }
    m_tracker.FilterCandidates(kept);

    // The nearest by the point itself; the first of equals wins.
    int64_t best = kNoCandidate;
    const DB_RECORD* chosen = nullptr;
    for (const DB_RECORD& r : kept) {
        const int64_t dx = int64_t{r.nLongitude} - longitude, dy = int64_t{r.nLatitude} - latitude;
        if (dx * dx + dy * dy < best) {
            best = dx * dx + dy * dy;
            chosen = &r;
        }
    }
    if (!chosen) return 0;
    record = *chosen;
    distance = GetDistance(longitude, latitude, RefLongitude(record), RefLatitude(record));
    return 1;
}

int CPointDatabase::IsAhead(const DB_RECORD& record, int32_t latitude, int32_t longitude, int heading,
                            uint16_t speed) {
    const int32_t refLat = RefLatitude(record), refLon = RefLongitude(record);

    // Right on top of the point.
    if (GetDistance(longitude, latitude, record.nLongitude, record.nLatitude) < OnTopRadius(speed) &&
        GetDistance(record.nLongitude, record.nLatitude, refLon, refLat) < 1100)
        return 1;

    // Not nearer than 6 seconds of driving, not beyond the warning distance.
    const int l = std::clamp<int>(speed, 30, 150);
    const int s3 = 30 * l / 36, s6 = 60 * l / 36;
    const int32_t m = GetDistance(longitude, latitude, refLon, refLat);
    if (m < s6) return 0;
    if (m > GetWarningDistance(GetSpeedByType(record.byType), record.byType, speed)) return 0;

    // The positions 3 and 6 seconds ahead, one coordinate unit counted as one metre: the
    // reference point must come nearer along the heading.
    const int a = heading <= 90 ? 90 - heading : 359 - ((heading - 91) % 360);
    // Every candidate of a fix shares the heading.
    if (a != m_nTrigAngle) {
        m_nTrigAngle = a;
        m_dCos = std::cos(a * kRadiansPerDegree);
        m_dSin = std::sin(a * kRadiansPerDegree);
    }
    const double c = m_dCos, s = m_dSin;
    const int32_t lon3 = longitude + static_cast<int32_t>(s3 * c + 0.5);
    const int32_t lat3 = latitude + static_cast<int32_t>(s3 * s + 0.5);
    const int32_t lon6 = longitude + static_cast<int32_t>(s6 * c + 0.5);
    const int32_t lat6 = latitude + static_cast<int32_t>(s6 * s + 0.5);
    const int32_t u = GetDistance(lon3, lat3, refLon, refLat);
    const int32_t v = GetDistance(lon6, lat6, refLon, refLat);
    if (u > m || v > u) return 0;

    auto onHeading = [heading](int bearing) {
        const int d = std::abs(bearing - heading);
        return d < 19 || d > 341;
    };
    return onHeading(GetAngle(longitude, latitude, refLon, refLat)) && onHeading(GetAngle(lon3, lat3, refLon, refLat)) &&
                   onHeading(GetAngle(lon6, lat6, refLon, refLat))
               ? 1
               : 0;
}

int CPointDatabase::IsAnnounced(const DB_RECORD& record) const {
    for (const DB_RECORD& e : m_announced)
        if (IsSamePoint(record, e)) return 1;
    return 0;
}

// ---- Speaking ----------------------------------------------------------------------------

int CPointDatabase::ShouldSpeak(uint16_t type, uint16_t speed, int stage) {
    // The short voice mode speaks first announcements only.
    if (LoadRelaxed(m_gpsInfo.settings.wVoiceMode) != 0 && stage != STAGE_FIRST) return 0;
    const uint16_t limit = GetSpeedByType(type);
    // A low-limit red-light camera at high speed is not spoken (up to and including 12).
    if (type <= 12 && limit != 0) {
        if ((speed > 90 && limit <= 60) || (speed > 80 && speed <= 90 && limit <= 50) ||
            (speed > 70 && speed <= 80 && limit <= 40))
            return 0;
    }
    if (type <= kLastCameraCode || type == kSectionEnd) return 1;
    return stage == STAGE_FIRST ? 1 : 0;
}

void CPointDatabase::AnnouncePoint(uint16_t type, int32_t distance) {
    if (LoadRelaxed(m_gpsInfo.settings.wVoiceMode) == 1) {
        m_prompts.QueuePrompt(type, 1);
    } else {
        const char16_t* text = m_promptText ? m_promptText(type) : nullptr;
        if (!text || type == kSectionEnd) return;
        const int32_t rounded = distance <= 100 ? (distance + 5) / 10 * 10 : (distance + 50) / 100 * 100;
        m_prompts.QueuePrompt(PROMPT_FIRST, 1);
        m_prompts.QueueText(platform::Format(u"前方%s米%s", NumberToChineseText(rounded), text), 1);
    }
    if (IsSectionStart(type)) {
        StoreRelaxed(m_gpsInfo.wSectionCode, 2 * type + 1);
        StoreRelaxed(m_gpsInfo.wSectionHour, LoadRelaxed(m_gpsInfo.wHour));
        StoreRelaxed(m_gpsInfo.wSectionMinute, LoadRelaxed(m_gpsInfo.wMinute));
        StoreRelaxed(m_gpsInfo.dwSectionTick, m_clock.Tick());
    } else if (type <= kLastCameraCode) {
        StoreRelaxed(m_gpsInfo.wSectionCode, 0);
    }
}

// ---- The current warning -----------------------------------------------------------------

int CPointDatabase::IsWarningActive() {
    std::lock_guard<std::mutex> lock(m_matchLock);
    return m_tracker.IsPointAnnounced() || (m_bActive && !m_bWithdrawn) ? 1 : 0;
}

uint16_t CPointDatabase::GetWarningSpeedLimit() {
    std::lock_guard<std::mutex> lock(m_matchLock);
    return m_tracker.IsPointAnnounced() ? m_tracker.GetTrackedLimit() : m_wCurrentLimit;
}

int32_t CPointDatabase::GetWarningDistanceNow() {
    std::lock_guard<std::mutex> lock(m_matchLock);
    return m_tracker.IsPointAnnounced() ? m_tracker.GetLastDistance() : m_nLastDistance;
}

int CPointDatabase::GetUserPointKind() {
    std::lock_guard<std::mutex> lock(m_matchLock);
    if (!m_tracker.IsPointAnnounced()) return 0;
    return m_tracker.IsOwnPointTracked() ? 2 : 1;
}

int CPointDatabase::GetCurrentRecord(DB_RECORD& record) {
    std::lock_guard<std::mutex> lock(m_matchLock);
    record = m_current;
    return m_dwState == STATE_TRACKING ? 1 : 0;
}

void CPointDatabase::ResetWarning() {
    std::lock_guard<std::mutex> lock(m_matchLock);
    m_wCurrentLimit = 0;
    m_bActive = m_nApproachStage = m_bPassedSaid = m_nGrowing = 0;
    m_nLastDistance = 0;
    m_tracker.ResetTracking();
    StoreRelaxed(m_gpsInfo.wWarnActive, 0);
    m_prompts.RequestClearPrompts();
}

void CPointDatabase::OnUserPointsChanged() {
    {
        std::lock_guard<std::mutex> lock(m_matchLock);
        if (KeepsCurrentAfterEdit()) {
            // The point followed, its warning on screen and its prompts stay; the driver's
            // point that the tracker may follow is found afresh at the next fix.
            m_tracker.ResetTracking();
            return;
        }
    }
    ResetWarning();
}

bool CPointDatabase::KeepsCurrentAfterEdit() {
    // A point followed is left on the fix that passes it. One under an announced driver's
    // point has not been followed since that point took precedence.
    if (m_dwState != STATE_TRACKING || !m_bActive || m_tracker.IsPointAnnounced()) return false;
    // Revised or deleted: the driver's lists stand for it now.
    std::vector<DB_RECORD> current{m_current};
    m_tracker.FilterCandidates(current);
    if (current.empty()) return false;
    // A driver's point that the tracker follows from here before this one is reached takes
    // precedence.
    const int32_t lat = LoadRelaxed(m_gpsInfo.nLatitude), lon = LoadRelaxed(m_gpsInfo.nLongitude);
    const int heading = LoadRelaxed(m_gpsInfo.wCourse);
    int32_t before = GetDistance(lon, lat, RefLongitude(m_current), RefLatitude(m_current)) + 1;
    USER_POINT found;
    return !m_tracker.FindNearest(lat, lon, heading, m_tracker.GetOwnList(), before, found) &&
           !m_tracker.FindNearest(lat, lon, heading, m_tracker.GetChangedList(), before, found);
}

void CPointDatabase::WithdrawWarning() {
    std::lock_guard<std::mutex> lock(m_matchLock);
    // A second silence before any fix keeps what the first one withdrew.
    if (!m_bWithdrawn) m_wWithdrawnSection = LoadRelaxed(m_gpsInfo.wSectionCode);
    m_bWithdrawn = true;
    // The driver's point is found again within two fixes of the resume.
    m_tracker.ResetTracking();
    StoreRelaxed(m_gpsInfo.wWarnActive, 0);
    StoreRelaxed(m_gpsInfo.wSectionCode, 0);
    m_prompts.RequestClearPrompts();
}
