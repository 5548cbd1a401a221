// The start-up logo: a topmost full-screen window with an animated logo, drawn by a thread
// of its own so that it keeps moving while the user-interface thread loads the layout and
// waits for the settings; it stays at least 2000 ms.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/base/clock.h"
#include "platform/base/sync.h"
#include "skin/skin_dialog.h"

class CSplashDlg : public CSkinDialog {
public:
    explicit CSplashDlg(platform::IClock& clock = platform::ProcessClock());
    ~CSplashDlg() override;

    // Shows the window and starts the animation.
    void StartAnimation();
    // Waits until the splash has been on the screen 2000 ms, lets the animation finish one
    // pass over the logo, joins the thread and destroys the window.
    void StopAnimation();
    static int AnimationThread(CSplashDlg* splash);

    bool OnInitDialog() override;
    int PaintTo(platform::Dc& dc) override;

    static constexpr uint32_t kMinimumShowMs = 2000;
    static constexpr uint32_t kFrameMs = 50;
    // How long past the 2000 ms a splash the display has not shown yet is waited for.
    static constexpr uint32_t kShowWaitMs = 3000;

    std::atomic<int> m_bStopAnimation{0};
    platform::Thread m_hAnimThread;
    uint32_t m_dwStartTick = 0;
    CSkinSprite m_spriteLogo;
    CSkinLabel m_lblUnused;  // never laid out or drawn
    std::atomic<int> m_nFramesShown{0};  // frames the thread advanced (tests)

private:
    platform::IClock& m_clock;
};
