// A driver's session with the running program: build/app/main/vkr on the demo folder under
// a private Xvfb (no window manager), tapped through XTEST and keyed as a driver would, each
// step read back from the files the program keeps or from the screen: settings that stay,
// the volume keys, a captured point warned on the next pass, screens that close with the
// main screen, the low-fuel notice, a second copy, a missing skin package and the music bar.
// Screens are kept under build-test/screens/session_*.png.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "core/files.h"
#include "core/oil_log.h"
#include "media/playlist_file.h"
#include "support/ipc_prefix.h"
#include "program/demo_program_test.h"
#include "support/program_xvfb.h"
#include "warning/point_tracker.h"
#include "warning/user_point.h"

#include <X11/keysym.h>

using namespace program_xvfb;
using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;

const char kMainTitle[] = "Quintar_MainWnd";

// Places of the default skin (data/skin/default/*.manifest), in design pixels; the main
// window covers the 800 x 480 screen, so they are screen pixels too.
struct Spot {
    int x, y;
};
constexpr Spot kSettingsButton{350 + 50, 402 + 32};   // 主_设置_位置, 100 x 64
constexpr Spot kNewPointButton{8 + 50, 402 + 32};     // 主_新建坐标_位置
constexpr Spot kPrevButton{470 + 24, 340 + 24};       // 音乐_上一曲_位置, 48 x 48
constexpr Spot kPlayButton{526 + 24, 340 + 24};       // 音乐_播放_位置 (音乐_停止_位置 the same)
constexpr Spot kNextButton{582 + 24, 340 + 24};       // 音乐_下一曲_位置
constexpr Spot kSettingsOk{470 + 75, 392 + 38};       // 系统设置_确定_位置, 150 x 76
constexpr Spot kSettingsCancel{632 + 75, 392 + 38};   // 系统设置_取消_位置
constexpr Spot kSpeedCameraSwitch{580 + 100, 150 + 32};  // 系统设置_固定测速_位置, 200 x 64
constexpr Spot kCaptureSave{40 + 75, 390 + 35};       // 采集画面_保存_位置, 150 x 70
constexpr Spot kCaptureChange{580 + 80, 180 + 30};    // 采集画面_更改按钮_位置, 160 x 60
const ScreenRect kSpeedCameraSwitchRect{580, 150, 200, 64};
const ScreenRect kPlayButtonRect{526, 340, 48, 48};
const ScreenRect kButtonRow{0, 400, 800, 80};  // the main screen's buttons
const ScreenRect kVersionLabel{690, 354, 110, 16};  // 主_版本_文字区域
constexpr uint32_t kVersionColour = 0xA0A0A0;       // 主_版本_文字颜色
const ScreenRect kSatellite{680, 8, 48, 48};        // 主_卫星_位置
constexpr uint32_t kSatelliteFixed = 0x208040;      // 主_卫星_已定位
const ScreenRect kIcon{560, 70, 200, 200};          // 主_图标_位置
constexpr uint32_t kTypeFrameFill = 0x2050B0;       // the type pictures' fill
const ScreenRect kMessageBox{200, 130, 400, 220};   // the skinned message box
constexpr Spot kMessageBoxOk{200 + 150 + 50, 130 + 164 + 22};  // its one 确定 (对话框_1个按钮_位置1), 100 x 44
const ScreenRect kMessageBoxOkRect{350, 294, 100, 44};
constexpr uint32_t kMessageBoxOkEdge = 0xD0F0D0;    // 对话框_确定's edge
constexpr Spot kExitButton{692 + 50, 402 + 32};       // 主_关闭_位置

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// prevset.dat: the alert classes (a u16 of the settings block at 255) and the volume word.
constexpr size_t kPrevsetAlertClasses = 255 + 6, kPrevsetVolume = 299;
int SavedU16(const std::string& path, size_t at) {
    const std::vector<uint8_t> b = ReadBytes(path);
    return b.size() >= 316 ? static_cast<int>(ReadLe16(b.data() + at)) : -1;
}
int64_t SavedU32(const std::string& path, size_t at) {
    const std::vector<uint8_t> b = ReadBytes(path);
    return b.size() >= 316 ? static_cast<int64_t>(ReadLe32(b.data() + at)) : -1;
}

// playlist.dat's play state: the stopped flag and the index of the track.
struct PlayState {
    bool stopped = false;
    int64_t index = -1;
};
PlayState SavedPlayState(const std::string& path) {
    const std::vector<uint8_t> b = ReadBytes(path);
    if (b.size() < kPlayStateSize) return {};
    return {(ReadLe32(b.data()) & 1) != 0, ReadLe32(b.data() + 4)};
}

