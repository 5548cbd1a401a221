// The running main screen: its timers, the messages of the system and of other programs,
// pen input (buttons, the mute and lyrics areas, swipes), keys, volume steps, the two
// point-capture entries and the ways the screen ends.
#include <cmath>

#include "app/appcore/app_core.h"
#include "app/main_dlg.h"
#include "app/main_rules.h"
#include "core/files.h"
#include "core/message_sink.h"
#include "core/relaxed.h"
#include "media/lyric_panel.h"
#include "platform/base/process.h"
#include "skin/skin_dialog_layout.h"
#include "skin/skin_folder.h"
#include "warning/user_point.h"

namespace {

// Turns timers, messages and pen or key input into actions on the engines and the skin.
// PreTranslateMessage sees this window's queued messages first, scales pen positions and settles
// swipes, toggles and track keys. What is left goes to the buttons, whose clicks end in
// OnButtonClick, or on to WindowProc. Every sub-screen run here stands between SetSubScreenOpen(1)
// and SetSubScreenOpen(0), the state IsCovered consults, and Create must succeed before Run.
// Several timers work once and stop themselves, and the version timer starts the radar watch.
constexpr const char16_t* kLowMemory = u"内存不够，请关闭其它其它程序再试！";
constexpr const char16_t* kPointDbUnreadable = u"无法读取警示点数据库，只能对自定义警示点预警，请重新安装数据库文件！";

// Copies at most capacity - 1 characters and fills the rest with zeros, so the target is always
// terminated and keeps no old text. With capacity 4, "abcdef" becomes "abc" and a zero. The
// capacity must be at least 1, because the subtraction is unsigned.
void CopyText(char16_t* target, size_t capacity, platform::StringView text) {
    const size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
    for (size_t i = 0; i < n; ++i) target[i] = text[i];
    for (size_t i = n; i < capacity; ++i) target[i] = 0;
}

}  // namespace

std::atomic<int> g_bShutdownRequested{0};

// A message that another program has to send to this screen must be in this list. WM_GPS_FIX and
// WM_MAIN_TICK, for instance, are not opened here.
void AcceptMainScreenMessagesFromOtherPrograms() {
    for (uint32_t m : {platform::kMsgClose, WM_MAIN_ACTIVATE, WM_MAIN_HIDE, WM_MAIN_REDRAW, WM_MAIN_FAVORITE,
                       WM_MAIN_TRACK, WM_MAIN_SUSPEND, WM_MAIN_RESUME})
        platform::AcceptFromOtherPrograms(m);
}

uint32_t MainShutdownMessage() {
    // Registered once, on the first call. The number is known at run time only, so WindowProc
    // compares it in its default branch instead of having a case for it.
    static const uint32_t message = platform::RegisterWindowMessage(u"VKR_MAIN_SHUTDOWN");
    return message;
}

// ---- Timers -------------------------------------------------------------------------------

int CMainDlg::OnTimerEvent(unsigned id) {
    switch (id) {
    case kTimerSupervise: OnTimerSupervise(); break;
    case kTimerFirstFix: OnTimerFirstFix(); break;
    case kTimerRadarWatch: OnTimerRadarWatch(); break;
    case kTimerPlaylist:
        // Stopped first because this is a one-time job: the playlist is restored once, and then
        // the window hides itself or the task bar is put away.
        platform::KillTimer(m_hWnd, kTimerPlaylist);
        m_core.RestorePlaylist();
        if (m_bAutoHide) platform::ShowWindow(m_hWnd, platform::kShowHide);
        else if (m_bFullScreenMode) HideTaskBar();
        break;
    case kTimerVersion: OnTimerVersion(); break;
    case kTimerGpsRetry: OnTimerGpsRetry(); break;
    case kTimerSwipe:
        platform::KillTimer(m_hWnd, kTimerSwipe);
        // All four are hidden, not just the latest: a second swipe within the 600 ticks leaves the
        // first one's picture on the screen too.
        for (CSkinSprite* s : {&m_spriteSwipeRight, &m_spriteSwipeLeft, &m_spriteSwipeUp, &m_spriteSwipeDown})
            s->m_bVisible = 0;
        Redraw();
        break;
    case kTimerStartUp: RunStartUpSequence(); break;
    case kTimerLyrics:
        // The panel is drawn with the main screen's frames; its own timer draws nothing.
        break;
    case kTimerDayNight: AutoSelectSkin(); break;
    default: break;
    }
    return 1;
}

