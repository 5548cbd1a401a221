// The warning overlay: a small always-on-top window that shows the current warning (a
// speed-limit or warning-kind picture and the distance) above the navigation program while
// the main screen is out of sight, draggable, its place saved with the settings.
#pragma once

#include <atomic>
#include <thread>

#include "app/overlay_common.h"
#include "platform/base/sync.h"
#include "skin/skin_dialog.h"

class CAppCore;
struct GPS_INFO;

// What the overlay shows for a point warning of type t with limit L (and the section code
// for type 131): the limit sprite's frame, or the type sprite's frame.
struct OverlayPicture {
    bool limit;  // true: m_spriteLimit visible; false: m_spriteType visible
    int frame;
};
OverlayPicture ChooseOverlayPicture(unsigned type, unsigned limit, unsigned sectionCode);

class COverlayDlg : public CSkinDialog {
public:
    COverlayDlg(CAppCore& core, IOverlayHost& host);
    ~COverlayDlg() override;

    // Creates the window with no parent and sets it topmost, zero-sized, shown.
    void BringToFront();
    // Timer id 1 runs the refresh; 0 only when the live GPS record cannot be had.
    int Refresh(unsigned id);

    bool OnInitDialog() override;
    bool PreTranslateMessage(platform::Message& message) override;
    void DrawAll(platform::Dc& dc) override { CSkinDialog::DrawAll(dc); }
    int OnTimerEvent(unsigned id) override { return Refresh(id); }
    intptr_t WindowProc(platform::WindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;

    platform::WindowId RememberedForeground() const { return m_main.m_hWndForeground; }
    int IsMainHidden() const { return m_main.m_bMainHidden; }
    const RECT& GetShownRect() const { return m_rcWindow; }
    const CSkinSprite& LimitSprite() const { return m_spriteLimit; }
    const CSkinSprite& TypeSprite() const { return m_spriteType; }
    const CSkinLabel& DistanceLabel() const { return m_labelDistance; }

private:
    bool IsToBeShown(const GPS_INFO& g);
    void Drag(int x0, int y0);
    void StopRefresher();

    CAppCore& m_core;
    IOverlayHost& m_host;
    OverlayMainState m_main;
    CSkinSprite m_spriteLimit;
    CSkinSprite m_spriteType;
    CSkinLabel m_labelDistance;
    RECT m_rcWindow{0, 0, 0, 0};

    // Posts UM_OVERLAY_REFRESH every 300 ms while the window lives; stopped and joined
    // before the window goes and before the object is freed.
    std::thread m_refresher;
    platform::Event m_stopRefresher{true, false};
};
