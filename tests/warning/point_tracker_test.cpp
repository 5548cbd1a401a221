// The driver's points: following them on the road, and the edits with their undo step.
#include "warning/point_tracker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/appcore/app_core.h"
#include "core/geometry.h"
#include "core/table_message.h"
#include "road.h"
#include "support/recording_prompts.h"
#include "support/refusing_folder.h"
#include "support/scripted_messages.h"
#include "support/temp_device.h"
#include "warning/point_database.h"

namespace {

// Feeds GPS fixes and edit calls to a real point database and checks what the driver would hear,
// see and find saved. Fixes enter through the database, which drives the tracker the fixture
// refers to, and the prompts, alert fields and tracked point are read back after them. Edits go
// straight to the tracker; since some of them ask the driver first, the answer has to be queued
// before the call. The edit tests then compare the lists in memory with those a second database
// loads from the files.
constexpr int32_t kLon = kRoadLon, kLat = kRoadLat;

// The point starts zeroed, so fields not set here are equal in any two points and whole points can
// be compared with ==.
USER_POINT Own(int32_t lat, uint16_t limit = 60, uint16_t category = 1, uint16_t type = 16, uint16_t heading = 0,
               int32_t lon = kLon) {
    USER_POINT p = {};
    p.nLongitude = lon;
    p.nLatitude = lat;
    p.wHeading = heading;
    p.wCategory = category;
    p.wType = type;
    p.wLimit = limit;
    return p;
}

std::vector<uint16_t> Codes(const std::vector<RecordedPrompt>& prompts) {
    std::vector<uint16_t> codes;
    for (const RecordedPrompt& p : prompts) codes.push_back(p.code);
    return codes;
}

class TrackerTest : public ::testing::Test {
protected:
    // Members are built in the order they are declared, so m_db must stay above m_tracker, which
    // refers to the tracker inside it, and below the objects handed to it.
    TrackerTest() : m_db(m_gpsInfo, m_prompts, m_clock, m_version, GetPromptRowText), m_tracker(m_db.GetTracker()) {
        m_gpsInfo.settings = kDefaultGpsSettings;
    }

    void Fix(int32_t lat, int heading = 0, int32_t lon = kLon) { m_db.OnGpsFix(lat, lon, static_cast<int16_t>(heading), 60); }
    // Nothing tracked shows as an all-zero point.
    int Tracked() {
        USER_POINT p;
        m_tracker.GetCurrentPoint(p);
        return p == USER_POINT{} ? 0 : 1;
    }

