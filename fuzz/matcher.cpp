// The warning-point matcher on random drives, held at every fix to what a driver relies on.
// The input builds a small database (one to eight points near a road running north, each of
// its own code, with any heading and any reference point offset) and a drive of at most
// kMaxFixes fixes: moves, turns, speed changes, jumps and receiver silences of 5 s to 20 min.
// What the matcher shows (GPS_INFO, and the warning the main screen asks it for) and queues
// (a recording sink) must keep three rules:
//  - no point is announced or newly shown with its reference point behind the car, but in
//    the right-on-top case of a point not met yet;
//  - no point is announced twice while the car only came nearer to it, kept it in front,
//    never reached it and did not turn;
//  - a silence takes the warning, the zone and the queue away; at the first fix after it
//    the point shown comes back only where the search would offer it (facing the course,
//    straight ahead, within its warning distance), and the zone only while its time lasts
//    and no end of a zone lay on the way.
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

// What the rules remember of one point.
struct Seen {
    bool met = false;        // announced or shown since the car was last far from it
    bool announced = false;  // an approach since its last announcement is followed
    bool nearerOnly = false; // ... on which the car only came nearer, in front, unreached, unturned
    int heading = 0;         // the course at that announcement
    int32_t metres = 0;      // to its reference point at the last fix
};

class Rules {
public:
    Rules(const std::vector<DB_RECORD>& points, CPointDatabase& db, GPS_INFO& info, RecordingPrompts& prompts,
          platform::FakeClock& clock)
        : m_points(points), m_seen(points.size()), m_db(db), m_info(info), m_prompts(prompts), m_clock(clock) {
        for (int& i : m_byType) i = -1;
        for (size_t i = 0; i < points.size(); ++i) m_byType[points[i].byType] = static_cast<int>(i);
    }

    void AfterSilence() {
        if (m_info.wWarnActive != 0 || m_db.IsWarningActive() != 0) Broken("a warning shown during a silence");
        if (m_info.wSectionCode != 0) Broken("a section zone shown during a silence");
        const std::vector<Prompt> queued = m_prompts.Take();
        if (queued.size() != 1 || queued[0].kind != Prompt::Clear) Broken("a silence queued more than the clearing of the queue");
        if (!m_silent) {
            m_silent = true;
            m_shownAtSilence = m_wasShown ? m_byType[m_shownType & 0xFF] : -1;
            m_zoneAtSilence = m_zone;
        }
        m_wasShown = false;
    }

    void AfterFix(int32_t lat, int32_t lon, int heading, uint16_t speed) {
        const bool shortMode = m_info.settings.wVoiceMode != 0;
        std::vector<int> announced, shown;
        bool zoneStarted = false;
        for (const Prompt& p : m_prompts.Take()) {
            int type = -1;
            if (shortMode && p.kind == Prompt::Once && p.holdBack == 1 && p.code <= kLastCode) type = p.code;
            if (!shortMode && p.kind == Prompt::Text && p.text.rfind(u"前方", 0) == 0) {
                const size_t mark = p.text.find(u'#');
                if (mark != std::u16string::npos) type = std::atoi(platform::Utf16ToUtf8(p.text.substr(mark + 1)).c_str());
            }
            if (type < 0) continue;
            if (type > 255 || m_byType[type] < 0) Broken("code %d announced, which no point has", type);
            announced.push_back(m_byType[type]);
            zoneStarted |= IsSectionStart(static_cast<uint16_t>(type));
        }
        const bool active = m_info.wWarnActive != 0;
        if (active) {
            const uint16_t type = m_info.wWarnType;
            if (type > 255 || m_byType[type] < 0) Broken("code %d shown, which no point has", type);
            if (!m_wasShown || type != m_shownType) shown.push_back(m_byType[type]);
        }

        // The way to this fix.
        for (size_t i = 0; i < m_points.size(); ++i) {
            const DB_RECORD& r = m_points[i];
            Seen& s = m_seen[i];
            const int32_t metres = GetDistance(lon, lat, RefLongitude(r), RefLatitude(r));
            if (GetDistance(lon, lat, r.nLongitude, r.nLatitude) > kRecallMetres) s.met = false;
            if (s.announced && (metres > s.metres || metres < kReachedMetres ||
                                Behind(lat, lon, heading, RefLatitude(r), RefLongitude(r)) ||
                                CourseChange(heading, s.heading) > kTurnDegrees))
                s.nearerOnly = false;
            s.metres = metres;
        }

        const bool firstAfterSilence = m_silent;
        for (int i : shown) CheckAhead(i, lat, lon, heading, "shown");
        for (int i : announced) {
            CheckAhead(i, lat, lon, heading, "announced");
            Seen& s = m_seen[static_cast<size_t>(i)];
            const bool comesBack = firstAfterSilence && i == m_shownAtSilence;
            if (s.announced && s.nearerOnly && !comesBack)
                Broken("code %d announced again at %d m while the car only came nearer to it", m_points[i].byType,
                       s.metres);
            s.announced = s.nearerOnly = true;
            s.heading = heading;
        }
        for (int i : shown) m_seen[static_cast<size_t>(i)].met = true;
        for (int i : announced) m_seen[static_cast<size_t>(i)].met = true;

        if (firstAfterSilence) {
            m_silent = false;
            CheckComingBack(announced, shown, zoneStarted, lat, lon, heading, speed);
        }
        m_wasShown = active;
        m_shownType = m_info.wWarnType;
        m_zone = m_info.wSectionCode;
        m_lastLat = lat;
        m_lastLon = lon;
        m_haveLast = true;
    }

private:
    // A point announced or newly shown lies ahead, unless the car is on top of one not met.
    void CheckAhead(int i, int32_t lat, int32_t lon, int heading, const char* how) {
        const DB_RECORD& r = m_points[static_cast<size_t>(i)];
        if (!Behind(lat, lon, heading, RefLatitude(r), RefLongitude(r))) return;
        const bool onTop = GetDistance(lon, lat, r.nLongitude, r.nLatitude) < kOnTopMetres;
        if (onTop && !m_seen[static_cast<size_t>(i)].met) return;
        Broken("code %d %s with its reference point behind the car%s", r.byType, how,
               onTop ? ", on top of it once more" : "");
    }

