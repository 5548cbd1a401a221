// What the driver waits for at the program's start and sees while driving:
//   - from exec of vkr to the main screen's first frame on an X server (Xvfb), with the
//     splash shown before it (its 2000 ms minimum) as its own figure, and the program's
//     resident memory after it has driven for a while (VKR_BENCH_DRIVE_S seconds, 60 by
//     default; CI sets fewer);
//   - one main-screen frame composed and presented during a warning (headless).
// The program folder is generated here: the main screen's skin in solid colours and a
// receiver fed on dev/COM1 from a drive written by the NMEA tools.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "app/appcore/app_core.h"
#include "app/main_dlg.h"
#include "core/relaxed.h"
#include "platform/base/fs.h"
#include "platform/base/process.h"
#include "platform/window/window_headless.h"
#include "skin/skin_store.h"
#include "tests/app/main_skin.h"
#include "tools/mknmea/feed.h"
#include "tools/mknmea/route_drive.h"

// Last: Xlib's macros would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using Clock = std::chrono::steady_clock;

// A program folder in a temporary device tree.
class BenchFolder {
public:
    BenchFolder() {
        char tmpl[] = "/tmp/vkr-bench-startup-XXXXXX";
        if (!mkdtemp(tmpl)) return;
        m_base = tmpl;
        m_program = m_base + "/root/vkr";
        std::filesystem::create_directories(m_program + "/dev");
        main_skin::Package package;
        main_skin::Build(package);
        const std::vector<uint8_t> bytes = package.Writer().Build();
        std::ofstream(m_program + "/RES_800x480.lds", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // A straight drive at 60 km/h for ten minutes.
        std::vector<mknmea::RouteWaypoint> route;
        std::string error;
        mknmea::ParseRouteCsv("lat,lon,speed_kmh,stop_s\n31.2000,121.4000,60,0\n31.2900,121.4000,0,5\n", route, error);
        mknmea::DriveOptions options;
        mknmea::ParseUtc("2026-12-15T08:00:00Z", options.startUtcMs);
        m_drive = mknmea::WriteDrive(mknmea::PlanDrive(route, options), options.rateHz);
    }
    ~BenchFolder() {
        if (!m_base.empty()) std::filesystem::remove_all(m_base);
    }
    bool Ok() const { return !m_base.empty() && !m_drive.empty(); }
    const std::string& Base() const { return m_base; }
    const std::string& Program() const { return m_program; }
    const std::string& Drive() const { return m_drive; }

private:
    std::string m_base, m_program, m_drive;
};

// The receiver: the drive fed on the program's dev/COM1 at its own pace.
class Receiver {
public:
    Receiver(const std::string& drive, const std::string& port) : m_pieces(mknmea::PlanFeed(drive)) {
        m_thread = std::thread([this, port] { mknmea::Feed(m_pieces, port, m_stop); });
    }
    ~Receiver() {
        m_stop = true;
        m_thread.join();
    }

private:
    std::vector<mknmea::FeedPiece> m_pieces;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

class XServer {
public:
    XServer() {
        if (access("/usr/bin/Xvfb", X_OK) != 0) return;
        for (int n = 171; n < 200 && !m_x; ++n) {
            struct stat st{};
            if (stat(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), &st) == 0) continue;
            m_name = std::string(":").append(std::to_string(n));
            m_pid = platform::StartProcess("/usr/bin/Xvfb", {m_name, "-screen", "0", "800x480x24", "-nolisten", "tcp"});
            for (int i = 0; i < 200 && !m_x; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
                m_x = XOpenDisplay(m_name.c_str());
            }
        }
    }
    ~XServer() {
        if (m_x) XCloseDisplay(m_x);
        if (m_pid > 0) {
            kill(static_cast<pid_t>(m_pid), SIGTERM);
            platform::WaitProcess(m_pid);
        }
    }
    bool Ok() const { return m_x != nullptr; }
    const std::string& Name() const { return m_name; }
    uint32_t Pixel(int x, int y) {
        XImage* image = XGetImage(m_x, DefaultRootWindow(m_x), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return 0;
        const uint32_t p = static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFF;
        XDestroyImage(image);
        return p;
    }

private:
    std::string m_name;
    int64_t m_pid = -1;
    Display* m_x = nullptr;
};

long ResidentKb(int64_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

void BM_ExecToMainScreen(benchmark::State& state) {
    XServer x;
    BenchFolder folder;
    if (!x.Ok() || !folder.Ok()) {
        state.SkipWithError("needs Xvfb and a temporary folder");
        return;
    }
    const char* driveEnv = std::getenv("VKR_BENCH_DRIVE_S");
    const int driveSeconds = driveEnv ? std::atoi(driveEnv) : 60;
    Receiver receiver(folder.Drive(), folder.Program() + "/dev/COM1");
    const uint32_t splash = main_skin::kSplash & 0xFFFFFF, main = main_skin::kBackground & 0xFFFFFF;
    double splashMs = 0, mainMs = 0, rssKb = 0;
    for (auto _ : state) {
        setenv("DISPLAY", x.Name().c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("VKR_HOME", folder.Program().c_str(), 1);
        setenv("VKR_IPC_PREFIX", "bench-startup-", 1);
        const auto start = Clock::now();
        const int64_t pid = platform::StartProcess(VKR_PROGRAM, {});
        unsetenv("VKR_HOME");
        bool sawSplash = false, sawMain = false;
        while (Clock::now() - start < std::chrono::seconds(30) && !sawMain) {
            const uint32_t p = x.Pixel(5, 200);
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            if (!sawSplash && p == splash) {
                sawSplash = true;
                splashMs = ms;
            }
            if (sawSplash && p == main) {
                sawMain = true;
                mainMs = ms;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::this_thread::sleep_for(std::chrono::seconds(driveSeconds));
        rssKb = static_cast<double>(ResidentKb(pid));
        kill(static_cast<pid_t>(pid), SIGTERM);
        platform::WaitProcess(pid);
        if (!sawMain) state.SkipWithError("the main screen never showed");
    }
    state.counters["splash_appears_ms"] = splashMs;
    state.counters["main_screen_ms"] = mainMs;
    state.counters["splash_shown_ms"] = mainMs - splashMs;
    state.counters["resident_kb_after_drive"] = rssKb;
    state.counters["drive_s"] = driveSeconds;
}
BENCHMARK(BM_ExecToMainScreen)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MainFrameDuringWarning(benchmark::State& state) {
    BenchFolder folder;
    if (!folder.Ok()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    platform::fs::Configure(folder.Program(), folder.Base() + "/root");
    setenv("VKR_IPC_PREFIX", "bench-frame-", 1);
    {
        platform::FakeClock clock(1000);
        platform::HeadlessDisplay display(platform::HeadlessOptions{&clock});
        Receiver receiver(folder.Drive(), folder.Program() + "/dev/COM1");
        CAppCore core;
        CMainDlg dlg(core, &clock);
        // Through the start-up sequence, then a speed camera 300 m ahead.
        display.AddIdleAction([&] {
            if (!dlg.m_bStartupDone) return false;
            GPS_INFO& g = core.m_gpsInfo;
            StoreRelaxed(g.wWarnActive, 1);
            StoreRelaxed(g.wWarnType, 15);
            StoreRelaxed(g.wWarnLimit, 60);
            StoreRelaxed(g.wWarnDistance, 300);
            dlg.DrawInfo(1);
            for (auto _ : state) dlg.DrawInfo(1);
            dlg.EndDialog(platform::kIdOk);
            return true;
        });
        dlg.DoModal();
    }
    GetSkinStore().Free();
    platform::fs::Configure();
}
BENCHMARK(BM_MainFrameDuringWarning)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