    TempDevice m_device;
    GPS_INFO m_gpsInfo = {};
    RecordingPrompts m_prompts;
    platform::FakeClock m_clock;
    platform::String m_version;
    CPointDatabase m_db;
    CPointTracker& m_tracker;
    ScriptedMessages m_messages;
};

// Each limit up to 80 is tried on both sides of its edge: for 50 the announcement comes at 225 m
// and not at 236 m. The three fixes lie 4 m apart, so for 225 they are at 233, 229 and 225 m.
TEST_F(TrackerTest, AnnouncesOnTheSecondApproachingFixWithinTheLimitsDistance) {
    struct Case {
        uint16_t limit;
        int metres;
        bool announced;
    } cases[] = {{50, 225, true}, {50, 236, false}, {60, 295, true}, {60, 306, false},
                 {80, 395, true}, {80, 406, false}, {100, 840, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.limit << " at " << c.metres);
        // All cases use the same place, so tracking left from the previous case would upset the
        // count of approaching fixes.
        m_tracker.ResetTracking();
        ASSERT_EQ(m_tracker.AddPoint(Own(kLat, c.limit), 0), 1);
        Fix(SouthOf(kLat, c.metres + 8));  // found
        Fix(SouthOf(kLat, c.metres + 4));  // first approaching fix
        EXPECT_EQ(m_tracker.IsPointAnnounced(), 0);
        EXPECT_TRUE(m_prompts.Take().empty());
        Fix(SouthOf(kLat, c.metres));
        EXPECT_EQ(m_tracker.IsPointAnnounced(), c.announced ? 1 : 0);
        if (c.announced) {
            // One announcement is heard as two prompts, 227 and then 0.
            EXPECT_EQ(Codes(m_prompts.Take()), (std::vector<uint16_t>{227, 0}));
            EXPECT_EQ(m_gpsInfo.wWarnActive, 1);
            EXPECT_EQ(m_gpsInfo.wWarnType, 16);
            EXPECT_EQ(m_gpsInfo.wWarnLimit, c.limit);
            EXPECT_EQ(m_db.GetWarningSpeedLimit(), c.limit);
            EXPECT_EQ(m_db.GetUserPointKind(), 2);
        } else {
            EXPECT_TRUE(m_prompts.Take().empty());
        }
        // Deleting asks the driver, so the answer is queued first. The point has to go because the
        // next case adds one at the same place.
        m_messages.Answer({ID_YES});
        ASSERT_EQ(m_tracker.DeletePoint(Own(kLat, c.limit)), 1);
        m_messages.Take();
    }
}

TEST_F(TrackerTest, ApproachGivesTheNearPromptThenPassedAtTwelveMetres) {
    for (uint16_t category : {1, 0}) {
        SCOPED_TRACE(category);
        const int32_t lat = kLat + 10000 * category;  // a fresh place for each point
        ASSERT_EQ(m_tracker.AddPoint(Own(lat, 60, category), 0), 1);
        std::vector<RecordedPrompt> heard;
        // Nineteen fixes, the last at exactly 12 m (300 - 18 * 16). The point is found at 300 m,
        // 284 m is the first approaching fix, and 268 m the second, which announces it.
        for (int m = 300; m >= 12; m -= 16) {
            Fix(SouthOf(lat, m));
            for (auto& p : m_prompts.Take()) heard.push_back(p);
        }
        // A category-0 point never gets the near prompt.
        const std::vector<uint16_t> expected = category ? std::vector<uint16_t>{227, 0, 224, 225}
                                                        : std::vector<uint16_t>{227, 0, 225};
        EXPECT_EQ(Codes(heard), expected);
        for (const RecordedPrompt& p : heard) EXPECT_EQ(p.holdBack, 1u);
        EXPECT_EQ(Tracked(), 0);
        EXPECT_EQ(m_gpsInfo.wWarnActive, 0);
    }
}

// The rule changes between 44 and 45 m: turning off at 44 m counts as passing the point, while at
// 45 m the tracker waits for further fixes before it lets go. Prompt 225 then depends on how far
// away the car is when the point is dropped.
TEST_F(TrackerTest, LeavingAnAnnouncedPoint) {
    struct Case {
        const char* name;
        int leaveMetres;
        // Multiplied by the fix index, so steps of 10 end 20 units east on the third fix and steps
        // of 60 end 120 units east.
        int eastSteps;     // units east per fix after leaving
        int fixesToDrop;   // fixes after leaving until the point is dropped
        bool passedSaid;
    } cases[] = {
        {"at 44 m: passed at once", 44, 0, 1, true},
        {"at 45 m: dropped on the third growing fix, still near", 45, 10, 3, true},
        {"at 45 m: dropped on the third growing fix, far by then", 45, 60, 3, false},
    };
    int32_t lat = kLat;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Earlier points stay in the own list. 10000 units are about 11 km, far outside the search
        // range, so they cannot be picked up here.
        lat += 10000;
        ASSERT_EQ(m_tracker.AddPoint(Own(lat, 100), 0), 1);
        // Three fixes are the fewest that announce: 200 m finds the point, 150 m is the first
        // approaching fix and 100 m the second.
        Fix(SouthOf(lat, 200));
        Fix(SouthOf(lat, 150));
        Fix(SouthOf(lat, 100));
        ASSERT_EQ(m_tracker.IsPointAnnounced(), 1);
        // Keep the near prompt out of the way: it comes below 125 m.
        m_prompts.Take();
        const int32_t leave = SouthOf(lat, c.leaveMetres);
        // The cases differ by a single metre, so rounding in the conversion to latitude would test
        // the wrong side of the edge.
        ASSERT_EQ(GetDistance(kLon, leave, kLon, lat), c.leaveMetres);
        std::vector<uint16_t> heard;
        for (int i = 0; i < c.fixesToDrop; ++i) {
            // Checked before each fix, so a point dropped too early fails here and not only at the
            // end.
            EXPECT_EQ(Tracked(), 1) << i;
            Fix(leave, 90, kLon + i * c.eastSteps);  // turned off eastward
            for (uint16_t code : Codes(m_prompts.Take())) heard.push_back(code);
        }
        EXPECT_EQ(Tracked(), 0);
        EXPECT_EQ(heard, c.passedSaid ? std::vector<uint16_t>{225} : std::vector<uint16_t>{});
    }
}

