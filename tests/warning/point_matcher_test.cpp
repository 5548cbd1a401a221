// The per-fix matcher over generated databases: the rules by table, and drives north along
// one road past the points.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/appcore/app_core.h"
#include "core/geometry.h"
#include "platform/base/fs.h"
#include "road.h"
#include "support/recording_prompts.h"
#include "support/scripted_messages.h"
#include "support/temp_device.h"
#include "warning/point_database.h"
#include "warning/point_db_writer.h"
#include "warning/warning_rules.h"

namespace {

constexpr int32_t kLon = kRoadLon, kLat = kRoadLat;

// A point for northbound traffic whose reference point, where distances are measured,
// lies at `refLat` on the road, 60 units beyond the point itself.
DB_RECORD Camera(uint16_t type, int32_t refLat, uint8_t kind = 1, uint8_t heading = 0) {
    return DB_RECORD{kind, heading, static_cast<uint8_t>(type), 0, refLat - 60, kLon, -60, 0};
}

// A point that is its own reference point, at (lat, lon).
DB_RECORD Plain(uint16_t type, int32_t lat, int32_t lon = kLon, uint8_t heading = 0) {
    return DB_RECORD{1, heading, static_cast<uint8_t>(type), 0, lat, lon, 0, 0};
}

// A point for southbound traffic, its reference point 60 units south of it at `refLat`.
DB_RECORD Southbound(uint16_t type, int32_t refLat, uint8_t kind = 1) {
    return DB_RECORD{kind, 90, static_cast<uint8_t>(type), 0, refLat + 60, kLon, 60, 0};
}

USER_POINT AsUserPoint(const DB_RECORD& r) {
    USER_POINT p = {};
    p.nLongitude = RefLongitude(r);
    p.nLatitude = RefLatitude(r);
    p.wHeading = static_cast<uint16_t>(2 * r.byHeading);
    p.wCategory = 1;
    p.wType = r.byType;
    p.wLimit = GetSpeedByType(r.byType);
    return p;
}

int Metres(int32_t lat, int32_t refLat) { return GetDistance(kLon, lat, kLon, refLat); }

// A prompt with the distance to the watched reference point when it was queued.
struct Heard {
    int metres;
    RecordedPrompt prompt;
};

RecordedPrompt Tone(uint16_t code, uint32_t holdBack = 1) { return {RecordedPrompt::Once, code, {}, holdBack, 0}; }
RecordedPrompt Said(const char16_t* text) { return {RecordedPrompt::Text, 0, text, 1, 0}; }

std::vector<RecordedPrompt> Prompts(const std::vector<Heard>& heard) {
    std::vector<RecordedPrompt> out;
    for (const Heard& h : heard) out.push_back(h.prompt);
    return out;
}

class MatcherTest : public ::testing::Test {
protected:
    MatcherTest() : m_db(m_gpsInfo, m_prompts, m_clock, m_version, GetPromptRowText) {
        m_gpsInfo.settings = kDefaultGpsSettings;
        m_gpsInfo.wHour = 10;
        m_gpsInfo.wMinute = 25;
    }

    void Load(const std::vector<DB_RECORD>& records) {
        PointDbOptions options;
        options.mask = 0x31415926;
        const std::vector<uint8_t> bytes = BuildPointDb(options, records);
        m_device.WriteFile("vkr/points.dat", std::string(bytes.begin(), bytes.end()));
        ASSERT_EQ(m_db.Open(platform::fs::ProgramFolder() + u"points.dat"), 1);
    }
    // `count` section zones on the road north, the first starting at kLat and each `apart`
    // units after the one before: a start of code 49 and, `length` units on, its end.
    void LoadZones(size_t count, int32_t apart, int32_t length) {
        std::vector<DB_RECORD> records;
        for (size_t i = 0; i < count; ++i) {
            records.push_back(Camera(49, ZoneStart(i, apart)));
            records.push_back(Camera(131, ZoneStart(i, apart) + length));
        }
        Load(records);
    }
    // Where zone `i` of LoadZones starts.
    static int32_t ZoneStart(size_t i, int32_t apart) { return kLat + apart * static_cast<int32_t>(i); }

    // The receiver falls silent for `ms` while the point of code `type` is followed.
    void SilenceWhileFollowing(uint16_t type, uint32_t ms) {
        DB_RECORD current;
        ASSERT_EQ(m_db.GetCurrentRecord(current), 1);
        ASSERT_EQ(current.byType, type);
        m_db.WithdrawWarning();
        m_prompts.Take();
        m_clock.Advance(ms);
    }

    // Drives north from `fromLat` to `toLat` in steps of `step` units, one fix a step.
    std::vector<Heard> Drive(int32_t fromLat, int32_t toLat, int32_t watchLat, uint16_t speed = 60, int step = 15,
                             int heading = 0) {
        std::vector<Heard> heard;
        for (int32_t lat = fromLat; lat <= toLat; lat += step) {
            m_db.OnGpsFix(lat, kLon, static_cast<int16_t>(heading), speed);
            for (RecordedPrompt& p : m_prompts.Take()) heard.push_back({Metres(lat, watchLat), p});
        }
        return heard;
    }

    // Drives along the road from `fromLat` to `toLat`, north or south, at `speed` with
    // `perSecond` fixes a second; metres of the prompts are to `watchLat`.
    std::vector<Heard> DriveAt(int32_t fromLat, int32_t toLat, int32_t watchLat, uint16_t speed, int perSecond = 1) {
        const int heading = toLat >= fromLat ? 0 : 180;
        const double units = speed / 3.6 / perSecond / 1.11195 * (heading == 0 ? 1 : -1);
        std::vector<Heard> heard;
        for (int i = 0;; ++i) {
            const int32_t lat = fromLat + static_cast<int32_t>(std::lround(i * units));
            if (heading == 0 ? lat > toLat : lat < toLat) break;
            m_db.OnGpsFix(lat, kLon, static_cast<int16_t>(heading), speed);
            for (RecordedPrompt& p : m_prompts.Take()) heard.push_back({Metres(lat, watchLat), p});
        }
        return heard;
    }

    int Found(int32_t lat, int32_t lon, int heading, uint16_t speed, DB_RECORD* record = nullptr,
              int32_t* metres = nullptr) {
        DB_RECORD r;
        int32_t d = 0;
        const int result = m_db.FindCandidate(lat, lon, heading, speed, r, d);
        if (record) *record = r;
        if (metres) *metres = d;
        return result;
    }

