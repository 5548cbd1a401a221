// The main screen: the program's one full-screen window, titled "Quintar_MainWnd". It
// shows speed, course, satellites, time, the warning in force, radar state, trip figures
// and the music bar from the live GPS record; it runs the start-up sequence (splash, skin
// layout, settings thread, overlays, timers), answers the system's messages, buttons,
// keys and swipes, and opens the sub-screens.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/main_screens.h"
#include "core/win_types.h"
#include "platform/base/sync.h"
#include "platform/base/text.h"
#include "platform/image/image.h"
#include "screens/screen_common.h"
#include "skin/mem_dc.h"
#include "skin/skin_dialog.h"

class CAppCore;
class CSplashDlg;

// Messages of the main screen (posted; numbers of the system).
constexpr uint32_t WM_MAIN_TICK = 1023;
constexpr uint32_t WM_GPS_FIX = 2026;
constexpr uint32_t WM_MAIN_ACTIVATE = 3034;
constexpr uint32_t WM_MAIN_HIDE = 3035;
constexpr uint32_t WM_MAIN_REDRAW = 3036;
constexpr uint32_t WM_MAIN_FAVORITE = 3037;
constexpr uint32_t WM_MAIN_TRACK = 3038;
constexpr uint32_t WM_MAIN_SUSPEND = 22274;
constexpr uint32_t WM_MAIN_RESUME = 22275;

// The main screen's messages other programs send (a second copy, the navigation helpers,
// outside tools): the only numbers besides registered ones that come in through the display.
void AcceptMainScreenMessagesFromOtherPrograms();

// kMainWindowTitle comes with the data screens' shared pieces (screens/screen_common.h).

// Timers of the main screen.
enum MainTimer : unsigned {
    kTimerSupervise = 1,  // 1000 ms: stale redraw, task bar, tick message
    kTimerFirstFix = 2,   // 600 ms until a valid fix
    kTimerRadarWatch = 3, // 5000 ms: radar module supervision
    kTimerPlaylist = 4,   // 3000 ms once
    kTimerVersion = 5,    // 1000 ms once
    kTimerGpsRetry = 8,   // 8000 ms once
    kTimerSwipe = 9,      // 600 ms once per swipe
    kTimerStartUp = 11,   // 100 ms once
    kTimerLyrics = 20,    // m_nLyricsPeriod
    kTimerDayNight = 21,  // never started
};

// Button ids of the main screen.
enum MainButton : unsigned {
    kBtnSettings = 2,
    kBtnNewPoint = 4,
    kBtnRevisePoint = 5,
    kBtnSleep = 6,
    kBtnNavi1 = 7,
    kBtnNavi2 = 8,
    kBtnLibrary = 9,
    kBtnExit = 10,
    kBtnCamera = 11,
    kBtnTripRecord = 12,
    kBtnNext = 13,
    kBtnPrev = 14,
    kBtnPlay = 15,
    kBtnStop = 16,
    kBtnOilStat = 17,
};

// The lyrics feature's switch set by the layout: 0 off, 1 the skin has a lyrics tap area,
// 2 it has the fuel item (either non-zero value enables the lyrics panel).
extern std::atomic<int> g_nLyricsLayout;

// The system asks the program to end (SIGTERM, SIGINT): this message, posted to the main
// window, ends it as the exit button does. A request that comes before the window exists
// is kept in the flag and honoured when start-up has finished.
uint32_t MainShutdownMessage();
extern std::atomic<int> g_bShutdownRequested;

class CMainDlg : public CSkinDialog {
public:
    // `clock`: the screen's time (its timers' clock when null).
    explicit CMainDlg(CAppCore& core, platform::IClock* clock = nullptr);
    ~CMainDlg() override;

