/*
 * Runs the real program in a process of its own and lets a test drive and watch it from outside.
 * XServer starts a private Xvfb, and openbox if asked, and uses its own X connection to find
 * windows, send input and read pixels. ProgramFolder prepares a home folder, Receiver runs a
 * position feed, and Program starts the program with an environment changed only for the spawn.
 * The classes stop their processes or remove their folders on destruction, so the server has to
 * outlive the programs shown on it.
 */
#include "support/program_xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/base/fs.h"

// Last: Xlib's macros would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>

namespace program_xvfb {

namespace {

namespace fs = std::filesystem;

const char* kXvfb = "/usr/bin/Xvfb";
const char* kOpenbox = "/usr/bin/openbox";

// A window's property of `type` (AnyPropertyType: of any) as its 32-bit items, at most
// `max` of them (none when they are not 32-bit); nothing when the window has no such
// property.
std::optional<std::vector<unsigned long>> Property32(Display* x, Window w, Atom property, Atom type, long max) {
    Atom got = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<std::vector<unsigned long>> items;
    // A missing property is still Success, but with the type None. A property of another type than
    // asked for comes back with no items, which gives an empty list rather than nothing.
    if (XGetWindowProperty(x, w, property, 0, max, False, type, &got, &format, &count, &after, &data) == Success &&
        got != None) {
        items.emplace();
        if (data && format == 32) {
            // Xlib hands out 32-bit items as C longs, 8 bytes each on 64-bit Linux, so the data
            // can't be read as uint32_t.
            const auto* first = reinterpret_cast<const unsigned long*>(data);
            items->assign(first, first + count);
        }
    }
    if (data) XFree(data);
    return items;
}

bool Exists(const std::string& path) {
    struct stat st{};
    // stat follows symbolic links, so a link whose target is gone counts as absent.
    return stat(path.c_str(), &st) == 0;
}

// Sets environment entries for the life of the object and puts the old values back.
class ScopedEnvironment {
public:
    void Set(const std::string& name, const std::string& value) {
        Remember(name);
        setenv(name.c_str(), value.c_str(), 1);
    }
    void Unset(const std::string& name) {
        Remember(name);
        unsetenv(name.c_str());
    }
    ~ScopedEnvironment() {
        // Newest first: when a name was set twice, the later entry holds only the value in
        // between, and the oldest one, restored last, holds the original.
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1);
            else unsetenv(it->first.c_str());
        }
    }

private:
    void Remember(const std::string& name) {
        const char* old = std::getenv(name.c_str());
        // nullopt records a name that was not set at all, so that it is unset again instead of
        // being left as an empty string.
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// Windows of other programs come and go while this connection looks at them: an error about
// one that has just gone is no reason to end the test.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// Every mapped window under `parent`, depth first from the top of the stacking order (a
// window manager puts a client inside its frame), four levels deep; `visit` (window,
// depth) returns whether to look inside the window too.
void WalkMapped(Display* x, Window parent, const std::function<bool(Window, int)>& visit, int depth = 0) {
    Window root, up, *children = nullptr;
    unsigned int n = 0;
    if (depth > 4 || !XQueryTree(x, parent, &root, &up, &children, &n)) return;
    // XQueryTree lists children from bottom to top, hence the count down. The test comes before
    // the decrement, so an unsigned i works down to 0 and an empty list runs no pass.
    for (unsigned int i = n; i-- > 0;) {
        XWindowAttributes a;
        // The attributes fail for a window that went after the query. One that isn't viewable can
        // have no viewable children either, so its whole branch is skipped.
        if (!XGetWindowAttributes(x, children[i], &a) || a.map_state != IsViewable) continue;
        if (visit(children[i], depth)) WalkMapped(x, children[i], visit, depth + 1);
    }
    if (children) XFree(children);
}

std::string EnvOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    // An entry that is set but empty counts as unset.
    return v && *v ? v : fallback;
}

}  // namespace

int64_t WindowPid(::_XDisplay* x, unsigned long window) {
    // 0 stands for a window that names no process; the property is set by the client itself, so
    // not every window has it.
    const auto pid = Property32(x, window, XInternAtom(x, "_NET_WM_PID", False), XA_CARDINAL, 1);
    return pid && pid->size() == 1 ? static_cast<int64_t>(pid->front()) : 0;
}

// ---- Paths --------------------------------------------------------------------------------