    TempDevice m_device;
    GPS_INFO m_gpsInfo = {};
    RecordingPrompts m_prompts;
    platform::FakeClock m_clock;
    platform::String m_version;
    CPointDatabase m_db;
};

// ---- Rules -------------------------------------------------------------------------------

TEST(WarningRules, WarningDistance) {
    struct Case {
        uint16_t limit, code, speed, metres;
    } cases[] = {
        {0, 118, 10, 960}, {0, 118, 200, 960}, {120, 22, 80, 500}, {120, 22, 81, 600}, {100, 20, 70, 450},
        {90, 19, 60, 400}, {60, 5, 100, 0},    {60, 16, 100, 350}, {50, 4, 95, 0},     {50, 4, 89, 300},
        {0, 85, 100, 600}, {0, 85, 101, 700},  {0, 85, 50, 350},   {30, 2, 40, 250},   {80, 18, 90, 450},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetWarningDistance(c.limit, c.code, c.speed), c.metres) << c.limit << " " << c.code << " " << c.speed;
}

TEST(WarningRules, AlertClassOfEachFamily) {
    struct Case {
        uint16_t type, classes;
        int offered;
    } cases[] = {
        {1, 4, 1},   {11, 3, 0},  {12, 2, 1},  {12, 5, 0}, {44, 2, 1},  {55, 2, 1},  {80, 5, 0},
        {81, 1, 1},  {85, 6, 0},  {115, 1, 1}, {116, 7, 0}, {120, 7, 0}, {121, 1, 1}, {131, 1, 1}, {132, 6, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(IsTypeOffered(c.type, c.classes), c.offered) << c.type << " " << c.classes;
}

TEST_F(MatcherTest, ShouldSpeakByTypeSpeedAndStage) {
    struct Case {
        uint16_t type, speed;
        int stage, spoken;
    } cases[] = {
        {5, 95, 1, 0},  {5, 95, 2, 0},  {5, 95, 3, 0},  {16, 95, 1, 1},  {12, 75, 1, 0}, {12, 70, 1, 1},
        {4, 85, 1, 0},  {4, 80, 1, 1},  {3, 75, 1, 0},  {85, 60, 1, 1},  {85, 60, 2, 0}, {85, 60, 3, 0},
        {131, 60, 3, 1}, {49, 60, 3, 1}, {80, 60, 2, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_db.ShouldSpeak(c.type, c.speed, c.stage), c.spoken) << c.type << " " << c.speed << " " << c.stage;
    m_gpsInfo.settings.wVoiceMode = 1;  // short mode: first announcements only
    EXPECT_EQ(m_db.ShouldSpeak(16, 60, 1), 1);
    EXPECT_EQ(m_db.ShouldSpeak(16, 60, 2), 0);
    EXPECT_EQ(m_db.ShouldSpeak(131, 60, 3), 0);
}

TEST_F(MatcherTest, AnnouncementRoundsTheDistance) {
    struct Case {
        int32_t metres;
        const char16_t* text;
    } cases[] = {
        {95, u"前方1百米有测速照相限速60公里"},  {104, u"前方1百米有测速照相限速60公里"},
        {149, u"前方1百米有测速照相限速60公里"}, {150, u"前方2百米有测速照相限速60公里"},
        {44, u"前方40米有测速照相限速60公里"},   {45, u"前方50米有测速照相限速60公里"},
    };
    for (const Case& c : cases) {
        m_db.AnnouncePoint(16, c.metres);
        EXPECT_EQ(m_prompts.Take(), (std::vector<RecordedPrompt>{Tone(227), Said(c.text)})) << c.metres;
    }
    m_db.AnnouncePoint(60, 300);  // no row
    m_db.AnnouncePoint(131, 300);
    EXPECT_TRUE(m_prompts.Take().empty());
    // The short mode queues the code itself, but for a zone's end, which is said as it is
    // passed.
    m_gpsInfo.settings.wVoiceMode = 1;
    m_db.AnnouncePoint(16, 300);
    m_db.AnnouncePoint(131, 300);
    EXPECT_EQ(m_prompts.Take(), (std::vector<RecordedPrompt>{Tone(16)}));
}

TEST_F(MatcherTest, AnnouncementSetsTheSectionFields) {
    struct Case {
        uint16_t type, before, after;
    } cases[] = {{49, 0, 99}, {45, 0, 91}, {55, 0, 111}, {16, 99, 0}, {85, 99, 99}, {131, 99, 99},
                 {60, 99, 99}};  // no prompt row: nothing at all
    for (const Case& c : cases) {
        m_gpsInfo.wSectionCode = c.before;
        m_gpsInfo.wSectionHour = m_gpsInfo.wSectionMinute = 0;
        m_db.AnnouncePoint(c.type, 300);
        EXPECT_EQ(m_gpsInfo.wSectionCode, c.after) << c.type;
        const bool copied = c.after % 2 == 1 && c.before != c.after;
        EXPECT_EQ(m_gpsInfo.wSectionHour, copied ? 10 : 0) << c.type;
        EXPECT_EQ(m_gpsInfo.wSectionMinute, copied ? 25 : 0) << c.type;
    }
}

// ---- Candidates --------------------------------------------------------------------------

TEST_F(MatcherTest, HeadingWindowOfTheRecord) {
    // Each point lies 180 units along the vehicle's heading; the record's heading field
    // must agree with the vehicle's heading to within 28 degrees.
    struct Case {
        uint8_t field;
        int heading;
        int accepted;
    } cases[] = {{45, 63, 1}, {45, 117, 1}, {45, 62, 0}, {45, 118, 0},
                 {0, 27, 1},  {0, 333, 1},  {0, 28, 0},  {0, 332, 0}};
    std::vector<DB_RECORD> records;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const double a = cases[i].heading * 3.14159265358979 / 180;
        const int32_t lat = kLat + 20000 * static_cast<int32_t>(i);
        records.push_back(Plain(16, lat + static_cast<int32_t>(std::lround(180 * std::cos(a))),
                                kLon + static_cast<int32_t>(std::lround(180 * std::sin(a))), cases[i].field));
    }
    Load(records);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Found(kLat + 20000 * static_cast<int32_t>(i), kLon, cases[i].heading, 60), cases[i].accepted)
            << int(cases[i].field) << " " << cases[i].heading;
}

TEST_F(MatcherTest, AheadTest) {
    // At 60 km/h the point is "right on top" below 30 m, at 90 below 40, at 120 below 50
    // (with the reference point within 1100 m); otherwise the reference point must be
    // beyond 6 seconds of driving, within the warning distance and straight ahead.
    struct Case {
        const char* name;
        DB_RECORD record;
        int metres;  // south of the point
        int32_t eastOffset;
        uint16_t speed;
        int ahead;
    } cases[] = {
        {"on top at 60", Plain(16, kLat), 29, 0, 60, 1},
        {"not on top, too near at 60", Plain(16, kLat), 31, 0, 60, 0},
        {"on top at 90", Plain(16, kLat), 38, 0, 90, 1},
        {"on top at 120", Plain(16, kLat), 49, 0, 120, 1},
        {"too near at 120", Plain(16, kLat), 51, 0, 120, 0},
        {"on top, reference point too far", {1, 0, 16, 0, kLat, kLon, -1000, 0}, 20, 0, 60, 0},
        {"below 6 seconds", Plain(16, kLat), 99, 0, 60, 0},
        {"6 seconds ahead on the flat grid overshoots", Plain(16, kLat), 101, 0, 60, 0},
        {"beyond 6 seconds", Plain(16, kLat), 115, 0, 60, 1},
        {"at the warning distance", Plain(16, kLat), 350, 0, 60, 1},
        {"beyond the warning distance", Plain(16, kLat), 352, 0, 60, 0},
        {"red light at speed: only on top", Plain(4, kLat), 200, 0, 95, 0},
        {"slightly aside", Plain(16, kLat), 334, 30, 60, 1},
        {"aside: 6-second bearing off", Plain(16, kLat), 334, 80, 60, 0},
        {"far aside", Plain(16, kLat), 334, 140, 60, 0},
        {"behind", Plain(16, kLat), -200, 0, 60, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t lat = SouthOf(c.record.nLatitude, c.metres);
        EXPECT_EQ(m_db.IsAhead(c.record, lat, kLon - c.eastOffset, 0, c.speed), c.ahead);
    }
}

TEST_F(MatcherTest, CandidateIsTheNearestPointNotTheNearestReference) {
    const int32_t at = SouthOf(kLat, 300);
    // a: point 200 units ahead, reference point 300; b: point 250, reference 220.
    const DB_RECORD a = {1, 0, 16, 0, at + 200, kLon, -100, 0};
    const DB_RECORD b = {1, 0, 17, 0, at + 250, kLon, 30, 0};
    // c and d at the same place: the first in the file wins.
    const DB_RECORD c = Plain(18, kLat + 10000), d = Plain(19, kLat + 10000);
    Load({b, a, c, d});
    DB_RECORD found;
    int32_t metres = 0;
    ASSERT_EQ(Found(at, kLon, 0, 60, &found, &metres), 1);
    EXPECT_EQ(found, a);
    EXPECT_EQ(metres, GetDistance(kLon, at, kLon, at + 300));
    ASSERT_EQ(Found(SouthOf(kLat + 10000, 200), kLon, 0, 60, &found), 1);
    EXPECT_EQ(found, c);
}

TEST_F(MatcherTest, CandidatesFollowTheAlertClassesAndTheDriversEdits) {
    const int32_t at = SouthOf(kLat, 200);
    const DB_RECORD red = Plain(3, kLat), speed = Plain(16, kLat + 10000), feature = Plain(85, kLat + 20000),
                    never = Plain(118, kLat + 30000);
    Load({red, speed, feature, never});
    struct Case {
        uint16_t classes;
        int red, speed, feature;
    } cases[] = {{7, 1, 1, 1}, {4, 1, 0, 0}, {2, 0, 1, 0}, {1, 0, 0, 1}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        m_gpsInfo.settings.wAlertClasses = c.classes;
        EXPECT_EQ(Found(at, kLon, 0, 60), c.red) << c.classes;
        EXPECT_EQ(Found(at + 10000, kLon, 0, 60), c.speed) << c.classes;
        EXPECT_EQ(Found(at + 20000, kLon, 0, 60), c.feature) << c.classes;
        EXPECT_EQ(Found(at + 30000, kLon, 0, 60), 0) << c.classes;
    }
    m_gpsInfo.settings.wAlertClasses = 7;
    ScriptedMessages messages;
    messages.Answer({ID_YES});
    ASSERT_EQ(m_db.GetTracker().DeletePoint(AsUserPoint(speed)), 1);
    USER_POINT revised = AsUserPoint(feature);
    revised.wType = 86;
    ASSERT_EQ(m_db.GetTracker().ChangePoint(revised, AsUserPoint(feature), 1), 1);
    EXPECT_EQ(Found(at, kLon, 0, 60), 1);
    EXPECT_EQ(Found(at + 10000, kLon, 0, 60), 0);
    EXPECT_EQ(Found(at + 20000, kLon, 0, 60), 0);
}

// ---- Drives ------------------------------------------------------------------------------

TEST_F(MatcherTest, SpeedCameraFromFarAway) {
    const int32_t ref = kLat;
    Load({Camera(16, ref)});
    const std::vector<Heard> heard = Drive(SouthOf(ref, 340), ref + 1000, ref);
    // First found at 340 m (beyond 320): the approach gives the speed; passed as a speed camera.
    ASSERT_EQ(Prompts(heard), (std::vector<RecordedPrompt>{Tone(227), Said(u"前方3百米有测速照相限速60公里"), Tone(227),
                                                           Said(u"车速60公里"), Tone(227), Said(u"已通过")}));
    EXPECT_EQ(heard[0].metres, 340);
    EXPECT_LT(heard[2].metres, 102);  // max(1.7 x 60, 100)
    EXPECT_GE(heard[2].metres, 102 - 17);
    EXPECT_LT(heard[4].metres, 18);  // 0.3 x 60
    EXPECT_EQ(m_gpsInfo.wWarnActive, 0);
    DB_RECORD current;
    EXPECT_EQ(m_db.GetCurrentRecord(current), 0);
}

TEST_F(MatcherTest, CameraFoundNearerGivesTheNearTone) {
    const int32_t ref = kLat;
    Load({Camera(17, ref), Camera(85, ref + 20000)});
    EXPECT_EQ(Prompts(Drive(SouthOf(ref, 300), ref + 400, ref)),
              (std::vector<RecordedPrompt>{Tone(227), Said(u"前方3百米有测速照相限速70公里"), Tone(224), Tone(227),
                                           Said(u"已通过")}));
    // A road feature: first announcement only.
    EXPECT_EQ(Prompts(Drive(SouthOf(ref + 20000, 400), ref + 20400, ref + 20000)),
              (std::vector<RecordedPrompt>{Tone(227), Said(u"前方4百米禁止左转弯")}));
}

TEST_F(MatcherTest, CurrentWarningWhileFollowingAPoint) {
    const int32_t ref = kLat;
    const DB_RECORD camera = Camera(16, ref);
    Load({camera});
    Drive(SouthOf(ref, 300), SouthOf(ref, 200), ref);
    EXPECT_EQ(m_gpsInfo.wWarnActive, 1);
    EXPECT_EQ(m_gpsInfo.wWarnType, 16);
    EXPECT_EQ(m_gpsInfo.wWarnLimit, 60);
    EXPECT_NEAR(m_gpsInfo.wWarnDistance, 200, 17);
    EXPECT_EQ(m_db.IsWarningActive(), 1);
    EXPECT_EQ(m_db.GetWarningSpeedLimit(), 60);
    EXPECT_EQ(m_db.GetWarningDistanceNow(), m_gpsInfo.wWarnDistance);
    EXPECT_EQ(m_db.GetUserPointKind(), 0);
    DB_RECORD current;
    EXPECT_EQ(m_db.GetCurrentRecord(current), 1);
    EXPECT_EQ(current, camera);

    m_db.ResetWarning();
    EXPECT_EQ(m_gpsInfo.wWarnActive, 0);
    EXPECT_EQ(m_db.IsWarningActive(), 0);
    EXPECT_EQ(m_db.GetWarningSpeedLimit(), 0);
    EXPECT_EQ(m_prompts.Take(), (std::vector<RecordedPrompt>{{RecordedPrompt::Clear, 0, {}, 0, 0}}));
}

// The receiver falls silent while a camera ahead is warned of: the warning goes, the point
// stays followed. At the first fix after the silence the camera is shown and announced again
// where the search would offer it there (facing the course, straight ahead, within its
// warning distance), even within the 6 seconds in which no point is offered afresh; one
// passed, turned from, left aside or left far behind during the silence is left unsaid.
TEST_F(MatcherTest, AWarningWithdrawnByASilenceComesBackAtTheFirstFixWhileThePointIsAhead) {
    const int32_t ref = kLat;
    struct Case {
        const char* name;
        int pauseMetres;   // before the camera when the receiver fell silent
        int resumeMetres;  // before it (negative: past it) at the first fix after
        int heading;       // at the first fix after
        bool warned;
        int onHeading;  // the drive on from there, 3 km
        std::vector<RecordedPrompt> then;
    } cases[] = {
        {"where it stopped", 100, 100, 0, true, 0, {Tone(227), Said(u"已通过")}},
        {"within 6 seconds", 55, 55, 0, true, 0, {Tone(227), Said(u"已通过")}},
        {"before the approach", 230, 230, 0, true, 0, {Tone(227), Said(u"车速80公里"), Tone(227), Said(u"已通过")}},
        {"farther on", 230, 120, 0, true, 0, {Tone(227), Said(u"已通过")}},
        {"passed meanwhile", 100, -60, 0, false, 0, {}},
        // The bearing and heading tests across north.
        {"heading 350", 100, 100, 350, true, 0, {Tone(227), Said(u"已通过")}},
        // A fresh southbound approach offers nothing either.
        {"turned round", 100, -150, 180, false, 180, {}},
        {"left the road", 100, 100, 80, false, 80, {}},
        // Announced afresh within its warning distance, as on any approach.
        {"came back from far", 100, 2000, 0, false, 0,
         {Tone(227), Said(u"前方3百米有测速照相限速60公里"), Tone(227), Said(u"车速80公里"), Tone(227), Said(u"已通过")}},
    };
    Load({Camera(16, ref)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t paused = SouthOf(ref, c.pauseMetres), resumed = SouthOf(ref, c.resumeMetres);
        Drive(SouthOf(ref, 340), paused, ref, 80, 20);
        ASSERT_EQ(m_gpsInfo.wWarnActive, 1);
        m_db.WithdrawWarning();
        EXPECT_EQ(m_gpsInfo.wWarnActive, 0);
        EXPECT_EQ(m_db.IsWarningActive(), 0);
        EXPECT_EQ(m_prompts.Take(), (std::vector<RecordedPrompt>{{RecordedPrompt::Clear, 0, {}, 0, 0}}));

        m_db.OnGpsFix(resumed, kLon, static_cast<int16_t>(c.heading), 80);
        const std::vector<RecordedPrompt> first = m_prompts.Take();
        if (c.warned) {
            EXPECT_EQ(m_gpsInfo.wWarnActive, 1);
            EXPECT_EQ(m_gpsInfo.wWarnType, 16);
            EXPECT_EQ(m_gpsInfo.wWarnLimit, 60);
            const int d = Metres(resumed, ref), rounded = d <= 100 ? (d + 5) / 10 * 10 : (d + 50) / 100 * 100;
            const platform::String said = u"前方" + NumberToChineseText(rounded) + u"米有测速照相限速60公里";
            EXPECT_EQ(first, (std::vector<RecordedPrompt>{Tone(227), Said(said.c_str())}));
            EXPECT_EQ(m_gpsInfo.wWarnDistance, d);
        } else {
            EXPECT_EQ(m_gpsInfo.wWarnActive, 0);
            EXPECT_TRUE(first.empty());
        }
        // On from there: when it was warned of again, the approach (beyond 1.7 x 80 m only,
        // else it was said with the announcement) and its passing.
        std::vector<RecordedPrompt> then;
        const double a = c.onHeading * 3.14159265358979 / 180;
        for (int i = 1; i <= 150; ++i) {
            m_db.OnGpsFix(resumed + static_cast<int32_t>(std::lround(20 * i * std::cos(a))),
                          kLon + static_cast<int32_t>(std::lround(20 * i * std::sin(a))),
                          static_cast<int16_t>(c.onHeading), 80);
            for (RecordedPrompt& p : m_prompts.Take()) then.push_back(p);
        }
        EXPECT_EQ(then, c.then);
        EXPECT_EQ(m_gpsInfo.wWarnActive, 0);
        Drive(ref + 20000, ref + 20100, ref, 80, 20);  // far away: the next case starts afresh
        m_prompts.Take();
    }
}

// A silence inside a section zone takes the zone off the screen; it comes back at the first
// fix after it while its ten minutes last and its end is still ahead, however many times the
// receiver reported the silence before that fix.
TEST_F(MatcherTest, ASectionZoneWithdrawnByASilenceComesBackWhileItsTimeLasts) {
    // Zone a ends far beyond the drives; zone b 3000 units after its start, out of reach of
    // the search 500 units into the zone.
    const int32_t a = kLat, b = kLat + 100000;
    Load({Camera(49, a), Camera(131, a + 50000), Camera(49, b), Camera(131, b + 3000)});
    struct Case {
        const char* name;
        int32_t start, pausedAt, resumedAt;  // units past the zone's start
        uint32_t silentMs;
        int silences;
        uint16_t code;
    } cases[] = {
        {"30 s", a, 2000, 2020, 30000, 1, 99},
        {"ten minutes", a, 2000, 2020, kSectionZoneMs, 1, 0},
        {"reported twice", a, 2000, 2020, 30000, 2, 99},
        {"its end passed meanwhile", b, 500, 3200, 30000, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drive(SouthOf(c.start, 340), c.start + c.pausedAt, c.start, 80, 20);
        ASSERT_EQ(m_gpsInfo.wSectionCode, 99);
        for (int i = 0; i < c.silences; ++i) m_db.WithdrawWarning();
        EXPECT_EQ(m_gpsInfo.wSectionCode, 0);
        m_clock.Advance(c.silentMs);
        Drive(c.start + c.resumedAt, c.start + c.resumedAt + 80, c.start, 80, 20);
        EXPECT_EQ(m_gpsInfo.wSectionCode, c.code);
        Drive(c.start + c.resumedAt + 100, c.start + c.resumedAt + 2000, c.start, 80, 20);
        EXPECT_EQ(m_gpsInfo.wSectionCode, c.code) << "2000 units on";
        m_gpsInfo.wSectionCode = 0;
        Drive(c.start + 60000, c.start + 60100, c.start, 80, 20);
        m_prompts.Take();
    }
}

TEST_F(MatcherTest, WrongWayAndBehindStaySilent) {
    const int32_t ref = kLat;
    Load({Camera(16, ref), Camera(16, ref + 20000, 1, 90)});
    // Past the point already, going on north.
    EXPECT_TRUE(Drive(ref + 20, ref + 2000, ref).empty());
    // Towards a point for southbound traffic.
    EXPECT_TRUE(Drive(SouthOf(ref + 20000, 600), ref + 20600, ref + 20000).empty());
    // Southbound towards a point for northbound traffic.
    for (int32_t lat = ref + 600; lat >= ref - 600; lat -= 15) m_db.OnGpsFix(lat, kLon, 180, 60);
    EXPECT_TRUE(m_prompts.Take().empty());
}

TEST_F(MatcherTest, ThreeGrowingFixesDropThePoint) {
    struct Case {
        int turnMetres;   // where the vehicle turns off east
        int32_t east;     // units east per fix
        bool passedSaid;  // below 120 m on the third growing fix
    } cases[] = {{105, 15, true}, {112, 25, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.turnMetres);
        TempDevice device;
        GPS_INFO info = {};
        info.settings = kDefaultGpsSettings;
        CPointDatabase db(info, m_prompts, m_clock, m_version, GetPromptRowText);
        PointDbOptions options;
        const std::vector<uint8_t> bytes = BuildPointDb(options, {Camera(17, kLat)});
        device.WriteFile("vkr/points.dat", std::string(bytes.begin(), bytes.end()));
        ASSERT_EQ(db.Open(platform::fs::ProgramFolder() + u"points.dat"), 1);

        for (int m = 300; m > c.turnMetres; m -= 16) db.OnGpsFix(SouthOf(kLat, m), kLon, 0, 60);
        const int32_t lat = SouthOf(kLat, c.turnMetres);
        db.OnGpsFix(lat, kLon, 0, 60);
        m_prompts.Take();
        DB_RECORD current;
        for (int i = 1; i <= 3; ++i) {
            EXPECT_EQ(db.GetCurrentRecord(current), 1) << i;
            db.OnGpsFix(lat, kLon + i * c.east, 90, 60);
        }
        EXPECT_EQ(db.GetCurrentRecord(current), 0);
        const std::vector<RecordedPrompt> passed = {Tone(227), Said(u"已通过")};
        EXPECT_EQ(m_prompts.Take(), c.passedSaid ? passed : std::vector<RecordedPrompt>{});
        EXPECT_EQ(info.wWarnActive, 0);
    }
}

TEST_F(MatcherTest, TwoCamerasCloseTogether) {
    const int32_t a = kLat, b = SouthOf(kLat, -250);
    ASSERT_GT(b, a);
    Load({Camera(16, a), Camera(17, b)});
    const std::vector<Heard> heard = Drive(SouthOf(a, 340), b + 1000, a);
    // The second is announced only once the first has been passed.
    ASSERT_EQ(Prompts(heard),
              (std::vector<RecordedPrompt>{Tone(227), Said(u"前方3百米有测速照相限速60公里"), Tone(227), Said(u"车速60公里"),
                                           Tone(227), Said(u"已通过"), Tone(227), Said(u"前方3百米有测速照相限速70公里"),
                                           Tone(224), Tone(227), Said(u"已通过")}));
    EXPECT_EQ(heard[6].metres, heard[5].metres);  // on the fix that passed the first
}

TEST_F(MatcherTest, KindZeroPointIsAnnouncedAtOnceWithoutBecomingCurrent) {
    const int32_t a = kLat;
    const DB_RECORD camera = Camera(16, a), feature = Camera(85, a + 150, 0);
    Load({camera, feature});
    const std::vector<Heard> heard = Drive(SouthOf(a, 340), a - 20, a);
    ASSERT_EQ(Prompts(heard), (std::vector<RecordedPrompt>{Tone(227), Said(u"前方3百米有测速照相限速60公里"), Tone(227),
                                                           Said(u"前方4百米禁止左转弯"), Tone(227), Said(u"车速60公里")}));
    DB_RECORD current;
    EXPECT_EQ(m_db.GetCurrentRecord(current), 1);
    EXPECT_EQ(current, camera);
    EXPECT_EQ(m_gpsInfo.wWarnType, 16);
}

TEST_F(MatcherTest, SectionZoneInAndOut) {
    const int32_t start = kLat, end = kLat + 5000;
    Load({Camera(49, start), Camera(131, end)});
    std::vector<Heard> heard = Drive(SouthOf(start, 340), start + 2000, start);
    EXPECT_EQ(Prompts(heard), (std::vector<RecordedPrompt>{Tone(227), Said(u"前方3百米进入区间测速路段限速60公里")}));
    EXPECT_EQ(m_gpsInfo.wSectionCode, 99);  // limit (99 / 2 - 43) x 10 = 60
    EXPECT_EQ(m_gpsInfo.wSectionHour, 10);
    EXPECT_EQ(m_gpsInfo.wSectionMinute, 25);
    m_gpsInfo.wHour = 11;

    heard = Drive(start + 2010, end + 1000, end);
    // Leaving the zone: only its own prompt, not held back, and the zone ends.
    ASSERT_EQ(Prompts(heard), (std::vector<RecordedPrompt>{Tone(131, 0)}));
    EXPECT_LT(heard[0].metres, 18);
    EXPECT_EQ(m_gpsInfo.wSectionCode, 0);
    EXPECT_EQ(m_gpsInfo.wSectionHour, 10);
}

// Points that are their own reference point are passed within the right-on-top radius:
// the search that follows the passing must not take the same point up again, which would
// announce it a few metres off and pass it once more.
TEST_F(MatcherTest, APointPassedOnTopIsNotTakenUpAgain) {
    struct Case {
        uint16_t speed;
        int step;  // units per fix, about one second of driving
    } cases[] = {{60, 15}, {80, 20}, {120, 30}};
    Load({Plain(16, kLat), Plain(50, kLat + 5000), Plain(131, kLat + 10000)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        const platform::String fast = u"车速" + NumberToChineseText(c.speed) + u"公里";
        EXPECT_EQ(Prompts(Drive(SouthOf(kLat, 340), kLat + 2000, kLat, c.speed, c.step)),
                  (std::vector<RecordedPrompt>{Tone(227), Said(u"前方3百米有测速照相限速60公里"), Tone(227),
                                               Said(fast.c_str()), Tone(227), Said(u"已通过")}));
        // Into the section zone and out of it: its start once, leaving it once.
        const std::vector<Heard> zone = Drive(SouthOf(kLat + 5000, 300), kLat + 11000, kLat + 10000, c.speed, c.step);
        ASSERT_EQ(Prompts(zone).size(), 3u);
        EXPECT_EQ(Prompts(zone)[2], Tone(131, 0));
        EXPECT_EQ(m_gpsInfo.wSectionCode, 0);
    }
}

// A point whose reference point lies before it is passed there: driving on to the point
// itself, the right-on-top test must not take it up again while its reference point is
// behind, which would announce a camera already passed on top of it.
TEST_F(MatcherTest, APointPassedAtItsReferencePointIsNotTakenUpAgainOnTopOfIt) {
    struct Case {
        int before;    // units from the reference point to the point
        int32_t east;  // of the car, units east of the line through both (the reference point
                       // then lies behind on the left)
    } cases[] = {{100, 0}, {300, 0}, {0, 0}, {100, 8}};
    std::vector<DB_RECORD> records;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const int32_t ref = kLat + 20000 * static_cast<int32_t>(i);
        records.push_back(DB_RECORD{1, 0, 16, 0, ref + cases[i].before, kLon, static_cast<int16_t>(cases[i].before), 0});
    }
    Load(records);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << c.before << " before, " << c.east << " east");
        const int32_t ref = kLat + 20000 * static_cast<int32_t>(i);
        std::vector<RecordedPrompt> heard;
        for (int32_t lat = SouthOf(ref, 340); lat <= ref + c.before + 1000; lat += 20) {
            m_db.OnGpsFix(lat, kLon + c.east, 0, 80);
            for (RecordedPrompt& p : m_prompts.Take()) heard.push_back(p);
        }
        EXPECT_EQ(heard, (std::vector<RecordedPrompt>{Tone(227), Said(u"前方3百米有测速照相限速60公里"), Tone(227),
                                                      Said(u"车速80公里"), Tone(227), Said(u"已通过")}));
        EXPECT_EQ(m_gpsInfo.wWarnActive, 0);
        DB_RECORD current;
        EXPECT_EQ(m_db.GetCurrentRecord(current), 0);
    }
}

// A point spoken at once without being followed (kind 0) is announced once on the way to it:
// not again when the camera followed before it is passed and nothing else is found, nor when
// a silence ends the camera.
TEST_F(MatcherTest, AKindZeroPointIsAnnouncedOnceWhileTheVehicleDrivesTowardsIt) {
    const int32_t from = kLat, camera = from + 320, feature = camera + 400;
    Load({Camera(16, camera), Camera(85, feature, 0)});
    const std::vector<RecordedPrompt> ahead = {Tone(227), Said(u"前方3百米有测速照相限速60公里"), Tone(227),
                                               Said(u"车速80公里"), Tone(227), Said(u"前方5百米禁止左转弯")};

    std::vector<RecordedPrompt> heard = Prompts(Drive(from, feature + 1000, camera, 80, 20));
    std::vector<RecordedPrompt> expected = ahead;
    expected.insert(expected.end(), {Tone(227), Said(u"已通过")});
    EXPECT_EQ(heard, expected);
    EXPECT_EQ(m_gpsInfo.wWarnActive, 0);

    // Again, silent from 40 m before the camera to 30 m past it: the camera is left unsaid,
    // and the feature ahead is not announced a second time.
    Drive(feature + 20000, feature + 20100, camera, 80, 20);
    m_prompts.Take();
    EXPECT_EQ(Prompts(Drive(from, SouthOf(camera, 40), camera, 80, 20)), ahead);
    m_db.WithdrawWarning();
    m_prompts.Take();
    EXPECT_TRUE(Prompts(Drive(SouthOf(camera, -30), feature + 1000, camera, 80, 20)).empty());
    EXPECT_EQ(m_gpsInfo.wWarnActive, 0);

    // Again, the course reading 359 and 1 degrees in turn: no turn.
    Drive(feature + 20000, feature + 20100, camera, 80, 20);
    m_prompts.Take();
    heard.clear();
    for (int32_t lat = from, k = 0; lat <= feature + 1000; lat += 20, ++k) {
        m_db.OnGpsFix(lat, kLon, static_cast<int16_t>(k % 2 == 0 ? 359 : 1), 80);
        for (RecordedPrompt& p : m_prompts.Take()) heard.push_back(p);
    }
    EXPECT_EQ(heard, expected);
}

// A section zone ends when its end point is passed or left, whatever the voice mode says.
TEST_F(MatcherTest, ASectionZoneEndsAtItsEndInBothVoiceModes) {
    enum How { Passed, LeftNear, LeftFar };
    struct Case {
        uint16_t voiceMode;
        How how;
    } cases[] = {{0, Passed}, {1, Passed}, {0, LeftNear}, {1, LeftNear}, {0, LeftFar}, {1, LeftFar}};
    const char* const kHow[] = {"passed", "left near it", "left far from it"};
    LoadZones(std::size(cases), 20000, 5000);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "voice mode " << c.voiceMode << ", " << kHow[c.how]);
        m_gpsInfo.settings.wVoiceMode = c.voiceMode;
        const int32_t start = ZoneStart(i, 20000), end = start + 5000;
        Drive(SouthOf(start, 340), start + 2000, start);
        ASSERT_EQ(m_gpsInfo.wSectionCode, 99);
        if (c.how == Passed) {
            Drive(start + 2015, end + 1000, end);
        } else {
            // Turning off east before the end: three fixes farther from it leave it (near it,
            // with the passed prompt).
            const int32_t lat = SouthOf(end, c.how == LeftNear ? 100 : 300), east = c.how == LeftNear ? 15 : 40;
            Drive(start + 2015, lat, end);
            DB_RECORD current;
            ASSERT_EQ(m_db.GetCurrentRecord(current), 1);
            ASSERT_EQ(current.byType, 131);
            for (int k = 1; k <= 3; ++k) m_db.OnGpsFix(lat, kLon + east * k, 90, 60);
            ASSERT_EQ(m_db.GetCurrentRecord(current), 0);
        }
        EXPECT_EQ(m_gpsInfo.wSectionCode, 0);
        m_prompts.Take();
    }
}

TEST_F(MatcherTest, ShortVoiceModeSaysOnlyTheCode) {
    Load({Camera(16, kLat)});
    m_gpsInfo.settings.wVoiceMode = 1;
    EXPECT_EQ(Prompts(Drive(SouthOf(kLat, 340), kLat + 1000, kLat)), (std::vector<RecordedPrompt>{Tone(16)}));
}

// ---- Several points on one road, silences ----------------------------------------------

// After a silence the camera followed is warned of again at the first fix where the search
// would offer it, however late, and then followed as on any approach: before a bend the
// receiver falls silent and the road comes back at the camera aside of the old course; the
// car comes out of it slower, where the camera's warning distance is shorter.
TEST_F(MatcherTest, AfterASilenceTheCameraFollowedIsWarnedOfAgainWhereverTheSearchFirstOffersIt) {
    const int32_t bend = kLat, slower = kLat + 20000;
    Load({Camera(16, bend), Camera(20, slower)});
    auto announced = [](int metres, const char16_t* what) {
        const int rounded = metres <= 100 ? (metres + 5) / 10 * 10 : (metres + 50) / 100 * 100;
        return u"前方" + NumberToChineseText(rounded) + u"米" + what;
    };
    {
        SCOPED_TRACE("a bend after a tunnel");
        Drive(SouthOf(bend, 340), SouthOf(bend, 340), bend, 80, 20);
        m_db.WithdrawWarning();
        m_prompts.Take();
        // The first fix 280 m before the camera, 120 units west of its road, on the old course:
        // the camera lies 26 degrees off it. Then the road runs straight at it.
        const int32_t lat0 = SouthOf(bend, 280), lon0 = kLon - 120;
        m_db.OnGpsFix(lat0, lon0, 0, 80);
        EXPECT_TRUE(m_prompts.Take().empty());
        EXPECT_EQ(m_gpsInfo.wWarnActive, 0);
        const int heading = GetAngle(lon0, lat0, kLon, bend);
        ASSERT_EQ(heading, 26);
        const double a = heading * 3.14159265358979 / 180;
        std::vector<Heard> heard;
        for (int i = 1; i <= 25; ++i) {
            const int32_t lat = lat0 + static_cast<int32_t>(std::lround(20 * i * std::cos(a)));
            const int32_t lon = lon0 + static_cast<int32_t>(std::lround(20 * i * std::sin(a)));
            m_db.OnGpsFix(lat, lon, static_cast<int16_t>(heading), 80);
            for (RecordedPrompt& p : m_prompts.Take()) heard.push_back({GetDistance(lon, lat, kLon, bend), p});
        }
        ASSERT_EQ(heard.size(), 6u);
        const platform::String again = announced(heard[1].metres, u"有测速照相限速60公里");
        EXPECT_EQ(Prompts(heard), (std::vector<RecordedPrompt>{Tone(227), Said(again.c_str()), Tone(227),
                                                               Said(u"车速80公里"), Tone(227), Said(u"已通过")}));
        EXPECT_GT(heard[0].metres, 250);
        EXPECT_EQ(m_gpsInfo.wWarnActive, 0);
    }
    {
        SCOPED_TRACE("slower after the silence");
        // Limit 100: warned of from 500 m at 80 km/h, from 450 m at 65.
        const std::vector<Heard> first = Drive(SouthOf(slower, 495), SouthOf(slower, 495), slower, 80);
        ASSERT_EQ(Prompts(first), (std::vector<RecordedPrompt>{Tone(227), Said(u"前方5百米有测速照相限速100公里")}));
        m_db.WithdrawWarning();
        m_prompts.Take();
        const std::vector<Heard> heard = Drive(SouthOf(slower, 470), slower + 1000, slower, 65, 16);
        ASSERT_EQ(heard.size(), 6u);
        EXPECT_LE(heard[0].metres, 450);
        EXPECT_GT(heard[0].metres, 450 - 18);
        const platform::String again = announced(heard[0].metres, u"有测速照相限速100公里");
        const platform::String fast = u"车速" + NumberToChineseText(65) + u"公里";
        EXPECT_EQ(Prompts(heard), (std::vector<RecordedPrompt>{Tone(227), Said(again.c_str()), Tone(227),
                                                               Said(fast.c_str()), Tone(227), Said(u"已通过")}));
    }
}

// A camera followed into a silence that is not warned of at the speed the drive goes on at
// (a red-light camera with a low limit, at 110 km/h) waits aside: the camera 150 m beyond it
// is warned of as it comes into range, not once the first is passed.
TEST_F(MatcherTest, ACameraWithdrawnThatIsNotWarnedOfAtThisSpeedKeepsNoneBeyondItUnsaid) {
    const int32_t first = kLat, second = first + 135;
    Load({Camera(5, first), Camera(16, second)});
    Drive(SouthOf(first, 340), SouthOf(first, 250), first, 80, 20);
    ASSERT_NO_FATAL_FAILURE(SilenceWhileFollowing(5, 10000));
    std::vector<Heard> heard;
    for (int32_t lat = SouthOf(first, 220); lat < first; lat += 30) {
        m_db.OnGpsFix(lat, kLon, 0, 110);
        for (RecordedPrompt& p : m_prompts.Take()) heard.push_back({Metres(lat, second), p});
    }
    ASSERT_GE(heard.size(), 2u);
    EXPECT_EQ(heard[0].prompt, Tone(227));
    EXPECT_EQ(heard[1].prompt, Said(u"前方3百米有测速照相限速60公里"));
    EXPECT_GT(heard[0].metres, 300);
    EXPECT_EQ(m_gpsInfo.wWarnActive, 1);
    EXPECT_EQ(m_gpsInfo.wWarnType, 16);
}

// A zone's end followed into a silence stays followed: its passing says that the zone is
// left and ends it, however the silence ended.
TEST_F(MatcherTest, AZonesEndFollowedIntoASilenceIsSaidAsItIsPassed) {
    struct Case {
        const char* name;
        int resumeMetres;  // before the end at the first fix after the silence
        uint16_t speed;    // from there on
        int step;
    } cases[] = {{"slower, beyond its warning distance", 400, 50, 12}, {"inside its passing distance", 10, 80, 20}};
    // Silent 450 m before the end, which is warned of from 500 m at 80 km/h and from 350 m at 50.
    LoadZones(std::size(cases), 20000, 3000);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const int32_t start = ZoneStart(i, 20000), end = start + 3000;
        Drive(SouthOf(start, 340), SouthOf(end, 450), end, 80, 20);
        ASSERT_NO_FATAL_FAILURE(SilenceWhileFollowing(131, 20000));
        const std::vector<Heard> heard = Drive(SouthOf(end, c.resumeMetres), end + 2000, end, c.speed, c.step);
        ASSERT_EQ(Prompts(heard), (std::vector<RecordedPrompt>{Tone(131, 0)}));
        EXPECT_LT(heard[0].metres, 0.3 * c.speed);
        EXPECT_EQ(m_gpsInfo.wSectionCode, 0);
    }
    // The zone is back after the silence until its end.
    Drive(SouthOf(kLat, 340), SouthOf(kLat + 3000, 450), kLat + 3000, 80, 20);
    m_db.WithdrawWarning();
    Drive(SouthOf(kLat + 3000, 400), SouthOf(kLat + 3000, 100), kLat + 3000, 50, 12);
    EXPECT_EQ(m_gpsInfo.wSectionCode, 99);
}

