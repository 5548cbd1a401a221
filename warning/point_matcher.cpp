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
// A point this many units or fewer away in latitude and in longitude is nearer than
// kForgetMetres (a unit is at most 1.12 metres).
constexpr int64_t kNearUnits = 900;
// A section zone's end counts as passed during a silence when the way round it from the
// fix before to the fix after is at most this many times as long as the straight way, plus
// kEndMarginMetres, and its direction is within kEndWayDegrees of that straight way.
constexpr double kEndDetour = 1.6;
constexpr int32_t kEndMarginMetres = 100;
constexpr int kEndWayDegrees = 60;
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
// A position past the record's reference point along the record's direction of travel.
bool IsBeyond(const DB_RECORD& r, int32_t lon, int32_t lat) {
    return CourseChange(GetAngle(RefLongitude(r), RefLatitude(r), lon, lat), 2 * r.byHeading) < 90;
}

// Two records of the same point: close headings, the same code, reference points within 45
// units.
bool IsSamePoint(const DB_RECORD& a, const DB_RECORD& b) {
    return std::abs(a.byHeading - b.byHeading) <= 15 && a.byType == b.byType &&
           std::abs(int64_t{RefLongitude(a)} - RefLongitude(b)) <= 45 &&
           std::abs(int64_t{RefLatitude(a)} - RefLatitude(b)) <= 45;
}

// The fewest metres two positions this far apart in latitude can be from each other (a unit
// of latitude is 1.112 m anywhere; one unit less for the rounding of the distance).
double MetresAtLeast(int32_t lat1, int32_t lat2) {
    return static_cast<double>(std::max<int64_t>(std::abs(int64_t{lat1} - lat2) - 1, 0)) * 1.11;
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
    // A driver's point takes precedence: the database is not searched and its points say
    // nothing, but for a zone's end passed.
    const bool driversPoint = m_tracker.IsPointAnnounced() != 0;
    const bool afterSilence = m_bWithdrawn;
    m_bWithdrawn = false;
    m_bZoneEnded = false;

    FollowApproaches(latitude, longitude, heading, speed, driversPoint, afterSilence);
    if (afterSilence) RestoreSection(latitude, longitude);
    m_nLastFixLat = latitude;
    m_nLastFixLon = longitude;
    m_bHaveLastFix = true;
    const bool afterDriversPoint = m_bDriversPoint;
    m_bDriversPoint = driversPoint;
    if (driversPoint) return;
    // The driver's point let go: the point followed comes back on screen while it is ahead,
    // and is left once passed beside it (one a silence withdrew comes back where the search
    // offers it).
    if (Approach* a = Current(); a && afterDriversPoint && !a->withdrawn &&
                                 IsBehind(longitude, latitude, heading, RefLongitude(a->record), RefLatitude(a->record)))
        EndApproach(*a);

    // The point a silence withdrew waits aside and is taken up again where the search would
    // offer it, as the nearest point ahead (those nearer are warned of first).
    if (Approach* a = Current(); a && a->withdrawn) m_nCurrent = -1;

    if (m_nCurrent >= 0)
        SearchNext(latitude, longitude, heading, speed);
    else
        TakeUpNext(latitude, longitude, heading, speed);
    PublishWarning();
}

