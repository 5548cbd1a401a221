// The capture screen and its pickers, run modally on the headless display over a real
// point tracker with its lists in a temporary USER folder.
#include "screens/collect_dlg.h"

#include <gtest/gtest.h>

#include "../warning/road.h"
#include "app/appcore/app_core.h"
#include "core/table_message.h"
#include "platform/base/fs.h"
#include "screen_fixture.h"
#include "screens/point_pickers.h"
#include "screens/point_types.h"
#include "screens/screen_common.h"
#include "support/recording_prompts.h"
#include "warning/point_database.h"
#include "warning/point_db_writer.h"

namespace {

using namespace screen_fixture;
using G = Geometry;

// The main screen's stand-in: a window with the main screen's title.
class MainWindow : public platform::WindowHandler {
public:
    // The handler is passed to CreateWindow while the object is still being built, so the window
    // is live for exactly as long as this object. The id it returns is what the dialogs take as
    // their owner.
    MainWindow() {
        platform::WindowParams params{u"Main", kMainTitle, {0, 0, 800, 480}, 0, true, false, false};
        m_window = platform::CreateWindow(params, this);
    }
    ~MainWindow() override { platform::DestroyWindow(m_window); }
    platform::WindowId Id() const { return m_window; }
    static constexpr const char16_t* kMainTitle = u"Quintar_MainWnd";

private:
    platform::WindowId m_window = 0;
};

// Adds the comparison itself, which counts as 1 for a match and 0 otherwise.
int Kinds(const std::vector<RecordedPrompt>& prompts, RecordedPrompt::Kind kind) {
    int n = 0;
    for (const RecordedPrompt& p : prompts) n += p.kind == kind;
    return n;
}

// Each test gets its own main window, database and tracker, and the capture screen is built in the
// test body once SetUp has written the skin. A test queues its steps with Script first and then
// calls Run, because DoModal blocks until a step closes the screen.
class CollectTest : public ScreenTest {
protected:
    // The skin has to be on the device before a dialog is constructed. The settings go into
    // m_gpsInfo after m_db was built on it, which works because the database refers to that same
    // record.
    void SetUp() override {
        SkinUiPackage p;
        AddCaptureItems(p);
        p.Write(m_dev);
        m_gpsInfo.settings = kDefaultGpsSettings;
    }

    // Builds a point on the road's longitude, heading 0. Category 1 is a camera and 0 a safety
    // point; the defaults describe a red-light camera with limit 20, the value that is shown as
    // unlimited or unknown.
    static USER_POINT At(int32_t lat, uint16_t category = 1, uint16_t type = 1, uint16_t limit = 20) {
        USER_POINT p = {};
        p.nLongitude = kRoadLon;
        p.nLatitude = lat;
        p.wHeading = 0;
        p.wCategory = category;
        p.wType = type;
        p.wLimit = limit;
        const char16_t text[] = u"2013-07-05 09:03:07";
        // std::end takes the closing zero along: 19 characters and the terminator, 20 elements in
        // all.
        std::copy(std::begin(text), std::end(text), p.szCaptureTime);
        return p;
    }
    // Mode and point are set anew for each run, so one dialog object can be opened several times
    // in a test without carrying over the point of the previous run.
    intptr_t Run(CCollectDlg& dlg, int mode, const USER_POINT& point) {
        dlg.m_nMode = mode;
        dlg.m_point = point;
        return dlg.DoModal();
    }
    // Returns a step for Script and taps nothing yet; the tap happens when the script reaches it
    // during DoModal.
    std::function<bool()> TapSave() { return TapAt(G::kSaveX + 50, G::kActionY + 25); }

