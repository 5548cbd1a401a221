// The program as a process: build/app/main/vkr on the demo folder (mkdemo) under a private
// Xvfb, with the receiver replaying the demo drive on its dev/COM1, read back through the X
// server and tapped through XTEST as a driver would tap the touch screen. The screens are
// kept under build-test/screens/program_*.png.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "core/byte_order.h"
#include "core/drive_log.h"
#include "gps/nmea_parser.h"
#include "platform/base/clock.h"
#include "platform/base/fs.h"
#include "program/demo_program_test.h"
#include "support/program_xvfb.h"
#include "support/recording_prompts.h"
#include "support/serial_line.h"
#include "support/voice_pack_fixture.h"
#include "tools/mknmea/feed.h"
#include "tools/mknmea/nmea_writer.h"
#include "warning/point_database.h"
#include "warning/point_tracker.h"
#include "warning/user_point.h"

using namespace program_xvfb;
using namespace std::chrono_literals;

namespace {

const char kMainTitle[] = "Quintar_MainWnd";

// Places of the default skin (data/skin/default/*.manifest), in design pixels.
const ScreenRect kLogo{300, 140, 200, 200};  // 启动_LOGO_位置, 200 x 200 frames
constexpr uint32_t kLogoFill = 0x40A0F0;
const ScreenRect kIcon{560, 70, 200, 200};  // 主_图标_位置: the type and limit frames
constexpr uint32_t kTypeFrameFill = 0x2050B0, kLimitFrameEdge = 0xE02020;
const ScreenRect kMute{620, 8, 48, 48};  // 主_静音_位置
const ScreenRect kSatellites{680, 8, 48, 48};  // 主_卫星_位置
constexpr uint32_t kFixedFill = 0x208040;      // 主_卫星_已定位
constexpr uint32_t kNoSignalFill = 0x000000;   // 主_卫星_无信号

// The centre of a button at `pos` of size w x h.
struct Tap {
    int x, y;
};
Tap Centre(int x, int y, int w, int h) { return {x + w / 2, y + h / 2}; }
Tap Centre(const ScreenRect& r) { return Centre(r.x, r.y, r.width, r.height); }

// A screen told by pictures of the default skin that no other screen on the way shows
// there: each mark wants at least `atLeast` and at most `atMost` pixels of its colour in its
// rectangle (solid fills and straight edges, which the pictures keep exactly).
struct Mark {
    ScreenRect rect;
    uint32_t colour;
    int atLeast;
    int atMost = 800 * 480;
};
struct Signature {
    const char* name;
    std::vector<Mark> marks;
};
bool Shows(const platform::Image& shot, const Signature& screen) {
    for (const Mark& m : screen.marks) {
        const int n = CountColour(shot, m.rect, m.colour);
        if (n < m.atLeast || n > m.atMost) return false;
    }
    return true;
}

const Signature kMainScreen{"the main screen", {{kMute, 0x2A6A3A, 1000}}};  // 主_静音_正常
const Signature kMainScreenMuted{"the main screen, muted", {{kMute, 0x7A2A2A, 1000}}};  // 主_静音_按下
// 系统设置_静音速度减_变灰 (the quiet speed at its lowest), 系统设置_导航1's edge.
const Signature kSettings{"settings", {{{160, 70, 80, 64}, 0x383C42, 2000}, {{20, 392, 200, 76}, 0xF0D8B0, 400}}};
// The add screen, shown while no navigation program is registered (as in the demo): its
// folder list's 列表框_向上_图标 and 添加地图_确定's edge.
const Signature kNaviAdd{"navigation program", {{{20, 22, 36, 36}, 0x5A6470, 400}, {{470, 392, 150, 76}, 0xB0D0F0, 400}}};
// Both trip screens: the left edge of 返回 (650,405); the list has today's 详细 button, the
// detail neither it nor its pressed picture (the list shows that one until the detail
// covers it).
const Mark kTripBack{{648, 415, 5, 40}, 0xB0D0F0, 40};
const ScreenRect kTripDetailButton{660, 72, 100, 36};
const Signature kTrips{"trip records", {kTripBack, {kTripDetailButton, 0x2A7A3A, 1000}}};
const Signature kTripDetail{"trip detail",
                            {kTripBack, {kTripDetailButton, 0x2A7A3A, 0, 0}, {kTripDetailButton, 0x144020, 0, 0}}};
// 采集画面: 安全信息 and 照相信息, one of them chosen.
const ScreenRect kSafety{60, 60, 300, 80}, kCamera{440, 60, 300, 80};
const Signature kCapture{"point capture", {{kSafety, 0x3A4A44, 10000}, {kCamera, 0xE0A020, 10000}}};
const Signature kCaptureSafety{"point capture, safety", {{kSafety, 0xE0A020, 10000}, {kCamera, 0x3A4A44, 10000}}};
// 类型定义's cells (类型定义_类型_图片_正常): one row of camera families, three of limits.
const ScreenRect kSecondCell{230, 80, 170, 80}, kSecondRow{40, 182, 170, 80};
const Signature kCameraPicker{"camera family", {{kSecondCell, 0x2E4A6E, 5000}, {kSecondRow, 0x2E4A6E, 0, 0}}};
const Signature kLimitPicker{"speed limit", {{kSecondRow, 0x2E4A6E, 5000}}};
const Signature kWarnTypePicker{"warning type", {{{30, 50, 170, 90}, 0xB0D0F0, 400}}};  // 数据采集2_电子监控's edge
// 列表框_音乐_图标 of the first song, 曲库_播放's edge.
const Signature kMusicLibrary{"music library", {{{20, 70, 36, 36}, 0x7A3A8A, 400}, {{470, 392, 150, 76}, 0xE0C8F0, 400}}};

long FileSize(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The mute switch prevset.dat holds (the settings block at byte 255: radar mode, quiet
// speed, mute); -1 unless it is a file the program wrote with no navigation entries (316
// bytes, its last byte 0x01 XOR every byte before it).
int SavedMute(const std::string& path) {
    const std::string b = ReadBytes(path);
    if (b.size() != 316) return -1;
    uint8_t check = 0x01;
    for (size_t i = 0; i + 1 < b.size(); ++i) check ^= static_cast<uint8_t>(b[i]);
    if (check != static_cast<uint8_t>(b.back())) return -1;
    return static_cast<uint8_t>(b[259]) | static_cast<uint8_t>(b[260]) << 8;
}

// The metres of the newest trip of the newest day in driveinfo.bin; -1 without one.
long TodaysTripMetres(const std::string& path) {
    const std::string b = ReadBytes(path);
    if (b.size() < 2) return -1;
    const size_t days = static_cast<uint8_t>(b[0]) | static_cast<uint8_t>(b[1]) << 8;
    if (days == 0 || b.size() < 2 + days * kDriveDaySize) return -1;
    const DRIVE_DAY today = ReadDriveDay(reinterpret_cast<const uint8_t*>(b.data()) + 2 + (days - 1) * kDriveDaySize);
    if (today.wTripCount < 1 || today.wTripCount > kMaxTripsPerDay) return -1;
    return static_cast<long>(today.trips[today.wTripCount - 1].dwDistance);
}

class ProgramProcess : public DemoProgramTest {
protected:
    platform::Image Screen() { return m_x.Screen(); }
    // Waits for the main window of `vkr` in front of the program's other windows; 0 when it
    // never comes. The window is named while the splash still covers it, and a tap then goes
    // to the splash.
    unsigned long WaitForMainWindow(Program& vkr) {
        unsigned long main = 0;
        WaitUntil([&] { return (main = m_x.FrontWindow(kMainTitle, vkr.Pid())) != 0 || !vkr.Running(); }, 120s);
        return main;
    }
    // Waits until the screen shows `screen`; the last picture taken is in `shot`.
    ::testing::AssertionResult WaitFor(const Signature& screen, platform::Image& shot) {
        if (WaitUntil([&] { return Shows(shot = Screen(), screen); }, 30s, 50)) return ::testing::AssertionSuccess();
        std::string kept = std::string("program_not_") + screen.name;
        std::replace(kept.begin(), kept.end(), ' ', '_');
        SaveScreen(shot, kept);
        return ::testing::AssertionFailure() << "no " << screen.name << " (the screen is kept as " << kept << ".png)";
    }
    ::testing::AssertionResult WaitFor(const Signature& screen) {
        platform::Image shot;
        return WaitFor(screen, shot);
    }
    // Taps `t` and waits for `screen`, which is saved as `name`.
    ::testing::AssertionResult TapFor(unsigned long main, Tap t, const Signature& screen, const char* name) {
        if (!m_x.TapDesign(main, t.x, t.y)) return ::testing::AssertionFailure() << "no tap for " << screen.name;
        platform::Image shot;
        const ::testing::AssertionResult shown = WaitFor(screen, shot);
        if (shown) SaveScreen(shot, name);
        return shown;
    }
    // Taps `open` for `screen` (saved as `name`), then taps `close` and waits for `back`.
    ::testing::AssertionResult VisitScreen(unsigned long main, Tap open, const Signature& screen, Tap close,
                                           const Signature& back, const char* name) {
        const ::testing::AssertionResult shown = TapFor(main, open, screen, name);
        if (!shown) return shown;
        if (!m_x.TapDesign(main, close.x, close.y)) return ::testing::AssertionFailure() << "no tap to close " << name;
        return WaitFor(back);
    }
    // Mutes through the main screen's button: a setting changed, which only the end saves.
    ::testing::AssertionResult Mute(unsigned long main) {
        if (!m_x.TapDesign(main, Centre(kMute).x, Centre(kMute).y)) return ::testing::AssertionFailure() << "no tap";
        return WaitFor(kMainScreenMuted);
    }
    // What the end wrote: the setting changed, today's trip.
    void ExpectSavedAtTheEnd() {
        EXPECT_EQ(SavedMute(m_folder.File("prevset.dat")), 1) << FileSize(m_folder.File("prevset.dat")) << " bytes";
        EXPECT_GT(TodaysTripMetres(m_folder.File("driveinfo.bin")), 0) << FileSize(m_folder.File("driveinfo.bin"))
                                                                        << " bytes";
    }
    // A drive made by `mknmea route` of the route file `route`, begun at `start` (UTC), as
    // NAME.nmea in the folder. Empty when mknmea fails.
    std::string Drive(const std::string& route, const std::string& start, const std::string& name) {
        const std::string drive = m_folder.File(name + ".nmea");
        const int64_t made = platform::StartProcess(ToolPath("mknmea"), {"route", route, drive, "--start", start});
        return made > 0 && platform::WaitProcess(made) == 0 ? drive : "";
    }
    // A drive along a route of the demo's road given as its rows (lat,lon,speed_kmh,stop_s).
    std::string DriveAlong(const std::string& rows, const std::string& start, const std::string& name) {
        const std::string route = m_folder.File(name + ".csv");
        std::ofstream(route) << "lat,lon,speed_kmh,stop_s\n" << rows;
        return Drive(route, start, name);
    }
    // The demo drive begun at 07:59:22 UTC rather than at 07:58:35: the trip log, written at
    // each half minute of the receiver's clock, has its first trip 8 s into the drive rather
    // than 25 (for the ends, which wait for it).
    std::string DriveStartingLate() {
        return Drive(std::string(VKR_SOURCE_DIR) + "/data/demo/route.csv", "2026-12-15T07:59:22Z", "late_drive");
    }
    // The program on the folder and the server, `env` added to its environment; its sound
    // recorded in SoundFile() when asked.
    std::unique_ptr<Program> Start(const std::vector<std::string>& env = {}, bool recordSound = false) {
        Program::Options options;
        options.home = m_folder.Path();
        options.display = m_x.Name();
        options.env = env;
        if (recordSound) options.audioFile = SoundFile();
        return std::make_unique<Program>(options);
    }
    std::string SoundFile() { return m_folder.File("sound.raw"); }
    // The files the end writes are taken away, so that only the end can bring them back.
    void RemoveSavedFiles() {
        for (const char* name : {"prevset.dat", "driveinfo.bin"}) std::filesystem::remove(m_folder.File(name));
    }

};

// Start, splash, the main screen warning along the drive with the prompt heard, the screens
// behind the main screen's buttons, and the end on SIGTERM with the settings and the trip
// log saved and nothing left running.
TEST_F(ProgramProcess, DemoDriveWarnsOpensItsScreensAndEndsCleanlyOnSigterm) {
    Receiver receiver(m_folder.Drive(), m_folder.Port());
    ASSERT_TRUE(receiver.Ok());
    Program::Options options;
    options.home = m_folder.Path();
    options.display = m_x.Name();
    options.audioFile = m_folder.File("sound.raw");
    Program vkr(options);
    ASSERT_TRUE(vkr.Started());

    // The splash's logo animation shows before the main screen (at least 2 s).
    unsigned long main = 0;
    bool sawSplash = false;
    WaitUntil(
        [&] {
            if (!sawSplash) {
                // Only the logo's square: a quick read, so that no frame is missed.
                const platform::Image logo = m_x.Grab(kLogo);
                if (CountColour(logo, {0, 0, kLogo.width, kLogo.height}, kLogoFill) > 2000) {
                    sawSplash = true;
                    SaveScreen(Screen(), "program_splash");
                }
            }
            main = m_x.FindWindow(kMainTitle, vkr.Pid());
            return (main != 0 && sawSplash) || !vkr.Running();
        },
        120s, 10);
    ASSERT_TRUE(vkr.Running()) << "the program ended at its start";
    EXPECT_TRUE(sawSplash);
    ASSERT_NE(main, 0u) << m_x.DescribeWindows();
    ScreenRect rect;
    ASSERT_TRUE(m_x.WindowRect(main, rect));
    EXPECT_EQ(rect.width, 800);
    EXPECT_EQ(rect.height, 480);

    // Along the drive a warning point's picture takes the icon's place, and its prompt is
    // played.
    platform::Image warning;
    const bool warned = WaitUntil(
        [&] {
            warning = Screen();
            return CountColour(warning, kIcon, kTypeFrameFill) + CountColour(warning, kIcon, kLimitFrameEdge) > 2000;
        },
        180s, 100);
    SaveScreen(warning, "program_warning");
    ASSERT_TRUE(warned) << "no warning picture at 主_图标_位置";
    EXPECT_TRUE(WaitUntil([&] { return SoundPeak(options.audioFile) > 3000; }, 30s, 200))
        << "no prompt in the recorded sound (" << FileSize(options.audioFile) << " bytes)";

    ASSERT_TRUE(WaitFor(kMainScreen));
    SaveScreen(Screen(), "program_main");

    // Settings (主_设置_位置), then back through its cancel button.
    ASSERT_TRUE(TapFor(main, Centre(350, 402, 100, 64), kSettings, "program_settings"));
    // Its first navigation button (系统设置_导航1_位置): the add screen while no program is
    // registered; back through its 返回.
    EXPECT_TRUE(VisitScreen(main, {236 + 100, 392 + 38}, kNaviAdd, {632 + 75, 392 + 38}, kSettings, "program_navi"));
    ASSERT_TRUE(m_x.TapDesign(main, 632 + 75, 392 + 38));
    ASSERT_TRUE(WaitFor(kMainScreen)) << "the settings screen did not close";

    // Trip records (主_行车记录_位置), today's trip in detail (its 详细), back twice.
    ASSERT_TRUE(TapFor(main, Centre(236, 402, 100, 64), kTrips, "program_trips"));
    EXPECT_TRUE(VisitScreen(main, {660 + 50, 72 + 18}, kTripDetail, {650 + 60, 405 + 30}, kTrips, "program_trip_detail"));
    ASSERT_TRUE(m_x.TapDesign(main, 650 + 60, 405 + 30));
    ASSERT_TRUE(WaitFor(kMainScreen)) << "the trip screen did not close";

    // Point capture (主_新建坐标_位置), left through its exit button.
    ASSERT_TRUE(TapFor(main, Centre(8, 402, 100, 64), kCapture, "program_capture"));
    // Its pickers: the camera family (采集画面_更改按钮_位置) and the limit (采集画面_限速_更改_位置),
    // each closed by its first choice; then, with safety information chosen, the warning type,
    // closed by its 返回.
    const struct {
        Tap open;
        const Signature& picker;
        const char* name;
    } pickers[] = {{{660, 210}, kCameraPicker, "program_capture_camera"},
                   {{660, 300}, kLimitPicker, "program_capture_limit"}};
    for (const auto& p : pickers) EXPECT_TRUE(VisitScreen(main, p.open, p.picker, {125, 142}, kCapture, p.name));
    ASSERT_TRUE(m_x.TapDesign(main, 210, 100));  // 安全信息
    ASSERT_TRUE(WaitFor(kCaptureSafety));
    EXPECT_TRUE(VisitScreen(main, {660, 210}, kWarnTypePicker, {620 + 75, 400 + 30}, kCaptureSafety,
                            "program_capture_warning_type"));
    ASSERT_TRUE(m_x.TapDesign(main, 230 + 75, 390 + 35));
    ASSERT_TRUE(WaitFor(kMainScreen)) << "point capture did not close";

    // The music library (音乐_曲库_位置), back.
    ASSERT_TRUE(TapFor(main, Centre(638, 340, 48, 48), kMusicLibrary, "program_music"));
    ASSERT_TRUE(m_x.TapDesign(main, 632 + 75, 392 + 38));
    ASSERT_TRUE(WaitFor(kMainScreen)) << "the music library did not close";

    // The end: as a car computer's shut-down sends it, with a setting changed and the files
    // the end writes taken away.
    ASSERT_TRUE(Mute(main));
    RemoveSavedFiles();
    ASSERT_TRUE(vkr.Signal(SIGTERM));
    EXPECT_EQ(vkr.Wait(60s), 0);
    EXPECT_EQ(vkr.SanitizerReports(), "");
    EXPECT_EQ(vkr.LeftoverProcesses(), std::vector<int64_t>{});
    ExpectSavedAtTheEnd();
}

// The other two ends a driver uses: the main screen's exit button (主_关闭_位置) and the
// window's close request. Status 0, the settings and the trip log saved, nothing left.
class ProgramEnd : public ProgramProcess, public ::testing::WithParamInterface<bool> {};

TEST_P(ProgramEnd, TheExitButtonAndTheCloseRequestEndTheProgramCleanly) {
    const bool exitButton = GetParam();
    const std::string drive = DriveStartingLate();
    ASSERT_NE(drive, "");
    Receiver receiver(drive, m_folder.Port());
    ASSERT_TRUE(receiver.Ok());
    const std::unique_ptr<Program> program = Start();
    Program& vkr = *program;
    ASSERT_TRUE(vkr.Started());
    const unsigned long main = WaitForMainWindow(vkr);
    ASSERT_NE(main, 0u) << m_x.DescribeWindows();
    // Past the start-up (the exit button does nothing before): the trip has begun.
    ASSERT_TRUE(WaitUntil([&] { return FileSize(m_folder.File("driveinfo.bin")) > 0; }, 120s, 100));
    ASSERT_EQ(m_x.FindWindow("", vkr.Pid()), main) << "a box or the splash is over the main screen:\n"
                                                    << m_x.DescribeWindows();
    ASSERT_TRUE(Mute(main));
    RemoveSavedFiles();
    if (exitButton) {
        ASSERT_TRUE(m_x.TapDesign(main, 692 + 50, 402 + 32));
    } else {
        ASSERT_TRUE(m_x.RequestClose(main));
    }
    EXPECT_EQ(vkr.Wait(60s), 0);
    EXPECT_EQ(vkr.SanitizerReports(), "");
    EXPECT_EQ(vkr.LeftoverProcesses(), std::vector<int64_t>{});
    ExpectSavedAtTheEnd();
}

INSTANTIATE_TEST_SUITE_P(Ends, ProgramEnd, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "ExitButton" : "CloseRequest";
                         });

// The X server goes away under the running program (a session ends, the server crashes):
// the program ends by itself as at a normal exit, with status 0, without a crash or a
// sanitizer report, and writes its settings and trip log again.
TEST_F(ProgramProcess, ALostDisplayEndsTheProgramCleanlyWithItsFilesSaved) {
    const std::string drive = DriveStartingLate();
    ASSERT_NE(drive, "");
    Receiver receiver(drive, m_folder.Port());
    ASSERT_TRUE(receiver.Ok());
    const std::unique_ptr<Program> program = Start();
    Program& vkr = *program;
    ASSERT_TRUE(vkr.Started());
    const unsigned long main = WaitForMainWindow(vkr);
    ASSERT_NE(main, 0u) << m_x.DescribeWindows();
    // Driving: the trip log has a trip; a setting is changed, and both files are taken away,
    // so that only the end can bring them back.
    ASSERT_TRUE(WaitUntil([&] { return FileSize(m_folder.File("driveinfo.bin")) > 0; }, 120s, 100));
    ASSERT_TRUE(Mute(main));
    RemoveSavedFiles();

    m_x.Kill();
    EXPECT_EQ(vkr.Wait(90s), 0);
    EXPECT_EQ(vkr.SanitizerReports(), "");
    EXPECT_EQ(vkr.LeftoverProcesses(), std::vector<int64_t>{});
    ExpectSavedAtTheEnd();
}

// What the main screen shows of the fix and the warning.
bool ShowsFixed(const platform::Image& shot) { return CountColour(shot, kSatellites, kFixedFill) > 1000; }
bool ShowsNoSignal(const platform::Image& shot) { return CountColour(shot, kSatellites, kNoSignalFill) > 1000; }
bool ShowsLimit(const platform::Image& shot) { return CountColour(shot, kIcon, kLimitFrameEdge) > 2000; }
bool ShowsWarning(const platform::Image& shot) { return ShowsLimit(shot) || CountColour(shot, kIcon, kTypeFrameFill) > 2000; }

// The receiver pulled away mid-drive (a USB receiver unplugged, or reset) at 80 km/h with a
// speed camera ahead: within 10 s the screen shows no signal and no warning. Plugged in
// again on the same path, it is read again: fixed within 20 s, and its fixes warn again.
TEST_F(ProgramProcess, AReceiverPulledAwayMidDriveIsALostFixAndIsReadAgainWhenItComesBack) {
    auto receiver = std::make_unique<Receiver>(m_folder.Drive(), m_folder.Port());
    ASSERT_TRUE(receiver->Ok());
    const std::unique_ptr<Program> program = Start();
    Program& vkr = *program;
    ASSERT_TRUE(vkr.Started());
    ASSERT_NE(WaitForMainWindow(vkr), 0u) << m_x.DescribeWindows();
    platform::Image shot;
    ASSERT_TRUE(WaitUntil([&] { return ShowsFixed(shot = Screen()) && ShowsWarning(shot); }, 180s, 100))
        << "no fix with the first camera's warning; the screen is kept as " << SaveScreen(shot, "program_receiver_before");

    receiver->Stop();
    const auto pulled = std::chrono::steady_clock::now();
    EXPECT_TRUE(WaitUntil([&] { return ShowsNoSignal(shot = Screen()) && !ShowsWarning(shot); }, 10s, 100))
        << "a fix, a search or a warning still shown 10 s after the receiver went";
    EXPECT_FALSE(ShowsFixed(shot));
    RecordProperty("silence_shown_ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                            std::chrono::steady_clock::now() - pulled)
                                                            .count()));
    SaveScreen(shot, "program_receiver_gone");

    // A few minutes later, 600 m before the same camera.
    const std::string drive = DriveAlong("22.5027,113.93,80,0\n22.5150,113.93,0,5\n", "2026-12-15T08:05:00Z", "back");
    ASSERT_NE(drive, "");
    receiver = std::make_unique<Receiver>(drive, m_folder.Port());
    ASSERT_TRUE(receiver->Ok());
    EXPECT_TRUE(WaitUntil([&] { return ShowsFixed(Screen()); }, 20s, 100)) << "no fix 20 s after the receiver came back";
    EXPECT_TRUE(WaitUntil([&] { return ShowsWarning(shot = Screen()); }, 60s, 100)) << "the new fixes warn of nothing";
    SaveScreen(shot, "program_receiver_back");

    ASSERT_TRUE(vkr.Signal(SIGTERM));
    EXPECT_EQ(vkr.Wait(60s), 0);
    EXPECT_EQ(vkr.SanitizerReports(), "");
}

// A receiver on the folder's port, fed from the test epoch by epoch at the pace of the
// drive's times, that falls silent once, the line left open (as a receiver held up, or its
// feeder stopped with SIGSTOP): for `silence` before the first epoch at which the car is
// less than `metres` before `pointLat` (northbound).
class ReceiverWithASilence {
public:
    ReceiverWithASilence(FakeLine& line, const std::string& drive, double pointLat, int metres,
                         std::chrono::milliseconds silence)
        : m_thread([this, &line, drive, pointLat, metres, silence] {
              bool silent = false;
              CNmeaParser nmea;  // where each epoch's RMC puts the car
              for (const mknmea::FeedPiece& piece : mknmea::PlanFeed(ReadBytes(drive))) {
                  if (!SleepUnlessStopped(std::chrono::milliseconds(piece.pauseMs))) return;
                  const int32_t rmcs = nmea.m_nRmcCount;
                  const auto* bytes = reinterpret_cast<const uint8_t*>(piece.bytes.data());
                  nmea.InputData(bytes, static_cast<int>(piece.bytes.size()));
                  const bool fixed = nmea.m_nRmcCount != rmcs && nmea.m_cRmcStatus == 'A';
                  if (!silent && fixed && (pointLat - nmea.m_dRmcLatitude) * 111195 < metres) {
                      silent = true;
                      m_silentSince = std::chrono::steady_clock::now();
                      m_silent = true;
                      if (!SleepUnlessStopped(silence)) return;
                      m_resumedAt = std::chrono::steady_clock::now();
                      m_resumed = true;
                  }
                  line.Send(piece.bytes);
              }
              m_done = true;
          }) {}
    ~ReceiverWithASilence() {
        m_stop = true;
        m_thread.join();
    }
    bool Silent() const { return m_silent; }
    bool Resumed() const { return m_resumed; }
    bool Done() const { return m_done; }
    std::chrono::steady_clock::time_point SilentSince() const { return m_silentSince; }
    std::chrono::steady_clock::time_point ResumedAt() const { return m_resumedAt; }

private:
    bool SleepUnlessStopped(std::chrono::milliseconds time) {
        const auto end = std::chrono::steady_clock::now() + time;
        while (!m_stop && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
        return !m_stop;
    }

    std::atomic<bool> m_stop{false}, m_silent{false}, m_resumed{false}, m_done{false};
    std::chrono::steady_clock::time_point m_silentSince, m_resumedAt;
    std::thread m_thread;  // last: it starts once the rest is made
};

// The receiver falls silent for 9 s at 80 km/h with the "60" camera ahead and warned of (100 m
// and 55 m before it, within the 6 s of driving in which no point is offered afresh), then
// goes on from where it stopped: the warning goes during the silence and is back within 2 s
// of the first fix after it, with its prompt heard.
TEST_F(ProgramProcess, ACameraAheadWhenTheReceiverFellSilentIsWarnedOfAgainAtOnceWhenItGoesOn) {
    constexpr double kCameraLat = 22.50809;  // the demo's first speed camera, limit 60
    FakeLine line(m_folder.Port());
    const std::unique_ptr<Program> program = Start({}, true);
    Program& vkr = *program;
    ASSERT_TRUE(vkr.Started());
    ASSERT_NE(WaitForMainWindow(vkr), 0u) << m_x.DescribeWindows();

    // Twice, each from 330 m before the camera (where it is first warned of) to 150 m past it.
    const struct {
        int metres;
        const char* start;
    } silences[] = {{100, "2026-12-15T08:05:00Z"}, {55, "2026-12-15T08:06:00Z"}};
    for (const auto& c : silences) {
        SCOPED_TRACE(testing::Message() << "silent " << c.metres << " m before the camera");
        const std::string name = "program_silence_" + std::to_string(c.metres);
        const std::string drive = DriveAlong("22.505122,113.93,80,0\n22.509439,113.93,0,1\n", c.start, name);
        ASSERT_NE(drive, "");
        platform::Image shot;
        ReceiverWithASilence receiver(line, drive, kCameraLat, c.metres, 9s);
        ASSERT_TRUE(WaitUntil([&] { return ShowsWarning(shot = Screen()); }, 60s, 50))
            << "the camera was not warned of on the way; kept as " << SaveScreen(shot, name + "_before");
        ASSERT_TRUE(WaitUntil([&] { return receiver.Silent(); }, 30s, 20)) << "the drive never came near the camera";
        EXPECT_TRUE(WaitUntil([&] { return !ShowsWarning(shot = Screen()) || receiver.Resumed(); }, 20s, 50) &&
                    !receiver.Resumed())
            << "the warning stayed through the silence";
        ASSERT_TRUE(WaitUntil([&] { return receiver.Resumed(); }, 20s, 20)) << "the silence did not end";
        const size_t heard = static_cast<size_t>(std::max(0L, FileSize(SoundFile())));
        const bool back = WaitUntil([&] { return ShowsWarning(shot = Screen()); }, 10s, 50);
        const auto backAfter = std::chrono::steady_clock::now() - receiver.ResumedAt();
        SaveScreen(shot, name + "_after");
        ASSERT_TRUE(back) << "the camera never warned of again after the silence";
        EXPECT_LE(backAfter, 2s) << "the warning came back "
                                 << std::chrono::duration_cast<std::chrono::milliseconds>(backAfter).count()
                                 << " ms after the fixes resumed";
        EXPECT_TRUE(WaitUntil([&] { return SoundPeak(SoundFile(), heard) > 3000; }, 10s, 200))
            << "no prompt heard after the fixes resumed";
        ASSERT_TRUE(WaitUntil([&] { return receiver.Done(); }, 60s, 100));
    }

    ASSERT_TRUE(vkr.Signal(SIGTERM));
    EXPECT_EQ(vkr.Wait(60s), 0);
    EXPECT_EQ(vkr.SanitizerReports(), "");
}

// A TZ entry under which the machine's clock now reads twelve hours from `hour` (whatever
// the time of day the test runs at): a zone of its own whole-hour offset from UTC.
std::string MachineZoneTwelveHoursFrom(int hour) {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    int offset = ((hour + 12 - utc.tm_hour) % 24 + 24) % 24;  // local = UTC + offset
    if (offset > 12) offset -= 24;
    return "TZ=VKR" + std::to_string(-offset);  // POSIX counts the offset west of Greenwich
}

// A drive with a tunnel: its epochs `from` to `to` (counted from the first, one a second,
// the first at `startUtc`) replaced by a receiver's without a fix (fix quality 0, no
// satellites, RMC "V"), written as NAME.nmea beside it.
std::string WithATunnel(const std::string& drive, const platform::LocalTime& startUtc, size_t from, size_t to,
                        const std::string& name) {
    const int64_t startMs = platform::ToEpochSeconds(startUtc) * 1000;
    std::string out;
    const std::vector<mknmea::FeedPiece> epochs = mknmea::PlanFeed(ReadBytes(drive));
    for (size_t i = 0; i < epochs.size(); ++i) {
        mknmea::NmeaFix lost;
        lost.utcMs = startMs + static_cast<int64_t>(i) * 1000;
        out += i >= from && i <= to ? mknmea::FormatEpoch(lost, true) : epochs[i].bytes;
    }
    const std::string path = std::filesystem::path(drive).replace_filename(name + ".nmea").string();
    std::ofstream(path, std::ios::binary) << out;
    return path;
}

// The machine's clock far from the drive's (a device kept on another zone's time, or never
// set), and a tunnel inside the zone, through which the receiver reports no fix: the
// section zone's limit picture stays from the zone's start to its end.
TEST_F(ProgramProcess, ASectionZoneShowsItsLimitThroughTheZoneAndItsTunnelOnAMachineClockFarFromTheDrives) {
    // From 200 m before the zone (4000 m to 5000 m of the demo road) to past its end, at 90
    // km/h; 15 s without a fix from 10 s into it.
    const std::string road = DriveAlong("22.5341,113.93,90,0\n22.5470,113.93,0,5\n", "2026-12-15T08:02:00Z", "zone");
    ASSERT_NE(road, "");
    const std::string drive = WithATunnel(road, platform::LocalTime{2026, 12, 15, 8, 2, 0}, 13, 27, "zone_tunnel");
    Receiver receiver(drive, m_folder.Port());
    ASSERT_TRUE(receiver.Ok());
    const std::unique_ptr<Program> program = Start({MachineZoneTwelveHoursFrom(16)});
    Program& vkr = *program;
    ASSERT_TRUE(vkr.Started());
    ASSERT_NE(WaitForMainWindow(vkr), 0u) << m_x.DescribeWindows();
    platform::Image shot;
    ASSERT_TRUE(WaitUntil([&] { return ShowsLimit(shot = Screen()); }, 120s, 100))
        << "no limit picture at the zone; the screen is kept as " << SaveScreen(shot, "program_zone_never");
    // 30 s of the zone's 40, sampled.
    int samples = 0, without = 0;
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < 30s) {
        shot = Screen();
        ++samples;
        if (!ShowsLimit(shot) && without++ == 0) SaveScreen(shot, "program_zone_gone");
        std::this_thread::sleep_for(250ms);
    }
    EXPECT_EQ(without, 0) << "of " << samples << " screens in the zone (the first is kept as program_zone_gone.png)";
    SaveScreen(shot, "program_zone");

