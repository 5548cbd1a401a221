// The main screen's overlays and navigation launcher: the warning and radar overlay windows
// it makes at start-up and closes when it goes, and the launcher behind its two navigation
// buttons, which keeps its watched programs in the main screen's CNaviWatch block.
#pragma once

#include <memory>

#include "app/main_screens.h"
#include "app/navi_launch.h"
#include "app/overlay_common.h"

class COverlayDlg;
class CRadarOverlayDlg;

class CMainOverlays final : public IMainOverlays, private IOverlayHost {
public:
    explicit CMainOverlays(CMainDlg& main);
    ~CMainOverlays() override;

    // Each window is made at its first call (the skin and the saved places are those of
    // the start-up); a window that cannot be made is left out.
    void BringWarnOverlayToFront() override;
    void ShowRadarOverlay() override;
    // The warning overlay's refresher is joined and both windows are destroyed.
    void Close() override;

    COverlayDlg* WarnOverlay() const { return m_warn.get(); }
    CRadarOverlayDlg* RadarOverlay() const { return m_radar.get(); }

private:
    int IsCovered() override;
    platform::WindowId GetMainWindow() override;

    CMainDlg& m_main;
    std::unique_ptr<COverlayDlg> m_warn;
    std::unique_ptr<CRadarOverlayDlg> m_radar;
};

class CMainNaviLauncher final : public INaviLauncher {
public:
    explicit CMainNaviLauncher(CMainDlg& main);

    // With the main screen's launch style; the entry launched becomes its current one.
    void LaunchNavi(CMainDlg& main, int index) override;
    platform::String LocateFile(platform::StringView name) override;

    CNaviLauncher& Launcher() { return m_launcher; }

private:
    CNaviLauncher m_launcher;
};
