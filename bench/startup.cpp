// What the driver waits for at the program's start and sees while driving:
//   - from exec of vkr to the splash's first frame and to the main screen's first frame on an
//     X server (Xvfb), with the time the splash was on the screen (its 2000 ms minimum) as
//     its own figure, and the program's resident memory over the drive (VKR_BENCH_DRIVE_S
//     seconds, 60 by default; CI sets fewer): its peak since exec (VmHWM) and at the end;
//   - one main-screen frame composed and presented during a warning (headless);
//   - one full-screen frame handed to the X server by the SDL display (process CPU time).
// The program folder is the demo's (mkdemo: the default skin, the demo points, voice pack and
// drive), the receiver replays the demo drive on its dev/COM1 (tests/support/program_xvfb.h).
#include <benchmark/benchmark.h>

#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>

#include "app/appcore/app_core.h"
#include "app/main_dlg.h"
#include "core/relaxed.h"
#include "platform/base/fs.h"
#include "platform/window/window_headless.h"
#include "platform/window/window_sdl.h"
#include "skin/skin_store.h"
#include "support/program_xvfb.h"

// In a build with the leak checker: SDL video (and the D-Bus library it loads) keeps a few
// allocations of its own until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libSDL2-2.0.so\nleak:libdbus-1.so\n"; }

namespace {

using Clock = std::chrono::steady_clock;
using namespace program_xvfb;

// Places of the default skin: the splash's logo frames and the main screen's button row.
const ScreenRect kLogo{300, 140, 200, 200};
constexpr uint32_t kLogoFill = 0x40A0F0;
const ScreenRect kButtonRow{0, 400, 800, 80};

int Count(const platform::Image& image, uint32_t colour, bool equal) {
    int n = 0;
    for (uint32_t p : image.pixels) n += ((p & 0xFFFFFF) == colour) == equal;
    return n;
}

// A "NAME: N kB" figure of /proc/PID/status (VmRSS, VmHWM); -1 when it cannot be read.
long StatusKb(int64_t pid, const std::string& name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(name + ":", 0) == 0) return std::atol(line.c_str() + name.size() + 1);
    return -1;
}

void BM_ExecToMainScreen(benchmark::State& state) {
    XServer::Options xOptions;
    xOptions.exportDisplay = false;
    XServer x(xOptions);
    ProgramFolder folder;
    if (!x.Ok() || !folder.Ok()) {
        state.SkipWithError(("needs Xvfb and the demo folder: " + x.Error() + folder.Error()).c_str());
        return;
    }
    const char* driveEnv = std::getenv("VKR_BENCH_DRIVE_S");
    const int driveSeconds = driveEnv ? std::atoi(driveEnv) : 60;
    Receiver receiver(folder.Drive(), folder.Port());
    double splashMs = -1, mainMs = 0, rssKb = 0, peakKb = 0;
    int status = -1;
    bool sawSplash = false, sawMain = false;
    for (auto _ : state) {
        Program::Options options;
        options.home = folder.Path();
        options.display = x.Name();
        Program vkr(options);
        const auto start = vkr.StartTime();
        // The splash's logo, then the main window with its buttons drawn and the splash gone.
        WaitUntil(
            [&] {
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                const bool logo = Count(x.Grab(kLogo), kLogoFill, true) > 2000;
                if (!sawSplash && logo) {
                    sawSplash = true;
                    splashMs = ms;
                }
                // The main window shows under the splash and before it too: its first frame
                // after the splash counts (or after 30 s, when a loaded machine never put the
                // splash on the screen).
                if (!logo && (sawSplash || ms >= 30000) && x.FindWindow("Quintar_MainWnd", vkr.Pid()) != 0 &&
                    Count(x.Grab(kButtonRow), 0, false) > kButtonRow.width * kButtonRow.height / 4) {
                    sawMain = true;
                    mainMs = ms;
                }
                return sawMain || !vkr.Running();
            },
            std::chrono::seconds(120), 5);
        if (!sawMain) SaveScreen(x.Screen(), "bench_startup_failed");
        WaitUntil([&] { return !vkr.Running(); }, std::chrono::seconds(driveSeconds), 100);
        rssKb = static_cast<double>(StatusKb(vkr.Pid(), "VmRSS"));
        peakKb = static_cast<double>(StatusKb(vkr.Pid(), "VmHWM"));
        vkr.Signal(SIGTERM);
        status = vkr.Wait(std::chrono::seconds(60));
        const std::string reports = vkr.SanitizerReports();
        if (!reports.empty()) std::fputs(reports.c_str(), stderr);
    }
    if (!sawMain) {
        state.SkipWithError("the main screen never showed (the screen is in screens/bench_startup_failed.png)");
    }
    else if (status != 0) state.SkipWithError(("the program ended with status " + std::to_string(status)).c_str());
    state.counters["splash_appears_ms"] = splashMs;
    state.counters["main_screen_ms"] = mainMs;
    state.counters["splash_shown_ms"] = sawSplash ? mainMs - splashMs : -1;
    state.counters["resident_kb_after_drive"] = rssKb;
    state.counters["resident_kb_peak"] = peakKb;
    state.counters["drive_s"] = driveSeconds;
}
BENCHMARK(BM_ExecToMainScreen)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MainFrameDuringWarning(benchmark::State& state) {
    ProgramFolder folder;
    if (!folder.Ok()) {
        state.SkipWithError(("no demo folder: " + folder.Error()).c_str());
        return;
    }
    platform::fs::Configure(folder.Path(), folder.Base() + "/root");
    setenv("VKR_IPC_PREFIX", "bench-frame-", 1);
    {
        platform::FakeClock clock(1000);
        platform::HeadlessDisplay display(platform::HeadlessOptions{&clock});
        Receiver receiver(folder.Drive(), folder.Port());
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

// The SDL display's share of a frame: a full-screen window's picture copied into its
// framebuffer and put on the X server, as the display thread does for every changed window
// (at most about 60 times a second, so the time per frame is paced; the process's CPU time
// is the cost).
void BM_FramePresentedToTheServer(benchmark::State& state) {
    XServer x;
    if (!x.Ok()) {
        state.SkipWithError(("needs Xvfb: " + x.Error()).c_str());
        return;
    }
    platform::SdlDisplay display;
    if (!display.Start()) {
        state.SkipWithError(("no SDL display: " + display.Error()).c_str());
        return;
    }
    class Plain : public platform::WindowHandler {} handler;
    const platform::WindowId w =
        platform::CreateWindow({u"Dialog", u"Frame", {0, 0, x.Width(), x.Height()}, 0, false, false, false}, &handler);
    platform::ShowWindow(w, platform::kShow);
    uint32_t colour = 0;
    auto presentOne = [&] {
        const uint64_t before = display.Presented();
        {
            auto surface = platform::GetWindowSurface(w);
            std::lock_guard<std::mutex> lock(surface->Mutex());
            std::fill(surface->Pixels().pixels.begin(), surface->Pixels().pixels.end(), colour += 0x010203);
        }
        platform::MarkWindowDirty(w);
        return WaitUntil(
            [&] {
                platform::PumpMessages();
                return display.Presented() > before;
            },
            std::chrono::seconds(10), 2);
    };
    if (!presentOne()) state.SkipWithError("the display presented nothing");
    for (auto _ : state)
        if (!presentOne()) break;
    platform::DestroyWindow(w);
    display.Stop();
}
BENCHMARK(BM_FramePresentedToTheServer)->Iterations(120)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
