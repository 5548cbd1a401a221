#include "platform/window/window_sdl.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "platform/window/standard_box.h"

namespace platform {

namespace {

constexpr uint32_t kFrameMs = 16;  // at most about 60 presents a second
const char16_t kMainWindowTitle[] = u"Quintar_MainWnd";

uint32_t VirtualKey(SDL_Keycode key) {
    switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return kVkReturn;
    case SDLK_ESCAPE: return kVkEscape;
    case SDLK_PAGEUP: return kVkPrior;
    case SDLK_PAGEDOWN: return kVkNext;
    case SDLK_LEFT: return kVkLeft;
    case SDLK_UP: return kVkUp;
    case SDLK_RIGHT: return kVkRight;
    case SDLK_DOWN: return kVkDown;
    default: return 0;
    }
}

std::string ToUtf8(StringView s) { return Utf16ToUtf8(s); }

// A request the X server refused ends nothing. Errors of our own connection (another
// program's window gone while we look at it) are counted and ignored. On SDL's connections
// an error is told once for each kind (the request and the error) on stderr, and the program
// goes on: the handler SDL installs passes it to Xlib's default one, which ends the process
// on the spot. SDL's own handlers, which it sets around a few calls of its own and then
// puts this one back, see their errors as before.
std::atomic<Display*> g_ownDisplay{nullptr};
std::atomic<int> g_ownErrors{0};
constexpr size_t kToldErrorKinds = 32;  // past that many kinds nothing more is told
std::mutex g_toldLock;
std::set<std::pair<int, int>> g_told;  // (request, error) already told

void TellError(Display* d, const XErrorEvent& e) {
    {
        std::lock_guard<std::mutex> lock(g_toldLock);
        if (g_told.size() >= kToldErrorKinds || !g_told.emplace(e.request_code, e.error_code).second) return;
    }
    // Both texts come from Xlib's own tables (no request to the server), as its default
    // handler takes them.
    char error[160] = "";
    XGetErrorText(d, e.error_code, error, sizeof error);
    char request[80] = "";
    if (e.request_code < 128) {  // a core request; an extension's has its major code alone
        const std::string number = std::to_string(e.request_code);
        XGetErrorDatabaseText(d, "XRequest", number.c_str(), "", request, sizeof request);
    }
    std::fprintf(stderr, "vkr: an X request failed and was let go: request %d%s%s%s, error %d (%s), resource 0x%lx\n",
                 e.request_code, request[0] ? " (" : "", request, request[0] ? ")" : "", e.error_code, error,
                 e.resourceid);
}

int OwnErrorHandler(Display* d, XErrorEvent* e) {
    if (d == g_ownDisplay.load()) {
        ++g_ownErrors;
        return 0;
    }
    TellError(d, *e);
    return 0;
}

// A lost X server. Xlib's own handler ends the process with exit() on the spot, from any
// thread, with the other threads running on and the exit handlers tearing the program down
// under them. Instead the program is told (once) and ends as at a normal exit: our own
// connection's calls fail and return (its exit handler returns), and the display thread,
// which alone uses SDL's connection and cannot return into SDL, stays here until the
// process ends.
std::atomic<bool> g_displayLost{false};
std::atomic<bool> g_displayThreadHeld{false};
std::atomic<std::thread::id> g_displayThread{};
std::mutex g_lostLock;
std::function<void()> g_onLost;

int LostDisplayHandler(Display* d) {
    if (!g_displayLost.exchange(true)) {
        std::function<void()> onLost;
        {
            std::lock_guard<std::mutex> lock(g_lostLock);
            onLost = g_onLost;
        }
        // On a thread of its own: this one may hold the connection's lock, which the
        // program's request can need.
        if (onLost) std::thread(onLost).detach();
    }
    if (d == g_ownDisplay.load()) return 0;
    if (std::this_thread::get_id() == g_displayThread) g_displayThreadHeld = true;
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

void OwnConnectionExit(Display*, void*) {}

}  // namespace

void SdlDisplay::SetLostHandler(std::function<void()> handler) {
    std::lock_guard<std::mutex> lock(g_lostLock);
    g_onLost = std::move(handler);
}

bool SdlDisplay::DisplayLost() { return g_displayLost.load(); }

// What the display thread keeps per shown window, and the Xlib side.
struct SdlDisplay::State {
    struct Shown {
        SDL_Window* window = nullptr;
        Rect rect;
        bool visible = false;
        bool topmost = false;
        uint64_t serial = 0;
        unsigned long xid = 0;
    };
    std::map<WindowId, Shown> shown;
    std::vector<WindowId> order;  // the last raised order

    std::mutex xLock;
    Display* x = nullptr;  // own connection for other programs' windows
    std::atomic<Display*> sdlX{nullptr};  // SDL's connection, from its first window (the display thread's)
    // Wakes the display thread's wait (an eventfd; -1 when none could be made).
    const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    Atom messageAtom = 0, activeAtom = 0, clientListAtom = 0, netNameAtom = 0, utf8Atom = 0, pidAtom = 0;
    Atom stackingAtom = 0, wmStateAtom = 0, wmCheckAtom = 0, takeFocusAtom = 0;
    Atom netStateAtom = 0, aboveAtom = 0, windowTypeAtom = 0, dockAtom = 0;
    bool restack = true;         // the stacking changed: look whether our topmost windows are above
    bool cursorShown = true;     // the pointer's picture as SDL shows it
    WindowId raiseRequest = 0;   // an own window made the foreground (display thread raises it)
    ::Window foreignFront = 0;   // another program's window we brought in front since (kept there)
    // The last of them when it takes no input and a manager runs, with the time of the request
    // and the user's turns to the program then (see FollowNoInputFront).
    ::Window noInputFront = 0;
    std::chrono::steady_clock::time_point noInputAsked;
    uint64_t noInputTurns = 0;
    std::mutex requestLock;
    std::mutex ownLock;
    std::map<unsigned long, WindowId> ownByXid;  // our SDL windows' X ids

    ~State() {
        if (wake >= 0) close(wake);
    }

