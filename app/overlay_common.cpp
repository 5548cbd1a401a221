/*
 * Swaps the main window for the program in front while an alert shows, and moves an overlay under
 * the pointer. HideMain and RestoreMain bracket an alert through m_bMainHidden, and RestoreCheck
 * ends that state early when the remembered window goes. RunOverlayDrag polls the queue, feeds
 * positions to MoveStep and returns the rectangle and starting centre that OffsetByCentre turns
 * into a shift.
 */
#include "app/overlay_common.h"

#include <chrono>
#include <cstdlib>
#include <thread>

using platform::WindowId;

void OverlayMainState::RestoreCheck(WindowId main) {
    if (!m_bMainHidden || m_hWndForeground == 0) return;
    if (platform::IsWindow(m_hWndForeground) && platform::IsWindowVisible(m_hWndForeground)) return;
    platform::ShowWindow(main, platform::kShow);
    platform::SetForegroundWindow(main);
    m_bMainHidden = 0;
}

void OverlayMainState::HideMain(WindowId main) {
    if (m_bMainHidden) return;
    platform::ShowWindow(main, platform::kShowHide);
    m_bMainHidden = 1;
    // Asked after the main window is hidden, so that whatever is then in front is remembered. The
    // early return keeps later calls from overwriting it.
    m_hWndForeground = platform::GetForegroundWindow();
}

void OverlayMainState::RestoreMain(WindowId main) {
    if (m_bMainHidden) {
        platform::ShowWindow(main, platform::kShow);
        // Comes after showing the main window, so that the remembered one ends up in front.
        if (m_hWndForeground && platform::IsWindow(m_hWndForeground)) platform::SetForegroundWindow(m_hWndForeground);
    }
    m_bMainHidden = 0;
}

namespace {

POINT CentreOf(const platform::Rect& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// One move step: true when the window moved.
bool MoveStep(WindowId window, platform::Rect& w, const platform::Message& m, int x0, int y0) {
    // Positions are relative to the window, which has followed the earlier steps, so each
    // difference from the press point is a fresh step. Press at (20, 10), pointer at (35, 12): the
    // window moves by (15, 2).
    const int dx = platform::PointParamX(m.lParam) - x0;
    const int dy = platform::PointParamY(m.lParam) - y0;
    if (std::abs(dx) > 1000 || std::abs(dy) > 1000) return false;
    if (std::abs(dx) < 8 && std::abs(dy) < 8) return false;
    w = platform::Rect{w.left + dx, w.top + dy, w.right + dx, w.bottom + dy};
    platform::MoveWindow(window, w.left, w.top, w.Width(), w.Height(), true);
    return true;
}

}  // namespace

OverlayDrag RunOverlayDrag(WindowId window, int x0, int y0, bool flushMouse) {
    OverlayDrag drag;
    platform::SetCapture(window);
    platform::GetWindowRect(window, drag.window);
    drag.centreAtPress = CentreOf(drag.window);
    platform::Message m;
    for (;;) {
        // A window destroyed meanwhile has no release to wait for.
        if (!platform::IsWindow(window)) return drag;
        if (platform::PeekMessage(m, window, platform::kMsgMouseMove, platform::kMsgMouseMove, platform::kPeekRemove))
            drag.moved |= MoveStep(window, drag.window, m, x0, y0);
        if (platform::PeekMessage(m, window, platform::kMsgLButtonUp, platform::kMsgLButtonUp, platform::kPeekRemove))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Here m holds the release, whose position gives the last step.
    drag.moved |= MoveStep(window, drag.window, m, x0, y0);
    if (flushMouse) {
        platform::Message rest;
        while (platform::PeekMessage(rest, window, platform::kMsgMouseFirst, platform::kMsgMouseLast,
                                     platform::kPeekRemove)) {
        }
    }
    platform::ReleaseCapture();
    return drag;
}

void OffsetByCentre(RECT& rect, POINT from, const platform::Rect& to) {
    const POINT now = CentreOf(to);
    const int dx = now.x - from.x, dy = now.y - from.y;
    rect.left += dx;
    rect.right += dx;
    rect.top += dy;
    rect.bottom += dy;
}