void CMainDlg::OnTimerSupervise() {
    // Covers the case that nothing else has caused a frame: DrawAll stamps m_dwLastDrawTick, and a
    // visible window with a stamp 5000 or more ticks old is redrawn.
    if (!IsCovered() && platform::TickElapsed(m_clock.Tick(), m_dwLastDrawTick) >= 5000) Redraw();
    if (m_bFullScreenMode) HideTaskBar();
    platform::PostMessage(m_hWnd, WM_MAIN_TICK, 0, 0);
}

void CMainDlg::OnTimerFirstFix() {
    // Until the status reaches 3 the timer is left running and simply tries again. After that it
    // is stopped, so the prompt, the radar's clock and the navigation start happen once.
    if (LoadRelaxed(m_core.m_gpsInfo.wFixStatus) < 3) return;
    platform::KillTimer(m_hWnd, kTimerFirstFix);
    // "The system is working" is not said while the database cannot be read.
    if (m_core.m_pointDb.IsOpen()) m_core.QueuePrompt(212, 0);
    WriteRadarClockFrames();
    // The setting is one higher than the program's index: 1 starts program 0 and 2 starts program
    // 1. With other values nothing is started.
    if (m_nAutoLoadNavi == 1 && m_screens.navi) m_screens.navi->LaunchNavi(*this, 0);
    if (m_nAutoLoadNavi == 2 && m_screens.navi) m_screens.navi->LaunchNavi(*this, 1);
}

void CMainDlg::WriteRadarClockFrames() {
    m_core.m_radar.SendDateFrame();
    // Keeps the date frame and the time frame apart by a short pause instead of sending them back
    // to back.
    m_clock.Sleep(10);
    m_core.m_radar.SendTimeFrame();
}

// Counts consecutive checks in which the radar is wanted but not online. One check with the radar
// online, or with the mode off, starts the count again.
void CMainDlg::OnTimerRadarWatch() {
    const GPS_INFO& g = m_core.m_gpsInfo;
    if (LoadRelaxed(g.wRadarOnline) != 0 || LoadRelaxed(g.settings.wRadarMode) == 0) {
        m_nRadarSilence = 0;
        return;
    }
    // The timer is set to 5000 in OnTimerVersion, so 60 checks in a row come to 300000 ticks, five
    // minutes in milliseconds, before anything is done.
    if (++m_nRadarSilence < 60) return;
    // Both the spoken report and the reopening of the radar depend on this setting. The count
    // restarts either way, so a radar that stays silent is dealt with again after another 60
    // checks.
    if (m_bReportRadarError) {
        m_core.QueuePrompt(169, 0);
        m_core.m_radar.Close();
        m_core.m_radar.Start();
    }
    m_nRadarSilence = 0;
}

