// The SDL display under a private Xvfb server: pixels read back through the X server, a
// click and a message from another program reaching the window, and the numbers another
// program may not send refused where they arrive.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "platform/base/process.h"
#include "platform/window/window_sdl.h"
#include "support/program_xvfb.h"
#include "support/pump_messages.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

using namespace platform;

// SDL video keeps a few allocations of its own (and of D-Bus) until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libSDL2-2.0.so\nleak:libdbus-1.so\n"; }

namespace {

class Painted : public WindowHandler {
public:
    intptr_t WindowProc(WindowId w, uint32_t m, uintptr_t wp, intptr_t lp) override {
        if (m == kMsgLButtonDown || m == kMsgLButtonUp || m >= kMsgUser) seen.push_back({m, wp, lp});
        return DefWindowProc(w, m, wp, lp);
    }
    struct Got {
        uint32_t message;
        uintptr_t wParam;
        intptr_t lParam;
    };
    std::vector<Got> seen;
};

// Xlib's default error handler, which ends the process, for every connection but the test's
// own (the harness lets its errors go): as in the program.
Display* g_testConnection = nullptr;
XErrorHandler g_xlibDefaultHandler = nullptr;
int EndOnOthersErrors(Display* d, XErrorEvent* e) {
    return d == g_testConnection ? 0 : g_xlibDefaultHandler(d, e);
}

class SdlDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!program_xvfb::XServer::Installed()) GTEST_SKIP() << "Xvfb is not installed; the SDL display test needs it";
        ASSERT_TRUE(m_server.Ok()) << m_server.Error();
        m_x = m_server.X();
    }
    unsigned long ScreenPixel(int x, int y) { return m_server.Pixel(x, y); }
    program_xvfb::XServer m_server;  // a private Xvfb named in DISPLAY while it lives
    Display* m_x = nullptr;
};

TEST_F(SdlDisplayTest, AWindowShowsItsPixelsAndGetsClicksAndMessagesFromOtherPrograms) {
    SdlDisplay display;
    ASSERT_TRUE(display.Start()) << display.Error();
    Painted handler;
    WindowId w =
        CreateWindow({u"Dialog", u"Quintar_MainWnd", {100, 80, 300, 200}, 0, false, false, false}, &handler);
    {
        auto s = GetWindowSurface(w);
        std::lock_guard<std::mutex> lock(s->Mutex());
        Surface& px = s->Pixels();
        for (int y = 0; y < px.height; ++y)
            for (int x = 0; x < px.width; ++x) px.Row(y)[x] = x < 100 ? 0xFF0000 : 0x0000FF;
    }
    MarkWindowDirty(w);
    ShowWindow(w, kShow);
    EXPECT_TRUE(PumpUntil("the window's pixels on the screen", [&] { return ScreenPixel(150, 120) == 0xFF0000; }))
        << std::hex << ScreenPixel(150, 120);
    EXPECT_EQ(ScreenPixel(250, 190), 0x0000FFu);
    EXPECT_EQ(ScreenPixel(50, 50), 0u);  // outside: the bare root

    // A click at client (50, 40) through the X server.
    ::Window xw = m_server.FindWindow("Quintar_MainWnd");
    ASSERT_NE(xw, 0u);
    XEvent ev{};
    ev.xmotion = XMotionEvent{MotionNotify, 0, True, m_x, xw, DefaultRootWindow(m_x), 0, CurrentTime, 50, 40,
                              150, 120, 0, NotifyNormal, True};
    XSendEvent(m_x, xw, True, PointerMotionMask, &ev);
    for (int type : {ButtonPress, ButtonRelease}) {
        XEvent b{};
        b.xbutton = XButtonEvent{type, 0, True, m_x, xw, DefaultRootWindow(m_x), 0, CurrentTime, 50, 40,
                                 150, 120, type == ButtonPress ? 0u : static_cast<unsigned>(Button1Mask),
                                 Button1, True};
        XSendEvent(m_x, xw, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &b);
    }
    XFlush(m_x);
    ASSERT_TRUE(PumpUntil("the click's button down and up", [&] { return handler.seen.size() >= 2; }));
    EXPECT_EQ(handler.seen[0].message, kMsgLButtonDown);
    EXPECT_EQ(PointParamX(handler.seen[0].lParam), 50);
    EXPECT_EQ(PointParamY(handler.seen[0].lParam), 40);
    EXPECT_EQ(handler.seen[1].message, kMsgLButtonUp);

    // A message posted by another program (here through the display's own sending side).
    handler.seen.clear();
    AcceptFromOtherPrograms(kMsgUser + 5);
    EXPECT_TRUE(display.ForeignPost(kForeignWindowBit | xw, kMsgUser + 5, 7, 8));
    ASSERT_TRUE(PumpUntil("the message posted by another program", [&] { return !handler.seen.empty(); }));
    EXPECT_EQ(handler.seen[0].message, kMsgUser + 5);
    EXPECT_EQ(handler.seen[0].wParam, 7u);
    EXPECT_EQ(handler.seen[0].lParam, 8);
    EXPECT_GT(display.Presented(), 0u);
    DestroyWindow(w);
    display.Stop();
}

