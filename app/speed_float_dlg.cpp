/*
 * Reports the speed to a separate overlay window, found by its title, from a hidden window of its
 * own. Create reads the setting and makes the window only when it is not 0; the timer set in
 * OnInitDialog then posts either a speed or a hide message every 500 ms. The pointer handling
 * moves this class's own window, with m_ptLast holding the screen point the next move is measured
 * from.
 */
#include "app/speed_float_dlg.h"

#include <algorithm>
#include <cstdlib>

#include "app/appcore/app_core.h"
#include "core/relaxed.h"
#include "core/settings_text.h"
#include "platform/base/screen.h"

using platform::WindowId;

namespace {

constexpr uint32_t kReportMs = 500;
constexpr int kDragSlop = 10;  // pixels; 10 still counts as not moved
const char16_t kOverlayTitle[] = u"Quintar_Overlay";

}  // namespace

CSpeedFloatDlg::CSpeedFloatDlg(CAppCore& core, IOverlayHost& host) : m_core(core), m_host(host) {
    m_bFullScreen = 0;
    m_strBackgroundFile = u"速度悬浮_底图";
}

CSpeedFloatDlg::~CSpeedFloatDlg() = default;

bool CSpeedFloatDlg::Create(WindowId parent) {
    const platform::String settings = LoadSettingsText(0);
    m_ptPos = m_core.m_ptSpeedFloat;
    m_nAlwaysShow = ParseLeadingInt(GetKeyValue(settings, u"always_show_overlay"));
    // 0 means no window and so no reports. 1 reports the speed at all times, other values only
    // while the main screen is covered.
    if (m_nAlwaysShow == 0) return false;
    if (!platform::Dialog::Create(parent)) return false;
    // Hiding the window does not stop its timer, so the reports go on.
    platform::ShowWindow(m_hWnd, platform::kShowHide);
    return true;
}

bool CSpeedFloatDlg::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    platform::SetTimer(m_hWnd, 1, kReportMs);
    platform::MoveWindow(m_hWnd, 0, 0, 0, 0, true);
    return true;
}

int CSpeedFloatDlg::OnTimerEvent(unsigned id) {
    if (id == 1) {
        // Searched on every tick, since the overlay can appear or vanish at any time; without it
        // nothing is posted.
        const WindowId overlay = platform::FindWindow(nullptr, kOverlayTitle);
        if (overlay != 0) {
            const GPS_INFO& g = *m_core.GetGpsInfo();
            // A fix status below 3 reports 0: with wSpeed at 60, status 2 sends 0 and status 3
            // sends 60.
            const uint16_t speed = LoadRelaxed(g.wFixStatus) < 3 ? 0 : LoadRelaxed(g.wSpeed);
            if (m_host.IsCovered() || m_nAlwaysShow == 1)
                platform::PostMessage(overlay, UM_OVERLAY_SPEED, speed, 0);
            else
                platform::PostMessage(overlay, UM_OVERLAY_HIDE, 0, 0);
        }
    }
    return CSkinDialog::OnTimerEvent(id);
}

void CSpeedFloatDlg::MoveBy(POINT p) {
    platform::Rect w;
    platform::GetWindowRect(m_hWnd, w);
    const platform::ScreenSize screen = platform::GetScreenSize();
    // On a screen 800 wide, a window 100 wide stays between 0 and 700. The inner max covers a
    // window larger than the screen, as std::clamp needs an upper bound not below the lower.
    const int left = std::clamp(w.left + p.x - m_ptLast.x, 0, std::max(0, screen.width - w.Width()));
    const int top = std::clamp(w.top + p.y - m_ptLast.y, 0, std::max(0, screen.height - w.Height()));
    platform::SetWindowPos(m_hWnd, 0, left, top, 0, 0,
                           platform::kSwpNoSize | platform::kSwpNoZOrder | platform::kSwpNoActivate);
    m_ptLast = p;
}

bool CSpeedFloatDlg::PreTranslateMessage(platform::Message& message) {
    if (message.window == m_hWnd && m_hWnd != 0) {
        platform::Rect w;
        platform::GetWindowRect(m_hWnd, w);
        // Converted to screen coordinates, so that moving the window does not itself change the
        // measured point.
        const POINT p{w.left + platform::PointParamX(message.lParam), w.top + platform::PointParamY(message.lParam)};
        switch (message.message) {
        case UM_OVERLAY_REFRESH:
            OnTimerEvent(1);
            return true;
        case platform::kMsgLButtonDown:
            m_bDragging = 1;
            m_ptLast = p;
            break;
        case platform::kMsgMouseMove:
            // m_ptLast changes only when the window moves, so slow movement adds up until it
            // passes 10 pixels on one axis.
            if (m_bDragging && (std::abs(p.x - m_ptLast.x) > kDragSlop || std::abs(p.y - m_ptLast.y) > kDragSlop))
                MoveBy(p);
            break;
        case platform::kMsgLButtonUp:
            if (m_bDragging) {
                // The release applies what is left, even below the slop.
                MoveBy(p);
                m_bDragging = 0;
            }
            break;
        default: break;
        }
    }
    return CSkinDialog::PreTranslateMessage(message);
}
