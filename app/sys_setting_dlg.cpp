/*
 * Edits the settings on a private copy. OnInitDialog copies the core's shared block into
 * m_settings, button clicks and taps on the switches change that copy, and UpdateControls then
 * brings every text, switch and step button into line with it. OK stores the copy back field by
 * field and saves it, while Cancel leaves the shared block as it was. The raw log switch is the
 * exception: it acts on the GPS manager directly. A timer closes the screen as a cancel once the
 * main window is hidden.
 */
#include "app/sys_setting_dlg.h"

#include <new>

#include "app/add_map_dlg.h"
#include "app/navi_manage_dlg.h"
#include "core/files.h"
#include "core/message_sink.h"
#include "core/relaxed.h"
#include "skin/skin_items.h"

namespace {

constexpr const char16_t* kMainWindowTitle = u"Quintar_MainWnd";
constexpr const char16_t* kNoMemory = u"内存不够，请关闭其它其它程序再试！";
// The settings are kept for this run but could not be written to the card.
constexpr const char16_t* kNotSaved = u"设置无法保存，请检查存储卡是否可写！";
constexpr int kNoticeMs = 1200;

// The alert-class bits the three class switches stand for, in switch order.
constexpr uint16_t kRedLightBit = 4, kSpeedCameraBit = 2, kSafetyBit = 1;

// Only 1 to 3 have a name of their own; 0 and any value above 3 read as off.
const char16_t* RadarModeText(unsigned mode) {
    switch (mode) {
    case 1: return u"市区模式";
    case 2: return u"全频模式";
    case 3: return u"AFF智能模式";
    default: return u"关闭";
    }
}

// Reads each field on its own, so the result is not one snapshot if another thread stores in
// between. The values must stay in the member order of GPS_SETTINGS_BLOCK, since the braces fill
// it by position.
GPS_SETTINGS_BLOCK LoadSettingsBlock(const GPS_SETTINGS_BLOCK& s) {
    return {LoadRelaxed(s.wRadarMode), LoadRelaxed(s.wQuietSpeed), LoadRelaxed(s.wMute),
            LoadRelaxed(s.wAlertClasses), LoadRelaxed(s.wVoiceMode), LoadRelaxed(s.wReserved)};
}

// wReserved is carried along too, so a load followed by a store hands it back unchanged.
void StoreSettingsBlock(GPS_SETTINGS_BLOCK& to, const GPS_SETTINGS_BLOCK& from) {
    StoreRelaxed(to.wRadarMode, from.wRadarMode);
    StoreRelaxed(to.wQuietSpeed, from.wQuietSpeed);
    StoreRelaxed(to.wMute, from.wMute);
    StoreRelaxed(to.wAlertClasses, from.wAlertClasses);
    StoreRelaxed(to.wVoiceMode, from.wVoiceMode);
    StoreRelaxed(to.wReserved, from.wReserved);
}

// The left and top edges belong to the rectangle, the right and bottom ones do not, so two that
// touch never both claim a point and an empty one claims none.
bool Inside(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

}  // namespace

CSysSettingDlg::CSysSettingDlg(platform::WindowId parent, CAppCore& core) : CSkinDialog(parent), m_core(core) {
    m_strBackgroundFile = u"系统设置_背景";
    LoadLayout();
    // A failed allocation leaves a null pointer instead of throwing; OpenNaviScreens tries again
    // when the screen is wanted.
    m_pAddMapDlg.reset(new (std::nothrow) CAddMapDlg(0, core));
    m_pNaviManageDlg.reset(new (std::nothrow) CNaviManageDlg(0, core));
}

// Has to be defined here, where both dialog types are complete, because the header only declares
// them. The resets also fix the order: left to the members, the manage screen would go first.
CSysSettingDlg::~CSysSettingDlg() {
    m_pAddMapDlg.reset();
    m_pNaviManageDlg.reset();
}

// Ties the skin items to the member controls. The ids given here are the ones OnButtonClick
// switches on, so a new button needs a case there as well.
void CSysSettingDlg::LoadLayout() {
    AddButton(m_btnOk, kIdOk, u"系统设置_确定_位置", u"系统设置_确定_正常", u"系统设置_确定_按下");
    AddButton(m_btnCancel, kIdCancel, u"系统设置_取消_位置", u"系统设置_取消_正常", u"系统设置_取消_按下");
    AddButton(m_btnQuietUp, kIdQuietUp, u"系统设置_静音速度加_位置", u"系统设置_静音速度加_正常",
              u"系统设置_静音速度加_按下");
    AddButton(m_btnQuietDown, kIdQuietDown, u"系统设置_静音速度减_位置", u"系统设置_静音速度减_正常",
              u"系统设置_静音速度减_按下");
    AddLabel(m_labelQuiet, 0, u"系统设置_静音数值_文字区域");
    m_labelQuiet.m_crText = GetSkinColor(u"系统设置_静音数值_文字颜色");
    AddButton(m_btnModeUp, kIdModeUp, u"系统设置_流动模式加_位置", u"系统设置_流动模式加_正常",
              u"系统设置_流动模式加_按下");
    AddButton(m_btnModeDown, kIdModeDown, u"系统设置_流动模式减_位置", u"系统设置_流动模式减_正常",
              u"系统设置_流动模式减_按下");
    AddLabel(m_labelMode, 0, u"系统设置_流动模式_文字区域");
    m_labelMode.m_crText = GetSkinColor(u"系统设置_流动模式_文字颜色");
    AddButton(m_btnVoiceUp, kIdVoiceUp, u"系统设置_语音播报加_位置", u"系统设置_语音播报加_正常",
              u"系统设置_语音播报加_按下");
    AddButton(m_btnVoiceDown, kIdVoiceDown, u"系统设置_语音播报减_位置", u"系统设置_语音播报减_正常",
              u"系统设置_语音播报减_按下");
    m_btnQuietUp.SetDisabledImage(u"系统设置_静音速度加_变灰");
    m_btnQuietDown.SetDisabledImage(u"系统设置_静音速度减_变灰");
    m_btnModeUp.SetDisabledImage(u"系统设置_流动模式加_变灰");
    m_btnModeDown.SetDisabledImage(u"系统设置_流动模式减_变灰");
    m_btnVoiceUp.SetDisabledImage(u"系统设置_语音播报加_变灰");
    m_btnVoiceDown.SetDisabledImage(u"系统设置_语音播报减_变灰");
    // Each navigation button stands at the other one's position.
    AddButton(m_btnNavi1, kIdNavi1, u"系统设置_导航2_位置", u"系统设置_导航1_正常", u"系统设置_导航1_按下");
    AddButton(m_btnNavi2, kIdNavi2, u"系统设置_导航1_位置", u"系统设置_导航2_正常", u"系统设置_导航2_按下");
    AddLabel(m_labelVoice, 0, u"系统设置_语音播报_文字区域");
    m_labelVoice.m_crText = GetSkinColor(u"系统设置_语音播报_文字颜色");

    // Holds a reference, so the loop below fills the member sprites themselves and not copies.
    struct Switch {
        CSkinSprite& sprite;
        const char16_t *position, *frame0, *frame1;
    };
    const Switch switches[] = {
        {m_spriteRedLight, u"系统设置_闯红灯_位置", u"系统设置_闯红灯_正常", u"系统设置_闯红灯_按下"},
        {m_spriteSpeedCamera, u"系统设置_固定测速_位置", u"系统设置_固定测速_正常", u"系统设置_固定测速_按下"},
        {m_spriteSafety, u"系统设置_安全信息_位置", u"系统设置_安全信息_正常", u"系统设置_安全信息_按下"},
        // The "off" frame's item is spelt 记录软件.
        {m_spriteRawLog, u"系统设置_记录轨迹_位置", u"系统设置_记录轨迹_打开", u"系统设置_记录软件_关闭"},
    };
    for (const Switch& s : switches) {
        AddSprite(s.sprite, s.position);
        // The order counts: UpdateControls picks the frames by number, and the one added first is
        // frame 0.
        s.sprite.AddFrame(s.frame0);
        s.sprite.AddFrame(s.frame1);
    }
}

bool CSysSettingDlg::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    // Copied afresh at each opening, so edits dropped by an earlier Cancel do not come back.
    m_settings = LoadSettingsBlock(m_core.GetGpsInfo()->settings);
    UpdateControls();
    platform::SetTimer(m_hWnd, kWatchTimer, kWatchPeriodMs);
    return true;
}