// A task bar (here the test's own connection) asks the window manager to activate our window:
// every client watching the root sees the request, and the display takes it as the user
// turning to the program, as a press on the window is.
TEST_F(SdlDisplayTest, ATaskBarsRequestToActivateOurWindowIsTheUserTurningToTheProgram) {
    SdlDisplay display;
    ASSERT_TRUE(display.Start()) << display.Error();
    const WindowId w = CreateWindow({u"Dialog", u"Quintar_MainWnd", {0, 0, 400, 300}, 0, false, false, false}, nullptr);
    ShowWindow(w, kShow);
    ASSERT_TRUE(PumpUntil("the window on the server", [&] { return m_server.FindWindow("Quintar_MainWnd") != 0; }));
    const uint64_t before = UserActivations();
    ASSERT_TRUE(m_server.Activate(m_server.FindWindow("Quintar_MainWnd")));
    EXPECT_TRUE(PumpUntil("the task bar's request taken as the user's", [&] { return UserActivations() != before; }));
    EXPECT_EQ(GetForegroundWindow(), w);
    DestroyWindow(w);
    display.Stop();
}

// Another X client (the test's own connection, not the display's) sends the client messages
// by hand, with the fields it likes: only the accepted and registered numbers reach the
// window; the program's own numbers, whose parameters may be addresses inside it (a fix's
// records with 2026), never do, nor messages claiming another user.
TEST_F(SdlDisplayTest, AnotherProgramReachesOnlyTheNumbersMeantForOtherPrograms) {
    SdlDisplay display;
    ASSERT_TRUE(display.Start()) << display.Error();
    struct Seen : WindowHandler {
        intptr_t WindowProc(WindowId w, uint32_t m, uintptr_t wp, intptr_t lp) override {
            if (watched.count(m)) got.push_back({m, wp, lp});
            if (m == kMsgClose) return 0;  // stays open
            return DefWindowProc(w, m, wp, lp);
        }
        std::set<uint32_t> watched;  // every number sent below
        std::vector<Painted::Got> got;
    } seen;
    WindowId w = CreateWindow({u"Dialog", u"Receiver", {0, 0, 200, 100}, 0, false, false, false}, &seen);
    ShowWindow(w, kShow);
    ::Window xw = 0;
    ASSERT_TRUE(PumpUntil("the window on the server", [&] { return (xw = m_server.FindWindow("Receiver")) != 0; }));

    const uint32_t accepted = 3034;
    AcceptFromOtherPrograms(accepted);
    AcceptFromOtherPrograms(kMsgClose);
    const uint32_t registered = RegisterWindowMessage(u"VKR_TEST_NOTICE");
    ASSERT_GE(registered, kMsgRegisteredFirst);
    const Atom messageAtom = XInternAtom(m_x, kForeignMessageAtom, False);
    auto send = [&](long number, long wParam, long lParam, long uid, long pid) {
        seen.watched.insert(static_cast<uint32_t>(number));
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = xw;
        ev.xclient.message_type = messageAtom;
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = number;
        ev.xclient.data.l[1] = wParam;
        ev.xclient.data.l[2] = lParam;
        ev.xclient.data.l[3] = uid;
        ev.xclient.data.l[4] = pid;
        XSendEvent(m_x, xw, False, NoEventMask, &ev);
        XFlush(m_x);
    };
    const long uid = static_cast<long>(getuid()), pid = static_cast<long>(getpid());
    const long address = 0x12345678;
    // Refused: in-process numbers of every band, an unregistered number in the registered
    // band, numbers out of range, and an accepted number from another user or no process.
    for (long number : {2026L, 2027L, 1023L, 3030L, static_cast<long>(kMsgUser) + 5, static_cast<long>(kMsgTimer),
                        static_cast<long>(kMsgLButtonDown), static_cast<long>(kMsgCommand), 0x8001L,
                        static_cast<long>(registered) - 1, 0L, -1L, 0x10000L + accepted})
        send(number, address, address, uid, pid);
    send(accepted, 1, 2, uid + 1, pid);
    send(accepted, 1, 2, uid, 0);
    send(accepted, 1, 2, uid, -pid);
    // Taken, each with its own parameters.
    send(accepted, 7, 8, uid, pid);
    send(registered, 9, -10, uid, pid);
    send(kMsgClose, 0, 0, uid, pid);
    // The server keeps one client's events in order, and the display posts them in order:
    // anything refused would have come before these.
    ASSERT_TRUE(PumpUntil("the three accepted messages", [&] { return seen.got.size() >= 3; }));
    PumpMessages();
    ASSERT_EQ(seen.got.size(), 3u);
    EXPECT_EQ(seen.got[0].message, accepted);
    EXPECT_EQ(seen.got[0].wParam, 7u);
    EXPECT_EQ(seen.got[0].lParam, 8);
    EXPECT_EQ(seen.got[1].message, registered);
    EXPECT_EQ(seen.got[1].lParam, -10);
    EXPECT_EQ(seen.got[2].message, kMsgClose);
    DestroyWindow(w);
    display.Stop();
}

