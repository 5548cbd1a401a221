// The main screen's construction, set-up, start-up sequence, settings thread, layout and
// end.
#include "app/main_dlg.h"

#include "app/appcore/app_core.h"
#include "app/main_rules.h"
#include "app/splash_dlg.h"
#include "core/files.h"
#include "core/geometry.h"
#include "core/message_sink.h"
#include "core/relaxed.h"
#include "core/settings_text.h"
#include "core/warning_types.h"
#include "platform/base/fs.h"
#include "platform/base/process.h"
#include "skin/skin_folder.h"
#include "skin/skin_items.h"

// Brings the main window up, dresses it from the skin and takes it down again. OnInitDialog opens
// the GPS input and sets a short timer; RunStartUpSequence stops that timer, builds the layout
// under the splash and calls StartUp. StartUp waits on an event until LoadSettingsThread has
// copied the settings into this screen and the core, and then starts the working timers.
// LoadLayout serves both the first build and ReloadSkin, with which AutoSelectSkin swaps the day
// and night folders. The task-bar methods share a list of hidden windows, which the destructor's
// ShowTaskBar also relies on.
std::atomic<int> g_nLyricsLayout{0};

CMainDlg::CMainDlg(CAppCore& core, platform::IClock* clock)
    : CSkinDialog(0), m_core(core), m_clock(clock ? *clock : platform::TimerClock()) {
    // This is the key of a skin item, not a file name: ReloadSkin looks it up in whichever skin
    // folder is current.
    m_strBackgroundFile = u"主_背景_大众版";
    // The whole screen from the start, as its dialog template makes it: the window other
    // programs find while it is still being set up has the size it will be shown at.
    m_params.rect = {0, 0, GetScreenWidth(), GetScreenHeight()};
    m_pNaviWatch = std::make_shared<CNaviWatch>();
    m_dwLastDrawTick = m_dwPressTick = m_clock.Tick();
    // Null when memory is short; RunStartUpSequence tests for that and start-up goes on without a
    // splash.
    m_pSplash = new (std::nothrow) CSplashDlg(m_clock);
    // The sub-screens are made here, but Create is called on them in OnInitDialog, when this
    // screen has its window.
    MakeMainSubScreens(*this, m_screens);
}

CMainDlg::~CMainDlg() {
    // Watchers of navigation programs keep their block; they no longer find this screen.
    m_pNaviWatch->mainWindow = 0;
    if (m_screens.overlays) m_screens.overlays->Close();
    // The sub-screens were made with this screen as their argument, so they are dropped while it
    // is still whole, before its members are destroyed.
    m_screens.settings.reset();
    m_screens.tripRecords.reset();
    m_screens.pointCapture.reset();
    m_pFavoriteDC.reset();
    // The shell's task bar comes back whenever this screen kept it hidden (with automatic
    // hiding too, since the supervision timer hid it either way).
    if (m_bFullScreenMode) ShowTaskBar();
    // Tests the record of the hiding itself, not the full-screen setting, which ApplySettings may
    // have changed since OnInitDialog.
    if (m_bCursorHidden) platform::ShowCursor(true);
    m_imgFavorite.reset();
    m_pLyricPanel.reset();
    // Does nothing after a full start-up, which has already deleted the splash and cleared the
    // pointer; it matters when the screen ends before that.
    delete m_pSplash;
    m_pSplash = nullptr;
    if (m_settingsThread.IsStarted()) m_settingsThread.Join();
}

void CMainDlg::FreeSkin() { CSkinDialog::FreeSkin(); }