void CSysSettingDlg::UpdateControls() {
    const unsigned classes = m_settings.wAlertClasses;
    // A set bit shows frame 0. With classes at 5 (4 + 1), red light and safety show frame 0 and
    // the speed camera shows frame 1.
    m_spriteRedLight.SetFrame((classes & kRedLightBit) ? 0 : 1);
    m_spriteSpeedCamera.SetFrame((classes & kSpeedCameraBit) ? 0 : 1);
    m_spriteSafety.SetFrame((classes & kSafetyBit) ? 0 : 1);
    m_spriteRawLog.SetFrame(m_core.m_gpsManager.GetSaveLog() != 0 ? 1 : 0);

    const unsigned quiet = m_settings.wQuietSpeed;
    // The lowest step stands for "no limit": 20 and below show 不限, while 30 shows "30 km/h".
    m_labelQuiet.SetText(quiet <= kQuietMin ? platform::String(u"不限") : platform::Format(u"%d km/h", quiet));
    m_btnQuietDown.m_bEnabled = quiet > kQuietMin;
    m_btnQuietUp.m_bEnabled = quiet < kQuietMax;

    const unsigned mode = m_settings.wRadarMode;
    m_labelMode.SetText(RadarModeText(mode));
    // From 0 or 1 only the up button works, and once the mode has reached 2 the down button cannot
    // bring it back to 1.
    m_btnModeUp.m_bEnabled = mode < 3;
    m_btnModeDown.m_bEnabled = mode > 2;

    // Any non-zero voice mode counts as the brief style, and just one of the two buttons is
    // enabled at a time.
    const bool standard = m_settings.wVoiceMode == 0;
    m_labelVoice.SetText(standard ? u"标准模式" : u"简洁模式");
    m_btnVoiceUp.m_bEnabled = standard;
    m_btnVoiceDown.m_bEnabled = !standard;
}

