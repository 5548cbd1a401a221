/*
 * Makes the main screen's two overlay windows on demand and hands launch requests to a launcher it
 * owns. The overlays receive the overlays object as their host, and its answers about cover and
 * window come straight from the main dialog, held by reference, which must therefore outlive it.
 */
#include "app/main_navi_overlays.h"

#include <new>

#include "app/appcore/app_core.h"
#include "app/main_dlg.h"
#include "app/overlay_dlg.h"
#include "app/radar_overlay_dlg.h"

CMainOverlays::CMainOverlays(CMainDlg& main) : m_main(main) {}

CMainOverlays::~CMainOverlays() { Close(); }

void CMainOverlays::BringWarnOverlayToFront() {
    if (!m_warn) m_warn.reset(new (std::nothrow) COverlayDlg(m_main.Core(), *this));
    if (m_warn) m_warn->BringToFront();
}

void CMainOverlays::ShowRadarOverlay() {
    if (!m_radar) m_radar.reset(new (std::nothrow) CRadarOverlayDlg(m_main.Core(), *this));
    if (m_radar) m_radar->Show();
}

// Each dialog stops what runs for it and destroys its window as it goes.
void CMainOverlays::Close() {
    m_warn.reset();
    m_radar.reset();
}

int CMainOverlays::IsCovered() { return m_main.IsCovered(); }

platform::WindowId CMainOverlays::GetMainWindow() { return m_main.Window(); }

CMainNaviLauncher::CMainNaviLauncher(CMainDlg& main)
    : m_launcher(main.Core().PromptSink(), main.Core().m_arrNaviEntries, main.NaviWatch()) {}

void CMainNaviLauncher::LaunchNavi(CMainDlg& main, int index) {
    // The style is copied before each launch, so a changed setting takes effect; a zero result
    // leaves the current entry as it was.
    m_launcher.m_nLoadNaviStyle = main.m_nLoadNaviStyle;
    if (m_launcher.LaunchNavi(index) != 0) main.m_nCurNavi = m_launcher.m_nCurNavi;
}

platform::String CMainNaviLauncher::LocateFile(platform::StringView name) { return ::LocateFile(name); }