bool CMainDlg::OnInitDialog() {
    // A touch screen needs no pointer: in full-screen mode it is hidden over the program's
    // windows from the start (the settings thread reads the same key later).
    MainSettings settings;
    // Only the full-screen key is used from this local copy; the members get their values from
    // ApplySettings.
    ReadMainSettings(LoadSettingsText(0), settings);
    if (settings.bFullScreenMode) {
        platform::ShowCursor(false);
        m_bCursorHidden = 1;
    }
    AcceptMainScreenMessagesFromOtherPrograms();
    // A second start of the program finds this copy by its title, so the title is set before the
    // ports are opened.
    platform::SetWindowText(m_hWnd, kMainWindowTitle);
    CGpsManager& gps = m_core.m_gpsManager;
    // The receiver is opened this early because the choice of skin in StartUp takes the hour from
    // its line.
    gps.PrepareStart();
    gps.SetupVirtualPorts();
    // A port that opens in neither mode is told of once for each way it fails (the manager
    // keeps the box it showed) and then tried on silently by its line watch; the screen
    // shows no signal meanwhile.
    if (gps.OpenGps(0) == 0) gps.OpenGps(1);

    CSkinDialog::OnInitDialog();
    // Without a window after the base set-up, nothing that needs its handle is begun: no timer, no
    // watch block, no sub-screen windows.
    if (!platform::IsWindow(m_hWnd)) return true;
    // Start-up is left to a timer so that this method can return first; the long wait in StartUp
    // then happens with the window already made.
    platform::SetTimer(m_hWnd, kTimerStartUp, 100);
    m_pNaviWatch->mainWindow = m_hWnd;

    platform::Rect r;
    platform::GetWindowRect(m_hWnd, r);
    m_rcWindow = {r.left, r.top, r.right, r.bottom};
    platform::SetForegroundWindow(m_hWnd);

    if (m_screens.settings) m_screens.settings->Create(*this);
    if (m_screens.tripRecords) m_screens.tripRecords->Create(*this);
    if (m_screens.pointCapture) m_screens.pointCapture->Create(*this);
    return true;
}

void CMainDlg::RunStartUpSequence() {
    platform::KillTimer(m_hWnd, kTimerStartUp);
    // exchange returns the old value, so a timer message that was already queued when the timer
    // was killed finds 1 and does not start everything twice.
    if (m_bStarted.exchange(1)) return;
    platform::SetForegroundWindow(m_hWnd);
    if (m_pSplash) m_pSplash->StartAnimation();

    const int voiceStyle = ReadVoiceStyle(LoadSettingsText(0));
    // Set before the first prompt is queued; a negative style leaves the play mode as it is.
    // ApplySettings does not handle this setting.
    if (voiceStyle >= 0) m_core.m_voicePack.SetPlayMode(static_cast<uint32_t>(voiceStyle));
    m_core.QueuePrompt(211, 0);
    LoadLayout(0);
    StartUp();

    if (m_pSplash) {
        m_pSplash->StopAnimation();
        delete m_pSplash;
        m_pSplash = nullptr;
    }
    // The splash covered the screen: show the first frame now rather than at the next
    // supervision redraw.
    platform::InvalidateRect(m_hWnd, nullptr, false);
    // Posted rather than acted on here, so this method has returned before the screen ends.
    if (g_bShutdownRequested) platform::PostMessage(m_hWnd, MainShutdownMessage(), 0, 0);
}

void CMainDlg::StartUp() {
    // When no thread can be made the settings are read here; the user-interface thread
    // waits for them anyway, and the running screen needs what follows.
    if (!m_settingsThread.Start([this] { return LoadSettingsThreadProc(this); })) LoadSettingsThread();
    // The day or night skin folder is chosen once a run, here under the splash while the
    // settings are read: the receiver's hour comes from its line, which the GPS input
    // already holds (a wait of at most a few seconds for the next GGA).
    GetSkinPath();
    // LoadSettingsThread sets this event as its last step; when it ran on this thread above, the
    // event is already set and the wait ends at once. ApplySettings may change the overlay
    // positions in the core, so the overlays follow the wait.
    m_evSettingsLoaded.Wait();
    platform::SetWindowText(m_hWnd, kMainWindowTitle);

    if (m_screens.overlays) {
        m_screens.overlays->BringWarnOverlayToFront();
        m_screens.overlays->ShowRadarOverlay();
    }
    // The timers start after the wait, so their handlers find the settings complete.
    platform::SetTimer(m_hWnd, kTimerSupervise, 1000);
    platform::SetTimer(m_hWnd, kTimerFirstFix, 600);
    platform::SetTimer(m_hWnd, kTimerPlaylist, 3000);
    platform::SetTimer(m_hWnd, kTimerVersion, 1000);
    platform::SetTimer(m_hWnd, kTimerGpsRetry, 8000);
    platform::SetTimer(m_hWnd, kTimerLyrics, static_cast<uint32_t>(m_nLyricsPeriod));
    StartSibling();
    m_bStartupDone = 1;
    // A short wait, as the thread has nothing left to do after setting the event. Skipped when no
    // thread could be made.
    if (m_settingsThread.IsStarted()) m_settingsThread.Join();
}