// Without a window manager nobody hands out the keyboard: a window of ours that is shown or
// made the foreground takes the input focus itself, an always-on-top window never does,
// and a key pressed then reaches the foreground window.
TEST_F(SdlDisplayTest, WithoutAWindowManagerTheActivatedWindowTakesTheKeyboard) {
    SdlDisplay display;
    ASSERT_TRUE(display.Start()) << display.Error();
    struct Keys : WindowHandler {
        intptr_t WindowProc(WindowId w, uint32_t m, uintptr_t wp, intptr_t lp) override {
            if (m == kMsgKeyDown) keys.push_back(static_cast<uint32_t>(wp));
            return DefWindowProc(w, m, wp, lp);
        }
        std::vector<uint32_t> keys;
    } mainKeys, boxKeys, overlayKeys;
    auto focusIs = [&](const char* title) {
        return PumpUntil(std::string("the keyboard with ") + title, [&] {
            const ::Window w = m_server.FindWindow(title);
            return w != 0 && m_server.FocusWindow() == w;
        });
    };
    const WindowId main = CreateWindow({u"Dialog", u"Main", {0, 0, 800, 480}, 0, false, false, false}, &mainKeys);
    ShowWindow(main, kShow);
    EXPECT_TRUE(focusIs("Main")) << "focus 0x" << std::hex << m_server.FocusWindow();

    const WindowId overlay =
        CreateWindow({u"Dialog", u"Overlay", {600, 0, 800, 100}, 0, false, true, false}, &overlayKeys);
    ShowWindow(overlay, kShow);
    ASSERT_TRUE(PumpUntil("the overlay on the server", [&] { return m_server.FindWindow("Overlay") != 0; }))
        << m_server.DescribeWindows();
    EXPECT_TRUE(focusIs("Main")) << "the overlay took the keyboard";

    // Another program's window that has the keyboard keeps it while our overlay shows
    // again, and gives it up when our main window is activated.
    const ::Window other = XCreateSimpleWindow(m_x, DefaultRootWindow(m_x), 0, 200, 300, 200, 0, 0, 0);
    XStoreName(m_x, other, "Other");
    XMapRaised(m_x, other);
    XSync(m_x, False);
    ASSERT_TRUE(PumpUntil("the other program's window on the server",
                          [&] { return m_server.FindWindow("Other") != 0; }));
    XSetInputFocus(m_x, other, RevertToPointerRoot, CurrentTime);
    XSync(m_x, False);
    ShowWindow(overlay, kShowHide);
    ASSERT_TRUE(PumpUntil("the overlay hidden", [&] { return m_server.FindWindow("Overlay") == 0; }));
    const uint64_t presented = display.Presented();
    ShowWindow(overlay, kShow);
    // Presented again: the display's pass that showed it is over.
    ASSERT_TRUE(PumpUntil("the overlay shown again and presented",
                          [&] { return m_server.FindWindow("Overlay") != 0 && display.Presented() > presented; }));
    EXPECT_EQ(m_server.FocusWindow(), other) << "the overlay took the keyboard from another program";
    SetForegroundWindow(main);
    EXPECT_TRUE(focusIs("Main"));
    XDestroyWindow(m_x, other);
    XSync(m_x, False);

    const WindowId box = CreateWindow({u"Dialog", u"Box", {200, 130, 600, 350}, main, false, false, false}, &boxKeys);
    ShowWindow(box, kShow);
    EXPECT_TRUE(focusIs("Box"));
    // The pointer elsewhere: the key goes by the focus.
    ASSERT_TRUE(m_server.MovePointer(10, 10));
    ASSERT_TRUE(m_server.Key(XK_Left));
    EXPECT_TRUE(PumpUntil("the key in the box", [&] { return !boxKeys.keys.empty(); }));
    EXPECT_EQ(boxKeys.keys, std::vector<uint32_t>{kVkLeft});

    // The box goes and the main window is made the foreground again: the keyboard follows.
    DestroyWindow(box);
    SetForegroundWindow(main);
    EXPECT_TRUE(focusIs("Main"));
    ASSERT_TRUE(m_server.Key(XK_Right));
    EXPECT_TRUE(PumpUntil("the key in the main window", [&] { return !mainKeys.keys.empty(); }));
    EXPECT_EQ(mainKeys.keys, std::vector<uint32_t>{kVkRight});
    EXPECT_TRUE(overlayKeys.keys.empty());
    DestroyWindow(overlay);
    DestroyWindow(main);
    display.Stop();
}

