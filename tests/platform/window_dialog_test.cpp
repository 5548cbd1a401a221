// The dialog base on the headless display: modal and modeless life, nesting, other threads.
#include <gtest/gtest.h>

#include <thread>

#include "platform/window/dialog.h"
#include "platform/window/window_headless.h"

using namespace platform;

namespace {

// A dialog that records its life and can run a script from its own window procedure.
class Probe : public Dialog {
public:
    explicit Probe(Rect rect = {100, 100, 300, 200}) { m_params.rect = rect; }
    bool OnInitDialog() override {
        initVisible = IsWindowVisible(m_hWnd);
        initOwnerEnabled = IsWindowEnabled(GetOwner(m_hWnd));
        initForeground = GetForegroundWindow();
        if (onInit) onInit(*this);
        return true;
    }
    intptr_t WindowProc(WindowId w, uint32_t m, uintptr_t wp, intptr_t lp) override {
        if (m == kMsgDestroy) destroyed = true;
        if (m == kMsgLButtonUp && onClick) {
            onClick(*this);
            return 0;
        }
        if (m == kMsgTimer && onTimer) {
            onTimer(*this, wp);
            return 0;
        }
        return Dialog::WindowProc(w, m, wp, lp);
    }
    void OnOK() override {
        ++oks;
        Dialog::OnOK();
    }
    void OnCancel() override {
        ++cancels;
        Dialog::OnCancel();
    }
    std::function<void(Probe&)> onInit, onClick;
    std::function<void(Probe&, uintptr_t)> onTimer;
    bool initVisible = true, initOwnerEnabled = false, destroyed = false;
    WindowId initForeground = 0;
    int oks = 0, cancels = 0;
};

class DialogTest : public ::testing::Test {
protected:
    FakeClock clock{0};
    HeadlessDisplay display{HeadlessOptions{&clock, 50, 1}};
};

TEST_F(DialogTest, DoModalRunsTheFrameworkSequenceAndRestoresTheOwner) {
    WindowId main = CreateWindow({u"Dialog", u"Quintar_MainWnd", {0, 0, 800, 480}, 0, false, false, false}, nullptr);
    ShowWindow(main, kShow);
    Probe box;
    bool shownWhileRunning = false, ownerDisabledWhileRunning = false, hiddenOnEnd = false;
    box.onClick = [&](Probe& p) {
        shownWhileRunning = IsWindowVisible(p.Window()) && GetForegroundWindow() == p.Window();
        ownerDisabledWhileRunning = !IsWindowEnabled(main);
        p.EndDialog(41);
        p.EndDialog(42);  // the loop ends after this message, with the last result
        hiddenOnEnd = !IsWindowVisible(p.Window());  // at once, before the loop has ended
    };
    display.AddIdleAction([&] {
        display.Tap(150, 150);
        return true;
    });
    EXPECT_EQ(box.DoModal(main), 42);
    EXPECT_FALSE(box.initVisible);  // set up hidden
    EXPECT_TRUE(box.initOwnerEnabled);
    EXPECT_EQ(box.initForeground, main);
    EXPECT_TRUE(shownWhileRunning);
    EXPECT_TRUE(ownerDisabledWhileRunning);
    EXPECT_TRUE(hiddenOnEnd);
    EXPECT_TRUE(box.destroyed);
    EXPECT_EQ(box.Window(), 0u);
    EXPECT_TRUE(IsWindowEnabled(main));
    EXPECT_EQ(GetForegroundWindow(), main);
    DestroyWindow(main);
}

TEST_F(DialogTest, CloseEnterAndEscapeEndTheLoop) {
    struct Case {
        std::function<void(WindowId)> act;
        intptr_t result;
        int oks, cancels;
    };
    const Case cases[] = {
        {[](WindowId w) { PostMessage(w, kMsgClose, 0, 0); }, kIdCancel, 0, 1},
        {[this](WindowId) { display.Key(kVkReturn); }, kIdOk, 1, 0},
        {[this](WindowId) { display.Key(kVkEscape); }, kIdCancel, 0, 1},
    };
    for (const Case& c : cases) {
        Probe box;
        display.AddIdleAction([&] {
            c.act(box.Window());
            return true;
        });
        EXPECT_EQ(box.DoModal(), c.result);
        EXPECT_EQ(box.oks, c.oks);
        EXPECT_EQ(box.cancels, c.cancels);
    }
}

TEST_F(DialogTest, ModalLoopDispatchesEveryMessageOfTheThreadAndNests) {
    // The outer screen's timer keeps running while a box opened from its timer is up, and
    // the inner box's own timer closes it after its time on the fake clock. The active modal
    // window is the innermost one shown: not a box being set up, nor one that has ended.
    class Screen : public Probe {};
    Screen outer;
    int outerTicks = 0;
    intptr_t innerResult = 0;
    uint32_t innerClosedAt = 0;
    int ticksWhileInner = 0;
    EXPECT_EQ(ActiveModalWindow(), 0u);
    outer.onInit = [](Probe& p) {
        SetTimer(p.Window(), 5, 100);
        EXPECT_EQ(ActiveModalWindow(), 0u);
    };
    outer.onTimer = [&](Probe& p, uintptr_t) {
        ++outerTicks;
        if (outerTicks == 1) {
            EXPECT_EQ(ActiveModalWindow(), p.Window());
            Probe inner;
            inner.onInit = [&](Probe& q) {
                SetTimer(q.Window(), 1, 1200);
                EXPECT_EQ(ActiveModalWindow(), p.Window());
            };
            inner.onTimer = [&](Probe& q, uintptr_t id) {
                if (id != 1) return;
                EXPECT_EQ(ActiveModalWindow(), q.Window());
                q.EndDialog(kIdYes);
                EXPECT_EQ(ActiveModalWindow(), p.Window());
            };
            innerResult = inner.DoModal(p.Window());
            innerClosedAt = clock.Tick();
            ticksWhileInner = outerTicks;
        } else if (outerTicks == 20) {
            p.EndDialog(kIdOk);
        }
    };
    EXPECT_EQ(outer.DoModal(), kIdOk);
    EXPECT_EQ(ActiveModalWindow(), 0u);
    EXPECT_EQ(innerResult, kIdYes);
    EXPECT_EQ(innerClosedAt, 1300u);  // opened at 100, 1200 ms later
    EXPECT_EQ(ticksWhileInner, 13);   // the outer timer ran on inside the inner loop
    EXPECT_EQ(clock.Tick(), 2000u);
}

TEST_F(DialogTest, BoxDuringInitDialogAndOnAnotherThreadWithoutMainWindow) {
    Probe screen;
    intptr_t nested = 0;
    screen.onInit = [&](Probe& p) {
        Probe box;
        box.onInit = [](Probe& q) { PostMessage(q.Window(), kMsgClose, 0, 0); };
        nested = box.DoModal(p.Window());  // before the screen is shown
        PostMessage(p.Window(), kMsgClose, 0, 0);
    };
    EXPECT_EQ(screen.DoModal(), kIdCancel);
    EXPECT_EQ(nested, kIdCancel);

    intptr_t fromThread = 0;
    ThreadQueueId boxThread = 0;
    std::thread voice([&] {
        Probe box;
        box.onInit = [&](Probe& q) {
            boxThread = GetWindowThread(q.Window());
            SetTimer(q.Window(), 1, 1200);
        };
        box.onTimer = [](Probe& q, uintptr_t) { q.EndDialog(kIdOk); };
        fromThread = box.DoModal();
    });
    voice.join();
    EXPECT_EQ(fromThread, kIdOk);
    EXPECT_NE(boxThread, CurrentThreadQueue());
}

TEST_F(DialogTest, QuitAndTheDeadlockGuardEndAModalLoop) {
    Probe box;
    box.onInit = [](Probe&) { PostQuitMessage(3); };
    EXPECT_EQ(box.DoModal(), -1);
    EXPECT_TRUE(box.destroyed);
    Message m;
    ASSERT_TRUE(PeekMessage(m, 0, 0, 0, kPeekRemove));  // left for the outer loop
    EXPECT_EQ(m.message, kMsgQuit);
    EXPECT_EQ(m.wParam, 3u);

    Probe stuck;  // nothing will ever end it
    EXPECT_EQ(stuck.DoModal(), -1);
    EXPECT_EQ(display.DeadlockTrips(), 1);
    EXPECT_TRUE(PeekMessage(m, 0, kMsgQuit, kMsgQuit, kPeekRemove));
}

TEST_F(DialogTest, ModelessDialogsLiveUntilDestroyed) {
    Probe overlay({10, 10, 60, 40});
    EXPECT_TRUE(overlay.Create());
    EXPECT_FALSE(overlay.Create());
    WindowId w = overlay.Window();
    EXPECT_FALSE(IsWindowVisible(w));
    ShowWindow(w, kShowNa);
    overlay.EndDialog(kIdOk);  // hides a modeless dialog
    EXPECT_FALSE(IsWindowVisible(w));
    EXPECT_TRUE(IsWindow(w));
    PostMessage(w, kMsgClose, 0, 0);  // OnCancel: hidden, not destroyed
    PumpMessages();
    EXPECT_TRUE(IsWindow(w));
    DestroyWindow(w);
    EXPECT_EQ(overlay.Window(), 0u);
    {
        Probe gone;
        gone.Create();
        w = gone.Window();
    }
    EXPECT_FALSE(IsWindow(w));  // the destructor takes its window
}

}  // namespace
