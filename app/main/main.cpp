// vkr: the driving-safety warning program.
//
//   vkr [--headless] [--help] [--version]
//
// Runs in the program folder of the executable (or $VKR_HOME): the skin package, the
// warning-point database, the voice pack and config.ini are read from there, the GPS
// receiver from dev/COM<n>. The screen is the device's size ($VKR_SCREEN, 800x480 by
// default), shown on the X display through SDL; --headless runs without a display.
// SIGTERM and SIGINT end the program as its exit button does.
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/appcore/app_core.h"
#include "app/main_app.h"
#include "app/main_dlg.h"
#include "platform/base/fs.h"
#include "platform/window/window_headless.h"
#include "platform/window/window_sdl.h"

// In a build with the leak checker: the display library (and the D-Bus library it loads)
// keeps a few allocations of its own until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libSDL2-2.0.so\nleak:libdbus-1.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

namespace {

const char kUsage[] =
    "usage: vkr [--headless] [--help] [--version]\n"
    "\n"
    "The driving-safety warning program. It reads its files from its program folder (the\n"
    "folder of the executable, or $VKR_HOME) and the GPS receiver from dev/COM<n> there.\n"
    "\n"
    "  --headless  run without a display (no screen is shown; for machines without X)\n"
    "  --help      show this text and exit\n"
    "  --version   show the program's version and exit\n"
    "\n"
    "Environment: VKR_HOME (program folder), VKR_ROOT (device root), VKR_SCREEN (screen\n"
    "size, default 800x480), VKR_DEV_DIR (serial devices), VKR_IPC_PREFIX.\n";

// Asks the main screen to end as its exit button does (or the start-up to end as soon as
// it has run). A standard box waiting for an answer, before the main screen exists or over
// it, closes, and no later one waits.
void RequestShutdown() {
    g_bShutdownRequested = 1;
    platform::SetStandardMessageBoxesEnded(true);
    const platform::WindowId main = platform::FindWindow(nullptr, kMainWindowTitle);
    if (main) platform::PostMessage(main, MainShutdownMessage(), 0, 0);
}

// Waits for SIGTERM and SIGINT (blocked in every thread) and asks the main screen to end.
void WatchSignals(sigset_t set) {
    for (;;) {
        int signal = 0;
        if (sigwait(&set, &signal) != 0) continue;
        RequestShutdown();
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Pictures and frames are large blocks that come and go with the screens: each is mapped
    // on its own and given back when freed. The allocator would otherwise raise this bound to
    // the largest block freed so far and keep every later one in a heap it never shrinks.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    bool headless = false;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("vkr %s\n", platform::Utf16ToUtf8(kProgramVersion).c_str());
            return 0;
        }
        if (arg == "--headless") {
            headless = true;
        } else {
            std::fprintf(stderr, "vkr: unknown option %s\n%s", arg.c_str(), kUsage);
            return 2;
        }
        args.push_back(arg);
    }
    CMainApp::SetProgramArguments(args);

    // A shell starts a program in the background with SIGINT ignored, and an ignored signal
    // never reaches sigwait: both are taken here whatever the parent left.
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    // Every thread started from here on inherits the blocked signals; one thread takes them.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread(WatchSignals, set).detach();

    platform::fs::Configure();
    std::unique_ptr<platform::HeadlessDisplay> headlessDisplay;
    std::unique_ptr<platform::SdlDisplay> sdl;
    if (headless) {
        platform::HeadlessOptions options;
        options.idleTurnLimit = INT_MAX;
        headlessDisplay = std::make_unique<platform::HeadlessDisplay>(options);
    } else {
        sdl = std::make_unique<platform::SdlDisplay>();
        // The X server gone (the session ended, the server crashed): end as at a normal exit,
        // with the settings and the trip log saved.
        sdl->SetLostHandler([] {
            std::fputs("vkr: the X display was lost; ending\n", stderr);
            RequestShutdown();
        });
        if (!sdl->Start()) {
            std::fprintf(stderr, "vkr: no display (%s); use --headless on a machine without X\n", sdl->Error().c_str());
            return 1;
        }
    }
    CMainApp app;
    const int status = app.Run();
    if (platform::SdlDisplay::DisplayLost()) {
        // The display thread is held inside Xlib with the connection's lock, which the
        // libraries' own exit code would wait for: the central object ends here (settings and
        // trip log saved), and the process without the exit handlers.
        EndAppCore();
        std::fflush(nullptr);
        _exit(status);
    }
    return status;
}
