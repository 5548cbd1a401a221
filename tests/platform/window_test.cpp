// The window system on the headless display: queues, order, timers, paint, z-order, input.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/window/window.h"
#include "platform/window/window_headless.h"

using namespace platform;

namespace {

struct Seen {
    WindowId window;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};

// Records what reaches its window procedure; optionally consumes messages in PreTranslate.
class Recorder : public WindowHandler {
public:
    ~Recorder() override {
        for (WindowId w : windows) {
            DetachWindowHandler(w);
            DestroyWindow(w);
        }
    }
    intptr_t WindowProc(WindowId w, uint32_t m, uintptr_t wp, intptr_t lp) override {
        seen.push_back({w, m, wp, lp});
        if (m == kMsgCreate) windows.push_back(w);
        if (m == kMsgPaint) {
            PaintInfo paint;
            BeginPaint(w, paint);
            lastPaint = paint;
            EndPaint(w, paint);
            return 0;
        }
        if (m == kMsgEraseBackground) return eraseResult;
        return m >= kMsgUser ? static_cast<intptr_t>(wp * 2) : DefWindowProc(w, m, wp, lp);
    }
    bool PreTranslateMessage(Message& m) override {
        walked.push_back({m.window, m.message, m.wParam, m.lParam});
        return consume != 0 && m.message == consume;
    }
    std::vector<uint32_t> Messages() const {
        std::vector<uint32_t> out;
        for (const Seen& s : seen) out.push_back(s.message);
        return out;
    }
    std::vector<WindowId> windows;
    std::vector<Seen> seen;
    std::vector<Seen> walked;
    uint32_t consume = 0;
    intptr_t eraseResult = 1;
    PaintInfo lastPaint;
};

class WindowTest : public ::testing::Test {
protected:
    WindowId Make(Recorder& r, Rect rect, bool visible = true, WindowId owner = 0, const char16_t* title = u"",
                  const char16_t* cls = u"Test") {
        WindowId w = CreateWindow({cls, title, rect, owner, false, false, false}, &r);
        if (visible) ShowWindow(w, kShowNa);
        made.push_back(w);
        return w;
    }
    void TearDown() override {
        for (WindowId w : made) DestroyWindow(w);
        PumpMessages();
    }
    // Fills the window's surface with one colour, as a drawing layer would.
    static void Fill(WindowId w, Pixel colour) {
        auto s = GetWindowSurface(w);
        {
            std::lock_guard<std::mutex> lock(s->Mutex());
            std::fill(s->Pixels().pixels.begin(), s->Pixels().pixels.end(), colour);
        }
        s->MarkDirty();
    }
    FakeClock clock{1000};
    HeadlessDisplay display{HeadlessOptions{&clock, 50, 1}};
    std::vector<WindowId> made;
};

TEST_F(WindowTest, GetMessageOrderIsPostedInputPaintThenOneTimerEach) {
    Recorder r;
    WindowId w = Make(r, {0, 0, 100, 100});
    Message m;
    while (PeekMessage(m, 0, 0, 0, kPeekRemove))  // the first paint after showing
        if (!PreTranslateWalk(m)) DispatchMessage(m);
    ASSERT_EQ(SetTimer(w, 7, 100), 7u);
    clock.Advance(350);  // three periods overdue: still one message
    InvalidateRect(w, nullptr, false);
    display.Tap(10, 10);
    PostMessage(w, kMsgUser + 1, 0, 0);
    std::vector<uint32_t> order;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(GetMessage(m));
        order.push_back(m.message);
        DispatchMessage(m);
    }
    EXPECT_EQ(order, (std::vector<uint32_t>{kMsgUser + 1, kMsgLButtonDown, kMsgLButtonUp, kMsgPaint, kMsgTimer}));
    EXPECT_FALSE(PeekMessage(m, 0, 0, 0, kPeekRemove));  // coalesced; next due 100 ms on
    clock.Advance(100);
    EXPECT_TRUE(PeekMessage(m, 0, kMsgTimer, kMsgTimer, kPeekRemove));
    EXPECT_EQ(m.wParam, 7u);
}