void CMainDlg::OnTimerVersion() {
    m_lblVersion.SetText(u"版本:" + m_core.m_strVersion);
    // Must precede the message boxes below: their loops go on delivering timer messages, and this
    // handler would be entered again.
    platform::KillTimer(m_hWnd, kTimerVersion);
    const int range = m_core.m_oilLog.CalcOilRemainDistance();
    // The cast folds two tests into one. A negative distance becomes a huge unsigned number, -1
    // for instance 4294967295, so the hint appears just for 0 to 40 km.
    if (static_cast<unsigned>(range) <= 40u) {
        SetSubScreenOpen(1);
        ShowMessage(platform::Format(u"按以往平均油耗计算还可行驶%d公里，请注意加油！", range), MB_TYPE_TIMED, 2000);
        SetSubScreenOpen(0);
    }
    // The radar watch begins here and not earlier, so its silence count does not include the time
    // before this timer fired.
    platform::SetTimer(m_hWnd, kTimerRadarWatch, 5000);
    m_core.m_gpsManager.Checkpoint();
    // Without the database no camera is ever warned of, and nothing else would say so: the
    // driver is told once, over the main screen, as of a port that does not open.
    if (!m_core.m_pointDb.IsOpen()) {
        SetSubScreenOpen(1);
        ShowMessage(kPointDbUnreadable, MB_TYPE_OK, 1200);
        SetSubScreenOpen(0);
    }
}

void CMainDlg::OnTimerGpsRetry() {
    platform::KillTimer(m_hWnd, kTimerGpsRetry);
    CGpsManager& gps = m_core.m_gpsManager;
    // Any fix so far shows that the port delivers, and it is left as it is. Otherwise the port is
    // closed before it is opened again.
    if (gps.GetFixCount() != 0) return;
    // In poll mode this time; a failure the start-up's box told of is not told again.
    gps.Close();
    gps.OpenGps(1);
}

// ---- Messages -----------------------------------------------------------------------------

intptr_t CMainDlg::WindowProc(platform::WindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (window == m_hWnd) {
        switch (message) {
        case WM_MAIN_ACTIVATE:
            // The labels are refreshed without a redraw, so that the screen has current values
            // when it comes to the front.
            DrawInfo(0);
            ComeToFront();
            return 1;
        case WM_MAIN_HIDE:
            platform::ShowWindow(m_hWnd, platform::kShowHide);
            return 1;
        case WM_MAIN_REDRAW:
            // Blinds for wParam 1, a plain redraw for anything else. Unlike the cases that return,
            // this one also passes the message on to the base class.
            if (wParam == 1) BlindsTransition();
            else Redraw();
            break;
        case WM_MAIN_FAVORITE:
            // The order matters: the first call loads and decodes a picture, the second draws it
            // into the dc and releases it. If loading fails, the second does nothing but clear the
            // stored size.
            ShowRandomFavorite();
            DrawFavorite();
            return 0;
        case WM_MAIN_TRACK:
            OnTrackMessage(lParam);
            return 1;
        case platform::kMsgDestroy:
            // The overlays and the watchers' window go with this window.
            m_pNaviWatch->mainWindow = 0;
            if (m_screens.overlays) m_screens.overlays->Close();
            break;
        case platform::kMsgClose:
            // The virtual ports are removed while the screen still exists; OnOK then ends it.
            m_core.m_gpsManager.RemoveVirtualPorts();
            CSkinDialog::OnOK();
            return 1;
        case platform::kMsgKeyDown:
            // Keys were handled before dispatch; Enter and Escape do not end this screen.
            return platform::DefWindowProc(window, message, wParam, lParam);
        default:
            if (message == MainShutdownMessage()) {
                // The system shuts down: end as the exit button does, whatever runs.
                m_core.m_gpsManager.Checkpoint();
                m_core.SaveSettings();
                m_core.m_gpsManager.RemoveVirtualPorts();
                CSkinDialog::OnOK();
                // A message box or sub-screen open meanwhile ends too: the quit message ends
                // every modal loop of this thread.
                platform::PostQuitMessage(0);
                return 1;
            }
            break;
        }
    }
    return CSkinDialog::WindowProc(window, message, wParam, lParam);
}