void CPointDatabase::FollowApproaches(int32_t latitude, int32_t longitude, int heading, uint16_t speed,
                                      bool driversPoint, bool afterSilence) {
    size_t kept = 0;
    for (size_t i = 0; i < m_approaches.size(); ++i) {
        Approach& a = m_approaches[i];
        const bool current = static_cast<int>(i) == m_nCurrent;
        if (a.stage != Approach::Over) {
            const int32_t v = GetDistance(longitude, latitude, RefLongitude(a.record), RefLatitude(a.record));
            a.metres = v;
            if (afterSilence && a.stage == Approach::Followed) {
                // A zone's end reached or passed during the silence is passed now. The point
                // the silence withdrew is approached afresh from where it ended.
                if (a.record.byType == kSectionEnd && (IsPassing(v, speed) || IsBeyond(a.record, longitude, latitude))) {
                    if (a.active && !a.passedSaid) {
                        a.passedSaid = true;
                        m_prompts.QueuePrompt(kSectionEnd, 0);
                    }
                    EndApproach(a);
                } else if (a.withdrawn) {
                    a.nearest = v;
                    a.growing = 0;
                }
            }
        }
        if (a.stage != Approach::Over) {
            const bool nearer = a.metres <= a.nearest;
            if (nearer) {
                a.nearest = a.metres;
                a.growing = 0;
            } else if (a.growing < UINT8_MAX) {
                ++a.growing;
            }
            if (a.stage == Approach::Followed) {
                const bool warned = current && a.active && !a.withdrawn && !driversPoint;
                if (warned)
                    FollowCurrent(a, longitude, latitude, heading, speed, nearer);
                else
                    FollowQuietly(a, speed, nearer);
                // One the silence withdrew is left once behind, turned from; one waiting behind
                // a nearer point once the vehicle turns from the course it was met on (its
                // announcement no longer holds: it is met afresh if it is ahead again). A zone
                // goes on to its end.
                if (a.stage == Approach::Followed && a.withdrawn &&
                    IsBehind(longitude, latitude, heading, RefLongitude(a.record), RefLatitude(a.record)))
                    EndApproach(a);
                if (a.stage == Approach::Followed && !current && !a.withdrawn && a.record.byType != kSectionEnd &&
                    CourseChange(heading, a.heading) > kTurnDegrees)
                    EndApproach(a);
            } else if (a.growing >= kGrowingToLeave || a.metres < kPassedLeaving || IsPassing(a.metres, speed) ||
                       CourseChange(heading, a.heading) > kTurnDegrees) {
                a.stage = Approach::Over;  // seen or announced only: reached, left or turned from
            }
        }
        // Forgotten once far beyond the reach of the right-on-top test (within kNearUnits each
        // way it is nearer than that, wherever on earth).
        if (a.stage == Approach::Over &&
            (std::abs(int64_t{a.record.nLatitude} - latitude) > kNearUnits ||
             std::abs(int64_t{a.record.nLongitude} - longitude) > kNearUnits) &&
            GetDistance(longitude, latitude, a.record.nLongitude, a.record.nLatitude) > kForgetMetres)
            continue;
        if (current && m_nCurrent >= 0) m_nCurrent = static_cast<int>(kept);
        if (kept != i) m_approaches[kept] = a;
        ++kept;
    }
    m_approaches.resize(kept);
}

void CPointDatabase::FollowCurrent(Approach& a, int32_t longitude, int32_t latitude, int heading, uint16_t speed,
                                   bool nearer) {
    const uint16_t type = a.record.byType;
    const int32_t v = a.metres;
    if (!nearer) {  // moving away
        if (v < kPassedLeaving) {
            if (!a.passedSaid) SayPassed(a, speed, true);
        } else {
            if (a.growing < kGrowingToLeave) return;
            if (v < 120 && !a.passedSaid) SayPassed(a, speed, true);
        }
        EndApproach(a);
        return;
    }
    if (IsPassing(v, speed)) {
        if (!a.passedSaid) SayPassed(a, speed, false);
        EndApproach(a);
        return;
    }
    if (v < ApproachDistance(speed) && a.approachStage <= 1) {
        a.approachStage = 2;
        // Never once the point is behind (followed again after a driver's point, say).
        if (ShouldSpeak(type, speed, STAGE_APPROACH) &&
            !IsBehind(longitude, latitude, heading, RefLongitude(a.record), RefLatitude(a.record))) {
            if (a.first > 320 && type >= kFirstSpeedCamera && type <= kLastCameraCode) {
                if (!IsSectionStart(type)) {
                    m_prompts.QueuePrompt(PROMPT_FIRST, 1);
                    m_prompts.QueueText(platform::Format(u"车速%s公里", NumberToChineseText(speed)), 1);
                }
            } else if (!IsSectionStart(type) && type != kSectionEnd) {
                m_prompts.QueuePrompt(PROMPT_NEAR, 1);
            }
        }
    }
}

void CPointDatabase::FollowQuietly(Approach& a, uint16_t speed, bool nearer) {
    const bool passed = nearer ? IsPassing(a.metres, speed) : a.metres < kPassedLeaving;
    if (!passed && a.growing < kGrowingToLeave) return;
    // The end of a section zone says so as it is passed, whatever else is warned of.
    if (a.record.byType == kSectionEnd && a.active && !a.passedSaid && (passed || a.metres < 120))
        SayPassed(a, speed, !nearer);
    EndApproach(a);
}

