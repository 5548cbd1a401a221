// The warning-point matcher on random drives, held at every fix to what a driver relies on.
// The input builds a small database (one to eight points near a road running north, each of
// its own code, with any heading and any reference point offset, or all on the road), up to
// three of the driver's own points, and a drive of at most kMaxFixes fixes: moves, turns,
// speed changes, jumps and receiver silences of 5 s to 20 min. What the matcher shows
// (GPS_INFO, and the warning the main screen asks it for) and queues (a recording sink) must
// keep these rules. What may not be said:
//  - no point is announced or newly shown with its reference point behind the car, but in
//    the right-on-top case of a point not met yet;
//  - no point is announced twice while the car only came nearer to it, kept it in front,
//    never reached it and did not turn;
//  - a silence takes the warning, the zone and the queue away; after it the point shown
//    before comes back only where the search would offer it (facing the course, straight
//    ahead, within its warning distance), and the zone only while its time lasts and no end
//    of a zone lay on the way.
// What must be said:
//  - a point approached along its own direction on a straight road at a steady speed from
//    beyond its warning distance, its class on, with no driver's point near and no other
//    point of that course at the same place, is announced (shown, when its announcement says
//    nothing) before the car reaches its reference point, whatever other points lie on the
//    road before and beyond it;
//  - a zone's end so approached says that the zone is left as it is passed, and the zone is
//    gone at that fix;
//  - the warning on screen is the driver's point announced or the database point followed:
//    its type and its limit;
//  - after a silence, the point shown before it is warned of again at the first fix where
//    the search would offer it, unless it was passed or left before, or another warning is
//    on screen.
// A broken rule is told on stderr and aborts.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/geometry.h"
#include "fuzz_support.h"
#include "platform/base/clock.h"
#include "voice/voice_prompt.h"
#include "warning/point_database.h"
#include "warning/point_db_writer.h"
#include "warning/warning_rules.h"

