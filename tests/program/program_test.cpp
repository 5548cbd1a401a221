// The program as a process: build/app/main/vkr on the demo folder (mkdemo) under a private
// Xvfb, with the receiver replaying the demo drive on its dev/COM1, read back through the X
// server and tapped through XTEST as a driver would tap the touch screen. The screens are
// kept under build-test/screens/program_*.png.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "support/program_xvfb.h"

using namespace program_xvfb;
using namespace std::chrono_literals;

namespace {

const char kMainTitle[] = "Quintar_MainWnd";

// Places of the default skin (data/skin/default/*.manifest), in design pixels.
const ScreenRect kLogo{300, 140, 200, 200};  // 启动_LOGO_位置, 200 x 200 frames
constexpr uint32_t kLogoFill = 0x40A0F0;
const ScreenRect kIcon{560, 70, 200, 200};  // 主_图标_位置: the type and limit frames
constexpr uint32_t kTypeFrameFill = 0x2050B0, kLimitFrameEdge = 0xE02020;
const ScreenRect kButtonRow{0, 400, 800, 80};  // the main screen's buttons
const ScreenRect kWhole{0, 0, 800, 480};

// The centre of a button at `pos` of size w x h.
struct Tap {
    int x, y;
};
Tap Centre(int x, int y, int w, int h) { return {x + w / 2, y + h / 2}; }

int Count(const platform::Image& shot, const ScreenRect& r, uint32_t colour) {
    int n = 0;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x)
            if (PixelAt(shot, x, y) == colour) ++n;
    return n;
}