    // Members are built top down and destroyed bottom up. The database holds on to the GPS record,
    // the prompts and the version text, so these must stay declared before it, and m_tracker must
    // follow m_db because it refers into it.
    MainWindow m_main;
    GPS_INFO m_gpsInfo = {};
    RecordingPrompts m_prompts;
    platform::String m_version;
    CPointDatabase m_db{m_gpsInfo, m_prompts, m_clock, m_version, GetPromptRowText};
    CPointTracker& m_tracker = m_db.GetTracker();
};

// Follows one new point all the way: picked limit, type code, undo step, prompt reset,
// announcement on the next pass, and reading back from the files.
TEST_F(CollectTest, NewCameraWithPickedLimitIsAddedAnnouncedAndKept) {
    CCollectDlg dlg(m_main.Id(), m_db);
    const USER_POINT here = At(kRoadLat);
    Script({TapAt(G::kLimitBtnX + 50, G::kLimitBtnY + 25),  // the limit picker
            TapAt(GridChoice(4)),                             // 60 km
            Check([&] {
                // The limits start at 20 and rise by 10 per choice, so choice 4 is 20 + 4 x 10 =
                // 60. The type text stays that of the red-light family because the limit moves the
                // code within the family.
                EXPECT_EQ(dlg.LimitLabel().GetText(), u"60 km");
                EXPECT_EQ(dlg.TypeLabel().GetText(), u"闯红灯照相");
            }),
            TapSave()});
    EXPECT_EQ(Run(dlg, CCollectDlg::MODE_NEW, here), platform::kIdOk);
    ASSERT_EQ(m_tracker.GetOwnList().size(), 1u);
    const USER_POINT saved = m_tracker.GetOwnList()[0];
    // The red-light family begins at code 1 for limit 20 and goes up by one per 10 km/h: 1 + (60 -
    // 20) / 10 = 5.
    EXPECT_EQ(saved.wType, 5);  // red-light family, 60 km/h
    EXPECT_EQ(saved.wLimit, 60);
    // The saved point has another type and limit than the one handed in and must still count as
    // the same point, so neither is part of a point's identity.
    EXPECT_TRUE(IsSamePoint(saved, here));
    EXPECT_EQ(CaptureTimeText(saved), u"2013-07-05 09:03:07");
    EXPECT_EQ(m_tracker.HasUndoStep(), 1);
    EXPECT_EQ(Kinds(m_prompts.Take(), RecordedPrompt::Clear), 1);  // the warning was reset

    // The next pass towards the point announces it.
    for (int metres : {308, 304, 300, 296}) m_db.OnGpsFix(SouthOf(kRoadLat, metres), kRoadLon, 0, 60);
    // The four fixes run north along the road from 308 m to 296 m south of the point at 60 km/h,
    // so the distance shrinks through 300 m on the way.
    EXPECT_EQ(m_tracker.IsPointAnnounced(), 1);
    EXPECT_EQ(m_gpsInfo.wWarnType, 5);

    // A restart reads it back.
    GPS_INFO info = {};
    // A second database with its own GPS record shares nothing in memory with m_db, so what it
    // finds can only have come from the saved lists.
    CPointDatabase again(info, m_prompts, m_clock, m_version, GetPromptRowText);
    // The lists are read by this call; without it the new tracker would have nothing to compare.
    again.GetTracker().LoadLists();
    ASSERT_EQ(again.GetTracker().GetOwnList().size(), 1u);
    EXPECT_EQ(again.GetTracker().GetOwnList()[0].wType, 5);
}

TEST_F(CollectTest, ReviseDeleteAndUndoOfADatabasePointSurviveARestart) {
    CCollectDlg dlg(m_main.Id(), m_db);
    // Code 16 is the fixed-camera family at limit 60: the family begins at 12, and 12 + (60 - 20)
    // / 10 = 16. The point is not in the own list, so the screen's edits are kept as changes to a
    // database point.
    const USER_POINT dbPoint = At(kRoadLat + 500, 1, 16, 60);
    // Stands for a restart: a fresh database loads the lists from the files. make_pair copies both
    // lists, so they outlive the database, which is gone when the lambda returns.
    auto restart = [&] {
        GPS_INFO info = {};
        auto db = std::make_unique<CPointDatabase>(info, m_prompts, m_clock, m_version, GetPromptRowText);
        db->GetTracker().LoadLists();
        return std::make_pair(db->GetTracker().GetChangedList(), db->GetTracker().GetSuppressedList());
    };

    // Revise: the limit 60 → 80 of the fixed-camera family gives 18.
    Script({TapAt(G::kLimitBtnX + 50, G::kLimitBtnY + 25), TapAt(GridChoice(6)), TapSave()});
    // Choice 6 is limit 80, and 12 + (80 - 20) / 10 = 18.
    EXPECT_EQ(Run(dlg, CCollectDlg::MODE_REVISE, dbPoint), platform::kIdOk);
    auto [changed, suppressed] = restart();
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].wType, 18);
    EXPECT_EQ(changed[0].wLimit, 80);

    // Delete the revised point: asked, confirmed.
    m_messages.Answer({ID_YES});
    Script({TapAt(G::kDeleteX + 50, G::kActionY + 25)});
    USER_POINT revised = changed[0];
    EXPECT_EQ(Run(dlg, CCollectDlg::MODE_REVISE, revised), platform::kIdOk);
    std::vector<ShownMessage> shown = m_messages.Take();
    // Exactly one message proves that the deletion asked once and that saving the revision before
    // it asked nothing.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, GetTableMessageText(TABLE_MSG_CONFIRM_DELETE));
    std::tie(changed, suppressed) = restart();
    // Deleting a revised database point takes its entry out of the changed list and puts one in
    // the suppressed list, so the point is not in both at once.
    EXPECT_TRUE(changed.empty());
    ASSERT_EQ(suppressed.size(), 1u);

    // Undo the deletion: the undo button is offered now.
    m_messages.Answer({ID_YES});
    Script({Check([&] { EXPECT_EQ(dlg.UndoButton().m_bVisible, 1); }), TapAt(G::kUndoX + 50, G::kActionY + 25)});
    // The undo acts on the tracker's last step and not on the point handed in; the point here
    // merely opens the screen.
    EXPECT_EQ(Run(dlg, CCollectDlg::MODE_REVISE, dbPoint), platform::kIdOk);
    EXPECT_EQ(m_messages.Take().size(), 1u);
    std::tie(changed, suppressed) = restart();
    // Undoing lifts the suppression but does not bring back the revision to code 18, so both lists
    // end up empty.
    EXPECT_TRUE(suppressed.empty());
    EXPECT_TRUE(changed.empty());  // the database point counts again as the database has it
}

