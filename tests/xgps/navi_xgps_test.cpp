// A real navigation program that nobody here wrote, under the running program: xgps (a GTK
// program of gpsd's clients) registered as the first navigation entry (/usr/bin/xgps), gpsd
// reading VKR's virtual port COM3 while a stretch of the demo route is fed on COM1. The
// navigation button starts xgps; its window comes; while the warning of the route's first
// speed camera is in force the warning overlay stands above it (in the X server's stacking
// order and in the pixels where the skin places it); the overlay is dragged and its new place
// is where it shows after a restart; the exit button is refused while xgps runs under launch
// style 2 and ends VKR with xgps left running under style 1. Once without a window manager
// and once under openbox. Screens are kept under build-test/screens/.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/process.h"
#include "support/program_xvfb.h"

// Last: Xlib's macros would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using namespace program_xvfb;
using namespace std::chrono_literals;

namespace {

const char kMainTitle[] = "Quintar_MainWnd";
const char kXgps[] = "/usr/bin/xgps";
const char kGpsd[] = "/usr/sbin/gpsd";
const char kGpspipe[] = "/usr/bin/gpspipe";

// The default skin's places (design pixels of the 800 x 480 screen): the navigation and exit
// buttons (100 x 64), the warning overlay (200 x 240) at its default floating place, and in
// it the limit picture's red ring and white face.
constexpr int kNavi1X = 464 + 50, kExitX = 692 + 50, kButtonY = 402 + 32;
constexpr int kOverlayW = 200, kOverlayH = 240;
constexpr int kDefaultOverlayX = 590, kDefaultOverlayY = 10;
constexpr int kRingX = 11, kRingY = 100, kFaceX = 40, kFaceY = 100;
constexpr uint32_t kRing = 0xE02020, kFace = 0xFFFFFF;
// prevset.dat: the warning overlay's place.
constexpr size_t kWarnPointOffset = 271;

// A stretch of the demo route: standing 400 m before its first speed camera (limit 60) while
// the program and the navigator come up (they take 8 s on a quiet machine; the warning, which
// the overlay needs, lasts until the camera is passed, 30 + 24 s after the feed's start),
// then north past the camera at 60 km/h, then standing still (no warning, and no overlay
// below 8 km/h).
const char kStretch[] =
    "lat,lon,speed_kmh,stop_s\n"
    "22.5044900,113.93000,60,30\n"
    "22.5112000,113.93000,0,900\n";

bool Near(uint32_t a, uint32_t b, int tolerance = 48) {
    for (int shift : {0, 8, 16}) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance) return false;
    }
    return true;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return static_cast<bool>(out);
}

uint32_t Le32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

struct Point {
    int x = 0, y = 0;
};
Point SavedWarnOverlayPoint(const std::string& file) {
    const std::string b = ReadFile(file);
    if (b.size() < kWarnPointOffset + 8) return {-1, -1};
    return {static_cast<int32_t>(Le32(b, kWarnPointOffset)), static_cast<int32_t>(Le32(b, kWarnPointOffset + 4))};
}