// The copies of the program whose environment holds `entry` (NAME=value), besides `except`.
std::vector<int64_t> CopiesWith(const std::string& entry, int64_t except) {
    std::vector<int64_t> out;
    std::error_code ec;
    const fs::path program = fs::canonical(ProgramPath(), ec);
    for (const fs::directory_entry& e : fs::directory_iterator("/proc", ec)) {
        const std::string name = e.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const int64_t pid = std::stoll(name);
        std::error_code gone;
        if (pid == except || fs::read_symlink(e.path() / "exe", gone) != program) continue;
        const std::vector<uint8_t> env = ReadBytes(e.path().string() + "/environ");
        std::istringstream parts(std::string(env.begin(), env.end()));
        for (std::string one; std::getline(parts, one, '\0');)
            if (one == entry) {
                out.push_back(pid);
                break;
            }
    }
    return out;
}

// Tells when a file has been read to its end and closed (inotify), from the object's
// construction on. A file replaced by another (a rename over it) is no longer watched.
class FileRead {
public:
    explicit FileRead(const std::string& path) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (m_fd >= 0) inotify_add_watch(m_fd, path.c_str(), IN_CLOSE_NOWRITE);
    }
    ~FileRead() {
        if (m_fd >= 0) close(m_fd);
    }
    FileRead(const FileRead&) = delete;
    FileRead& operator=(const FileRead&) = delete;
    bool Wait(std::chrono::milliseconds timeout) {
        return WaitUntil(
            [&] {
                alignas(inotify_event) char buffer[4096];
                return m_fd >= 0 && read(m_fd, buffer, sizeof buffer) > 0;
            },
            timeout, 20);
    }

private:
    int m_fd;
};

class ProgramSession : public DemoProgramTest {
protected:
    Program::Options Options() {
        Program::Options options;
        options.home = m_folder.Path();
        options.display = m_x.Name();
        return options;
    }
    // The options of copies that share shared memory and named mutexes of the test's own,
    // as two copies on one device do, apart from any other test's.
    Program::Options SharedIpcOptions() {
        if (!m_ipc) {
            const std::vector<std::string> blocks{"Quintar_Mapping_GPS", "Quintar_Mapping_Memory"};
            const std::vector<std::string> mutexes{"Quintar VPort Mutex", "Quintar_Mutex_GPS"};
            m_ipc = std::make_unique<ScopedIpcPrefix>(blocks, mutexes);
        }
        Program::Options options = Options();
        options.env = {"VKR_IPC_PREFIX=" + m_ipc->Prefix()};
        return options;
    }
    platform::Image Screen() { return m_x.Screen(); }