// A database camera ahead is warned of while the driver deletes one of their points far away
// and undoes the deletion, both through the screen: the camera stays warned of, nothing
// queued is dropped, and its approach and passing are said as before.
TEST_F(CollectTest, DeleteAndUndoOfAnotherPointKeepTheCameraAheadWarnedOf) {
    // The database file holds a single record at the road's reference position, the camera that
    // the later fixes drive towards.
    const std::vector<uint8_t> file = BuildPointDb({}, {DB_RECORD{1, 0, 16, 0, kRoadLat, kRoadLon, 0, 0}});
    m_dev.WriteFile("vkr/points.dat", std::string(file.begin(), file.end()));
    // Success here also shows that the path written above is the file which the program folder
    // name leads to.
    ASSERT_EQ(m_db.Open(platform::fs::ProgramFolder() + u"points.dat"), 1);
    // 20000 units of 1/100000 degree are 0.2 degrees, some 22 km to the north, far from the camera
    // and from every fix of this test.
    const USER_POINT far = At(kRoadLat + 20000);
    ASSERT_EQ(m_tracker.AddPoint(far, 0), 1);
    // 80 km/h northbound, up to 200 m before the camera.
    int32_t lat = SouthOf(kRoadLat, 340);
    // A step of 20 units is about 22 m, which is what 80 km/h covers in one second. The loop ends
    // with lat one step past the last fix that was sent.
    for (; lat <= SouthOf(kRoadLat, 200); lat += 20) m_db.OnGpsFix(lat, kRoadLon, 0, 80);
    // The rest of the test means something only if the warning is already active at this point.
    ASSERT_EQ(m_gpsInfo.wWarnActive, 1);
    // Subtracting the step gives the last fix again, so that the screen works from the position
    // the database was last told.
    m_gpsInfo.nLatitude = lat - 20;  // the live record holds the last fix
    m_gpsInfo.nLongitude = kRoadLon;
    // Throws away what the approach has said so far; the check for an empty recording further down
    // then covers just the deletion and the undo.
    m_prompts.Take();

    CCollectDlg dlg(m_main.Id(), m_db);
    // One answer for the deletion in the first run and one for the undo in the second. Both are
    // queued now and used up in that order.
    m_messages.Answer({ID_YES, ID_YES});
    Script({TapAt(G::kDeleteX + 50, G::kActionY + 25)});
    EXPECT_EQ(Run(dlg, CCollectDlg::MODE_REVISE, far), platform::kIdOk);
    EXPECT_TRUE(m_tracker.GetOwnList().empty());
    EXPECT_EQ(m_gpsInfo.wWarnActive, 1) << "after the deletion";
    Script({TapAt(G::kUndoX + 50, G::kActionY + 25)});
    // The screen is opened this time for a new point at the current position, yet the undo
    // restores the far point, since it goes by the tracker's step.
    EXPECT_EQ(Run(dlg, CCollectDlg::MODE_NEW, At(lat - 20)), platform::kIdOk);
    EXPECT_EQ(m_tracker.GetOwnList().size(), 1u);
    EXPECT_EQ(m_gpsInfo.wWarnActive, 1) << "after the undo";
    // The flag in the shared GPS record and the database's own state are checked separately,
    // because either could be reset without the other.
    EXPECT_EQ(m_db.IsWarningActive(), 1);
    // Had either action reset the warning, a Clear would have been recorded here, as happens when
    // a new camera is saved.
    EXPECT_TRUE(m_prompts.Take().empty());

    std::vector<platform::String> said;
    // The drive goes on at the very step where the approach stopped, so no fix is repeated or left
    // out, and ends some 220 m beyond the camera.
    for (; lat <= kRoadLat + 200; lat += 20) {
        m_db.OnGpsFix(lat, kRoadLon, 0, 80);
        for (const RecordedPrompt& p : m_prompts.Take())
            if (p.kind == RecordedPrompt::Text) said.push_back(p.text);
    }
    // The whole list is compared, so a phrase said twice, missing or out of order fails. It holds
    // the speed of 80 and then the notice that the camera has been passed.
    EXPECT_EQ(said, (std::vector<platform::String>{u"车速80公里", u"已通过"}));
}

