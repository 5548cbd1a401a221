// The headless display: the window system with no screen. The composed screen is read back
// as a Surface, input is injected by calls, timers can run on a fake clock (a thread with
// nothing to do moves the clock to its next timer), scripted actions run when a thread is
// idle, and the standard message box answers from a script. Tests and CI use it.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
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

    // Other programs' windows on the fake desktop. A new one comes to the front. They stack
    // above the program's own normal windows while they were activated after them (our
    // topmost windows stay above them all).
    struct ProgramWindow {
        String className;
        String title;
        Rect rect;
        uint32_t pid = 0;
        WindowId owner = 0;  // another fake window
        bool visible = true;
        // False: the window manager raises it but does not give it the focus (the foreground
        // stays where it was), as with a program that takes no input.
        bool focusable = true;
    };
    WindowId AddProgramWindow(const ProgramWindow& window);
    void RemoveProgramWindow(WindowId window);
    // The other program brings its window to the front by itself.
    void ActivateProgramWindow(WindowId window);
    // The window manager brings one of our normal windows to the front (a task bar): the user
    // turned to the program.
    void ActivateOwnWindow(WindowId window);
    std::optional<ProgramWindow> GetProgramWindow(WindowId window);
    // Messages posted to other programs' windows, in order.
    struct ForeignMessage {
        WindowId window;
        uint32_t message;
        uintptr_t wParam;
        intptr_t lParam;
    };
    std::vector<ForeignMessage> ForeignMessages();

    IClock* Clock() override { return m_options.clock; }
    int StandardMessageBox(StringView text, StringView caption, unsigned type) override;
    IdleStep Idle(uint32_t timerDueIn, int turn) override;
    WindowId FindForeignWindow(StringView className, StringView title) override;
    bool ForeignWindowVisible(WindowId window) override;
    bool ForeignWindowExists(WindowId window) override;
    bool ForeignSetForeground(WindowId window) override;
    bool ForeignPost(WindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    WindowId ForeignForeground() override;
    WindowId ScreenWindowFromPoint(Point p, WindowId ownHit) override;
    void EnumForeignWindows(const std::function<bool(WindowId, uint32_t)>& callback) override;
    uint32_t ForeignProcessId(WindowId window) override;
    WindowId ForeignTopWindow() override;
    WindowId ForeignOwner(WindowId window) override;
    bool ForeignShow(WindowId window, int command) override;
    void OwnActivated(WindowId window) override;

private:
    HeadlessOptions m_options;
    std::mutex m_lock;
    std::deque<std::function<bool()>> m_actions;
    std::deque<int> m_answers;
    std::vector<ShownBox> m_boxes;
    std::atomic<int> m_trips{0};

    struct Program {
        ProgramWindow window;
        uint64_t stamp = 0;  // when it was last activated
    };
    // Top first: ordered by stamp, highest first. Caller holds m_lock.
    std::vector<std::pair<WindowId, const Program*>> ProgramsTopFirst() const;
    std::map<WindowId, Program> m_programs;
    WindowId m_nextProgram = kForeignWindowBit | 0x100;
    uint64_t m_stamp = 0;
    uint64_t m_ownStamp = 0;  // when one of our normal windows was last activated
    std::vector<ForeignMessage> m_foreignMessages;
};

}  // namespace platform
