// What the warning and radar overlays share: the host that gives them the main screen and
// its covered test, hiding the main window while an alert shows and bringing the program
// that was in front back afterwards, and the drag loop.
#pragma once

#include "core/win_types.h"
#include "platform/window/window.h"

// Message the warning overlay's refresher posts to its window.
constexpr uint32_t UM_OVERLAY_REFRESH = platform::kMsgUser + 1;  // 1025

// The main screen as the overlays see it.
class IOverlayHost {
public:
    virtual ~IOverlayHost() = default;
    // The main screen's covered test: TRUE when it is hidden or covered by other windows.
    virtual int IsCovered() = 0;
    // The application's main window.
    virtual platform::WindowId GetMainWindow() = 0;
};

// The main window and the window that was in front while an overlay shows an alert.
struct OverlayMainState {
    platform::WindowId m_hWndForeground = 0;
    int m_bMainHidden = 0;

    // The remembered window has gone away or hides: the main window comes back.
    void RestoreCheck(platform::WindowId main);
    // An alert shows: the main window hides and the window in front is remembered.
    void HideMain(platform::WindowId main);
    // The alert has ended: the main window shows and the remembered window comes back in front.
    void RestoreMain(platform::WindowId main);
};

// The overlay's drag: from a press at client (x0, y0), follows this window's pointer moves
// until the release. Steps of less than 8 pixels on both axes, or more than 1000 on either,
// do not move it.
struct OverlayDrag {
    bool moved = false;     // at least one step moved the window
    platform::Rect window;  // its rectangle after the drag
    POINT centreAtPress{0, 0};
};
// `flushMouse`: afterwards every waiting pointer message of the window is removed.
OverlayDrag RunOverlayDrag(platform::WindowId window, int x0, int y0, bool flushMouse);
// `rect` offset by the difference of the two centres.
void OffsetByCentre(RECT& rect, POINT from, const platform::Rect& to);
