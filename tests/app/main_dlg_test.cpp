#include "app/main_dlg.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/appcore/app_core.h"
#include "app/main_app.h"
#include "app/main_navi_overlays.h"
#include "app/overlay_dlg.h"
#include "app/radar_overlay_dlg.h"
#include "app/main_rules.h"
#include "app/splash_dlg.h"
#include "core/relaxed.h"
#include "core/settings_text.h"
#include "main_skin.h"
#include "support/skin_fixture.h"
#include "platform/io/ipc.h"
#include "platform/window/window_headless.h"
#include "support/nmea_builder.h"
#include "support/scripted_messages.h"
#include "support/serial_line.h"
#include "support/step_clock.h"
#include "warning/user_point.h"

namespace {

using namespace main_skin;

int Count(const std::vector<ShownMessage>& shown, const char16_t* text) {
    int n = 0;
    for (const ShownMessage& m : shown) n += m.text == text;
    return n;
}

// A sub-screen standing in for a real one: records how it was run.
class FakeScreen : public IPointCaptureScreen {
public:
    explicit FakeScreen(std::function<void()> onRun = {}) : m_onRun(std::move(onRun)) {}
    bool Create(CMainDlg& main) override {
        ++creates;
        m_main = &main;
        return canCreate;
    }
    intptr_t Run() override {
        ++runs;
        subScreenFlagDuringRun = m_main->m_bSubScreenOpen;
        coveredDuringRun = m_main->IsCovered();
        if (m_onRun) m_onRun();
        return platform::kIdOk;
    }
    void SetMode(int m) override { mode = m; }
    USER_POINT& Point() override { return point; }

    bool canCreate = true;
    int creates = 0, runs = 0, mode = -1;
    int subScreenFlagDuringRun = -1, coveredDuringRun = -1;
    USER_POINT point{};

private:
    std::function<void()> m_onRun;
    CMainDlg* m_main = nullptr;
};

class FakeOverlays : public IMainOverlays {
public:
    explicit FakeOverlays(std::vector<std::string>& log) : m_log(log) {}
    void BringWarnOverlayToFront() override { m_log.push_back("warn overlay"); }
    void ShowRadarOverlay() override { m_log.push_back("radar overlay"); }
    void Close() override { m_log.push_back("overlays closed"); }

private:
    std::vector<std::string>& m_log;
};

class MainDlgTest : public ::testing::Test {
protected:
    TempDevice m_dev;
    FreshSkinState m_fresh;
    platform::FakeClock m_screenClock{1000};
    platform::HeadlessDisplay m_display{platform::HeadlessOptions{&m_screenClock}};
    platform::FakeClock m_coreClock{1000};  // the engines' threads move it as they sleep
    StepClock m_stepClock{1000};                      // moves only when a test moves it
    platform::IClock* m_engineClock = &m_coreClock;  // the clock the central object is built with
    std::unique_ptr<CAppCore> m_core;
    std::unique_ptr<CMainDlg> m_dlg;
    std::vector<std::function<bool()>> m_steps;

    void Start(const Options& skin = {}, const std::string& config = {}) {
        Write(m_dev, skin);
        if (!config.empty()) m_dev.WriteFile("vkr/config.ini", config);
        LoadSettingsText(1);  // the cached text is process-wide
        m_core = std::make_unique<CAppCore>(*m_engineClock);
        m_dlg = std::make_unique<CMainDlg>(*m_core, &m_screenClock);
    }

    GPS_INFO& Gps() { return m_core->m_gpsInfo; }
    platform::WindowId Main() { return m_dlg->Window(); }

    uint32_t Pixel(int x, int y) {
        const platform::Surface shot = m_display.Snapshot();
        return shot.Contains(x, y) ? shot.At(x, y) | 0xFF000000u : 0xDEADBEEF;
    }
    void SaveShot(const char* name) { m_display.SaveSnapshot(std::string(VKR_BINARY_DIR) + "/" + name); }