// Starts from a bus lane (category 0, code 90), switches to camera, taps camera again and goes
// back to safety before saving.
TEST_F(CollectTest, CategorySwitchesOnTheSprites) {
    CCollectDlg dlg(m_main.Id(), m_db);
    Script({Check([&] {
                EXPECT_EQ(dlg.TypeLabel().GetText(), u"公车专用道");
                EXPECT_EQ(dlg.LimitButton().m_bVisible, 0);
                // On these two sprites frame 0 is the selected look, as the pixel check below
                // confirms; in the pickers it is frame 1 that marks the choice.
                EXPECT_EQ(dlg.SafetySprite().GetFrame(), 0);
                // The mask drops the top byte of the skin colour so that it can be compared with
                // the pixel read from the display.
                EXPECT_EQ(PixelAt({G::kSafetyX + 5, G::kSafetyY + 5}), kSelected & 0xFFFFFF);
                EXPECT_EQ(PixelAt({G::kCameraX + 5, G::kCameraY + 5}), kUnselected & 0xFFFFFF);
            }),
            TapAt(G::kCameraX + 20, G::kCameraY + 20),
            Check([&] {
                // A safety point has limit 0. Switching to camera sets 20, the lowest limit, whose
                // label reads unlimited or unknown, and the code becomes 1.
                EXPECT_EQ(dlg.m_point.wLimit, 20);
                EXPECT_EQ(dlg.LimitLabel().GetText(), u"不限/未知");
                EXPECT_EQ(dlg.TypeLabel().GetText(), u"闯红灯照相");
                EXPECT_EQ(dlg.LimitButton().m_bVisible, 1);
                EXPECT_EQ(PixelAt({G::kCameraX + 5, G::kCameraY + 5}), kSelected & 0xFFFFFF);
            }),
            TapAt(G::kCameraX + 20, G::kCameraY + 20),  // already a camera: nothing changes
            Check([&] { EXPECT_EQ(dlg.m_point.wType, 1); }),
            TapAt(G::kSafetyX + 20, G::kSafetyY + 20),
            Check([&] {
                // Going back to safety does not restore the bus lane. The point gets code 81, and
                // the limit, which means nothing here, is hidden.
                EXPECT_EQ(dlg.TypeLabel().GetText(), u"电子监控");
                EXPECT_EQ(dlg.LimitLabel().m_bVisible, 0);
            }),
            TapSave()});
    EXPECT_EQ(Run(dlg, CCollectDlg::MODE_NEW, At(kRoadLat, 0, 90, 0)), platform::kIdOk);
    ASSERT_EQ(m_tracker.GetOwnList().size(), 1u);
    EXPECT_EQ(m_tracker.GetOwnList()[0].wType, 81);
    // The 20 that the camera stage had set must not remain in the saved safety point.
    EXPECT_EQ(m_tracker.GetOwnList()[0].wLimit, 0);
}