// An end of the zone passed during a silence ends the zone, whatever the road's shape
// between the fixes before and after it; an end still ahead keeps it.
TEST_F(MatcherTest, AZonesEndPassedDuringASilenceEndsTheZoneOnABendToo) {
    struct Case {
        const char* name;
        int32_t pastEnd, east;  // units past the end and east of the road at the first fix after
        uint16_t code;
    } cases[] = {{"a bend", 2000, 600, 0}, {"the straight road", 2000, 0, 0}, {"still ahead after a bend", -1500, 600, 99}};
    LoadZones(std::size(cases), 30000, 6000);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const int32_t start = ZoneStart(i, 30000), end = start + 6000;
        Drive(SouthOf(start, 340), start + 1000, start, 80, 20);
        ASSERT_EQ(m_gpsInfo.wSectionCode, 99);
        m_db.WithdrawWarning();
        m_clock.Advance(60000);
        for (int k = 0; k < 5; ++k) m_db.OnGpsFix(end + c.pastEnd + 20 * k, kLon + c.east, 0, 80);
        EXPECT_EQ(m_gpsInfo.wSectionCode, c.code);
        m_gpsInfo.wSectionCode = 0;
        m_prompts.Take();
    }
}

// Southbound at 110 km/h, 5 fixes a second: a zone's start, a tunnel 1200 m on and the
// zone's end 250 m past the tunnel, noticed while the tunnel is followed. Of kind 0 or 1,
// the end is followed once the tunnel is passed and its passing ends the zone.
TEST_F(MatcherTest, AZonesEndNoticedWhileATunnelIsFollowedEndsTheZone) {
    auto from = [](uint8_t kind) { return kLat + 100000 * (kind + 1); };
    std::vector<DB_RECORD> records;
    for (uint8_t kind : {0, 1}) {
        const int32_t start = SouthOf(from(kind), 300), tunnel = SouthOf(from(kind), 1500);
        for (const DB_RECORD& r : {Southbound(131, SouthOf(tunnel, 250), kind), Southbound(110, tunnel),
                                   Southbound(51, start)})
            records.push_back(r);
    }
    Load(records);
    for (uint8_t kind : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "kind " << int(kind));
        const int32_t start = SouthOf(from(kind), 300), end = SouthOf(from(kind), 1750);
        const std::vector<Heard> heard = DriveAt(from(kind), SouthOf(start, 600), start, 110, 5);
        EXPECT_EQ(m_gpsInfo.wSectionCode, 103);
        const std::vector<Heard> on = DriveAt(SouthOf(start, 601), SouthOf(end, 1000), end, 110, 5);
        std::vector<RecordedPrompt> all = Prompts(heard);
        for (const Heard& h : on) all.push_back(h.prompt);
        EXPECT_EQ(all, (std::vector<RecordedPrompt>{Tone(227), Said(u"前方3百米进入区间测速路段限速80公里"), Tone(227),
                                                    Said(u"前方7百米有隧道请开头灯"), Tone(131, 0)}));
        ASSERT_FALSE(on.empty());
        EXPECT_LT(on.back().metres, 33);
        EXPECT_EQ(m_gpsInfo.wSectionCode, 0);
    }
}

