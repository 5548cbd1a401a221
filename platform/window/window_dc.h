// Device contexts on a window's retained picture: a client-area DC (the framework's GetDC
// and ReleaseDC) and a paint DC (BeginPaint and EndPaint). Drawing takes the picture's lock
// for each operation and marks the window changed for the compositor, so any thread may
// draw into a window.
#pragma once

#include <memory>

#include "platform/gfx/gfx.h"
#include "platform/window/window.h"

namespace platform {

// A client-area DC; released when the object goes. Without a window (gone, or 0) it has no
// target and draws nothing.
class WindowDc : public Dc {
public:
    explicit WindowDc(WindowId window);
    ~WindowDc();
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;

    WindowId Window() const { return m_window; }

protected:
    WindowDc(WindowId window, std::shared_ptr<WindowSurface> surface);

private:
    WindowId m_window;
    std::shared_ptr<WindowSurface> m_surface;
};

// The DC of a paint: validates the window (sending the erase message when asked) when
// made, ends the paint when it goes.
struct PaintDcState {
    PaintInfo m_paint;  // made before the DC it feeds
};

class PaintDc : private PaintDcState, public WindowDc {
public:
    explicit PaintDc(WindowId window);
    ~PaintDc();

    const PaintInfo& Info() const { return m_paint; }

private:
    static std::shared_ptr<WindowSurface> Begin(WindowId window, PaintInfo& paint);
};

}  // namespace platform