    // ---- Framework ----
    bool PreTranslateMessage(platform::Message& message) override;
    intptr_t WindowProc(platform::WindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    bool OnInitDialog() override;
    void OnButtonClick(unsigned id) override;
    void FreeSkin() override;
    void DrawAll(platform::Dc& dc) override;
    int OnTimerEvent(unsigned id) override;

    // ---- Set-up and start-up ----
    void LoadLayout(int reload);
    void StartUp();
    static int LoadSettingsThreadProc(CMainDlg* dlg);
    void LoadSettingsThread();
    void HideTaskBar();
    void ShowTaskBar();
    void AutoSelectSkin();
    bool ReloadSkin(platform::StringView folder);

    // ---- Input ----
    int VolumeUp();
    int VolumeDown();
    void NewCoordinate();
    void ReviseCoordinate();

    // ---- Drawing ----
    void DrawAlert(platform::Dc& dc);
    void DrawInfo(int redraw);
    void ShowSpeed(int speed);
    int IsCovered();
    void BlindsTransition();
    void ShowRandomFavorite();
    int DrawFavorite();
    RECT GetFavoriteRect() const;
    RECT GetSlideRect();

    CAppCore& Core() { return m_core; }
    MainSubScreens& SubScreens() { return m_screens; }
    const std::shared_ptr<CNaviWatch>& NaviWatch() const { return m_pNaviWatch; }
    // The sub-screen guard: set while a modal sub-screen or message of this screen runs.
    void SetSubScreenOpen(int open) { m_bSubScreenOpen = open; }

    // ---- State (the names of the system's design) ----
    std::shared_ptr<CNaviWatch> m_pNaviWatch;  // the two watched navigation processes
    int m_nCurNavi = 0;
    CSplashDlg* m_pSplash = nullptr;
    int m_nAutoLoadNavi = 0;
    int m_nLoadNaviStyle = 1;
    std::atomic<int> m_bStarted{0};
    std::atomic<int> m_bSubScreenOpen{0};
    std::atomic<int> m_bSuspended{0};
    int m_bAutoHide = 0;
    int m_bFullScreenMode = 0;
    int m_bCursorHidden = 0;  // the pointer hidden over the program's windows (full-screen mode)
    int m_bAutoShowImage = 0;
    std::unique_ptr<CMemDC> m_pFavoriteDC;
    uint16_t m_wLastCategory = 1;
    uint16_t m_wLastType = 1;
    uint16_t m_wLastLimit = 20;
    int m_bReportRadarError = 0;
    uint32_t m_dwLastDrawTick = 0;
    RECT m_rcWindow{};
    int m_bPressPending = 0;
    POINT m_ptPress{0, 0};
    uint32_t m_dwPressTick = 0;
    std::unique_ptr<platform::Image> m_imgFavorite;  // the favourite picture being prepared
    std::vector<platform::String> m_arrFavorites;
    POINT m_sizeFavorite{0, 0};  // width and height of the prepared picture
    int m_nSlideOffset = 0;
    int m_nSlideSide = 0;
    int m_bAutoLock = 0;
    int m_bAlertEnabled = 1;
    std::atomic<int> m_bStartupDone{0};
    platform::Event m_evSettingsLoaded{false, false};
    CSkinLabel m_lblLatitude, m_lblLongitude, m_lblAltitude, m_lblVersion, m_lblTime, m_lblDate, m_lblWeekday;
    CSkinSprite m_spriteType, m_spriteLimit, m_spriteRadar;
    CSkinLabel m_lblRadar, m_lblDistance, m_lblSatellites;
    CSkinSprite m_spriteNoSignal, m_spriteLocating, m_spriteFixed;
    CSkinSprite m_spriteDirection;
    int m_nDirectionFrames = 0;
    CSkinSprite m_spriteHundreds, m_spriteTens, m_spriteUnits;
    POINT m_ptDigitAnchor[4]{};
    CSkinLabel m_lblMaxSpeed, m_lblAvgSpeed, m_lblDistanceDriven, m_lblDrivingTime;
    CSkinButton m_btnNewPoint, m_btnRevisePoint, m_btnTripRecord, m_btnFourth, m_btnExit, m_btnNavi1, m_btnNavi2,
        m_btnSettings;
    CSkinSprite m_spriteMute;
    CSkinButton m_btnFurther;
    CSkinSprite m_spriteLyricsOn;
    RECT m_rcLyricsArea{0, 0, 0, 0};
    CSkinLabel m_lblTrackTitle, m_lblTrackTime;
    CSkinButton m_btnNext, m_btnPrev, m_btnPlay, m_btnStop, m_btnLibrary;
    int m_bUserStopped = 0;
    CSkinSprite m_spriteSwipeUp, m_spriteSwipeDown;
    std::unique_ptr<ILyricPanel> m_pLyricPanel;
    int m_nLyricsPeriod = 300;
    CSkinSprite m_spriteSwipeRight, m_spriteSwipeLeft;
    int m_bSettingsChanged = 0;

    // Process-wide in the system's design, kept per screen here (one screen per run).
    int m_nRadarSilence = 0;        // timer 3's count of silent periods
    int m_bMoved = 0;               // a speed above 6 km/h was seen
    bool m_bRadarNormalTickSet = false;
    uint32_t m_dwRadarNormalTick = 0;

private:
    void RunStartUpSequence();
    void ApplySettings(platform::StringView text);
    void OnTimerSupervise();
    void OnTimerFirstFix();
    void OnTimerRadarWatch();
    void OnTimerVersion();
    void OnTimerGpsRetry();
    void WriteRadarClockFrames();
    bool HandleSwipe(int x, int y);
    // Shown and in front, as a second start of the program asks; the box or sub-screen
    // running modally over it, when one is, in front of it.
    void ComeToFront();
    void OnTrackMessage(intptr_t lParam);
    void LoadLyrics();  // into the panel, which exists
    void ExitButton();
    void OpenKeptScreen(IMainSubScreen* screen, bool saveTrips);
    void ShowLowMemory();
    void SlideIn(CSkinSprite& sprite, int frame);
    void ShowAlertPicture(CSkinSprite& sprite, int frame);
    void StartSibling();

    CAppCore& m_core;
    platform::IClock& m_clock;
    MainSubScreens m_screens;
    platform::Thread m_settingsThread;
    // Task-bar windows that HideTaskBar hid; only these are shown again.
    std::vector<platform::WindowId> m_hiddenTaskBars;
};