// Opens one dialog four times in a row, with later checks building on the lists that earlier runs
// left behind.
TEST_F(CollectTest, SavePaths) {
    CCollectDlg dlg(m_main.Id(), m_db);
    // Revise with nothing edited: no tracker call, no reset.
    Script({TapSave()});
    // The screen still closes with OK, but since nothing was edited the tracker is left alone: no
    // reset prompt and no undo step.
    EXPECT_EQ(Run(dlg, CCollectDlg::MODE_REVISE, At(kRoadLat, 1, 17, 70)), platform::kIdOk);
    EXPECT_TRUE(m_prompts.Take().empty());
    EXPECT_EQ(m_tracker.HasUndoStep(), 0);

    // A road feature handed in as a camera keeps its code when revised (only the limit
    // picker used): no red-light or fuel-station code shifted by the limit.
    Script({Check([&] {
                EXPECT_EQ(dlg.TypeLabel().GetText(), u"加油站");
                EXPECT_EQ(dlg.LimitLabel().GetText(), u"不限/未知");
            }),
            TapAt(G::kLimitBtnX + 50, G::kLimitBtnY + 25), TapAt(GridChoice(0)), TapSave()});
    EXPECT_EQ(Run(dlg, CCollectDlg::MODE_REVISE, At(kRoadLat + 900, 1, 107, 0)), platform::kIdOk);
    // Picking a limit counts as an edit, so this revision does reach the changed list, unlike the
    // unedited one before.
    ASSERT_EQ(m_tracker.GetChangedList().size(), 1u);
    EXPECT_EQ(m_tracker.GetChangedList()[0].wType, 107);

    // New with nothing edited: added as handed in, once.
    Script({TapSave()});
    EXPECT_EQ(Run(dlg, CCollectDlg::MODE_NEW, At(kRoadLat, 1, 1, 20)), platform::kIdOk);
    // A new point is added even when untouched, whereas an untouched revision is dropped.
    ASSERT_EQ(m_tracker.GetOwnList().size(), 1u);
    // Compares the entire point and not just its identity, so a changed type, limit or capture
    // time would show.
    EXPECT_EQ(m_tracker.GetOwnList()[0], At(kRoadLat, 1, 1, 20));

    // Exit closes with Cancel and changes nothing.
    Script({TapAt(G::kExitX + 50, G::kActionY + 25)});
    // The position is 50 units away from the saved point, so an unwanted save would appear as a
    // second entry.
    EXPECT_EQ(Run(dlg, CCollectDlg::MODE_NEW, At(kRoadLat + 50)), platform::kIdCancel);
    EXPECT_EQ(m_tracker.GetOwnList().size(), 1u);
}