// The pointer's picture hidden and shown again over the program's windows, a window made
// while it is hidden included; over the bare screen it stays the server's.
TEST_F(SdlDisplayTest, ThePointerHidesOverOurWindowsAndComesBack) {
    SdlDisplay display;
    ASSERT_TRUE(display.Start()) << display.Error();
    Painted handler;
    const WindowId main = CreateWindow({u"Dialog", u"Main", {0, 0, 400, 480}, 0, false, false, false}, &handler);
    ShowWindow(main, kShow);
    ASSERT_TRUE(PumpUntil("the main window on the server", [&] { return m_server.FindWindow("Main") != 0; }));
    ASSERT_TRUE(m_server.MovePointer(200, 240));
    ASSERT_TRUE(PumpUntil("the pointer's picture over the main window", [&] { return !m_server.PointerHidden(); }));

    EXPECT_EQ(ShowCursor(false), -1);
    EXPECT_FALSE(IsCursorShown());
    EXPECT_TRUE(PumpUntil("the pointer hidden over the main window", [&] { return m_server.PointerHidden(); }));
    const WindowId box = CreateWindow({u"Dialog", u"Box", {100, 100, 300, 300}, main, false, false, false}, &handler);
    ShowWindow(box, kShow);
    ASSERT_TRUE(PumpUntil("the box on the server", [&] { return m_server.FindWindow("Box") != 0; }));
    ASSERT_TRUE(m_server.MovePointer(150, 150));
    EXPECT_TRUE(PumpUntil("the pointer hidden over the box", [&] { return m_server.PointerHidden(); }))
        << "shown over the window made later";
    ASSERT_TRUE(m_server.MovePointer(600, 240));  // beside both: the root's own picture
    EXPECT_TRUE(PumpUntil("the root's pointer beside the windows", [&] { return !m_server.PointerHidden(); }));

    EXPECT_EQ(ShowCursor(true), 0);
    EXPECT_TRUE(IsCursorShown());
    ASSERT_TRUE(m_server.MovePointer(150, 150));
    EXPECT_TRUE(PumpUntil("the pointer shown again over the box", [&] { return !m_server.PointerHidden(); }));
    DestroyWindow(box);
    DestroyWindow(main);
    display.Stop();
}

}  // namespace