// Cases that change the copy end in break and reach the refresh at the bottom; those that close
// this screen or start something else return at once.
void CSysSettingDlg::OnButtonClick(unsigned id) {
    GPS_SETTINGS_BLOCK& s = m_settings;
    switch (id) {
    case kIdOk:
        // The shared block is updated before the save, and the screen closes with OK even if the
        // save fails, after a two-second notice.
        StoreSettingsBlock(m_core.GetGpsInfo()->settings, s);
        m_core.m_dwSettingsWord = 1;
        if (!m_core.SaveSettings()) ShowMessage(kNotSaved, MB_TYPE_TIMED, 2000);
        OnOK();
        return;
    case kIdCancel:
        OnCancel();
        return;
    case kIdQuietUp:
        s.wQuietSpeed = static_cast<uint16_t>(s.wQuietSpeed + kQuietStep);
        // Holds the top of the range: 60 + 10 gives 70 and is set back to 60.
        if (s.wQuietSpeed > kQuietMax) s.wQuietSpeed = kQuietMax;
        break;
    case kIdQuietDown:
        // Counts on a start above kQuietMin, which is why UpdateControls disables the button at 20
        // and below. From 25 the step gives 15, which is raised to 20.
        s.wQuietSpeed = static_cast<uint16_t>(s.wQuietSpeed - kQuietStep);
        if (s.wQuietSpeed <= kQuietMin) s.wQuietSpeed = kQuietMin;
        break;
    case kIdModeUp:
        if (++s.wRadarMode > 3) s.wRadarMode = 3;
        break;
    case kIdModeDown:
        if (s.wRadarMode > 2) --s.wRadarMode;  // never below 2 from here
        break;
    case kIdVoiceUp:
        if (++s.wVoiceMode > 1) s.wVoiceMode = 1;
        break;
    case kIdVoiceDown:
        if (s.wVoiceMode != 0) --s.wVoiceMode;
        break;
    case kIdNavi1:
    case kIdNavi2:
        OpenNaviScreens();
        return;
    case kIdEndProgram: {
        // Fetched before OnCancel closes this screen. The close message is posted, not sent, so
        // the parent handles it after this handler has moved on.
        const platform::WindowId parent = GetParentWindow();
        OnCancel();
        if (parent) platform::PostMessage(parent, platform::kMsgClose, 0, 0);
        return;
    }
    case kIdRunVuzUdadaz:
        RunSibling(u"VuzUdadaz.exe", false);
        return;
    case kIdRunRerizi:
        RunSibling(u"Rerizi.exe", true);
        return;
    default:
        return;
    }
    UpdateControls();
    Redraw();
}