    // The display thread's wait for its next event, up to `ms`: SDL's connection and the
    // wake-up. Never SDL's own wait: while it waits, every event added to SDL's queue (one
    // of its own, dispatched inside the wait, or another thread's) sends a wake-up message
    // on SDL's second connection to SDL's newest window; that window can be destroyed on
    // the first connection just after, and the server, which orders no two connections,
    // may take the destroy first and refuse the message (BadWindow on X_SendEvent).
    void WaitForEvents(int ms) {
        pollfd fds[2];
        nfds_t n = 0;
        if (wake >= 0) fds[n++] = {wake, POLLIN, 0};
        if (Display* d = sdlX.load(); d && !g_displayLost) {
            // Events Xlib has already read wait in its queue, not on the socket.
            if (XEventsQueued(d, QueuedAfterFlush) > 0) return;
            fds[n++] = {ConnectionNumber(d), POLLIN, 0};
        }
        if (poll(fds, n, ms) > 0 && wake >= 0 && (fds[0].revents & POLLIN)) {
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t got = read(wake, &count, sizeof count);  // taken: the next one waits
        }
    }

    WindowId OwnWindow(unsigned long xid) {
        std::lock_guard<std::mutex> lock(ownLock);
        auto it = ownByXid.find(xid);
        return it == ownByXid.end() ? 0 : it->second;
    }

    void Release(Shown& s) {
        if (s.window) SDL_DestroyWindow(s.window);
        s = Shown{};
    }

    String PropertyText(::Window w, bool wantClass) {
        if (wantClass) {
            XClassHint hint{};
            String out;
            if (XGetClassHint(x, w, &hint)) {
                if (hint.res_class) out = Utf8ToUtf16(hint.res_class);
                if (hint.res_name) XFree(hint.res_name);
                if (hint.res_class) XFree(hint.res_class);
            }
            return out;
        }
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        String out;
        if (XGetWindowProperty(x, w, netNameAtom, 0, 256, False, utf8Atom, &type, &format, &count, &after, &data) ==
                Success &&
            data && format == 8) {
            out = Utf8ToUtf16(std::string(reinterpret_cast<char*>(data), count));
        } else {
            char* name = nullptr;
            if (XFetchName(x, w, &name) && name) {
                out = Utf8ToUtf16(name);
                XFree(name);
            }
        }
        if (data) XFree(data);
        return out;
    }

    // A window list the window manager keeps on the root (bottom to top); empty without one.
    std::vector<::Window> RootWindowList(Atom property) {
        std::vector<::Window> out;
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(x, DefaultRootWindow(x), property, 0, 4096, False, XA_WINDOW, &type, &format, &count,
                               &after, &data) == Success &&
            data && format == 32) {
            auto* ids = reinterpret_cast<unsigned long*>(data);
            out.assign(ids, ids + count);
        }
        if (data) XFree(data);
        return out;
    }