    // The main screen of `vkr` running: its window shown at (0, 0) over the whole screen
    // with nothing of the program over it, and past its start-up (the version label is
    // drawn a second after it). 0 when it never gets there.
    unsigned long WaitForMainScreen(Program& vkr) {
        unsigned long main = 0;
        WaitUntil(
            [&] {
                main = m_x.FrontWindow(kMainTitle, vkr.Pid());
                return (main != 0 &&
                        CountColour(m_x.Grab(kVersionLabel), {0, 0, kVersionLabel.width, kVersionLabel.height},
                              kVersionColour) > 5) ||
                       !vkr.Running();
            },
            180s, 50);
        ScreenRect r;
        if (!vkr.Running() || !main || !m_x.WindowRect(main, r) || r.x != 0 || r.y != 0 || r.width != 800 ||
            r.height != 480)
            return 0;
        return main;
    }
    // The receiver replaying `drive` (the demo drive when empty) on the folder's port, and
    // vkr with `options` up to its running main screen; null, with the failure told, when
    // either does not come up. A receiver started before is stopped first.
    std::unique_ptr<Program> Start(const Program::Options& options, const std::string& drive = "") {
        m_receiver.reset();
        m_receiver = std::make_unique<Receiver>(drive.empty() ? m_folder.Drive() : drive, m_folder.Port());
        if (!m_receiver->Ok()) {
            ADD_FAILURE() << "no receiver";
            return nullptr;
        }
        auto vkr = std::make_unique<Program>(options);
        if (!vkr->Started() || WaitForMainScreen(*vkr) == 0) {
            ADD_FAILURE() << "no main screen:\n" << m_x.DescribeWindows();
            return nullptr;
        }
        return vkr;
    }
    // Taps and waits until the button row no longer shows the main screen's: a screen over
    // it, in `shot` once its transition is over (the screen unchanged for 300 ms).
    bool TapForScreen(Spot s, const platform::Image& mainShot, platform::Image* shot = nullptr) {
        if (!m_x.Tap(s.x, s.y)) return false;
        platform::Image last;
        auto lastChange = std::chrono::steady_clock::now();
        return WaitUntil(
            [&] {
                platform::Image now = Screen();
                const auto at = std::chrono::steady_clock::now();
                if (last.width == 0 || DifferingPixels(now, last, {0, 0, 800, 480}) > 0) lastChange = at;
                last = std::move(now);
                if (shot) *shot = last;
                return DifferingPixels(last, mainShot, kButtonRow) > kButtonRow.width * kButtonRow.height / 4 &&
                       at - lastChange >= 300ms;
            },
            60s, 50);
    }
    // Waits until the button row shows the main screen's again.
    bool WaitForMain(const platform::Image& mainShot) {
        return WaitUntil(
            [&] { return DifferingPixels(Screen(), mainShot, kButtonRow) < kButtonRow.width * kButtonRow.height / 50; },
            60s, 50);
    }
    // The skinned message box of `vkr` shown and drawn (its 确定 in its place), 0 when none.
    unsigned long ShownBox(Program& vkr) {
        for (unsigned long w : m_x.WindowsOf(vkr.Pid())) {
            ScreenRect r;
            if (!m_x.WindowRect(w, r) || r.x != kMessageBox.x || r.y != kMessageBox.y ||
                r.width != kMessageBox.width || r.height != kMessageBox.height)
                continue;
            const platform::Image ok = m_x.Grab(kMessageBoxOkRect);
            return CountColour(ok, {0, 0, kMessageBoxOkRect.width, kMessageBoxOkRect.height}, kMessageBoxOkEdge) > 100 ? w
                                                                                                                  : 0;
        }
        return 0;
    }
    bool Mapped(Program& vkr, unsigned long window) {
        const std::vector<unsigned long> shown = m_x.WindowsOf(vkr.Pid());
        return std::find(shown.begin(), shown.end(), window) != shown.end();
    }
    // vkr started again beside `first`, with the options `first` was started with (the same
    // folder and shared-object prefix): it ends by itself with status 0, without a window of
    // its own and without starting the program again (the first copy came to the front).
    void StartAgain(const Program::Options& firstOptions, Program& first) {
        Program::Options options = firstOptions;
        options.logFolder = m_folder.Base();  // its own sanitizer reports
        Program second(options);
        ASSERT_TRUE(second.Started());
        bool secondShowed = false;
        int status = -1;
        WaitUntil(
            [&] {
                secondShowed = secondShowed || !m_x.WindowsOf(second.Pid()).empty();
                return (status = second.Wait(0ms)) != -1;
            },
            120s, 50);
        EXPECT_EQ(status, 0);
        EXPECT_FALSE(secondShowed);
        EXPECT_EQ(second.SanitizerReports(), "");
        // A copy it started would be running now: it was started before the second ended.
        for (const std::string& entry : firstOptions.env) {
            if (entry.rfind("VKR_IPC_PREFIX=", 0) != 0) continue;
            EXPECT_EQ(CopiesWith(entry, first.Pid()), std::vector<int64_t>{}) << "the program was started again";
        }
        ASSERT_TRUE(first.Running());
    }
    // The end a car computer's shut-down gives: status 0 and no sanitizer report.
    void EndCleanly(Program& vkr) {
        ASSERT_TRUE(vkr.Signal(SIGTERM));
        EXPECT_EQ(vkr.Wait(90s), 0);
        EXPECT_EQ(vkr.SanitizerReports(), "");
    }

    std::unique_ptr<Receiver> m_receiver;
    std::unique_ptr<ScopedIpcPrefix> m_ipc;  // of SharedIpcOptions
};

// The settings screen opened, left with 取消 and opened again; a switch changed there and
// confirmed with 确定 is in prevset.dat at once, stays there through the end, and the next
// run's settings screen shows it as it was left.
TEST_F(ProgramSession, ASettingConfirmedOnTheSecondOpeningIsSavedAndInForceAfterARestart) {
    const std::string prevset = m_folder.File("prevset.dat");
    platform::Image off;
    {
        std::unique_ptr<Program> vkr = Start(Options());
        ASSERT_TRUE(vkr);
        const platform::Image mainShot = Screen();

        platform::Image first;
        ASSERT_TRUE(TapForScreen(kSettingsButton, mainShot, &first)) << "no settings screen";
        SaveScreen(first, "session_settings_first");
        ASSERT_TRUE(m_x.Tap(kSettingsCancel.x, kSettingsCancel.y));
        ASSERT_TRUE(WaitForMain(mainShot)) << "取消 did not close the settings screen";
        ASSERT_FALSE(fs::exists(prevset)) << "nothing was confirmed";

        // The same button a second time opens the screen again.
        platform::Image second;
        ASSERT_TRUE(TapForScreen(kSettingsButton, mainShot, &second)) << "the settings button worked once only";
        EXPECT_LT(DifferingPixels(second, first, {0, 0, 800, 480}), 800 * 480 / 100);

        // Speed cameras off: the switch shows its other picture.
        ASSERT_TRUE(m_x.Tap(kSpeedCameraSwitch.x, kSpeedCameraSwitch.y));
        ASSERT_TRUE(WaitUntil(
            [&] { return DifferingPixels(off = Screen(), first, kSpeedCameraSwitchRect) > 2000; }, 30s, 50));
        SaveScreen(off, "session_settings_switched");
        ASSERT_TRUE(m_x.Tap(kSettingsOk.x, kSettingsOk.y));
        ASSERT_TRUE(WaitForMain(mainShot)) << "确定 did not close the settings screen";
        // The classes without speed cameras (bit 1): red-light cameras and safety information.
        EXPECT_TRUE(WaitUntil([&] { return SavedU16(prevset, kPrevsetAlertClasses) == 5; }, 30s))
            << SavedU16(prevset, kPrevsetAlertClasses);
        EndCleanly(*vkr);
        EXPECT_EQ(SavedU16(prevset, kPrevsetAlertClasses), 5);
    }

    // The next run starts from what was saved.
    std::unique_ptr<Program> vkr = Start(Options());
    ASSERT_TRUE(vkr);
    platform::Image again;
    ASSERT_TRUE(TapForScreen(kSettingsButton, Screen(), &again)) << "no settings screen after the restart";
    // Let the screen's first frame settle before reading the switch.
    ASSERT_TRUE(WaitUntil(
        [&] { return DifferingPixels(again = Screen(), off, kSpeedCameraSwitchRect) < 100; }, 30s, 50))
        << "the switch is not as it was confirmed: " << SaveScreen(again, "session_settings_restarted");
    EXPECT_EQ(SavedU16(prevset, kPrevsetAlertClasses), 5);
    EndCleanly(*vkr);
}