void CMainDlg::StartSibling() {
    const platform::String path = GetAppPath() + u"Zovadod1.exe";
    // The second program is optional: without its file, start-up goes on silently.
    if (!FileExists(path)) return;
    // The skin folder is the program's one argument, as it stands.
    const int64_t pid = platform::StartProcess(platform::fs::ToHost(path), {platform::Utf16ToUtf8(GetSkinPath())});
    // A negative id means the start failed, which is ignored. Nothing here waits for the started
    // process to end.
    if (pid >= 0) platform::DetachProcess(pid);
}

// The 1 is just the thread's return value; StartUp learns that the settings are ready from the
// event.
int CMainDlg::LoadSettingsThreadProc(CMainDlg* dlg) {
    dlg->LoadSettingsThread();
    return 1;
}

// Runs on the settings thread, or on the user-interface thread when none could be made. In the
// first case that other thread is busy in StartUp and handles no messages, so a step added here
// must not wait for it.
void CMainDlg::LoadSettingsThread() {
    m_core.m_radar.Start();
    m_core.m_pointDb.OpenInstalled();
    ApplySettings(LoadSettingsText(0));
    // Must stay last and be reached on every path: StartUp goes on as soon as it is set, and waits
    // for it otherwise.
    m_evSettingsLoaded.Set();
}

void CMainDlg::ApplySettings(platform::StringView text) {
    MainSettings s;
    // The fields filled in here carry the present values, so a key the text lacks can leave them
    // as they are. Fields not filled in, such as bAutoHide and nAutoLoadNavi, start from the
    // defaults of MainSettings.
    s.bAutoLock = m_bAutoLock;
    s.bReportRadarError = m_bReportRadarError;
    s.nMaxSpeedAlarm = m_core.m_nMaxSpeedAlarm;
    s.bFullScreenMode = m_bFullScreenMode;
    s.nSpeedCompensation = m_core.m_nSpeedCompensation;
    s.nLoadNaviStyle = m_nLoadNaviStyle;
    s.bAutoShowImage = m_bAutoShowImage;
    ReadMainSettings(text, s);

    m_bAutoLock = s.bAutoLock;
    // The volume kept in the core is applied first, its low 16 bits only: 0x12348000 gives 0x8000.
    // A volume in the settings then replaces it; a negative one means none was given, while 0 is a
    // valid volume.
    if (m_core.m_nVolume != 0) m_core.SetChannelVolume(0, m_core.m_nVolume & 0xFFFF);
    if (s.nSoundVolume >= 0) m_core.SetChannelVolume(0, SoundVolumeWord(s.nSoundVolume));
    m_bReportRadarError = s.bReportRadarError;
    m_bAutoHide = s.bAutoHide;
    m_core.m_nMaxSpeedAlarm = s.nMaxSpeedAlarm;
    if (s.bSaveLog >= 0) m_core.m_gpsManager.SetSaveLog(s.bSaveLog);
    m_bFullScreenMode = s.bFullScreenMode;
    m_core.m_nSpeedCompensation = s.nSpeedCompensation;
    m_nAutoLoadNavi = s.nAutoLoadNavi;
    m_nLoadNaviStyle = s.nLoadNaviStyle;
    // One stored position serves both overlays; without it each keeps its own.
    if (s.bOverlayPos) m_core.m_ptWarnOverlay = m_core.m_ptRadarOverlay = s.ptOverlay;
    m_bAutoShowImage = s.bAutoShowImage;
}