void CPointDatabase::SayPassed(Approach& a, uint16_t speed, bool leaving) {
    const uint16_t type = a.record.byType;
    a.passedSaid = true;
    if (type == kSectionEnd) {
        // Leaving the zone is said in either voice mode.
        m_prompts.QueuePrompt(kSectionEnd, 0);
    } else if (ShouldSpeak(type, speed, STAGE_PASSED)) {
        if (IsSpeedCamera(type)) {
            m_prompts.QueuePrompt(PROMPT_FIRST, 1);
            m_prompts.QueueText(u"已通过", 1);
        } else if (leaving || !IsSectionStart(type)) {
            m_prompts.QueuePrompt(PROMPT_PASSED, 1);
        }
    }
}

void CPointDatabase::EndApproach(Approach& a) {
    // The zone ends at its end, whatever is said.
    if (a.stage == Approach::Followed && a.record.byType == kSectionEnd) {
        StoreRelaxed(m_gpsInfo.wSectionCode, 0);
        m_bZoneEnded = true;
    }
    a.stage = Approach::Over;
    if (&a == Current()) m_nCurrent = -1;
}

bool CPointDatabase::IsOfferedAgain(const Approach& a, int32_t latitude, int32_t longitude, int heading,
                                    uint16_t speed) const {
    const uint16_t type = a.record.byType;
    const int32_t v = a.metres;
    // Where the search would offer it: its class switched on, not being passed, facing the
    // course, straight ahead and within its warning distance. The 6 seconds within which no
    // point is offered afresh do not count for a point already followed.
    return IsTypeOffered(type, LoadRelaxed(m_gpsInfo.settings.wAlertClasses)) && !IsPassing(v, speed) &&
           FacesCourse(a.record, heading) &&
           OnHeading(GetAngle(longitude, latitude, RefLongitude(a.record), RefLatitude(a.record)), heading) &&
           v <= GetWarningDistance(GetSpeedByType(type), type, speed);
}

void CPointDatabase::ResumeWithdrawn(Approach& a, int32_t latitude, int32_t longitude, int heading, uint16_t speed) {
    if (!IsOfferedAgain(a, latitude, longitude, heading, speed)) return;
    const uint16_t type = a.record.byType;
    const int32_t v = a.metres;
    // A fresh approach from here.
    a.withdrawn = false;
    a.nearest = v;
    a.growing = 0;
    a.heading = heading;
    if (ShouldSpeak(type, speed, STAGE_FIRST)) AnnouncePoint(type, v);
    // Its approach prompt is due again, but right after the announcement, which says it.
    a.approachStage = v < ApproachDistance(speed) ? 2 : 0;
}

void CPointDatabase::TakeUpNext(int32_t latitude, int32_t longitude, int heading, uint16_t speed) {
    // The nearest point still ahead whose approach goes on: one followed before a nearer
    // point was, or one offered meanwhile.
    const uint16_t classes = LoadRelaxed(m_gpsInfo.settings.wAlertClasses);
    int pending = -1;
    for (size_t i = 0; i < m_approaches.size(); ++i) {
        Approach& a = m_approaches[i];
        if (a.stage != Approach::Followed && a.stage != Approach::Seen) continue;
        if (IsBehind(longitude, latitude, heading, RefLongitude(a.record), RefLatitude(a.record))) {
            EndApproach(a);  // passed aside
            continue;
        }
        if (a.stage == Approach::Seen && !IsTypeOffered(a.record.byType, classes)) continue;
        if (a.withdrawn && !IsOfferedAgain(a, latitude, longitude, heading, speed)) continue;
        if (pending < 0 || a.metres < m_approaches[static_cast<size_t>(pending)].metres) pending = static_cast<int>(i);
    }

    DB_RECORD record;
    int32_t distance = 0;
    const int found = FindCandidate(latitude, longitude, heading, speed, record, distance);
    if (found && (pending < 0 || distance < m_approaches[static_cast<size_t>(pending)].metres)) {
        MakeCurrent(record, distance, heading, speed);
        return;
    }
    if (pending >= 0) TakeUp(pending, latitude, longitude, heading, speed);
}

