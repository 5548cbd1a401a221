// A per-thread message loop: messages posted to a target from any thread, tasks, and timers
// without a window whose callback runs on the loop's thread. Timers follow the loop's
// clock, so a test drives them on a FakeClock with Pump. The window system builds on it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

#include "platform/clock.h"
#include "platform/window_registry.h"

namespace platform {

constexpr uint32_t kMsgQuit = 0x0012;
constexpr uint32_t kMsgTimer = 0x0113;
constexpr uint32_t kMsgUser = 0x0400;

struct Message {
    WindowId window = 0;
    uint32_t message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
    std::function<void()> task;  // set for posted tasks
};

// Callback of a timer without a window: (window 0, kMsgTimer, timer id, tick in ms).
using TimerProc = std::function<void(WindowId, uint32_t, uintptr_t, uint32_t)>;
using LoopId = uint64_t;

class MessageLoop {
public:
    // The loop of the calling thread (one per thread).
    explicit MessageLoop(IClock& clock = ProcessClock());
    ~MessageLoop();
    MessageLoop(const MessageLoop&) = delete;
    MessageLoop& operator=(const MessageLoop&) = delete;

    // The calling thread's loop, or nullptr.
    static MessageLoop* Current();
    LoopId Id() const { return m_id; }
    IClock& Clock() { return m_clock; }

    // Any thread.
    bool Post(WindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam);
    bool PostTask(std::function<void()> task);
    void Quit(int code = 0);
    // Starts a timer without a window; returns its id, never 0 (ids are unique in the
    // process). A period of 0 is taken as 1 ms.
    uintptr_t SetTimer(uint32_t periodMs, TimerProc proc);
    bool KillTimer(uintptr_t id);

    // Handler of messages posted to windows (the window system installs its dispatcher).
    void SetWindowHandler(std::function<void(const Message&)> handler);

    // The loop's thread. Peek takes the next posted message, else a due timer; posted
    // messages go first and a timer fires once per due time, never in bursts.
    bool Peek(Message& out);
    // Waits for the next message; false for kMsgQuit.
    bool Get(Message& out);
    void Dispatch(const Message& m);
    // Runs until Quit; returns its code.
    int Run();
    // Dispatches everything ready now (timers by the clock's current tick); returns the
    // count dispatched.
    int Pump();

private:
    struct Timer {
        uint32_t period;
        uint32_t due;
        TimerProc proc;
    };
    bool TakeDueTimer(Message& out);
    // Milliseconds until the next timer is due (kInfinite: none). Caller holds m_lock.
    uint32_t NextDueIn();

    IClock& m_clock;
    LoopId m_id;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Message> m_queue;
    std::map<uintptr_t, Timer> m_timers;
    std::function<void(const Message&)> m_windowHandler;
    bool m_quit = false;
    int m_quitCode = 0;
};

// Tasks and timers addressed to a loop that may be gone already; false when it is.
bool PostTaskToLoop(LoopId loop, std::function<void()> task);
bool KillLoopTimer(uintptr_t timerId);

}  // namespace platform