std::string ProgramPath() {
#ifdef VKR_PROGRAM
    return VKR_PROGRAM;
#else
    return std::string(VKR_BINARY_DIR) + "/app/main/vkr";
#endif
}

std::string ToolPath(const std::string& tool) { return std::string(VKR_BINARY_DIR) + "/tools/" + tool + "/" + tool; }

std::string ScreensFolder() { return std::string(VKR_BINARY_DIR) + "/screens"; }

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout, int stepMs) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The condition is tested before the clock: a timeout of 0 still gets one look, and a
        // sleep that overruns the end is followed by a last one. Several callers also stop waiting
        // when a process dies, so after true they have to check that it still runs.
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
    }
}

// ---- The X server -------------------------------------------------------------------------

bool XServer::Installed() { return access(kXvfb, X_OK) == 0; }
bool XServer::WindowManagerInstalled() { return access(kOpenbox, X_OK) == 0; }

XServer::XServer() : XServer(Options{}) {}

XServer::XServer(const Options& options) : m_options(options) {
    if (!Installed()) {
        m_error = "Xvfb is not installed";
        return;
    }
    if (!StartServer(options.screen)) return;
    if (options.exportDisplay) {
        // Possible only after StartServer, which learns the display's name from the server.
        setenv("DISPLAY", m_name.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
    }
    int event = 0, error = 0, major = 0, minor = 0;
    // Without the XTest extension the server is still usable for looking, but Tap, Key and
    // MovePointer return false.
    m_xtest = XTestQueryExtension(m_x, &event, &error, &major, &minor);
    if (options.windowManager && !StartWindowManager()) {
        // A null m_x makes the other methods return their empty results. The server process itself
        // is stopped later by the destructor.
        XCloseDisplay(m_x);
        m_x = nullptr;
    }
}

bool XServer::StartServer(const std::string& screen) {
    // The server takes the first display number no other server holds (its lock file
    // decides) and writes it on the descriptor handed to it once it accepts connections.
    int answer[2];
    if (pipe2(answer, O_CLOEXEC) != 0) {
        m_error = "no pipe for Xvfb's display number";
        return false;
    }
    // The write end of the pipe is meant to be descriptor 3 in the server, the one -displayfd
    // names. -noreset keeps the server from starting afresh when its last client disconnects.
    auto server = platform::SpawnProcess(
        kXvfb, {"-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"}, nullptr, answer[1]);
    // Our copy must go: while it is open, the read below would see no end of file if the server
    // died, and would sit out the whole timeout.
    close(answer[1]);
    if (!server) {
        close(answer[0]);
        m_error = "Xvfb could not be started";
        return false;
    }
    // A loaded machine may take a while to bring the server up; its end closes the pipe.
    std::string number;
    char c = 0;
    for (;;) {
        pollfd p{answer[0], POLLIN, 0};
        // Bytes are gathered up to the newline: "99\n" makes the display ":99". A timeout of 60 s
        // for one byte, an end of file or an error leaves c as something other than the newline,
        // which the check below takes as failure.
        if (poll(&p, 1, 60000) != 1 || read(answer[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(answer[0]);
    if (c != '\n' || number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
        // The process is not in m_server yet, so the destructor would not stop it; each failure
        // from here on has to do so itself.
        kill(static_cast<pid_t>(server->Pid()), SIGKILL);
        server->Wait(10000);
        m_error = "Xvfb gave no display number";
        return false;
    }
    const std::string name = ":" + number;
    Display* x = XOpenDisplay(name.c_str());
    if (!x) {
        kill(static_cast<pid_t>(server->Pid()), SIGKILL);
        server->Wait(10000);
        m_error = "no connection to Xvfb on " + name;
        return false;
    }
    // The handler holds for the whole process, in place of Xlib's own, which would exit on the
    // first error.
    XSetErrorHandler(IgnoreXError);
    m_server = server;
    m_name = name;
    m_x = x;
    m_width = DisplayWidth(x, DefaultScreen(x));
    m_height = DisplayHeight(x, DefaultScreen(x));
    return true;
}

bool XServer::StartWindowManager() {
    if (!WindowManagerInstalled()) {
        m_error = "openbox is not installed";
        return false;
    }
    if (m_wm) {
        m_error = "openbox was started already";
        return false;
    }
    // The child takes its copy of DISPLAY when it is spawned; the test's own value comes back when
    // this function returns.
    ScopedEnvironment env;
    env.Set("DISPLAY", m_name);
    m_wm = platform::SpawnProcess(kOpenbox, {"--sm-disable"});
    if (!m_wm) {
        m_error = "openbox could not be started";
        return false;
    }
    // A window manager that follows the EWMH standard puts this property on the root window,
    // holding the id of one window of its own.
    const Atom check = XInternAtom(m_x, "_NET_SUPPORTING_WM_CHECK", False);
    const bool up = WaitUntil(
        [&] {
            const auto named = Property32(m_x, DefaultRootWindow(m_x), check, AnyPropertyType, 1);
            return (named && named->size() == 1) || !m_wm->IsRunning();
        },
        std::chrono::seconds(30));
    // The wait also ends when openbox exits, so `up` alone does not prove that it runs.
    if (!up || !m_wm->IsRunning()) {
        m_error = "openbox did not start";
        return false;
    }
    return WaitForManagedWindow();
}

// The check window is named early in openbox's start. A window mapped before its event loop
// runs can stay unmanaged (never mapped, its program waiting for ever) until some other event
// reaches the manager: seen on a loaded machine with the program's first window, released by
// any change of a root property. So the manager is up once it has managed a probe window of
// the harness's own, the root touched while waiting; the probe goes again before the test.
bool XServer::WaitForManagedWindow() {
    const Window root = DefaultRootWindow(m_x);
    const Atom wmState = XInternAtom(m_x, "WM_STATE", False);
    const Atom wake = XInternAtom(m_x, "_VKR_HARNESS_WAKE", False);
    const Atom clients = XInternAtom(m_x, "_NET_CLIENT_LIST", False);
    // A missing list counts as not containing the window.
    auto listed = [&](Window w) {
        const auto list = Property32(m_x, root, clients, XA_WINDOW, 1024);
        return list && std::find(list->begin(), list->end(), w) != list->end();
    };
    const Window probe = XCreateSimpleWindow(m_x, root, 0, 0, 1, 1, 0, 0, 0);
    XStoreName(m_x, probe, "vkr harness probe");
    XMapWindow(m_x, probe);
    long touches = 0;
    const bool managed = WaitUntil(
        [&] {
            // Each pass changes the value on the root, which raises a property event there and so
            // gives the manager something to wake up for.
            XChangeProperty(m_x, root, wake, XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&touches), 1);
            ++touches;
            XSync(m_x, False);
            // WM_STATE is put on a client's window by the window manager, so its presence on the
            // probe shows that the window was taken over.
            return Property32(m_x, probe, wmState, AnyPropertyType, 1).has_value() || !m_wm->IsRunning();
        },
        std::chrono::seconds(30), 100);
    // Cleaned up before the result is looked at, so that a failed start leaves neither the probe
    // nor the property behind.
    XDestroyWindow(m_x, probe);
    XDeleteProperty(m_x, root, wake);
    XSync(m_x, False);
    if (!managed || !m_wm->IsRunning()) {
        m_error = "openbox did not manage a window within 30 s";
        return false;
    }
    // The manager handles the destruction in its own time; until then its client list could still
    // show the probe to a test.
    if (!WaitUntil([&] { return !listed(probe); }, std::chrono::seconds(30))) {
        m_error = "openbox did not let the harness's probe window go within 30 s";
        return false;
    }
    return true;
}

XServer::~XServer() {
    // The connection goes before the server, whose end would otherwise be a fatal I/O error for
    // Xlib in this process.
    if (m_x) XCloseDisplay(m_x);
    m_x = nullptr;
    // The window manager first, while its display still exists. SIGTERM lets a process tidy up, as
    // Xvfb does with its lock file; SIGKILL follows only after 10 s.
    for (auto* p : {&m_wm, &m_server})
        if (*p && (*p)->IsRunning()) {
            kill(static_cast<pid_t>((*p)->Pid()), SIGTERM);
            if (!(*p)->Wait(10000)) {
                kill(static_cast<pid_t>((*p)->Pid()), SIGKILL);
                (*p)->Wait(10000);
            }
        }
    if (m_options.exportDisplay && !m_name.empty()) {
        const char* display = std::getenv("DISPLAY");
        // Only when it still names this server: a value set by someone else since then stays.
        if (display && m_name == display) unsetenv("DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
    }
}

void XServer::Kill() {
    // Our own connection would see the server go as a fatal I/O error: close it first.
    if (m_x) XCloseDisplay(m_x);
    m_x = nullptr;
    if (m_server && m_server->IsRunning()) {
        // SIGKILL can't be caught, so to its clients the server vanishes as in a crash. The
        // destructor later finds it no longer running and leaves it.
        kill(static_cast<pid_t>(m_server->Pid()), SIGKILL);
        m_server->Wait(10000);
    }
}

platform::Image XServer::Grab(const ScreenRect& r) {
    platform::Image shot;
    if (!m_x || r.width <= 0 || r.height <= 0) return shot;
    // A rectangle that reaches beyond the screen makes this fail with an X error, which
    // IgnoreXError swallows; the caller gets an image without pixels.
    XImage* image = XGetImage(m_x, DefaultRootWindow(m_x), r.x, r.y, static_cast<unsigned>(r.width),
                              static_cast<unsigned>(r.height), AllPlanes, ZPixmap);
    if (!image) return shot;
    shot.width = r.width;
    shot.height = r.height;
    shot.pixels.resize(static_cast<size_t>(r.width) * static_cast<size_t>(r.height));
    // The top byte of an X pixel carries no alpha here, so it is replaced by an opaque one:
    // 0x00123456 becomes 0xFF123456.
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x)
            shot.pixels[static_cast<size_t>(y) * static_cast<size_t>(r.width) + static_cast<size_t>(x)] =
                0xFF000000u | (static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu);
    XDestroyImage(image);
    return shot;
}

platform::Image XServer::Screen() { return Grab({0, 0, m_width, m_height}); }

uint32_t XServer::Pixel(int x, int y) {
    const platform::Image p = Grab({x, y, 1, 1});
    // The failure value has its top byte set, so it can't be mistaken for a colour, not even for
    // white (0x00FFFFFF).
    return p.pixels.empty() ? 0xFFFFFFFFu : (p.pixels[0] & 0xFFFFFFu);
}

std::string XServer::WindowTitle(unsigned long window) {
    if (!m_x || !window) return "";
    std::string title;
    const Atom netName = XInternAtom(m_x, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(m_x, "UTF8_STRING", False);
    Atom type;
    int format;
    unsigned long count = 0, after;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so at most 4096 bytes of a title are read.
    if (XGetWindowProperty(m_x, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data && count > 0)
        title.assign(reinterpret_cast<char*>(data), count);
    if (data) XFree(data);
    // Older clients set only WM_NAME, which XFetchName reads.
    if (title.empty()) {
        char* name = nullptr;
        if (XFetchName(m_x, window, &name) && name) {
            title = name;
            XFree(name);
        }
    }
    return title;
}

unsigned long XServer::FindWindow(const std::string& title, int64_t pid) {
    if (!m_x) return 0;
    // Waits until the server has handled our earlier requests, so that the search sees their
    // effect.
    XSync(m_x, False);
    // Depth first: under a window manager the program's window is a child of its frame.
    std::function<Window(Window, int)> search = [&](Window parent, int depth) -> Window {
        Window root, up, *children = nullptr;
        unsigned int n = 0;
        if (depth > 4 || !XQueryTree(m_x, parent, &root, &up, &children, &n)) return 0;
        Window found = 0;
        // From the top of the stacking order down.
        for (unsigned int i = n; i-- > 0 && !found;) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(m_x, children[i], &a) || a.map_state != IsViewable) continue;
            const std::string t = WindowTitle(children[i]);
            // An empty title matches any window of the given pid. Without a pid as well, a window
            // must at least have some title, which passes over bare frames and helper windows.
            const bool titled = title.empty() ? (pid != 0 || !t.empty()) : t == title;
            if (titled && (pid == 0 || WindowPid(m_x, children[i]) == pid))
                found = children[i];
            else
                found = search(children[i], depth + 1);
        }
        if (children) XFree(children);
        return found;
    };
    return search(DefaultRootWindow(m_x), 0);
}

unsigned long XServer::FrontWindow(const std::string& title, int64_t pid) {
    const unsigned long window = FindWindow(title, pid);
    // The second search takes any title and so yields the topmost window of the process. Only when
    // both searches meet in the same window is the titled one in front; otherwise the result is 0.
    return window != 0 && FindWindow("", pid) == window ? window : 0;
}

std::string XServer::DescribeWindows() {
    if (!m_x) return "(no X server)";
    std::string out;
    WalkMapped(m_x, DefaultRootWindow(m_x), [&](Window w, int depth) {
        ScreenRect r;
        WindowRect(w, r);
        char line[256];
        // The indent is two spaces a level, so a client inside its frame stands further right.
        // Text beyond 255 characters is cut off.
        std::snprintf(line, sizeof line, "%*s0x%lx \"%s\" pid %ld at %d,%d %dx%d\n", depth * 2, "", w,
                      WindowTitle(w).c_str(), static_cast<long>(WindowPid(m_x, w)), r.x, r.y, r.width, r.height);
        out += line;
        return true;
    });
    return out;
}

bool XServer::WindowRect(unsigned long window, ScreenRect& rect) {
    if (!m_x || !window) return false;
    XWindowAttributes a;
    if (!XGetWindowAttributes(m_x, window, &a)) return false;
    int x = 0, y = 0;
    Window child;
    // The attributes give a position relative to the parent, which under a window manager is the
    // frame. Translating the window's own origin gives screen coordinates.
    if (!XTranslateCoordinates(m_x, window, DefaultRootWindow(m_x), 0, 0, &x, &y, &child)) return false;
    rect = {x, y, a.width, a.height};
    return true;
}

bool XServer::Tap(int x, int y, int holdMs) {
    if (!m_x || !m_xtest) return false;
    // The pointer arrives first and rests for 30 ms, so the program can take in the move before
    // the press. True means only that the events were sent, not that a window took them.
    XTestFakeMotionEvent(m_x, DefaultScreen(m_x), x, y, CurrentTime);
    XSync(m_x, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    XTestFakeButtonEvent(m_x, 1, True, CurrentTime);
    XSync(m_x, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
    XTestFakeButtonEvent(m_x, 1, False, CurrentTime);
    XSync(m_x, False);
    return true;
}

namespace {

// A client message of `type` about `window`, its first word `first` and its second the
// time, sent to `to` with `mask`.
bool SendClientMessage(Display* x, unsigned long window, const char* type, long first, unsigned long to, long mask) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = window;
    ev.xclient.message_type = XInternAtom(x, type, False);
    // Format 32 makes the receiver read the data as the longs in l[].
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = first;
    ev.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(x, to, False, mask, &ev) != 0;
    XSync(x, False);
    return sent;
}

}  // namespace

bool XServer::RequestClose(unsigned long window) {
    if (!m_x || !window) return false;
    // With no event mask the server delivers the message to the client that created the window. It
    // is a request: the program may ask the user or refuse, so a caller has to wait for the window
    // to go.
    return SendClientMessage(m_x, window, "WM_PROTOCOLS", static_cast<long>(XInternAtom(m_x, "WM_DELETE_WINDOW", False)),
                             window, NoEventMask);
}

// The request goes to the root window with the substructure masks because that is where a window
// manager listens. Without one nothing acts on it, though the call still returns true.
bool XServer::Activate(unsigned long window) {
    if (!m_x || !window) return false;
    // As from a pager or task bar (source 2).
    return SendClientMessage(m_x, window, "_NET_ACTIVE_WINDOW", 2, DefaultRootWindow(m_x),
                             SubstructureRedirectMask | SubstructureNotifyMask);
}

bool XServer::TapDesign(unsigned long window, int x, int y, int designW, int designH) {
    ScreenRect r;
    if (!WindowRect(window, r) || designW <= 0 || designH <= 0) return false;
    // Scales a point of the design to the window's present size. With a design of 800x480 and a
    // window of 1024x600 at 100,50, the point 400,240 becomes 100 + 512 = 612 and 50 + 300 = 350.
    // The multiplication comes first so that the integer division loses less than a pixel.
    return Tap(r.x + x * r.width / designW, r.y + y * r.height / designH);
}

bool XServer::Key(unsigned long keysym) {
    if (!m_x || !m_xtest) return false;
    // No modifier is pressed along with the key: a symbol that needs Shift gives the plain symbol
    // of its key. The code is 0 when no key carries the symbol.
    const KeyCode code = XKeysymToKeycode(m_x, static_cast<KeySym>(keysym));
    if (code == 0) return false;
    XTestFakeKeyEvent(m_x, code, True, CurrentTime);
    XSync(m_x, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    XTestFakeKeyEvent(m_x, code, False, CurrentTime);
    XSync(m_x, False);
    return true;
}

unsigned long XServer::FocusWindow() {
    if (!m_x) return 0;
    Window focus = 0;
    int revert = 0;
    // The answer need not be a window: X also uses 0 for no focus and 1 for focus that follows the
    // pointer.
    XGetInputFocus(m_x, &focus, &revert);
    return focus;
}

std::vector<unsigned long> XServer::WindowsOf(int64_t pid) {
    std::vector<unsigned long> out;
    if (!m_x) return out;
    XSync(m_x, False);
    WalkMapped(m_x, DefaultRootWindow(m_x), [&](Window w, int) {
        if (WindowPid(m_x, w) != pid) return true;
        out.push_back(w);
        // A window of the process is not searched further, so its inner windows are not listed.
        // The result runs from the top of the stacking order down.
        return false;
    });
    return out;
}

bool XServer::PointerHidden() {
    if (!m_x) return false;
    int event = 0, error = 0;
    if (!XFixesQueryExtension(m_x, &event, &error)) return false;
    XFixesCursorImage* image = XFixesGetCursorImage(m_x);
    if (!image) return false;
    // A program hides the pointer by giving it an empty picture, so hidden means that no pixel has
    // any alpha; the first visible one ends the loop.
    bool blank = true;
    for (size_t i = 0; i < static_cast<size_t>(image->width) * image->height && blank; ++i)
        blank = (image->pixels[i] >> 24) == 0;
    XFree(image);
    return blank;
}

bool XServer::MovePointer(int x, int y) {
    if (!m_x || !m_xtest) return false;
    XTestFakeMotionEvent(m_x, DefaultScreen(m_x), x, y, CurrentTime);
    XSync(m_x, False);
    return true;
}

// ---- The settings file --------------------------------------------------------------------

bool RegisterNavigationProgram(const std::string& settingsFile, const std::string& path) {
    // prevset.dat: 316 bytes without entries; the entry count at 307, the entries (1040 bytes
    // each, the path in UTF-16LE first) from 311, the check byte last (0x01 XOR every byte
    // before it).
    constexpr size_t kSize = 316, kCountOffset = 307, kEntryOffset = 311, kEntrySize = 1040;
    std::string b;
    {
        std::ifstream in(settingsFile, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        b = s.str();
    }
    // Only a file without entries is accepted, since the fixed offsets hold for that layout alone.
    // The path must be under 260 characters so that a terminating zero fits in 260 UTF-16 units.
    if (b.size() != kSize || b.compare(kCountOffset, 4, std::string(4, '\0')) != 0 || path.size() >= 260) return false;
    // The low byte of the four-byte count, whose other bytes were just checked to be zero.
    b[kCountOffset] = 1;
    std::string entry(kEntrySize, '\0');
    // The high bytes and the terminator are already there as zeros: "A" becomes 0x41 0x00.
    for (size_t i = 0; i < path.size(); ++i) entry[2 * i] = path[i];  // ASCII as UTF-16LE
    b.insert(kEntryOffset, entry);
    // The old check byte must be gone before the new one is computed over everything that remains.
    // The file ends up at 316 + 1040 = 1356 bytes.
    b.pop_back();
    uint8_t check = 0x01;
    for (char c : b) check ^= static_cast<uint8_t>(c);
    b.push_back(static_cast<char>(check));
    return platform::fs::WriteFileAtomic(settingsFile, b.data(), b.size());
}

// ---- Pictures -----------------------------------------------------------------------------

std::string SaveScreen(const platform::Image& image, const std::string& name) {
    if (image.pixels.empty()) return "";
    std::error_code ec;
    // An error here is not looked at, as it shows up as a failed write below; an empty path tells
    // the caller that nothing was saved.
    fs::create_directories(ScreensFolder(), ec);
    const std::vector<uint8_t> png = platform::EncodePng(image);
    const std::string path = ScreensFolder() + "/" + name + ".png";
    if (png.empty() || !platform::fs::WriteFileAtomic(path, png.data(), png.size())) return "";
    return path;
}

uint32_t PixelAt(const platform::Image& image, int x, int y) {
    // Outside the image the result is a value no pixel can have, so the two counters below accept
    // rectangles that reach over the edge.
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return 0xFFFFFFFFu;
    return image.pixels[static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)] &
           0xFFFFFFu;
}

int CountColour(const platform::Image& image, const ScreenRect& r, uint32_t colour) {
    int n = 0;
    // `colour` is 0x00RRGGBB; a value with alpha bits would match no pixel of the image.
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x) n += PixelAt(image, x, y) == colour;
    return n;
}

int DifferingPixels(const platform::Image& a, const platform::Image& b, const ScreenRect& r) {
    int n = 0;
    // A position outside both images counts as equal, one outside only one of them as different.
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x)
            if (PixelAt(a, x, y) != PixelAt(b, x, y)) ++n;
    return n;
}

// ---- The program folder -------------------------------------------------------------------

ProgramFolder::ProgramFolder(Kind kind) {
    char tmpl[] = "/tmp/vkr-program-XXXXXX";
    if (!mkdtemp(tmpl)) {
        m_error = "no temporary folder";
        return;
    }
    // Set before anything is put inside, so the destructor removes the folder even when the tool
    // fails; m_path lies two levels further down.
    m_base = tmpl;
    m_path = m_base + "/root/vkr";
    std::error_code ec;
    fs::create_directories(m_path + "/dev", ec);
    const std::string tool = kind == Kind::Demo ? ToolPath("mkdemo") : ToolPath("mkskin");
    const std::vector<std::string> args =
        kind == Kind::Demo ? std::vector<std::string>{m_path} : std::vector<std::string>{"default", m_path};
    const int64_t pid = platform::StartProcess(tool, args);
    // -1 also stands for a tool that did not start.
    const int status = pid > 0 ? platform::WaitProcess(pid) : -1;
    if (status != 0) m_error = tool + " failed (status " + std::to_string(status) + ")";
}

ProgramFolder::~ProgramFolder() {
    if (m_base.empty()) return;
    std::error_code ec;
    fs::remove_all(m_base, ec);
}

// ---- The receiver -------------------------------------------------------------------------

Receiver::Receiver(const std::string& drive, const std::string& port, const std::vector<std::string>& extra) {
    std::error_code ec;
    // A port left from an earlier run would end the wait below at once; after this its existence
    // shows that the new feed has made it.
    fs::remove(port, ec);
    std::vector<std::string> args{"feed", drive, "--port", port};
    args.insert(args.end(), extra.begin(), extra.end());
    m_feed = platform::SpawnProcess(ToolPath("mknmea"), args);
    if (!m_feed) return;
    // Waiting stops early if the feed dies, hence the second IsRunning: a port whose feed has
    // ended is not ok.
    m_ok = WaitUntil([&] { return Exists(port) || !m_feed->IsRunning(); }, std::chrono::seconds(30)) &&
           m_feed->IsRunning();
}

void Receiver::Stop() {
    // May be called before destruction; the destructor's own call then finds nothing running.
    if (m_feed && m_feed->IsRunning()) {
        kill(static_cast<pid_t>(m_feed->Pid()), SIGTERM);
        if (!m_feed->Wait(10000)) {
            kill(static_cast<pid_t>(m_feed->Pid()), SIGKILL);
            m_feed->Wait(10000);
        }
    }
}

Receiver::~Receiver() { Stop(); }

// ---- The program --------------------------------------------------------------------------

Program::Program(const Options& options) : m_options(options) {
    // Has to be settled first: the sanitizers' log paths are built from it, and SanitizerReports()
    // searches the same folder.
    if (m_options.logFolder.empty()) m_options.logFolder = m_options.home;
    // These entries change the test's own environment, since that is what the spawned process
    // inherits; they are put back when the constructor returns.
    ScopedEnvironment env;
    env.Set("VKR_HOME", m_options.home);
    std::vector<std::string> args = m_options.args;
    if (m_options.display.empty()) {
        args.insert(args.begin(), "--headless");
        env.Unset("DISPLAY");
    } else {
        env.Set("DISPLAY", m_options.display);
        env.Set("SDL_VIDEODRIVER", "x11");
    }
    if (m_options.audioFile.empty()) {
        env.Set("SDL_AUDIODRIVER", "dummy");
    } else {
        // SDL's disk driver writes the raw samples to a file instead of a device, where
        // SoundPeak() can read them.
        env.Set("SDL_AUDIODRIVER", "disk");
        env.Set("SDL_DISKAUDIOFILE", m_options.audioFile);
    }
    // The sanitizers of a sanitized build report into files, which the test reads.
    const std::string log = m_options.logFolder + "/sanitizer";
    // The sanitizer runtime adds a dot and the process id to log_path, so each process gets a file
    // of its own beginning with "sanitizer-asan".
    env.Set("ASAN_OPTIONS", EnvOr("ASAN_OPTIONS", "detect_leaks=1") + ":log_path=" + log + "-asan");
    env.Set("LSAN_OPTIONS", EnvOr("LSAN_OPTIONS", "print_suppressions=0"));
    env.Set("UBSAN_OPTIONS", EnvOr("UBSAN_OPTIONS", "print_stacktrace=1") + ":log_path=" + log + "-ubsan");
    // A single-instance lock and shared objects of its own: another copy of the program on
    // this machine (another test, another suite) is no first copy of this one.
    static int s_count = 0;
    env.Set("VKR_IPC_PREFIX", "vkr-prog-" + std::to_string(getpid()) + "-" + std::to_string(++s_count) + "-");
    // Applied last, so a test can override what is set above. The split is at the first "=", so a
    // value may contain more of them; an entry without one is ignored.
    for (const std::string& entry : m_options.env) {
        const size_t eq = entry.find('=');
        if (eq != std::string::npos) env.Set(entry.substr(0, eq), entry.substr(eq + 1));
    }
    // Taken before the spawn, so times measured from it include the start of the process.
    m_start = std::chrono::steady_clock::now();
    m_process = platform::SpawnProcess(ProgramPath(), args);
}

Program::~Program() {
    if (m_process && m_process->IsRunning()) {
        // No request to close first: a program still running at this point is simply ended, so a
        // test of orderly shutdown must call Wait() itself.
        kill(static_cast<pid_t>(m_process->Pid()), SIGKILL);
        m_process->Wait(10000);
    }
}

bool Program::Signal(int signal) {
    return m_process && m_process->IsRunning() && kill(static_cast<pid_t>(m_process->Pid()), signal) == 0;
}

int Program::Wait(std::chrono::milliseconds timeout) {
    if (!m_process) return -1;
    // -1 covers a program that never started as well as one that outlasts the timeout; the latter
    // is left running.
    if (!m_process->Wait(static_cast<uint32_t>(timeout.count()))) return -1;
    return m_process->ExitCode();
}

std::string Program::SanitizerReports() const {
    std::string out;
    std::error_code ec;
    // With the error code a missing folder gives an empty loop instead of an exception.
    for (const fs::directory_entry& e : fs::directory_iterator(m_options.logFolder, ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("sanitizer-", 0) != 0) continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        out += "== " + name + "\n" + s.str();
    }
    return out;
}

std::vector<int64_t> Program::LeftoverProcesses() const {
    std::vector<int64_t> out;
    if (!m_process) return out;
    // Counts on the program leading a process group of its own, whose id is then its pid; children
    // stay in that group after the program ends unless they leave it.
    const int64_t group = m_process->Pid();
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator("/proc", ec)) {
        const std::string name = e.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(e.path() / "stat");
        std::string stat;
        std::getline(in, stat);
        // The name in parentheses may itself hold spaces and parentheses, so the fields are
        // counted from the last one: "123 (a) b) S 1 120" leaves "S 1 120". A process that went in
        // the meantime gives an empty line and is skipped.
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        std::string state;
        int64_t parent = 0, pgrp = 0;
        rest >> state >> parent >> pgrp;
        const int64_t pid = std::stoll(name);
        // Zombies have already ended and only wait to be reaped, so they are not leftovers.
        if (pgrp == group && pid != group && state != "Z") out.push_back(pid);
    }
    return out;
}

int SoundPeak(const std::string& file, size_t from, size_t to) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return 0;
    // Offsets are in bytes and samples are two bytes, so an odd start such as 4097 moves back to
    // 4096; otherwise low and high bytes would be swapped.
    from &= ~size_t{1};
    in.seekg(static_cast<std::streamoff>(from));
    int peak = 0;
    char buffer[8192];
    size_t at = from;
    // The last block usually falls short, which fails the read but still leaves gcount() bytes to
    // look at.
    while (at < to && (in.read(buffer, sizeof buffer) || in.gcount() > 0)) {
        const std::streamsize n = static_cast<std::streamsize>(
            std::min<size_t>(static_cast<size_t>(in.gcount()), to - at));
        at += static_cast<size_t>(n);
        // A single byte left at the end is no whole sample and is passed over.
        for (std::streamsize i = 0; i + 1 < n; i += 2) {
            const int16_t v = static_cast<int16_t>(static_cast<uint8_t>(buffer[i]) |
                                                   (static_cast<uint8_t>(buffer[i + 1]) << 8));
            // Compared as int, because the size of the lowest sample, -32768, does not fit in 16
            // bits.
            peak = std::max(peak, std::abs(static_cast<int>(v)));
        }
        if (n < static_cast<std::streamsize>(sizeof buffer)) break;
    }
    return peak;
}

}  // namespace program_xvfb