void CPointDatabase::TakeUp(int index, int32_t latitude, int32_t longitude, int heading, uint16_t speed) {
    Approach& a = m_approaches[static_cast<size_t>(index)];
    if (a.stage == Approach::Seen) {
        // Announced now, even within the 6 seconds in which the search offers nothing new. Not
        // when the driver has revised or deleted it since.
        if (!IsUnedited(a.record)) {
            a.stage = Approach::Over;
            return;
        }
        const DB_RECORD seen = a.record;
        MakeCurrent(seen, a.metres, heading, speed);
        return;
    }
    // Followed again: shown, its first announcement not repeated.
    m_nCurrent = index;
    if (a.withdrawn && a.active) ResumeWithdrawn(a, latitude, longitude, heading, speed);
}

bool CPointDatabase::Precedes(const DB_RECORD& record, int32_t distance, const Approach& current) const {
    // A point of kind 0 that was announced at once is not followed when another comes,
    // whichever is nearer; the nearer of two alike is. One order, so that no two points
    // take each other's place in turn.
    const bool spoken = record.byKind == 0 && AnnouncementSays(record.byType);
    const bool currentSpoken = current.record.byKind == 0 && AnnouncementSays(current.record.byType);
    if (spoken != currentSpoken) return currentSpoken;
    return distance < current.metres;
}

void CPointDatabase::SearchNext(int32_t latitude, int32_t longitude, int heading, uint16_t speed) {
    // A point met before that is now nearer than the current point and still ahead comes
    // first: one a silence withdrew, say, whose road the vehicle has left.
    const Approach& current = *Current();
    int nearer = -1;
    for (size_t i = 0; i < m_approaches.size(); ++i) {
        const Approach& a = m_approaches[i];
        if (static_cast<int>(i) == m_nCurrent || (a.stage != Approach::Followed && a.stage != Approach::Seen) ||
            !Precedes(a.record, a.metres, current) ||
            (nearer >= 0 && a.metres >= m_approaches[static_cast<size_t>(nearer)].metres) ||
            (a.withdrawn && !IsOfferedAgain(a, latitude, longitude, heading, speed)))
            continue;
        if (!IsBehind(longitude, latitude, heading, RefLongitude(a.record), RefLatitude(a.record))) nearer = static_cast<int>(i);
    }
    if (nearer >= 0) {
        TakeUp(nearer, latitude, longitude, heading, speed);
        return;
    }

    DB_RECORD record;
    int32_t distance = 0;
    if (!FindCandidate(latitude, longitude, heading, speed, record, distance)) return;
    // A point of kind 0 is spoken at once and not followed, when its announcement says
    // something; a zone's end or a code without a prompt is followed as any other.
    if (record.byKind == 0 && AnnouncementSays(record.byType)) {
        AnnouncePoint(record.byType, distance);
        NoteMet(record, Approach::Announced, distance, heading);
        return;
    }
    if (Precedes(record, distance, *Current())) {
        // The point followed waits behind it, and is followed again once it is passed.
        MakeCurrent(record, distance, heading, speed);
        return;
    }
    NoteMet(record, Approach::Seen, distance, heading);
}

CPointDatabase::Approach& CPointDatabase::NoteMet(const DB_RECORD& record, Approach::Stage stage, int32_t distance,
                                                   int heading) {
    const Approach fresh = {record, stage, false, false, false, 0, 0, distance, distance, distance, heading};
    for (Approach& a : m_approaches) {
        if (IsSamePoint(a.record, record)) {
            a = fresh;
            return a;
        }
    }
    m_approaches.push_back(fresh);
    return m_approaches.back();
}

void CPointDatabase::MakeCurrent(const DB_RECORD& record, int32_t distance, int heading, uint16_t speed) {
    Approach& a = NoteMet(record, Approach::Followed, distance, heading);
    a.active = true;
    m_nCurrent = static_cast<int>(&a - m_approaches.data());
    if (ShouldSpeak(record.byType, speed, STAGE_FIRST)) AnnouncePoint(record.byType, distance);
}

bool CPointDatabase::IsUnedited(const DB_RECORD& record) {
    std::vector<DB_RECORD> one{record};
    m_tracker.FilterCandidates(one);
    return !one.empty();
}

const CPointDatabase::Approach* CPointDatabase::Warned() const {
    const Approach* a = Current();
    return a && a->active && !a->withdrawn ? a : nullptr;
}

