// The window system: top-level windows owned by the thread that made them, one thread-safe
// message queue per thread, posted and sent messages, window and thread timers, the
// pre-translate walk before dispatch, invalidation and paint into each window's retained
// surface, z-order with a topmost band, foreground, pointer capture and window-from-point.
// Message numbers are the ones the system's code uses. A display backend (window_headless.h,
// window_sdl.h) shows the composed screen and feeds input; without one, windows still work
// and nothing is shown.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/base/clock.h"
#include "platform/gfx/rect.h"
#include "platform/gfx/surface.h"
#include "platform/base/sync.h"
#include "platform/base/text.h"

namespace platform {

using WindowId = uintptr_t;     // 0 = none
using ThreadQueueId = uint64_t;  // 0 = none

// ---- Message numbers ---------------------------------------------------------------------
constexpr uint32_t kMsgNull = 0x0000;
constexpr uint32_t kMsgCreate = 0x0001;
constexpr uint32_t kMsgDestroy = 0x0002;
constexpr uint32_t kMsgPaint = 0x000F;
constexpr uint32_t kMsgClose = 0x0010;
constexpr uint32_t kMsgQuit = 0x0012;
constexpr uint32_t kMsgEraseBackground = 0x0014;
constexpr uint32_t kMsgFontChange = 0x001D;
constexpr uint32_t kMsgKeyDown = 0x0100;
constexpr uint32_t kMsgKeyUp = 0x0101;
constexpr uint32_t kMsgKeyFirst = 0x0100;
constexpr uint32_t kMsgKeyLast = 0x0109;
constexpr uint32_t kMsgInitDialog = 0x0110;
constexpr uint32_t kMsgCommand = 0x0111;
constexpr uint32_t kMsgTimer = 0x0113;
constexpr uint32_t kMsgMouseMove = 0x0200;
constexpr uint32_t kMsgLButtonDown = 0x0201;
constexpr uint32_t kMsgLButtonUp = 0x0202;
constexpr uint32_t kMsgMouseFirst = 0x0200;
constexpr uint32_t kMsgMouseLast = 0x020D;
constexpr uint32_t kMsgCaptureChanged = 0x0215;
constexpr uint32_t kMsgUser = 0x0400;
constexpr uint32_t kMsgApp = 0x8000;
// First number handed out by RegisterWindowMessage.
constexpr uint32_t kMsgRegisteredFirst = 0xC000;

// Mouse-button state in wParam of the pointer messages.
constexpr uintptr_t kMkLButton = 0x0001;

// Virtual keys.
constexpr uint32_t kVkReturn = 0x0D;
constexpr uint32_t kVkEscape = 0x1B;
constexpr uint32_t kVkPrior = 0x21;
constexpr uint32_t kVkNext = 0x22;
constexpr uint32_t kVkLeft = 0x25;
constexpr uint32_t kVkUp = 0x26;
constexpr uint32_t kVkRight = 0x27;
constexpr uint32_t kVkDown = 0x28;

// Command identifiers (dialog results, message-box answers, kMsgCommand).
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
constexpr int kIdYes = 6;
constexpr int kIdNo = 7;

// ShowWindow commands.
constexpr int kShowHide = 0;
constexpr int kShowNormal = 1;
constexpr int kShowNoActivate = 4;
constexpr int kShow = 5;
constexpr int kShowNa = 8;

// SetWindowPos flags and z-order places.
constexpr uint32_t kSwpNoSize = 0x0001;
constexpr uint32_t kSwpNoMove = 0x0002;
constexpr uint32_t kSwpNoZOrder = 0x0004;
constexpr uint32_t kSwpNoActivate = 0x0010;
constexpr uint32_t kSwpShowWindow = 0x0040;
constexpr uint32_t kSwpHideWindow = 0x0080;
constexpr WindowId kInsertTop = 0;
constexpr WindowId kInsertBottom = 1;
constexpr WindowId kInsertTopmost = static_cast<WindowId>(-1);
constexpr WindowId kInsertNoTopmost = static_cast<WindowId>(-2);

// PeekMessage.
constexpr uint32_t kPeekNoRemove = 0x0000;
constexpr uint32_t kPeekRemove = 0x0001;

// Pointer messages carry client coordinates as (x & 0xFFFF) | (y << 16), signed 16-bit each.
constexpr intptr_t MakePointParam(int x, int y) {
    return static_cast<intptr_t>(static_cast<uint32_t>(x & 0xFFFF) | (static_cast<uint32_t>(y & 0xFFFF) << 16));
}
constexpr int PointParamX(intptr_t lParam) { return static_cast<int16_t>(lParam & 0xFFFF); }
constexpr int PointParamY(intptr_t lParam) { return static_cast<int16_t>((lParam >> 16) & 0xFFFF); }

// ---- Geometry ----------------------------------------------------------------------------
struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// Right and bottom excluded.
bool PointInRect(const Rect& rect, int x, int y);
Rect IntersectRects(const Rect& a, const Rect& b);  // empty (all 0) when they do not meet
Rect UnionRects(const Rect& a, const Rect& b);      // an empty one takes no part

// ---- Messages and window objects ---------------------------------------------------------
struct Message {
    WindowId window = 0;
    uint32_t message = kMsgNull;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
    uint32_t time = 0;            // the timer clock's tick when queued
    std::function<void()> task;   // set for tasks posted with PostThreadTask
};

// Callback of a timer: (window or 0, kMsgTimer, timer id, tick in ms). A timer with a
// callback runs it when its kMsgTimer is dispatched instead of calling the window.
using TimerProc = std::function<void(WindowId, uint32_t, uintptr_t, uint32_t)>;

// What a window runs: its procedure, and the pre-translate step that the message loop offers
// every queued message to, first for the target window and then up its owner chain (windows
// of the same thread). Not owned by the window system; it must outlive its window.
class WindowHandler {
public:
    virtual ~WindowHandler() = default;
    virtual intptr_t WindowProc(WindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam);
    // True when the message is consumed (not dispatched).
    virtual bool PreTranslateMessage(Message& message);
};

// The default handling: kMsgClose destroys the window, kMsgPaint validates it.
intptr_t DefWindowProc(WindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam);

struct WindowParams {
    String className;
    String title;
    Rect rect;               // screen coordinates; zero size allowed
    WindowId owner = 0;      // owner (the framework's parent of a popup)
    bool visible = false;
    bool topmost = false;
    bool disabled = false;
};

// Creates a window owned by the calling thread (sends kMsgCreate). 0 when the owner is not a
// window.
WindowId CreateWindow(const WindowParams& params, WindowHandler* handler);
// Destroys the window and the windows it owns: kills its timers, releases capture and
// foreground, sends kMsgDestroy. From another thread, the destruction runs on the owner
// thread and this returns at once.
bool DestroyWindow(WindowId window);
bool IsWindow(WindowId window);
WindowHandler* GetWindowHandler(WindowId window);
// The window goes on without a handler (DefWindowProc), for an object that is going away.
void DetachWindowHandler(WindowId window);

bool ShowWindow(WindowId window, int command);  // true when it was visible before
bool IsWindowVisible(WindowId window);
// How long ago (on the window system's clock) the display put the window's first frame on the
// screen since it was last made visible; false while it has not. Where the display does not
// tell (the headless one), a window is on the screen from when it is made visible.
bool WindowShownFor(WindowId window, uint32_t& ms);
// Called by a display that tells: a frame of the visible window has reached the screen.
void NoteWindowShown(WindowId window);
bool EnableWindow(WindowId window, bool enable);  // true when it was disabled before
bool IsWindowEnabled(WindowId window);
bool MoveWindow(WindowId window, int x, int y, int width, int height, bool repaint);
bool SetWindowPos(WindowId window, WindowId insertAfter, int x, int y, int width, int height, uint32_t flags);
bool GetWindowRect(WindowId window, Rect& rect);
bool GetClientRect(WindowId window, Rect& rect);  // (0, 0, width, height)
bool IsTopmost(WindowId window);
WindowId GetOwner(WindowId window);  // the framework's GetParent of a popup
bool SetWindowText(WindowId window, StringView text);
String GetWindowText(WindowId window);
String GetClassName(WindowId window);
// The queue of the thread that owns the window (0 when none) and the process id.
ThreadQueueId GetWindowThread(WindowId window, uint32_t* processId = nullptr);

bool SetForegroundWindow(WindowId window);
WindowId GetForegroundWindow();
// The top visible window with non-zero size containing the screen point, or 0.
WindowId WindowFromPoint(Point screen);
// The first window, top to bottom (own, then other programs' through the display), whose
// class and title match exactly; nullptr matches any.
WindowId FindWindow(const char16_t* className, const char16_t* title);
// Every own window, top to bottom (topmost band first); the callback returns false to stop.
void EnumWindows(const std::function<bool(WindowId)>& callback);
// Windows of the program, bottom to top in compose order.
std::vector<WindowId> WindowsInZOrder();
// Top-level windows of other programs (through the display), top to bottom; the callback
// returns false to stop. GetWindowThread gives their process ids, GetOwner their owners.
void EnumOtherProgramWindows(const std::function<bool(WindowId)>& callback);
// The window of another program on top of the stacking, below only the always-on-top
// windows (our topmost band, and those a window manager keeps above the others); 0 when one
// of ours stands there or the display cannot tell.
WindowId OtherProgramWindowOnTop();
// The backend saw another program take the foreground: none of ours holds it now.
void NoteForeignForeground();
// The backend saw one of our (visible) windows come in front: it is the foreground again.
// `byUser`: the user asked for it through the window system (a task bar's request to the
// window manager), not the program: the user has turned to the program.
void NoteOwnForeground(WindowId window, bool byUser = false);
// How many times the user has turned to the program: a press or a key on one of its normal
// windows (not the topmost band), or one of them asked in front through the window system.
uint64_t UserActivations();
// What the screen shows in `area` (screen coordinates; black outside the screen), other
// programs' windows included when the display can read them; else the program's own
// composed screen.
Surface CaptureScreen(const Rect& area);

WindowId SetCapture(WindowId window);  // returns the previous capture window
bool ReleaseCapture();
WindowId GetCapture();

uint32_t RegisterWindowMessage(StringView name);  // the same number for the same name

// ---- Messages from other programs --------------------------------------------------------
// Other programs on the display may post to this program's windows only the numbers
// accepted here and the numbers RegisterWindowMessage has handed out in this process. Every
// other number is refused where it arrives: the program's own messages may carry addresses
// inside the process (a fix's records, for one), which no other program may choose.
void AcceptFromOtherPrograms(uint32_t message);
bool AcceptedFromOtherPrograms(uint32_t message);

// A message another program posted through the display, as its five 32-bit fields arrive:
// the number, wParam, lParam, the sender's user id and process id.
struct ForeignMessage {
    uint32_t message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
};
// True, with the message in `out`, when it may reach our windows: the sender names a
// process of this user and the number is accepted (above).
bool DecodeForeignMessage(const long (&fields)[5], ForeignMessage& out);

// ---- Queues, posting and sending ---------------------------------------------------------
// The calling thread's queue (made on first use).
ThreadQueueId CurrentThreadQueue();
// Any thread. False when the window or queue is gone.
bool PostMessage(WindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam);
bool PostThreadMessage(ThreadQueueId thread, uint32_t message, uintptr_t wParam, intptr_t lParam);
bool PostThreadTask(ThreadQueueId thread, std::function<void()> task);
// Called on the posting thread with each message posted to the window, before it is queued
// (a test rig or tool watching a window's traffic as it happens); returning true takes the
// message, which is then not queued. An empty one removes it.
using PostObserver = std::function<bool(uint32_t message, uintptr_t wParam, intptr_t lParam)>;
bool SetPostObserver(WindowId window, PostObserver observer);
void PostQuitMessage(int code);
// A direct call on the owner thread; from another thread it waits for the owner thread to
// take it (while waiting, messages sent to the waiting thread are still answered). 0 when
// the window is gone.
intptr_t SendMessage(WindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Takes the calling thread's next message in the framework's order: messages sent from other
// threads are answered first, then posted messages, then input, then kMsgPaint for invalid
// windows, then kMsgTimer (one per due timer). A window filter of 0 takes any; a range of
// 0..0 takes every number. False for kMsgQuit.
bool GetMessage(Message& out, WindowId window = 0, uint32_t first = 0, uint32_t last = 0);
bool PeekMessage(Message& out, WindowId window, uint32_t first, uint32_t last, uint32_t flags);
// The pre-translate walk: the target's handler, then its owners' (same thread). True when
// consumed.
bool PreTranslateWalk(Message& message);
intptr_t DispatchMessage(const Message& message);
// Runs the calling thread's loop (walk, then dispatch) until kMsgQuit; returns its code.
int RunMessageLoop();
// Runs the loop until done() holds after a message; a kMsgQuit ends it early and is posted
// again for the outer loop. False when ended by kMsgQuit.
bool RunNestedLoop(const std::function<bool()>& done);
// Walks and dispatches everything ready now (timers due by the clock's current tick, each
// once); returns the count. Does not wait and does not move a fake clock.
int PumpMessages();

// ---- Timers -------------------------------------------------------------------------------
// A window timer (window, id): starting it again restarts it. Window 0: a thread timer with a
// new id (unique in the process), returned. A period of 0 is taken as 1 ms. Returns 0 on
// failure.
uintptr_t SetTimer(WindowId window, uintptr_t id, uint32_t periodMs, TimerProc proc = {});
bool KillTimer(WindowId window, uintptr_t id);
// The clock timers follow: the display's when it has one, else ProcessClock().
IClock& TimerClock();

// ---- Invalidation, paint and surfaces ----------------------------------------------------
// A window's retained picture. Draw only while holding Mutex(); then MarkDirty() so that the
// compositor shows it. Kept alive by its holders when the window goes.
class WindowSurface {
public:
    std::mutex& Mutex() { return m_lock; }
    Surface& Pixels() { return m_surface; }  // under Mutex()
    void MarkDirty();
    bool TakeDirty() { return m_dirty.exchange(false); }
    uint64_t Serial() const { return m_serial.load(); }

private:
    std::mutex m_lock;
    Surface m_surface;
    std::atomic<bool> m_dirty{true};
    std::atomic<uint64_t> m_serial{0};
};
std::shared_ptr<WindowSurface> GetWindowSurface(WindowId window);
// Marks the window's picture changed (after drawing into it).
void MarkWindowDirty(WindowId window);

// rect 0 = the whole client area.
bool InvalidateRect(WindowId window, const Rect* rect, bool erase);
bool ValidateRect(WindowId window, const Rect* rect);
bool GetUpdateRect(WindowId window, Rect& rect);
// Sends kMsgPaint at once when the window is invalid.
bool UpdateWindow(WindowId window);

struct PaintInfo {
    std::shared_ptr<WindowSurface> surface;
    Rect invalid;        // client coordinates
    bool erase = false;  // true when kMsgEraseBackground left the background to the painter
};
// Validates the window; sends kMsgEraseBackground (wParam 0) first when erasing was asked.
bool BeginPaint(WindowId window, PaintInfo& paint);
void EndPaint(WindowId window, PaintInfo& paint);

// The screen composed bottom to top over black: the normal band, then the topmost band.
// Windows hidden or of zero size take no part.
Surface ComposeScreen();
// Counts every change that may alter the composed screen.
uint64_t ScreenSerial();

// ---- Input (fed by the display backends) --------------------------------------------------
// Pointer at screen coordinates: to the capture window, else from a press to its release to
// the window pressed (implicit capture), else to the window under the point. Disabled
// windows drop it. Moves without a press or capture go nowhere.
void InjectPointerDown(Point screen);
void InjectPointerMove(Point screen);
void InjectPointerUp(Point screen);
// A key (kMsgKeyDown then kMsgKeyUp) to the foreground window.
void InjectKey(uint32_t virtualKey);

// The pointer's picture over the program's windows, by a display count: ShowCursor(true)
// adds one, ShowCursor(false) takes one away, and the pointer shows while the count is 0
// or more (it starts at 0). Returns the new count.
int ShowCursor(bool show);
bool IsCursorShown();

// ---- The standard message box and the display ---------------------------------------------
// Types: 0 OK, 1 OK/Cancel, 3 Yes/No/Cancel, 4 Yes/No. Returns kIdOk, kIdCancel, kIdYes or kIdNo.
int ShowStandardMessageBox(StringView text, StringView caption, unsigned type);
// The program is ending (any thread): every open standard box closes, and later ones answer
// at once without showing, as a box closed without a button answers (OK in an OK box, No in
// a Yes/No box, else Cancel). False shows them again (tests).
void SetStandardMessageBoxesEnded(bool ended);
bool StandardMessageBoxesEnded();

// What a backend provides. Installed by constructing a backend object; one at a time.
class IDisplay {
public:
    virtual ~IDisplay() = default;
    // The clock for timers, or nullptr for ProcessClock().
    virtual IClock* Clock() { return nullptr; }
    // Whether the display calls NoteWindowShown when a window's first frame is on the screen.
    virtual bool TellsWindowsShown() const { return false; }
    // Something may have changed on screen (any thread).
    virtual void ScreenChanged() {}
    virtual int StandardMessageBox(StringView text, StringView caption, unsigned type) = 0;
    // A thread's queue holds nothing to do: the backend may move a fake clock or run scripted
    // actions, and says how long the thread then waits for its queue (kInfinite: until
    // woken). `timerDueIn` is the time to the thread's next timer (kInfinite: none), `turn`
    // counts the idle turns of this wait. giveUp ends the wait: GetMessage returns kMsgQuit.
    struct IdleStep {
        bool giveUp = false;
        uint32_t waitMs = kInfinite;
    };
    virtual IdleStep Idle(uint32_t timerDueIn, int turn) = 0;
    // Other programs' windows (ids with kForeignWindowBit set).
    virtual WindowId FindForeignWindow(StringView, StringView) { return 0; }
    virtual bool ForeignWindowVisible(WindowId) { return false; }
    virtual bool ForeignSetForeground(WindowId) { return false; }
    virtual bool ForeignPost(WindowId, uint32_t, uintptr_t, intptr_t) { return false; }
    virtual WindowId ForeignForeground() { return 0; }
    // Whether another program's window still exists (mapped or not).
    virtual bool ForeignWindowExists(WindowId window) { return ForeignWindowVisible(window); }
    // The window at a screen point among every program's windows; `ownHit` is the window
    // system's own answer (its top visible window there, or 0).
    virtual WindowId ScreenWindowFromPoint(Point, WindowId ownHit) { return ownHit; }
    // Other programs' top-level windows, top to bottom, with their process ids (0 when
    // unknown); the callback returns false to stop.
    virtual void EnumForeignWindows(const std::function<bool(WindowId, uint32_t)>&) {}
    virtual uint32_t ForeignProcessId(WindowId) { return 0; }
    // As OtherProgramWindowOnTop.
    virtual WindowId ForeignTopWindow() { return 0; }
    // The window another program's window belongs to (its owner), or 0.
    virtual WindowId ForeignOwner(WindowId) { return 0; }
    // Shows (any command but kShowHide) or hides another program's window.
    virtual bool ForeignShow(WindowId, int) { return false; }
    // One of our windows was made the foreground window (the backend may raise it).
    virtual void OwnActivated(WindowId) {}
    // A part of the real screen with every program's windows (as platform::CaptureScreen),
    // when the backend can read it.
    virtual bool CaptureScreen(const Rect&, Surface&) { return false; }
    // A message number shared by name with other programs, or 0 (then numbers are local).
    virtual uint32_t SharedMessageNumber(StringView) { return 0; }
};
constexpr WindowId kForeignWindowBit = static_cast<WindowId>(1) << (sizeof(WindowId) * 8 - 2);

// Installs a backend (nullptr removes it). Used by the backends' constructors and destructors.
void SetDisplay(IDisplay* display);
// Wakes every thread waiting in GetMessage (after a backend's state changed).
void WakeAllQueues();

}  // namespace platform
