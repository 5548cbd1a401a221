// The radar overlay on the headless display: level and band, the flashing band name, the
// quiet speed, and a tap that saves the place.
#include "app/radar_overlay_dlg.h"

#include "app/overlay_fixture.h"

namespace {

TEST(RadarOverlayTablesTest, LevelFramesAndBandNames) {
    const std::pair<int, int> levels[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 2}, {5, 0}, {-1, 0}};
    for (auto [level, frame] : levels) EXPECT_EQ(RadarLevelFrame(level), frame) << level;
    const std::pair<int, const char16_t*> bands[] = {{1, u"K频"}, {2, u"X频"}, {3, u"Ka频"}, {4, u"Ku频"},
                                                     {5, u"LS"},  {0, u""},    {6, u""}};
    for (auto [band, text] : bands) EXPECT_EQ(platform::String(RadarOverlayBandText(band)), text) << band;
}

class RadarOverlayTest : public OverlayTest {
protected:
    void Alert(int band, int level) {
        GPS_INFO& g = Gps();
        g.wRadarAlert = 1;
        g.nRadarBand = band;
        g.nRadarLevel = level;
    }
    int Width(const CRadarOverlayDlg& o) {
        platform::Rect c;
        platform::GetClientRect(o.Window(), c);
        return c.Width();
    }
};

TEST_F(RadarOverlayTest, ShowsTheLevelAndFlashesTheBandOnEveryThirdShownTick) {
    CRadarOverlayDlg overlay(*m_core, m_host);
    overlay.Show();
    EXPECT_EQ(Width(overlay), 0);
    Alert(3, 4);
    std::vector<int> bandShown;
    const uint32_t start = CRadarOverlayDlg::ShownTicks();
    for (int i = 0; i < 4; ++i) {
        overlay.OnTimerEvent(1);
        bandShown.push_back(overlay.BandLabel().m_bVisible);
    }
    EXPECT_EQ(Width(overlay), 160);
    EXPECT_EQ(overlay.LevelSprite().GetFrame(), 2);
    EXPECT_EQ(overlay.BandLabel().GetText(), u"Ka频");
    EXPECT_EQ(ScreenPixel(300 + 10, 300 + 10), 0x300020u);  // level picture 2 at its place
    // The counter goes on across a hide: ticks while hidden do not count.
    Gps().wRadarAlert = 0;
    overlay.OnTimerEvent(1);
    EXPECT_EQ(Width(overlay), 0);
    Alert(1, 2);
    for (int i = 0; i < 2; ++i) {
        overlay.OnTimerEvent(1);
        bandShown.push_back(overlay.BandLabel().m_bVisible);
    }
    std::vector<int> expected;
    for (uint32_t t = start + 1; t <= start + 6; ++t) expected.push_back(t % 3 == 0);
    EXPECT_EQ(bandShown, expected);
    EXPECT_EQ(overlay.LevelSprite().GetFrame(), 1);
}

TEST_F(RadarOverlayTest, TheQuietSpeedAndAnUncoveredMainScreenKeepItHidden) {
    CRadarOverlayDlg overlay(*m_core, m_host);
    overlay.Show();
    Alert(2, 1);
    Gps().wFixStatus = 3;
    Gps().wSpeed = 30;
    Gps().settings.wQuietSpeed = 40;  // prompts held back below 40 km/h
    overlay.OnTimerEvent(1);
    EXPECT_EQ(Width(overlay), 0);
    Gps().wSpeed = 45;
    overlay.OnTimerEvent(1);
    EXPECT_EQ(Width(overlay), 160);
    EXPECT_FALSE(platform::IsWindowVisible(m_main));
    m_host.covered = 0;
    overlay.OnTimerEvent(1);
    EXPECT_EQ(Width(overlay), 0);
    EXPECT_TRUE(platform::IsWindowVisible(m_main));
}

TEST_F(RadarOverlayTest, ATapSavesThePlaceUnchangedAndADragMovesIt) {
    CRadarOverlayDlg overlay(*m_core, m_host);
    overlay.Show();
    Alert(1, 1);
    overlay.OnTimerEvent(1);
    ForgetSettings();
    m_display.Tap(320, 320);
    platform::PumpMessages();
    EXPECT_EQ(m_core->m_ptRadarOverlay.x, 300);
    EXPECT_EQ(m_core->m_ptRadarOverlay.y, 300);
    EXPECT_TRUE(SavedPointIs(279, {300, 300}));

    m_display.Press(320, 320);
    m_display.Move(330, 320);
    m_display.Release(300, 290);
    m_display.Move(310, 290);  // after the release: removed with the drag
    platform::PumpMessages();
    // The points were queued before the window moved: the release is 20 px left of and
    // 30 px above the press in the window's first place.
    EXPECT_EQ(m_core->m_ptRadarOverlay.x, 290);
    EXPECT_EQ(m_core->m_ptRadarOverlay.y, 270);
    EXPECT_EQ(RectOf(overlay.Window()).left, 290);
    EXPECT_TRUE(SavedPointIs(279, {290, 270}));
}

}  // namespace