TEST_F(WindowTest, PeekFiltersByWindowAndRangeAndLeavesMessagesWithoutRemove) {
    Recorder a, b;
    WindowId wa = Make(a, {0, 0, 10, 10}, false), wb = Make(b, {0, 0, 10, 10}, false);
    PostMessage(wa, kMsgUser + 1, 1, 0);
    PostMessage(wb, kMsgUser + 2, 2, 0);
    PostMessage(wa, kMsgMouseMove, 3, 0);
    Message m;
    ASSERT_TRUE(PeekMessage(m, wb, 0, 0, kPeekNoRemove));
    EXPECT_EQ(m.wParam, 2u);
    ASSERT_TRUE(PeekMessage(m, 0, kMsgMouseFirst, kMsgMouseLast, kPeekRemove));
    EXPECT_EQ(m.wParam, 3u);
    EXPECT_FALSE(PeekMessage(m, wa, kMsgMouseFirst, kMsgMouseLast, kPeekRemove));
    std::vector<uintptr_t> rest;
    while (PeekMessage(m, 0, 0, 0, kPeekRemove)) rest.push_back(m.wParam);
    EXPECT_EQ(rest, (std::vector<uintptr_t>{1, 2}));
}

TEST_F(WindowTest, PostAndSendFromOtherThreads) {
    Recorder r;
    WindowId w = Make(r, {0, 0, 10, 10}, false);
    EXPECT_EQ(SendMessage(w, kMsgUser, 21, 0), 42);  // same thread: a direct call
    std::atomic<intptr_t> sent{0};
    std::atomic<bool> returned{false};
    std::thread::id observedOn;
    SetPostObserver(w, [&](uint32_t m, uintptr_t, intptr_t) {
        if (m == kMsgUser + 1) observedOn = std::this_thread::get_id();
        return m == kMsgUser + 9;  // taken, never queued
    });
    std::thread::id poster;
    std::thread other([&] {
        poster = std::this_thread::get_id();
        PostMessage(w, kMsgUser + 9, 1, 0);
        PostMessage(w, kMsgUser + 1, 1, 0);
        sent = SendMessage(w, kMsgUser + 2, 5, 0);
        returned = true;
    });
    // The sender waits until this thread takes the message.
    while (r.seen.size() < 4) {  // create, the direct call, the post and the send
        Message m;
        if (PeekMessage(m, 0, 0, 0, kPeekRemove)) DispatchMessage(m);
        std::this_thread::yield();
    }
    other.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(observedOn, poster);  // the observer runs as the message is posted
    EXPECT_EQ(sent, 10);
    // Sent messages are answered before posted ones, so either may come first.
    EXPECT_EQ(r.seen[2].message + r.seen[3].message, 2 * kMsgUser + 3);
    // Gone windows refuse.
    DestroyWindow(w);
    EXPECT_FALSE(PostMessage(w, kMsgUser, 0, 0));
    EXPECT_EQ(SendMessage(w, kMsgUser, 1, 0), 0);
}

TEST_F(WindowTest, SendingToAThreadThatSendsBackDoesNotDeadlock) {
    Recorder mine;
    WindowId here = Make(mine, {0, 0, 1, 1}, false);
    std::atomic<WindowId> there{0};
    std::atomic<bool> stop{false};
    class Echo : public WindowHandler {
    public:
        explicit Echo(WindowId back) : m_back(back) {}
        intptr_t WindowProc(WindowId w, uint32_t m, uintptr_t wp, intptr_t lp) override {
            if (m == kMsgUser) return SendMessage(m_back, kMsgUser, wp, 0) + 1;
            return DefWindowProc(w, m, wp, lp);
        }
        WindowId m_back;
    };
    std::thread other([&] {
        Echo echo(here);
        there = CreateWindow({u"Echo", u"", {}, 0, false, false, false}, &echo);
        while (!stop) {
            Message m;
            if (PeekMessage(m, 0, 0, 0, kPeekRemove)) DispatchMessage(m);
            std::this_thread::yield();
        }
        DestroyWindow(there);
    });
    while (!there) std::this_thread::yield();
    EXPECT_EQ(SendMessage(there, kMsgUser, 4, 0), 9);  // answered 8 while waiting, plus 1
    stop = true;
    other.join();
}