// With tellFailure false a program that does not start goes unnoticed by the user.
void CSysSettingDlg::RunSibling(const char16_t* name, bool tellFailure) {
    // A fixed name in the program folder, started by its path with no shell between.
    if (!RunProgram(GetAppPath() + name, 0) && tellFailure) ShowMessage(u"功能正在开发中...", MB_TYPE_TIMED, kNoticeMs);
}

// An empty list of navigation entries leads straight to the add screen, otherwise the manage
// screen opens. Either object is kept after closing and used again next time.
void CSysSettingDlg::OpenNaviScreens() {
    const bool manage = !m_core.m_arrNaviEntries.empty();
    CSkinDialog* screen = nullptr;
    if (manage) {
        if (!m_pNaviManageDlg) m_pNaviManageDlg.reset(new (std::nothrow) CNaviManageDlg(0, m_core));
        screen = m_pNaviManageDlg.get();
    } else {
        if (!m_pAddMapDlg) m_pAddMapDlg.reset(new (std::nothrow) CAddMapDlg(0, m_core));
        screen = m_pAddMapDlg.get();
    }
    if (!screen) {
        ShowMessage(kNoMemory, MB_TYPE_TIMED, kNoticeMs);
        return;
    }
    if (screen->DoModal(m_hWnd) == platform::kIdOk) Redraw();
}

int CSysSettingDlg::OnTimerEvent(unsigned id) {
    if (id != kWatchTimer) return CSkinDialog::OnTimerEvent(id);
    const platform::WindowId main = platform::FindWindow(nullptr, kMainWindowTitle);
    // Closing this way drops the edits like Cancel. If no main window is found, the screen stays
    // open.
    if (main && !platform::IsWindowVisible(main)) OnCancel();
    return 1;
}

// The four switches are sprites with no button id, so their taps are picked up here. The base sees
// the message first, and its result is returned whether or not a switch was hit.
bool CSysSettingDlg::PreTranslateMessage(platform::Message& message) {
    const bool result = CSkinDialog::PreTranslateMessage(message);
    if (message.window != m_hWnd || m_hWnd == 0 || message.message != platform::kMsgLButtonDown) return result;
    const int x = platform::PointParamX(message.lParam);
    const int y = platform::PointParamY(message.lParam);
    bool hit = false;
    struct ClassSwitch {
        const CSkinSprite& sprite;
        uint16_t bit;
    };
    for (const ClassSwitch& s : {ClassSwitch{m_spriteRedLight, kRedLightBit}, ClassSwitch{m_spriteSpeedCamera, kSpeedCameraBit},
                                 ClassSwitch{m_spriteSafety, kSafetyBit}}) {
        if (!Inside(s.sprite.GetRect(), x, y)) continue;
        // Flips one bit and keeps the others: 7 ^ 2 gives 5, and a second tap gives 7 again.
        m_settings.wAlertClasses = static_cast<uint16_t>(m_settings.wAlertClasses ^ s.bit);
        hit = true;
    }
    if (Inside(m_spriteRawLog.GetRect(), x, y)) {
        // Takes effect at once, whatever OK or Cancel does later.
        m_core.m_gpsManager.SetSaveLog(m_core.m_gpsManager.GetSaveLog() == 0 ? 1 : 0);
        hit = true;
    }
    if (hit) {
        UpdateControls();
        Redraw();
    }
    return result;
}