    ASSERT_TRUE(vkr.Signal(SIGTERM));
    EXPECT_EQ(vkr.Wait(60s), 0);
    EXPECT_EQ(vkr.SanitizerReports(), "");
}

// The day or night skin folder with auto_select_ui={6,18}, as the sibling overlay program
// (Zovadod1.exe, here a script that keeps its argument) is started with: by the receiver's
// hour, which it sends from before the start with a fix, on a machine clock twelve hours off.
struct DayNightCase {
    const char* name;
    int receiverUtcHour;  // the receiver's local hour is eight more
    const char* folder;   // the end of the skin folder
};

void PrintTo(const DayNightCase& c, std::ostream* os) { *os << c.name; }

class ProgramDayNight : public ProgramProcess, public ::testing::WithParamInterface<DayNightCase> {};

TEST_P(ProgramDayNight, TheSkinFolderFollowsTheReceiversHourNotTheMachinesClock) {
    const DayNightCase& c = GetParam();
    const int receiverHour = (c.receiverUtcHour + 8) % 24;
    std::ofstream(m_folder.File("config.ini"), std::ios::app) << "auto_select_ui={6,18}\n";
    const std::string sibling = m_folder.File("Zovadod1.exe");
    std::ofstream(sibling) << "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.arg\"\n";
    ASSERT_EQ(chmod(sibling.c_str(), 0755), 0);
    // A receiver standing with a fix, two minutes of it.
    std::string epochs;
    const int64_t startMs = platform::ToEpochSeconds(platform::LocalTime{2026, 12, 15, c.receiverUtcHour, 58, 0}) * 1000;
    for (int i = 0; i < 120; ++i) {
        mknmea::NmeaFix f;
        f.utcMs = startMs + i * 1000;
        f.valid = true;
        f.latitude = 22.5027;
        f.longitude = 113.93;
        f.satellites = 8;
        epochs += mknmea::FormatEpoch(f, i % 5 == 0);
    }
    const std::string drive = m_folder.File("standing.nmea");
    std::ofstream(drive, std::ios::binary) << epochs;
    Receiver receiver(drive, m_folder.Port());
    ASSERT_TRUE(receiver.Ok());

    const std::unique_ptr<Program> program = Start({MachineZoneTwelveHoursFrom(receiverHour)});
    Program& vkr = *program;
    ASSERT_TRUE(vkr.Started());
    ASSERT_NE(WaitForMainWindow(vkr), 0u) << m_x.DescribeWindows();
    const std::string argFile = sibling + ".arg";
    std::string folder;
    ASSERT_TRUE(WaitUntil([&] { return !(folder = ReadBytes(argFile)).empty(); }, 60s, 50))
        << "the sibling program was not started";
    const std::string wanted = std::string("RES_800x480\\") + c.folder + "\\";
    EXPECT_TRUE(folder.size() >= wanted.size() && folder.compare(folder.size() - wanted.size(), wanted.size(), wanted) == 0)
        << folder << " at the receiver's " << receiverHour << " o'clock";

    ASSERT_TRUE(vkr.Signal(SIGTERM));
    EXPECT_EQ(vkr.Wait(60s), 0);
    EXPECT_EQ(vkr.SanitizerReports(), "");
}

INSTANTIATE_TEST_SUITE_P(Clocks, ProgramDayNight,
                         ::testing::Values(DayNightCase{"ReceiverAtFourInTheAfternoon", 7, "day"},
                                           DayNightCase{"ReceiverAtFourInTheMorning", 19, "night"}),
                         [](const ::testing::TestParamInfo<DayNightCase>& info) { return info.param.name; });

// No receiver on the port: the program tells so in a box that stays until it is confirmed
// (the message box's place, 400 x 220 in the middle), and a shut-down still ends it cleanly
// while the box waits.
TEST_F(ProgramProcess, WithoutAReceiverThePortBoxShowsAndSigtermStillEndsIt) {
    const std::unique_ptr<Program> program = Start();
    Program& vkr = *program;
    ASSERT_TRUE(vkr.Started());
    unsigned long box = 0;
    ScreenRect rect;
    WaitUntil(
        [&] {
            box = m_x.FindWindow("", vkr.Pid());
            return (box && m_x.WindowRect(box, rect) && rect.width == 400 && rect.height == 220) || !vkr.Running();
        },
        120s, 50);
    ASSERT_TRUE(vkr.Running());
    EXPECT_EQ(rect.x, 200);
    EXPECT_EQ(rect.y, 130);
    // Drawn: the box's picture over most of its place.
    EXPECT_TRUE(WaitUntil(
        [&] {
            const platform::Image shot = m_x.Grab(rect);
            return CountColour(shot, {0, 0, rect.width, rect.height}, 0) < rect.width * rect.height / 4;
        },
        30s, 50));
    SaveScreen(Screen(), "program_no_receiver");
    ASSERT_TRUE(vkr.Signal(SIGTERM));
    EXPECT_EQ(vkr.Wait(60s), 0);
    EXPECT_EQ(vkr.SanitizerReports(), "");
    EXPECT_EQ(vkr.LeftoverProcesses(), std::vector<int64_t>{});
}

// The skinned message box: 400 x 220 in the middle of the screen, its one 确定 at (150,164),
// 100 x 44, edged in 0xD0F0D0.
constexpr int kBoxWidth = 400, kBoxHeight = 220;
const ScreenRect kBoxOk{150, 164, 100, 44};
constexpr uint32_t kBoxOkEdge = 0xD0F0D0;

// The box of `vkr` shown now, its place in `rect`; 0 when none.
unsigned long ShownBox(program_xvfb::XServer& x, Program& vkr, ScreenRect& rect) {
    for (unsigned long w : x.WindowsOf(vkr.Pid()))
        if (x.WindowRect(w, rect) && rect.width == kBoxWidth && rect.height == kBoxHeight) return w;
    return 0;
}
// Waits up to two minutes for a box of `vkr` drawn (its 确定's edge in its place); 0 when none
// comes or the program ends.
unsigned long WaitForBox(program_xvfb::XServer& x, Program& vkr, ScreenRect& rect) {
    unsigned long box = 0;
    WaitUntil(
        [&] {
            if ((box = ShownBox(x, vkr, rect)) == 0) return !vkr.Running();
            const platform::Image ok = x.Grab({rect.x + kBoxOk.x, rect.y + kBoxOk.y, kBoxOk.width, kBoxOk.height});
            return CountColour(ok, {0, 0, kBoxOk.width, kBoxOk.height}, kBoxOkEdge) > 100;
        },
        120s, 50);
    return vkr.Running() ? box : 0;
}
bool TapBoxOk(program_xvfb::XServer& x, const ScreenRect& rect) {
    return x.Tap(rect.x + kBoxOk.x + kBoxOk.width / 2, rect.y + kBoxOk.y + kBoxOk.height / 2);
}

// Nothing on the port at the start (a USB receiver that enumerates late, or one plugged in
// after the start): the start-up tells so in one box, and once it is confirmed no box comes
// back (the start-up's second mode, the main screen's retry 8 s into it, and the line's
// tries every 3 s all find the port as the box said). A receiver plugged in 12 s after the
// tap, sending five epochs a second, is read at the line's next try: fixed within 5 s, and
// warned at its camera.
TEST_F(ProgramProcess, AReceiverPluggedInAfterTheStartIsReadWithoutARestart) {
    const std::string route = m_folder.File("late.csv");
    std::ofstream(route) << "lat,lon,speed_kmh,stop_s\n22.5027,113.93,80,0\n22.5150,113.93,0,5\n";
    const std::string drive = m_folder.File("late.nmea");
    const int64_t made =
        platform::StartProcess(ToolPath("mknmea"), {"route", route, drive, "--rate", "5", "--start", "2026-12-15T08:05:00Z"});
    ASSERT_EQ(made > 0 ? platform::WaitProcess(made) : -1, 0);
    const std::unique_ptr<Program> program = Start();
    Program& vkr = *program;
    ASSERT_TRUE(vkr.Started());
    // The box shown now, 0 when none.
    ScreenRect boxRect;
    const auto box = [&] { return ShownBox(m_x, vkr, boxRect); };
    const unsigned long first = WaitForBox(m_x, vkr, boxRect);
    ASSERT_NE(first, 0u) << "no start-up box:\n" << m_x.DescribeWindows();
    ASSERT_TRUE(TapBoxOk(m_x, boxRect));
    const auto tapped = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitUntil([&] { return box() != first; }, 10s, 50)) << "the box did not close at a tap";