    // Top-level windows: the window manager's client list, else the root's children and
    // their children (a reparenting manager puts clients one level down).
    std::vector<::Window> TopLevels() {
        std::vector<::Window> out;
        ::Window root = DefaultRootWindow(x);
        out = RootWindowList(clientListAtom);
        if (!out.empty()) return out;
        ::Window r, parent, *children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(x, root, &r, &parent, &children, &n)) return out;
        for (unsigned int i = 0; i < n; ++i) {
            out.push_back(children[i]);
            ::Window *inner = nullptr, r2, p2;
            unsigned int m = 0;
            if (XQueryTree(x, children[i], &r2, &p2, &inner, &m)) {
                out.insert(out.end(), inner, inner + m);
                if (inner) XFree(inner);
            }
        }
        if (children) XFree(children);
        return out;
    }

    // ---- Helpers over our own connection; the caller holds xLock ----

    bool HasWindowManager() {
        ::Window root = DefaultRootWindow(x);
        ::Window check = 0;
        if (!WindowProperty(root, wmCheckAtom, XA_WINDOW, check) || check == 0) return false;
        XWindowAttributes attrs{};
        return XGetWindowAttributes(x, check, &attrs) != 0;
    }

    bool WindowProperty(::Window w, Atom property, Atom type, unsigned long& value) {
        Atom actual;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        bool ok = XGetWindowProperty(x, w, property, 0, 1, False, type, &actual, &format, &count, &after, &data) ==
                      Success &&
                  data && format == 32 && count == 1;
        if (ok) value = *reinterpret_cast<unsigned long*>(data);
        if (data) XFree(data);
        return ok;
    }

    // A window that takes no keyboard input (ICCCM's input hint False without WM_TAKE_FOCUS,
    // as xclock and other Xt programs say): a window manager never gives it the focus.
    bool TakesNoInput(::Window w) {
        XWMHints* hints = XGetWMHints(x, w);
        const bool noInput = hints && (hints->flags & InputHint) && !hints->input;
        if (hints) XFree(hints);
        if (!noInput) return false;
        Atom* protocols = nullptr;
        int n = 0;
        bool takeFocus = false;
        if (XGetWMProtocols(x, w, &protocols, &n)) {
            for (int i = 0; i < n; ++i) takeFocus = takeFocus || protocols[i] == takeFocusAtom;
            XFree(protocols);
        }
        return !takeFocus;
    }

    // Whether an atom list property of the window holds `item`.
    bool ListsAtom(::Window w, Atom property, Atom item) {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        bool found = false;
        if (XGetWindowProperty(x, w, property, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data) ==
                Success &&
            data && format == 32) {
            const auto* atoms = reinterpret_cast<const unsigned long*>(data);
            found = std::find(atoms, atoms + count, item) != atoms + count;
        }
        if (data) XFree(data);
        return found;
    }

    // A window the window manager keeps above the others: one in the "above" state, a dock.
    bool KeptAbove(::Window w) {
        return ListsAtom(w, netStateAtom, aboveAtom) || ListsAtom(w, windowTypeAtom, dockAtom);
    }

    bool HasProperty(::Window w, Atom property) {
        Atom actual = None;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        XGetWindowProperty(x, w, property, 0, 0, False, AnyPropertyType, &actual, &format, &count, &after, &data);
        if (data) XFree(data);
        return actual != None;
    }

    // The child of the root that holds w (w itself without a reparenting manager).
    ::Window TopOf(::Window w) {
        ::Window root = DefaultRootWindow(x);
        for (int depth = 0; depth < 16 && w != 0; ++depth) {
            ::Window r, parent, *children = nullptr;
            unsigned int n = 0;
            if (!XQueryTree(x, w, &r, &parent, &children, &n)) return 0;
            if (children) XFree(children);
            if (parent == root || parent == 0) return w;
            w = parent;
        }
        return w;
    }

    // The client window inside a frame: the one carrying WM_STATE, else the frame itself.
    ::Window ClientOf(::Window frame, int depth = 0) {
        if (HasProperty(frame, wmStateAtom)) return frame;
        if (depth >= 3) return 0;
        ::Window r, parent, *children = nullptr;
        unsigned int n = 0;
        ::Window found = 0;
        if (XQueryTree(x, frame, &r, &parent, &children, &n)) {
            for (unsigned int i = n; i-- > 0 && !found;) found = ClientOf(children[i], depth + 1);
            if (children) XFree(children);
        }
        return depth == 0 && !found ? frame : found;
    }

    // Other programs' top-level client windows, top to bottom: the manager's stacking list,
    // else the root's mapped children (without a manager nothing marks a client, and an
    // unmapped child is a helper such as a group leader).
    std::vector<::Window> ClientsTopFirst() {
        std::vector<::Window> out;
        ::Window root = DefaultRootWindow(x);
        out = RootWindowList(stackingAtom);
        if (!out.empty()) {
            std::reverse(out.begin(), out.end());
            return out;
        }
        ::Window r, parent, *children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(x, root, &r, &parent, &children, &n)) return out;
        for (unsigned int i = n; i-- > 0;) {
            XWindowAttributes attrs{};
            if (!XGetWindowAttributes(x, children[i], &attrs) || attrs.map_state != IsViewable ||
                attrs.c_class == InputOnly || attrs.override_redirect)
                continue;
            if (::Window c = ClientOf(children[i])) out.push_back(c);
        }
        if (children) XFree(children);
        return out;
    }

    // The highest viewable child of the root that is not one of our topmost windows.
    ::Window TopNormalWindow() {
        ::Window root = DefaultRootWindow(x), r, parent, *children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(x, root, &r, &parent, &children, &n)) return 0;
        std::vector<::Window> topmost;
        {
            std::lock_guard<std::mutex> lock(ownLock);
            for (auto& [xid, id] : ownByXid)
                if (IsTopmost(id)) topmost.push_back(xid);
        }
        ::Window found = 0;
        for (unsigned int i = n; i-- > 0 && !found;) {
            if (std::find(topmost.begin(), topmost.end(), children[i]) != topmost.end()) continue;
            XWindowAttributes attrs{};
            if (XGetWindowAttributes(x, children[i], &attrs) && attrs.map_state == IsViewable &&
                attrs.c_class != InputOnly && !attrs.override_redirect)
                found = children[i];
        }
        if (children) XFree(children);
        return found;
    }

    // A request to the window manager to activate a window (every client watching the root
    // sees it) from a task bar or pager: source 2, or 0 from an older one; SDL asks for ours
    // as an application (1).
    static bool IsPagerRequest(const XEvent& ev, Atom active) {
        return ev.type == ClientMessage && ev.xclient.message_type == active && ev.xclient.format == 32 &&
               ev.xclient.data.l[0] != 1;
    }
    static Bool IsPagerRequestFor(Display*, XEvent* ev, XPointer self) {
        return IsPagerRequest(*ev, reinterpret_cast<const State*>(self)->activeAtom);
    }
    // The normal window of ours a pager's request names, or 0: the user turning to the
    // program through the manager.
    WindowId PagerTarget(const XEvent& ev) {
        if (!IsPagerRequest(ev, activeAtom)) return 0;
        const WindowId own = OwnWindow(ev.xclient.window);
        return own && !IsTopmost(own) ? own : 0;
    }
    // Takes the queued pager requests, leaving the other events; the last window of ours one
    // named, or 0.
    WindowId TakePagerRequests() {
        XEvent ev;
        WindowId own = 0;
        while (XCheckIfEvent(x, &ev, IsPagerRequestFor, reinterpret_cast<XPointer>(this)))
            if (const WindowId w = PagerTarget(ev)) own = w;
        return own;
    }

    // How long after a request for a window that takes no input the manager's focusing of our
    // windows is taken for its answer to a request made before (a window of ours shown or
    // raised just before), on a busy machine too.
    static constexpr std::chrono::milliseconds kNoInputFollow{2000};

    // The manager made one of our windows the active one. When a window that takes no input
    // was asked in front just before, that is the manager's answer to an earlier request of
    // ours (showing or raising that window) carried out after we gave the focus away: it goes
    // to that window again, unless the user turned to the program since. The caller holds
    // xLock; the request lock is held to the end, so that one of our windows made the
    // foreground meanwhile is raised after this, not given the focus back.
    void FollowNoInputFront() {
        std::lock_guard<std::mutex> lock(requestLock);
        if (noInputFront && (std::chrono::steady_clock::now() - noInputAsked > kNoInputFollow ||
                             UserActivations() != noInputTurns))
            noInputFront = 0;
        const ::Window w = noInputFront;
        unsigned long active = 0;
        if (!w || !WindowProperty(DefaultRootWindow(x), activeAtom, XA_WINDOW, active) || !OwnWindow(active)) return;
        XWindowAttributes attrs{};
        if (!XGetWindowAttributes(x, w, &attrs) || attrs.map_state != IsViewable) return;
        XSetInputFocus(x, w, RevertToPointerRoot, CurrentTime);
        XFlush(x);
    }

    // Asks for another program's window `w` in front. `again`: the display thread asking once
    // more for the one it was asked for, which it leaves when one of our windows was made the
    // foreground since. The request lock is held until the requests have gone out, so that
    // such an activation is asked for after them and is not undone by them. The caller holds
    // xLock.
    bool AskForeignFront(::Window w, bool again) {
        XWindowAttributes attrs{};
        if (!XGetWindowAttributes(x, w, &attrs)) return false;
        const bool managed = HasWindowManager();
        const bool noInput = managed && TakesNoInput(w);
        std::lock_guard<std::mutex> lock(requestLock);
        if (again && foreignFront != w) return false;
        // It stays in front of our own windows raised for an earlier activation.
        raiseRequest = 0;
        foreignFront = w;
        noInputFront = noInput ? w : 0;
        noInputAsked = std::chrono::steady_clock::now();
        noInputTurns = UserActivations();
        if (managed) {
            XEvent ev{};
            ev.xclient.type = ClientMessage;
            ev.xclient.window = w;
            ev.xclient.message_type = activeAtom;
            ev.xclient.format = 32;
            ev.xclient.data.l[0] = 2;  // from a pager: the manager does as asked
            ev.xclient.data.l[1] = CurrentTime;
            XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
            // A window that takes no input the manager raises but never gives the focus, and
            // while one of ours that fills the screen undecorated (the main screen) keeps the
            // focus, the manager holds it in its full-screen layer, above every other program's
            // window and our overlays: the window takes the focus from us, as without a manager.
            if (attrs.map_state == IsViewable && noInput) XSetInputFocus(x, w, RevertToPointerRoot, CurrentTime);
        } else {
            XMapRaised(x, w);
            if (attrs.map_state == IsViewable) XSetInputFocus(x, w, RevertToPointerRoot, CurrentTime);
        }
        XFlush(x);
        return true;
    }

    ::Window FocusHolder() {
        ::Window current = 0;
        int revert = 0;
        XGetInputFocus(x, &current, &revert);
        return current;
    }

    // Without a window manager nobody hands out the keyboard, and SDL gives it to every
    // window it shows, an overlay too: it goes to `target`, one of our normal windows, but
    // stays with (or goes back to) another program's window unless ours was activated.
    // `before`: who held it before SDL showed an overlay, 0 when it showed none.
    void FocusOwnWindow(::Window target, bool activated, ::Window before) {
        const ::Window current = FocusHolder();
        ::Window holder = current;
        if (before != 0 && IsTopmost(OwnWindow(current))) holder = before;
        const bool foreign = holder != None && holder != PointerRoot && !OwnWindow(holder);
        const ::Window next = foreign && !activated ? holder : target;
        if (next == current) return;
        XSetInputFocus(x, next, RevertToPointerRoot, CurrentTime);
        XFlush(x);
    }

    std::vector<::Window> OwnXids() {
        std::lock_guard<std::mutex> lock(ownLock);
        std::vector<::Window> out;
        for (auto& [xid, id] : ownByXid) out.push_back(xid);
        return out;
    }

    // Without a window manager nothing keeps our topmost windows above the others: raise
    // them whenever another window stands above one of them.
    void KeepTopmostAbove(const std::vector<::Window>& topmost) {
        if (topmost.empty()) return;
        ::Window root = DefaultRootWindow(x), r, parent, *children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(x, root, &r, &parent, &children, &n)) return;
        // Any other window above one of the band, another program's or one of our own normal
        // windows (the splash stays above the main screen raised under it).
        int lowestTopmost = -1, highestOther = -1;
        for (unsigned int i = 0; i < n; ++i) {
            const bool isTopmost = std::find(topmost.begin(), topmost.end(), children[i]) != topmost.end();
            if (isTopmost) {
                if (lowestTopmost < 0) lowestTopmost = static_cast<int>(i);
            } else {
                XWindowAttributes attrs{};
                if (XGetWindowAttributes(x, children[i], &attrs) && attrs.map_state == IsViewable &&
                    attrs.c_class != InputOnly)
                    highestOther = static_cast<int>(i);
            }
        }
        if (children) XFree(children);
        if (lowestTopmost >= 0 && highestOther > lowestTopmost)
            for (::Window w : topmost) XRaiseWindow(x, w);
        XFlush(x);
    }
};

