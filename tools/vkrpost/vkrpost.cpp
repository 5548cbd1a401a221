// vkrpost: posts a window message to another program's window found by its title, the way
// an outside program talks to VKR (for example "vkrpost Quintar_MainWnd 3038 0 0" asks the
// main screen to load the playing song's lyrics). Needs the X display of the program.
//   vkrpost TITLE MESSAGE [WPARAM [LPARAM]]
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/base/text.h"
#include "platform/window/window.h"
#include "platform/window/window_sdl.h"

// SDL video keeps a few allocations of its own (and of D-Bus) until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libSDL2-2.0.so\nleak:libdbus-1.so\n"; }

namespace {

constexpr int kLingerMs = 1000;

int Usage(FILE* out) {
    std::fprintf(out,
                 "usage: vkrpost TITLE MESSAGE [WPARAM [LPARAM]]\n"
                 "Posts MESSAGE (0..65535) with WPARAM and LPARAM (decimal, default 0) to the\n"
                 "window titled TITLE on the X display named by DISPLAY. Exit code 0 when posted,\n"
                 "1 when no such window exists or the post failed, 2 for a bad command line.\n");
    return out == stdout ? 0 : 2;
}

bool ParseNumber(const char* text, long min, long max, long& out) {
    if (!text || !*text) return false;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || v < min || v > max) return false;
    out = v;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) return Usage(stdout);
    if (argc < 3 || argc > 5) return Usage(stderr);
    long message = 0, wParam = 0, lParam = 0;
    if (!ParseNumber(argv[2], 0, 0xFFFF, message) || (argc > 3 && !ParseNumber(argv[3], 0, 0x7FFFFFFFL, wParam)) ||
        (argc > 4 && !ParseNumber(argv[4], -0x7FFFFFFFL - 1, 0x7FFFFFFFL, lParam)))
        return Usage(stderr);
    bool complete = false;
    const platform::String title = platform::Utf8ToUtf16(argv[1], &complete);
    if (!complete || title.empty()) return Usage(stderr);

    platform::SdlDisplay display;
    if (!display.Start()) {
        std::fprintf(stderr, "vkrpost: no display: %s\n", display.Error().c_str());
        return 1;
    }
    int result = 1;
    if (platform::WindowId window = platform::FindWindow(nullptr, title.c_str())) {
        if (platform::PostMessage(window, static_cast<uint32_t>(message), static_cast<uintptr_t>(wParam),
                                  static_cast<intptr_t>(lParam))) {
            // The receiver takes a message only while its sender still runs (it checks the
            // sending process): stay a moment for it to read the message.
            std::this_thread::sleep_for(std::chrono::milliseconds(kLingerMs));
            result = 0;
        } else {
            std::fprintf(stderr, "vkrpost: the message could not be posted\n");
        }
    } else {
        std::fprintf(stderr, "vkrpost: no window titled %s\n", argv[1]);
    }
    display.Stop();
    return result;
}