namespace {

// All these labels share one font item. A format of 0 means that the label keeps the one it has,
// as the satellite count does.
void AddColouredLabel(CSkinDialog& dlg, CSkinLabel& label, const char16_t* rect, const char16_t* colour,
                      unsigned format = 0) {
    dlg.AddLabel(label, 0, rect, u"主_版本_文字字体");
    label.m_crText = GetSkinColor2(colour);
    if (format) label.m_nFormat = format;
}

}  // namespace

// Adds the elements to the lists of the base class, so before a second call those lists must be
// emptied, as ReloadSkin does, or elements would be listed twice.
void CMainDlg::LoadLayout(int reload) {
    // The fuel item wins when the skin has both, giving 2. The result is worked out locally and
    // stored once, so another thread never reads a value in between.
    int flag = 0;
    if (!GetSkinItem(u"主_歌词_点击区域").empty()) flag = 1;
    if (!GetSkinItem(u"主_油耗_位置").empty()) flag = 2;
    g_nLyricsLayout = flag;
    // The lyrics tap area is the skin's own rectangle for it.
    if (!GetSkinItem(u"主_歌词_点击区域").empty()) GetSkinRect(m_rcLyricsArea, u"主_歌词_点击区域");

    SetDrawOrder(1);
    AddLabel(m_lblVersion, 0, u"主_版本_文字区域", u"主_版本_文字字体");
    m_lblVersion.m_crText = GetSkinColor2(u"主_版本_文字颜色");
    AddColouredLabel(*this, m_lblLatitude, u"主_纬度_区域", u"主_经纬海拔_文字颜色", 0x124);
    AddColouredLabel(*this, m_lblLongitude, u"主_经度_区域", u"主_经纬海拔_文字颜色", 0x124);
    AddColouredLabel(*this, m_lblAltitude, u"主_海拔_区域", u"主_经纬海拔_文字颜色", 0x124);
    AddColouredLabel(*this, m_lblMaxSpeed, u"主_行车记录_最大速度", u"主_行车记录_文字颜色", 0x124);
    AddColouredLabel(*this, m_lblAvgSpeed, u"主_行车记录_平均车速", u"主_行车记录_文字颜色", 0x124);
    AddColouredLabel(*this, m_lblDistanceDriven, u"主_行车记录_行驶里程", u"主_行车记录_文字颜色", 0x124);
    AddColouredLabel(*this, m_lblDrivingTime, u"主_行车记录_行驶时间", u"主_行车记录_文字颜色", 0x124);
    AddLabel(m_lblTime, 0, u"主_时间_区域", u"主_时间_字体");
    m_lblTime.m_crText = GetSkinColor2(u"主_时间_颜色");
    AddLabel(m_lblDate, 0, u"主_日期_区域", u"主_日期_字体");
    m_lblDate.m_crText = GetSkinColor2(u"主_日期_颜色");
    AddLabel(m_lblWeekday, 0, u"主_星期_区域", u"主_星期_字体");
    m_lblWeekday.m_crText = GetSkinColor2(u"主_星期_颜色");
    AddColouredLabel(*this, m_lblSatellites, u"主_卫星颗数_区域", u"主_卫星颗数_颜色");

    AddSprite(m_spriteNoSignal, u"主_卫星_位置");
    m_spriteNoSignal.AddFrame(u"主_卫星_无信号");
    AddSprite(m_spriteFixed, u"主_卫星_位置");
    m_spriteFixed.AddFrame(u"主_卫星_已定位");
    AddSprite(m_spriteLocating, u"主_卫星_位置");
    for (int i = 0; i < 4; ++i) m_spriteLocating.AddFrame(platform::Format(u"主_卫星_定位中_%d", i));
    AddSprite(m_spriteLimit, u"主_图标_位置");
    for (int i = 0; i <= 10; ++i) m_spriteLimit.AddFrame(platform::Format(u"主_限速_%d", i));
    AddSprite(m_spriteType, u"主_图标_位置");
    // The default picture takes frame 0, so a row of the table is found one frame later: row 2,
    // counted from 0, is frame 3. Reordering the table moves the frames with it.
    m_spriteType.AddFrame(u"主_固定_默认");
    for (const WARNING_TYPE_NAME& row : kWarningTypeNames)
        m_spriteType.AddFrame(platform::String(u"主_") + row.pszName);
    AddSprite(m_spriteDirection, u"主_方向_位置");
    for (int i = 0; i < 72; ++i) m_spriteDirection.AddFrame(platform::Format(u"主_方向_%d", i));
    AddSprite(m_spriteRadar, u"主_雷达_位置");
    for (int i = 0; i < 3; ++i) m_spriteRadar.AddFrame(platform::Format(u"主_雷达_%d", i));
    AddColouredLabel(*this, m_lblRadar, u"主_固定_雷达_文字区域", u"主_固定_雷达_文字颜色");
    AddLabel(m_lblDistance, 0, u"主_固定_距离_文字区域", u"主_版本_文字字体");
    // Takes the colour the radar label was just given, so it has to come after that label.
    m_lblDistance.m_crText = m_lblRadar.m_crText;
    CSkinSprite* digits[3] = {&m_spriteHundreds, &m_spriteTens, &m_spriteUnits};
    const char16_t* digitHomes[3] = {u"主_当前车速_百位", u"主_当前车速_十位", u"主_当前车速_个位"};
    for (int d = 0; d < 3; ++d) {
        AddSprite(*digits[d], digitHomes[d]);
        // Frames are added in the order of the digits, so frame 7 shows a 7 in all three places.
        for (int i = 0; i < 10; ++i) digits[d]->AddFrame(platform::Format(u"主_当前车速_%d", i));
    }

    AddButton(m_btnNewPoint, kBtnNewPoint, u"主_新建坐标_位置", u"主_新建坐标_正常", u"主_新建坐标_按下");
    AddButton(m_btnRevisePoint, kBtnRevisePoint, u"主_修订坐标_位置", u"主_修订坐标_正常", u"主_修订坐标_按下");
    AddButton(m_btnTripRecord, kBtnTripRecord, u"主_行车记录_位置", u"主_行车记录_正常", u"主_行车记录_按下");
    AddButton(m_btnSettings, kBtnSettings, u"主_设置_位置", u"主_设置_正常", u"主_设置_按下");
    AddButton(m_btnNavi1, kBtnNavi1, u"主_导航1_位置", u"主_导航1_正常", u"主_导航1_按下");
    AddButton(m_btnNavi2, kBtnNavi2, u"主_导航2_位置", u"主_导航2_正常", u"主_导航2_按下");
    AddButton(m_btnExit, kBtnExit, u"主_关闭_位置", u"主_关闭_正常", u"主_关闭_按下");
    AddSprite(m_spriteMute, u"主_静音_位置");
    m_spriteMute.AddFrame(u"主_静音_正常");
    m_spriteMute.AddFrame(u"主_静音_按下");
    AddColouredLabel(*this, m_lblTrackTitle, u"音乐_播放曲目_区域", u"音乐_播放曲目_文字颜色", 0x34);
    m_lblTrackTitle.m_nStyle = LABEL_STYLE_MARQUEE;
    AddColouredLabel(*this, m_lblTrackTime, u"音乐_播放时间_区域", u"音乐_播放时间_文字颜色");
    AddButton(m_btnNext, kBtnNext, u"音乐_下一曲_位置", u"音乐_下一曲_正常", u"音乐_下一曲_按下");
    AddButton(m_btnPrev, kBtnPrev, u"音乐_上一曲_位置", u"音乐_上一曲_正常", u"音乐_上一曲_按下");
    AddButton(m_btnPlay, kBtnPlay, u"音乐_播放_位置", u"音乐_播放_正常", u"音乐_播放_按下");
    AddButton(m_btnStop, kBtnStop, u"音乐_停止_位置", u"音乐_停止_正常", u"音乐_停止_按下");
    AddButton(m_btnLibrary, kBtnLibrary, u"音乐_曲库_位置", u"音乐_曲库_正常", u"音乐_曲库_按下");
    CSkinSprite* swipes[4] = {&m_spriteSwipeRight, &m_spriteSwipeLeft, &m_spriteSwipeUp, &m_spriteSwipeDown};
    const char16_t* swipeFrames[4] = {u"主_手势_向右", u"主_手势_向左", u"主_手势_向上", u"主_手势_向下"};
    // Sprites and pictures are paired by index, so both arrays must keep the same order.
    for (int i = 0; i < 4; ++i) {
        AddSpriteAt(*swipes[i], 0, 0);
        swipes[i]->AddFrame(swipeFrames[i]);
    }

    // Starting states for the first build; a reload in mid-run passes over them.
    if (reload == 0) {
        for (CSkinLabel* hidden : {&m_lblLatitude, &m_lblLongitude, &m_lblAltitude, &m_lblRadar, &m_lblDistance})
            hidden->m_bVisible = 0;
        for (CSkinSprite* hidden : {&m_spriteFixed, &m_spriteLocating, &m_spriteLimit, &m_spriteType, &m_spriteRadar})
            hidden->m_bVisible = 0;
        m_spriteDirection.SetFrame(0);
        m_btnStop.m_bVisible = 0;
        m_spriteLyricsOn.m_bVisible = 0;
    }
    for (CSkinSprite* s : swipes) s->m_bVisible = 0;
    // The layout asks for 72 course pictures in any case; the number the skin itself declares is
    // kept separately here.
    m_nDirectionFrames = GetSkinInt(u"主_方向_个数");

    for (CSkinSprite* d : digits) d->m_bVisible = 0;
    m_spriteUnits.SetFrame(0);
    m_spriteUnits.m_bVisible = 1;
    // The digits' places are noted before ShowSpeed is called, while they stand where the skin put
    // them. The fourth anchor is the right edge of the units digit: at x 300 with a width of 40 it
    // lies at 340.
    for (int d = 0; d < 3; ++d) m_ptDigitAnchor[d] = {digits[d]->GetX(), digits[d]->GetY()};
    const RECT& units = m_spriteUnits.GetRect();
    m_ptDigitAnchor[3] = {m_spriteUnits.GetX() + (units.right - units.left), m_spriteUnits.GetY()};
    ShowSpeed(0);
}

