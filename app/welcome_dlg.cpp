/*
 * Paints its own small window and runs on a one-second timer. WindowProc sends each tick to
 * OnCountdown, which renews the text and asks for a repaint, and Paint draws that text beside a
 * hand-drawn button. A countdown that has run out and a pointer release on the button both end in
 * OnOK.
 */
#include "app/welcome_dlg.h"

#include "platform/gfx/gfx_font.h"
#include "platform/window/window_dc.h"

namespace {

constexpr int kLeft = 250, kTop = 150, kWidth = 300, kHeight = 150;
const platform::Rect kOkButton{110, 100, 190, 135};  // "确定", in the window

}  // namespace

CWelcomeDlg::CWelcomeDlg() { m_params = {u"Dialog", u"VKR", {kLeft, kTop, kLeft + kWidth, kTop + kHeight}, 0, false}; }

CWelcomeDlg::~CWelcomeDlg() = default;

bool CWelcomeDlg::OnInitDialog() {
    platform::SetTimer(m_hWnd, kCountdownTimer, kCountdownPeriodMs);
    return true;
}

void CWelcomeDlg::OnCountdown() {
    // The text is made before the count drops, so the first tick shows 6, the sixth shows 1 and
    // the seventh closes the window.
    if (m_nSeconds == 0) {
        OnOK();
        return;
    }
    m_strCountdown = platform::Format(u"%d秒后自动确定", m_nSeconds);
    --m_nSeconds;
    // The check lets the countdown be stepped without a window.
    if (m_hWnd) platform::InvalidateRect(m_hWnd, nullptr, true);
}

void CWelcomeDlg::Paint() {
    platform::PaintDc dc(m_hWnd);
    dc.FillSolidRect(0, 0, kWidth, kHeight, 0xF0F0F0);
    platform::Font font;
    platform::LogFont description;
    description.height = 18;
    description.faceName = u"宋体";
    font.CreateFontIndirect(description);
    platform::Font* old = dc.SelectObject(&font);
    dc.SetBkMode(platform::kTransparent);
    platform::Rect countdown{10, 100, 105, 135};
    dc.DrawText(m_strCountdown, countdown, platform::kDtSingleLine | platform::kDtVCenter);
    dc.FillSolidRect(kOkButton, 0xD0D0D0);
    platform::Rect ok = kOkButton;
    dc.DrawText(u"确定", ok, platform::kDtSingleLine | platform::kDtVCenter | platform::kDtCenter);
    // Puts the old font back before the local one is destroyed, which happens ahead of dc.
    dc.SelectObject(old);
}

intptr_t CWelcomeDlg::WindowProc(platform::WindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
    case platform::kMsgTimer:
        if (wParam == kCountdownTimer) {
            OnCountdown();
            return 0;
        }
        break;
    case platform::kMsgPaint:
        Paint();
        return 0;
    case platform::kMsgLButtonUp:
        // A release outside the button is swallowed as well.
        if (platform::PointInRect(kOkButton, platform::PointParamX(lParam), platform::PointParamY(lParam))) OnOK();
        return 0;
    default:
        break;
    }
    return platform::Dialog::WindowProc(window, message, wParam, lParam);
}