// A camera that comes into range while a farther point is followed is warned of, announced
// as it becomes current, and the farther point is followed again once the camera is passed,
// without its first announcement. One found farther than the point followed changes nothing.
TEST_F(MatcherTest, ANearerCameraComingIntoRangeWhileAFartherPointIsFollowedIsWarnedOf) {
    const int32_t tunnel = SouthOf(kLat + 100000, 700);
    Load({Camera(16, kLat), Camera(81, SouthOf(kLat, -200)), Southbound(110, tunnel), Southbound(4, SouthOf(tunnel, -150)),
          Camera(16, kLat + 200000), Camera(81, SouthOf(kLat + 200000, -1500))});
    {
        SCOPED_TRACE("northbound at 100, a monitoring point 200 m beyond the camera");
        const int32_t camera = kLat, monitor = SouthOf(camera, -200), from = SouthOf(camera, 800);
        std::vector<Heard> heard = DriveAt(from, SouthOf(camera, 200), camera, 100);
        EXPECT_EQ(m_gpsInfo.wWarnActive, 1);
        EXPECT_EQ(m_gpsInfo.wWarnType, 16);
        EXPECT_EQ(m_gpsInfo.wWarnLimit, 60);
        EXPECT_EQ(m_db.GetWarningSpeedLimit(), 60);
        const std::vector<Heard> on = DriveAt(SouthOf(camera, 180), SouthOf(monitor, 100), camera, 100);
        heard.insert(heard.end(), on.begin(), on.end());
        EXPECT_EQ(Prompts(heard), (std::vector<RecordedPrompt>{Tone(227), Said(u"前方6百米有电子监控"), Tone(227),
                                                               Said(u"前方3百米有测速照相限速60公里"), Tone(227),
                                                               Said(u"车速1百公里"), Tone(227), Said(u"已通过")}));
        EXPECT_EQ(m_gpsInfo.wWarnActive, 1);
        EXPECT_EQ(m_gpsInfo.wWarnType, 81);
        EXPECT_EQ(m_gpsInfo.wWarnLimit, 0);
        EXPECT_NEAR(m_gpsInfo.wWarnDistance, 100, 28);
        EXPECT_TRUE(DriveAt(SouthOf(monitor, 80), monitor + 1000, monitor, 100).empty());
        EXPECT_EQ(m_gpsInfo.wWarnActive, 0);
    }
    {
        SCOPED_TRACE("southbound at 80, 5 fixes a second, a red-light camera 150 m before a tunnel");
        const int32_t from = kLat + 100000, tunnel = SouthOf(from, 700), camera = SouthOf(tunnel, -150);
        const std::vector<Heard> heard = DriveAt(from, SouthOf(tunnel, -50), camera, 80, 5);
        ASSERT_EQ(Prompts(heard), (std::vector<RecordedPrompt>{Tone(227), Said(u"前方5百米有隧道请开头灯"), Tone(227),
                                                               Said(u"前方3百米有闯红灯照相限速50公里"), Tone(224),
                                                               Tone(225)}));
        EXPECT_LT(heard.back().metres, 24);
        EXPECT_EQ(m_gpsInfo.wWarnActive, 1);
        EXPECT_EQ(m_gpsInfo.wWarnType, 110);
    }
    {
        SCOPED_TRACE("beyond each other's warning distances");
        const int32_t camera = kLat + 200000, monitor = SouthOf(camera, -1500);
        EXPECT_EQ(Prompts(DriveAt(SouthOf(camera, 800), monitor + 1000, camera, 100)),
                  (std::vector<RecordedPrompt>{Tone(227), Said(u"前方3百米有测速照相限速60公里"), Tone(227),
                                               Said(u"车速1百公里"), Tone(227), Said(u"已通过"), Tone(227),
                                               Said(u"前方6百米有电子监控")}));
    }
}

