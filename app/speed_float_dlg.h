// The speed float window: a hidden skinned window that tells the outside overlay window
// ("Quintar_Overlay") the current speed every 500 ms, or asks it to hide. Made only when
// the settings key always_show_overlay holds a non-zero number. Nothing in the program
// makes one today.
#pragma once

#include "app/overlay_common.h"
#include "skin/skin_dialog.h"

class CAppCore;

// Messages to the outside overlay window.
constexpr uint32_t UM_OVERLAY_SPEED = 3034;  // wParam: speed in km/h
constexpr uint32_t UM_OVERLAY_HIDE = 3035;

class CSpeedFloatDlg : public CSkinDialog {
public:
    CSpeedFloatDlg(CAppCore& core, IOverlayHost& host);
    ~CSpeedFloatDlg() override;

    // Reads always_show_overlay; when it is a non-zero number, creates the window hidden
    // with the given parent. True when a window was made.
    bool Create(platform::WindowId parent);

    bool OnInitDialog() override;
    bool PreTranslateMessage(platform::Message& message) override;
    void DrawAll(platform::Dc& dc) override { CSkinDialog::DrawAll(dc); }
    int OnTimerEvent(unsigned id) override;

    int m_nAlwaysShow = 0;
    POINT m_ptPos{66, 44};

private:
    // Moves the window by the pointer's travel from m_ptLast, kept on the screen.
    void MoveBy(POINT screen);

    CAppCore& m_core;
    IOverlayHost& m_host;
    CSkinSprite m_sprites[3];
    int m_bDragging = 0;
    POINT m_ptLast{0, 0};
};