long FileSize(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

class ProgramProcess : public ::testing::Test {
protected:
    void SetUp() override {
        if (!XServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(m_x.Ok()) << m_x.Error();
        ASSERT_TRUE(m_folder.Ok()) << m_folder.Error();
    }

    platform::Image Screen() { return m_x.Screen(); }
    // Waits for the main window of `vkr`; 0 when it never shows.
    unsigned long WaitForMainWindow(Program& vkr) {
        unsigned long main = 0;
        WaitUntil([&] { return (main = m_x.FindWindow(kMainTitle, vkr.Pid())) != 0 || !vkr.Running(); }, 120s);
        return main;
    }
    // Taps and waits until the button row no longer shows the main screen's: a screen over it.
    bool TapAndWaitForScreen(unsigned long main, Tap t, const platform::Image& mainShot, platform::Image& shot) {
        if (!m_x.TapDesign(main, t.x, t.y)) return false;
        return WaitUntil(
            [&] {
                shot = Screen();
                return DifferingPixels(shot, mainShot, kButtonRow) > kButtonRow.width * kButtonRow.height / 4;
            },
            30s, 50);
    }
    // Taps `open` over the screen `under`, waits for another screen and saves it as `name`,
    // then taps `close` and waits for `under` to be back.
    ::testing::AssertionResult VisitScreen(unsigned long main, Tap open, Tap close, const platform::Image& under,
                                           const char* name) {
        platform::Image shot;
        if (!m_x.TapDesign(main, open.x, open.y)) return ::testing::AssertionFailure() << "no tap for " << name;
        if (!WaitUntil([&] { return DifferingPixels(shot = Screen(), under, kWhole) > 20000; }, 30s, 50))
            return ::testing::AssertionFailure() << "no screen " << name;
        SaveScreen(shot, name);
        if (!m_x.TapDesign(main, close.x, close.y)) return ::testing::AssertionFailure() << "no tap to close " << name;
        if (!WaitUntil([&] { return DifferingPixels(Screen(), under, kWhole) < 20000; }, 30s, 50))
            return ::testing::AssertionFailure() << name << " did not close";
        return ::testing::AssertionSuccess();
    }
    // Waits until the main screen's button row is back (as in `mainShot`).
    bool WaitForMainScreen(const platform::Image& mainShot) {
        return WaitUntil(
            [&] { return DifferingPixels(Screen(), mainShot, kButtonRow) < kButtonRow.width * kButtonRow.height / 50; },
            30s, 50);
    }

    XServer m_x;
    ProgramFolder m_folder;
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
                if (Count(logo, {0, 0, kLogo.width, kLogo.height}, kLogoFill) > 2000) {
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
            return Count(warning, kIcon, kTypeFrameFill) + Count(warning, kIcon, kLimitFrameEdge) > 2000;
        },
        180s, 100);
    SaveScreen(warning, "program_warning");
    ASSERT_TRUE(warned) << "no warning picture at 主_图标_位置";
    EXPECT_TRUE(WaitUntil([&] { return SoundPeak(options.audioFile) > 3000; }, 30s, 200))
        << "no prompt in the recorded sound (" << FileSize(options.audioFile) << " bytes)";

    // The main screen as it stands, for telling when it is back.
    const platform::Image mainShot = Screen();
    SaveScreen(mainShot, "program_main");
    platform::Image shot;

    // Settings (主_设置_位置), then back through its cancel button.
    ASSERT_TRUE(TapAndWaitForScreen(main, Centre(350, 402, 100, 64), mainShot, shot)) << "no settings screen";
    SaveScreen(shot, "program_settings");
    // Its first navigation button (系统设置_导航1_位置): the navigation-program list, or the add
    // screen while there is none; back through its 返回 (the same place on both).
    EXPECT_TRUE(VisitScreen(main, {236 + 100, 392 + 38}, {632 + 75, 392 + 38}, shot, "program_navi"));
    ASSERT_TRUE(m_x.TapDesign(main, 632 + 75, 392 + 38));
    ASSERT_TRUE(WaitForMainScreen(mainShot)) << "the settings screen did not close";

    // Trip records (主_行车记录_位置), today's trip in detail, back twice.
    ASSERT_TRUE(TapAndWaitForScreen(main, Centre(236, 402, 100, 64), mainShot, shot)) << "no trip screen";
    SaveScreen(shot, "program_trips");
    const platform::Image trips = shot;
    ASSERT_TRUE(m_x.TapDesign(main, 660 + 50, 72 + 18));
    EXPECT_TRUE(WaitUntil([&] { return DifferingPixels(shot = Screen(), trips, {0, 0, 800, 400}) > 5000; }, 30s, 50))
        << "no trip detail";
    SaveScreen(shot, "program_trip_detail");
    ASSERT_TRUE(m_x.TapDesign(main, 650 + 60, 405 + 30));
    WaitUntil([&] { return DifferingPixels(Screen(), trips, {0, 0, 800, 480}) < 20000; }, 30s, 50);
    ASSERT_TRUE(m_x.TapDesign(main, 650 + 60, 405 + 30));
    ASSERT_TRUE(WaitForMainScreen(mainShot)) << "the trip screen did not close";

    // Point capture (主_新建坐标_位置), left through its exit button.
    ASSERT_TRUE(TapAndWaitForScreen(main, Centre(8, 402, 100, 64), mainShot, shot)) << "no point capture";
    SaveScreen(shot, "program_capture");
    // Its pickers: the camera family (采集画面_更改按钮_位置) and the limit (采集画面_限速_更改_位置),
    // each closed by its first choice; then, with safety information chosen, the warning type,
    // closed by its 返回.
    const platform::Image capture = shot;
    const struct {
        Tap open, close;
        const char* name;
    } pickers[] = {{{660, 210}, {125, 142}, "program_capture_camera"},
                   {{660, 300}, {125, 142}, "program_capture_limit"}};
    for (const auto& picker : pickers) EXPECT_TRUE(VisitScreen(main, picker.open, picker.close, capture, picker.name));
    ASSERT_TRUE(m_x.TapDesign(main, 210, 100));  // 安全信息
    WaitUntil([&] { return DifferingPixels(Screen(), capture, {60, 60, 300, 80}) > 2000; }, 10s, 50);
    EXPECT_TRUE(VisitScreen(main, {660, 210}, {620 + 75, 400 + 30}, Screen(), "program_capture_warning_type"));
    ASSERT_TRUE(m_x.TapDesign(main, 230 + 75, 390 + 35));
    ASSERT_TRUE(WaitForMainScreen(mainShot)) << "point capture did not close";

    // The music library (音乐_曲库_位置), back.
    ASSERT_TRUE(TapAndWaitForScreen(main, Centre(638, 340, 48, 48), mainShot, shot)) << "no music library";
    SaveScreen(shot, "program_music");
    ASSERT_TRUE(m_x.TapDesign(main, 632 + 75, 392 + 38));
    ASSERT_TRUE(WaitForMainScreen(mainShot)) << "the music library did not close";

    // The end: as a car computer's shut-down sends it.
    ASSERT_TRUE(vkr.Signal(SIGTERM));
    EXPECT_EQ(vkr.Wait(60s), 0);
    EXPECT_EQ(vkr.SanitizerReports(), "");
    EXPECT_EQ(vkr.LeftoverProcesses(), std::vector<int64_t>{});
    EXPECT_EQ(FileSize(m_folder.File("prevset.dat")), 316);
    EXPECT_GT(FileSize(m_folder.File("driveinfo.bin")), 0);
}

// The other two ends a driver uses: the main screen's exit button (主_关闭_位置) and the
// window's close request. Status 0, the settings and the trip log saved, nothing left.
class ProgramEnd : public ProgramProcess, public ::testing::WithParamInterface<bool> {};

TEST_P(ProgramEnd, TheExitButtonAndTheCloseRequestEndTheProgramCleanly) {
    const bool exitButton = GetParam();
    Receiver receiver(m_folder.Drive(), m_folder.Port());
    ASSERT_TRUE(receiver.Ok());
    Program::Options options;
    options.home = m_folder.Path();
    options.display = m_x.Name();
    Program vkr(options);
    ASSERT_TRUE(vkr.Started());
    const unsigned long main = WaitForMainWindow(vkr);
    ASSERT_NE(main, 0u) << m_x.DescribeWindows();
    // Past the start-up (the exit button does nothing before): the trip has begun.
    ASSERT_TRUE(WaitUntil([&] { return FileSize(m_folder.File("driveinfo.bin")) > 0; }, 120s, 100));
    ASSERT_EQ(m_x.FindWindow("", vkr.Pid()), main) << "a box or the splash is over the main screen:\n"
                                                    << m_x.DescribeWindows();
    std::filesystem::remove(m_folder.File("driveinfo.bin"));
    if (exitButton) {
        ASSERT_TRUE(m_x.TapDesign(main, 692 + 50, 402 + 32));
    } else {
        ASSERT_TRUE(m_x.RequestClose(main));
    }
    EXPECT_EQ(vkr.Wait(60s), 0);
    EXPECT_EQ(vkr.SanitizerReports(), "");
    EXPECT_EQ(vkr.LeftoverProcesses(), std::vector<int64_t>{});
    EXPECT_EQ(FileSize(m_folder.File("prevset.dat")), 316);
    EXPECT_GT(FileSize(m_folder.File("driveinfo.bin")), 0);
}

INSTANTIATE_TEST_SUITE_P(Ends, ProgramEnd, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "ExitButton" : "CloseRequest";
                         });