// Leaving a section zone is said as its end is passed, in either voice mode, never at first
// sight of the end.
TEST_F(MatcherTest, LeavingTheZoneIsSaidAtItsEndInEitherVoiceMode) {
    const int32_t start = kLat, end = kLat + 5000;
    Load({Camera(49, start), Camera(131, end), Camera(49, start + 20000), Camera(131, end + 20000)});
    for (uint16_t mode : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "voice mode " << mode);
        m_gpsInfo.settings.wVoiceMode = mode;
        const int32_t shift = 20000 * mode;
        const std::vector<Heard> heard = Drive(SouthOf(start + shift, 340), end + shift + 1000, end + shift, 80, 20);
        const std::vector<RecordedPrompt> zone =
            mode == 0 ? std::vector<RecordedPrompt>{Tone(227), Said(u"前方3百米进入区间测速路段限速60公里"), Tone(131, 0)}
                      : std::vector<RecordedPrompt>{Tone(49), Tone(131, 0)};
        ASSERT_EQ(Prompts(heard), zone);
        EXPECT_LT(heard.back().metres, 24);
        EXPECT_EQ(m_gpsInfo.wSectionCode, 0);
    }
}

// A camera that is its own reference point, left by a turn 200 m before it: the car drives
// round the block and comes back onto the road 20 m before it, heading north. It is
// announced on top of it, then passed.
TEST_F(MatcherTest, APointLeftByATurnIsAnnouncedWhenTheCarComesBackJustBeforeIt) {
    Load({Plain(16, kLat)});
    const int32_t turn = SouthOf(kLat, 200), back = SouthOf(kLat, 20), east = kLon + 210;
    Drive(SouthOf(kLat, 340), turn, kLat, 60, 15);
    m_prompts.Take();
    for (int32_t lon = kLon + 15; lon <= east; lon += 15) m_db.OnGpsFix(turn, lon, 90, 60);
    for (int32_t lat = turn; lat <= back; lat += 15) m_db.OnGpsFix(lat, east, 0, 60);
    for (int32_t lon = east; lon > kLon; lon -= 15) m_db.OnGpsFix(back, lon, 270, 60);
    DB_RECORD current;
    ASSERT_EQ(m_db.GetCurrentRecord(current), 0);
    EXPECT_TRUE(m_prompts.Take().empty());
    m_db.OnGpsFix(back, kLon, 0, 60);
    EXPECT_EQ(m_prompts.Take(), (std::vector<RecordedPrompt>{Tone(227), Said(u"前方20米有测速照相限速60公里")}));
    EXPECT_EQ(m_gpsInfo.wWarnActive, 1);
    EXPECT_EQ(Prompts(Drive(back + 15, kLat + 500, kLat, 60, 15)), (std::vector<RecordedPrompt>{Tone(227), Said(u"已通过")}));
}