void CMainDlg::HideTaskBar() {
    for (const char16_t* cls : {u"HHTaskBar", u"menu_worker", u"MS_SIPBUTTON"}) {
        const platform::WindowId w = platform::FindWindow(cls, nullptr);
        // A bar that is already hidden is not recorded, so ShowTaskBar will not bring back what
        // something else hid.
        if (!w || !platform::IsWindowVisible(w)) continue;
        platform::ShowWindow(w, platform::kShowHide);
        bool known = false;
        // A bar that reappeared is hidden again but listed once, so repeated calls do not make the
        // list grow.
        for (platform::WindowId h : m_hiddenTaskBars) known = known || h == w;
        if (!known) m_hiddenTaskBars.push_back(w);
    }
}

void CMainDlg::ShowTaskBar() {
    // Only what this screen hid comes back.
    for (const char16_t* cls : {u"HHTaskBar", u"menu_worker", u"MS_SIPBUTTON"}) {
        // Looked up afresh by class, so a recorded window that has since gone is not touched.
        const platform::WindowId w = platform::FindWindow(cls, nullptr);
        if (!w) continue;
        bool hidden = false;
        for (platform::WindowId h : m_hiddenTaskBars) hidden = hidden || h == w;
        if (!hidden) continue;
        platform::ShowWindow(w, platform::kShow);
        platform::SetForegroundWindow(w);
    }
    m_hiddenTaskBars.clear();
}