SdlDisplay::SdlDisplay() : m_state(std::make_unique<State>()) {}

SdlDisplay::~SdlDisplay() { Stop(); }

_XDisplay* SdlDisplay::SdlConnection() const { return m_state->sdlX.load(); }

namespace {

// With no session bus address the display library's D-Bus client "autolaunches" one: it forks
// this multithreaded process to run a launcher, and the child can deadlock before its exec
// (seen with the sanitizers' allocator). A car computer has no desktop session to join, so when
// neither the address nor the per-user bus socket is there, the client is pointed at nothing and
// gives up at once. An address given by the environment stays.
void KeepDbusFromAutolaunching() {
    if (getenv("DBUS_SESSION_BUS_ADDRESS")) return;
    if (const char* runtime = getenv("XDG_RUNTIME_DIR")) {
        struct stat st{};
        if (stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null", 0);
}

}  // namespace

bool SdlDisplay::Start() {
    if (m_thread.joinable()) return m_ok;
    KeepDbusFromAutolaunching();
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
    m_started.Wait();
    if (!m_ok) {
        m_thread.join();
        return false;
    }
    SetDisplay(this);
    return true;
}

void SdlDisplay::Stop() {
    if (!m_thread.joinable()) return;
    SetDisplay(nullptr);
    if (g_displayLost) {
        // The display thread ends, or stays held in Xlib for good (it touches nothing any
        // more); nothing of X can be closed.
        m_stop = true;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!m_runEnded && !g_displayThreadHeld && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (m_runEnded) m_thread.join();
        else m_thread.detach();
        return;
    }
    m_stop = true;
    if (m_state->wake >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t sent = write(m_state->wake, &one, sizeof one);  // fails only with one pending
    }
    m_thread.join();
    std::lock_guard<std::mutex> lock(m_state->xLock);
    if (m_state->x) XCloseDisplay(m_state->x);
    m_state->x = nullptr;
}

void SdlDisplay::ScreenChanged() { m_changed = true; }

int SdlDisplay::StandardMessageBox(StringView text, StringView caption, unsigned type) {
    // The window system's own box, a window of this process like any other: SDL's message
    // box runs in a forked copy of the process (which outlives it when it is killed) and
    // draws with the X server's core fonts, which show no Chinese.
    return RunStandardBox(text, caption, type);
}

void SdlDisplay::Run() {
    struct Ended {
        std::atomic<bool>& flag;
        ~Ended() { flag = true; }
    } ended{m_runEnded};
    g_displayThread = std::this_thread::get_id();
    State& st = *m_state;
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // Every frame is composed on the CPU: a window's pixels go to the X server as they are
    // (a shared-memory image where the server offers one), never through a GL texture, so
    // no GL driver is loaded.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        m_error = SDL_GetError();
        m_ok = false;
        m_started.Set();
        return;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::string(driver) == "x11") {
        XInitThreads();
        std::lock_guard<std::mutex> lock(st.xLock);
        st.x = XOpenDisplay(nullptr);
        if (st.x) {
            st.messageAtom = XInternAtom(st.x, kForeignMessageAtom, False);
            st.activeAtom = XInternAtom(st.x, "_NET_ACTIVE_WINDOW", False);
            st.clientListAtom = XInternAtom(st.x, "_NET_CLIENT_LIST", False);
            st.netNameAtom = XInternAtom(st.x, "_NET_WM_NAME", False);
            st.utf8Atom = XInternAtom(st.x, "UTF8_STRING", False);
            st.pidAtom = XInternAtom(st.x, "_NET_WM_PID", False);
            st.stackingAtom = XInternAtom(st.x, "_NET_CLIENT_LIST_STACKING", False);
            st.wmStateAtom = XInternAtom(st.x, "WM_STATE", False);
            st.wmCheckAtom = XInternAtom(st.x, "_NET_SUPPORTING_WM_CHECK", False);
            st.takeFocusAtom = XInternAtom(st.x, "WM_TAKE_FOCUS", False);
            st.netStateAtom = XInternAtom(st.x, "_NET_WM_STATE", False);
            st.aboveAtom = XInternAtom(st.x, "_NET_WM_STATE_ABOVE", False);
            st.windowTypeAtom = XInternAtom(st.x, "_NET_WM_WINDOW_TYPE", False);
            st.dockAtom = XInternAtom(st.x, "_NET_WM_WINDOW_TYPE_DOCK", False);
            g_ownDisplay = st.x;
            XSetErrorHandler(OwnErrorHandler);
            XSetIOErrorHandler(LostDisplayHandler);
            XSetIOErrorExitHandler(st.x, OwnConnectionExit, nullptr);
            // Stacking and activation changes of every program's windows.
            XSelectInput(st.x, DefaultRootWindow(st.x), SubstructureNotifyMask | PropertyChangeMask);
            XFlush(st.x);
        }
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    }
    m_ok = true;
    m_started.Set();

    auto ownOf = [&](Uint32 sdlId) -> WindowId {
        for (auto& [id, s] : st.shown)
            if (s.window && SDL_GetWindowID(s.window) == sdlId) return id;
        return 0;
    };
    auto screenPoint = [&](WindowId w, int x, int y) {
        Rect r;
        GetWindowRect(w, r);
        return Point{r.left + x, r.top + y};
    };
    auto lastFrame = std::chrono::steady_clock::now() - std::chrono::milliseconds(kFrameMs);
    while (!m_stop) {
        SDL_Event e;
        bool got = SDL_PollEvent(&e) != 0;
        if (!got) {
            st.WaitForEvents(static_cast<int>(kFrameMs / 2));
            got = SDL_PollEvent(&e) != 0;
        }
        if (got) {
            do {
                switch (e.type) {
                case SDL_MOUSEBUTTONDOWN:
                case SDL_MOUSEBUTTONUP:
                    if (e.button.button == SDL_BUTTON_LEFT)
                        if (WindowId w = ownOf(e.button.windowID)) {
                            Point p = screenPoint(w, e.button.x, e.button.y);
                            if (e.type == SDL_MOUSEBUTTONDOWN)
                                InjectPointerDown(p);
                            else
                                InjectPointerUp(p);
                        }
                    break;
                case SDL_MOUSEMOTION:
                    if (WindowId w = ownOf(e.motion.windowID)) InjectPointerMove(screenPoint(w, e.motion.x, e.motion.y));
                    break;
                case SDL_KEYDOWN:
                    if (uint32_t vk = VirtualKey(e.key.keysym.sym)) InjectKey(vk);
                    break;
                case SDL_QUIT:
                    PostMessage(FindWindow(nullptr, kMainWindowTitle), kMsgClose, 0, 0);
                    break;
                case SDL_WINDOWEVENT:
                    if (e.window.event == SDL_WINDOWEVENT_CLOSE)
                        PostMessage(FindWindow(nullptr, kMainWindowTitle), kMsgClose, 0, 0);
                    else if (e.window.event == SDL_WINDOWEVENT_EXPOSED)
                        for (auto& [id, s] : st.shown) s.serial = 0;  // present again
                    else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST && ForeignForeground() != 0)
                        NoteForeignForeground();
                    m_changed = true;
                    break;
                case SDL_SYSWMEVENT: {
                    const XEvent& xe = e.syswm.msg->msg.x11.event;
                    if (xe.type != ClientMessage || xe.xclient.message_type != st.messageAtom ||
                        xe.xclient.format != 32)
                        break;
                    // Only from processes of this user, and only the numbers other programs
                    // may send: the rest may carry addresses inside this process.
                    ForeignMessage m;
                    if (!DecodeForeignMessage(xe.xclient.data.l, m)) break;
                    if (WindowId w = st.OwnWindow(xe.xclient.window)) PostMessage(w, m.message, m.wParam, m.lParam);
                    break;
                }
                default: break;
                }
            } while (SDL_PollEvent(&e));
        }
        WatchOtherPrograms();
        auto now = std::chrono::steady_clock::now();
        if (now - lastFrame < std::chrono::milliseconds(kFrameMs)) continue;
        if (!m_changed.exchange(false)) continue;
        lastFrame = now;
        if (IsCursorShown() != st.cursorShown) {
            st.cursorShown = !st.cursorShown;
            SDL_ShowCursor(st.cursorShown ? SDL_ENABLE : SDL_DISABLE);
        }

        // Bring the SDL windows in line with the window system.
        std::vector<WindowId> order = WindowsInZOrder();
        std::vector<WindowId> visibleOrder;
        bool shownOrHidden = false;  // the keyboard may have to move
        ::Window focusBeforeOverlay = 0;  // who had it before SDL showed an overlay
        for (auto it = st.shown.begin(); it != st.shown.end();) {
            if (std::find(order.begin(), order.end(), it->first) == order.end()) {
                shownOrHidden = shownOrHidden || it->second.visible;
                {
                    std::lock_guard<std::mutex> lock(st.ownLock);
                    st.ownByXid.erase(it->second.xid);
                }
                st.Release(it->second);
                it = st.shown.erase(it);
            } else {
                ++it;
            }
        }
        bool presentedAny = false;
        // The SDL window of a window of ours, made unmapped (false when SDL cannot make it).
        const auto make = [&](WindowId id, State::Shown& s, const Rect& rect, bool topmost, const String& title) {
            Uint32 flags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN;
            if (topmost) flags |= SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR;
            s.window = SDL_CreateWindow(ToUtf8(title).c_str(), rect.left, rect.top, rect.Width(), rect.Height(), flags);
            if (!s.window) return false;
            s.topmost = topmost;
            s.rect = rect;
            SDL_SysWMinfo info;
            SDL_VERSION(&info.version);
            if (SDL_GetWindowWMInfo(s.window, &info) && info.subsystem == SDL_SYSWM_X11) {
                s.xid = info.info.x11.window;
                st.sdlX = info.info.x11.display;
                {
                    std::lock_guard<std::mutex> lock(st.ownLock);
                    st.ownByXid[s.xid] = id;
                }
                DescribeOwnWindow(s.xid, GetClassName(id), topmost);
            }
            return true;
        };
        for (WindowId id : order) {
            Rect rect;
            if (!GetWindowRect(id, rect)) continue;
            const bool visible = IsWindowVisible(id) && !rect.IsEmpty();
            const bool topmost = IsTopmost(id);
            State::Shown& s = st.shown[id];
            if (!visible) {
                if (s.window && s.visible) SDL_HideWindow(s.window);
                shownOrHidden = shownOrHidden || s.visible;
                s.visible = false;
                // A titled window exists for other programs before it is first shown, as a
                // hidden one: they find it by its title (a second copy of the program finds
                // the first's main window so while the first is still being set up).
                if (!s.window && !topmost) {
                    const String title = GetWindowText(id);
                    if (!title.empty()) make(id, s, rect, topmost, title);
                }
                continue;
            }
            visibleOrder.push_back(id);
            if (s.window && s.topmost != topmost) {
                std::lock_guard<std::mutex> lock(st.ownLock);
                st.ownByXid.erase(s.xid);
                st.Release(s);
            }
            if (!s.window && !make(id, s, rect, topmost, GetWindowText(id))) continue;
            if (s.rect.left != rect.left || s.rect.top != rect.top) SDL_SetWindowPosition(s.window, rect.left, rect.top);
            if (s.rect.Width() != rect.Width() || s.rect.Height() != rect.Height()) {
                SDL_SetWindowSize(s.window, rect.Width(), rect.Height());
                s.serial = 0;
            }
            s.rect = rect;
            if (!s.visible) {
                if (topmost && !focusBeforeOverlay) {
                    std::lock_guard<std::mutex> lock(st.xLock);
                    if (st.x && !g_displayLost) focusBeforeOverlay = st.FocusHolder();
                }
                SDL_ShowWindow(s.window);
                s.visible = true;
                shownOrHidden = true;
                s.serial = 0;
            }
            std::shared_ptr<WindowSurface> surface = GetWindowSurface(id);
            if (!surface) continue;
            const uint64_t serial = surface->Serial() + 1;
            if (serial == s.serial) continue;
            // The window's own framebuffer (made again by SDL after a resize).
            SDL_Surface* target = SDL_GetWindowSurface(s.window);
            if (!target || target->w != rect.Width() || target->h != rect.Height()) continue;
            {
                std::lock_guard<std::mutex> lock(surface->Mutex());
                const Surface& px = surface->Pixels();
                if (px.width != rect.Width() || px.height != rect.Height()) continue;  // resized meanwhile
                if (SDL_ConvertPixels(px.width, px.height, SDL_PIXELFORMAT_RGB888, px.pixels.data(), px.width * 4,
                                      target->format->format, target->pixels, target->pitch) != 0)
                    continue;
            }
            if (SDL_UpdateWindowSurface(s.window) != 0) continue;
            // Shown (SDL maps a window before it returns) and drawn (the update waits for the
            // server): a frame of the window is on the screen.
            NoteWindowShown(id);
            s.serial = serial;
            presentedAny = true;
        }
        // The stacking: raise from bottom to top when the order changed (the topmost band
        // stays above through its always-on-top flag).
        WindowId raise;
        {
            std::lock_guard<std::mutex> lock(st.requestLock);
            raise = st.raiseRequest;
            st.raiseRequest = 0;
        }
        std::vector<unsigned long> topmostXids;
        for (WindowId id : visibleOrder)
            if (st.shown[id].topmost && st.shown[id].xid) topmostXids.push_back(st.shown[id].xid);
        if (visibleOrder != st.order || raise) {
            // Normal windows through SDL (they may take the focus); the topmost band only
            // through Xlib, so that an overlay never takes the focus from the program below.
            for (WindowId id : visibleOrder)
                if (st.shown[id].window && !st.shown[id].topmost &&
                    (visibleOrder != st.order || id == raise))
                    SDL_RaiseWindow(st.shown[id].window);
            st.order = visibleOrder;
            st.restack = true;
            // SDL's raise asks the window manager, on SDL's connection, to activate our
            // window; the server takes two connections' requests in no set order. Once it has
            // carried out SDL's, another program's window asked for in front (before or
            // after this) is asked for after it and stays in front.
            if (st.sdlX) XSync(st.sdlX, False);
            ::Window front;
            {
                std::lock_guard<std::mutex> lock(st.requestLock);
                front = st.foreignFront;
            }
            if (front) {
                std::lock_guard<std::mutex> lock(st.xLock);
                if (st.x && !g_displayLost) st.AskForeignFront(front, true);
            }
        }
        // The keyboard goes with our foreground window (the top normal one when the
        // foreground is an always-on-top window, which never takes it).
        if (const WindowId foreground = GetForegroundWindow(); (shownOrHidden || raise) && foreground != 0) {
            WindowId target = 0;
            for (WindowId id : visibleOrder)  // bottom to top
                if (!st.shown[id].topmost && st.shown[id].xid && target != foreground) target = id;
            std::lock_guard<std::mutex> lock(st.xLock);
            if (target && st.x && !g_displayLost && !st.HasWindowManager()) {
                if (st.sdlX) XSync(st.sdlX, False);  // SDL's own focus requests are carried out first
                st.FocusOwnWindow(st.shown[target].xid, raise != 0 && !IsTopmost(raise), focusBeforeOverlay);
            }
        }
        if (st.restack) {
            st.restack = false;
            std::lock_guard<std::mutex> lock(st.xLock);
            if (st.x && !topmostXids.empty()) {
                if (st.HasWindowManager()) {
                    for (unsigned long w : topmostXids) XRaiseWindow(st.x, w);
                    XFlush(st.x);
                } else {
                    st.KeepTopmostAbove({topmostXids.begin(), topmostXids.end()});
                }
            }
        }
        if (presentedAny) ++m_presented;
    }
    for (auto& [id, s] : st.shown) st.Release(s);
    st.shown.clear();
    {
        std::lock_guard<std::mutex> lock(st.ownLock);
        st.ownByXid.clear();
    }
    // SDL video stays initialised until the process ends: closing it unloads the X libraries
    // it opened, and a display started again later takes it up as it is.
}

