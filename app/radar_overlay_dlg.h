// The radar overlay: a small always-on-top window that shows a radar-detector alert (a
// signal-level picture and a flashing band name) above the navigation program while the
// main screen is out of sight, draggable, its place saved with the settings.
#pragma once

#include "app/overlay_common.h"
#include "skin/skin_dialog.h"

class CAppCore;

// The level sprite's frame for a signal level, and the band's name.
int RadarLevelFrame(int level);
const char16_t* RadarOverlayBandText(int band);

class CRadarOverlayDlg : public CSkinDialog {
public:
    CRadarOverlayDlg(CAppCore& core, IOverlayHost& host);
    ~CRadarOverlayDlg() override;

    // Creates the window with no parent and sets it topmost, zero-sized, shown.
    void Show();

    bool OnInitDialog() override;
    bool PreTranslateMessage(platform::Message& message) override;
    void DrawAll(platform::Dc& dc) override { CSkinDialog::DrawAll(dc); }
    // Timer 1 (600 ms) runs the refresh; every id returns 1.
    int OnTimerEvent(unsigned id) override;

    int IsMainHidden() const { return m_main.m_bMainHidden; }
    platform::WindowId RememberedForeground() const { return m_main.m_hWndForeground; }
    const RECT& GetShownRect() const { return m_rcWindow; }
    const CSkinSprite& LevelSprite() const { return m_spriteLevel; }
    const CSkinLabel& BandLabel() const { return m_labelBand; }
    // Ticks spent in the shown state, over the program's life (paces the band's flashing).
    static uint32_t ShownTicks();

private:
    void Refresh();
    void Drag(int x0, int y0);

    CAppCore& m_core;
    IOverlayHost& m_host;
    OverlayMainState m_main;
    CSkinSprite m_spriteLevel;
    CSkinLabel m_labelBand;
    RECT m_rcWindow{0, 0, 0, 0};
};