void CMainDlg::AutoSelectSkin() {
    if (platform::GetForegroundWindow() != m_hWnd) return;
    const platform::String text = LoadSettingsText(m_bSettingsChanged ? 1 : 0);
    m_bSettingsChanged = 0;
    const std::string value = platform::Utf16ToUtf8(GetKeyValue(text, u"auto_select_ui"));
    int from = 0, to = 0;
    // Both hours are needed: "{6}" yields one number and leaves the skin alone.
    if (value.empty() || std::sscanf(value.c_str(), "{%d,%d}", &from, &to) != 2) return;
    const int hour = LoadRelaxed(m_core.m_gpsInfo.wHour);
    // The first hour belongs to the day and the second to the night: with {6,18}, 6 and 17 are
    // day, 18 is night.
    const bool day = from <= hour && hour < to;
    const platform::String wanted = day ? u"\\day\\" : u"\\night\\";
    const platform::String other = day ? u"\\night\\" : u"\\day\\";
    const platform::String current = GetSkinPath();
    const size_t at = current.find(other);
    // Either the wanted folder is already in use or the path has no day and night parts; there is
    // nothing to swap in both cases.
    if (at == platform::String::npos) return;
    platform::String folder = current;
    folder.replace(at, other.size(), wanted);
    // The timer stops before the panel goes, so no new tick is raised for a panel that no longer
    // exists.
    platform::KillTimer(m_hWnd, kTimerLyrics);
    m_pLyricPanel.reset();
    if (!ReloadSkin(folder)) {
        ShowMessage(day ? u"自动适应白天皮肤失败，将保持原有皮肤" : u"\\自动适应夜间皮肤失败，将保持原有皮肤\\",
                    MB_TYPE_TIMED, 1200);
        // The failed call has already changed the skin path, so the old folder must be loaded
        // again to put it back.
        ReloadSkin(current);
    }
}

