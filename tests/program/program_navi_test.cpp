// The navigation button under a window manager: build/app/main/vkr on the demo folder under a
// private Xvfb with openbox, started before the program or while it runs, with the tests'
// stand-in navigator as its first navigation program, one that takes no keyboard input (as
// xclock and other Xt programs say). The tap on 导航1 brings the navigator in front of the
// main screen; the driver's switch back to the main screen through the window manager, as a
// task bar does, holds, and the main screen (under openbox started first) covers the whole
// screen. The receiver stands still far from every warning point, so that no overlay comes.
// Screens are kept under build-test/screens/navi_*.png.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "platform/base/process.h"
#include "support/program_xvfb.h"

using namespace program_xvfb;
using namespace std::chrono_literals;

namespace {

const char kMainTitle[] = "Quintar_MainWnd";
// The navigator's name tells the stand-in to take no input and to live 10 minutes.
const char kNavigator[] = "navi_l600000_noinput";
constexpr uint32_t kNaviGreen = 0x00C000;
// 导航1 (主_导航1_位置, 100 x 64) in design pixels.
constexpr int kNavi1X = 464 + 50, kNavi1Y = 402 + 32;
// A metre at walking pace and then standing, away from the demo's points (and below the
// overlay's 8 km/h).
const char kStand[] =
    "lat,lon,speed_kmh,stop_s\n"
    "22.4000000,113.80000,1,0\n"
    "22.4000100,113.80000,0,900\n";

bool Exists(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0;
}

class ProgramNaviTest : public ::testing::TestWithParam<bool> {
protected:
    bool WindowManagerFirst() const { return GetParam(); }