TEST_F(WindowTest, PreTranslateWalksUpTheOwnerChainForEveryQueuedMessage) {
    Recorder top, middle, leaf;
    WindowId wt = Make(top, {0, 0, 50, 50}, false);
    WindowId wm = Make(middle, {0, 0, 50, 50}, false, wt);
    WindowId wl = Make(leaf, {0, 0, 50, 50}, false, wm);
    top.consume = kMsgTimer;
    SetTimer(wl, 3, 10);
    PostMessage(wl, kMsgUser, 1, 0);
    ShowWindow(wl, kShowNa);  // a paint is due
    clock.Advance(10);
    EXPECT_EQ(PumpMessages(), 3);
    // Each message went leaf, middle, top; the timer stopped at top and was not dispatched.
    for (Recorder* r : {&leaf, &middle, &top}) {
        ASSERT_EQ(r->walked.size(), 3u);
        EXPECT_EQ(r->walked[0].message, kMsgUser);
        EXPECT_EQ(r->walked[1].message, kMsgPaint);
        EXPECT_EQ(r->walked[2].message, kMsgTimer);
        EXPECT_EQ(r->walked[2].window, wl);
    }
    EXPECT_EQ(leaf.Messages(), (std::vector<uint32_t>{kMsgCreate, kMsgUser, kMsgPaint, kMsgEraseBackground}));
}

TEST_F(WindowTest, TimersOnTheFakeClockRunFromAnIdleLoop) {
    Recorder r;
    WindowId w = Make(r, {0, 0, 10, 10}, false);
    std::vector<uint32_t> ticks;
    uintptr_t thread = SetTimer(0, 0, 300, [&](WindowId tw, uint32_t msg, uintptr_t id, uint32_t tick) {
        EXPECT_EQ(tw, 0u);
        EXPECT_EQ(msg, kMsgTimer);
        ticks.push_back(tick);
        if (ticks.size() == 3) KillTimer(0, id);
    });
    ASSERT_NE(thread, 0u);
    SetTimer(w, 1, 1000);
    SetTimer(w, 1, 1200);  // restarted with the new period
    int windowTimers = 0;
    Message m;
    while (windowTimers < 1 && GetMessage(m)) {
        if (m.message == kMsgTimer && m.window == w) ++windowTimers;
        DispatchMessage(m);
    }
    EXPECT_EQ(ticks, (std::vector<uint32_t>{1300, 1600, 1900}));
    EXPECT_EQ(clock.Tick(), 2200u);  // the window timer came at 1000 + 1200
    EXPECT_FALSE(KillTimer(0, thread));
    DestroyWindow(w);  // kills its timer: the loop now has nothing due
    EXPECT_FALSE(KillTimer(w, 1));
}

TEST_F(WindowTest, AnIdleLoopRunsScriptedActionsThenGivesUp) {
    Recorder r;
    WindowId w = Make(r, {0, 0, 10, 10}, false);
    int calls = 0;
    display.AddIdleAction([&] { return ++calls == 3 && PostMessage(w, kMsgUser, 1, 0); });
    Message m;
    ASSERT_TRUE(GetMessage(m));
    EXPECT_EQ(m.message, kMsgUser);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(display.PendingIdleActions(), 0);
    EXPECT_FALSE(GetMessage(m));  // nothing will ever come: the guard ends the wait
    EXPECT_EQ(m.message, kMsgQuit);
    EXPECT_EQ(display.DeadlockTrips(), 1);
}

