/*
 * Shows the current warning in a small window refreshed by messages from a background thread. The
 * thread only posts UM_OVERLAY_REFRESH; PreTranslateMessage receives it and calls Refresh, which
 * reads the GPS record, decides through IsToBeShown, and swaps the main window through m_main. The
 * window is never hidden as such: zero width stands for not shown, and m_rcWindow keeps the size
 * and place to return to. A drag changes m_rcWindow and saves its corner.
 */
#include "app/overlay_dlg.h"

#include "app/appcore/app_core.h"
#include "core/relaxed.h"
#include "core/warning_types.h"
#include "skin/skin_items.h"

using platform::WindowId;

namespace {

// Frame r + 1 of the type sprite shows row r of the warning-type name table: four camera
// families, then sixteen road features.
constexpr int kFirstRoadFeatureRow = 4;
constexpr uint32_t kRefreshMs = 300;
constexpr uint16_t kMinShowSpeed = 8;  // km/h; at 7 nothing shows
constexpr unsigned kSectionPointType = 131;

// Takes half a section code: codes 92 to 111 give 46 to 55, which become limit frames 1 to 10.
bool IsSectionZone(unsigned half) { return half >= 46 && half <= 55; }

}  // namespace

OverlayPicture ChooseOverlayPicture(unsigned t, unsigned limit, unsigned sectionCode) {
    // Limit 30 gives frame 1 and 60 gives frame 4; the division drops the remainder, so 65 also
    // gives 4.
    if (t >= 12 && t <= 80 && limit >= 30) return {true, static_cast<int>((limit - 20) / 10)};
    // For type 131 the section code decides: 100 gives 50 and so frame 5. Other types are tested
    // by their own number, so type 50 with a limit below 30 also lands on frame 5.
    const unsigned t2 = t == kSectionPointType ? sectionCode / 2 : t;
    if (IsSectionZone(t2)) return {true, static_cast<int>(t2 - 45)};
    // The range gives a coarse frame first, 0 being the default picture. An exact match in the
    // table from row 4 on then replaces it, so row 4 gives frame 5.
    int frame = t >= 34 ? 4 : t >= 23 ? 3 : t >= 12 ? 2 : t >= 1 ? 1 : 0;
    for (int row = kFirstRoadFeatureRow; row < kWarningTypeCount; ++row)
        if (kWarningTypeNames[row].wCode == t) frame = row + 1;
    return {false, frame};
}

COverlayDlg::COverlayDlg(CAppCore& core, IOverlayHost& host) : m_core(core), m_host(host) {
    m_bFullScreen = 0;
    m_strBackgroundFile = u"叠加_固定_底图";
    m_params.topmost = true;
    m_spriteLimit.m_bVisible = 0;
    AddSprite(m_spriteLimit, u"叠加_固定_位置");
    // The order of the AddFrame calls fixes the frame numbers ChooseOverlayPicture returns: limit
    // frames 0 to 10 here, and below the default picture as 0 with table row r at r + 1.
    for (int k = 0; k <= 10; ++k) m_spriteLimit.AddFrame(platform::Format(u"叠加_限速_%d", k));
    AddSprite(m_spriteType, u"叠加_固定_位置");
    m_spriteType.AddFrame(u"叠加_固定_默认");
    for (const WARNING_TYPE_NAME& row : kWarningTypeNames) m_spriteType.AddFrame(platform::String(u"叠加_") + row.pszName);
    m_spriteType.SetFrame(0);
    AddLabel(m_labelDistance, 0, u"叠加_固定_距离_文字区域");
    m_labelDistance.m_crText = GetSkinColor(u"叠加_固定_距离_文字颜色");
}

// The refresher is joined first; the base then destroys the window.
COverlayDlg::~COverlayDlg() { StopRefresher(); }

void COverlayDlg::StopRefresher() {
    // Setting the event cuts the thread's wait short, so the join does not last a full interval.
    // The joinable test lets both WindowProc and the destructor call this.
    m_stopRefresher.Set();
    if (m_refresher.joinable()) m_refresher.join();
}

void COverlayDlg::BringToFront() {
    if (!Create(0)) return;
    // Shown without taking the focus from the program below.
    platform::SetWindowPos(m_hWnd, platform::kInsertTopmost, 0, 0, 0, 0,
                           platform::kSwpShowWindow | platform::kSwpNoActivate);
}

bool COverlayDlg::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    platform::Rect client;
    platform::GetClientRect(m_hWnd, client);
    const POINT at = m_core.m_ptWarnOverlay;
    // The size must be read before the window shrinks to nothing below; Refresh has no other
    // source for it.
    m_rcWindow = RECT{client.left + at.x, client.top + at.y, client.right + at.x, client.bottom + at.y};
    platform::MoveWindow(m_hWnd, 0, 0, 0, 0, true);
    // The refresher knows only the window's id: posting to a window that is gone does nothing.
    m_stopRefresher.Reset();
    // Assigning to a std::thread that is still joinable would terminate the program.
    if (m_refresher.joinable()) m_refresher.join();
    const WindowId window = m_hWnd;
    // The first refresh is posted at once, then one after each wait that ends without the stop
    // event.
    m_refresher = std::thread([this, window] {
        while (platform::IsWindow(window)) {
            platform::PostMessage(window, UM_OVERLAY_REFRESH, 0, 0);
            if (m_stopRefresher.Wait(kRefreshMs)) break;
        }
    });
    return true;
}

