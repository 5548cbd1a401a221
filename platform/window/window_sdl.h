// The SDL display: one display thread owns SDL video and shows each visible top-level window
// as a borderless SDL window fed from its retained surface (the topmost band always on top),
// presenting changed windows at most about 60 times a second. SDL pointer, touch and key
// events become the window system's input; closing a window asks the main window
// ("Quintar_MainWnd") to close. On X11, other programs' windows are found, shown in front and
// sent messages through Xlib; messages from other programs arrive as client messages and are
// taken only from processes of the same user. A request the X server refuses ends nothing:
// on SDL's connections each kind of error is told once on stderr.
#pragma once

#include <functional>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "platform/base/sync.h"
#include "platform/window/window.h"

struct _XDisplay;  // Xlib's Display

namespace platform {

class SdlDisplay : public IDisplay {
public:
    SdlDisplay();
    ~SdlDisplay() override;
    SdlDisplay(const SdlDisplay&) = delete;
    SdlDisplay& operator=(const SdlDisplay&) = delete;

    // Starts the display thread and installs the display; false (with Error()) when SDL video
    // cannot start.
    bool Start();
    void Stop();
    const std::string& Error() const { return m_error; }
    // Called once, on whichever thread finds the X server gone (a lost display): the program
    // asks its main window to end as at a normal exit. Set before Start(). The display then
    // shows nothing more; the display thread stays stopped in Xlib until the process ends.
    void SetLostHandler(std::function<void()> handler);
    // Whether the X server was lost.
    static bool DisplayLost();
    // Frames presented so far (for tests and the frame benchmark).
    uint64_t Presented() const { return m_presented.load(); }
    // SDL's own connection to the X server once a window was shown on it, else nullptr
    // (for tests that make a request on it fail).
    _XDisplay* SdlConnection() const;

    void ScreenChanged() override;
    bool TellsWindowsShown() const override { return true; }
    int StandardMessageBox(StringView text, StringView caption, unsigned type) override;
    IdleStep Idle(uint32_t timerDueIn, int) override { return {false, timerDueIn}; }
    WindowId FindForeignWindow(StringView className, StringView title) override;
    bool ForeignWindowVisible(WindowId window) override;
    bool ForeignSetForeground(WindowId window) override;
    bool ForeignPost(WindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    WindowId ForeignForeground() override;
    bool ForeignWindowExists(WindowId window) override;
    WindowId ScreenWindowFromPoint(Point p, WindowId ownHit) override;
    void EnumForeignWindows(const std::function<bool(WindowId, uint32_t)>& callback) override;
    uint32_t ForeignProcessId(WindowId window) override;
    WindowId ForeignTopWindow() override;
    WindowId ForeignOwner(WindowId window) override;
    bool ForeignShow(WindowId window, int command) override;
    void OwnActivated(WindowId window) override;
    bool CaptureScreen(const Rect& area, Surface& out) override;
    uint32_t SharedMessageNumber(StringView name) override;

    struct State;

private:
    void Run();
    // Display thread: the stacking and activation changes of other programs' windows.
    void WatchOtherPrograms();
    // Class, process id and (for the topmost band) no input focus on one of our X windows.
    void DescribeOwnWindow(unsigned long xid, const String& className, bool topmost);

    std::unique_ptr<State> m_state;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_runEnded{false};  // the display thread has left Run()
    std::atomic<bool> m_changed{true};
    std::atomic<uint64_t> m_presented{0};
    Event m_started{true, false};
    bool m_ok = false;
    std::string m_error;
};

// The message type of window messages between programs (an X11 atom of this name).
constexpr const char* kForeignMessageAtom = "VKR_WINDOW_MESSAGE";

}  // namespace platform