TEST_F(WindowTest, PaintAndEraseFollowInvalidation) {
    Recorder r;
    WindowId w = Make(r, {0, 0, 40, 30}, false);
    EXPECT_EQ(PumpMessages(), 0);  // hidden windows are not painted
    ShowWindow(w, kShowNa);
    PumpMessages();
    EXPECT_EQ(r.Messages().back(), kMsgEraseBackground);
    EXPECT_FALSE(r.lastPaint.erase);  // the window erased (returned non-zero)
    EXPECT_EQ(r.lastPaint.invalid, (Rect{0, 0, 40, 30}));
    r.seen.clear();
    EXPECT_EQ(PumpMessages(), 0);  // validated

    Rect a{5, 5, 10, 10}, b{20, 0, 60, 8};
    InvalidateRect(w, &a, false);
    InvalidateRect(w, &b, false);
    r.eraseResult = 0;
    PumpMessages();
    EXPECT_EQ(r.Messages(), (std::vector<uint32_t>{kMsgPaint}));  // one paint, no erase asked
    EXPECT_EQ(r.lastPaint.invalid, (Rect{5, 0, 40, 10}));         // union, clipped to the client
    InvalidateRect(w, nullptr, true);
    PumpMessages();
    EXPECT_TRUE(r.lastPaint.erase);  // the window left the background to the painter
    ASSERT_TRUE(r.lastPaint.surface);
    EXPECT_EQ(r.lastPaint.surface->Pixels().width, 40);

    // A window that never paints is validated by the default handling.
    WindowId s = CreateWindow({u"Test", u"", {0, 0, 5, 5}, 0, true, false, false}, nullptr);
    made.push_back(s);
    PumpMessages();
    Rect left;
    EXPECT_FALSE(GetUpdateRect(s, left));
}

TEST_F(WindowTest, ComposedScreenStacksBandsOverBlack) {
    Recorder a, b, c, z;
    WindowId below = Make(a, {0, 0, 100, 100});
    WindowId above = Make(b, {50, 50, 150, 150});
    WindowId overlay = Make(c, {90, 90, 110, 110});
    WindowId empty = Make(z, {0, 0, 0, 0});
    SetWindowPos(overlay, kInsertTopmost, 0, 0, 0, 0, kSwpNoMove | kSwpNoSize | kSwpNoActivate);
    Fill(below, 0x110000);
    Fill(above, 0x002200);
    Fill(overlay, 0x000033);
    uint64_t serial = ScreenSerial();
    SetForegroundWindow(below);  // to the top of the normal band, still under the overlay
    EXPECT_GT(ScreenSerial(), serial);
    Surface s = display.Snapshot();
    ASSERT_EQ(s.width, 800);
    EXPECT_EQ(s.At(60, 60), 0x110000u);
    EXPECT_EQ(s.At(120, 120), 0x002200u);
    EXPECT_EQ(s.At(100, 100), 0x000033u);
    EXPECT_EQ(s.At(300, 300), 0u);
    // Hit tests follow the same order and skip the zero-size window.
    EXPECT_EQ(WindowFromPoint({100, 100}), overlay);
    EXPECT_EQ(WindowFromPoint({60, 60}), below);
    EXPECT_EQ(WindowFromPoint({0, 0}), below);
    EXPECT_EQ(WindowFromPoint({300, 300}), 0u);
    std::vector<WindowId> topDown;
    EnumWindows([&](WindowId w) {
        topDown.push_back(w);
        return true;
    });
    EXPECT_EQ(topDown, (std::vector<WindowId>{overlay, below, empty, above}));
    // Placed directly below another window; leaving the topmost band.
    SetWindowPos(above, below, 0, 0, 0, 0, kSwpNoMove | kSwpNoSize);
    EXPECT_EQ(WindowFromPoint({60, 60}), below);
    SetWindowPos(overlay, kInsertNoTopmost, 0, 0, 0, 0, kSwpNoMove | kSwpNoSize);
    SetWindowPos(below, kInsertTop, 0, 0, 0, 0, kSwpNoMove | kSwpNoSize);
    EXPECT_FALSE(IsTopmost(overlay));
    EXPECT_EQ(WindowFromPoint({95, 95}), below);
    ShowWindow(below, kShowHide);
    EXPECT_EQ(WindowFromPoint({95, 95}), overlay);
    EXPECT_EQ(display.Snapshot().At(10, 10), 0u);
}