TEST_F(TrackerTest, FindNearestAcceptsOnlyPointsAheadOnTheHeading) {
    const int32_t at = SouthOf(kLat, 300);
    // A heading may differ by at most 28 degrees, counted across north: 332 is 28 away from 0 and
    // passes, 331 is 29 away and does not. Distances are in latitude units, where 760 gives 845 m.
    struct Case {
        const char* name;
        USER_POINT point;
        bool accepted;
    } cases[] = {
        {"straight ahead", Own(kLat), true},
        {"heading 28 off", Own(kLat, 60, 1, 16, 28), true},
        {"heading 29 off", Own(kLat, 60, 1, 16, 29), false},
        {"heading 332 across north", Own(kLat, 60, 1, 16, 332), true},
        {"heading 331", Own(kLat, 60, 1, 16, 331), false},
        {"845 m ahead", Own(at + 760), true},
        {"856 m ahead", Own(at + 770), false},
        {"bearing 26 degrees off", Own(at + 300, 60, 1, 16, 0, kLon + 146), false},
        {"bearing 24 degrees off", Own(at + 300, 60, 1, 16, 0, kLon + 133), true},
        {"behind", Own(at - 100), false},
        {"closer than the look-ahead step", Own(at + 15), false},
        {"class switched off", Own(kLat, 0, 0, 85), false},
        {"type never offered", Own(kLat, 0, 0, 118), false},
    };
    m_gpsInfo.settings.wAlertClasses = 6;  // no road features
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The distance to beat, passed in and lowered to that of the point found. It starts above
        // any distance used here.
        int32_t best = 0x0FFFFFFF;
        USER_POINT found = {};
        EXPECT_EQ(m_tracker.FindNearest(at, kLon, 0, {c.point}, best, found), c.accepted ? 1 : 0);
        if (c.accepted) {
            EXPECT_EQ(found, c.point);
            EXPECT_EQ(best, GetDistance(kLon, at, c.point.nLongitude, c.point.nLatitude));
        }
    }
    // The nearest wins; of equals, the first.
    int32_t best = 0x0FFFFFFF;
    USER_POINT found = {};
    // The last two points share one place and differ only in limit, so the result shows which of
    // two equals is kept.
    const std::vector<USER_POINT> list = {Own(kLat), Own(at + 100, 50), Own(at + 100, 70)};
    EXPECT_EQ(m_tracker.FindNearest(at, kLon, 0, list, best, found), 1);
    EXPECT_EQ(found, list[1]);
    // best still holds the distance of list[1]. An equal distance does not count as nearer, which
    // is also why the first of equals wins.
    EXPECT_EQ(m_tracker.FindNearest(at, kLon, 0, list, best, found), 0);  // nothing nearer than best
}

TEST_F(TrackerTest, FilterCandidatesRemovesRevisedAndDeletedRecords) {
    // The reference point and twice the heading field identify a database point.
    const DB_RECORD revised = {1, 10, 16, 0, 3000100, 11000000, 100, -50};
    // The second field, 20, matches heading 40 of the point deleted below. Zero offsets put the
    // point on the reference itself.
    const DB_RECORD deleted = {1, 20, 16, 0, 3000200, 11000000, 0, 0};
    // Differs from revised only in the second field: 11 would need heading 22, but the change
    // below was made for heading 20, so this record stays.
    const DB_RECORD other = {1, 11, 16, 0, 3000100, 11000000, 100, -50};
    // The old point leads back to the record: latitude 3000000 + 100 = 3000100, longitude 11000050
    // - 50 = 11000000, heading 20 = 2 * 10.
    ASSERT_EQ(m_tracker.ChangePoint(Own(3000000, 80, 1, 17, 20, 11000050), Own(3000000, 60, 1, 16, 20, 11000050), 0), 1);
    m_messages.Answer({ID_YES});
    ASSERT_EQ(m_tracker.DeletePoint(Own(3000200, 60, 1, 16, 40)), 1);
    std::vector<DB_RECORD> records = {revised, deleted, other};
    m_tracker.FilterCandidates(records);
    EXPECT_EQ(records, (std::vector<DB_RECORD>{other}));
}