// On an X server without a window manager (a kiosk session) the arrow keys reach the main
// screen: Left steps the volume down, which is saved at once.
TEST_F(ProgramSession, WithoutAWindowManagerTheLeftKeyLowersTheSavedVolume) {
    const std::string prevset = m_folder.File("prevset.dat");
    std::unique_ptr<Program> vkr = Start(Options());
    ASSERT_TRUE(vkr);
    ASSERT_FALSE(fs::exists(prevset));
    // The pointer away from the program's windows: the keyboard follows the focus, not the
    // pointer.
    ASSERT_TRUE(m_x.MovePointer(799, 479));
    ASSERT_TRUE(m_x.Key(XK_Left));
    // config.ini sets volume 4 of 5 (0xCCCC per channel); one step down is below it.
    EXPECT_TRUE(WaitUntil(
        [&] {
            const int64_t volume = SavedU32(prevset, kPrevsetVolume);
            return volume > 0 && (volume & 0xFFFF) < 0xCCCC;
        },
        30s))
        << "saved volume " << SavedU32(prevset, kPrevsetVolume) << ", focus 0x" << std::hex << m_x.FocusWindow()
        << " main 0x" << m_x.FindWindow(kMainTitle, vkr->Pid());
    EndCleanly(*vkr);
}

// A point captured with 保存 is in USER/own_points.dat and is warned on the next pass of the
// same road. The drive (made by mknmea) goes east slowly, comes back west past its start
// and goes east again; the road lies far from the demo's points.
TEST_F(ProgramSession, APointCapturedWithSaveIsStoredAndWarnedOnTheNextPass) {
    // West end X, start W, east end E on one parallel.
    const double lat = 22.58, lonW = 113.95;
    const double metresPerDegree = 111320.0 * std::cos(lat * M_PI / 180.0);
    const double lonE = lonW + 600 / metresPerDegree, lonX = lonW - 300 / metresPerDegree;
    char route[512];
    std::snprintf(route, sizeof route,
                  "lat,lon,speed_kmh,stop_s\n%.7f,%.7f,30,0\n%.7f,%.7f,120,0\n%.7f,%.7f,72,0\n%.7f,%.7f,0,5\n", lat,
                  lonW, lat, lonE, lat, lonX, lat, lonE);
    const std::string routeFile = m_folder.Base() + "/road.csv", drive = m_folder.Base() + "/road.nmea";
    {
        std::ofstream(routeFile) << route;
        const int64_t pid = platform::StartProcess(ToolPath("mknmea"), {"route", routeFile, drive});
        ASSERT_EQ(pid > 0 ? platform::WaitProcess(pid) : -1, 0);
    }
    // When the car is back at the west end: three epochs without a fix, 600 m east at
    // 30 km/h (the time to start the program and capture the point) and 900 m west at
    // 120 km/h.
    const auto backWest = std::chrono::milliseconds(static_cast<int>((3 + 600 / (30 / 3.6) + 900 / (120 / 3.6)) * 1000));

    const auto feedStart = std::chrono::steady_clock::now();
    std::unique_ptr<Program> vkr = Start(Options(), drive);
    ASSERT_TRUE(vkr);
    ASSERT_TRUE(WaitUntil([&] { return CountColour(m_x.Grab(kSatellite), {0, 0, 48, 48}, kSatelliteFixed) > 500; }, 60s))
        << "no fix";
    const platform::Image mainShot = Screen();
    platform::Image capture;
    ASSERT_TRUE(TapForScreen(kNewPointButton, mainShot, &capture)) << "no point capture";
    SaveScreen(capture, "session_capture");
    ASSERT_TRUE(m_x.Tap(kCaptureSave.x, kCaptureSave.y));
    ASSERT_TRUE(WaitForMain(mainShot)) << "保存 did not close the capture screen";

    // The list holds the point: where the car was on the road, facing east, a camera of the
    // default kind.
    const std::string own = m_folder.File("USER/own_points.dat");
    ASSERT_TRUE(WaitUntil([&] { return ReadBytes(own).size() == kUserListHeaderSize + kUserPointSize; }, 30s))
        << ReadBytes(own).size() << " bytes";
    const std::vector<uint8_t> bytes = ReadBytes(own);
    const uint32_t key = ReadLe32(bytes.data() + 4);
    EXPECT_EQ(ReadLe32(bytes.data() + 8) ^ key, 1u);
    USER_POINT point{};
    UnmaskUserPoint(bytes.data() + kUserListHeaderSize, key, point);
    EXPECT_NEAR(point.nLatitude, 2258000, 2);
    EXPECT_GE(point.nLongitude, 11395000 - 2);
    EXPECT_LE(point.nLongitude, static_cast<int32_t>(lonE * 100000) + 2);
    EXPECT_NEAR(point.wHeading, 90, 2);
    EXPECT_EQ(point.wCategory, 1);
    EXPECT_EQ(point.wType, 1);

    // Its picture (the red-light camera's) shows on the way east again, not before.
    platform::Image warning;
    ASSERT_TRUE(WaitUntil(
        [&] {
            warning = Screen();
            return CountColour(warning, kIcon, kTypeFrameFill) > 2000 || !vkr->Running();
        },
        240s, 100))
        << "no warning for the captured point";
    const auto warnedAfter = std::chrono::steady_clock::now() - feedStart;
    SaveScreen(warning, "session_capture_warned");
    EXPECT_GT(warnedAfter, backWest - 5s) << "warned before the car came back";
    EndCleanly(*vkr);
}