// ---- Other programs' windows (X11) ----------------------------------------------------------

WindowId SdlDisplay::FindForeignWindow(StringView className, StringView title) {
    State& st = *m_state;
    std::lock_guard<std::mutex> lock(st.xLock);
    if (!st.x || g_displayLost) return 0;
    for (::Window w : st.TopLevels()) {
        if (st.OwnWindow(w)) continue;
        if (!className.empty() && st.PropertyText(w, true) != className) continue;
        if (!title.empty() && st.PropertyText(w, false) != title) continue;
        if (className.empty() && title.empty()) continue;
        return kForeignWindowBit | static_cast<WindowId>(w);
    }
    return 0;
}

bool SdlDisplay::ForeignWindowVisible(WindowId window) {
    State& st = *m_state;
    std::lock_guard<std::mutex> lock(st.xLock);
    if (!st.x || g_displayLost) return false;
    XWindowAttributes attrs{};
    if (!XGetWindowAttributes(st.x, static_cast<::Window>(window & ~kForeignWindowBit), &attrs)) return false;
    return attrs.map_state == IsViewable;
}

bool SdlDisplay::ForeignSetForeground(WindowId window) {
    State& st = *m_state;
    std::lock_guard<std::mutex> lock(st.xLock);
    if (!st.x || g_displayLost) return false;
    return st.AskForeignFront(static_cast<::Window>(window & ~kForeignWindowBit), false);
}