    // Thirty seconds from the tap without a box; the receiver comes at 12 s.
    const auto sinceTap = [&] { return std::chrono::steady_clock::now() - tapped; };
    std::unique_ptr<Receiver> receiver;
    std::chrono::steady_clock::time_point plugged;
    platform::Image shot;
    bool fixed = false;
    unsigned long again = 0;
    while (sinceTap() < 30s && !again && vkr.Running()) {
        if (!receiver && sinceTap() >= 12s) {
            ASSERT_TRUE(WaitUntil([&] { return ShowsNoSignal(shot = Screen()); }, 1s, 50))
                << "the screen is kept as " << SaveScreen(shot, "program_late_before");
            receiver = std::make_unique<Receiver>(drive, m_folder.Port());
            ASSERT_TRUE(receiver->Ok());
            plugged = std::chrono::steady_clock::now();
        }
        if (receiver && !fixed && (fixed = ShowsFixed(shot = Screen())))
            RecordProperty("fixed_after_ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                  std::chrono::steady_clock::now() - plugged)
                                                                  .count()));
        if (receiver && !fixed && std::chrono::steady_clock::now() - plugged > 5s) break;
        again = box();
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_EQ(again, 0u) << "a box "
                         << std::chrono::duration_cast<std::chrono::milliseconds>(sinceTap()).count()
                         << " ms after the tap:\n" << m_x.DescribeWindows() << SaveScreen(Screen(), "program_late_box");
    ASSERT_TRUE(vkr.Running());
    ASSERT_TRUE(fixed) << "no fix 5 s after the receiver came; the screen is kept as "
                       << SaveScreen(shot, "program_late_never");
    EXPECT_TRUE(WaitUntil([&] { return box() == 0 && ShowsWarning(shot = Screen()); }, 60s, 100))
        << "the fixes warn of nothing";
    SaveScreen(shot, "program_late_receiver");
    EXPECT_EQ(box(), 0u);