void CMainDlg::ComeToFront() {
    const platform::WindowId modal = platform::ActiveModalWindow();
    // This window may itself be reported as the modal one, which means that nothing lies over it.
    if (modal == 0 || modal == m_hWnd) {
        platform::ShowWindow(m_hWnd, platform::kShow);
        platform::SetForegroundWindow(m_hWnd);
        return;
    }
    // A box or sub-screen runs modally over this screen and alone takes input: it comes to
    // the front, with this screen shown under it. Before its start-up sequence this screen
    // is still being set up (a box of the set-up is open) and is shown when that is done.
    if (m_bStarted) platform::ShowWindow(m_hWnd, platform::kShowNa);
    platform::SetForegroundWindow(modal);
}

void CMainDlg::OnTrackMessage(intptr_t lParam) {
    if (lParam == 1) {
        // A new track started. An open panel takes the new song's lyrics, so that it never
        // shows the last song's lines timed against this one.
        m_btnPlay.m_bVisible = 0;
        m_btnStop.m_bVisible = 1;
        if (m_pLyricPanel) LoadLyrics();
        Redraw();
        return;
    }
    // Messages other than 1 ask for lyrics. With no lyrics layout there is nowhere to show them,
    // so no panel is made.
    if (g_nLyricsLayout == 0) return;
    if (!m_pLyricPanel) {
        // Both the factory and its result may be empty. The panel is made at the first need and
        // kept for later songs.
        if (m_screens.makeLyricPanel) m_pLyricPanel = m_screens.makeLyricPanel();
        if (!m_pLyricPanel) return;
    }
    LoadLyrics();
}

void CMainDlg::LoadLyrics() {
    // Nothing open, or a file without an extension: no lyrics file to look for.
    const platform::String path = LyricsPathOf(m_core.m_musicPlayer.GetFileName());
    if (path.empty()) return;
    // The panel must exist when this method is called, and both calls in OnTrackMessage see to
    // that. It may be gone afterwards, because a load that returns 0 discards it, so users test
    // the pointer each time.
    if (m_pLyricPanel->Load(*this, path, m_spriteLyricsOn) == 0) m_pLyricPanel.reset();
}