TEST_F(MatcherTest, RedLightCameraAtHighSpeed) {
    // Limit 60 at 95 km/h: never spoken; it still becomes the current warning when on top.
    Load({Camera(5, kLat)});
    EXPECT_TRUE(Drive(SouthOf(kLat, 400), kLat + 500, kLat, 95, 26).empty());
    EXPECT_EQ(Prompts(Drive(SouthOf(kLat, 340), kLat + 500, kLat, 60, 15)),
              (std::vector<RecordedPrompt>{Tone(227), Said(u"前方3百米有闯红灯照相限速60公里"), Tone(224), Tone(225)}));
}

// ---- The driver's points first -------------------------------------------------------------

class MatcherWithOwnPointsTest : public MatcherTest {
protected:
    USER_POINT OwnPoint(int32_t lat, uint16_t type, uint16_t limit) {
        USER_POINT p = {};
        p.nLongitude = kLon;
        p.nLatitude = lat;
        p.wCategory = 1;
        p.wType = type;
        p.wLimit = limit;
        return p;
    }
    ScriptedMessages m_messages;
};

TEST_F(MatcherWithOwnPointsTest, OwnPointAheadOfADatabasePoint) {
    const int32_t own = kLat, camera = SouthOf(kLat, -150);
    Load({Camera(16, camera)});
    ASSERT_EQ(m_db.GetTracker().AddPoint(OwnPoint(own, 17, 70), 1), 1);
    const std::vector<Heard> heard = Drive(SouthOf(own, 600), camera + 500, camera);
    // While the own point is announced the database is not consulted; the camera is
    // announced on the fix that passed the own point.
    ASSERT_EQ(Prompts(heard), (std::vector<RecordedPrompt>{Tone(227), Said(u"前方4百米有测速照相限速70公里"), Tone(224),
                                                           Tone(225), Tone(227), Said(u"前方2百米有测速照相限速60公里"),
                                                           Tone(224), Tone(227), Said(u"已通过")}));
    EXPECT_EQ(heard[3].metres, heard[4].metres);
    EXPECT_LT(heard[3].metres, 150 + 13);
}