    ASSERT_TRUE(vkr.Signal(SIGTERM));
    EXPECT_EQ(vkr.Wait(60s), 0);
    EXPECT_EQ(vkr.SanitizerReports(), "");
}

// The driver's own points saved into the program folder's USER/own_points.dat by the
// program's own tracker, its file layer pointed at the folder meanwhile.
bool WriteOwnPoints(const ProgramFolder& folder, const std::vector<USER_POINT>& points) {
    platform::fs::Configure(folder.Path(), std::filesystem::path(folder.Path()).parent_path().string());
    GPS_INFO info = {};
    RecordingPrompts prompts;
    platform::FakeClock clock;
    platform::String version;
    bool saved = false;
    {
        CPointDatabase db(info, prompts, clock, version);
        saved = db.GetTracker().SaveList(points, u"own_points.dat") == 1;
    }
    platform::fs::Configure();
    return saved;
}

// A voice pack whose only clips are the start-up's two prompts, told apart by their level:
// a 500 Hz square wave of kStartingLevel for "GPS安全预警系统启动中" and of kWorkingLevel for
// "系统正常祝您旅途平安" (what the drive's other prompts would say has no clip and is silent).
constexpr int kStartingLevel = 3000, kWorkingLevel = 24000;
VoiceClip SquareClip(platform::StringView name, int level) {
    std::vector<uint8_t> pcm;
    for (int i = 0; i < 22050 / 2; ++i) AppendLe16(pcm, static_cast<uint16_t>((i / 22) % 2 ? level : -level));
    return VoiceClip{platform::String(name), pcm};
}

