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
// Fixes in a row with a growing distance that leave a point.
constexpr uint8_t kGrowingToLeave = 3;
// A point moving away below this distance has been passed.
constexpr int32_t kPassedLeaving = 10;
// A course this many degrees off the one a point was met on is a turn: its approach is over.
constexpr int kTurnDegrees = 90;
// A point met is forgotten once the vehicle is this many metres from it, far beyond the
// reach of the right-on-top test.
constexpr int32_t kForgetMetres = 1500;
// A section zone's end counts as passed during a silence when its reference point lies
// this many coordinate units or fewer from the straight way between the two fixes.
constexpr double kEndWayUnits = 100;
// The reference point of a record lies at most this far in latitude from the point itself.
constexpr int64_t kMaxOffset = 32768;
// Records read at a time when the ends of section zones are looked for.
constexpr int64_t kEndChunk = 256;

int32_t OnTopRadius(uint16_t speed) { return speed <= 70 ? 30 : speed <= 100 ? 40 : kOnTopMax; }
// A followed point this near is being passed.
bool IsPassing(int32_t distance, uint16_t speed) { return double(distance) < 0.3 * speed; }
// Within this distance of a followed point the approach is said.
int ApproachDistance(uint16_t speed) { return std::max(static_cast<int>(speed * 1.7), 100); }
// The record's heading of travel agrees with the course (the search's test).
bool FacesCourse(const DB_RECORD& r, int heading) {
    const int d = std::abs(2 * r.byHeading - heading);
    return d < 28 || d > 332;
}
// A bearing straight ahead on the course (the search's test).
bool OnHeading(int bearing, int heading) {
    const int d = std::abs(bearing - heading);
    return d < 19 || d > 341;
}
// A position behind the vehicle: 90 degrees or more off its course.
bool IsBehind(int32_t lon, int32_t lat, int heading, int32_t targetLon, int32_t targetLat) {
    const int off = std::abs(GetAngle(lon, lat, targetLon, targetLat) - heading);
    return off >= 90 && off <= 270;
}
// Degrees between two courses, 0..180.
int CourseChange(int a, int b) {
    const int d = ((a - b) % 360 + 360) % 360;
    return std::min(d, 360 - d);
}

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

    FollowMet(latitude, longitude, heading, speed);
    if (m_bWithdrawn) ResumeAfterSilence(latitude, longitude, heading, speed);
    m_nLastFixLat = latitude;
    m_nLastFixLon = longitude;
    m_bHaveLastFix = true;

    if (m_dwState != STATE_NONE) {
        if (FollowCurrent(latitude, longitude, speed)) {
            SearchNext(latitude, longitude, heading, speed);
            return;
        }
        EndCurrent();
    }
    NewSearch(latitude, longitude, heading, speed);
}

void CPointDatabase::ResumeAfterSilence(int32_t latitude, int32_t longitude, int heading, uint16_t speed) {
    m_bWithdrawn = false;
    const bool following = m_dwState != STATE_NONE;
    // The zone's end passed during the silence: the end followed is reached or behind, or
    // an end lay on the way.
    bool endPassed = false;
    if (following && m_current.byType == kSectionEnd) {
        const int32_t refLat = RefLatitude(m_current), refLon = RefLongitude(m_current);
        endPassed = IsPassing(GetDistance(longitude, latitude, refLon, refLat), speed) ||
                    IsBehind(longitude, latitude, heading, refLon, refLat);
    }
    const bool resumed = !following || ResumeCurrent(latitude, longitude, heading, speed);
    // The zone the silence took off the screen, while its end is still ahead and its time
    // lasts.
    if (m_wWithdrawnSection != 0 && LoadRelaxed(m_gpsInfo.wSectionCode) == 0 &&
        !SectionZoneOver(m_clock.Tick(), LoadRelaxed(m_gpsInfo.dwSectionTick)) && !endPassed &&
        !SectionEndPassedSinceLastFix(latitude, longitude))
        StoreRelaxed(m_gpsInfo.wSectionCode, m_wWithdrawnSection);
    m_wWithdrawnSection = 0;
    // Left silently; it is not offered again while its approach goes on.
    if (!resumed) LeaveCurrent();
}