// A picker open over the capture screen goes with it when the main screen hides (another
// program asks it to, message 3035), and the main screen comes back on 3034.
TEST_F(ProgramSession, APickerOpenWhenTheMainScreenHidesIsGone) {
    std::unique_ptr<Program> vkr = Start(Options());
    ASSERT_TRUE(vkr);
    ASSERT_TRUE(WaitUntil([&] { return CountColour(m_x.Grab(kSatellite), {0, 0, 48, 48}, kSatelliteFixed) > 500; }, 60s))
        << "no fix";
    const platform::Image mainShot = Screen();
    platform::Image capture, picker;
    ASSERT_TRUE(TapForScreen(kNewPointButton, mainShot, &capture)) << "no point capture";
    // The camera-family picker over it.
    ASSERT_TRUE(m_x.Tap(kCaptureChange.x, kCaptureChange.y));
    ASSERT_TRUE(WaitUntil([&] { return DifferingPixels(picker = Screen(), capture, {0, 0, 800, 480}) > 20000; }, 30s, 50))
        << "no picker";
    SaveScreen(picker, "session_picker");

    auto post = [](const char* message) {
        const int64_t pid = platform::StartProcess(ToolPath("vkrpost"), {kMainTitle, message, "0", "0"});
        return pid > 0 ? platform::WaitProcess(pid) : -1;
    };
    ASSERT_EQ(post("3035"), 0);
    // No full-screen window of the program stays (an overlay may stand over the road).
    auto fullScreenWindows = [&] {
        int n = 0;
        for (unsigned long w : m_x.WindowsOf(vkr->Pid())) {
            ScreenRect r;
            n += m_x.WindowRect(w, r) && r.width == 800 && r.height == 480;
        }
        return n;
    };
    EXPECT_TRUE(WaitUntil([&] { return fullScreenWindows() == 0; }, 30s, 50))
        << "left on screen:\n" << m_x.DescribeWindows() << SaveScreen(Screen(), "session_picker_left");
    ASSERT_EQ(post("3034"), 0);
    EXPECT_TRUE(
        WaitUntil([&] { return m_x.FindWindow("", vkr->Pid()) == m_x.FindWindow(kMainTitle, vkr->Pid()); }, 30s));
    EXPECT_TRUE(WaitForMain(mainShot)) << "the main screen did not come back";
    EndCleanly(*vkr);
}

// The low-fuel notice at start-up: shown when the fuel log gives a range of 0 to 40 km,
// never for a new user without a log or with a single refuelling (the range is unknown).
struct FuelCase {
    const char* name;
    int records;  // 0: no oilinfo.bin
    float kmSince;  // of the newest fill; its 40 litres at 8 L/100km go 625 km
    bool notice;
};