intptr_t COverlayDlg::WindowProc(WindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message == platform::kMsgDestroy) StopRefresher();
    return CSkinDialog::WindowProc(window, message, wParam, lParam);
}

bool COverlayDlg::PreTranslateMessage(platform::Message& message) {
    if (message.window == m_hWnd && m_hWnd != 0) {
        if (message.message == UM_OVERLAY_REFRESH) {
            Refresh(1);
            return true;
        }
        if (message.message == platform::kMsgLButtonDown) {
            Drag(platform::PointParamX(message.lParam), platform::PointParamY(message.lParam));
            return true;
        }
    }
    return CSkinDialog::PreTranslateMessage(message);
}

bool COverlayDlg::IsToBeShown(const GPS_INFO& g) {
    // A radar alert takes precedence: this overlay gives way while wRadarAlert is set, which is
    // when the radar overlay may show.
    return m_host.IsCovered() && LoadRelaxed(g.wRadarAlert) == 0 && !CAppCore::IsMediaPlayerShown() &&
           LoadRelaxed(g.wSpeed) >= kMinShowSpeed && (LoadRelaxed(g.wWarnActive) || LoadRelaxed(g.wSectionCode) != 0);
}

int COverlayDlg::Refresh(unsigned id) {
    if (id != 1) return 1;
    GPS_INFO* gps = m_core.GetGpsInfo();
    if (!gps || !m_hWnd) return 0;
    const GPS_INFO& g = *gps;
    platform::Rect client;
    platform::GetClientRect(m_hWnd, client);
    const WindowId main = m_host.GetMainWindow();

    // Runs before the show decision, so a lost remembered window brings the main window back
    // first; if the alert goes on, HideMain below hides it again and remembers a new one.
    m_main.RestoreCheck(main);
    if (!IsToBeShown(g)) {
        // A width of 0 means the overlay is already away, so the main window is restored once, not
        // on every tick.
        if (client.Width() != 0) {
            platform::MoveWindow(m_hWnd, 0, 0, 0, 0, true);
            m_main.RestoreMain(main);
        }
        return 1;
    }
    m_main.HideMain(main);
    const RECT& r = m_rcWindow;
    if (client.Width() != r.right - r.left) platform::MoveWindow(m_hWnd, r.left, r.top, r.right - r.left, r.bottom - r.top, true);
    // Another window over the centre point means the overlay is covered, so it is raised again
    // without taking the focus.
    if (platform::WindowFromPoint({(r.left + r.right) / 2, (r.top + r.bottom) / 2}) != m_hWnd)
        platform::SetWindowPos(m_hWnd, platform::kInsertTopmost, r.left, r.top, r.right - r.left, r.bottom - r.top,
                               platform::kSwpShowWindow | platform::kSwpNoActivate);
    const uint16_t limit = LoadRelaxed(g.wWarnLimit);
    m_core.m_nLastShownLimit = limit;
    const uint16_t section = LoadRelaxed(g.wSectionCode);
    if (LoadRelaxed(g.wWarnActive)) {
        const OverlayPicture pic = ChooseOverlayPicture(LoadRelaxed(g.wWarnType), limit, section);
        m_spriteLimit.m_bVisible = pic.limit ? 1 : 0;
        m_spriteType.m_bVisible = pic.limit ? 0 : 1;
        (pic.limit ? m_spriteLimit : m_spriteType).SetFrame(pic.frame);
        m_labelDistance.SetText(platform::Format(u"%dm", static_cast<int>(LoadRelaxed(g.wWarnDistance))).c_str());
        // With no point warning, a section code still shows its zone: 100 gives frame 5. A code
        // outside 92 to 111 leaves the previous picture and text.
        Redraw();
    } else if (section != 0 && IsSectionZone(section / 2u)) {
        m_spriteLimit.m_bVisible = 1;
        m_spriteType.m_bVisible = 0;
        m_spriteLimit.SetFrame(section / 2 - 45);
        m_labelDistance.SetText(u"区间测速");
        Redraw();
    }
    return 1;
}

void COverlayDlg::Drag(int x0, int y0) {
    const OverlayDrag drag = RunOverlayDrag(m_hWnd, x0, y0, false);
    if (!drag.moved) return;
    OffsetByCentre(m_rcWindow, drag.centreAtPress, drag.window);
    // OnInitDialog places the next window from this corner.
    m_core.m_ptWarnOverlay = POINT{m_rcWindow.left, m_rcWindow.top};
    m_core.SaveSettings();
}