void CPointDatabase::EndCurrent() {
    if (m_current.byType == kSectionEnd) StoreRelaxed(m_gpsInfo.wSectionCode, 0);
    for (MetPoint& p : m_met)
        if (IsSamePoint(p.record, m_current)) p.left = true;
    LeaveCurrent();
}

void CPointDatabase::LeaveCurrent() { m_dwState = STATE_NONE; }

bool CPointDatabase::ResumeCurrent(int32_t latitude, int32_t longitude, int heading, uint16_t speed) {
    if (!m_bActive) return true;  // nothing of it was shown
    const uint16_t type = m_current.byType;
    const int32_t refLat = RefLatitude(m_current), refLon = RefLongitude(m_current);
    const int32_t v = GetDistance(longitude, latitude, refLon, refLat);
    // Where the search would offer it: its class switched on, not being passed, facing the
    // course, straight ahead and within its warning distance. The 6 seconds within which no
    // point is offered afresh do not count for a point already followed.
    if (!IsTypeOffered(type, LoadRelaxed(m_gpsInfo.settings.wAlertClasses)) || IsPassing(v, speed) ||
        !FacesCourse(m_current, heading) || !OnHeading(GetAngle(longitude, latitude, refLon, refLat), heading) ||
        v > GetWarningDistance(GetSpeedByType(type), type, speed))
        return false;

    m_nLastDistance = v;
    m_nGrowing = 0;
    ShowCurrent(v, heading, speed);
    // Said with the announcement: no approach prompt right after it.
    if (v < ApproachDistance(speed)) m_nApproachStage = 2;
    return true;
}

bool CPointDatabase::SectionEndPassedSinceLastFix(int32_t latitude, int32_t longitude) {
    if (!m_bHaveLastFix) return false;
    const double dx = double(longitude) - m_nLastFixLon, dy = double(latitude) - m_nLastFixLat;
    const double length2 = dx * dx + dy * dy;
    if (length2 == 0) return false;
    const int way = GetAngle(m_nLastFixLon, m_nLastFixLat, longitude, latitude);

    // The records whose reference point may lie near the way, a chunk at a time.
    const bool mapped = MappingIntact();
    const int64_t low = int64_t{std::min(latitude, m_nLastFixLat)} - int64_t(kEndWayUnits) - kMaxOffset;
    const int64_t high = int64_t{std::max(latitude, m_nLastFixLat)} + int64_t(kEndWayUnits) + kMaxOffset;
    const int lo = FindByLatitude(ClampToInt32(low), mapped), hi = FindByLatitude(ClampToInt32(high), mapped);
    if (hi < 0) return false;
    const int64_t first = std::max((lo < 0 ? -kRangeMargin : lo - kRangeMargin), 0);
    const int64_t last = std::min<int64_t>(hi + kRangeMargin, int64_t{GetRecordCount()} - 1);
    if (m_range.size() < static_cast<size_t>(kEndChunk)) m_range.resize(static_cast<size_t>(kEndChunk));
    for (int64_t from = first; from <= last; from += kEndChunk) {
        const int64_t count = std::min(kEndChunk, last - from + 1);
        if (!LoadRecords(from, count, m_range.data(), mapped, m_rangeBytes)) return false;
        for (int64_t i = 0; i < count; ++i) {
            const DB_RECORD& r = m_range[static_cast<size_t>(i)];
            if (r.byType != kSectionEnd || !FacesCourse(r, way)) continue;
            // Beyond the last fix, not beyond this one, and near the straight way between.
            const double wx = double(RefLongitude(r)) - m_nLastFixLon, wy = double(RefLatitude(r)) - m_nLastFixLat;
            const double along = wx * dx + wy * dy, across = wx * dy - wy * dx;
            if (along > 0 && along <= length2 && across * across <= kEndWayUnits * kEndWayUnits * length2) return true;
        }
    }
    return false;
}