    // Runs the screen modally; each step runs on an idle turn once start-up has finished,
    // until it returns true; then the screen is closed.
    intptr_t Run() {
        m_display.AddIdleAction([this] { return m_dlg->m_bStartupDone.load() != 0; });
        for (auto& step : m_steps) m_display.AddIdleAction(step);
        m_display.AddIdleAction([this] {
            if (platform::IsWindow(Main())) platform::PostMessage(Main(), platform::kMsgClose, 0, 0);
            return true;
        });
        return m_dlg->DoModal();
    }
    void Step(std::function<bool()> step) { m_steps.push_back(std::move(step)); }
    void Once(std::function<void()> step) {
        m_steps.push_back([step] {
            step();
            return true;
        });
    }
    // A fix of 14 June 2013 at hour:minute:09 local.
    void Fix(uint16_t sats, uint16_t speed, uint16_t course, int hour = 8, int minute = 5) {
        GPS_INFO& g = Gps();
        StoreRelaxed(g.wFixStatus, sats);
        StoreRelaxed(g.wSpeed, speed);
        StoreRelaxed(g.wCourse, course);
        StoreRelaxed(g.wYear, 13);
        StoreRelaxed(g.wMonth, 6);
        StoreRelaxed(g.wDay, 14);
        StoreRelaxed(g.wHour, hour);
        StoreRelaxed(g.wMinute, minute);
        StoreRelaxed(g.wSecond, 9);
        StoreRelaxed(g.nLatitude, 3114567);
        StoreRelaxed(g.nLongitude, 12148000);
        platform::PostMessage(Main(), WM_GPS_FIX, 0, 0);
    }
};

TEST_F(MainDlgTest, StartUpRunsInOrderAndShowsTheFirstLayout) {
    std::vector<std::string> log;
    Start({}, "speedlimit=120\nloadnavi_style=2\noverlay_pos=(100,200)\n");
    m_dlg->SubScreens().overlays = std::make_unique<FakeOverlays>(log);
    auto settings = std::make_unique<FakeScreen>();
    FakeScreen* settingsScreen = settings.get();
    m_dlg->SubScreens().settings = std::move(settings);
    Once([&] {
        // The settings thread had finished before the overlays came up.
        EXPECT_EQ(m_core->m_nMaxSpeedAlarm, 120u);
        EXPECT_EQ(m_dlg->m_nLoadNaviStyle, 2);
        EXPECT_EQ(m_core->m_ptWarnOverlay.x, 100);
        EXPECT_EQ(m_core->m_ptRadarOverlay.y, 200);
        EXPECT_EQ(platform::GetWindowText(Main()), u"Quintar_MainWnd");
        EXPECT_EQ(m_dlg->m_pSplash, nullptr);  // shown and gone
        EXPECT_EQ(settingsScreen->creates, 1);  // built in the set-up
        EXPECT_EQ(m_dlg->m_nDirectionFrames, 72);
        EXPECT_EQ(g_nLyricsLayout.load(), 0);
        // Background, the centred zero, the no-signal picture (no receiver), direction 0.
        EXPECT_EQ(Pixel(5, 200), kBackground);
        EXPECT_EQ(Pixel(350, kDigitY + 30), Digit(0));
        EXPECT_EQ(Pixel(300, kDigitY + 30), kBackground);
        EXPECT_EQ(Pixel(kSatX + 24, kSatY + 24), kNoSignal);
        EXPECT_EQ(Pixel(kDirX + 20, kDirY + 20), Direction(0));
        EXPECT_EQ(Pixel(kIconX + 50, kIconY + 50), kBackground);  // no warning
        EXPECT_EQ(Pixel(MusicX(1) + 24, kMusicY + 24), kButton);   // play shown, stop hidden
        EXPECT_FALSE(m_dlg->m_btnStop.m_bVisible);
    });
    // Timer 5 a second later sets the version.
    Step([&] { return m_dlg->m_lblVersion.GetText() == u"版本:P59."; });
    EXPECT_EQ(Run(), platform::kIdOk);
    // The overlays went with the window.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], "warn overlay");
    EXPECT_EQ(log[1], "radar overlay");
    EXPECT_EQ(log[2], "overlays closed");
    m_dlg.reset();
    EXPECT_EQ(m_display.DeadlockTrips(), 0);
}

TEST_F(MainDlgTest, AFixStreamDrawsSpeedCourseAndTheWarning) {
    Start();
    Once([&] {
        Fix(8, 65, 90);
        GPS_INFO& g = Gps();
        StoreRelaxed(g.wWarnActive, 1);
        StoreRelaxed(g.wWarnType, 15);
        StoreRelaxed(g.wWarnLimit, 60);
        StoreRelaxed(g.wWarnDistance, 300);
        StoreRelaxed(g.trip.dwDistance, 1700);
    });
    Once([&] {
        SaveShot("main_warning.png");
        // 65 centred: the six at 310, the five at 350.
        EXPECT_EQ(Pixel(330, kDigitY + 30), Digit(6));
        EXPECT_EQ(Pixel(370, kDigitY + 30), Digit(5));
        EXPECT_EQ(Pixel(kDirX + 20, kDirY + 20), Direction(18));
        // A speed camera with a limit shows the limit picture (60 km/h is frame 4).
        EXPECT_EQ(Pixel(kIconX + 50, kIconY + 50), Limit(4));
        EXPECT_EQ(m_dlg->m_lblDistance.GetText(), u"300m");
        EXPECT_TRUE(m_dlg->m_lblDistance.m_bVisible);
        EXPECT_EQ(m_dlg->m_lblTime.GetText(), u"08:05");
        EXPECT_EQ(m_dlg->m_lblDate.GetText(), u"2013年06月14日 ");
        EXPECT_EQ(m_dlg->m_lblWeekday.GetText(), u"星期五");
        EXPECT_EQ(m_dlg->m_lblLatitude.GetText(), u" 31°08′44″");
        EXPECT_EQ(m_dlg->m_lblDistanceDriven.GetText(), u"   2 km");
        EXPECT_TRUE(m_dlg->m_btnRevisePoint.m_bVisible);
        EXPECT_TRUE(m_dlg->m_btnNewPoint.m_bVisible);  // moved and fixed
        // A road feature next: the type picture.
        StoreRelaxed(Gps().wWarnType, 81);
        StoreRelaxed(Gps().wWarnLimit, 0);
        Fix(8, 120, 355);
    });
    Once([&] {
        EXPECT_EQ(Pixel(kIconX + 50, kIconY + 50), Type(5));
        EXPECT_EQ(Pixel(290 + 20, kDigitY + 30), Digit(1));
        EXPECT_EQ(Pixel(370 + 20, kDigitY + 30), Digit(0));
        EXPECT_EQ(Pixel(kDirX + 20, kDirY + 20), Direction(71));
        // A radar alert takes the place of the warning pictures.
        GPS_INFO& g = Gps();
        StoreRelaxed(g.settings.wRadarMode, 1);
        StoreRelaxed(g.wRadarOnline, 1);
        StoreRelaxed(g.wRadarAlert, 1);
        StoreRelaxed(g.nRadarBand, 2);
        // The radar picture comes up on the pass that shows its first frame again.
        for (int i = 0; i < 3; ++i) Fix(8, 120, 355);
    });
    Once([&] {
        const uint32_t icon = Pixel(kIconX + 50, kIconY + 50);
        EXPECT_TRUE(icon == Radar(0) || icon == Radar(1) || icon == Radar(2)) << std::hex << icon;
        EXPECT_FALSE(m_dlg->m_spriteLimit.m_bVisible);
        EXPECT_FALSE(m_dlg->m_spriteType.m_bVisible);
        EXPECT_FALSE(m_dlg->m_lblDistance.m_bVisible);
        // The fix is lost: one zero, no coordinates, no clock.
        StoreRelaxed(Gps().wRadarAlert, 0);
        StoreRelaxed(Gps().wWarnActive, 0);
        StoreRelaxed(Gps().wMonth, 0);
        StoreRelaxed(Gps().wFixStatus, 1);
        platform::PostMessage(Main(), WM_GPS_FIX, 0, 0);
    });
    Once([&] {
        EXPECT_EQ(Pixel(350, kDigitY + 30), Digit(0));
        EXPECT_FALSE(m_dlg->m_lblLatitude.m_bVisible);
        EXPECT_EQ(m_dlg->m_lblTime.GetText(), u"");  // month 0: no calendar time
        EXPECT_EQ(Pixel(kIconX + 50, kIconY + 50), kBackground);
    });
    Run();
}

TEST_F(MainDlgTest, ASectionZoneEndsTenMinutesAfterItsStartWhateverTheClocksSay) {
    // The device clock is far from the fix's local time, and inside the zone come fixes
    // without satellites (a tunnel), whose time fields follow the device clock: the zone's
    // ten minutes run on the engines' tick alone.
    StepClock& engines = m_stepClock;
    m_engineClock = &engines;
    Start();
    m_screenClock.SetNow(platform::LocalTime{2013, 6, 14, 3, 0, 0});
    auto zoneShown = [&] {
        return m_dlg->m_spriteLimit.m_bVisible && Pixel(kIconX + 50, kIconY + 50) == Limit(5) &&
               m_dlg->m_lblDistance.m_bVisible && m_dlg->m_lblDistance.GetText() == u"区间测速";
    };
    uint32_t start = 0;
    // A fix in the tunnel, `msAfterStart` into the zone, stamped with the device clock.
    auto tunnelFix = [&](uint32_t msAfterStart) {
        engines.Advance(start + msAfterStart - engines.Tick());
        Fix(0, 0, 0, 3, static_cast<int>(msAfterStart / 60000));
    };
    Once([&] {
        // A 70 km/h zone entered at 16:02 by the fix's time.
        start = engines.Tick();
        StoreRelaxed(Gps().wSectionCode, 2 * 50 + 1);
        StoreRelaxed(Gps().wSectionHour, 16);
        StoreRelaxed(Gps().wSectionMinute, 2);
        StoreRelaxed(Gps().dwSectionTick, start);
        Fix(8, 80, 0, 16, 2);
    });
    Once([&] {
        EXPECT_TRUE(zoneShown());
        tunnelFix(60000);
    });
    Once([&] {
        EXPECT_TRUE(zoneShown());
        tunnelFix(kSectionZoneMs - 1000);
    });
    Once([&] {
        EXPECT_TRUE(zoneShown());
        EXPECT_EQ(LoadRelaxed(Gps().wSectionCode), 101);
        tunnelFix(kSectionZoneMs);
    });
    Once([&] {
        EXPECT_EQ(LoadRelaxed(Gps().wSectionCode), 0);
        EXPECT_FALSE(m_dlg->m_spriteLimit.m_bVisible);
        EXPECT_FALSE(m_dlg->m_lblDistance.m_bVisible);
        EXPECT_EQ(Pixel(kIconX + 50, kIconY + 50), kBackground);
    });
    Run();
}

TEST_F(MainDlgTest, ASkinWithoutACourseCountLeavesTheCoursePictureAlone) {
    RecordedFatalExits exits;
    ScriptedMessages messages;
    Start({.directionCount = -1});
    Once([&] { Fix(8, 50, 200); });
    Once([&] { EXPECT_EQ(Pixel(kDirX + 20, kDirY + 20), Direction(0)); });
    Run();
    EXPECT_EQ(m_dlg->m_nDirectionFrames, 0);
}

TEST_F(MainDlgTest, KeysSwipesAndTheMuteArea) {
    Start();
    uint32_t volume = 0;
    Once([&] {
        volume = m_core->GetVolume();
        m_display.Key(platform::kVkLeft);
    });
    Once([&] {
        EXPECT_EQ(m_core->m_nVolume, StepVolume(volume, 1.0, false).word);
        // A swipe to the right: its picture where the stroke began, one step up.
        volume = m_core->GetVolume();
        m_display.Press(300, 200);
        m_display.Release(470, 200);
    });
    Once([&] {
        EXPECT_EQ(Pixel(300 + 60, 200), kSwipe);
        EXPECT_TRUE(m_dlg->m_spriteSwipeRight.m_bVisible);
        EXPECT_EQ(m_core->m_nVolume, StepVolume(volume, 1.0, true).word);
    });
    Step([&] { return !m_dlg->m_spriteSwipeRight.m_bVisible; });  // timer 9
    Once([&] {
        EXPECT_EQ(Pixel(300 + 60, 200), kBackground);
        m_display.Tap(kMuteX + 10, kMuteY + 10);
    });
    Once([&] {
        EXPECT_EQ(LoadRelaxed(Gps().settings.wMute), 1);
        EXPECT_EQ(Pixel(kMuteX + 24, kMuteY + 24), kMuteOn);
        m_display.Tap(kMuteX + 10, kMuteY + 10);
    });
    Once([&] {
        EXPECT_EQ(LoadRelaxed(Gps().settings.wMute), 0);
        EXPECT_EQ(Pixel(kMuteX + 24, kMuteY + 24), kMuteOff);
        // A stroke of exactly a fifth is a tap.
        m_display.Press(300, 200);
        m_display.Release(460, 200);
    });
    Once([&] { EXPECT_FALSE(m_dlg->m_spriteSwipeRight.m_bVisible); });
    Run();
}

TEST_F(MainDlgTest, TouchLockAboveTwentyKilometresAnHour) {
    Start({}, "auto_lock=1\n");
    Once([&] {
        StoreRelaxed(Gps().wSpeed, 21);
        m_display.Tap(kMuteX + 10, kMuteY + 10);
    });
    Once([&] {
        EXPECT_EQ(LoadRelaxed(Gps().settings.wMute), 0);
        StoreRelaxed(Gps().wSpeed, 20);
        m_display.Tap(kMuteX + 10, kMuteY + 10);
    });
    Once([&] { EXPECT_EQ(LoadRelaxed(Gps().settings.wMute), 1); });
    Run();
}

TEST_F(MainDlgTest, ButtonsOpenTheirScreensUnderTheSubScreenGuard) {
    ScriptedMessages messages;
    Start();
    auto trips = std::make_unique<FakeScreen>();
    FakeScreen* tripScreen = trips.get();
    m_dlg->SubScreens().tripRecords = std::move(trips);
    FakeScreen* captureScreen = nullptr;
    auto capture = std::make_unique<FakeScreen>([&] { captureScreen->point.wCategory = 0; });  // the driver's choice
    captureScreen = capture.get();
    m_dlg->SubScreens().pointCapture = std::move(capture);
    auto settings = std::make_unique<FakeScreen>();
    settings->canCreate = false;
    m_dlg->SubScreens().settings = std::move(settings);

    Once([&] { m_display.Tap(ButtonX(2) + 50, kButtonY + 30); });  // trip records
    Once([&] {
        EXPECT_EQ(tripScreen->runs, 1);
        EXPECT_EQ(tripScreen->subScreenFlagDuringRun, 1);
        EXPECT_EQ(tripScreen->coveredDuringRun, 0);
        EXPECT_EQ(m_dlg->m_bSubScreenOpen.load(), 0);
        m_display.Tap(ButtonX(3) + 50, kButtonY + 30);  // settings, which cannot be made
    });
    Once([&] {
        EXPECT_EQ(Count(messages.Take(), u"内存不够，请关闭其它其它程序再试！"), 1);
        EXPECT_EQ(m_dlg->m_bSettingsChanged, 1);
        // A new point needs a fix and movement.
        Fix(8, 5, 0);
        m_dlg->NewCoordinate();
        EXPECT_EQ(captureScreen->runs, 0);
        Fix(8, 6, 0);
        m_dlg->NewCoordinate();
        EXPECT_EQ(captureScreen->runs, 1);
        EXPECT_EQ(captureScreen->mode, 1);
        EXPECT_EQ(platform::String(captureScreen->point.szCaptureTime), u"2013-06-14 08:05:09");
        EXPECT_EQ(captureScreen->point.wLimit, 20);
        // What the screen saved with becomes the next point's defaults.
        EXPECT_EQ(m_dlg->m_wLastCategory, 0);
        // Without a followed point the revise screen does not open.
        m_dlg->ReviseCoordinate();
        EXPECT_EQ(captureScreen->runs, 1);
        EXPECT_EQ(platform::String(captureScreen->point.szCaptureTime), u"2013-6-14 8:5:9");
    });
    Run();
}

TEST_F(MainDlgTest, ButtonsThatOpenAScreenAnswerAgainAfterItCloses) {
    Start();
    auto settings = std::make_unique<FakeScreen>();
    FakeScreen* settingsScreen = settings.get();
    m_dlg->SubScreens().settings = std::move(settings);
    auto trips = std::make_unique<FakeScreen>();
    FakeScreen* tripScreen = trips.get();
    m_dlg->SubScreens().tripRecords = std::move(trips);
    // Settings, trip records, settings again, trip records again.
    for (int button : {3, 2, 3, 2}) Once([this, button] { m_display.Tap(ButtonX(button) + 50, kButtonY + 30); });
    Once([&] {
        EXPECT_EQ(settingsScreen->runs, 2);
        EXPECT_EQ(tripScreen->runs, 2);
    });
    Run();
}

TEST_F(MainDlgTest, TheRealSubScreensAreMadeForTheMainScreen) {
    Start();
    MainSubScreens& screens = m_dlg->SubScreens();
    ASSERT_TRUE(screens.settings && screens.tripRecords && screens.pointCapture && screens.makeOilStat);
    std::unique_ptr<IMainSubScreen> oil = screens.makeOilStat();
    ASSERT_TRUE(oil);
    EXPECT_TRUE(oil->Create(*m_dlg));
    // What the main screen writes before the point screen is made is what it opens with.
    screens.pointCapture->SetMode(0);
    screens.pointCapture->Point().wLimit = 70;
    ASSERT_TRUE(screens.pointCapture->Create(*m_dlg));
    EXPECT_EQ(screens.pointCapture->Point().wLimit, 70);

    EXPECT_TRUE(screens.settings->Create(*m_dlg));
    EXPECT_TRUE(screens.tripRecords->Create(*m_dlg));
}

TEST_F(MainDlgTest, ExitButtonRefusedWhileAWatchedNavigationProgramRuns) {
    ScriptedMessages messages;
    Start();
    Once([&] {
        m_dlg->NaviWatch()->process[1] = 4242;
        m_display.Tap(ButtonX(6) + 50, kButtonY + 30);
    });
    Once([&] {
        EXPECT_TRUE(platform::IsWindowVisible(Main()));
        EXPECT_EQ(Count(messages.Take(), u"请先退出正在运行的导航地图，再退出VKR！"), 1);
        m_dlg->NaviWatch()->process[1] = 0;
        m_display.Tap(ButtonX(6) + 50, kButtonY + 30);
    });
    // The exit button ends the screen itself; the close step that follows finds no window.
    EXPECT_EQ(Run(), platform::kIdOk);
    EXPECT_TRUE(m_dev.ReadFile("vkr/prevset.dat").size() > 0);
}

// The main screen's own overlays and launcher: the windows made at start-up and gone with
// the screen, and the navigation buttons starting real programs (shell scripts of the
// test's own under the device tree).
class MainNaviOverlayTest : public MainDlgTest {
protected:
    // A program that logs its process id to <root>/starts.log and then sleeps.
    void Program(const std::string& relative, const std::string& seconds) {
        m_dev.WriteFile(relative, "#!/bin/sh\necho $$ >> '" + m_dev.Root() + "/starts.log'\nexec sleep " + seconds + "\n");
        chmod((m_dev.Root() + "/" + relative).c_str(), 0755);
    }
    void Register(const platform::String& path) {
        auto* entry = new NAVI_ENTRY{};
        std::copy(path.begin(), path.end(), entry->szExePath);
        m_core->m_arrNaviEntries.push_back(entry);  // the central object frees its entries
    }
    std::vector<int> Starts() {
        std::vector<int> pids;
        const std::string log = m_dev.ReadFile("starts.log");
        for (size_t at = 0; at < log.size();) {
            const size_t end = log.find('\n', at);
            if (end == std::string::npos) break;
            pids.push_back(std::stoi(log.substr(at, end - at)));
            at = end + 1;
        }
        return pids;
    }
    // A step that waits (in real time, at most a few seconds) until `done`.
    void WaitStep(std::function<bool()> done) {
        auto deadline = std::make_shared<std::chrono::steady_clock::time_point>();
        Step([done, deadline] {
            if (*deadline == std::chrono::steady_clock::time_point{})
                *deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return std::chrono::steady_clock::now() > *deadline;
        });
    }
    CMainOverlays* Overlays() { return dynamic_cast<CMainOverlays*>(m_dlg->SubScreens().overlays.get()); }
    static int ClientWidth(platform::WindowId w) {
        platform::Rect c;
        platform::GetClientRect(w, c);
        return c.Width();
    }
    void TapNavi(int entry) { m_display.Tap(ButtonX(4 + entry) + 50, kButtonY + 30); }
    void TapExit() { m_display.Tap(ButtonX(6) + 50, kButtonY + 30); }
};

TEST_F(MainNaviOverlayTest, TheOverlaysAreMadeAtStartUpAtTheSavedPlacesRefreshAndGoWithTheScreen) {
    Start({}, "overlay_pos=(100,200)\n");
    ASSERT_NE(Overlays(), nullptr);
    EXPECT_EQ(Overlays()->WarnOverlay(), nullptr);  // made by the start-up, not before
    platform::WindowId warn = 0, radar = 0;
    Once([&] {
        ASSERT_TRUE(Overlays()->WarnOverlay() && Overlays()->RadarOverlay());
        warn = Overlays()->WarnOverlay()->Window();
        radar = Overlays()->RadarOverlay()->Window();
        EXPECT_TRUE(platform::IsWindow(warn) && platform::IsWindow(radar));
        EXPECT_TRUE(platform::IsTopmost(warn));
        EXPECT_TRUE(platform::IsTopmost(radar));
        // Nothing due: both stay zero-sized, each waiting at the place the settings give.
        EXPECT_EQ(ClientWidth(warn), 0);
        EXPECT_EQ(ClientWidth(radar), 0);
        const RECT w = Overlays()->WarnOverlay()->GetShownRect(), r = Overlays()->RadarOverlay()->GetShownRect();
        EXPECT_EQ(w.left, 100);
        EXPECT_EQ(w.top, 200);
        EXPECT_EQ(w.right - w.left, kWarnOverlayW);
        EXPECT_EQ(r.left, 100);
        EXPECT_EQ(r.top, 200);
        // A warning while the main screen is out of sight: the refresher brings it up.
        GPS_INFO& g = Gps();
        StoreRelaxed(g.wSpeed, uint16_t{60});
        StoreRelaxed(g.wWarnType, uint16_t{12});
        StoreRelaxed(g.wWarnLimit, uint16_t{60});
        StoreRelaxed(g.wWarnDistance, uint16_t{350});
        StoreRelaxed(g.wWarnActive, uint16_t{1});
        platform::PostMessage(Main(), WM_MAIN_HIDE, 0, 0);
    });
    WaitStep([&] { return ClientWidth(warn) != 0; });
    Once([&] {
        EXPECT_EQ(ClientWidth(warn), kWarnOverlayW);
        EXPECT_EQ(ClientWidth(radar), 0);  // no radar alert
        EXPECT_EQ(Pixel(100 + 20, 200 + 20), OverlayLimit(4));
        EXPECT_EQ(Pixel(100 + 5, 200 + 100), kWarnOverlay);
        EXPECT_EQ(Overlays()->WarnOverlay()->DistanceLabel().GetText(), u"350m");
    });
    Run();
    // The screen has gone: so have both overlay windows and the objects behind them.
    EXPECT_FALSE(platform::IsWindow(warn));
    EXPECT_FALSE(platform::IsWindow(radar));
    EXPECT_EQ(Overlays()->WarnOverlay(), nullptr);
    EXPECT_EQ(Overlays()->RadarOverlay(), nullptr);
    EXPECT_EQ(m_dlg->NaviWatch()->mainWindow.load(), 0u);
}

TEST_F(MainNaviOverlayTest, StyleTwoStartsTheProgramWatchesItAndRefusesToExitWhileItRuns) {
    ScriptedMessages messages;
    Start({}, "loadnavi_style=2\n");
    Program("Navi/navi.exe", "30");
    Register(u"\\Navi\\navi.exe");
    Once([&] { TapNavi(0); });
    WaitStep([&] { return Starts().size() == 1 && m_dlg->NaviWatch()->process[0] != 0; });
    Once([&] {
        ASSERT_EQ(Starts().size(), 1u);
        EXPECT_EQ(m_dlg->NaviWatch()->process[0], Starts()[0]);
        EXPECT_EQ(m_dlg->NaviWatch()->process[1], 0);
        EXPECT_EQ(m_dlg->m_nCurNavi, 0);
        TapExit();
    });
    Once([&] {
        // Refused while the program runs: the screen stays.
        EXPECT_TRUE(platform::IsWindow(Main()));
        EXPECT_EQ(Count(messages.Take(), u"请先退出正在运行的导航地图，再退出VKR！"), 1);
        // The program ends (within its first 5 s: nothing is brought back).
        kill(static_cast<pid_t>(Starts()[0]), SIGTERM);
    });
    WaitStep([&] { return m_dlg->NaviWatch()->process[0] == 0; });
    Once([&] {
        EXPECT_EQ(m_dlg->NaviWatch()->process[0], 0);
        TapExit();
    });
    EXPECT_EQ(Run(), platform::kIdOk);  // the exit button ended it
    EXPECT_EQ(Count(messages.Take(), u"请先退出正在运行的导航地图，再退出VKR！"), 0);
}

TEST_F(MainNaviOverlayTest, StyleOneStartsACopyOnEveryPressAndKeepsNothing) {
    ScriptedMessages messages;
    Start();
    Program("Navi/a.exe", "0.2");
    Program("Navi/b.exe", "0.2");
    Register(u"\\Navi\\a.exe");
    Register(u"\\Navi\\b.exe");
    Once([&] { TapNavi(1); });
    WaitStep([&] { return Starts().size() == 1; });
    Once([&] { TapNavi(1); });
    WaitStep([&] { return Starts().size() == 2; });
    Once([&] {
        EXPECT_EQ(Starts().size(), 2u);
        EXPECT_EQ(m_dlg->m_nCurNavi, 1);
        EXPECT_FALSE(m_dlg->NaviWatch()->IsRunning());
        TapExit();
    });
    EXPECT_EQ(Run(), platform::kIdOk);  // nothing watched: the exit goes ahead
    EXPECT_EQ(Count(messages.Take(), u"请先退出正在运行的导航地图，再退出VKR！"), 0);
}

TEST_F(MainDlgTest, MessagesFromOtherProgramsHideAndShowTheScreen) {
    Start();
    Once([&] {
        // What other programs may send through the display once the screen is up; never the
        // fix message, whose parameters are the addresses of the fix's records.
        for (uint32_t m : {platform::kMsgClose, WM_MAIN_ACTIVATE, WM_MAIN_HIDE, WM_MAIN_REDRAW, WM_MAIN_FAVORITE,
                           WM_MAIN_TRACK, WM_MAIN_SUSPEND, WM_MAIN_RESUME, MainShutdownMessage()})
            EXPECT_TRUE(platform::AcceptedFromOtherPrograms(m)) << m;
        for (uint32_t m : {WM_GPS_FIX, WM_MAIN_TICK, 2027u, 3030u, platform::kMsgTimer, platform::kMsgCommand})
            EXPECT_FALSE(platform::AcceptedFromOtherPrograms(m)) << m;
        platform::PostMessage(Main(), WM_MAIN_HIDE, 0, 0);
    });
    Once([&] {
        EXPECT_FALSE(platform::IsWindowVisible(Main()));
        EXPECT_EQ(m_dlg->IsCovered(), 1);
        platform::PostMessage(Main(), WM_MAIN_ACTIVATE, 0, 0);
    });
    Once([&] {
        EXPECT_TRUE(platform::IsWindowVisible(Main()));
        EXPECT_EQ(platform::GetForegroundWindow(), Main());
        platform::PostMessage(Main(), WM_MAIN_SUSPEND, 0, 0);
    });
    Once([&] {
        EXPECT_FALSE(platform::IsWindowVisible(Main()));
        EXPECT_EQ(m_dlg->IsCovered(), 0);  // hidden on request: not covered
        platform::PostMessage(Main(), WM_MAIN_RESUME, 0, 0);
    });
    Once([&] {
        EXPECT_TRUE(platform::IsWindowVisible(Main()));
        EXPECT_EQ(m_dlg->m_bSuspended.load(), 0);
        platform::PostMessage(Main(), WM_MAIN_TRACK, 0, 1);
    });
    Once([&] {
        EXPECT_FALSE(m_dlg->m_btnPlay.m_bVisible);
        EXPECT_TRUE(m_dlg->m_btnStop.m_bVisible);
        EXPECT_EQ(Pixel(MusicX(1) + 24, kMusicY + 24), kButton);  // the stop button, same place
        // Lyrics requested while the skin has no lyrics items: nothing.
        platform::PostMessage(Main(), WM_MAIN_TRACK, 0, 0);
        platform::PostMessage(Main(), WM_MAIN_REDRAW, 1, 0);
    });
    Once([&] {
        EXPECT_EQ(m_dlg->m_pLyricPanel, nullptr);
        EXPECT_EQ(Pixel(350, kDigitY + 30), Digit(0));  // the blinds ended on the frame
        // Enter and Escape do not end the main screen.
        m_display.Key(platform::kVkReturn);
        m_display.Key(platform::kVkEscape);
    });
    Once([&] { EXPECT_TRUE(platform::IsWindow(Main())); });
    Run();
}

TEST_F(MainDlgTest, ASecondCopyAsksTheFirstToComeForward) {
    Start();
    int activations = 0;
    CMainApp::Links links;
    links.clock = &m_screenClock;
    int relaunches = 0, cores = 0;
    links.relaunch = [&] {
        ++relaunches;
        return true;
    };
    links.core = [&]() -> CAppCore& {
        ++cores;
        return *m_core;
    };
    Once([&] {
        platform::SetPostObserver(Main(), [&](uint32_t message, uintptr_t, intptr_t) {
            if (message == WM_MAIN_ACTIVATE) ++activations;
            return false;
        });
        CMainApp second(links);
        const uint32_t before = m_screenClock.Tick();
        second.InitInstance();
        EXPECT_GE(m_screenClock.Tick() - before, 200u);
        EXPECT_EQ(second.LastOutcome(), CMainApp::Outcome::HandedToFirstCopy);
        EXPECT_EQ(activations, 1);
        EXPECT_EQ(relaunches, 0);
        // The first copy hidden behind another program: the program is started again.
        platform::ShowWindow(Main(), platform::kShowHide);
        CMainApp third(links);
        third.InitInstance();
        EXPECT_EQ(third.LastOutcome(), CMainApp::Outcome::Relaunched);
        EXPECT_EQ(relaunches, 1);
        EXPECT_EQ(cores, 0);
    });
    Once([&] {
        EXPECT_TRUE(platform::IsWindowVisible(Main()));  // the 3034s arrived
        platform::SetPostObserver(Main(), {});
    });
    Run();
    EXPECT_EQ(activations, 2);
}

// The main screen with a receiver on its COM1 (named by portconfig.txt), read by the
// program's own GPS input from the main screen's set-up on. The central object runs on the
// wall clock here: on the fake one its engines' threads take it past the line watch's 5 s
// of silence between two epochs the test sends.
class MainDlgReceiverTest : public MainDlgTest {
protected:
    MainDlgReceiverTest() { m_dev.WriteFile("vkr/portconfig.txt", "comport=1\r\nbaundrate=4800\r\n"); }
    ~MainDlgReceiverTest() override {
        m_dlg.reset();
        m_core.reset();  // the port is closed before its line goes
    }
    void Start() {
        Write(m_dev, Options{});
        LoadSettingsText(1);
        m_core = std::make_unique<CAppCore>(platform::SystemClock());
        m_dlg = std::make_unique<CMainDlg>(*m_core, &m_screenClock);
    }