bool CMainDlg::ReloadSkin(platform::StringView folder) {
    SetSkinPath(folder);
    const platform::String value = GetSkinItem(m_strBackgroundFile);
    // Fails before anything on the screen is taken apart, though the new path is already set.
    if (value.empty()) return false;
    {
        // Held until the new layout is complete, so a drawing thread that takes the same lock
        // never meets half-emptied lists.
        std::lock_guard<std::recursive_mutex> lock(DrawLock());
        // Blackened first, so that a smaller new picture leaves no remains of the old one around
        // it.
        m_dcBackground.PatBlt(0, 0, m_nBackgroundWidth, m_nBackgroundHeight, platform::kBlackness);
        m_imgBackground.LoadFromSkin(value);
        m_imgBackground.Draw(m_dcBackground, 0, 0);
        m_imgBackground.Release();
        for (CSkinButton* b : m_arrButtons) b->Reset();
        // Old frames must go before LoadLayout adds new ones, or the new ones would follow them
        // and the frame numbers would be wrong.
        for (CSkinSprite* s : m_arrSprites) s->Clear();
        for (CSkinLabel* l : m_arrLabels) l->Reset();
        // The lists hold pointers to members of this screen, so clearing them destroys no element;
        // LoadLayout enters the same objects again.
        m_arrButtons.clear();
        m_arrSprites.clear();
        m_arrLabels.clear();
        m_arrElements.clear();
        LoadLayout(1);
    }
    // Posted after the lock is released, so the message is handled with the new layout in place.
    platform::PostMessage(m_hWnd, WM_MAIN_TRACK, 0, 0);
    return true;
}
