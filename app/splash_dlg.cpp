#include "app/splash_dlg.h"

#include <algorithm>

#include "core/fatal_exit.h"
#include "core/geometry.h"
#include "skin/skin_items.h"

CSplashDlg::CSplashDlg(platform::IClock& clock) : m_clock(clock) { m_strBackgroundFile = u"启动_背景"; }

CSplashDlg::~CSplashDlg() {
    // A splash dropped without StopAnimation: the thread never outlives the window.
    m_bStopAnimation = 1;
    if (m_hAnimThread.IsStarted()) m_hAnimThread.Join();
}

void CSplashDlg::StartAnimation() {
    if (!Create(0)) return;
    platform::SetForegroundWindow(m_hWnd);
    m_bStopAnimation = 0;
    m_dwStartTick = m_clock.Tick();
    m_hAnimThread.Start([this] { return AnimationThread(this); });
}

int CSplashDlg::AnimationThread(CSplashDlg* s) {
    const int n = s->m_spriteLogo.GetFrameCount();
    for (int i = 0;; ++i) {
        if (s->m_bStopAnimation && i >= n) break;
        {
            std::lock_guard<std::recursive_mutex> lock(s->DrawLock());
            s->m_spriteLogo.NextFrame();
            s->Redraw();
        }
        ++s->m_nFramesShown;
        if (!s->m_bStopAnimation) s->m_clock.Sleep(kFrameMs);
    }
    return 1;
}

void CSplashDlg::StopAnimation() {
    // The two seconds count from the first frame the display has put on the screen, which
    // comes a little after the window was made visible (the X server maps it, the display
    // thread presents it): the driver sees the whole of them. A display that never shows it
    // is waited for no longer than kShowWaitMs past the start.
    for (;;) {
        const uint32_t sinceStart = platform::TickElapsed(m_clock.Tick(), m_dwStartTick);
        uint32_t sinceShown = 0;
        const bool shown = m_hWnd && platform::WindowShownFor(m_hWnd, sinceShown);
        if ((shown && sinceShown >= kMinimumShowMs) || sinceStart >= kMinimumShowMs + kShowWaitMs) break;
        const uint32_t left = shown ? kMinimumShowMs - sinceShown : kFrameMs;
        m_clock.Sleep(std::min<uint32_t>(left, 300));
    }
    m_bStopAnimation = 1;
    if (m_hAnimThread.IsStarted()) m_hAnimThread.Join();
    if (m_hWnd) {
        const platform::WindowId w = m_hWnd;
        platform::DestroyWindow(w);
        m_hWnd = 0;
    }
}

bool CSplashDlg::OnInitDialog() {
    platform::Dialog::OnInitDialog();
    platform::SetWindowPos(m_hWnd, platform::kInsertTopmost, 0, 0, 0, 0,
                           platform::kSwpNoSize | platform::kSwpNoMove | platform::kSwpShowWindow);
    const platform::String value = GetSkinItem(m_strBackgroundFile);
    if (value.empty()) {
        FatalExit(u"配置项不存在：" + m_strBackgroundFile, 1);
        return true;
    }
    m_imgBackground.LoadFromSkin(value);
    m_nBackgroundWidth = m_imgBackground.GetWidth();
    m_nBackgroundHeight = m_imgBackground.GetHeight();
    platform::MoveWindow(m_hWnd, 0, 0, GetScreenWidth(), GetScreenHeight(), false);
    {
        std::lock_guard<std::recursive_mutex> lock(DrawLock());
        if (m_bmpCompose.Create(m_nBackgroundWidth, m_nBackgroundHeight))
            m_pOldCompose = m_dcCompose.SelectObject(&m_bmpCompose);
        if (m_bmpBackground.Create(m_nBackgroundWidth, m_nBackgroundHeight))
            m_pOldBackground = m_dcBackground.SelectObject(&m_bmpBackground);
        m_dcBackground.PatBlt(0, 0, m_nBackgroundWidth, m_nBackgroundHeight, platform::kBlackness);
        m_imgBackground.Draw(m_dcBackground, 0, 0);
        m_imgBackground.Release();
    }
    AddSprite(m_spriteLogo, u"启动_LOGO_位置");
    const int n = GetSkinInt(u"启动_LOGO_个数");
    for (int i = 1; i <= n; ++i) m_spriteLogo.AddFrame(platform::Format(u"启动_LOGO_%d", i));
    return true;
}

int CSplashDlg::PaintTo(platform::Dc& dc) {
    if (!m_dcCompose.HasTarget()) return 1;
    CSkinDialog::DrawAll(m_dcCompose);
    platform::Rect client;
    platform::GetClientRect(m_hWnd, client);
    dc.StretchBlt(0, 0, client.Width(), client.Height(), m_dcCompose, 0, 0, m_nBackgroundWidth, m_nBackgroundHeight);
    // The frame is on the window already: the base copies nothing more.
    return 1;
}