// Returning true consumes the message, so it is never dispatched. Messages for other windows, or
// before this window exists, go straight to the base class.
bool CMainDlg::PreTranslateMessage(platform::Message& m) {
    if (m.window != m_hWnd || m_hWnd == 0) return platform::Dialog::PreTranslateMessage(m);
    const bool pen = m.message >= platform::kMsgMouseFirst && m.message <= platform::kMsgMouseLast;
    int x = 0, y = 0;
    if (pen) {
        // The scaled position is written back into the message, so whoever handles it after this
        // method works in the same coordinates as the skin.
        m.lParam = ScaleMouseLParam(m.lParam, GetUIScale());
        x = platform::PointParamX(m.lParam);
        y = platform::PointParamY(m.lParam);
        // With the lock on, pen messages are swallowed above speed 20, releases and moves
        // included. Keys are not affected.
        if (m_bAutoLock && LoadRelaxed(m_core.m_gpsInfo.wSpeed) > 20) return true;
        if (m.message == platform::kMsgMouseMove && m_pLyricPanel && m_pLyricPanel->IsDragging())
            m_pLyricPanel->DragTo(x, y);
    }
    const uint32_t now = m_clock.Tick();
    switch (m.message) {
    case platform::kMsgKeyDown:
        // Keys stamp the press time too. The library button reads the same stamp to tell a short
        // press from a long one.
        m_dwPressTick = now;
        switch (m.wParam) {
        case platform::kVkLeft: VolumeDown(); break;
        case platform::kVkRight: VolumeUp(); break;
        case platform::kVkPrior:
        case platform::kVkUp:
            m_core.QueueText(u"上一首", 0);
            m_core.PrevTrack();
            break;
        case platform::kVkNext:
        case platform::kVkDown:
            m_core.QueueText(u"下一首", 0);
            m_core.NextTrack();
            break;
        default: break;
        }
        break;
    case WM_GPS_FIX:
        DrawInfo(1);
        return true;
    case platform::kMsgLButtonDown: {
        // A press on a loaded panel with lyrics switched on starts a drag and goes no further, so
        // buttons beneath the panel do not react to it.
        if (m_pLyricPanel && m_pLyricPanel->Contains(x, y) && m_pLyricPanel->IsLoaded() && m_core.m_bLyricsOn) {
            m_pLyricPanel->BeginDrag(x, y);
            return true;
        }
        // Start point and time are kept for the release, where HandleSwipe compares the two
        // positions.
        m_ptPress = {x, y};
        m_dwPressTick = now;
        if (m_nSlideOffset != 0) return true;
        const RECT& mute = m_spriteMute.GetRect();
        if (x >= mute.left && x < mute.right && y >= mute.top && y < mute.bottom) {
            GPS_INFO& g = m_core.m_gpsInfo;
            // Any non-zero value counts as muted and turns to 0. The right and bottom edges tested
            // above do not belong to the area, as is usual for a RECT.
            const uint16_t muted = LoadRelaxed(g.settings.wMute) == 0 ? 1 : 0;
            StoreRelaxed(g.settings.wMute, muted);
            m_spriteMute.SetFrame(muted);
            platform::InvalidateRect(m_hWnd, nullptr, true);
            return true;
        }
        const RECT& area = m_rcLyricsArea;
        if (g_nLyricsLayout != 0 && x >= area.left && x < area.right && y >= area.top && y < area.bottom) {
            m_core.m_bLyricsOn = m_core.m_bLyricsOn ? 0 : 1;
            m_spriteLyricsOn.m_bVisible = m_core.m_bLyricsOn;
            platform::InvalidateRect(m_hWnd, nullptr, true);
            // The switch works without a panel as well: the flag and the picture change, and the
            // panel follows when there is one.
            if (m_pLyricPanel) {
                if (m_core.m_bLyricsOn) {
                    m_pLyricPanel->Show();
                    platform::SetTimer(m_hWnd, kTimerLyrics, static_cast<uint32_t>(m_nLyricsPeriod));
                } else {
                    m_pLyricPanel->Hide();
                    platform::KillTimer(m_hWnd, kTimerLyrics);
                }
            }
            return true;
        }
        // Marks a press that was offered to the buttons; OnButtonClick clears it. The loop stops
        // at the first button that accepts the position, so overlapping buttons do not both go
        // down.
        m_bPressPending = 1;
        for (size_t i = 0; i < m_arrButtons.size(); ++i)
            if (m_arrButtons[i]->OnPress(x, y)) break;
        return true;
    }
    case platform::kMsgLButtonUp:
        if (m_pLyricPanel && m_pLyricPanel->IsDragging()) {
            m_pLyricPanel->EndDrag();
            return true;
        }
        if (m_nSlideOffset != 0 || m_bPressPending == 0) return true;
        // Swipes are tried before buttons, and a recognised one is not treated as a click as well.
        // A release 2000 or more ticks after the press is never a swipe, whatever the distance.
        if (platform::TickElapsed(now, m_dwPressTick) < 2000 && HandleSwipe(x, y)) return true;
        // A click handler may run a modal screen here: index and bounds on every pass.
        for (size_t i = 0; i < m_arrButtons.size(); ++i) m_arrButtons[i]->OnRelease(x, y);
        return true;
    case WM_MAIN_SUSPEND:
        m_bSuspended = 1;
        platform::ShowWindow(m_hWnd, platform::kShowHide);
        break;
    case WM_MAIN_RESUME:
        if (m_bSuspended) {
            platform::ShowWindow(m_hWnd, platform::kShow);
            platform::SetForegroundWindow(m_hWnd);
            m_clock.Sleep(500);
            // Cleared last: while it is set, IsCovered returns 0 without testing the windows, and
            // the shown window first gets 500 ticks to come up.
            m_bSuspended = 0;
        }
        break;
    case WM_SKIN_CHILD_CLOSED:
        platform::InvalidateRect(m_hWnd, nullptr, true);
        break;
    default: break;
    }
    return platform::Dialog::PreTranslateMessage(m);
}

