// The launcher and the warning overlay on the SDL display under a private Xvfb server, with
// a real other program (the tests' stand-in navigator, an X11 window of its own process):
// the program is started and comes to the front, the overlay stands above it (the X
// server's stacking and its pixels), the overlay follows a drag, and the program is
// brought back to the front by its window. Without a window manager and under openbox
// (started before the display) when it is installed, each with a navigator that takes the
// keyboard and one that takes no input (as xclock), which a window manager never gives the
// focus.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <thread>

#include "app/navi_launch.h"
#include "app/overlay_dlg.h"
#include "app/overlay_fixture.h"
#include "platform/window/window_sdl.h"
#include "support/program_xvfb.h"
#include "support/pump_messages.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern "C" const char* __lsan_default_suppressions() { return "leak:libSDL2-2.0.so\nleak:libdbus-1.so\n"; }

namespace {

constexpr uint32_t kNaviGreen = 0x00C000;

struct Setting {
    bool windowManager;
    bool noInput;  // the navigator takes no keyboard input
};
void PrintTo(const Setting& s, std::ostream* out) {
    *out << (s.windowManager ? "openbox" : "no window manager") << (s.noInput ? ", a navigator taking no input" : "");
}

class OverlayX11Test : public ::testing::TestWithParam<Setting> {
protected:
    void SetUp() override {
        if (!program_xvfb::XServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
        // SDL video keeps its first X connection for the life of the process.
        static bool s_ran = false;
        if (s_ran) GTEST_SKIP() << "one X server per process: run each case alone (ctest does)";
        s_ran = true;
        if (GetParam().windowManager && !program_xvfb::XServer::WindowManagerInstalled())
            GTEST_SKIP() << "openbox is not installed";
        program_xvfb::XServer::Options options;
        options.windowManager = GetParam().windowManager;
        m_server = std::make_unique<program_xvfb::XServer>(options);  // named in DISPLAY while it lives
        ASSERT_TRUE(m_server->Ok()) << m_server->Error();
        m_x = m_server->X();
    }
    void TearDown() override {
        // The display goes before its server; after a failure the server goes first, so
        // that a display thread still waiting on it is let go (the display is then lost).
        if (HasFailure() && m_server) {
            m_server->Kill();
            if (m_sdl) {
                EXPECT_TRUE(program_xvfb::WaitUntil([] { return platform::SdlDisplay::DisplayLost(); },
                                                    std::chrono::seconds(10)))
                    << "the display did not see its server go within 10 s";
            }
        }
        if (m_ui) m_ui->Unbuild();
        m_ui.reset();
        if (m_sdl) m_sdl->Stop();
        m_sdl.reset();
        m_x = nullptr;
        m_server.reset();
    }
    uint32_t ScreenPixel(int x, int y) {
        XImage* image = XGetImage(m_x, DefaultRootWindow(m_x), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return 0xFFFFFFFF;
        const uint32_t p = static_cast<uint32_t>(XGetPixel(image, 0, 0) & 0xFFFFFF);
        XDestroyImage(image);
        return p;
    }
    // The name of the client window the X server shows at a point.
    std::string NameAt(int x, int y) {
        Window root = DefaultRootWindow(m_x), child = 0;
        int rx, ry;
        XTranslateCoordinates(m_x, root, root, x, y, &rx, &ry, &child);
        return NameIn(child, 0);
    }
    std::string NameIn(Window w, int depth) {
        if (w == 0 || depth > 3) return "";
        char* name = nullptr;
        if (XFetchName(m_x, w, &name) && name) {
            std::string out = name;
            XFree(name);
            return out;
        }
        Window r, parent, *children = nullptr;
        unsigned int n = 0;
        std::string out;
        if (XQueryTree(m_x, w, &r, &parent, &children, &n))
            for (unsigned int i = n; i-- > 0 && out.empty();) out = NameIn(children[i], depth + 1);
        if (children) XFree(children);
        return out;
    }

    std::unique_ptr<platform::SdlDisplay> m_sdl;
    std::unique_ptr<OverlayBase> m_ui;
    std::unique_ptr<program_xvfb::XServer> m_server;
    Display* m_x = nullptr;  // the server's own connection
};

TEST_P(OverlayX11Test, TheNavigatorComesToTheFrontAndTheOverlayStaysAboveIt) {
    m_sdl = std::make_unique<platform::SdlDisplay>();
    ASSERT_TRUE(m_sdl->Start()) << m_sdl->Error();
    m_ui = std::make_unique<OverlayBase>();
    OverlayBase& ui = *m_ui;
    ui.Build(platform::ProcessClock());
    {
        ui.m_host.probe = true;
        platform::SetWindowText(ui.m_main, u"Quintar_MainWnd");
        platform::ShowWindow(ui.m_main, platform::kShow);
        {
            auto s = platform::GetWindowSurface(ui.m_main);
            std::lock_guard<std::mutex> lock(s->Mutex());
            std::fill(s->Pixels().pixels.begin(), s->Pixels().pixels.end(), 0x0000C0u);
        }
        platform::MarkWindowDirty(ui.m_main);
        ASSERT_TRUE(PumpUntil("the main screen (blue) on the screen",
                              [&] { return ScreenPixel(400, 240) == 0x0000C0u; }));

        // The navigator: the stand-in program under the device's storage.
        const std::string name = GetParam().noInput ? "navi_w100_l60000_noinput.exe" : "navi_w100_l60000.exe";
        std::filesystem::create_directories(ui.m_dev.Root() + "/Navi");
        std::filesystem::create_symlink(VKR_FAKE_NAVI, ui.m_dev.Root() + "/Navi/" + name);
        NAVI_ENTRY entry{};
        const platform::String path = u"\\Navi\\" + platform::Utf8ToUtf16(name);
        std::copy(path.begin(), path.end(), entry.szExePath);
        std::vector<NAVI_ENTRY*> entries{&entry};
        CNaviLauncher launcher(ui.m_core->PromptSink(), entries);
        launcher.m_nLoadNaviStyle = 2;
        launcher.SetMainWindow(ui.m_main);

        COverlayDlg overlay(*ui.m_core, ui.m_host);
        overlay.BringToFront();
        ASSERT_EQ(launcher.LaunchNavi(0), 1);
        EXPECT_TRUE(launcher.IsNaviRunning());  // the exit button waits for it
        ASSERT_TRUE(PumpUntil("the navigator (green) in front after its start",
                              [&] { return ScreenPixel(400, 240) == kNaviGreen; }))
            << std::hex << ScreenPixel(400, 240);
        EXPECT_EQ(NameAt(400, 240), name);
        EXPECT_EQ(ui.m_host.IsCovered(), 1);

        // A warning: the overlay shows above the navigator where the skin places it.
        GPS_INFO& g = ui.Gps();
        g.wSpeed = 60;
        g.wWarnType = 12;
        g.wWarnLimit = 60;
        g.wWarnDistance = 300;
        g.wWarnActive = 1;
        const uint32_t warnBackground = OverlayBase::kWarnBackground & 0xFFFFFF;
        ASSERT_TRUE(PumpUntil("the warning overlay above the navigator",
                              [&] { return ScreenPixel(120 + 5, 40 + 75) == warnBackground; }))
            << std::hex << ScreenPixel(125, 115);
        EXPECT_EQ(ScreenPixel(120 + 20, 40 + 20), OverlayBase::LimitColour(4) & 0xFFFFFF);
        EXPECT_EQ(ScreenPixel(400, 240), kNaviGreen);
        EXPECT_FALSE(platform::IsWindowVisible(ui.m_main));

        // The navigator raises itself over everything: the overlay is put back on top.
        Window navi = 0;
        {
            Window root = DefaultRootWindow(m_x), child = 0;
            int rx, ry;
            XTranslateCoordinates(m_x, root, root, 400, 240, &rx, &ry, &child);
            navi = child;
        }
        XRaiseWindow(m_x, navi);
        XFlush(m_x);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ASSERT_TRUE(PumpUntil("the overlay put back above the navigator that raised itself",
                              [&] { return ScreenPixel(125, 115) == warnBackground; }));

        // A drag of the overlay: the window follows and the place is kept.
        platform::InjectPointerDown({150, 60});
        platform::InjectPointerUp({190, 90});
        ASSERT_TRUE(PumpUntil("the dragged overlay's place kept", [&] { return ui.m_core->m_ptWarnOverlay.x == 160; }));
        EXPECT_EQ(ui.m_core->m_ptWarnOverlay.y, 70);
        ASSERT_TRUE(PumpUntil("the overlay's window at its new place",
                              [&] { return ScreenPixel(160 + 5, 70 + 75) == warnBackground; }));

        // The warning ends: the main screen comes back, the navigator stays in front.
        g.wWarnActive = 0;
        ASSERT_TRUE(PumpUntil("the main screen shown again once the warning ended",
                              [&] { return platform::IsWindowVisible(ui.m_main); }));
        ASSERT_TRUE(PumpUntil("the navigator (green) still in front once the warning ended",
                              [&] { return ScreenPixel(165, 145) == kNaviGreen; }))
            << std::hex << ScreenPixel(165, 145);

        // The main screen in front; a second press brings the running navigator back by its
        // window, with no second copy.
        platform::SetForegroundWindow(ui.m_main);
        ASSERT_TRUE(PumpUntil("the main screen (blue) brought to the front",
                              [&] { return ScreenPixel(400, 240) == 0x0000C0u; }));
        ASSERT_EQ(launcher.LaunchNavi(0), 1);
        ASSERT_TRUE(PumpUntil("the running navigator (green) brought back by its window",
                              [&] { return ScreenPixel(400, 240) == kNaviGreen; }))
            << std::hex << ScreenPixel(400, 240);
        int copies = 0;
        platform::EnumOtherProgramWindows([&](platform::WindowId w) {
            uint32_t pid = 0;
            platform::GetWindowThread(w, &pid);
            copies += pid != 0 && pid != static_cast<uint32_t>(getpid());
            return true;
        });
        EXPECT_EQ(copies, 1);
        platform::DestroyWindow(overlay.Window());
    }
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, OverlayX11Test,
                         ::testing::Values(Setting{false, false}, Setting{false, true}, Setting{true, false},
                                           Setting{true, true}),
                         [](const auto& info) {
                             return std::string(info.param.windowManager ? "Openbox" : "NoWindowManager") +
                                    (info.param.noInput ? "_NavigatorTakingNoInput" : "");
                         });

}  // namespace