// A database that fails its check (points.dat cut in half) and one of the driver's own points
// on the road ahead: a box says the database cannot be read, the driver's point is warned
// of as the car comes to it, and "系统正常祝您旅途平安" is never said (the start-up's prompt
// is, at its own level).
TEST_F(ProgramProcess, ADamagedDatabaseIsToldOfAndTheDriversOwnPointIsStillWarnedOf) {
    const std::string db = m_folder.File("points.dat");
    std::filesystem::resize_file(db, std::filesystem::file_size(db) / 2);
    USER_POINT own{};
    own.nLatitude = 2251000;  // 810 m up the road, a camera facing north
    own.nLongitude = 11393000;
    own.wHeading = 0;
    own.wCategory = 1;
    own.wType = 1;
    own.wLimit = 20;
    ASSERT_TRUE(WriteOwnPoints(m_folder, {own}));
    ASSERT_TRUE(WriteTestPack(m_folder.File("voice.dat"), {SquareClip(u"GPS安全预警系统启动中", kStartingLevel),
                                                          SquareClip(u"系统正常祝您旅途平安", kWorkingLevel)}));
    const std::string drive = DriveAlong("22.5027,113.93,80,0\n22.5150,113.93,0,5\n", "2026-12-15T08:05:00Z", "own");
    ASSERT_NE(drive, "");
    Receiver receiver(drive, m_folder.Port());
    ASSERT_TRUE(receiver.Ok());
    const std::unique_ptr<Program> program = Start({}, true);
    Program& vkr = *program;
    ASSERT_TRUE(vkr.Started());

    // The box, over the main screen once its start-up has run.
    ScreenRect rect;
    const unsigned long box = WaitForBox(m_x, vkr, rect);
    ASSERT_NE(box, 0u) << "no box for the database:\n" << m_x.DescribeWindows();
    EXPECT_NE(m_x.FindWindow(kMainTitle, vkr.Pid()), 0u) << m_x.DescribeWindows();
    SaveScreen(Screen(), "program_database_box");
    ASSERT_TRUE(TapBoxOk(m_x, rect));
    ScreenRect other;
    ASSERT_TRUE(WaitUntil([&] { return ShownBox(m_x, vkr, other) != box; }, 10s, 50)) << "the box did not close at a tap";

    platform::Image shot;
    ASSERT_TRUE(WaitUntil([&] { return ShowsWarning(shot = Screen()) || !vkr.Running(); }, 120s, 100) && vkr.Running())
        << "the driver's point was not warned of; the screen is kept as " << SaveScreen(shot, "program_own_never");
    SaveScreen(shot, "program_own_warned");
    EXPECT_TRUE(ShowsFixed(shot));
    const int peak = SoundPeak(SoundFile());
    RecordProperty("sound_peak", peak);
    EXPECT_GT(peak, kStartingLevel / 2) << "the start-up's prompt was not heard";
    EXPECT_LT(peak, (kStartingLevel + kWorkingLevel) / 2) << "系统正常祝您旅途平安 was said";

    ASSERT_TRUE(vkr.Signal(SIGTERM));
    EXPECT_EQ(vkr.Wait(60s), 0);
    EXPECT_EQ(vkr.SanitizerReports(), "");
}