// Returns false when the movement is no swipe, which lets the release go on to the buttons.
// Otherwise the picture is shown before the volume or track changes, so the driver sees the answer
// first.
bool CMainDlg::HandleSwipe(int x, int y) {
    const POINT release{x, y};
    const Swipe swipe = ClassifySwipe(m_ptPress, release, m_nBackgroundWidth, m_nBackgroundHeight);
    CSkinSprite* sprite = nullptr;
    switch (swipe) {
    case Swipe::Right: sprite = &m_spriteSwipeRight; break;
    case Swipe::Left: sprite = &m_spriteSwipeLeft; break;
    case Swipe::Down: sprite = &m_spriteSwipeDown; break;
    case Swipe::Up: sprite = &m_spriteSwipeUp; break;
    case Swipe::None: return false;
    }
    const RECT& r = sprite->GetRect();
    const POINT at = SwipeSpritePlace(swipe, m_ptPress, release, r.right - r.left, r.bottom - r.top);
    sprite->Place(at.x, at.y, this);
    sprite->m_bVisible = 1;
    Redraw();
    // OnTimerEvent hides the picture again when this runs out and stops the timer.
    platform::SetTimer(m_hWnd, kTimerSwipe, 600);
    switch (swipe) {
    case Swipe::Right: VolumeUp(); break;
    case Swipe::Left: VolumeDown(); break;
    case Swipe::Down:
        m_core.QueueText(u"下一首", 0);
        m_core.NextTrack();
        break;
    case Swipe::Up:
        m_core.QueueText(u"上一首", 0);
        m_core.PrevTrack();
        break;
    case Swipe::None: break;
    }
    return true;
}

// ---- Volume -------------------------------------------------------------------------------

namespace {

// Works out the system volume and the music's own factor together, since one step may change
// either. Settings are saved last, after both new values are stored in the core. The result is
// always 1.
int StepMainVolume(CAppCore& core, bool up) {
    const VolumeStepResult step = StepVolume(core.GetVolume(), core.m_dMusicVolume, up);
    core.m_dMusicVolume = step.musicFactor;
    core.SetVolume(step.word);
    core.QueueText(step.text, 0);
    core.m_nVolume = step.word;
    core.SaveSettings();
    return 1;
}

}  // namespace

int CMainDlg::VolumeUp() { return StepMainVolume(m_core, true); }

int CMainDlg::VolumeDown() { return StepMainVolume(m_core, false); }

// ---- Buttons ------------------------------------------------------------------------------

void CMainDlg::ShowLowMemory() { ShowMessage(kLowMemory, MB_TYPE_TIMED, 1200); }

// For screens that m_screens owns and reuses; the pointer is borrowed. With a null screen nothing
// is shown, yet the trips are still saved if asked for. A failed Create leads to the low-memory
// box instead of Run.
void CMainDlg::OpenKeptScreen(IMainSubScreen* screen, bool saveTrips) {
    SetSubScreenOpen(1);
    if (screen) {
        if (!screen->Create(*this)) ShowLowMemory();
        else screen->Run();
    }
    SetSubScreenOpen(0);
    if (saveTrips) m_core.SaveDriveInfo();
}

