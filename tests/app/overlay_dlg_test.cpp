// The warning overlay on the headless display: what it shows for each kind of warning,
// when it shows, the main window and the program in front, the drag and the saved place.
#include "app/overlay_dlg.h"

#include <chrono>
#include <thread>

#include "app/overlay_fixture.h"

namespace {

// Each overlay test writes warning fields into the core's GPS record, calls Refresh(1) by hand and
// reads the result back from the window rectangle, the sprites, the label or the display's pixels.
// The picture rule is checked first on its own, with no window. The overlay tests share the
// fixture's core, host and headless display, and call BringToFront before using the window or
// refreshing. Mouse input is followed by PumpMessages before its effect is checked.
TEST(OverlayPictureTest, PictureRuleForPointTypesLimitsAndSections) {
    struct Case {
        unsigned type, limit, section;
        // True when frame counts among the limit pictures, false when it counts among the type
        // pictures. A point's own limit gives limit / 10 - 2 in these rows (30 gives 1, 60 gives
        // 4), while section code 101 halves to 50 and gives 5. Code 121 halves to 60, outside
        // 46..55, so the family picture is used.
        bool limitSprite;
        int frame;
    } cases[] = {
        {12, 20, 0, false, 2},   // a fixed camera at 20: the family picture
        {12, 30, 0, true, 1},    {15, 60, 0, true, 4},
        {30, 130, 0, true, 11},  // the sprite wraps 11 to its frame 0
        {5, 60, 0, false, 1},    {131, 0, 101, true, 5},  // a section point: half the section code
        {131, 0, 121, false, 4}, {45, 20, 0, false, 4},   {81, 0, 0, false, 5},
        {128, 0, 0, false, 20},  {85, 0, 0, false, 4},    // not a road-feature code: its family
        {0, 0, 0, false, 0},     {50, 20, 0, true, 5},    // 46..55 as a type: a section limit
    };
    for (const Case& c : cases) {
        const OverlayPicture p = ChooseOverlayPicture(c.type, c.limit, c.section);
        EXPECT_EQ(p.limit, c.limitSprite) << c.type << "/" << c.limit;
        EXPECT_EQ(p.frame, c.frame) << c.type << "/" << c.limit;
    }
}

class WarnOverlayTest : public OverlayTest {
protected:
    // Sets the record without refreshing. The default speed of 60 is above the 8 km/h from which
    // the overlay shows. The radar alert and the section code keep whatever the test set before.
    void Warn(uint16_t type, uint16_t limit, uint16_t distance, uint16_t speed = 60) {
        GPS_INFO& g = Gps();
        g.wWarnActive = 1;
        g.wWarnType = type;
        g.wWarnLimit = limit;
        g.wWarnDistance = distance;
        g.wSpeed = speed;
    }
    // A hidden overlay keeps its window and shrinks it to nothing, so the client width tells, not
    // the window's visible flag.
    bool Shown(const COverlayDlg& o) {
        platform::Rect c;
        platform::GetClientRect(o.Window(), c);
        return c.Width() != 0;
    }
};

// The fixture's skin places the overlay at {120,40} with a 200 x 80 background, hence 120..320 by
// 40..120. GetShownRect gives that width even while the window itself is still zero-sized.
TEST_F(WarnOverlayTest, StartsZeroSizedAtItsSavedPlaceAndShowsTheWarningThere) {
    COverlayDlg overlay(*m_core, m_host);
    overlay.BringToFront();
    ASSERT_NE(overlay.Window(), 0u);
    EXPECT_TRUE(platform::IsTopmost(overlay.Window()));
    EXPECT_FALSE(Shown(overlay));
    EXPECT_EQ(overlay.GetShownRect().left, 120);
    EXPECT_EQ(overlay.GetShownRect().right, 320);

    Warn(12, 60, 350);
    overlay.Refresh(1);
    EXPECT_EQ(RectOf(overlay.Window()), (platform::Rect{120, 40, 320, 120}));
    EXPECT_EQ(m_core->m_nLastShownLimit, 60u);
    EXPECT_EQ(overlay.DistanceLabel().GetText(), u"350m");
    EXPECT_TRUE(overlay.LimitSprite().m_bVisible);
    EXPECT_FALSE(overlay.TypeSprite().m_bVisible);
    EXPECT_EQ(overlay.LimitSprite().GetFrame(), 4);
    // On screen: the limit picture at the skin's place over the overlay's background.
    EXPECT_EQ(ScreenPixel(120 + 20, 40 + 20), LimitColour(4) & 0xFFFFFF);
    // The picture covers 10..69 both ways inside the overlay, so the point (5, 75) lies outside it
    // and must show the background.
    EXPECT_EQ(ScreenPixel(120 + 5, 40 + 75), kWarnBackground & 0xFFFFFF);

    Warn(83, 0, 90);  // a road feature: its own picture
    overlay.Refresh(1);
    EXPECT_TRUE(overlay.TypeSprite().m_bVisible);
    EXPECT_EQ(overlay.TypeSprite().GetFrame(), 7);
    EXPECT_EQ(ScreenPixel(120 + 20, 40 + 20), TypeColour(7) & 0xFFFFFF);
    EXPECT_EQ(overlay.Refresh(2), 1);  // another timer: nothing
}

// The rows share one overlay, so each refresh also has to leave the state of the row before it.
// The first row shows; the hidden ones each change one condition of it. The last has no active
// warning and shows through its section code alone.
TEST_F(WarnOverlayTest, ShowsOnlyWhileCoveredMovingWarnedAndNoRadarOrPlayer) {
    COverlayDlg overlay(*m_core, m_host);
    overlay.BringToFront();
    struct Case {
        const char* what;
        int covered;
        uint16_t speed, radar, active, section;
        bool player, shown;
    } cases[] = {
        {"warning at 8 km/h", 1, 8, 0, 1, 0, false, true},
        {"at 7 km/h", 1, 7, 0, 1, 0, false, false},
        {"radar alert", 1, 60, 1, 1, 0, false, false},
        {"main screen in sight", 0, 60, 0, 1, 0, false, false},
        {"media player shown", 1, 60, 0, 1, 0, true, false},
        {"nothing due", 1, 60, 0, 0, 0, false, false},
        {"inside a section zone", 1, 60, 0, 0, 101, false, true},
    };
    for (const Case& c : cases) {
        m_host.covered = c.covered;
        GPS_INFO& g = Gps();
        g.wSpeed = c.speed;
        g.wRadarAlert = c.radar;
        g.wWarnActive = c.active;
        g.wWarnType = 12;
        g.wWarnLimit = 60;
        g.wSectionCode = c.section;
        platform::WindowId player = 0;
        // The player's window exists for its own row: added before the refresh, removed after the
        // check, so that it cannot hide the overlay in later rows.
        if (c.player) player = m_display.AddProgramWindow({u"CMMBPlayer", u"", {0, 0, 10, 10}, 1, 0, true});
        overlay.Refresh(1);
        EXPECT_EQ(Shown(overlay), c.shown) << c.what;
        if (player) m_display.RemoveProgramWindow(player);
    }
}

TEST_F(WarnOverlayTest, SectionZoneShowsItsLimitAndOtherSectionsChangeNothing) {
    COverlayDlg overlay(*m_core, m_host);
    overlay.BringToFront();
    Gps().wSpeed = 60;
    Gps().wSectionCode = 101;
    overlay.Refresh(1);
    EXPECT_TRUE(overlay.LimitSprite().m_bVisible);
    EXPECT_EQ(overlay.LimitSprite().GetFrame(), 5);
    EXPECT_EQ(overlay.DistanceLabel().GetText(), u"区间测速");
    Gps().wSectionCode = 91;  // half 45: outside the zone types
    Warn(83, 0, 10);
    // Warn has just set the active flag; clearing it leaves the section code as the sole possible
    // source. Code 91 halves to 45, one below the range, so frame 5 and the text of the previous
    // refresh must stay.
    Gps().wWarnActive = 0;
    overlay.Refresh(1);
    EXPECT_EQ(overlay.LimitSprite().GetFrame(), 5);
    EXPECT_EQ(overlay.DistanceLabel().GetText(), u"区间测速");
}

TEST_F(WarnOverlayTest, HidesTheMainWindowAndBringsTheProgramInFrontBackAfterwards) {
    // The host now looks at the real windows. The navigator is as large as the main window and
    // covers its three test points; once the overlay has hidden the main window, that alone counts
    // as covered.
    m_host.probe = true;
    COverlayDlg overlay(*m_core, m_host);
    overlay.BringToFront();
    const auto navi = m_display.AddProgramWindow({u"Nav", u"Navigator", {0, 0, 800, 480}, 4242, 0, true});
    ASSERT_EQ(platform::GetForegroundWindow(), navi);
    Warn(12, 60, 300);
    overlay.Refresh(1);
    EXPECT_FALSE(platform::IsWindowVisible(m_main));
    EXPECT_EQ(overlay.RememberedForeground(), navi);
    EXPECT_EQ(platform::WindowFromPoint({200, 80}), overlay.Window());  // above the navigator

    // Ending the warning makes the main window visible again, yet the foreground goes to the
    // remembered navigator and not to the main window.
    Gps().wWarnActive = 0;
    overlay.Refresh(1);
    EXPECT_FALSE(Shown(overlay));
    EXPECT_TRUE(platform::IsWindowVisible(m_main));
    EXPECT_EQ(platform::GetForegroundWindow(), navi);
    EXPECT_FALSE(overlay.IsMainHidden());

    // The navigator closes while a warning shows: the main screen comes back at once.
    Warn(12, 60, 300);
    overlay.Refresh(1);
    EXPECT_FALSE(platform::IsWindowVisible(m_main));
    // The warning stays active here, so the loss of the remembered window is what must bring the
    // main screen back in the next refresh.
    m_display.RemoveProgramWindow(navi);
    overlay.Refresh(1);
    EXPECT_TRUE(platform::IsWindowVisible(m_main));
    EXPECT_EQ(platform::GetForegroundWindow(), m_main);
    EXPECT_FALSE(overlay.IsMainHidden());
}

TEST_F(WarnOverlayTest, AProgramRaisedOverTheOverlayIsStoodAboveAgain) {
    COverlayDlg overlay(*m_core, m_host);
    overlay.BringToFront();
    Warn(12, 60, 300);
    overlay.Refresh(1);
    // The window system lost the topmost flag (another program's topmost window took it).
    platform::SetWindowPos(overlay.Window(), platform::kInsertNoTopmost, 0, 0, 0, 0,
                           platform::kSwpNoMove | platform::kSwpNoSize | platform::kSwpNoActivate);
    // The new window lands above the overlay, which is no longer topmost. The check that follows
    // proves it is really covered; without it the last check could pass with nothing to repair.
    const auto navi = m_display.AddProgramWindow({u"Nav", u"Navigator", {0, 0, 800, 480}, 4242, 0, true});
    EXPECT_EQ(platform::WindowFromPoint({200, 80}), navi);
    overlay.Refresh(1);
    EXPECT_EQ(platform::WindowFromPoint({200, 80}), overlay.Window());
}

TEST_F(WarnOverlayTest, DragMovesFromEightPixelsAndSavesThePlace) {
    COverlayDlg overlay(*m_core, m_host);
    overlay.BringToFront();
    Warn(12, 60, 300);
    overlay.Refresh(1);
    // Deletes the settings file, so that its presence later shows that a drag wrote it.
    ForgetSettings();

    // 7 pixels both ways: no move, no save.
    m_display.Press(150, 60);
    m_display.Release(157, 67);
    platform::PumpMessages();
    EXPECT_EQ(RectOf(overlay.Window()).left, 120);
    EXPECT_FALSE(SettingsSaved());

    // 8 pixels across: moved, the place kept and saved.
    m_display.Press(150, 60);
    m_display.Release(158, 60);
    platform::PumpMessages();
    EXPECT_EQ(RectOf(overlay.Window()), (platform::Rect{128, 40, 328, 120}));
    EXPECT_EQ(m_core->m_ptWarnOverlay.x, 128);
    EXPECT_EQ(m_core->m_ptWarnOverlay.y, 40);
    // 271 is the byte offset of the place in the settings file: x, then y, each four bytes with
    // the low byte first.
    EXPECT_TRUE(SavedPointIs(271, {128, 40}));

    // A jump of more than 1000 pixels is not a move.
    ForgetSettings();
    m_display.Press(150, 60);
    m_display.Move(150 + 1001, 60);
    m_display.Release(150 + 1001, 60);
    platform::PumpMessages();
    EXPECT_EQ(RectOf(overlay.Window()).left, 128);
    EXPECT_FALSE(SettingsSaved());

    // Several moves then the release: the window follows, the release's place counts.
    m_display.Press(200, 60);
    m_display.Move(220, 60);
    // The release is 40 pixels from the press both ways, so the top goes from 40 to 80. The
    // distance counts from the press: the move to 220 on the way must not be added a second time.
    m_display.Release(240, 100);
    platform::PumpMessages();
    EXPECT_EQ(RectOf(overlay.Window()).top, 80);
    EXPECT_TRUE(SavedPointIs(271, m_core->m_ptWarnOverlay));
}

TEST_F(WarnOverlayTest, TheDraggedPlaceIsWhereTheOverlayShowsAfterARestart) {
    {
        COverlayDlg overlay(*m_core, m_host);
        overlay.BringToFront();
        Warn(12, 60, 300);
        overlay.Refresh(1);
        m_display.Press(150, 60);
        m_display.Release(250, 160);
        platform::PumpMessages();
    }
    // Reset before the new core is made: a plain assignment would construct the second core while
    // the first still lived. The overlay, which was built on the old core, has already gone with
    // its block. The new core has its own GPS record, so the warning is set again below.
    m_core.reset();
    m_core = std::make_unique<CAppCore>(m_clock);
    EXPECT_EQ(m_core->m_ptWarnOverlay.x, 220);
    EXPECT_EQ(m_core->m_ptWarnOverlay.y, 140);
    COverlayDlg overlay(*m_core, m_host);
    overlay.BringToFront();
    Warn(12, 60, 300);
    overlay.Refresh(1);
    EXPECT_EQ(RectOf(overlay.Window()), (platform::Rect{220, 140, 420, 220}));
}

TEST_F(WarnOverlayTest, TheRefresherPostsWhileTheWindowLivesAndIsJoinedWithIt) {
    // Atomic because the refresher counts from its own thread, and outside the block because the
    // observer refers to it as long as the window can be posted to.
    std::atomic<int> posts{0};
    {
        COverlayDlg overlay(*m_core, m_host);
        overlay.BringToFront();
        platform::SetPostObserver(overlay.Window(), [&](uint32_t m, uintptr_t, intptr_t) {
            if (m == UM_OVERLAY_REFRESH) ++posts;
            return false;
        });
        // Waits in real time, up to 400 x 10 ms = 4 s, and stops early at the second post.
        for (int i = 0; i < 400 && posts < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_GE(posts.load(), 2);
        // Queued refreshes run the refresh through the pre-translate walk.
        Warn(12, 60, 300);
        // No Refresh call here: the posts already queued must bring the overlay up by themselves.
        platform::PumpMessages();
        EXPECT_TRUE(Shown(overlay));
        platform::DestroyWindow(overlay.Window());
        // Read after DestroyWindow returns, so posts made while it was running do not count. A
        // thread still alive would raise the number during the sleep.
        const int at = posts.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        EXPECT_EQ(posts.load(), at);
    }
}

}  // namespace