// A display that does not tell when a window is on the screen (this headless one): a window
// is there from when it is made visible, and not while hidden.
TEST_F(WindowTest, AWindowIsOnTheScreenFromWhenItIsMadeVisible) {
    Recorder r;
    WindowId w = Make(r, {0, 0, 100, 100}, false);
    uint32_t ms = 0;
    EXPECT_FALSE(WindowShownFor(w, ms));
    ShowWindow(w, kShowNa);
    clock.Advance(300);
    ASSERT_TRUE(WindowShownFor(w, ms));
    EXPECT_EQ(ms, 300u);
    ShowWindow(w, kShowHide);
    EXPECT_FALSE(WindowShownFor(w, ms));
    SetWindowPos(w, 0, 0, 0, 0, 0, kSwpNoMove | kSwpNoSize | kSwpShowWindow | kSwpNoActivate);
    clock.Advance(40);
    ASSERT_TRUE(WindowShownFor(w, ms));
    EXPECT_EQ(ms, 40u);  // counted from the second showing
    EXPECT_FALSE(WindowShownFor(0, ms));
}

TEST_F(WindowTest, AFullScreenWindowHidesTheWindowsBelowIt) {
    Recorder a, b, c, d;
    WindowId low = Make(a, {0, 0, 800, 480});
    Fill(Make(b, {10, 10, 60, 60}), 0x002200);
    WindowId full = Make(c, {0, 0, 800, 480});
    WindowId top = Make(d, {700, 400, 900, 600});  // reaches past the screen
    Fill(low, 0x110000);
    Fill(full, 0x000033);
    Fill(top, 0x444444);
    SetForegroundWindow(top);
    Surface s = display.Snapshot();
    ASSERT_EQ(s.width, 800);
    EXPECT_EQ(s.At(20, 20), 0x000033u);
    EXPECT_EQ(s.At(750, 450), 0x444444u);
    EXPECT_EQ(s.At(799, 479), 0x444444u);
    // Hidden, the full-screen window shows what it covered; moved off the origin, it no
    // longer covers everything.
    ShowWindow(full, kShowHide);
    s = display.Snapshot();
    EXPECT_EQ(s.At(20, 20), 0x002200u);
    EXPECT_EQ(s.At(100, 100), 0x110000u);
    ShowWindow(full, kShow);
    SetForegroundWindow(top);
    MoveWindow(full, 5, 0, 800, 480, false);
    s = display.Snapshot();
    EXPECT_EQ(s.At(2, 2), 0x110000u);
    EXPECT_EQ(s.At(20, 20), 0x000033u);
}

TEST_F(WindowTest, MoveKeepsPixelsAndZeroSizeWindowsStayQuiet) {
    Recorder r;
    WindowId w = Make(r, {10, 10, 30, 30});
    Fill(w, 0x445566);
    MoveWindow(w, 100, 50, 40, 10, false);
    Rect rect;
    ASSERT_TRUE(GetWindowRect(w, rect));
    EXPECT_EQ(rect, (Rect{100, 50, 140, 60}));
    Surface s = display.Snapshot();
    EXPECT_EQ(s.At(100, 50), 0x445566u);  // the kept part
    EXPECT_EQ(s.At(125, 55), 0u);         // the new part starts black
    SetWindowPos(w, 0, 0, 0, 0, 0, kSwpNoMove | kSwpNoZOrder);
    ASSERT_TRUE(GetClientRect(w, rect));
    EXPECT_TRUE(rect.IsEmpty());
    r.seen.clear();
    PumpMessages();
    EXPECT_TRUE(r.seen.empty());  // nothing to paint in no area
    EXPECT_EQ(WindowFromPoint({100, 50}), 0u);
    EXPECT_TRUE(IsWindowVisible(w));
}