void CMainDlg::OnButtonClick(unsigned id) {
    m_bPressPending = 0;
    switch (id) {
    case kBtnSettings:
        OpenKeptScreen(m_screens.settings.get(), false);
        m_bSettingsChanged = 1;
        // The button is emptied before it is added again under the same id, so its place and both
        // pictures are looked up anew after the settings screen.
        m_btnSettings.Reset();
        AddButton(m_btnSettings, kBtnSettings, u"主_设置_位置", u"主_设置_正常", u"主_设置_按下");
        break;
    case kBtnNewPoint: NewCoordinate(); break;
    case kBtnRevisePoint: ReviseCoordinate(); break;
    case kBtnSleep:
        if (m_screens.navi) {
            const platform::String path = m_screens.navi->LocateFile(u"sleep.exe");
            if (!path.empty()) RunProgram(path, 0);
        }
        break;
    case kBtnNavi1:
        if (m_screens.navi) m_screens.navi->LaunchNavi(*this, 0);
        break;
    case kBtnNavi2:
        if (m_screens.navi) m_screens.navi->LaunchNavi(*this, 1);
        break;
    case kBtnLibrary:
        // Just a short press opens the library. Measured from the last press stamp, 1500 ticks
        // still count and 1501 do not.
        if (platform::TickElapsed(m_clock.Tick(), m_dwPressTick) <= 1500) {
            SetSubScreenOpen(1);
            m_core.ShowMusicLibrary();
            SetSubScreenOpen(0);
        }
        break;
    case kBtnExit: ExitButton(); break;
    case kBtnCamera:
        platform::ShowWindow(m_hWnd, platform::kShowHide);
        // This window's handle travels in lParam, which gives the receiving program the means to
        // address this screen later.
        if (const platform::WindowId cam = platform::FindWindow(nullptr, u"DaveVid"))
            platform::PostMessage(cam, platform::kMsgCommand, 0, static_cast<intptr_t>(m_hWnd));
        break;
    case kBtnTripRecord: OpenKeptScreen(m_screens.tripRecords.get(), true); break;
    case kBtnNext:
        m_core.NextTrack();
        // With the flag cleared, DrawAlert again blanks title and time once playback is inactive.
        m_bUserStopped = 0;
        break;
    case kBtnPrev:
        m_core.PrevTrack();
        m_bUserStopped = 0;
        break;
    case kBtnPlay:
        SetSubScreenOpen(1);
        m_core.ResumeMusic();
        SetSubScreenOpen(0);
        if (m_pLyricPanel) m_pLyricPanel->Show();
        m_bUserStopped = 0;
        break;
    case kBtnStop:
        // The buttons are swapped and drawn before the music is stopped, so the press is answered
        // at once. OnTrackMessage swaps them back when a track starts.
        m_btnPlay.m_bVisible = 1;
        m_btnStop.m_bVisible = 0;
        Redraw();
        if (m_pLyricPanel) m_pLyricPanel->Hide();
        m_core.StopMusic();
        m_bUserStopped = 1;
        break;
    case kBtnOilStat: {
        SetSubScreenOpen(1);
        // Unlike the kept screens this one is made for each use and destroyed at the end of the
        // case. Without a factory nothing happens; a factory that yields nothing, or a failed
        // Create, brings up the low-memory box.
        std::unique_ptr<IMainSubScreen> screen = m_screens.makeOilStat ? m_screens.makeOilStat() : nullptr;
        if (m_screens.makeOilStat && (!screen || !screen->Create(*this))) ShowLowMemory();
        else if (screen) screen->Run();
        SetSubScreenOpen(0);
        break;
    }
    default: break;
    }
}

// Refuses to end while a navigation program runs, with a message, and before start-up is done,
// silently. Checkpoint and settings are written before OnOK ends the screen.
void CMainDlg::ExitButton() {
    if (m_pNaviWatch->IsRunning()) {
        SetSubScreenOpen(1);
        ShowMessage(u"请先退出正在运行的导航地图，再退出VKR！", MB_TYPE_TIMED, 1200);
        SetSubScreenOpen(0);
        return;
    }
    if (!m_bStartupDone) return;
    m_core.m_gpsManager.Checkpoint();
    m_core.SaveSettings();
    CSkinDialog::OnOK();
}

// ---- Point capture ------------------------------------------------------------------------