void PrintTo(const FuelCase& c, std::ostream* out) { *out << c.name; }

class ProgramFuelNotice : public ProgramSession, public ::testing::WithParamInterface<FuelCase> {};

TEST_P(ProgramFuelNotice, ShownOnlyForAKnownShortRange) {
    const FuelCase& c = GetParam();
    if (c.records > 0) {
        OilFileHeader header = MakeOilHeader(kOilNewLogDate);
        header.fKm = 1000;
        header.fLitres = 80;
        header.fAverage = 8;
        std::vector<uint8_t> bytes(kOilHeaderSize + kOilRecordSize * static_cast<size_t>(c.records));
        WriteOilHeader(bytes.data(), header);
        for (int i = 0; i < c.records; ++i) {
            OilRecord r{};
            r.dwDate = PackOilDate(2026, 12, 14 - i, 8, 0);
            r.fLitres = 40;
            r.fUnitPrice = 7.5f;
            r.fKmSince = i == 0 ? c.kmSince : 500;
            r.fLitresUsed = i == 0 ? 0 : 40;
            r.dwClosed = i == 0 ? 0 : 1;
            WriteOilRecord(bytes.data() + kOilHeaderSize + kOilRecordSize * static_cast<size_t>(i), r);
        }
        ASSERT_TRUE(WriteBytes(m_folder.File("oilinfo.bin"), bytes));
    }
    Receiver receiver(m_folder.Drive(), m_folder.Port());
    ASSERT_TRUE(receiver.Ok());
    Program vkr(Options());
    ASSERT_TRUE(vkr.Started());

    // The box (the skinned message box's place) is looked for from the start on; the notice
    // comes with the version label, a second after start-up.
    bool boxSeen = false;
    auto look = [&] {
        for (unsigned long w : m_x.WindowsOf(vkr.Pid())) {
            ScreenRect r;
            if (m_x.WindowRect(w, r) && r.x == kMessageBox.x && r.y == kMessageBox.y && r.width == kMessageBox.width &&
                r.height == kMessageBox.height && !boxSeen) {
                boxSeen = true;
                SaveScreen(Screen(), std::string("session_fuel_") + c.name);
            }
        }
        return boxSeen;
    };
    if (c.notice) {
        EXPECT_TRUE(WaitUntil([&] { return look() || !vkr.Running(); }, 180s, 50)) << "no notice";
    } else {
        // Past the notice's moment: the version label is drawn, and then a tap on the
        // settings button opens its screen, which the user-interface thread does only after
        // it has left the timer that shows the notice. A box of 2 s cannot be missed meanwhile.
        unsigned long main = 0;
        ASSERT_TRUE(WaitUntil(
            [&] {
                look();
                main = m_x.FindWindow(kMainTitle, vkr.Pid());
                return (main && CountColour(m_x.Grab(kVersionLabel), {0, 0, kVersionLabel.width, kVersionLabel.height},
                                      kVersionColour) > 5) ||
                       !vkr.Running();
            },
            180s, 50));
        ASSERT_TRUE(vkr.Running());
        const platform::Image mainShot = Screen();
        ASSERT_TRUE(m_x.Tap(kSettingsButton.x, kSettingsButton.y));
        ASSERT_TRUE(WaitUntil(
            [&] {
                look();
                return DifferingPixels(Screen(), mainShot, kButtonRow) > kButtonRow.width * kButtonRow.height / 4;
            },
            60s, 50))
            << "no settings screen";
        EXPECT_FALSE(boxSeen) << "a notice without a known range";
    }
    EndCleanly(vkr);
}

INSTANTIATE_TEST_SUITE_P(Logs, ProgramFuelNotice,
                         ::testing::Values(FuelCase{"NoLog", 0, 0, false}, FuelCase{"OneRefuelling", 1, 0, false},
                                           FuelCase{"TwentyKmLeft", 2, 605, true}),
                         [](const ::testing::TestParamInfo<FuelCase>& info) { return info.param.name; });

// A second vkr started while one runs ends by itself, without a window, having brought the
// first forward; the first keeps running with its main screen, and no other copy is left.
TEST_F(ProgramSession, ASecondCopyEndsAndTheFirstKeepsRunning) {
    const Program::Options options = SharedIpcOptions();
    std::unique_ptr<Program> first = Start(options);
    ASSERT_TRUE(first);
    const unsigned long main = m_x.FindWindow(kMainTitle, first->Pid());

    StartAgain(options, *first);
    EXPECT_EQ(m_x.FindWindow(kMainTitle, first->Pid()), main);
    EndCleanly(*first);
}