TEST_F(WindowTest, PointerGoesToThePressedWindowUntilReleaseAndDisabledWindowsDropIt) {
    Recorder back, box;
    WindowId wb = Make(back, {0, 0, 800, 480});
    WindowId wx = Make(box, {250, 140, 550, 340});
    PumpMessages();
    back.seen.clear();
    box.seen.clear();
    display.Move(300, 200);  // no press: nowhere
    display.Press(300, 200);
    display.Move(700, 400);
    display.Release(700, 400);  // outside the box: still the box's
    PumpMessages();
    ASSERT_EQ(box.seen.size(), 3u);
    EXPECT_EQ(box.seen[0].message, kMsgLButtonDown);
    EXPECT_EQ(box.seen[0].wParam, kMkLButton);
    EXPECT_EQ(PointParamX(box.seen[0].lParam), 50);
    EXPECT_EQ(PointParamY(box.seen[0].lParam), 60);
    EXPECT_EQ(box.seen[1].message, kMsgMouseMove);
    EXPECT_EQ(box.seen[2].message, kMsgLButtonUp);
    EXPECT_EQ(PointParamX(box.seen[2].lParam), 450);
    EXPECT_TRUE(back.seen.empty());

    // Explicit capture; negative client coordinates keep their sign.
    SetCapture(wx);
    display.Tap(10, 20);
    ReleaseCapture();
    PumpMessages();
    EXPECT_EQ(PointParamX(box.seen[3].lParam), -240);
    EXPECT_EQ(PointParamY(box.seen[3].lParam), -120);
    EXPECT_TRUE(back.seen.empty());

    EnableWindow(wb, false);
    display.Tap(10, 20);
    PumpMessages();
    EXPECT_TRUE(back.seen.empty());

    // Keys go to the foreground window.
    SetForegroundWindow(wx);
    display.Key(kVkReturn);
    PumpMessages();
    EXPECT_EQ(box.seen[box.seen.size() - 2].message, kMsgKeyDown);
    EXPECT_EQ(box.seen[box.seen.size() - 2].wParam, kVkReturn);
    EXPECT_EQ(box.seen.back().message, kMsgKeyUp);
}