// A request on SDL's own connection that the server refuses ends nothing (SDL itself can
// send its wake-up message to a window it has just destroyed): each kind of error is told
// once on stderr, and the display draws and answers on. The errors come back to whoever
// reads the connection next, the display thread.
TEST_F(SdlDisplayTest, ARefusedRequestOnSdlsConnectionIsToldOnceAndTheDisplayGoesOn) {
    const XErrorHandler harness = XSetErrorHandler(nullptr);
    g_xlibDefaultHandler = XSetErrorHandler(EndOnOthersErrors);
    g_testConnection = m_x;
    SdlDisplay display;
    ASSERT_TRUE(display.Start()) << display.Error();
    Painted handler;
    const WindowId w = CreateWindow({u"Dialog", u"Shown", {100, 80, 300, 200}, 0, false, false, false}, &handler);
    auto paint = [&](uint32_t colour) {
        {
            auto s = GetWindowSurface(w);
            std::lock_guard<std::mutex> lock(s->Mutex());
            std::fill(s->Pixels().pixels.begin(), s->Pixels().pixels.end(), colour);
        }
        MarkWindowDirty(w);
    };
    paint(0xFF0000);
    ShowWindow(w, kShow);
    ASSERT_TRUE(PumpUntil("the window's first frame", [&] { return ScreenPixel(150, 120) == 0xFF0000; }));
    Display* sdl = display.SdlConnection();
    ASSERT_NE(sdl, nullptr);

    // A window that was there and is no more.
    const ::Window gone = XCreateSimpleWindow(m_x, DefaultRootWindow(m_x), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(m_x, gone);
    XSync(m_x, False);
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = gone;
        ev.xclient.format = 8;
        XSendEvent(sdl, gone, False, NoEventMask, &ev);
    }
    XMapWindow(sdl, gone);
    XFlush(sdl);

    // Still drawing (the new frame follows the refused requests on the same connection) ...
    paint(0x0000FF);
    EXPECT_TRUE(PumpUntil("a frame after the errors", [&] { return ScreenPixel(150, 120) == 0x0000FF; }));
    // ... and answering: a tap through the server reaches the window.
    ASSERT_TRUE(m_server.Tap(150, 120));
    EXPECT_TRUE(PumpUntil("the tap after the errors", [&] { return handler.seen.size() >= 2; }));
    const std::string told = ::testing::internal::GetCapturedStderr();
    const std::string report = "vkr: an X request failed";
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = told.find('\n', at)) != std::string::npos; at = end + 1)
        if (told.compare(at, report.size(), report) == 0) lines.push_back(told.substr(at, end - at));
    ASSERT_EQ(lines.size(), 2u) << told;
    EXPECT_NE(lines[0].find("request 25 (X_SendEvent), error 3 (BadWindow"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("request 8 (X_MapWindow), error 3 (BadWindow"), std::string::npos) << lines[1];
    DestroyWindow(w);
    display.Stop();
    XSetErrorHandler(harness);
}

// Frames go to the X server through the window's own framebuffer: no GL driver comes into
// the process, the window system hears when a window's first frame is on the screen (its
// pixels are there by then), and a part of the screen reads back as the server shows it.
TEST_F(SdlDisplayTest, FramesReachTheServerWithoutGlAndTheWindowSystemHearsWhenTheyAreThere) {
    SdlDisplay display;
    ASSERT_TRUE(display.Start()) << display.Error();
    Painted handler;
    WindowId w = CreateWindow({u"Dialog", u"Shown", {100, 80, 300, 200}, 0, false, false, false}, &handler);
    {
        auto s = GetWindowSurface(w);
        std::lock_guard<std::mutex> lock(s->Mutex());
        std::fill(s->Pixels().pixels.begin(), s->Pixels().pixels.end(), 0x00C000u);
    }
    MarkWindowDirty(w);
    uint32_t ms = 0;
    EXPECT_FALSE(WindowShownFor(w, ms));
    ShowWindow(w, kShow);
    ASSERT_TRUE(PumpUntil("the window's first frame on the screen", [&] { return WindowShownFor(w, ms); }));
    EXPECT_EQ(ScreenPixel(150, 120), 0x00C000u);

    const Surface part = CaptureScreen({280, 180, 320, 220});  // over the window's corner
    ASSERT_EQ(part.width, 40);
    ASSERT_EQ(part.height, 40);
    EXPECT_EQ(part.At(0, 0), 0x00C000u);
    EXPECT_EQ(part.At(30, 30), 0u);  // the bare root

    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        for (const char* gl : {"libGL", "libEGL", "_dri.so", "libLLVM"})
            EXPECT_EQ(line.find(gl), std::string::npos) << line;
    DestroyWindow(w);
    display.Stop();
}