// No receiver on the port and the database overwritten: the set-up's box says the port
// cannot be opened; a second start then brings that box to the front and leaves the main
// screen unshown, since its start-up has not run (it shows once the box is confirmed).
// Over the running main screen the next box says the database cannot be read; a second start
// now leaves that box in front with the main screen under it, where it closes at a tap; then
// 设置 opens the settings screen.
TEST_F(ProgramSession, ASecondStartWhileABoxIsOpenLeavesTheBoxInFrontAndAnswering) {
    const std::string db = m_folder.File("points.dat");
    ASSERT_TRUE(WriteBytes(db, std::vector<uint8_t>(static_cast<size_t>(fs::file_size(db)), 0xA5)));
    const Program::Options options = SharedIpcOptions();
    Program first(options);
    ASSERT_TRUE(first.Started());
    unsigned long box = 0;
    ASSERT_TRUE(WaitUntil([&] { return (box = ShownBox(first)) != 0 || !first.Running(); }, 120s, 50))
        << "no box at the set-up:\n" << m_x.DescribeWindows();
    StartAgain(options, first);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(m_x.FindWindow("", first.Pid()), box) << "the set-up's box is not in front:\n" << m_x.DescribeWindows();
    // The second copy ended once the first had carried out its request: the main window,
    // watched for two seconds more, stays unshown.
    bool mainShown = false;
    WaitUntil(
        [&] {
            mainShown = mainShown || m_x.FindWindow(kMainTitle, first.Pid()) != 0;
            return mainShown;
        },
        2s, 50);
    EXPECT_FALSE(mainShown) << "the main screen was shown under the set-up's box:\n" << m_x.DescribeWindows()
                            << SaveScreen(Screen(), "session_setup_box_second_start");
    ASSERT_TRUE(m_x.Tap(kMessageBoxOk.x, kMessageBoxOk.y));
    ASSERT_TRUE(WaitUntil([&] { return !Mapped(first, box); }, 30s, 50)) << "the set-up's box does not close";
    const unsigned long setUpBox = box;
    ASSERT_TRUE(WaitUntil([&] { return ((box = ShownBox(first)) != 0 && box != setUpBox) || !first.Running(); }, 60s, 50))
        << "no box for the database:\n" << m_x.DescribeWindows();
    const unsigned long main = m_x.FindWindow(kMainTitle, first.Pid());
    ASSERT_NE(main, 0u) << "no main screen under the database's box:\n" << m_x.DescribeWindows();
    SaveScreen(Screen(), "session_box_before_second_start");

    StartAgain(options, first);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(m_x.FindWindow("", first.Pid()), box) << "the box is not in front:\n" << m_x.DescribeWindows();
    EXPECT_EQ(m_x.FindWindow(kMainTitle, first.Pid()), main) << "the main screen is not under the box";
    ASSERT_TRUE(m_x.Tap(kMessageBoxOk.x, kMessageBoxOk.y));
    ASSERT_TRUE(WaitUntil([&] { return !Mapped(first, box); }, 30s, 50))
        << "the box does not close at a tap:\n" << m_x.DescribeWindows()
        << SaveScreen(Screen(), "session_box_after_second_start");
    ASSERT_EQ(WaitForMainScreen(first), main) << "no main screen after the box:\n" << m_x.DescribeWindows();
    const platform::Image mainShot = Screen();
    platform::Image settings;
    ASSERT_TRUE(TapForScreen(kSettingsButton, mainShot, &settings)) << "设置 does not open the settings screen";
    ASSERT_TRUE(m_x.Tap(kSettingsCancel.x, kSettingsCancel.y));
    ASSERT_TRUE(WaitForMain(mainShot)) << "取消 did not close the settings screen";
    EndCleanly(first);
}

// A second start while the settings screen is open leaves it in front, where its 取消 closes
// it; then the main screen answers: 关闭 ends the program.
TEST_F(ProgramSession, ASecondStartWhileTheSettingsScreenIsOpenLeavesItInFrontAndAnswering) {
    const Program::Options options = SharedIpcOptions();
    std::unique_ptr<Program> first = Start(options);
    ASSERT_TRUE(first);
    const unsigned long main = m_x.FindWindow(kMainTitle, first->Pid());
    const platform::Image mainShot = Screen();
    platform::Image settingsShot;
    ASSERT_TRUE(TapForScreen(kSettingsButton, mainShot, &settingsShot)) << "no settings screen";
    unsigned long settings = 0;
    ASSERT_TRUE(WaitUntil(
        [&] {
            settings = m_x.FindWindow("", first->Pid());
            return settings != 0 && settings != main;
        },
        30s, 50))
        << m_x.DescribeWindows();

    StartAgain(options, *first);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(m_x.FindWindow("", first->Pid()), settings) << "the settings screen is not in front:\n"
                                                          << m_x.DescribeWindows();
    ASSERT_TRUE(m_x.Tap(kSettingsCancel.x, kSettingsCancel.y));
    ASSERT_TRUE(WaitUntil([&] { return !Mapped(*first, settings); }, 30s, 50))
        << "取消 does not close the settings screen:\n" << m_x.DescribeWindows()
        << SaveScreen(Screen(), "session_settings_after_second_start");
    // (The receiver's fixes may have changed the button row since: the window tells.)
    ASSERT_TRUE(WaitUntil([&] { return m_x.FindWindow("", first->Pid()) == main; }, 30s, 50))
        << "no main screen after the settings screen:\n" << m_x.DescribeWindows();
    ASSERT_TRUE(m_x.Tap(kExitButton.x, kExitButton.y));
    EXPECT_EQ(first->Wait(60s), 0) << "关闭 did not end the program";
    EXPECT_EQ(first->SanitizerReports(), "");
}

