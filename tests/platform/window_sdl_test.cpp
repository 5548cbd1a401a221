// The SDL display under a private Xvfb server: pixels read back through the X server, and a
// click and a message from another program reaching the window.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "platform/base/process.h"
#include "platform/window/window_sdl.h"
#include "support/program_xvfb.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace platform;

// SDL video keeps a few allocations of its own (and of D-Bus) until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libSDL2-2.0.so\nleak:libdbus-1.so\n"; }

namespace {

// Pumps this thread's messages until done() holds or 10 s pass.
bool PumpUntil(const std::function<bool()>& done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        PumpMessages();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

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
    EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(150, 120) == 0xFF0000; })) << std::hex << ScreenPixel(150, 120);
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
    ASSERT_TRUE(PumpUntil([&] { return handler.seen.size() >= 2; }));
    EXPECT_EQ(handler.seen[0].message, kMsgLButtonDown);
    EXPECT_EQ(PointParamX(handler.seen[0].lParam), 50);
    EXPECT_EQ(PointParamY(handler.seen[0].lParam), 40);
    EXPECT_EQ(handler.seen[1].message, kMsgLButtonUp);

    // A message posted by another program (here through the display's own sending side).
    handler.seen.clear();
    EXPECT_TRUE(display.ForeignPost(kForeignWindowBit | xw, kMsgUser + 5, 7, 8));
    ASSERT_TRUE(PumpUntil([&] { return !handler.seen.empty(); }));
    EXPECT_EQ(handler.seen[0].message, kMsgUser + 5);
    EXPECT_EQ(handler.seen[0].wParam, 7u);
    EXPECT_EQ(handler.seen[0].lParam, 8);
    EXPECT_GT(display.Presented(), 0u);
    DestroyWindow(w);
    display.Stop();
}

}  // namespace