// No receiver on the port: the start-up's box says so ("打不开端口COM1"), and one tap on its
// 确定 is all it takes; the set-up goes on to the main screen with no box over it (the same
// box again in its place would look as if the tap had been lost).
TEST_F(ProgramProcess, OneTapOnTheFirstStartUpBoxLeadsToTheMainScreen) {
    const std::unique_ptr<Program> program = Start();
    Program& vkr = *program;
    ASSERT_TRUE(vkr.Started());
    ScreenRect rect;
    const unsigned long box = WaitForBox(m_x, vkr, rect);
    ASSERT_NE(box, 0u) << "no start-up box:\n" << m_x.DescribeWindows();
    ASSERT_TRUE(TapBoxOk(m_x, rect));
    // The main screen, with no box: the next try of the port (8 s into the running screen)
    // is still far off when it comes.
    ScreenRect other;
    EXPECT_TRUE(WaitUntil(
        [&] { return (m_x.FindWindow(kMainTitle, vkr.Pid()) != 0 && ShownBox(m_x, vkr, other) == 0) || !vkr.Running(); },
        60s, 50))
        << "after one tap on 确定 (the first box 0x" << std::hex << box << "):\n"
        << m_x.DescribeWindows() << SaveScreen(Screen(), "program_first_tap");
    ASSERT_TRUE(vkr.Signal(SIGTERM));
    EXPECT_EQ(vkr.Wait(60s), 0);
    EXPECT_EQ(vkr.SanitizerReports(), "");
}

}  // namespace