    void SetUp() override {
        if (!XServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
        if (!XServer::WindowManagerInstalled()) GTEST_SKIP() << "openbox is not installed";
        XServer::Options options;
        options.windowManager = WindowManagerFirst();
        m_x = std::make_unique<XServer>(options);
        ASSERT_TRUE(m_x->Ok()) << m_x->Error();
        ASSERT_TRUE(m_folder.Ok()) << m_folder.Error();
        {
            std::ofstream csv(m_folder.File("stand.csv"));
            csv << kStand;
        }
        const int64_t route = platform::StartProcess(
            ToolPath("mknmea"), {"route", m_folder.File("stand.csv"), m_folder.File("stand.nmea")});
        ASSERT_TRUE(route > 0 && platform::WaitProcess(route) == 0);
        // The navigator under the device root (the program folder's parent), registered in
        // the settings file a first run (without a display) leaves at its end.
        const std::string navi = m_folder.Base() + "/root/Navi";
        std::filesystem::create_directories(navi);
        std::filesystem::create_symlink(VKR_FAKE_NAVI, navi + "/" + kNavigator);
        Program::Options o;
        o.home = m_folder.Path();
        Program first(o);
        ASSERT_TRUE(first.Started());
        ASSERT_TRUE(WaitUntil([&] { return Exists(m_folder.File("dev/COM3")) || !first.Running(); }, 60s))
            << "the first run made no virtual port within 60 s";
        ASSERT_TRUE(first.Signal(SIGTERM));
        ASSERT_EQ(first.Wait(60s), 0) << "the first run did not end cleanly within 60 s of SIGTERM";
        ASSERT_TRUE(RegisterNavigationProgram(m_folder.File("prevset.dat"), std::string("\\Navi\\") + kNavigator));
    }
    void TearDown() override {
        m_vkr.reset();
        if (m_navigator > 0) kill(static_cast<pid_t>(m_navigator), SIGKILL);  // a process group of its own
        m_receiver.reset();
    }
    std::string Shot(const char* name) const {
        return std::string("navi_") + name + (WindowManagerFirst() ? "_openbox_first" : "_openbox_later");
    }

    // The program up to its main screen (its splash gone, the version label drawn a second
    // after the start-up), with openbox started meanwhile when it comes later; the main window.
    unsigned long Start() {
        m_receiver = std::make_unique<Receiver>(m_folder.File("stand.nmea"), m_folder.Port());
        if (!m_receiver->Ok()) {
            ADD_FAILURE() << "no receiver";
            return 0;
        }
        Program::Options o;
        o.home = m_folder.Path();
        o.display = m_x->Name();
        m_vkr = std::make_unique<Program>(o);
        unsigned long main = 0;
        const bool up = WaitUntil(
            [&] {
                main = m_x->FrontWindow(kMainTitle, m_vkr->Pid());
                return (main != 0 && VersionShown()) || !m_vkr->Running();
            },
            180s, 50);
        if (!up || !m_vkr->Running()) {
            ADD_FAILURE() << "no main screen within 180 s\n" << m_x->DescribeWindows();
            return 0;
        }
        if (!WindowManagerFirst() && !m_x->StartWindowManager()) {
            ADD_FAILURE() << m_x->Error();
            return 0;
        }
        return main;
    }
    bool VersionShown() {
        // 主_版本_文字区域 in 主_版本_文字颜色, over the whole screen's main window.
        const platform::Image label = m_x->Grab({690, 354, 110, 16});
        int n = 0;
        for (uint32_t p : label.pixels) n += (p & 0xFFFFFF) == 0xA0A0A0;
        return n > 5;
    }
    // The navigator's pixels where the screen's middle and corners are.
    int NavigatorPoints() {
        int n = 0;
        for (auto [x, y] : {std::pair{400, 240}, {20, 40}, {780, 40}, {20, 460}, {780, 460}})
            n += m_x->Pixel(x, y) == kNaviGreen;
        return n;
    }

    std::unique_ptr<XServer> m_x;
    ProgramFolder m_folder;
    std::unique_ptr<Receiver> m_receiver;
    std::unique_ptr<Program> m_vkr;
    int64_t m_navigator = 0;
};

TEST_P(ProgramNaviTest, TheNavigatorComesInFrontAndTheDriversSwitchBackHolds) {
    const unsigned long main = Start();
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(m_x->TapDesign(main, kNavi1X, kNavi1Y));
    unsigned long navi = 0;
    ASSERT_TRUE(WaitUntil([&] { return (navi = m_x->FindWindow(kNavigator)) != 0; }, 60s))
        << "no window of the navigator within 60 s of the tap\n" << m_x->DescribeWindows();
    m_navigator = WindowPid(m_x->X(), navi);
    const bool inFront = WaitUntil([&] { return m_x->Pixel(400, 240) == kNaviGreen; }, 30s);
    SaveScreen(m_x->Screen(), Shot("started"));
    ASSERT_TRUE(inFront) << "the navigator not in front within 30 s of its window\n" << m_x->DescribeWindows();

    // The driver switches back to the program: its main screen comes in front and stays
    // there past the launcher's requests (every half second while it keeps the navigator in
    // front).
    ASSERT_TRUE(m_x->Activate(main));
    ASSERT_TRUE(WaitUntil([&] { return NavigatorPoints() == 0; }, 30s))
        << "the main screen not in front within 30 s of the switch\n" << m_x->DescribeWindows();
    const auto back = std::chrono::steady_clock::now();
    EXPECT_FALSE(WaitUntil([&] { return NavigatorPoints() != 0; }, 3s))
        << "the navigator in front again "
        << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - back).count()
        << " ms after the switch back\n"
        << m_x->DescribeWindows();
    SaveScreen(m_x->Screen(), Shot("switched_back"));
    if (WindowManagerFirst()) {
        // Undecorated over the whole screen.
        ScreenRect r;
        ASSERT_TRUE(m_x->WindowRect(main, r));
        EXPECT_EQ(r.x, 0);
        EXPECT_EQ(r.y, 0);
        EXPECT_EQ(r.width, 800);
        EXPECT_EQ(r.height, 480);
        EXPECT_TRUE(VersionShown());
    }
    EXPECT_TRUE(m_vkr->Signal(SIGTERM));
    EXPECT_EQ(m_vkr->Wait(60s), 0) << "the program did not end cleanly within 60 s of SIGTERM";
    EXPECT_EQ(m_vkr->SanitizerReports(), "");
}

INSTANTIATE_TEST_SUITE_P(WindowManager, ProgramNaviTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "OpenboxFirst" : "OpenboxLater"; });

}  // namespace