bool SdlDisplay::ForeignPost(WindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    State& st = *m_state;
    std::lock_guard<std::mutex> lock(st.xLock);
    if (!st.x || g_displayLost) return false;
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = static_cast<::Window>(window & ~kForeignWindowBit);
    ev.xclient.message_type = st.messageAtom;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(message);
    ev.xclient.data.l[1] = static_cast<long>(wParam);
    ev.xclient.data.l[2] = static_cast<long>(lParam);
    ev.xclient.data.l[3] = static_cast<long>(::getuid());
    ev.xclient.data.l[4] = static_cast<long>(::getpid());
    const bool sent = XSendEvent(st.x, ev.xclient.window, False, NoEventMask, &ev) != 0;
    XFlush(st.x);
    return sent;
}

WindowId SdlDisplay::ForeignForeground() {
    State& st = *m_state;
    std::lock_guard<std::mutex> lock(st.xLock);
    if (!st.x || g_displayLost) return 0;
    unsigned long active = 0;
    ::Window w = 0;
    if (st.HasWindowManager()) {
        if (st.WindowProperty(DefaultRootWindow(st.x), st.activeAtom, XA_WINDOW, active)) w = active;
    } else {
        // Without a manager the window in front is the top of the stacking (our overlays,
        // which never take the focus, aside).
        w = st.TopNormalWindow();
        if (w) w = st.ClientOf(w);
    }
    if (w == 0 || st.OwnWindow(w) || st.OwnWindow(st.TopOf(w))) return 0;
    for (::Window own : st.OwnXids())
        if (st.TopOf(own) == st.TopOf(w)) return 0;
    return kForeignWindowBit | static_cast<WindowId>(w);
}