namespace {

constexpr int kMaxFixes = 300;
// The codes of the points, 1 to 132.
constexpr int kLastCode = 132;
constexpr int32_t kRoadLat = 3000000, kRoadLon = 11000000;
// Metres per coordinate unit on the road (latitude 30 degrees).
constexpr double kMetresPerLatUnit = 1.11195, kMetresPerLonUnit = 0.96298;
// A point within this many metres counts as reached (beyond the passing distance at the
// drive's top speed, 300 km/h); beyond kRecallMetres from it, the car may meet it as a new
// point again.
constexpr int32_t kReachedMetres = 100, kRecallMetres = 1000;
// The right-on-top test's largest radius.
constexpr int32_t kOnTopMetres = 50;
// A course this many degrees off the one of the announcement is a turn.
constexpr int kTurnDegrees = 45;
// An end of a section zone lay on the way between two fixes when its reference point is
// this many units or fewer from the straight way, and as far from both fixes.
constexpr double kWayUnits = 20;
// A point must be said when it is approached this straight: the course within this many
// degrees of its direction and its reference point this many units off the course's line.
constexpr int kStraightDegrees = 20;
constexpr int32_t kOnLineUnits = 1;
// A driver's point this near takes precedence there; the search reaches this far east or
// west of the car (units of longitude).
constexpr int32_t kDriversPointNear = 1000;
constexpr int32_t kSearchUnits = 700;

// The announcements carry the code as their text, so that each names its point.
const char16_t* MarkedRowText(uint16_t code) {
    static std::u16string texts[256];
    if (!FindVoicePrompt(code)) return nullptr;
    std::u16string& text = texts[code & 0xFF];
    if (text.empty()) text = u"#" + platform::Format(u"%d", code);
    return text.c_str();
}

struct Prompt {
    enum Kind { Once, Text, Other, Clear } kind;
    uint16_t code;
    uint32_t holdBack;
    std::u16string text;
};

class RecordingPrompts : public IPromptSink {
public:
    void QueuePrompt(uint16_t code, uint32_t holdBack) override { m_items.push_back({Prompt::Once, code, holdBack, {}}); }
    void QueueText(platform::StringView text, uint32_t holdBack) override {
        m_items.push_back({Prompt::Text, 0, holdBack, std::u16string(text)});
    }
    void QueueRepeatingPrompt(uint16_t code, uint32_t, uint32_t holdBack) override {
        m_items.push_back({Prompt::Other, code, holdBack, {}});
    }
    void CancelPrompt(uint16_t code) override { m_items.push_back({Prompt::Other, code, 0, {}}); }
    void RequestClearPrompts() override { m_items.push_back({Prompt::Clear, 0, 0, {}}); }
    std::vector<Prompt> Take() {
        std::vector<Prompt> out;
        out.swap(m_items);
        return out;
    }
    const std::vector<Prompt>& Queued() const { return m_items; }

private:
    std::vector<Prompt> m_items;
};

[[noreturn]] void Broken(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::fputs("matcher rule broken: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
    std::abort();
}

int CourseChange(int a, int b) {
    const int d = ((a - b) % 360 + 360) % 360;
    return std::min(d, 360 - d);
}

bool Behind(int32_t lat, int32_t lon, int heading, int32_t targetLat, int32_t targetLon) {
    const int off = std::abs(GetAngle(lon, lat, targetLon, targetLat) - heading);
    return off >= 90 && off <= 270;
}

bool Passing(int32_t metres, uint16_t speed) { return double(metres) < 0.3 * speed; }

// The search's tests of direction and bearing.
bool Facing(const DB_RECORD& r, int heading) {
    const int d = std::abs(2 * r.byHeading - heading);
    return d < 28 || d > 332;
}
bool StraightAhead(int bearing, int heading) {
    const int d = std::abs(bearing - heading);
    return d < 19 || d > 341;
}

// What the rules remember of one point.
struct Seen {
    bool met = false;        // announced or shown since the car was last far from it
    bool announced = false;  // an approach since its last announcement is followed
    bool nearerOnly = false; // ... on which the car only came nearer, in front, unreached, unturned
    int heading = 0;         // the course at that announcement
    int32_t metres = 0;      // to its reference point at the last fix
    // The approach now: what of it was said and shown, and whether the car came on it from
    // beyond the point's warning distance on one straight, steady run (the rules that say
    // what must be said then hold at its reference point).
    bool saidNow = false, shownNow = false, shownQuiet = false, zoneLeftSaid = false;
    bool straightRun = false, judged = false;
    // Followed when a silence began and not warned of since: it comes back only where the
    // search would offer it, and must where it would. The fewest metres to it since the
    // silence, and the fixes farther in a row.
    bool due = false;
    int32_t dueNearest = 0;
    int dueGrowing = 0;
};

class Rules {
public:
    Rules(const std::vector<DB_RECORD>& points, const std::vector<USER_POINT>& own, CPointDatabase& db,
          GPS_INFO& info, RecordingPrompts& prompts, platform::FakeClock& clock)
        : m_points(points), m_own(own), m_seen(points.size()), m_db(db), m_info(info), m_prompts(prompts),
          m_clock(clock) {
        for (int& i : m_byType) i = -1;
        for (size_t i = 0; i < points.size(); ++i) m_byType[points[i].byType] = static_cast<int>(i);
        for (const USER_POINT& p : own) m_ownType[p.wType & 0xFF] = true;
        if (!m_trace) return;
        for (const DB_RECORD& r : points)
            std::fprintf(stderr, "point %d kind %d course %d at %d,%d reference %d,%d\n", r.byType, r.byKind,
                         2 * r.byHeading, r.nLatitude - kRoadLat, r.nLongitude - kRoadLon, RefLatitude(r) - kRoadLat,
                         RefLongitude(r) - kRoadLon);
        for (const USER_POINT& p : own)
            std::fprintf(stderr, "driver's point %d limit %d course %d at %d,%d\n", p.wType, p.wLimit, p.wHeading,
                         p.nLatitude - kRoadLat, p.nLongitude - kRoadLon);
    }

    void AfterSilence() {
        if (m_trace) std::fputs("silence\n", stderr);
        if (m_info.wWarnActive != 0 || m_db.IsWarningActive() != 0) Broken("a warning shown during a silence");
        if (m_info.wSectionCode != 0) Broken("a section zone shown during a silence");
        const std::vector<Prompt> queued = m_prompts.Take();
        if (queued.size() != 1 || queued[0].kind != Prompt::Clear) Broken("a silence queued more than the clearing of the queue");
        if (!m_silent) {
            m_silent = true;
            // The point followed, shown or under a driver's point, comes back after the silence.
            DB_RECORD r;
            if (m_db.GetCurrentRecord(r) && m_byType[r.byType] >= 0) m_seen[static_cast<size_t>(m_byType[r.byType])].due = true;
            m_zoneAtSilence = m_zone;
        }
        // The screen is cleared; what was said holds while the approach goes on after it.
        for (Seen& s : m_seen) s.shownNow = s.shownQuiet = s.zoneLeftSaid = s.straightRun = false;
        m_wasShown = false;
    }

    // `steady`: the car drove on from the fix before without a turn, a change of speed, a
    // jump or a silence.
    void AfterFix(int32_t lat, int32_t lon, int heading, uint16_t speed, bool steady) {
        if (m_trace) Trace(lat, lon, heading, speed, steady);
        const bool shortMode = m_info.settings.wVoiceMode != 0;
        const bool driversPoint = m_db.GetTracker().IsPointAnnounced() != 0;
        std::vector<int> announced, shown;
        bool zoneStarted = false, zoneLeft = false;
        for (const Prompt& p : m_prompts.Take()) {
            int type = -1;
            if (shortMode && p.kind == Prompt::Once && p.holdBack == 1 && p.code <= kLastCode) type = p.code;
            if (!shortMode && p.kind == Prompt::Text && p.text.rfind(u"前方", 0) == 0) {
                const size_t mark = p.text.find(u'#');
                if (mark != std::u16string::npos) type = std::atoi(platform::Utf16ToUtf8(p.text.substr(mark + 1)).c_str());
            }
            if (p.kind == Prompt::Once && p.code == kSectionEnd && p.holdBack == 0) zoneLeft = true;
            if (type < 0) continue;
            if (type <= 255 && m_ownType[type]) continue;  // a driver's point
            if (type > 255 || m_byType[type] < 0) Broken("code %d announced, which no point has", type);
            announced.push_back(m_byType[type]);
            zoneStarted |= IsSectionStart(static_cast<uint16_t>(type));
        }
        CheckScreen(driversPoint);
        const bool active = m_info.wWarnActive != 0 && !driversPoint;
        if (active) {
            const uint16_t type = m_info.wWarnType;
            if (type > 255 || m_byType[type] < 0) Broken("code %d shown, which no point has", type);
            if (!m_wasShown || type != m_shownType) shown.push_back(m_byType[type]);
        }
        const int shownNow = active ? m_byType[m_info.wWarnType & 0xFF] : -1;

        // The way to this fix.
        for (size_t i = 0; i < m_points.size(); ++i) {
            const DB_RECORD& r = m_points[i];
            Seen& s = m_seen[i];
            const int32_t metres = GetDistance(lon, lat, RefLongitude(r), RefLatitude(r));
            const bool behind = Behind(lat, lon, heading, RefLatitude(r), RefLongitude(r));
            if (GetDistance(lon, lat, r.nLongitude, r.nLatitude) > kRecallMetres) s.met = false;
            if (s.announced && (metres > s.metres || metres < kReachedMetres || behind ||
                                CourseChange(heading, s.heading) > kTurnDegrees))
                s.nearerOnly = false;
            // The approach breaks when the car gets no nearer or turns; what was said of the point
            // still holds while it stays on screen.
            if (metres > s.metres || CourseChange(heading, m_lastHeading) > kTurnDegrees) {
                if (shownNow != static_cast<int>(i)) s.saidNow = s.shownNow = s.shownQuiet = s.zoneLeftSaid = false;
                s.straightRun = false;
            }
            s.metres = metres;
        }

        const bool firstAfterSilence = m_silent;
        for (int i : shown) CheckAhead(i, lat, lon, heading, "shown");
        for (int i : announced) {
            CheckAhead(i, lat, lon, heading, "announced");
            Seen& s = m_seen[static_cast<size_t>(i)];
            const bool comesBack = s.due;
            if (s.announced && s.nearerOnly && !comesBack)
                Broken("code %d announced again at %d m while the car only came nearer to it", m_points[i].byType,
                       s.metres);
            s.announced = s.nearerOnly = true;
            s.heading = heading;
        }
        for (int i : shown) m_seen[static_cast<size_t>(i)].met = true;
        for (int i : announced) m_seen[static_cast<size_t>(i)].met = m_seen[static_cast<size_t>(i)].saidNow = true;
        if (shownNow >= 0) {
            // Shown where its announcement says nothing (its class not spoken at this speed).
            Seen& s = m_seen[static_cast<size_t>(shownNow)];
            s.shownNow = true;
            if (std::find(shown.begin(), shown.end(), shownNow) != shown.end() &&
                !Says(m_points[static_cast<size_t>(shownNow)].byType, speed))
                s.shownQuiet = true;
        }
        if (zoneLeft && m_byType[kSectionEnd] >= 0) m_seen[static_cast<size_t>(m_byType[kSectionEnd])].zoneLeftSaid = true;

        if (firstAfterSilence) {
            m_silent = false;
            CheckZoneComingBack(zoneStarted, lat, lon);
        }
        CheckDue(announced, shownNow, driversPoint, firstAfterSilence, lat, lon, heading, speed);
        CheckSaid(lat, lon, heading, speed, steady, zoneStarted);

        m_wasShown = active;
        m_shownType = m_info.wWarnType;
        m_zone = m_info.wSectionCode;
        m_lastLat = lat;
        m_lastLon = lon;
        m_lastHeading = heading;
        m_haveLast = true;
    }

private:
    // With VKR_MATCHER_TRACE set, each fix is told on stderr: the car, the metres to each
    // point's reference point, what is on screen and what was queued.
    void Trace(int32_t lat, int32_t lon, int heading, uint16_t speed, bool steady) const {
        std::fprintf(stderr, "fix %d,%d course %d %d km/h%s:", lat - kRoadLat, lon - kRoadLon, heading, speed,
                     steady ? "" : " (not steady)");
        for (const DB_RECORD& r : m_points)
            std::fprintf(stderr, " %d@%d", r.byType, GetDistance(lon, lat, RefLongitude(r), RefLatitude(r)));
        if (m_info.wWarnActive) std::fprintf(stderr, " | shown %d limit %d", m_info.wWarnType, m_info.wWarnLimit);
        if (m_info.wSectionCode) std::fprintf(stderr, " | zone %d", m_info.wSectionCode);
        for (const Prompt& p : m_prompts.Queued()) {
            if (p.kind == Prompt::Text)
                std::fprintf(stderr, " | \"%s\"", platform::Utf16ToUtf8(p.text).c_str());
            else
                std::fprintf(stderr, " | %s %d", p.kind == Prompt::Clear ? "clear" : "prompt", p.code);
        }
        std::fputc('\n', stderr);
    }

    // A point announced or newly shown lies ahead, unless the car is on top of one not met.
    void CheckAhead(int i, int32_t lat, int32_t lon, int heading, const char* how) {
        const DB_RECORD& r = m_points[static_cast<size_t>(i)];
        if (!Behind(lat, lon, heading, RefLatitude(r), RefLongitude(r))) return;
        const bool onTop = GetDistance(lon, lat, r.nLongitude, r.nLatitude) < kOnTopMetres;
        if (onTop && !m_seen[static_cast<size_t>(i)].met) return;
        Broken("code %d %s with its reference point behind the car%s", r.byType, how,
               onTop ? ", on top of it once more" : "");
    }

    // The warning on screen is the one the matcher stands for: the driver's point announced,
    // else the database point followed, else none.
    void CheckScreen(bool driversPoint) {
        uint16_t type = 0, limit = 0;
        bool warned = true;
        if (driversPoint) {
            USER_POINT p;
            m_db.GetTracker().GetCurrentPoint(p);
            type = p.wType;
            limit = p.wLimit;
        } else if (m_db.IsWarningActive()) {
            DB_RECORD r;
            if (!m_db.GetCurrentRecord(r)) Broken("a warning in force without a point followed");
            type = r.byType;
            limit = GetSpeedByType(r.byType);
        } else {
            warned = false;
        }
        if (!warned) {
            if (m_info.wWarnActive != 0) Broken("code %d on screen with no warning in force", m_info.wWarnType);
            return;
        }
        if (m_info.wWarnActive == 0) Broken("code %d in force but not on screen", type);
        if (m_info.wWarnType != type || m_info.wWarnLimit != limit)
            Broken("code %d limit %d on screen while code %d limit %d is in force", m_info.wWarnType, m_info.wWarnLimit,
                   type, limit);
    }

    // From a silence until a point followed then is back, passed, left or behind: it comes
    // back only where the search would offer it, and must where it would unless another
    // point is on screen (it waits behind that one).
    void CheckDue(const std::vector<int>& announced, int shownNow, bool driversPoint, bool firstAfterSilence,
                  int32_t lat, int32_t lon, int heading, uint16_t speed) {
        if (m_silent) return;
        for (size_t i = 0; i < m_points.size(); ++i) {
            Seen& s = m_seen[i];
            if (!s.due) continue;
            const DB_RECORD& r = m_points[i];
            const int32_t v = GetDistance(lon, lat, RefLongitude(r), RefLatitude(r));
            bool nearer = true;
            if (firstAfterSilence) {
                s.dueNearest = v;
                s.dueGrowing = 0;
                const bool beyond =
                    CourseChange(GetAngle(RefLongitude(r), RefLatitude(r), lon, lat), 2 * r.byHeading) < 90;
                if (r.byType == kSectionEnd && (Passing(v, speed) || beyond)) {
                    s.due = false;
                    continue;
                }
            } else if (v <= s.dueNearest) {
                s.dueNearest = v;
                s.dueGrowing = 0;
            } else {
                nearer = false;
                ++s.dueGrowing;
            }
            const int me = static_cast<int>(i);
            const bool back =
                shownNow == me || std::find(announced.begin(), announced.end(), me) != announced.end();
            // Passed, left, or turned from: behind, it is a point met afresh when it is ahead again.
            const bool letGo = (nearer ? Passing(v, speed) : v < 10) || s.dueGrowing >= 3 ||
                               Behind(lat, lon, heading, RefLatitude(r), RefLongitude(r));
            const bool offered = IsTypeOffered(r.byType, m_info.settings.wAlertClasses) && !Passing(v, speed) &&
                                 Facing(r, heading) &&
                                 StraightAhead(GetAngle(lon, lat, RefLongitude(r), RefLatitude(r)), heading) &&
                                 v <= GetWarningDistance(GetSpeedByType(r.byType), r.byType, speed);
            if (back) {
                if (!offered) Broken("code %d back after a silence at %d m where no search would offer it", r.byType, v);
                s.due = false;
            } else if (letGo) {
                s.due = false;
            } else if (offered && !driversPoint && shownNow < 0) {  // not while waiting behind another
                Broken("code %d not warned of again after a silence at %d m, where the search offers it", r.byType, v);
            }
        }
    }

    void CheckZoneComingBack(bool zoneStarted, int32_t lat, int32_t lon) {
        const uint16_t zone = m_info.wSectionCode;
        if (zone == 0 || zoneStarted) return;
        if (zone != m_zoneAtSilence) Broken("section code %d after a silence that took %d", zone, m_zoneAtSilence);
        if (SectionZoneOver(m_clock.Tick(), m_info.dwSectionTick)) Broken("a section zone back after its time");
        if (m_haveLast && EndOnTheWay(lat, lon)) Broken("a section zone back after its end was passed");
    }

    bool EndOnTheWay(int32_t lat, int32_t lon) const {
        const double dx = double(lon) - m_lastLon, dy = double(lat) - m_lastLat, length = std::hypot(dx, dy);
        if (length <= 2 * kWayUnits) return false;
        const int way = GetAngle(m_lastLon, m_lastLat, lon, lat);
        for (const DB_RECORD& r : m_points) {
            const int facing = std::abs(2 * r.byHeading - way);
            if (r.byType != kSectionEnd || (facing >= 20 && facing <= 340)) continue;
            const double wx = double(RefLongitude(r)) - m_lastLon, wy = double(RefLatitude(r)) - m_lastLat;
            const double along = (wx * dx + wy * dy) / length, across = std::fabs(wx * dy - wy * dx) / length;
            if (along >= kWayUnits && along <= length - kWayUnits && across <= kWayUnits) return true;
        }
        return false;
    }

    // Whether the point lies on the course's line ahead, approached along its own direction,
    // its class on and no other point of this course at the same place: then, from beyond its
    // warning distance, the search has room to offer it.
    bool OnAStraightRoadTo(size_t i, int32_t lat, int32_t lon, int heading, uint16_t speed) const {
        const DB_RECORD& r = m_points[i];
        const int32_t refLat = RefLatitude(r), refLon = RefLongitude(r);
        if (heading % 90 != 0 || CourseChange(heading, 2 * r.byHeading) > kStraightDegrees) return false;
        const int64_t off = heading % 180 == 0 ? int64_t{lon} - refLon : int64_t{lat} - refLat;
        if (std::abs(off) > kOnLineUnits || Behind(lat, lon, heading, refLat, refLon)) return false;
        if (!IsTypeOffered(r.byType, m_info.settings.wAlertClasses)) return false;
        // Its window, in which the search offers it, holds a fix for every point (one is
        // found a fix), the point itself within the search's reach from all of it (the search
        // goes by where the point is, and its reference point may lie well beyond).
        const double step = speed / 3.6;
        const int l = std::clamp<int>(speed, 30, 150);
        const double top = std::min<double>(
            GetWarningDistance(GetSpeedByType(r.byType), r.byType, speed),
            (kSearchUnits - 30) * kMetresPerLonUnit - GetDistance(r.nLongitude, r.nLatitude, refLon, refLat));
        if (top < 60.0 * l / 36 + step * double(m_points.size() + 2)) return false;
        for (const USER_POINT& p : m_own)
            if (GetDistance(p.nLongitude, p.nLatitude, refLon, refLat) < kDriversPointNear) return false;
        const double apart = 0.3 * speed + 2 * step;
        for (size_t j = 0; j < m_points.size(); ++j) {
            const DB_RECORD& q = m_points[j];
            if (j != i && Facing(q, heading) && GetDistance(RefLongitude(q), RefLatitude(q), refLon, refLat) < apart)
                return false;
        }
        return true;
    }

    // A point approached straight from beyond its warning distance is announced (or shown)
    // before the car reaches its reference point; a zone's end says that the zone is left.
    void CheckSaid(int32_t lat, int32_t lon, int heading, uint16_t speed, bool steady, bool zoneStarted) {
        for (size_t i = 0; i < m_points.size(); ++i) {
            const DB_RECORD& r = m_points[i];
            Seen& s = m_seen[i];
            // Reached: within the distance at which the matcher passes it, which a straight,
            // steady drive meets on a fix before or right at it.
            if (s.straightRun && steady && !s.judged && Passing(s.metres, speed)) {
                s.judged = true;
                if (!s.saidNow && !s.shownQuiet && (Says(r.byType, speed) || !s.shownNow))
                    Broken("code %d reached at %d m at %d km/h without a word", r.byType, s.metres, speed);
                if (r.byType == kSectionEnd) {
                    if (!s.zoneLeftSaid) Broken("a zone's end passed at %d m without saying the zone is left", s.metres);
                    if (m_info.wSectionCode != 0 && !zoneStarted)
                        Broken("section code %d past the zone's end", m_info.wSectionCode);
                }
            }
            const bool straight = OnAStraightRoadTo(i, lat, lon, heading, speed);
            if (!straight || !steady) s.straightRun = false;
            if (straight && s.metres > GetWarningDistance(GetSpeedByType(r.byType), r.byType, speed) + speed / 3.6 + 1) {
                s.straightRun = true;
                s.judged = false;
            }
        }
    }

    // Whether the announcement of a point just shown says something at this speed.
    bool Says(uint16_t type, uint16_t speed) {
        return type != kSectionEnd && (m_info.settings.wVoiceMode == 1 || FindVoicePrompt(type)) &&
               m_db.ShouldSpeak(type, speed, CPointDatabase::STAGE_FIRST);
    }

    const std::vector<DB_RECORD>& m_points;
    const std::vector<USER_POINT>& m_own;
    std::vector<Seen> m_seen;
    int m_byType[256];
    bool m_ownType[256] = {};
    CPointDatabase& m_db;
    GPS_INFO& m_info;
    RecordingPrompts& m_prompts;
    platform::FakeClock& m_clock;
    const bool m_trace = std::getenv("VKR_MATCHER_TRACE") != nullptr;
    bool m_wasShown = false;
    uint16_t m_shownType = 0, m_zone = 0;
    int32_t m_lastLat = 0, m_lastLon = 0;
    int m_lastHeading = 0;
    bool m_haveLast = false;
    // From a silence to the first fix after it.
    bool m_silent = false;
    uint16_t m_zoneAtSilence = 0;
};

// One point from ten input bytes: flags, code, heading, distance along the road, distance
// aside, and the two offsets of the reference point. On the road, the point and its
// reference point lie on the road's line.
DB_RECORD ReadPoint(fuzz::Input& in, bool used[256], bool onTheRoad) {
    const uint8_t flags = in.U8(), code = in.U8(), heading = in.U8();
    const uint16_t along = in.U16();
    const int8_t aside = static_cast<int8_t>(in.U8());
    const int16_t latOffset = static_cast<int16_t>(in.U16()), lonOffset = static_cast<int16_t>(in.U8() << 8);
    DB_RECORD r = {};
    r.byKind = flags & 1;
    // Mostly for the road's traffic, either way; else any heading.
    const int way = (flags >> 1) & 3;
    r.byHeading = static_cast<uint8_t>(way == 0 ? 0 : way == 1 ? 90 : heading % 180);
    int type = 1 + code % kLastCode;
    while (used[type]) type = type % kLastCode + 1;
    used[type] = true;
    r.byType = static_cast<uint8_t>(type);
    r.nLatitude = kRoadLat + along % 6000;
    r.nLongitude = onTheRoad ? kRoadLon : kRoadLon + aside * ((flags & 8) ? 1 : 8);
    // The reference point: a few metres off, a few hundred, anywhere, or on the point.
    switch ((flags >> 4) & 3) {
    case 0:
        r.nLatOffset = static_cast<int16_t>(latOffset / 256);
        r.nLonOffset = static_cast<int16_t>(lonOffset / 4096);
        break;
    case 1:
        r.nLatOffset = static_cast<int16_t>(latOffset / 64);
        r.nLonOffset = static_cast<int16_t>(lonOffset / 1024);
        break;
    case 2:
        r.nLatOffset = latOffset;
        r.nLonOffset = lonOffset;
        break;
    default:
        break;
    }
    if (onTheRoad) r.nLonOffset = 0;
    return r;
}

// One of the driver's points from five input bytes: flags (camera, either way or any
// heading), code, distance along the road and aside. Its code is none of the others'.
USER_POINT ReadOwnPoint(fuzz::Input& in, bool used[256]) {
    const uint8_t flags = in.U8(), code = in.U8();
    const uint16_t along = in.U16();
    const int8_t aside = static_cast<int8_t>(in.U8());
    USER_POINT p = {};
    int type = 1 + code % kLastCode;
    while (used[type]) type = type % kLastCode + 1;
    used[type] = true;
    p.wType = static_cast<uint16_t>(type);
    p.wCategory = flags & 1;
    p.wLimit = p.wCategory == 0 ? 0 : GetSpeedByType(p.wType) != 0 ? GetSpeedByType(p.wType) : 20 + 10 * (code % 11);
    const int way = (flags >> 1) & 3;
    p.wHeading = static_cast<uint16_t>(way == 0 ? 0 : way == 1 ? 180 : (along * 7) % 360);
    p.nLatitude = kRoadLat + along % 6000;
    p.nLongitude = kRoadLon + aside;
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::SetUp();
    fuzz::Input in(data, size);
    // Flags: bit 0 the short voice mode, bits 1-2 the number of the driver's points, bit 3
    // every point on the road.
    const uint8_t flags = in.U8();
    auto speedOf = [](uint8_t b) { return static_cast<uint16_t>(10 + b * 290 / 255); };
    uint16_t speed = speedOf(in.U8());
    const int count = 1 + in.U8() % 8;
    bool used[256] = {};
    std::vector<DB_RECORD> points;
    for (int i = 0; i < count; ++i) points.push_back(ReadPoint(in, used, (flags & 8) != 0));
    std::vector<USER_POINT> own;
    for (int i = 0; i < ((flags >> 1) & 3); ++i) own.push_back(ReadOwnPoint(in, used));

    PointDbOptions options;
    options.plain = true;
    const std::vector<uint8_t> bytes = BuildPointDb(options, points);
    fuzz::WriteProgramFile("points_plain.dat", bytes.data(), bytes.size());
    GPS_INFO info{};
    info.settings = kDefaultGpsSettings;
    info.settings.wVoiceMode = flags & 1;
    RecordingPrompts prompts;
    platform::FakeClock clock{1000};
    platform::String version;
    CPointDatabase db(info, prompts, clock, version, MarkedRowText);
    db.SetScrambled(0);
    if (!db.OpenHostFile(fuzz::ProgramFile("points_plain.dat"))) __builtin_trap();
    for (const USER_POINT& p : own) db.GetTracker().AddPoint(p, 0);
    Rules rules(points, own, db, info, prompts, clock);

    // From 400 units south of the road's first points, northwards.
    double lat = kRoadLat - 400, lon = kRoadLon;
    int heading = 0, fixes = 0;
    bool steady = false;
    auto move = [&](double metres) {
        const double a = heading * 0.017453292519943295;
        lat += metres * std::cos(a) / kMetresPerLatUnit;
        lon += metres * std::sin(a) / kMetresPerLonUnit;
    };
    auto fix = [&] {
        clock.Advance(1000);
        const int32_t fixLat = static_cast<int32_t>(std::lround(lat)), fixLon = static_cast<int32_t>(std::lround(lon));
        db.OnGpsFix(fixLat, fixLon, static_cast<int16_t>(heading), speed);
        rules.AfterFix(fixLat, fixLon, heading, speed, steady);
        steady = true;
        ++fixes;
    };
    while (in.RestSize() > 0 && fixes < kMaxFixes) {
        const uint8_t op = in.U8();
        switch (op % 8) {
        case 3:  // a turn
            heading = (heading + static_cast<int8_t>(in.U8()) + 360) % 360;
            steady = false;
            break;
        case 4:
            speed = speedOf(in.U8());
            steady = false;
            break;
        case 5:  // a jump of the position, up to 2.5 km each way
            lat += static_cast<int8_t>(in.U8()) * 20;
            lon += static_cast<int8_t>(in.U8()) * 20;
            steady = false;
            fix();
            continue;
        case 6: {  // a silence, reported once or twice, the car standing or driving on
            const uint32_t ms = 5000 + static_cast<uint32_t>(in.U16()) * 18234u / 1000u;
            const double metres = in.U8() * 10.0;
            for (int i = 0; i <= ((op >> 3) & 1); ++i) {
                db.WithdrawWarning();
                rules.AfterSilence();
            }
            clock.Advance(ms);
            move(metres);
            steady = false;
            fix();
            continue;
        }
        case 7:  // turned round
            heading = (heading + 180) % 360;
            steady = false;
            break;
        default:  // driving on, one to 32 seconds
            for (int n = op >> 3; n > 0 && fixes < kMaxFixes; --n) {
                move(speed / 3.6);
                fix();
            }
            break;
        }
        if (fixes < kMaxFixes) {
            move(speed / 3.6);
            fix();
        }
    }
    return 0;
}