// A loopback TCP port held for gpsd while the test runs: bound here with SO_REUSEADDR and
// never listened on, so that no other program can bind it meanwhile, while gpsd, which binds
// with SO_REUSEADDR too, can listen on it.
class HeldPort {
public:
    HeldPort() : m_socket(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        const int one = 1;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (m_socket >= 0 && setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == 0 &&
            bind(m_socket, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            getsockname(m_socket, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            m_port = ntohs(a.sin_port);
    }
    ~HeldPort() {
        if (m_socket >= 0) close(m_socket);
    }
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;
    int Port() const { return m_port; }

private:
    int m_socket;
    int m_port = 0;
};

// Whether gpsd answers on the loopback port: a client connecting gets its VERSION line.
bool GpsdAnswers(int port) {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    std::string got;
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        timeval wait{5, 0};
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        char buffer[256];
        const ssize_t n = recv(s, buffer, sizeof buffer, 0);
        if (n > 0) got.assign(buffer, static_cast<size_t>(n));
    }
    close(s);
    return got.find("\"class\":\"VERSION\"") != std::string::npos;
}

int64_t ParentOf(int64_t pid) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    long long parent = 0;
    char state = 0;
    return std::sscanf(stat.c_str() + close + 1, " %c %lld", &state, &parent) == 2 ? parent : 0;
}

bool Alive(int64_t pid) { return pid > 0 && kill(static_cast<pid_t>(pid), 0) == 0; }

// A helper program of the test, ended (SIGTERM, then SIGKILL) with the object.
struct Helper {
    std::shared_ptr<platform::ProcessHandle> process;
    Helper() = default;
    Helper(const std::string& path, const std::vector<std::string>& args) : process(platform::SpawnProcess(path, args)) {}
    ~Helper() { End(); }
    Helper& operator=(Helper&& other) noexcept {
        End();
        process = std::move(other.process);
        return *this;
    }
    bool Running() { return process && process->IsRunning(); }
    void End() {
        if (!Running()) return;
        kill(static_cast<pid_t>(process->Pid()), SIGTERM);
        if (!process->Wait(5000)) {
            kill(static_cast<pid_t>(process->Pid()), SIGKILL);
            process->Wait(5000);
        }
    }
};

// The test's own look at the X server: the windows of the programs in stacking order, and a
// drag through XTEST.
class XLook {
public:
    struct Client {
        Window window = 0;
        int stack = -1;  // the place of its top-level window among the root's children, 0 lowest
        std::string title;
        int64_t pid = 0;
        ScreenRect rect;
    };

    explicit XLook(const std::string& display) : m_x(XOpenDisplay(display.c_str())) {
        if (m_x) XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~XLook() {
        if (m_x) XCloseDisplay(m_x);
    }
    bool Ok() const { return m_x != nullptr; }

    // Every viewable window that carries a process id.
    std::vector<Client> Clients() {
        std::vector<Client> out;
        if (!m_x) return out;
        XSync(m_x, False);
        Window root = DefaultRootWindow(m_x), r, parent, *children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(m_x, root, &r, &parent, &children, &n)) return out;
        for (unsigned int i = 0; i < n; ++i) Collect(children[i], static_cast<int>(i), 0, out);
        if (children) XFree(children);
        return out;
    }
    std::string Describe() {
        std::string out;
        for (const Client& c : Clients())
            out += "  [" + std::to_string(c.stack) + "] pid " + std::to_string(c.pid) + " \"" + c.title + "\" " +
                   std::to_string(c.rect.width) + "x" + std::to_string(c.rect.height) + "+" + std::to_string(c.rect.x) +
                   "+" + std::to_string(c.rect.y) + "\n";
        return out;
    }

    // Press at `from`, move to `to` in steps, release.
    bool Drag(Point from, Point to, int steps = 20) {
        int e, er, ma, mi;
        if (!m_x || !XTestQueryExtension(m_x, &e, &er, &ma, &mi)) return false;
        const int screen = DefaultScreen(m_x);
        XTestFakeMotionEvent(m_x, screen, from.x, from.y, CurrentTime);
        XSync(m_x, False);
        std::this_thread::sleep_for(50ms);
        XTestFakeButtonEvent(m_x, 1, True, CurrentTime);
        XSync(m_x, False);
        std::this_thread::sleep_for(100ms);
        for (int i = 1; i <= steps; ++i) {
            XTestFakeMotionEvent(m_x, screen, from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps,
                                 CurrentTime);
            XSync(m_x, False);
            std::this_thread::sleep_for(40ms);
        }
        std::this_thread::sleep_for(150ms);
        XTestFakeButtonEvent(m_x, 1, False, CurrentTime);
        XSync(m_x, False);
        return true;
    }

private:
    void Collect(Window w, int stack, int depth, std::vector<Client>& out) {
        XWindowAttributes a;
        if (depth > 3 || !XGetWindowAttributes(m_x, w, &a) || a.map_state != IsViewable) return;
        if (const int64_t pid = WindowPid(m_x, w)) {
            Client c;
            c.window = w;
            c.stack = stack;
            c.pid = pid;
            c.title = TitleOf(w);
            Window child;
            XTranslateCoordinates(m_x, w, DefaultRootWindow(m_x), 0, 0, &c.rect.x, &c.rect.y, &child);
            c.rect.width = a.width;
            c.rect.height = a.height;
            out.push_back(c);
            return;
        }
        Window r, parent, *children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(m_x, w, &r, &parent, &children, &n)) return;
        for (unsigned int i = 0; i < n; ++i) Collect(children[i], stack, depth + 1, out);
        if (children) XFree(children);
    }
    std::string TitleOf(Window w) {
        std::string title;
        Atom type;
        int format;
        unsigned long count = 0, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m_x, w, XInternAtom(m_x, "_NET_WM_NAME", False), 0, 1024, False,
                               XInternAtom(m_x, "UTF8_STRING", False), &type, &format, &count, &after,
                               &data) == Success &&
            data && count > 0)
            title.assign(reinterpret_cast<char*>(data), count);
        if (data) XFree(data);
        if (title.empty()) {
            char* name = nullptr;
            if (XFetchName(m_x, w, &name) && name) {
                title = name;
                XFree(name);
            }
        }
        return title;
    }

    Display* m_x;
};

class NaviXgpsTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (!XServer::Installed()) GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps)";
        if (GetParam() && !XServer::WindowManagerInstalled()) GTEST_SKIP() << "openbox is not installed";
        for (const char* p : {kXgps, kGpsd, kGpspipe})
            if (access(p, X_OK) != 0) GTEST_SKIP() << p << " is not installed (gpsd, gpsd-clients: scripts/install-deps)";
        // xgps needs GTK 3 through the GObject bindings to open its window.
        const int64_t probe = platform::StartProcess(
            "/usr/bin/python3", {"-c", "import gi; gi.require_version('Gtk', '3.0'); from gi.repository import GLib"});
        if (probe <= 0 || platform::WaitProcess(probe) != 0)
            GTEST_SKIP() << "python3-gi or gir1.2-gtk-3.0 is missing (scripts/install-deps)";

        XServer::Options options;
        options.windowManager = GetParam();
        m_x = std::make_unique<XServer>(options);
        ASSERT_TRUE(m_x->Ok()) << m_x->Error();
        m_look = std::make_unique<XLook>(m_x->Name());
        ASSERT_TRUE(m_look->Ok());
        m_folder = std::make_unique<ProgramFolder>();
        ASSERT_TRUE(m_folder->Ok()) << m_folder->Error();
        ASSERT_TRUE(WriteFile(m_folder->File("stretch.csv"), kStretch));
        const int64_t route = platform::StartProcess(
            ToolPath("mknmea"), {"route", m_folder->File("stretch.csv"), m_folder->File("stretch.nmea")});
        ASSERT_TRUE(route > 0 && platform::WaitProcess(route) == 0);
        m_gpsdPort = m_port.Port();
        ASSERT_GT(m_gpsdPort, 0);
    }

    std::string Settings() const { return m_folder->File("prevset.dat"); }
    std::string Shot(const char* name) const { return std::string(name) + (GetParam() ? "_openbox" : "_nowm"); }
    void SetLaunchStyle(int style) {
        std::string config = ReadFile(m_folder->File("config.ini"));
        const size_t at = config.find("loadnavi_style=");
        if (at != std::string::npos) config.erase(at, config.find('\n', at) + 1 - at);
        config += "loadnavi_style=" + std::to_string(style) + "\r\n";
        ASSERT_TRUE(WriteFile(m_folder->File("config.ini"), config));
    }
    Program::Options ProgramOptions(bool onDisplay) const {
        Program::Options o;
        o.home = m_folder->Path();
        if (onDisplay) o.display = m_x->Name();
        o.audioFile = m_folder->File("sound.raw");
        // The navigator inherits this environment: xgps finds this test's gpsd through it.
        o.env = {"XGPSOPTS=--port " + std::to_string(m_gpsdPort)};
        return o;
    }

    // The first run leaves the settings file the program writes at its end; the test adds the
    // navigation entry to it.
    void RegisterXgps() {
        Program first(ProgramOptions(false));
        ASSERT_TRUE(first.Started());
        std::this_thread::sleep_for(2s);
        ASSERT_TRUE(first.Signal(SIGTERM));
        ASSERT_EQ(first.Wait(60s), 0) << "the first run did not end cleanly within 60 s of SIGTERM";
        ASSERT_TRUE(RegisterNavigationProgram(Settings(), kXgps)) << ReadFile(Settings()).size();
    }

    // The running program: its main window, gpsd on its virtual port COM3, the receiver on
    // COM1.
    struct Run {
        std::unique_ptr<Receiver> receiver;
        std::unique_ptr<Program> vkr;
        Helper gpsd, gpspipe;
        unsigned long main = 0;
        int64_t xgps = 0;
        // A navigator left behind by a failed check goes too (it runs in a process group of
        // its own, which the program's end leaves alone).
        ~Run() {
            vkr.reset();
            if (Alive(xgps)) kill(static_cast<pid_t>(xgps), SIGKILL);
        }
    };
    void Start(Run& run) {
        run.receiver = std::make_unique<Receiver>(m_folder->File("stretch.nmea"), m_folder->Port());
        ASSERT_TRUE(run.receiver->Ok());
        run.vkr = std::make_unique<Program>(ProgramOptions(true));
        ASSERT_TRUE(run.vkr->Started());
        WaitUntil([&] { return (run.main = m_x->FindWindow(kMainTitle, run.vkr->Pid())) != 0 || !run.vkr->Running(); },
                  90s);
        ASSERT_NE(run.main, 0u) << "no main window of the program within 90 s\n" << m_look->Describe();
        // The start-up runs under the splash, a window of its own: the buttons answer once it
        // has gone.
        auto splashShown = [&] {
            for (const XLook::Client& c : m_look->Clients())
                if (c.pid == run.vkr->Pid() && c.window != run.main) return true;
            return false;
        };
        WaitUntil(splashShown, 15s);
        ASSERT_TRUE(WaitUntil([&] { return !splashShown(); }, 90s))
            << "the splash still shown after 90 s\n" << m_look->Describe();
        std::this_thread::sleep_for(500ms);
        struct stat st{};
        ASSERT_TRUE(WaitUntil([&] { return stat(m_folder->File("dev/COM3").c_str(), &st) == 0; }, 10s))
            << "no virtual port dev/COM3 within 10 s";
        run.gpsd = Helper(kGpsd, {"-N", "-n", "-S", std::to_string(m_gpsdPort), m_folder->File("dev/COM3")});
        ASSERT_TRUE(WaitUntil([&] { return GpsdAnswers(m_gpsdPort) || !run.gpsd.Running(); }, 30s, 100))
            << "gpsd did not answer within 30 s";
        ASSERT_TRUE(run.gpsd.Running()) << "gpsd ended at its start";
        // What gpsd makes of the stream, kept for a look at the end.
        run.gpspipe = Helper(kGpspipe, {"-w", "-n", "60", "-x", "120", "-o", m_folder->File("gpspipe.json"),
                                        "127.0.0.1:" + std::to_string(m_gpsdPort)});
    }
    // Taps the first navigation button; xgps's window, started by the program.
    void LaunchXgps(Run& run) {
        ASSERT_TRUE(m_x->TapDesign(run.main, kNavi1X, kButtonY));
        XLook::Client navi;
        WaitUntil(
            [&] {
                for (const XLook::Client& c : m_look->Clients())
                    if (c.title.rfind("xgps", 0) == 0 && c.pid != run.vkr->Pid()) navi = c;
                return navi.pid != 0;
            },
            60s);
        SaveScreen(m_x->Screen(), Shot("xgps_started"));
        ASSERT_NE(navi.pid, 0) << "no window of xgps within 60 s of the tap\n" << m_look->Describe();
        EXPECT_EQ(ParentOf(navi.pid), run.vkr->Pid());  // started by the program itself
        run.xgps = navi.pid;
    }
    // The warning overlay while it shows: a window of the program of the overlay's size.
    bool FindOverlay(const Run& run, XLook::Client& overlay, XLook::Client& navi) {
        overlay = navi = {};
        for (const XLook::Client& c : m_look->Clients()) {
            if (c.pid == run.vkr->Pid() && c.rect.width == kOverlayW && c.rect.height == kOverlayH) overlay = c;
            if (c.pid == run.xgps && (navi.pid == 0 || c.stack > navi.stack)) navi = c;
        }
        return overlay.pid != 0 && navi.pid != 0;
    }
    // Waits until the overlay stands above xgps at `at` with its limit picture drawn there.
    bool WaitForOverlayDrawn(const Run& run, XLook::Client& overlay, XLook::Client& navi, Point at) {
        return WaitUntil(
            [&] {
                if (!FindOverlay(run, overlay, navi) || overlay.stack <= navi.stack) return false;
                const platform::Image screen = m_x->Screen();
                return Near(PixelAt(screen, at.x + kRingX, at.y + kRingY), kRing) &&
                       Near(PixelAt(screen, at.x + kFaceX, at.y + kFaceY), kFace);
            },
            120s, 50);
    }
    // The overlay above xgps: in the stacking order, and its pictures on the screen.
    void ExpectOverlayAboveXgps(const XLook::Client& overlay, const XLook::Client& navi, Point at) {
        EXPECT_GT(overlay.stack, navi.stack) << m_look->Describe();
        EXPECT_EQ(overlay.rect.x, at.x);
        EXPECT_EQ(overlay.rect.y, at.y);
        const platform::Image screen = m_x->Screen();
        EXPECT_TRUE(Near(PixelAt(screen, at.x + kRingX, at.y + kRingY), kRing))
            << std::hex << PixelAt(screen, at.x + kRingX, at.y + kRingY);
        EXPECT_TRUE(Near(PixelAt(screen, at.x + kFaceX, at.y + kFaceY), kFace))
            << std::hex << PixelAt(screen, at.x + kFaceX, at.y + kFaceY);
    }
    // The warning has ended (the car stands): the overlay has gone and the main screen is
    // asked to the front as another program would (message 3034).
    void MainToTheFront(Run& run) {
        XLook::Client overlay, navi;
        ASSERT_TRUE(WaitUntil([&] { return !FindOverlay(run, overlay, navi) && overlay.pid == 0; }, 90s))
            << "the overlay still shown 90 s on\n" << m_look->Describe();
        const int64_t post = platform::StartProcess(VKR_VKRPOST, {kMainTitle, "3034"});
        ASSERT_TRUE(post > 0 && platform::WaitProcess(post) == 0);
        ASSERT_TRUE(WaitUntil(
            [&] {
                const std::vector<XLook::Client> all = m_look->Clients();
                int mainStack = -1, top = -1;
                for (const XLook::Client& c : all) {
                    if (c.window == run.main) mainStack = c.stack;
                    if (c.pid == run.xgps) top = std::max(top, c.stack);
                }
                return mainStack > top;
            },
            20s))
            << "the main screen not above xgps within 20 s of 3034\n" << m_look->Describe();
        std::this_thread::sleep_for(500ms);
    }
    void ExpectGpsdSawTheDrive() {
        const std::string json = ReadFile(m_folder->File("gpspipe.json"));
        EXPECT_NE(json.find("\"lat\":22.5"), std::string::npos) << "gpsd gave no position of the drive:\n"
                                                                 << json.substr(0, 1500);
    }

    std::unique_ptr<XServer> m_x;
    std::unique_ptr<XLook> m_look;
    std::unique_ptr<ProgramFolder> m_folder;
    HeldPort m_port;
    int m_gpsdPort = 0;
};