// The X server goes away under the running program (a session ends, the server crashes):
// the program ends by itself as at a normal exit, with status 0, without a crash or a
// sanitizer report, and writes its settings and trip log again.
TEST_F(ProgramProcess, ALostDisplayEndsTheProgramCleanlyWithItsFilesSaved) {
    Receiver receiver(m_folder.Drive(), m_folder.Port());
    ASSERT_TRUE(receiver.Ok());
    Program::Options options;
    options.home = m_folder.Path();
    options.display = m_x.Name();
    Program vkr(options);
    ASSERT_TRUE(vkr.Started());
    const unsigned long main = WaitForMainWindow(vkr);
    ASSERT_NE(main, 0u) << m_x.DescribeWindows();
    // Driving: the trip log has a trip; it is taken away, so that only the end can bring it
    // back (the settings are written at the end only).
    ASSERT_TRUE(WaitUntil([&] { return FileSize(m_folder.File("driveinfo.bin")) > 0; }, 120s, 100));
    std::filesystem::remove(m_folder.File("driveinfo.bin"));
    std::filesystem::remove(m_folder.File("prevset.dat"));

    m_x.Kill();
    EXPECT_EQ(vkr.Wait(90s), 0);
    EXPECT_EQ(vkr.SanitizerReports(), "");
    EXPECT_EQ(vkr.LeftoverProcesses(), std::vector<int64_t>{});
    EXPECT_EQ(FileSize(m_folder.File("prevset.dat")), 316);
    EXPECT_GT(FileSize(m_folder.File("driveinfo.bin")), 0);
}

// No receiver on the port: the program tells so in a box that stays until it is confirmed
// (the message box's place, 400 x 220 in the middle), and a shut-down still ends it cleanly
// while the box waits.
TEST_F(ProgramProcess, WithoutAReceiverThePortBoxShowsAndSigtermStillEndsIt) {
    Program::Options options;
    options.home = m_folder.Path();
    options.display = m_x.Name();
    Program vkr(options);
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
            return Count(shot, {0, 0, rect.width, rect.height}, 0) < rect.width * rect.height / 4;
        },
        30s, 50));
    SaveScreen(Screen(), "program_no_receiver");
    ASSERT_TRUE(vkr.Signal(SIGTERM));
    EXPECT_EQ(vkr.Wait(60s), 0);
    EXPECT_EQ(vkr.SanitizerReports(), "");
    EXPECT_EQ(vkr.LeftoverProcesses(), std::vector<int64_t>{});
}

}  // namespace
