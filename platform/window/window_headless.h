// The headless display: the window system with no screen. The composed screen is read back
// as a Surface, input is injected by calls, timers can run on a fake clock (a thread with
// nothing to do moves the clock to its next timer), scripted actions run when a thread is
// idle, and the standard message box answers from a script. Tests and CI use it.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window/window.h"

namespace platform {

struct HeadlessOptions {
    // Timers follow this clock, and idle threads move it to their next timer. nullptr: the
    // process clock, and idle threads wait in real time.
    FakeClock* clock = nullptr;
    // Idle turns with nothing due after which a waiting thread gives up (its loop gets
    // kMsgQuit, and DeadlockTrips counts it).
    int idleTurnLimit = 400;
    uint32_t idleWaitMs = 5;  // real time waited per idle turn
};

class HeadlessDisplay : public IDisplay {
public:
    // Installs itself as the display; the destructor removes it.
    explicit HeadlessDisplay(HeadlessOptions options = {});
    ~HeadlessDisplay() override;
    HeadlessDisplay(const HeadlessDisplay&) = delete;
    HeadlessDisplay& operator=(const HeadlessDisplay&) = delete;

    // Input at screen coordinates.
    void Press(int x, int y) { InjectPointerDown({x, y}); }
    void Move(int x, int y) { InjectPointerMove({x, y}); }
    void Release(int x, int y) { InjectPointerUp({x, y}); }
    void Tap(int x, int y) {
        Press(x, y);
        Release(x, y);
    }
    void Key(uint32_t virtualKey) { InjectKey(virtualKey); }

    Surface Snapshot() { return ComposeScreen(); }
    // Writes the snapshot as PNG (atomically); false when encoding or writing fails.
    bool SaveSnapshot(const std::string& hostPath);

    // Actions run on idle turns, in order, each until it returns true (e.g. "tap the first
    // button once the box is shown").
    void AddIdleAction(std::function<bool()> action);
    int PendingIdleActions();

    // Standard message boxes: answers in order; with none left, the first button's answer.
    struct ShownBox {
        String text;
        String caption;
        unsigned type;
        ThreadQueueId thread;
    };
    void AnswerMessageBoxes(std::vector<int> answers);
    std::vector<ShownBox> MessageBoxes();

    int DeadlockTrips() const { return m_trips.load(); }

    IClock* Clock() override { return m_options.clock; }
    int StandardMessageBox(StringView text, StringView caption, unsigned type) override;
    IdleStep Idle(uint32_t timerDueIn, int turn) override;

private:
    HeadlessOptions m_options;
    std::mutex m_lock;
    std::deque<std::function<bool()>> m_actions;
    std::deque<int> m_answers;
    std::vector<ShownBox> m_boxes;
    std::atomic<int> m_trips{0};
};

}  // namespace platform