TEST_F(WindowTest, FindAttributesAndDestruction) {
    Recorder main, owned, other;
    WindowId wm = Make(main, {0, 0, 10, 10}, true, 0, u"Quintar_MainWnd", u"Dialog");
    WindowId wo = Make(owned, {0, 0, 10, 10}, true, wm, u"Box", u"Dialog");
    EXPECT_EQ(FindWindow(nullptr, u"Quintar_MainWnd"), wm);
    EXPECT_EQ(FindWindow(u"Dialog", u"Box"), wo);
    EXPECT_EQ(FindWindow(u"Dialog", nullptr), wo);  // top to bottom
    EXPECT_EQ(FindWindow(u"Other", nullptr), 0u);
    EXPECT_EQ(GetOwner(wo), wm);
    SetWindowText(wo, u"Renamed");
    EXPECT_EQ(GetWindowText(wo), u"Renamed");
    EXPECT_EQ(GetClassName(wo), u"Dialog");
    EXPECT_EQ(GetWindowThread(wo), CurrentThreadQueue());
    EXPECT_EQ(RegisterWindowMessage(u"VKR_Notice"), RegisterWindowMessage(u"VKR_Notice"));
    EXPECT_GE(RegisterWindowMessage(u"VKR_Notice"), kMsgRegisteredFirst);
    EXPECT_NE(RegisterWindowMessage(u"VKR_Other"), RegisterWindowMessage(u"VKR_Notice"));

    // Through the display other programs reach only accepted and registered numbers, from
    // a process of this user.
    AcceptFromOtherPrograms(3034);
    const long uid = static_cast<long>(getuid()), pid = static_cast<long>(getpid());
    const long notice = static_cast<long>(RegisterWindowMessage(u"VKR_Notice"));
    struct Case {
        long fields[5];
        bool taken;
    };
    const Case cases[] = {
        {{3034, 1, -2, uid, pid}, true},
        {{notice, 0, 0, uid, pid}, true},
        {{2026, 0x1000, 0x2000, uid, pid}, false},              // the program's own: addresses
        {{kMsgUser + 1, 0, 0, uid, pid}, false},
        {{kMsgRegisteredFirst + 1, 0, 0, uid, pid}, false},  // not registered here
        {{0x10000 + 3034, 0, 0, uid, pid}, false},
        {{0, 0, 0, uid, pid}, false},
        {{-3034, 0, 0, uid, pid}, false},
        {{3034, 0, 0, uid + 1, pid}, false},
        {{3034, 0, 0, -1, pid}, false},
        {{3034, 0, 0, uid, 0}, false},
        {{3034, 0, 0, uid, 0x7FFFFFFF}, false},
    };
    for (const Case& c : cases) {
        ForeignMessage m;
        EXPECT_EQ(DecodeForeignMessage(c.fields, m), c.taken)
            << c.fields[0] << " from " << c.fields[3] << "/" << c.fields[4];
        if (c.taken) {
            EXPECT_EQ(m.message, static_cast<uint32_t>(c.fields[0]));
            EXPECT_EQ(m.wParam, static_cast<uintptr_t>(c.fields[1]));
            EXPECT_EQ(m.lParam, c.fields[2]);
        }
    }

    SetForegroundWindow(wo);
    SetCapture(wo);
    DestroyWindow(wm);  // takes the owned window with it
    EXPECT_FALSE(IsWindow(wo));
    EXPECT_FALSE(IsWindow(wm));
    EXPECT_EQ(owned.seen.back().message, kMsgDestroy);
    EXPECT_EQ(main.seen.back().message, kMsgDestroy);
    EXPECT_EQ(GetForegroundWindow(), 0u);
    EXPECT_EQ(GetCapture(), 0u);
    EXPECT_EQ(CreateWindow({u"Dialog", u"", {}, wm, false, false, false}, &other), 0u);  // gone owner

    // A hidden foreground window hands the foreground to its owner.
    WindowId a = Make(main, {0, 0, 10, 10});
    WindowId b = Make(owned, {0, 0, 10, 10}, true, a);
    SetForegroundWindow(b);
    ShowWindow(b, kShowHide);
    EXPECT_EQ(GetForegroundWindow(), a);

    // Without a visible owner the top window that can be seen takes it: a zero-sized topmost
    // window (an overlay waiting for its alert) is passed over.
    Recorder waiting;
    WindowId zero = Make(waiting, {0, 0, 0, 0});
    SetWindowPos(zero, kInsertTopmost, 0, 0, 0, 0, kSwpShowWindow | kSwpNoActivate);
    WindowId c = Make(other, {0, 0, 10, 10});
    SetForegroundWindow(c);
    DestroyWindow(c);
    EXPECT_EQ(GetForegroundWindow(), a);
}

TEST_F(WindowTest, DestroyFromAnotherThreadAndThreadExitCleanUp) {
    Recorder r;
    WindowId w = Make(r, {0, 0, 10, 10});
    WindowId left = 0;
    std::thread other([&] {
        EXPECT_TRUE(DestroyWindow(w));  // runs on the owner thread
        left = CreateWindow({u"Left", u"", {0, 0, 5, 5}, 0, true, false, false}, nullptr);
    });
    other.join();
    EXPECT_TRUE(IsWindow(w));
    PumpMessages();
    EXPECT_FALSE(IsWindow(w));
    EXPECT_FALSE(IsWindow(left));  // its thread ended
    EXPECT_EQ(FindWindow(u"Left", nullptr), 0u);
}

TEST_F(WindowTest, StandardMessageBoxAnswersFromTheScript) {
    display.AnswerMessageBoxes({kIdNo});
    EXPECT_EQ(ShowStandardMessageBox(u"a", u"VKR", 4), kIdNo);
    EXPECT_EQ(ShowStandardMessageBox(u"b", u"VKR", 4), kIdYes);  // none left: the first button
    EXPECT_EQ(ShowStandardMessageBox(u"c", u"VKR", 0), kIdOk);
    auto boxes = display.MessageBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, u"a");
    EXPECT_EQ(boxes[2].type, 0u);
    EXPECT_EQ(boxes[2].thread, CurrentThreadQueue());
}

}  // namespace