void CMainDlg::NewCoordinate() {
    const GPS_INFO& g = m_core.m_gpsInfo;
    if (LoadRelaxed(g.wFixStatus) < 3) return;
    // A course of 0 at a speed below 6 is taken as no heading at all. At 6 or more the same 0
    // passes as a real course, due north.
    if (LoadRelaxed(g.wCourse) == 0 && LoadRelaxed(g.wSpeed) < 6) return;
    IPointCaptureScreen* screen = m_screens.pointCapture.get();
    if (!screen) return;
    if (!screen->Create(*this)) {
        ShowLowMemory();
        return;
    }
    screen->SetMode(1);
    USER_POINT& p = screen->Point();
    CopyText(p.szCaptureTime, kCaptureTimeChars,
             NewPointTime(LoadRelaxed(g.wYear) + 2000, LoadRelaxed(g.wMonth), LoadRelaxed(g.wDay), LoadRelaxed(g.wHour),
                          LoadRelaxed(g.wMinute), LoadRelaxed(g.wSecond)));
    // The screen opens with the kind, type and limit of the previous capture, so that similar
    // points need fewer entries. They are filled in after Create and before Run.
    p.wCategory = m_wLastCategory;
    p.wType = m_wLastType;
    p.wLimit = m_wLastLimit;
    p.wHeading = LoadRelaxed(g.wCourse);
    p.nLongitude = LoadRelaxed(g.nLongitude);
    p.nLatitude = LoadRelaxed(g.nLatitude);
    SetSubScreenOpen(1);
    screen->Run();
    SetSubScreenOpen(0);
    // Read back after Run, however the screen was left, as the starting values for the next
    // capture.
    m_wLastCategory = screen->Point().wCategory;
    m_wLastType = screen->Point().wType;
    m_wLastLimit = screen->Point().wLimit;
}

// Opens the capture screen in mode 0, filled from the point being warned of. A user's own
// announced point comes before a database record, and with neither the screen is created but not
// run.
void CMainDlg::ReviseCoordinate() {
    IPointCaptureScreen* screen = m_screens.pointCapture.get();
    if (!screen) return;
    if (!screen->Create(*this)) {
        ShowLowMemory();
        return;
    }
    const GPS_INFO& g = m_core.m_gpsInfo;
    screen->SetMode(0);
    SetSubScreenOpen(1);
    USER_POINT& p = screen->Point();
    CopyText(p.szCaptureTime, kCaptureTimeChars,
             RevisePointTime(LoadRelaxed(g.wYear) + 2000, LoadRelaxed(g.wMonth), LoadRelaxed(g.wDay),
                             LoadRelaxed(g.wHour), LoadRelaxed(g.wMinute), LoadRelaxed(g.wSecond)));
    CPointTracker& tracker = m_core.m_pointDb.GetTracker();
    if (tracker.IsPointAnnounced() == 1) {
        USER_POINT current{};
        tracker.GetCurrentPoint(current);
        p.nLongitude = current.nLongitude;
        p.nLatitude = current.nLatitude;
        p.wHeading = current.wHeading;
        p.wCategory = current.wCategory;
        p.wType = current.wType;
        p.wLimit = current.wLimit;
        screen->Run();
    } else if (m_core.m_pointDb.IsWarningActive()) {
        DB_RECORD record{};
        m_core.m_pointDb.GetCurrentRecord(record);
        p.wCategory = record.byKind;
        // The record keeps half the heading, so that it fits into a byte: 135 stands for 270
        // degrees.
        p.wHeading = static_cast<uint16_t>(record.byHeading * 2);
        // The record's offsets are taken off again before the position is handed over: 1000 with
        // an offset of 30 gives 970.
        p.nLongitude = record.nLongitude - record.nLonOffset;
        p.nLatitude = record.nLatitude - record.nLatOffset;
        // The limit is asked of the database and not taken from the record, unlike the other
        // values here.
        p.wLimit = m_core.m_pointDb.GetWarningSpeedLimit();
        p.wType = record.byType;
        screen->Run();
    }
    SetSubScreenOpen(0);
}
