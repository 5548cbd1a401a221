// The earlier set-up's welcome notice: it counts down from 6 seconds and closes itself
// with OK. Nothing in the program opens it.
#pragma once

#include "platform/base/text.h"
#include "platform/window/dialog.h"

class CWelcomeDlg : public platform::Dialog {
public:
    static constexpr uintptr_t kCountdownTimer = 1;
    static constexpr uint32_t kCountdownPeriodMs = 1000;

    CWelcomeDlg();
    ~CWelcomeDlg() override;

    bool OnInitDialog() override;
    intptr_t WindowProc(platform::WindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    // One second of the countdown.
    void OnCountdown();

    platform::String m_strCountdown = u"6秒后自动确定";
    int32_t m_nSeconds = 6;

private:
    void Paint();
};