// Without its skin package the program ends at once with status 1, and the exit log
// (USER/ExitMsg.LOG, GBK) names the missing file.
TEST_F(ProgramSession, AMissingSkinPackageEndsWithStatusOneAndTheExitLogSaysWhy) {
    ASSERT_TRUE(fs::remove(m_folder.File("RES_800x480.lds")));
    Program vkr(Options());
    ASSERT_TRUE(vkr.Started());
    EXPECT_EQ(vkr.Wait(120s), 1);
    const std::vector<uint8_t> log = ReadBytes(m_folder.File("USER/ExitMsg.LOG"));
    EXPECT_EQ(std::string(log.begin(), log.end()), UnicodeToAnsi(u"缺少资源文件RES_800x480.lds\r\n"));
    EXPECT_EQ(vkr.SanitizerReports(), "");
}

// The music bar in the running program: next, next, next, previous and stop step through
// the demo's playlist in order (playlist.dat names the playing track at each start), and
// the track stopped on is the one the play button starts in the next run.
TEST_F(ProgramSession, TheMusicBarStepsThroughThePlaylistAndTheNextRunPlaysOnWhereItStopped) {
    const std::string playlist = m_folder.File("playlist.dat");
    ASSERT_EQ(SavedPlayState(playlist).index, 0);
    ASSERT_TRUE(SavedPlayState(playlist).stopped);
    auto playing = [&](int64_t index) {
        const PlayState s = SavedPlayState(playlist);
        return !s.stopped && s.index == index;
    };
    // The playlist is read a few seconds after start-up, on the user-interface thread: a tap
    // that comes after the read finds it.
    platform::Image playShown;
    {
        Program::Options options = Options();
        options.audioFile = m_folder.File("sound.raw");
        FileRead read(playlist);
        std::unique_ptr<Program> vkr = Start(options);
        ASSERT_TRUE(vkr);
        ASSERT_TRUE(read.Wait(60s)) << "playlist.dat was never read";
        playShown = Screen();
        // From the stopped state next plays the track playlist.dat names, then the ones after.
        for (int index : {0, 1, 2}) {
            ASSERT_TRUE(m_x.Tap(kNextButton.x, kNextButton.y));
            ASSERT_TRUE(WaitUntil([&] { return playing(index); }, 30s, 20)) << "next did not start track " << index;
        }
        ASSERT_TRUE(m_x.Tap(kPrevButton.x, kPrevButton.y));
        ASSERT_TRUE(WaitUntil([&] { return playing(1); }, 30s, 20)) << "previous did not start track 1";
        // While music plays the stop button stands where play was.
        ASSERT_TRUE(WaitUntil([&] { return DifferingPixels(Screen(), playShown, kPlayButtonRect) > 100; }, 30s, 50));
        ASSERT_TRUE(m_x.Tap(kPlayButton.x, kPlayButton.y));
        EXPECT_TRUE(WaitUntil([&] { return DifferingPixels(Screen(), playShown, kPlayButtonRect) < 20; }, 30s, 50))
            << "the play button did not come back";
        EXPECT_TRUE(WaitUntil([&] { return SavedPlayState(playlist).stopped; }, 30s, 50));
        EndCleanly(*vkr);
        EXPECT_TRUE(SavedPlayState(playlist).stopped);
        EXPECT_EQ(SavedPlayState(playlist).index, 1);
    }

    Program::Options options = Options();
    options.audioFile = m_folder.File("sound2.raw");
    FileRead read(playlist);
    std::unique_ptr<Program> vkr = Start(options);
    ASSERT_TRUE(vkr);
    ASSERT_TRUE(read.Wait(60s)) << "playlist.dat was never read";
    ASSERT_TRUE(m_x.Tap(kPlayButton.x, kPlayButton.y));
    EXPECT_TRUE(WaitUntil([&] { return !SavedPlayState(playlist).stopped; }, 30s, 20)) << "play started nothing";
    EXPECT_EQ(SavedPlayState(playlist).index, 1) << "the next run did not play the track it stopped on";
    EXPECT_TRUE(WaitUntil([&] { return SoundPeak(options.audioFile) > 3000; }, 30s, 200));
    EndCleanly(*vkr);
}

}  // namespace