bool CPointDatabase::FollowCurrent(int32_t latitude, int32_t longitude, uint16_t speed) {
    const uint16_t type = m_current.byType;
    const int32_t v = GetDistance(longitude, latitude, RefLongitude(m_current), RefLatitude(m_current));

    if (v > m_nLastDistance) {  // moving away
        if (v < kPassedLeaving && m_bActive) {
            if (!m_bPassedSaid) SayPassedLeaving(type, speed);
            return false;
        }
        if (++m_nGrowing < kGrowingToLeave) return true;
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
        NoteMet(record, distance, heading);
        return;
    }
    if (m_current.byKind != 0) return;
    MakeCurrent(record, distance, heading, speed);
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
    MakeCurrent(record, distance, heading, speed);
}

void CPointDatabase::MakeCurrent(const DB_RECORD& record, int32_t distance, int heading, uint16_t speed) {
    m_dwState = STATE_TRACKING;
    m_current = record;
    m_nLastDistance = m_nFirstDistance = distance;
    m_wCurrentLimit = GetSpeedByType(record.byType);
    m_bActive = 1;
    m_nApproachStage = m_bPassedSaid = m_nGrowing = 0;
    ShowCurrent(distance, heading, speed);
}

void CPointDatabase::ShowCurrent(int32_t distance, int heading, uint16_t speed) {
    const uint16_t type = m_current.byType;
    StoreRelaxed(m_gpsInfo.wWarnActive, 1);
    StoreRelaxed(m_gpsInfo.wWarnDistance, static_cast<uint16_t>(distance));
    StoreRelaxed(m_gpsInfo.wWarnType, type);
    StoreRelaxed(m_gpsInfo.wWarnLimit, m_wCurrentLimit);
    if (ShouldSpeak(type, speed, STAGE_FIRST)) AnnouncePoint(type, distance);
    NoteMet(m_current, distance, heading);
}

// ---- Points met --------------------------------------------------------------------------

void CPointDatabase::NoteMet(const DB_RECORD& record, int32_t distance, int heading) {
    for (MetPoint& p : m_met) {
        if (IsSamePoint(p.record, record)) {
            p = {record, distance, heading, 0, false};
            return;
        }
    }
    m_met.push_back({record, distance, heading, 0, false});
}

void CPointDatabase::FollowMet(int32_t latitude, int32_t longitude, int heading, uint16_t speed) {
    size_t kept = 0;
    for (MetPoint& p : m_met) {
        if (!p.left) {
            const int32_t v = GetDistance(longitude, latitude, RefLongitude(p.record), RefLatitude(p.record));
            if (v > p.nearest) {
                ++p.growing;
            } else {
                p.nearest = v;
                p.growing = 0;
            }
            p.left = p.growing >= kGrowingToLeave || v < kPassedLeaving || IsPassing(v, speed) ||
                     CourseChange(heading, p.heading) > kTurnDegrees;
        }
        if (p.left && GetDistance(longitude, latitude, p.record.nLongitude, p.record.nLatitude) > kForgetMetres)
            continue;
        m_met[kept++] = p;
    }
    m_met.resize(kept);
}

bool CPointDatabase::IsHeldBack(const DB_RECORD& record, int32_t latitude, int32_t longitude) const {
    for (const MetPoint& p : m_met) {
        if (!IsSamePoint(record, p.record)) continue;
        if (!p.left) return true;
        // Within the right-on-top test's reach. Farther away only a reference point straight
        // ahead is offered, so a point passed is not taken up again while it lies behind.
        if (GetDistance(longitude, latitude, record.nLongitude, record.nLatitude) < kOnTopMax) return true;
    }
    return false;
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

    const uint16_t classes = LoadRelaxed(m_gpsInfo.settings.wAlertClasses);
    std::vector<DB_RECORD>& kept = m_kept;
    kept.clear();
    for (int64_t i = 0; i < count; ++i) {
        const DB_RECORD& r = m_range[static_cast<size_t>(i)];
        if (!IsTypeOffered(r.byType, classes)) continue;
        if (std::abs(int64_t{r.nLongitude} - longitude) > kSearchSpan) continue;
        if (!FacesCourse(r, heading)) continue;
        if (IsAnnounced(r)) continue;
        if (IsHeldBack(r, latitude, longitude)) continue;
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

    return OnHeading(GetAngle(longitude, latitude, refLon, refLat), heading) &&
                   OnHeading(GetAngle(lon3, lat3, refLon, refLat), heading) &&
                   OnHeading(GetAngle(lon6, lat6, refLon, refLat), heading)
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