TEST_P(NaviXgpsTest, TheOverlayStaysAboveXgpsKeepsItsDraggedPlaceAndTheExitFollowsTheLaunchStyle) {
    SetLaunchStyle(2);
    RegisterXgps();
    if (HasFatalFailure()) return;

    Point dragged;
    {
        Run run;
        Start(run);
        if (HasFatalFailure()) return;
        LaunchXgps(run);
        if (HasFatalFailure()) return;

        // The camera's warning: the overlay above xgps at the skin's floating place.
        XLook::Client overlay, navi;
        ASSERT_TRUE(WaitForOverlayDrawn(run, overlay, navi, {kDefaultOverlayX, kDefaultOverlayY}))
            << "the overlay not drawn above xgps at its place within 120 s\n" << m_look->Describe();
        SaveScreen(m_x->Screen(), Shot("xgps_overlay"));
        ExpectOverlayAboveXgps(overlay, navi, {kDefaultOverlayX, kDefaultOverlayY});

        // Dragged 300 px left and 40 down: it follows, and the place is saved at once.
        const Point from{kDefaultOverlayX + 100, kDefaultOverlayY + 120};
        ASSERT_TRUE(m_look->Drag(from, {from.x - 300, from.y + 40}));
        ASSERT_TRUE(WaitUntil(
            [&] {
                const Point p = SavedWarnOverlayPoint(Settings());
                return p.x != kDefaultOverlayX || p.y != kDefaultOverlayY;
            },
            10s))
            << "the dragged place not saved within 10 s";
        // The last move of the drag saved, and the overlay's window moved there on screen (on a
        // busy machine a while after the first move was saved).
        WaitUntil(
            [&] {
                dragged = SavedWarnOverlayPoint(Settings());
                return FindOverlay(run, overlay, navi) && overlay.rect.x == dragged.x && overlay.rect.y == dragged.y;
            },
            10s, 50);
        EXPECT_NEAR(dragged.x, kDefaultOverlayX - 300, 24);
        EXPECT_NEAR(dragged.y, kDefaultOverlayY + 40, 24);
        if (FindOverlay(run, overlay, navi)) {
            SaveScreen(m_x->Screen(), Shot("xgps_overlay_dragged"));
            EXPECT_EQ(overlay.rect.x, dragged.x);
            EXPECT_EQ(overlay.rect.y, dragged.y);
        }

        // Launch style 2: the exit button is refused while xgps runs.
        MainToTheFront(run);
        if (HasFatalFailure()) return;
        // The refusal is the message box's notice (400 x 220 in the middle), timed, over the
        // main screen; the program runs on after it.
        ASSERT_TRUE(m_x->TapDesign(run.main, kExitX, kButtonY));
        auto refusalShown = [&] {
            for (const XLook::Client& c : m_look->Clients())
                if (c.pid == run.vkr->Pid() && c.rect.width == 400 && c.rect.height == 220 && c.rect.x == 200 &&
                    c.rect.y == 130)
                    return true;
            return false;
        };
        EXPECT_TRUE(WaitUntil([&] { return refusalShown() || !run.vkr->Running(); }, 30s, 20))
            << "no refusal of the exit within 30 s\n" << m_look->Describe();
        SaveScreen(m_x->Screen(), Shot("xgps_exit_refused"));
        EXPECT_TRUE(WaitUntil([&] { return !refusalShown() || !run.vkr->Running(); }, 30s))
            << "the refusal still shown 30 s on\n" << m_look->Describe();
        EXPECT_TRUE(run.vkr->Running());
        EXPECT_NE(m_x->FindWindow(kMainTitle, run.vkr->Pid()), 0u);
        // xgps ends (after more than 5 s): the main screen comes back and the exit goes ahead.
        kill(static_cast<pid_t>(run.xgps), SIGTERM);
        ASSERT_TRUE(WaitUntil([&] { return !Alive(run.xgps) || ParentOf(run.xgps) != run.vkr->Pid(); }, 20s))
            << "xgps not ended within 20 s of SIGTERM";
        std::this_thread::sleep_for(1500ms);
        ASSERT_TRUE(m_x->TapDesign(run.main, kExitX, kButtonY));
        EXPECT_EQ(run.vkr->Wait(60s), 0) << "the program did not end cleanly within 60 s of the exit tap";
        EXPECT_EQ(run.vkr->SanitizerReports(), "");
        ExpectGpsdSawTheDrive();
    }

    // A restart with launch style 1: the overlay shows where it was dragged, and the exit
    // button ends the program while xgps runs on.
    SetLaunchStyle(1);
    Run run;
    Start(run);
    if (HasFatalFailure()) return;
    LaunchXgps(run);
    if (HasFatalFailure()) return;
    XLook::Client overlay, navi;
    ASSERT_TRUE(WaitForOverlayDrawn(run, overlay, navi, dragged))
        << "the overlay not drawn above xgps at its dragged place within 120 s\n" << m_look->Describe();
    SaveScreen(m_x->Screen(), Shot("xgps_overlay_restarted"));
    ExpectOverlayAboveXgps(overlay, navi, dragged);

    MainToTheFront(run);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(m_x->TapDesign(run.main, kExitX, kButtonY));
    EXPECT_EQ(run.vkr->Wait(60s), 0) << "the program did not end cleanly within 60 s of the exit tap";
    EXPECT_EQ(run.vkr->SanitizerReports(), "");
    EXPECT_TRUE(Alive(run.xgps));  // not ended with the program
    kill(static_cast<pid_t>(run.xgps), SIGTERM);
    WaitUntil([&] { return !Alive(run.xgps); }, 10s);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, NaviXgpsTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Openbox" : "NoWindowManager"; });

}  // namespace