TEST_F(CollectTest, TypePickersSetTheFamilyOrTheKind) {
    CCollectDlg dlg(m_main.Id(), m_db);
    // Camera: the family picker preselects the point's family; a press on one choice and
    // a release over another takes the one pressed.
    Script({TapAt(G::kTypeBtnX + 50, G::kTypeBtnY + 25),
            Check([&] {
                // A failed ASSERT inside the lambda leaves just the lambda, which is enough to
                // keep the lines below from using a null picker.
                ASSERT_NE(dlg.CameraPicker(), nullptr);
                // Each family has eleven codes, one per limit from 20 to 120. Code 17 falls into
                // 12 to 22, the second family, so choice 1 is marked.
                EXPECT_EQ(dlg.CameraPicker()->Choice(1).GetFrame(), 1);
                EXPECT_EQ(dlg.CameraPicker()->Choice(0).GetFrame(), 0);
                EXPECT_EQ(dlg.CameraPicker()->ChoiceLabel(3).GetText(), u"高架桥测速");
                // The picker belongs to the capture screen and not to the main window, so it
                // follows the capture screen when that one goes away.
                EXPECT_EQ(platform::GetOwner(dlg.CameraPicker()->Window()), dlg.Window());
            }),
            Drag(GridChoice(2), GridChoice(3)),
            Check([&] { EXPECT_EQ(dlg.TypeLabel().GetText(), u"流动测速区"); }), TapSave()});
    // The point comes in with limit 70, and changing the family keeps it; the new code is worked
    // out from both.
    EXPECT_EQ(Run(dlg, CCollectDlg::MODE_NEW, At(kRoadLat, 1, 17, 70)), platform::kIdOk);
    ASSERT_EQ(m_tracker.GetOwnList().size(), 1u);
    EXPECT_EQ(m_tracker.GetOwnList()[0].wType, 28);  // 23 + (70 - 20) / 10

    // Safety: button k gives the code of row k + 4; return keeps the old type.
    Script({TapAt(G::kTypeBtnX + 50, G::kTypeBtnY + 25), TapAt(TypeButton(9)),
            Check([&] { EXPECT_EQ(dlg.TypeLabel().GetText(), u"学校路段"); }),
            TapAt(G::kTypeBtnX + 50, G::kTypeBtnY + 25), TapAt(650, 425),
            Check([&] { EXPECT_EQ(dlg.m_point.wType, 98); }), TapAt(G::kExitX + 50, G::kActionY + 25)});
    // Button 9 turned code 81 into 98, and returning from the second picker left 98 in place. The
    // exit then gives up the whole edit.
    EXPECT_EQ(Run(dlg, CCollectDlg::MODE_NEW, At(kRoadLat + 50, 0, 81, 0)), platform::kIdCancel);
}

TEST_F(CollectTest, UndoHiddenWithoutAStepAndTheScreenClosesWhenTheMainScreenHides) {
    CCollectDlg dlg(m_main.Id(), m_db);
    // The second step hides the main window directly, and nothing after it taps the capture
    // screen, so the dialog has to close by itself.
    Script({Check([&] { EXPECT_EQ(dlg.UndoButton().m_bVisible, 0); }), [&] {
                platform::ShowWindow(m_main.Id(), platform::kShowHide);
                return true;
            }});
    const uint32_t start = m_clock.Tick();
    EXPECT_EQ(Run(dlg, CCollectDlg::MODE_NEW, At(kRoadLat)), platform::kIdCancel);
    // Measured on the test clock. The unsigned difference stays right even if the tick counter
    // wraps between the two readings.
    EXPECT_LE(m_clock.Tick() - start, 400u);
    EXPECT_TRUE(m_tracker.GetOwnList().empty());
}

TEST_F(CollectTest, APickerOpenWhenTheMainScreenHidesGoesWithTheCaptureScreen) {
    CCollectDlg dlg(m_main.Id(), m_db);
    // The steps write to these two locals by reference while DoModal runs, so they have to be
    // declared outside the lambdas.
    uint32_t hiddenAt = 0;
    bool stuck = false;
    Script({TapAt(G::kLimitBtnX + 50, G::kLimitBtnY + 25), [&] {
                // Returning false makes the script try the step again. The main window must not be
                // hidden before the picker is running, or the nested case would not be tested.
                if (!dlg.LimitPicker() || !dlg.LimitPicker()->IsModalRunning()) return false;
                platform::ShowWindow(m_main.Id(), platform::kShowHide);
                hiddenAt = m_clock.Tick();
                return true;
            },
            [&] {
                // Both are gone within two watch periods; a picker still up long after is
                // closed here so that the test ends.
                if (!dlg.LimitPicker()->IsModalRunning()) return true;
                // Waits with false until ten watch periods are over, far more than the two allowed
                // below, and then treats the picker as stuck.
                if (m_clock.Tick() - hiddenAt < 10 * kWatchPeriodMs) return false;
                stuck = true;
                dlg.LimitPicker()->OnCancel();
                return true;
            }});
    EXPECT_EQ(Run(dlg, CCollectDlg::MODE_NEW, At(kRoadLat)), platform::kIdCancel);
    EXPECT_FALSE(stuck);
    // By now both modal loops have ended, the picker's and the capture screen's, so the limit
    // covers the two together.
    EXPECT_LE(m_clock.Tick() - hiddenAt, 2 * kWatchPeriodMs);
}