TEST_F(MatcherWithOwnPointsTest, OwnPointIsTheCurrentWarning) {
    Load({});
    ASSERT_EQ(m_db.GetTracker().AddPoint(OwnPoint(kLat, 17, 70), 1), 1);
    Drive(SouthOf(kLat, 380), SouthOf(kLat, 300), kLat);
    ASSERT_EQ(m_db.GetTracker().IsPointAnnounced(), 1);
    EXPECT_EQ(m_db.IsWarningActive(), 1);
    EXPECT_EQ(m_db.GetWarningSpeedLimit(), 70);
    EXPECT_EQ(m_db.GetUserPointKind(), 2);
    EXPECT_EQ(m_db.GetWarningDistanceNow(), m_db.GetTracker().GetLastDistance());
    m_db.ResetWarning();
    EXPECT_EQ(m_db.IsWarningActive(), 0);
    EXPECT_EQ(m_db.GetUserPointKind(), 0);
    USER_POINT tracked;
    m_db.GetTracker().GetCurrentPoint(tracked);
    EXPECT_EQ(tracked, USER_POINT{});
}

// The driver's points change while a database camera ahead is warned of, 220 m before it
// at 80 km/h, before its approach is said. An edit that leaves the camera alone leaves its
// warning as it was: shown, nothing queued dropped, its approach and its passing said. A
// revision or deletion of the camera, or a driver's point now before it, ends its warning;
// the driver's point is warned of in its place.
TEST_F(MatcherWithOwnPointsTest, AnEditOfTheDriversPointsKeepsTheCameraAheadUnlessItConcernsIt) {
    enum Edit { NewPointHere, NewPointUndone, CameraRevised, CameraDeleted, PointBeforeItRestored };
    struct Case {
        const char* name;
        Edit edit;
        bool kept;
        std::vector<RecordedPrompt> after;  // on the way on past the camera
    } cases[] = {
        {"a new point where the car is", NewPointHere, true,
         {Tone(227), Said(u"车速80公里"), Tone(227), Said(u"已通过")}},
        {"a new point undone", NewPointUndone, true, {Tone(227), Said(u"车速80公里"), Tone(227), Said(u"已通过")}},
        {"the camera revised", CameraRevised, false,
         {Tone(227), Said(u"前方2百米有测速照相限速70公里"), Tone(224), Tone(225)}},
        {"the camera deleted", CameraDeleted, false, {}},
        {"a deleted point before it restored", PointBeforeItRestored, false,
         {Tone(227), Said(u"前方60米有闯红灯照相请小心驾驶"), Tone(224), Tone(225)}},
    };
    std::vector<DB_RECORD> cameras;
    for (size_t i = 0; i < std::size(cases); ++i) cameras.push_back(Camera(16, kLat + 20000 * static_cast<int32_t>(i)));
    Load(cameras);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const DB_RECORD& camera = cameras[i];
        const int32_t ref = RefLatitude(camera), before = SouthOf(ref, 100);
        CPointTracker& tracker = m_db.GetTracker();
        if (c.edit == PointBeforeItRestored) {
            ASSERT_EQ(tracker.AddPoint(OwnPoint(before, 1, 20), 1), 1);
            m_messages.Answer({ID_YES});
            ASSERT_EQ(tracker.DeletePoint(OwnPoint(before, 1, 20)), 1);
        }
        const int32_t from = SouthOf(ref, 340), here = from + (SouthOf(ref, 220) - from) / 20 * 20;
        Drive(from, here, ref, 80, 20);
        ASSERT_EQ(m_gpsInfo.wWarnActive, 1);
        m_prompts.Take();
        // The live record holds the fix the matcher had last.
        m_gpsInfo.nLatitude = here;
        m_gpsInfo.nLongitude = kLon;
        m_gpsInfo.wCourse = 0;

        m_messages.Answer({ID_YES});
        USER_POINT revised = AsUserPoint(camera);
        revised.wType = 17;
        revised.wLimit = 70;
        switch (c.edit) {
        case NewPointHere: ASSERT_EQ(tracker.AddPoint(OwnPoint(here, 1, 20), 1), 1); break;
        case NewPointUndone:
            ASSERT_EQ(tracker.AddPoint(OwnPoint(here, 1, 20), 1), 1);
            m_db.OnUserPointsChanged();
            ASSERT_EQ(tracker.UndoLast(), 1);
            break;
        case CameraRevised: ASSERT_EQ(tracker.ChangePoint(revised, AsUserPoint(camera), 1), 1); break;
        case CameraDeleted: ASSERT_EQ(tracker.DeletePoint(AsUserPoint(camera)), 1); break;
        case PointBeforeItRestored: ASSERT_EQ(tracker.UndoLast(), 1); break;
        }
        m_db.OnUserPointsChanged();
        if (c.kept) {
            EXPECT_EQ(m_gpsInfo.wWarnActive, 1);
            EXPECT_EQ(m_gpsInfo.wWarnType, 16);
            EXPECT_EQ(m_gpsInfo.wWarnLimit, 60);
            EXPECT_EQ(m_db.IsWarningActive(), 1);
            EXPECT_EQ(m_db.GetWarningSpeedLimit(), 60);
            EXPECT_TRUE(m_prompts.Take().empty());
        } else {
            EXPECT_EQ(m_gpsInfo.wWarnActive, 0);
            EXPECT_EQ(m_db.IsWarningActive(), 0);
            EXPECT_EQ(m_prompts.Take(), (std::vector<RecordedPrompt>{{RecordedPrompt::Clear, 0, {}, 0, 0}}));
        }
        EXPECT_EQ(Prompts(Drive(here + 20, ref + 1000, ref, 80, 20)), c.after);
        EXPECT_EQ(m_gpsInfo.wWarnActive, 0);
    }
}