bool SdlDisplay::ForeignWindowExists(WindowId window) {
    State& st = *m_state;
    std::lock_guard<std::mutex> lock(st.xLock);
    if (!st.x || g_displayLost) return false;
    XWindowAttributes attrs{};
    return XGetWindowAttributes(st.x, static_cast<::Window>(window & ~kForeignWindowBit), &attrs) != 0;
}

WindowId SdlDisplay::ScreenWindowFromPoint(Point p, WindowId ownHit) {
    State& st = *m_state;
    std::lock_guard<std::mutex> lock(st.xLock);
    if (!st.x || g_displayLost) return ownHit;
    ::Window root = DefaultRootWindow(st.x), child = 0;
    int x = 0, y = 0;
    if (!XTranslateCoordinates(st.x, root, root, p.x, p.y, &x, &y, &child) || child == 0) return ownHit;
    // One of ours (or the frame a manager put around it): the window system's own answer.
    for (::Window own : st.OwnXids())
        if (own == child || st.TopOf(own) == child) return ownHit;
    if (::Window client = st.ClientOf(child)) return kForeignWindowBit | static_cast<WindowId>(client);
    return ownHit;
}

void SdlDisplay::EnumForeignWindows(const std::function<bool(WindowId, uint32_t)>& callback) {
    State& st = *m_state;
    std::vector<std::pair<WindowId, uint32_t>> list;
    {
        std::lock_guard<std::mutex> lock(st.xLock);
        if (!st.x || g_displayLost) return;
        std::vector<::Window> own = st.OwnXids();
        for (::Window w : st.ClientsTopFirst()) {
            if (std::find(own.begin(), own.end(), w) != own.end()) continue;
            unsigned long pid = 0;
            st.WindowProperty(w, st.pidAtom, XA_CARDINAL, pid);
            list.emplace_back(kForeignWindowBit | static_cast<WindowId>(w), static_cast<uint32_t>(pid));
        }
    }
    for (auto& [w, pid] : list)
        if (!callback(w, pid)) return;
}

WindowId SdlDisplay::ForeignTopWindow() {
    State& st = *m_state;
    WindowId top = 0, pager = 0;
    {
        std::lock_guard<std::mutex> lock(st.xLock);
        if (!st.x || g_displayLost) return 0;
        const bool managed = st.HasWindowManager();
        for (::Window w : st.ClientsTopFirst()) {
            XWindowAttributes attrs{};
            if (!XGetWindowAttributes(st.x, w, &attrs) || attrs.map_state != IsViewable) continue;
            if (const WindowId own = st.OwnWindow(w)) {
                if (IsTopmost(own)) continue;
                break;
            }
            if (managed && st.KeptAbove(w)) continue;
            top = kForeignWindowBit | static_cast<WindowId>(w);
            break;
        }
        // A task bar's request that put one of ours on top reached us before the stacking we
        // read (the server sent it to every client at once): told now, not after the caller
        // acted on what it read.
        pager = st.TakePagerRequests();
    }
    if (pager) NoteOwnForeground(pager, true);
    return top;
}