// ---- The pickers alone -------------------------------------------------------------------

TEST(PickerGrid, ElevenLimitsInRowsOfFourFourAndThree) {
    // Columns are 170 apart and rows 92, with the first row 22 above the grid's y of 122. Choice 5
    // is column 1 of row 1: x = 60 + 170 = 230, y = 100 + 92 = 192.
    PickerGrid grid{{60, 122}, 170, 60, 4};
    const POINT expected[] = {{60, 100},  {230, 100}, {400, 100}, {570, 100}, {60, 192},  {230, 192},
                              {400, 192}, {570, 192}, {60, 284},  {230, 284}, {400, 284}};
    for (int i = 0; i < 11; ++i) {
        const POINT at = PickerChoicePosition(grid, i, 11);
        EXPECT_EQ(at.x, expected[i].x) << i;
        EXPECT_EQ(at.y, expected[i].y) << i;
    }
    grid.perRow = 0;  // a missing per-row count: one row
    // Choice 10 lands at x = 1760, beyond an 800 pixel screen; the fallback neither wraps nor
    // divides by the zero count.
    EXPECT_EQ(PickerChoicePosition(grid, 10, 11).x, 60 + 10 * 170);
    EXPECT_EQ(PickerChoicePosition(grid, 10, 11).y, 100);
}

class PickerTest : public ScreenTest {
protected:
    // Call this before constructing a picker, whose choices already have their places when the
    // constructor returns. A perRow of -1 leaves the count out of the skin.
    void Write(int perRow) {
        SkinUiPackage p;
        AddCaptureItems(p, perRow);
        p.Write(m_dev);
    }
};

TEST_F(PickerTest, LimitPreselectAndColour) {
    Write(4);
    CSpeedLimitDlg picker;
    struct Case {
        // The expected index agrees with (value - 20) / 10 in integer arithmetic, where -1 means
        // none: 70 gives 5, 15 gives -5 / 10 = 0, 0 gives -2 and 130 gives 11, the last two
        // outside 0 to 10.
        int value, selected;
    } cases[] = {{20, 0}, {0, -1}, {120, 10}, {15, 0}, {70, 5}, {130, -1}};
    for (const Case& c : cases) {
        picker.m_nValue = c.value;
        Script({Check([&] {
                    // All eleven frames are looked at, so a mark left over from the previous case
                    // on the reused picker is caught too.
                    for (int i = 0; i < 11; ++i)
                        EXPECT_EQ(picker.Choice(i).GetFrame(), i == c.selected ? 1 : 0) << c.value << " " << i;
                }),
                TapAt(GridChoice(c.selected < 0 ? 2 : c.selected))});
        // A tap on a choice closes the picker with OK. When no choice is marked, choice 2 is
        // tapped just to end the run.
        EXPECT_EQ(picker.DoModal(), platform::kIdOk);
    }
    EXPECT_EQ(picker.ChoiceLabel(0).GetText(), u"不限/未知");
    EXPECT_EQ(picker.ChoiceLabel(3).GetText(), u"50 km");
    EXPECT_EQ(picker.ChoiceLabel(0).m_crText, kPickerDefaultColor);
}

TEST_F(PickerTest, MissingPerRowCountPutsTheChoicesInOneRow) {
    Write(-1);
    CCameraTypeDlg picker;
    // Read without opening the picker: three pitches to the right in the same row.
    EXPECT_EQ(picker.Choice(3).GetRect().left, G::kGridX + 3 * G::kGridPitch);
    EXPECT_EQ(picker.Choice(3).GetRect().top, G::kGridY - 22);
}

TEST_F(PickerTest, PickerClosesWhenItsOwnerIsHidden) {
    Write(4);
    MainWindow owner;
    CSpeedLimitDlg picker;
    // The picker is given no owner, so the window is brought to the foreground before DoModal for
    // the picker to go by.
    platform::SetForegroundWindow(owner.Id());
    picker.m_nValue = 40;
    Script({[&] {
        platform::ShowWindow(owner.Id(), platform::kShowHide);
        return true;
    }});
    EXPECT_EQ(picker.DoModal(), platform::kIdCancel);
    // Closing this way is a cancel, so the value set beforehand is left as it was.
    EXPECT_EQ(picker.m_nValue, 40);
}

}  // namespace