    static std::string Time(int second) { return platform::Utf16ToUtf8(platform::Format(u"0830%02d", second)); }
    // The epoch of 08:30:ss UTC, 15 December 2026: a fix at 50 km/h with 8 satellites, or a
    // receiver's in a tunnel (GGA with fix quality 0 and 3 satellites, GSA without a fix, an
    // RMC that says "V" and has its date alone).
    static std::string Epoch(int second, bool valid) {
        const std::string t = Time(second) + ".00";
        if (!valid)
            return NmeaSentence("GPGGA," + t + ",,,,,0,03,99.9,,,,,,") +
                   NmeaSentence("GPGSA,A,1,,,,,,,,,,,,,99.9,99.9,99.9") +
                   NmeaSentence("GPRMC," + t + ",V,,,,,,,151226,,,N");
        return GgaSentence([&](NmeaGga& g) { g.time = t; }) + NmeaSentence("GPGSA,A,3,03,06,11,19,,,,,,,,,1.8,0.9,1.5") +
               RmcSentence([&](NmeaRmc& r) {
                   r.time = t;
                   r.knots = "27.0";
                   r.course = "90.0";
                   r.date = "151226";
               });
    }
    // A step that sends the epoch of `second` on the line, again every 50 ms, until the
    // program has published its fix (a few seconds at most).
    void SendStep(int second, bool valid) {
        auto deadline = std::make_shared<std::chrono::steady_clock::time_point>();
        auto sent = std::make_shared<std::chrono::steady_clock::time_point>();
        Step([this, second, valid, deadline, sent] {
            const auto now = std::chrono::steady_clock::now();
            if (*deadline == std::chrono::steady_clock::time_point{}) *deadline = now + std::chrono::seconds(10);
            if (Time(second) == m_core->m_gpsManager.m_fix.szTime) return true;
            if (now > *deadline) {
                ADD_FAILURE() << "no fix published for the epoch of second " << second;
                return true;
            }
            if (now - *sent > std::chrono::milliseconds(50)) {
                m_line.Send(Epoch(second, valid));
                *sent = now;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return false;
        });
    }

    TempDevDir m_devDir;
    FakeLine m_line{m_devDir, 1};
};

// Into a tunnel: the receiver still counts 3 satellites but says "V". No fix is shown, no
// point may be captured there, and the time is driving time without a fix.
TEST_F(MainDlgReceiverTest, AReceiverThatSaysVWithThreeSatellitesIsNoFix) {
    Start();
    for (int second = 0; second < 5; ++second) SendStep(second, true);
    int64_t withFix = 0;
    Once([&] {
        EXPECT_TRUE(m_dlg->m_spriteFixed.m_bVisible);
        EXPECT_EQ(m_dlg->m_lblSatellites.GetText(), u"8");
        EXPECT_TRUE(m_dlg->m_btnNewPoint.m_bVisible);  // moved and fixed
        withFix = LoadRelaxed(Gps().trip.nSecondsWithFix);
        EXPECT_EQ(withFix, 4);
    });
    for (int second = 5; second < 10; ++second) SendStep(second, false);
    Once([&] {
        SaveShot("main_tunnel.png");
        ASSERT_NE(m_core->m_gpsManager.m_status.wSatsUsed, 0) << "a lost fix came after the tunnel's";
        EXPECT_FALSE(m_dlg->m_spriteFixed.m_bVisible);
        EXPECT_TRUE(m_dlg->m_spriteLocating.m_bVisible);
        EXPECT_FALSE(m_dlg->m_spriteNoSignal.m_bVisible);
        const uint32_t satellites = Pixel(kSatX + 24, kSatY + 24);
        EXPECT_TRUE(satellites >= Locating(0) && satellites <= Locating(3)) << std::hex << satellites;
        EXPECT_EQ(m_dlg->m_lblSatellites.GetText(), u"");
        EXPECT_FALSE(m_dlg->m_btnNewPoint.m_bVisible);
        EXPECT_EQ(LoadRelaxed(Gps().trip.nSecondsWithFix), withFix);
        EXPECT_EQ(LoadRelaxed(Gps().trip.nSecondsWithoutFix), 5);
    });
    Run();
}

// In full-screen mode the pointer is hidden over the program's windows from the main
// screen's set-up to its end; without the key it stays.
class MainDlgCursorTest : public MainDlgTest, public ::testing::WithParamInterface<bool> {};

TEST_P(MainDlgCursorTest, FullScreenModeHidesThePointerUntilTheScreenEnds) {
    const bool fullScreen = GetParam();
    Start({}, fullScreen ? "fullscreen=1\n" : "autohide=0\n");
    ASSERT_TRUE(platform::IsCursorShown());
    Once([&] { EXPECT_EQ(platform::IsCursorShown(), !fullScreen); });
    EXPECT_EQ(Run(), platform::kIdOk);
    m_dlg.reset();
    EXPECT_TRUE(platform::IsCursorShown());
}

INSTANTIATE_TEST_SUITE_P(Modes, MainDlgCursorTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "FullScreen" : "Windowed";
                         });

TEST(MainAppTest, AHeldLockEndsTheCopyBeforeTheCentralObject) {
    TempDevice dev;
    platform::FakeClock clock{1000};
    platform::HeadlessDisplay display{platform::HeadlessOptions{&clock}};
    const std::string name = "main_app_test_lock";
    platform::ipc::InstanceLock held;
    ASSERT_TRUE(held.Acquire(name));
    int cores = 0;
    CMainApp::Links links;
    links.clock = &clock;
    links.instanceLockName = name;
    links.core = [&]() -> CAppCore& {
        ++cores;
        std::abort();
    };
    // What a save killed in the last run left: a copy that does not get the lock leaves it
    // (the running copy may be saving), the copy that runs removes it.
    dev.WriteFile("vkr/prevset.dat.Qz09aB.tmp", "half");
    dev.WriteFile("vkr/USER/own_points.dat.Qz09aB.tmp", "half");
    dev.WriteFile("vkr/prevset.dat.old", "mine");
    CMainApp app(links);
    EXPECT_EQ(app.InitInstance(), 0);
    EXPECT_EQ(app.LastOutcome(), CMainApp::Outcome::MutexExists);
    EXPECT_EQ(cores, 0);
    EXPECT_EQ(dev.ReadFile("vkr/prevset.dat.Qz09aB.tmp"), "half");
    // Released: the next copy runs, and closes the other warning programs' windows first.
    held.Release();
    platform::WindowId other = platform::CreateWindow({u"W", kOtherWarningPrograms[0], {0, 0, 10, 10}, 0, true, false, false}, nullptr);
    bool closed = false;
    platform::SetPostObserver(other, [&](uint32_t message, uintptr_t, intptr_t) {
        closed = closed || message == platform::kMsgClose;
        return true;
    });
    WriteCoreSkin(dev);
    {
        CAppCore core(clock);
        links.core = [&]() -> CAppCore& { return core; };
        bool ran = false;
        links.runMainScreen = [&](CAppCore&) {
            ran = true;
            platform::ipc::InstanceLock probe;
            bool elsewhere = false;
            EXPECT_FALSE(probe.Acquire(name, &elsewhere));  // held while the screen runs
            EXPECT_TRUE(elsewhere);
        };
        CMainApp second(links);
        const uint32_t before = clock.Tick();
        second.InitInstance();
        EXPECT_TRUE(ran);
        EXPECT_TRUE(closed);
        EXPECT_GE(clock.Tick() - before, 800u);  // the first program's wait only
        EXPECT_LT(clock.Tick() - before, 2100u);
        EXPECT_EQ(second.LastOutcome(), CMainApp::Outcome::Ran);
        EXPECT_FALSE(std::filesystem::exists(dev.ProgramFile("prevset.dat.Qz09aB.tmp")));
        EXPECT_FALSE(std::filesystem::exists(dev.ProgramFile("USER/own_points.dat.Qz09aB.tmp")));
        EXPECT_EQ(dev.ReadFile("vkr/prevset.dat.old"), "mine");
    }
    platform::DestroyWindow(other);
    platform::ipc::InstanceLock after;
    EXPECT_TRUE(after.Acquire(name));
}

TEST(MainAppTest, RelaunchGenerationsAreBounded) {
    platform::FakeClock clock{1000};
    platform::HeadlessDisplay display{platform::HeadlessOptions{&clock}};
    platform::WindowId first = platform::CreateWindow({u"W", kMainWindowTitle, {0, 0, 10, 10}, 0, false, false, false}, nullptr);
    setenv(kRelaunchGenerationVar, "25", 1);
    int relaunches = 0;
    CMainApp::Links links;
    links.clock = &clock;
    links.relaunch = [&] { return ++relaunches > 0; };
    CMainApp app(links);
    app.InitInstance();
    EXPECT_EQ(app.LastOutcome(), CMainApp::Outcome::RelaunchLimit);
    EXPECT_EQ(relaunches, 0);
    setenv(kRelaunchGenerationVar, "24", 1);
    CMainApp again(links);
    again.InitInstance();
    EXPECT_EQ(again.LastOutcome(), CMainApp::Outcome::Relaunched);
    unsetenv(kRelaunchGenerationVar);
    platform::DestroyWindow(first);
}

}  // namespace
