// What the main screen opens and owns besides its own elements: the sub-screens it runs
// modally, the two overlay windows, the navigation launcher and the lyrics panel. Each is
// reached through a small interface; a part left empty (null) makes its button or step do
// nothing visible. MakeMainSubScreens (main_screens.cpp) fills in the real ones.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/navi_launch.h"
#include "platform/gfx/gfx.h"
#include "platform/window/window.h"
#include "platform/base/text.h"

class CMainDlg;
class CSkinSprite;
struct USER_POINT;

// A sub-screen the main screen keeps and runs modally over itself.
class IMainSubScreen {
public:
    virtual ~IMainSubScreen() = default;
    // Builds the screen (the main screen as parent) unless it exists; false when it cannot
    // be made (the main screen then tells the user that memory is short).
    virtual bool Create(CMainDlg& main) = 0;
    // Runs it modally; its result.
    virtual intptr_t Run() = 0;
};

// The point-capture screen: a new point (mode 1) or a revised one (mode 0).
class IPointCaptureScreen : public IMainSubScreen {
public:
    virtual void SetMode(int mode) = 0;
    // The screen's point: filled in before Run, read back after it.
    virtual USER_POINT& Point() = 0;
};

// The warning and radar overlays, whose windows are made once at start-up.
class IMainOverlays {
public:
    virtual ~IMainOverlays() = default;
    // The warning overlay comes to the front, then the radar overlay is shown (start-up).
    virtual void BringWarnOverlayToFront() = 0;
    virtual void ShowRadarOverlay() = 0;
    // The main screen is going away: stop refreshing and destroy the windows.
    virtual void Close() = 0;
};

// CNaviWatch, the block of the navigation programs the main screen watches, comes with the
// launcher (app/navi_launch.h).

// Starting navigation programs and finding programs in the program folder.
class INaviLauncher {
public:
    virtual ~INaviLauncher() = default;
    virtual void LaunchNavi(CMainDlg& main, int index) = 0;
    // The full path of a program found by name (empty when not found).
    virtual platform::String LocateFile(platform::StringView name) = 0;
};

// The lyrics panel drawn over the main screen.
class ILyricPanel {
public:
    virtual ~ILyricPanel() = default;
    // Loads the lyrics file for the main screen with its lyrics indicator; 0 on failure.
    virtual int Load(CMainDlg& main, platform::StringView path, CSkinSprite& indicator) = 0;
    virtual bool Contains(int x, int y) const = 0;  // design coordinates
    virtual bool IsLoaded() const = 0;
    virtual bool IsDragging() const = 0;
    virtual void BeginDrag(int x, int y) = 0;
    virtual void DragTo(int x, int y) = 0;
    virtual void EndDrag() = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    // Into the main screen's composed frame.
    virtual void Paint(platform::Dc& dc) = 0;
    virtual void Draw(platform::Dc& dc) = 0;
    // The periodic redraw (timer 20) onto the window's client DC.
    virtual void BufferedRedraw(platform::Dc& clientDc) = 0;
};

struct MainSubScreens {
    std::unique_ptr<IMainSubScreen> settings;          // system settings
    std::unique_ptr<IMainSubScreen> tripRecords;       // trip records
    std::unique_ptr<IPointCaptureScreen> pointCapture;  // point capture
    std::function<std::unique_ptr<IMainSubScreen>()> makeOilStat;  // fuel statistics, one per use
    std::unique_ptr<IMainOverlays> overlays;
    std::unique_ptr<INaviLauncher> navi;
    std::function<std::unique_ptr<ILyricPanel>()> makeLyricPanel;
};

// Fills in the parts that exist (called by the main screen's constructor).
void MakeMainSubScreens(CMainDlg& main, MainSubScreens& screens);