// The three lists as the files hold them.
struct Lists {
    std::vector<USER_POINT> own, changed, suppressed;
    // Compares element by element, so the order within each list counts too.
    bool operator==(const Lists&) const = default;
};

class TrackerEditTest : public TrackerTest {
protected:
    Lists Memory() { return {m_tracker.GetOwnList(), m_tracker.GetChangedList(), m_tracker.GetSuppressedList()}; }
    // A separate database with its own GPS_INFO, so the lists can only come from the files and not
    // from the tracker under test.
    Lists Disk() {
        GPS_INFO info = {};
        CPointDatabase db(info, m_prompts, m_clock, m_version);
        db.GetTracker().LoadLists();
        return {db.GetTracker().GetOwnList(), db.GetTracker().GetChangedList(), db.GetTracker().GetSuppressedList()};
    }
    void ExpectLists(const Lists& expected) {
        EXPECT_EQ(Memory(), expected);
        EXPECT_EQ(Disk(), expected);
    }
    // Takes the messages away, so each call returns only those shown since the last one. Notices
    // that need no answer are included.
    std::vector<platform::String> Questions() {
        std::vector<platform::String> texts;
        for (const ShownMessage& m : m_messages.Take()) texts.push_back(m.text);
        return texts;
    }
    static platform::String Text(int code) { return platform::String(GetTableMessageText(code)); }

    // In none of the lists at first. Revising it fills the changed list and deleting it the
    // suppressed list, while the own list stays empty.
    const USER_POINT m_dbPoint = Own(3000000, 60, 1, 16, 90);
};

TEST_F(TrackerEditTest, RevisingADatabasePointTwiceThenDeletingAndUndoing) {
    USER_POINT first = m_dbPoint, second = m_dbPoint;
    first.wLimit = 70;
    second.wLimit = 80;
    EXPECT_EQ(m_tracker.ChangePoint(first, m_dbPoint, 1), 1);
    EXPECT_EQ(m_tracker.ChangePoint(second, first, 1), 1);
    // The second revision replaces the first, so one database point has one entry.
    ExpectLists({{}, {second}, {}});

    m_messages.Answer({ID_YES});
    EXPECT_EQ(m_tracker.DeletePoint(second), 1);
    ExpectLists({{}, {}, {second}});

    m_messages.Answer({ID_YES});
    EXPECT_EQ(m_tracker.UndoLast(), 1);
    // The undo takes the point off the suppressed list but does not put the earlier revision back.
    ExpectLists({{}, {}, {}});
    EXPECT_EQ(Questions(), (std::vector<platform::String>{Text(8), Text(12)}));
    // Only one step is kept: the two revisions before the delete cannot be undone any more.
    EXPECT_EQ(m_tracker.HasUndoStep(), 0);
    EXPECT_EQ(m_tracker.UndoLast(), 0);  // nothing to undo: no question
    EXPECT_TRUE(Questions().empty());
}

TEST_F(TrackerEditTest, UndoAfterAddChangeAndDeleteOfOwnPoints) {
    const USER_POINT a = Own(3000000), b = Own(3001000);
    USER_POINT revised = a;
    revised.wType = 17;
    revised.wLimit = 70;

    EXPECT_EQ(m_tracker.AddPoint(a, 1), 1);
    EXPECT_EQ(m_tracker.AddPoint(b, 1), 1);
    m_messages.Answer({ID_YES});
    EXPECT_EQ(m_tracker.UndoLast(), 1);
    // Only the latest add is taken back.
    ExpectLists({{a}, {}, {}});

    EXPECT_EQ(m_tracker.AddPoint(b, 0), 1);
    EXPECT_EQ(m_tracker.ChangePoint(revised, a, 1), 1);
    ExpectLists({{b, revised}, {}, {}});  // a revised own point moves to the end
    m_messages.Answer({ID_YES});
    EXPECT_EQ(m_tracker.UndoLast(), 1);
    ExpectLists({{b, a}, {}, {}});

    m_messages.Answer({ID_YES});
    EXPECT_EQ(m_tracker.DeletePoint(b), 1);
    ExpectLists({{a}, {}, {}});
    m_messages.Answer({ID_YES});
    EXPECT_EQ(m_tracker.UndoLast(), 1);
    ExpectLists({{a, b}, {}, {}});  // back at the end
    // The undo question depends on the step: 10 for an add, 11 for a change, 12 for a delete. 8 is
    // the question before deleting.
    EXPECT_EQ(Questions(), (std::vector<platform::String>{Text(10), Text(11), Text(8), Text(12)}));
}