// When the tracker lets a driver's point go, passed or left, the database point followed is
// on screen at once, with its own type, limit and distance: a driver's camera 132 m aside of
// the road is left at the third fix farther from it, and one on the road is passed.
TEST_F(MatcherWithOwnPointsTest, TheDatabasePointFollowedIsShownAtOnceWhenTheDriversPointIsLetGo) {
    struct Case {
        const char* name;
        int ownBefore;   // metres before the database point
        int32_t east;    // units east of the road
        std::vector<RecordedPrompt> heard;
    } cases[] = {
        {"left aside", 300, 137, {Tone(227), Said(u"前方5百米禁止左转弯"), Tone(227), Said(u"前方2百米有测速照相限速40公里")}},
        {"passed", 250, 0,
         {Tone(227), Said(u"前方5百米禁止左转弯"), Tone(227), Said(u"前方2百米有测速照相限速40公里"), Tone(224), Tone(225)}},
    };
    std::vector<DB_RECORD> records;
    for (size_t i = 0; i < std::size(cases); ++i) records.push_back(Camera(85, kLat + 20000 * static_cast<int32_t>(i)));
    Load(records);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const int32_t ref = kLat + 20000 * static_cast<int32_t>(i);
        USER_POINT own = OwnPoint(SouthOf(ref, c.ownBefore), 14, 40);
        own.nLongitude += c.east;
        ASSERT_EQ(m_db.GetTracker().AddPoint(own, 1), 1);
        std::vector<RecordedPrompt> heard;
        bool announced = false, letGo = false;
        for (int32_t lat = SouthOf(ref, 700); lat <= SouthOf(ref, 100); lat += 20) {
            m_db.OnGpsFix(lat, kLon, 0, 80);
            for (RecordedPrompt& p : m_prompts.Take()) heard.push_back(p);
            const bool now = m_db.GetTracker().IsPointAnnounced() != 0;
            if (announced && !now && !letGo) {
                letGo = true;
                EXPECT_EQ(m_gpsInfo.wWarnActive, 1);
                EXPECT_EQ(m_gpsInfo.wWarnType, 85);
                EXPECT_EQ(m_gpsInfo.wWarnLimit, 0);
                EXPECT_EQ(m_gpsInfo.wWarnDistance, Metres(lat, ref));
                EXPECT_GT(Metres(lat, ref), 200);
                EXPECT_EQ(m_db.GetWarningSpeedLimit(), 0);
            }
            announced = now;
        }
        EXPECT_TRUE(letGo);
        EXPECT_EQ(heard, c.heard);
        m_messages.Answer({ID_YES});
        ASSERT_EQ(m_db.GetTracker().DeletePoint(own), 1);
    }
}

// An undo restores a driver's point 60 m beyond the camera followed; it takes precedence and
// is passed. The camera, passed meanwhile, gets no approach prompt once it is behind.
TEST_F(MatcherWithOwnPointsTest, NoApproachPromptForACameraPassedWhileADriversPointTookPrecedence) {
    const int32_t ref = kLat;
    Load({Camera(16, ref)});
    const USER_POINT own = OwnPoint(SouthOf(ref, -60), 1, 20);
    CPointTracker& tracker = m_db.GetTracker();
    ASSERT_EQ(tracker.AddPoint(own, 1), 1);
    m_messages.Answer({ID_YES});
    ASSERT_EQ(tracker.DeletePoint(own), 1);
    const int32_t from = SouthOf(ref, 340), here = from + (SouthOf(ref, 220) - from) / 20 * 20;
    Drive(from, here, ref, 80, 20);
    m_prompts.Take();
    m_gpsInfo.nLatitude = here;
    m_gpsInfo.nLongitude = kLon;
    m_gpsInfo.wCourse = 0;
    m_messages.Answer({ID_YES});
    ASSERT_EQ(tracker.UndoLast(), 1);
    m_db.OnUserPointsChanged();
    EXPECT_TRUE(m_prompts.Take().empty());
    EXPECT_EQ(Prompts(Drive(here + 20, ref + 1000, ref, 80, 20)),
              (std::vector<RecordedPrompt>{Tone(227), Said(u"前方2百米有闯红灯照相请小心驾驶"), Tone(224), Tone(225)}));
    EXPECT_EQ(m_gpsInfo.wWarnActive, 0);
}

// A driver's point deleted while the tracker follows it, before it is announced, is not
// announced; the camera followed keeps its warning.
TEST_F(MatcherWithOwnPointsTest, ADriversPointDeletedWhileFollowedUnannouncedIsNotAnnounced) {
    const int32_t ref = kLat;
    Load({Camera(16, ref)});
    const USER_POINT own = OwnPoint(SouthOf(ref, 50), 14, 40);
    CPointTracker& tracker = m_db.GetTracker();
    ASSERT_EQ(tracker.AddPoint(own, 1), 1);
    const int32_t from = SouthOf(ref, 345);
    EXPECT_EQ(Prompts(Drive(from, from + 15, ref)),
              (std::vector<RecordedPrompt>{Tone(227), Said(u"前方3百米有测速照相限速60公里")}));
    USER_POINT tracked;
    tracker.GetCurrentPoint(tracked);
    ASSERT_EQ(tracked, own);
    ASSERT_EQ(tracker.IsPointAnnounced(), 0);
    m_gpsInfo.nLatitude = from + 15;
    m_gpsInfo.nLongitude = kLon;
    m_gpsInfo.wCourse = 0;
    m_messages.Answer({ID_YES});
    ASSERT_EQ(tracker.DeletePoint(own), 1);
    m_db.OnUserPointsChanged();
    EXPECT_EQ(m_gpsInfo.wWarnActive, 1);
    EXPECT_EQ(Prompts(Drive(from + 30, ref + 1000, ref)),
              (std::vector<RecordedPrompt>{Tone(227), Said(u"车速60公里"), Tone(227), Said(u"已通过")}));
}

TEST_F(MatcherWithOwnPointsTest, RevisedDatabasePointIsAnnouncedWithTheRevision) {
    const DB_RECORD camera = Camera(16, kLat);
    Load({camera});
    USER_POINT revised = AsUserPoint(camera);
    revised.wType = 17;
    revised.wLimit = 70;
    ASSERT_EQ(m_db.GetTracker().ChangePoint(revised, AsUserPoint(camera), 1), 1);
    const std::vector<Heard> heard = Drive(SouthOf(kLat, 400), SouthOf(kLat, 300), kLat);
    EXPECT_EQ(Prompts(heard), (std::vector<RecordedPrompt>{Tone(227), Said(u"前方4百米有测速照相限速70公里")}));
    EXPECT_EQ(m_db.GetUserPointKind(), 1);
    EXPECT_EQ(m_gpsInfo.wWarnLimit, 70);
}

TEST_F(MatcherWithOwnPointsTest, DeletedDatabasePointStaysSilent) {
    const DB_RECORD camera = Camera(16, kLat);
    Load({camera});
    m_messages.Answer({ID_YES});
    ASSERT_EQ(m_db.GetTracker().DeletePoint(AsUserPoint(camera)), 1);
    EXPECT_TRUE(Drive(SouthOf(kLat, 800), kLat + 800, kLat).empty());
    // Undoing the delete brings it back.
    m_messages.Answer({ID_YES});
    ASSERT_EQ(m_db.GetTracker().UndoLast(), 1);
    EXPECT_FALSE(Drive(SouthOf(kLat, 800), kLat + 800, kLat).empty());
}

}  // namespace
