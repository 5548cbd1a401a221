// The speed float window: made only when always_show_overlay asks for it, the speed it
// tells the outside overlay window, and its drag kept on the screen.
#include "app/speed_float_dlg.h"

#include "app/overlay_fixture.h"
#include "core/settings_text.h"
#include "core/stored_names.h"

namespace {

struct HeadlessDisplayMessage {
    uint32_t message;
    uintptr_t wParam;
    bool operator==(const HeadlessDisplayMessage&) const = default;
};

class SpeedFloatTest : public OverlayTest {
protected:
    // LoadSettingsText keeps its result outside this object, so the text is loaded again once the
    // base fixture is set up.
    void SetUp() override {
        OverlayTest::SetUp();
        LoadSettingsText(1);
    }
    void TearDown() override {
        OverlayTest::TearDown();
        LoadSettingsText(1);
    }
    // Call it before Create, which decides by the loaded text whether a window is made.
    void Settings(const std::string& text) {
        m_dev.WriteFile("vkr/" + platform::Utf16ToUtf8(DecodeHiddenString(kNameSettingsText)), text);
        LoadSettingsText(1);
    }
    // Copies the display's list without emptying it, so messages of earlier ticks stay in; the
    // last check of the overlay test therefore looks at back() alone.
    std::vector<HeadlessDisplayMessage> Posted() {
        std::vector<HeadlessDisplayMessage> out;
        for (auto& m : m_display.ForeignMessages()) out.push_back({m.message, m.wParam});
        return out;
    }
};

TEST_F(SpeedFloatTest, NoWindowUnlessTheSettingIsANonZeroNumber) {
    for (const char* text : {"", "always_show_overlay=0\r\n", "always_show_overlay=yes\r\n"}) {
        Settings(text);
        CSpeedFloatDlg speed(*m_core, m_host);
        EXPECT_FALSE(speed.Create(m_main)) << text;
        EXPECT_EQ(speed.Window(), 0u);
    }
}

TEST_F(SpeedFloatTest, TellsTheOverlayTheSpeedWhileCoveredOrAlwaysElseAsksItToHide) {
    // With 2 the speed goes out only while the main screen is covered; with 1, further down, it
    // goes out uncovered too.
    Settings("always_show_overlay=2\r\n");
    CSpeedFloatDlg speed(*m_core, m_host);
    ASSERT_TRUE(speed.Create(m_main));
    EXPECT_FALSE(platform::IsWindowVisible(speed.Window()));
    EXPECT_EQ(speed.m_ptPos.x, 600);
    Gps().wFixStatus = 5;
    Gps().wSpeed = 72;
    speed.OnTimerEvent(1);  // no outside overlay: nothing
    // Added after the first tick, so four ticks give three messages: 3034 with 72 while covered,
    // 3035 once uncovered, and 3034 with 0 at fix status 2, although wSpeed is still 72.
    const auto overlay = m_display.AddProgramWindow({u"OverlayWnd", u"Quintar_Overlay", {0, 0, 1, 1}, 77, 0, false});
    speed.OnTimerEvent(1);
    m_host.covered = 0;
    speed.OnTimerEvent(1);
    m_host.covered = 1;
    Gps().wFixStatus = 2;
    speed.OnTimerEvent(1);
    EXPECT_EQ(Posted(), (std::vector<HeadlessDisplayMessage>{{3034, 72}, {3035, 0}, {3034, 0}}));
    EXPECT_EQ(m_display.ForeignMessages()[0].window, overlay);

    Settings("always_show_overlay=1\r\n");
    CSpeedFloatDlg always(*m_core, m_host);
    ASSERT_TRUE(always.Create(m_main));
    m_host.covered = 0;
    Gps().wFixStatus = 3;
    always.OnTimerEvent(1);
    EXPECT_EQ(Posted().back(), (HeadlessDisplayMessage{3034, 72}));
}

TEST_F(SpeedFloatTest, DragFollowsThePointerBeyondTenPixelsAndStaysOnTheScreen) {
    Settings("always_show_overlay=1\r\n");
    CSpeedFloatDlg speed(*m_core, m_host);
    ASSERT_TRUE(speed.Create(m_main));
    const platform::WindowId w = speed.Window();
    platform::MoveWindow(w, 100, 100, 100, 50, false);
    // Client points are worked out from the window's present place, because each move shifts it
    // under the pointer.
    auto send = [&](uint32_t message, int screenX, int screenY) {
        const platform::Rect r = RectOf(w);
        platform::Message m{w, message, 0, platform::MakePointParam(screenX - r.left, screenY - r.top), 0, {}};
        speed.PreTranslateMessage(m);
    };
    send(platform::kMsgLButtonDown, 110, 110);
    send(platform::kMsgMouseMove, 120, 120);  // 10 px: still in place
    EXPECT_EQ(RectOf(w).left, 100);
    // The whole 11 px count once the slop is passed: 100 + (121 - 110) = 111.
    send(platform::kMsgMouseMove, 121, 110);  // 11 px
    EXPECT_EQ(RectOf(w).left, 111);
    send(platform::kMsgMouseMove, -20, 110);  // far left: at the edge
    EXPECT_EQ(RectOf(w).left, 0);
    send(platform::kMsgMouseMove, 2000, 2000);
    EXPECT_EQ(RectOf(w), (platform::Rect{700, 430, 800, 480}));
    // The window follows the travel since the last point: 700 + (1995 - 2000) = 695. Keeping the
    // pointer's first offset of 10 in the window would give 1985, held at 700.
    send(platform::kMsgLButtonUp, 1995, 2000);  // the release moves without the slop
    EXPECT_EQ(RectOf(w).left, 695);
    send(platform::kMsgMouseMove, 100, 100);  // no longer dragging
    EXPECT_EQ(RectOf(w).left, 695);
    EXPECT_EQ(m_core->m_ptSpeedFloat.x, 600);  // the place is not kept
}

}  // namespace