void CPointDatabase::PublishWarning() {
    const Approach* a = Warned();
    if (!a) {
        StoreRelaxed(m_gpsInfo.wWarnActive, 0);
        return;
    }
    StoreRelaxed(m_gpsInfo.wWarnDistance, static_cast<uint16_t>(a->nearest));
    StoreRelaxed(m_gpsInfo.wWarnType, static_cast<uint16_t>(a->record.byType));
    StoreRelaxed(m_gpsInfo.wWarnLimit, GetSpeedByType(a->record.byType));
    StoreRelaxed(m_gpsInfo.wWarnActive, 1);
}

// ---- Section zones across a silence ------------------------------------------------------

void CPointDatabase::RestoreSection(int32_t latitude, int32_t longitude) {
    const uint16_t code = m_wWithdrawnSection;
    m_wWithdrawnSection = 0;
    if (code == 0 || m_bZoneEnded || LoadRelaxed(m_gpsInfo.wSectionCode) != 0 ||
        SectionZoneOver(m_clock.Tick(), LoadRelaxed(m_gpsInfo.dwSectionTick)) ||
        SectionEndPassedSinceLastFix(latitude, longitude))
        return;
    StoreRelaxed(m_gpsInfo.wSectionCode, code);
}

bool CPointDatabase::SectionEndPassedSinceLastFix(int32_t latitude, int32_t longitude) {
    if (!m_bHaveLastFix) return false;
    const int32_t way = GetDistance(m_nLastFixLon, m_nLastFixLat, longitude, latitude);
    if (way == 0) return false;
    const int wayAngle = GetAngle(m_nLastFixLon, m_nLastFixLat, longitude, latitude);
    const double roundWay = kEndDetour * way + kEndMarginMetres;

    // The records whose reference point may lie within the way round, a chunk at a time (a
    // unit of latitude is more than a metre).
    const bool mapped = MappingIntact();
    const int64_t reach = static_cast<int64_t>(roundWay) + kMaxOffset;
    const int64_t low = int64_t{std::min(latitude, m_nLastFixLat)} - reach;
    const int64_t high = int64_t{std::max(latitude, m_nLastFixLat)} + reach;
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
            if (r.byType != kSectionEnd || CourseChange(2 * r.byHeading, wayAngle) > kEndWayDegrees) continue;
            const int32_t refLat = RefLatitude(r), refLon = RefLongitude(r);
            const double round = double(GetDistance(m_nLastFixLon, m_nLastFixLat, refLon, refLat)) +
                                 GetDistance(refLon, refLat, longitude, latitude);
            // Before it at the fix before the silence and past it at the one after.
            if (round <= roundWay && !IsBeyond(r, m_nLastFixLon, m_nLastFixLat) && IsBeyond(r, longitude, latitude))
                return true;
        }
    }
    return false;
}

// ---- Points met --------------------------------------------------------------------------

int CPointDatabase::IsAnnounced(const DB_RECORD& record) const {
    for (const Approach& a : m_approaches)
        if (a.stage != Approach::Over && IsSamePoint(record, a.record)) return 1;
    return 0;
}