TEST_F(TrackerEditTest, AnsweringNoChangesNothing) {
    const USER_POINT a = Own(3000000);
    EXPECT_EQ(m_tracker.AddPoint(a, 1), 1);
    // Used in order, the first for the delete and the second for the undo.
    m_messages.Answer({ID_NO, ID_NO});
    EXPECT_EQ(m_tracker.DeletePoint(a), 0);
    EXPECT_EQ(m_tracker.UndoLast(), 0);
    ExpectLists({{a}, {}, {}});
    EXPECT_EQ(m_tracker.HasUndoStep(), 1);  // the add can still be undone
    EXPECT_EQ(Questions(), (std::vector<platform::String>{Text(8), Text(10)}));
}

// A card that refuses the save (write protection on): each edit stays in memory and tells
// the driver, the list file keeps what it held, and stderr has one line for the file
// however many edits failed; the next save that goes through writes them all.
TEST_F(TrackerEditTest, ACardThatRefusesTheSaveKeepsTheEditsAndSaysSo) {
    RefusingFolder card(m_device.ProgramFile("USER"));
    if (!card.Ok()) GTEST_SKIP() << card.Error();
    const USER_POINT a = Own(3000000), b = Own(3001000), c = Own(3002000);
    ASSERT_EQ(m_tracker.AddPoint(a, 1), 1);
    ASSERT_TRUE(card.Set(RefusingFolder::Mode::ReadOnly)) << card.Error();
    testing::internal::CaptureStderr();
    EXPECT_EQ(m_tracker.AddPoint(b, 1), 0);
    m_messages.Answer({ID_YES});
    // The driver said yes and the point is gone from memory; 0 here reports the failed save, not a
    // refusal.
    EXPECT_EQ(m_tracker.DeletePoint(a), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    // The add gives only the notice 9. The delete asks its question 8 first and then gives the
    // same notice.
    EXPECT_EQ(Questions(), (std::vector<platform::String>{Text(9), Text(8), Text(9)}));
    EXPECT_EQ(Memory(), (Lists{{b}, {}, {}}));
    EXPECT_EQ(Disk(), (Lists{{a}, {}, {}}));
    size_t lines = 0;
    // Searching on from at + 1 keeps the same match from being counted twice.
    for (size_t at = err.find("cannot save"); at != std::string::npos; at = err.find("cannot save", at + 1)) ++lines;
    EXPECT_EQ(lines, 1u) << err;

    ASSERT_TRUE(card.Set(RefusingFolder::Mode::Writable)) << card.Error();
    EXPECT_EQ(m_tracker.AddPoint(c, 1), 1);
    // The save writes the whole list, so the add of b and the delete of a reach the file together
    // with c.
    ExpectLists({{b, c}, {}, {}});
    EXPECT_TRUE(Questions().empty());
}

TEST_F(TrackerEditTest, RevisingASuppressedDatabasePointBringsItBack) {
    m_messages.Answer({ID_YES});
    ASSERT_EQ(m_tracker.DeletePoint(m_dbPoint), 1);
    USER_POINT revised = m_dbPoint;
    revised.wLimit = 40;
    EXPECT_EQ(m_tracker.ChangePoint(revised, m_dbPoint, 1), 1);
    // The point must leave the suppressed list as it enters the changed one, or it would be listed
    // as deleted and revised at once.
    ExpectLists({{}, {revised}, {}});
}

}  // namespace