    void CheckComingBack(const std::vector<int>& announced, const std::vector<int>& shown, bool zoneStarted,
                         int32_t lat, int32_t lon, int heading, uint16_t speed) {
        const int i = m_shownAtSilence;
        auto among = [i](const std::vector<int>& v) { return std::find(v.begin(), v.end(), i) != v.end(); };
        if (i >= 0 && (among(announced) || among(shown))) {
            const DB_RECORD& r = m_points[static_cast<size_t>(i)];
            const int facing = std::abs(2 * r.byHeading - heading);
            const int bearing = std::abs(GetAngle(lon, lat, RefLongitude(r), RefLatitude(r)) - heading);
            const int32_t metres = GetDistance(lon, lat, RefLongitude(r), RefLatitude(r));
            if ((facing >= 28 && facing <= 332) || (bearing >= 19 && bearing <= 341) ||
                metres > GetWarningDistance(GetSpeedByType(r.byType), r.byType, speed))
                Broken("code %d back after a silence at %d m where no search would offer it", r.byType, metres);
        }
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

    const std::vector<DB_RECORD>& m_points;
    std::vector<Seen> m_seen;
    int m_byType[256];
    CPointDatabase& m_db;
    GPS_INFO& m_info;
    RecordingPrompts& m_prompts;
    platform::FakeClock& m_clock;
    bool m_wasShown = false;
    uint16_t m_shownType = 0, m_zone = 0;
    int32_t m_lastLat = 0, m_lastLon = 0;
    bool m_haveLast = false;
    // From a silence to the first fix after it.
    bool m_silent = false;
    int m_shownAtSilence = -1;
    uint16_t m_zoneAtSilence = 0;
};

// One point from ten input bytes: flags, code, heading, distance along the road, distance
// aside, and the two offsets of the reference point.
DB_RECORD ReadPoint(fuzz::Input& in, bool used[256]) {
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
    r.nLongitude = kRoadLon + aside * ((flags & 8) ? 1 : 8);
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
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::SetUp();
    fuzz::Input in(data, size);
    const uint8_t flags = in.U8();
    auto speedOf = [](uint8_t b) { return static_cast<uint16_t>(10 + b * 290 / 255); };
    uint16_t speed = speedOf(in.U8());
    const int count = 1 + in.U8() % 8;
    bool used[256] = {};
    std::vector<DB_RECORD> points;
    for (int i = 0; i < count; ++i) points.push_back(ReadPoint(in, used));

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
    Rules rules(points, db, info, prompts, clock);

    // From 400 units south of the road's first points, northwards.
    double lat = kRoadLat - 400, lon = kRoadLon;
    int heading = 0, fixes = 0;
    auto move = [&](double metres) {
        const double a = heading * 0.017453292519943295;
        lat += metres * std::cos(a) / kMetresPerLatUnit;
        lon += metres * std::sin(a) / kMetresPerLonUnit;
    };
    auto fix = [&] {
        clock.Advance(1000);
        const int32_t fixLat = static_cast<int32_t>(std::lround(lat)), fixLon = static_cast<int32_t>(std::lround(lon));
        db.OnGpsFix(fixLat, fixLon, static_cast<int16_t>(heading), speed);
        rules.AfterFix(fixLat, fixLon, heading, speed);
        ++fixes;
    };
    while (in.RestSize() > 0 && fixes < kMaxFixes) {
        const uint8_t op = in.U8();
        switch (op % 8) {
        case 3:  // a turn
            heading = (heading + static_cast<int8_t>(in.U8()) + 360) % 360;
            break;
        case 4:
            speed = speedOf(in.U8());
            break;
        case 5:  // a jump of the position, up to 2.5 km each way
            lat += static_cast<int8_t>(in.U8()) * 20;
            lon += static_cast<int8_t>(in.U8()) * 20;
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
            fix();
            continue;
        }
        case 7:  // turned round
            heading = (heading + 180) % 360;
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
