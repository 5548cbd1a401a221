/*
 * Shows a radar alert in a small window driven by a 600 ms timer. Each tick goes through
 * OnTimerEvent to Refresh, which either shrinks the window to zero and restores the main one, or
 * hides the main window, brings the overlay to m_rcWindow and updates the level picture and band
 * name. A zero client width is the mark of not being shown. A drag shifts m_rcWindow, which the
 * next showing uses.
 */
#include "app/radar_overlay_dlg.h"

#include <atomic>

#include "app/appcore/app_core.h"
#include "core/relaxed.h"
#include "skin/skin_items.h"

using platform::WindowId;

namespace {

constexpr uint32_t kRefreshMs = 600;
// Counted across alerts; never reset, so the band shows on every third shown tick.
std::atomic<uint32_t> g_shownTicks{0};

}  // namespace

// Level 2 gives the middle picture, 3 and 4 the last; level 1 and any unlisted value fall to frame
// 0.
int RadarLevelFrame(int level) {
    switch (level) {
    case 2: return 1;
    case 3:
    case 4: return 2;
    default: return 0;
    }
}

// A band outside 1 to 5 gives an empty text, never null, so the result can go straight to the
// label.
const char16_t* RadarOverlayBandText(int band) {
    switch (band) {
    case 1: return u"K频";
    case 2: return u"X频";
    case 3: return u"Ka频";
    case 4: return u"Ku频";
    case 5: return u"LS";
    default: return u"";
    }
}

uint32_t CRadarOverlayDlg::ShownTicks() { return g_shownTicks.load(); }

CRadarOverlayDlg::CRadarOverlayDlg(CAppCore& core, IOverlayHost& host) : m_core(core), m_host(host) {
    m_bFullScreen = 0;
    m_strBackgroundFile = u"叠加_雷达_底图";
    m_params.topmost = true;
    AddSprite(m_spriteLevel, u"叠加_雷达_位置");
    // These three are added in the order that RadarLevelFrame numbers them, 0 to 2.
    m_spriteLevel.AddFrame(u"叠加_雷达_图0");
    m_spriteLevel.AddFrame(u"叠加_雷达_图1");
    m_spriteLevel.AddFrame(u"叠加_雷达_图2");
    m_labelBand.m_bVisible = 0;
    AddLabel(m_labelBand, 0, u"叠加_雷达_文字区域");
    m_labelBand.m_crText = GetSkinColor(u"叠加_雷达_文字颜色");
}

CRadarOverlayDlg::~CRadarOverlayDlg() = default;

void CRadarOverlayDlg::Show() {
    if (!Create(0)) return;
    // Shown without taking the focus from the program below.
    platform::SetWindowPos(m_hWnd, platform::kInsertTopmost, 0, 0, 0, 0,
                           platform::kSwpShowWindow | platform::kSwpNoActivate);
}

bool CRadarOverlayDlg::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    platform::Rect client;
    platform::GetClientRect(m_hWnd, client);
    const POINT at = m_core.m_ptRadarOverlay;
    // Taken before the window shrinks to zero, because this is where the shown size comes from.
    m_rcWindow = RECT{client.left + at.x, client.top + at.y, client.right + at.x, client.bottom + at.y};
    platform::MoveWindow(m_hWnd, 0, 0, 0, 0, true);
    platform::SetTimer(m_hWnd, 1, kRefreshMs);
    return true;
}

int CRadarOverlayDlg::OnTimerEvent(unsigned id) {
    if (id == 1) Refresh();
    return 1;
}

bool CRadarOverlayDlg::PreTranslateMessage(platform::Message& message) {
    if (message.window == m_hWnd && m_hWnd != 0 && message.message == platform::kMsgLButtonDown) {
        Drag(platform::PointParamX(message.lParam), platform::PointParamY(message.lParam));
        return true;
    }
    return CSkinDialog::PreTranslateMessage(message);
}

void CRadarOverlayDlg::Refresh() {
    const GPS_INFO& g = *m_core.GetGpsInfo();
    platform::Rect client;
    platform::GetClientRect(m_hWnd, client);
    const WindowId main = m_host.GetMainWindow();

    // Must precede HideMain: when the remembered window has gone, this clears the hidden state so
    // that HideMain can remember another.
    m_main.RestoreCheck(main);
    const bool show = m_host.IsCovered() && LoadRelaxed(g.wRadarAlert) != 0 && !CAppCore::IsMediaPlayerShown() &&
                      !m_core.IsQuietBySpeed();
    if (!show) {
        // Only the change from shown to not shown restores the main window; later idle ticks find
        // width 0 and leave it alone.
        if (client.Width() != 0) {
            platform::MoveWindow(m_hWnd, 0, 0, 0, 0, true);
            m_main.RestoreMain(main);
        }
        return;
    }
    m_main.HideMain(main);
    const RECT& r = m_rcWindow;
    // Placed only when coming from zero size; while shown, the window is left where it is unless
    // something covers its centre.
    if (client.Width() == 0) platform::MoveWindow(m_hWnd, r.left, r.top, r.right - r.left, r.bottom - r.top, true);
    if (platform::WindowFromPoint({(r.left + r.right) / 2, (r.top + r.bottom) / 2}) != m_hWnd)
        platform::SetWindowPos(m_hWnd, platform::kInsertTopmost, r.left, r.top, r.right - r.left, r.bottom - r.top,
                               platform::kSwpShowWindow | platform::kSwpNoActivate);
    m_spriteLevel.m_bVisible = 1;
    m_spriteLevel.SetFrame(RadarLevelFrame(LoadRelaxed(g.nRadarLevel)));
    // The band is visible for one tick in three, about 600 ms on and 1200 ms off. An alert that
    // ends at count 4 lets the next one start at 5, hidden, and show its band at 6.
    if (++g_shownTicks % 3 == 0) {
        m_labelBand.SetText(RadarOverlayBandText(LoadRelaxed(g.nRadarBand)));
        m_labelBand.m_bVisible = 1;
    } else {
        m_labelBand.m_bVisible = 0;
    }
    Redraw();
}

void CRadarOverlayDlg::Drag(int x0, int y0) {
    // Passing true drops the pointer messages still waiting, so a press queued during the drag
    // does not start another.
    const OverlayDrag drag = RunOverlayDrag(m_hWnd, x0, y0, true);
    // Moved or not (a tap too), the place is taken and the settings written.
    OffsetByCentre(m_rcWindow, drag.centreAtPress, drag.window);
    m_core.m_ptRadarOverlay = POINT{m_rcWindow.left, m_rcWindow.top};
    m_core.SaveSettings();
}
