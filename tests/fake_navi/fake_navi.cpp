// A stand-in navigation program for the display tests: a plain X11 window that tells its
// process id (_NET_WM_PID), filled green. It is started without arguments, as the
// launcher starts programs, so it takes its behaviour from its own file name:
//   ..._w<ms>   opens its window after that delay (default 0)
//   ..._nowin   never opens a window
//   ..._l<ms>   lives that long (default 60000), then ends
//   ..._noinput says it takes no keyboard input (WM_HINTS input False, as xclock and other
//               Xt programs do): a window manager cannot give it the focus
// for example "navi_w200_l30000.exe".
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

long Number(const std::string& name, const char* tag, long fallback) {
    const size_t at = name.find(tag);
    if (at == std::string::npos) return fallback;
    return std::strtol(name.c_str() + at + std::strlen(tag), nullptr, 10);
}

}  // namespace

int main(int, char** argv) {
    std::string name = argv[0];
    if (const size_t slash = name.rfind('/'); slash != std::string::npos) name = name.substr(slash + 1);
    const long delay = Number(name, "_w", 0), life = Number(name, "_l", 60000);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(life);
    if (name.find("_nowin") != std::string::npos) {
        std::this_thread::sleep_until(end);
        return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    Display* x = XOpenDisplay(nullptr);
    if (!x) return 2;
    const int screen = DefaultScreen(x);
    Window w = XCreateSimpleWindow(x, RootWindow(x, screen), 0, 0, 800, 480, 0, 0, 0x00C000);
    XStoreName(x, w, name.c_str());
    XClassHint hint{const_cast<char*>("fake_navi"), const_cast<char*>("FakeNavi")};
    XSetClassHint(x, w, &hint);
    const unsigned long pid = static_cast<unsigned long>(getpid());
    XChangeProperty(x, w, XInternAtom(x, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    if (name.find("_noinput") != std::string::npos) {
        XWMHints hints{};
        hints.flags = InputHint;
        hints.input = False;
        XSetWMHints(x, w, &hints);
    }
    XMapRaised(x, w);
    XFlush(x);
    while (std::chrono::steady_clock::now() < end) {
        while (XPending(x)) {
            XEvent ev;
            XNextEvent(x, &ev);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    XCloseDisplay(x);
    return 0;
}