bool CPointDatabase::IsPassedOnTop(const DB_RECORD& record, int32_t latitude, int32_t longitude, int heading,
                                   uint16_t speed) const {
    const int32_t refLat = RefLatitude(record), refLon = RefLongitude(record);
    for (const Approach& a : m_approaches)
        if (a.stage == Approach::Over && IsSamePoint(record, a.record))
            return IsBehind(longitude, latitude, heading, refLon, refLat) ||
                   IsPassing(GetDistance(longitude, latitude, refLon, refLat), speed);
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

    // Right on top of the point, but not of one passed or left whose reference point is behind
    // (it may lie well before the point) or being passed.
    const int32_t onTop = OnTopRadius(speed);
    if (MetresAtLeast(latitude, record.nLatitude) < onTop &&
        GetDistance(longitude, latitude, record.nLongitude, record.nLatitude) < onTop &&
        GetDistance(record.nLongitude, record.nLatitude, refLon, refLat) < 1100 &&
        !IsPassedOnTop(record, latitude, longitude, heading, speed))
        return 1;

    // Not nearer than 6 seconds of driving, not beyond the warning distance.
    const int l = std::clamp<int>(speed, 30, 150);
    const int s3 = 30 * l / 36, s6 = 60 * l / 36;
    const uint16_t reach = GetWarningDistance(GetSpeedByType(record.byType), record.byType, speed);
    if (MetresAtLeast(latitude, refLat) > reach) return 0;
    const int32_t m = GetDistance(longitude, latitude, refLon, refLat);
    if (m < s6) return 0;
    if (m > reach) return 0;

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
        // A zone's end is said as it is passed, not at first sight.
        if (type != kSectionEnd) m_prompts.QueuePrompt(type, 1);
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

bool CPointDatabase::AnnouncementSays(uint16_t type) const {
    if (type == kSectionEnd) return false;
    if (LoadRelaxed(m_gpsInfo.settings.wVoiceMode) == 1) return true;
    return m_promptText && m_promptText(type) != nullptr;
}

// ---- The current warning -----------------------------------------------------------------

int CPointDatabase::IsWarningActive() {
    std::lock_guard<std::mutex> lock(m_matchLock);
    return m_tracker.IsPointAnnounced() || Warned() ? 1 : 0;
}

uint16_t CPointDatabase::GetWarningSpeedLimit() {
    std::lock_guard<std::mutex> lock(m_matchLock);
    if (m_tracker.IsPointAnnounced()) return m_tracker.GetTrackedLimit();
    const Approach* a = Current();
    return a && a->active ? GetSpeedByType(a->record.byType) : 0;
}

int32_t CPointDatabase::GetWarningDistanceNow() {
    std::lock_guard<std::mutex> lock(m_matchLock);
    if (m_tracker.IsPointAnnounced()) return m_tracker.GetLastDistance();
    const Approach* a = Current();
    return a && a->active ? a->nearest : 0;
}

int CPointDatabase::GetUserPointKind() {
    std::lock_guard<std::mutex> lock(m_matchLock);
    if (!m_tracker.IsPointAnnounced()) return 0;
    return m_tracker.IsOwnPointTracked() ? 2 : 1;
}

int CPointDatabase::GetCurrentRecord(DB_RECORD& record) {
    std::lock_guard<std::mutex> lock(m_matchLock);
    const Approach* a = Current();
    if (!a) return 0;
    record = a->record;
    return 1;
}

void CPointDatabase::ResetWarning() {
    std::lock_guard<std::mutex> lock(m_matchLock);
    // The point stays followed, unshown and unsaid, until it is passed or left: it is not
    // announced again as the vehicle comes nearer.
    if (Approach* a = Current()) {
        a->active = false;
        a->approachStage = 0;
        a->passedSaid = false;
        a->growing = 0;
    }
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
    // point is not warned of while that point takes precedence.
    const Approach* a = Current();
    if (!a || !a->active || m_tracker.IsPointAnnounced()) return false;
    // Revised or deleted: the driver's lists stand for it now.
    if (!IsUnedited(a->record)) return false;
    // A driver's point that the tracker follows from here before this one is reached takes
    // precedence.
    const int32_t lat = LoadRelaxed(m_gpsInfo.nLatitude), lon = LoadRelaxed(m_gpsInfo.nLongitude);
    const int heading = LoadRelaxed(m_gpsInfo.wCourse);
    int32_t before = GetDistance(lon, lat, RefLongitude(a->record), RefLatitude(a->record)) + 1;
    USER_POINT found;
    return !m_tracker.FindNearest(lat, lon, heading, m_tracker.GetOwnList(), before, found) &&
           !m_tracker.FindNearest(lat, lon, heading, m_tracker.GetChangedList(), before, found);
}

void CPointDatabase::WithdrawWarning() {
    std::lock_guard<std::mutex> lock(m_matchLock);
    // A second silence before any fix keeps what the first one withdrew.
    if (!m_bWithdrawn) m_wWithdrawnSection = LoadRelaxed(m_gpsInfo.wSectionCode);
    m_bWithdrawn = true;
    // The current point is warned of again where the search offers it, after any nearer
    // point met first; one waiting behind a nearer point is shown again once that one is
    // passed, as without the silence.
    if (Approach* a = Current()) a->withdrawn = true;
    // The driver's point is found again within two fixes of the resume.
    m_tracker.ResetTracking();
    StoreRelaxed(m_gpsInfo.wWarnActive, 0);
    StoreRelaxed(m_gpsInfo.wSectionCode, 0);
    m_prompts.RequestClearPrompts();
}