uint32_t SdlDisplay::ForeignProcessId(WindowId window) {
    State& st = *m_state;
    std::lock_guard<std::mutex> lock(st.xLock);
    if (!st.x || g_displayLost) return 0;
    unsigned long pid = 0;
    st.WindowProperty(static_cast<::Window>(window & ~kForeignWindowBit), st.pidAtom, XA_CARDINAL, pid);
    return static_cast<uint32_t>(pid);
}

WindowId SdlDisplay::ForeignOwner(WindowId window) {
    State& st = *m_state;
    std::lock_guard<std::mutex> lock(st.xLock);
    if (!st.x || g_displayLost) return 0;
    ::Window owner = 0;
    if (!XGetTransientForHint(st.x, static_cast<::Window>(window & ~kForeignWindowBit), &owner) || owner == 0 ||
        owner == DefaultRootWindow(st.x))
        return 0;
    return kForeignWindowBit | static_cast<WindowId>(owner);
}

bool SdlDisplay::ForeignShow(WindowId window, int command) {
    State& st = *m_state;
    std::lock_guard<std::mutex> lock(st.xLock);
    if (!st.x || g_displayLost) return false;
    const ::Window w = static_cast<::Window>(window & ~kForeignWindowBit);
    XWindowAttributes attrs{};
    if (!XGetWindowAttributes(st.x, w, &attrs)) return false;
    if (command == kShowHide)
        XWithdrawWindow(st.x, w, DefaultScreen(st.x));
    else
        XMapRaised(st.x, w);  // also takes an iconified window back
    XFlush(st.x);
    return true;
}

void SdlDisplay::OwnActivated(WindowId window) {
    {
        std::lock_guard<std::mutex> lock(m_state->requestLock);
        m_state->raiseRequest = window;
        if (!IsTopmost(window)) m_state->foreignFront = m_state->noInputFront = 0;
    }
    m_changed = true;
}

bool SdlDisplay::CaptureScreen(const Rect& area, Surface& out) {
    State& st = *m_state;
    std::lock_guard<std::mutex> lock(st.xLock);
    if (!st.x || g_displayLost) return false;
    ::Window root = DefaultRootWindow(st.x);
    XWindowAttributes attrs{};
    if (!XGetWindowAttributes(st.x, root, &attrs) || attrs.width <= 0 || attrs.height <= 0) return false;
    // Only the part asked for is read from the server.
    const Rect part = IntersectRects(area, Rect{0, 0, attrs.width, attrs.height});
    Surface shot(std::max(0, area.Width()), std::max(0, area.Height()));
    if (!part.IsEmpty()) {
        XImage* image = XGetImage(st.x, root, part.left, part.top, static_cast<unsigned>(part.Width()),
                                  static_cast<unsigned>(part.Height()), AllPlanes, ZPixmap);
        if (!image) return false;
        for (int y = 0; y < part.Height(); ++y) {
            uint32_t* row = shot.Row(y + part.top - area.top) + (part.left - area.left);
            for (int x = 0; x < part.Width(); ++x) row[x] = static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF);
        }
        XDestroyImage(image);
    }
    out = std::move(shot);
    return true;
}

uint32_t SdlDisplay::SharedMessageNumber(StringView name) {
    State& st = *m_state;
    std::lock_guard<std::mutex> lock(st.xLock);
    if (!st.x || name.empty()) return 0;
    const Atom atom = XInternAtom(st.x, ToUtf8(name).c_str(), False);
    if (atom == None || atom > 0x3FFF) return 0;
    return kMsgRegisteredFirst + static_cast<uint32_t>(atom);
}

void SdlDisplay::WatchOtherPrograms() {
    State& st = *m_state;
    bool foreignActive = false;
    WindowId pager = 0;
    {
        std::lock_guard<std::mutex> lock(st.xLock);
        if (!st.x || g_displayLost) return;
        while (XPending(st.x)) {
            XEvent ev;
            XNextEvent(st.x, &ev);
            switch (ev.type) {
            case ConfigureNotify:
            case MapNotify:
            case CirculateNotify:
            case ReparentNotify:
                st.restack = true;
                break;
            case PropertyNotify:
                if (ev.xproperty.atom == st.activeAtom) foreignActive = true;
                break;
            case ClientMessage:
                if (const WindowId own = st.PagerTarget(ev)) pager = own;
                break;
            default: break;
            }
        }
    }
    if (pager) NoteOwnForeground(pager, true);
    if (foreignActive) {
        std::lock_guard<std::mutex> lock(st.xLock);
        if (st.x && !g_displayLost) st.FollowNoInputFront();
    }
    if (st.restack) m_changed = true;
    if (!foreignActive && !st.restack) return;
    if (ForeignForeground() != 0) {
        NoteForeignForeground();
        return;
    }
    // One of ours is in front again while the window system still thinks another program is.
    if (GetForegroundWindow() != 0) return;
    WindowId own = 0;
    {
        std::lock_guard<std::mutex> lock(st.xLock);
        if (!st.x || g_displayLost) return;
        unsigned long active = 0;
        ::Window front = 0;
        if (st.HasWindowManager()) {
            if (st.WindowProperty(DefaultRootWindow(st.x), st.activeAtom, XA_WINDOW, active)) front = active;
        } else {
            front = st.TopNormalWindow();
        }
        own = st.OwnWindow(front);
    }
    if (own) NoteOwnForeground(own);
}

void SdlDisplay::DescribeOwnWindow(unsigned long xid, const String& className, bool topmost) {
    State& st = *m_state;
    std::lock_guard<std::mutex> lock(st.xLock);
    if (!st.x || g_displayLost) return;
    const ::Window w = static_cast<::Window>(xid);
    std::string resClass = ToUtf8(className);
    XClassHint hint{const_cast<char*>("vkr"), resClass.data()};
    XSetClassHint(st.x, w, &hint);
    const unsigned long pid = static_cast<unsigned long>(::getpid());
    XChangeProperty(st.x, w, st.pidAtom, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    if (topmost) {
        // An overlay never takes the keyboard from the program it stands over.
        XWMHints* hints = XGetWMHints(st.x, w);
        XWMHints fresh{};
        XWMHints* h = hints ? hints : &fresh;
        h->flags |= InputHint;
        h->input = False;
        XSetWMHints(st.x, w, h);
        if (hints) XFree(hints);
    }
    XSync(st.x, False);
}

}  // namespace platform
