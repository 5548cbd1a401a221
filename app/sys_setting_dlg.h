// The system settings screen: radar-detector mode, quiet speed, voice style, the warning
// classes announced and the raw GPS log, edited on a copy of the saved settings that OK
// writes back; it also opens the navigation-program screens.
#pragma once

#include <memory>

#include "app/appcore/app_core.h"
#include "core/gps_info.h"
#include "skin/skin_dialog.h"

class CAddMapDlg;
class CNaviManageDlg;

class CSysSettingDlg : public CSkinDialog {
public:
    enum : unsigned {
        kIdOk = 1,
        kIdCancel = 2,
        kIdQuietUp = 3,
        kIdQuietDown = 4,
        kIdModeUp = 7,
        kIdModeDown = 8,
        kIdVoiceUp = 9,
        kIdVoiceDown = 10,
        kIdEndProgram = 11,  // no button carries ids 11 to 13
        kIdRunVuzUdadaz = 12,
        kIdRunRerizi = 13,
        kIdNavi1 = 14,
        kIdNavi2 = 15,
    };
    static constexpr uintptr_t kWatchTimer = 1;  // is the main screen still shown?
    static constexpr uint32_t kWatchPeriodMs = 300;
    static constexpr uint16_t kQuietMin = 20, kQuietMax = 60, kQuietStep = 10;

    explicit CSysSettingDlg(platform::WindowId parent = 0, CAppCore& core = GetAppCore());
    ~CSysSettingDlg() override;

    bool PreTranslateMessage(platform::Message& message) override;
    bool OnInitDialog() override;
    void OnButtonClick(unsigned id) override;
    int OnTimerEvent(unsigned id) override;

    void LoadLayout();
    // Switches, value texts and step buttons as m_settings says.
    void UpdateControls();

    GPS_SETTINGS_BLOCK m_settings{};
    CSkinButton m_btnOk, m_btnCancel, m_btnQuietUp, m_btnQuietDown, m_btnModeUp, m_btnModeDown, m_btnVoiceUp,
        m_btnVoiceDown, m_btnNavi1, m_btnNavi2;
    CSkinLabel m_labelQuiet, m_labelMode, m_labelVoice;
    CSkinSprite m_spriteRedLight, m_spriteSpeedCamera, m_spriteSafety, m_spriteRawLog;
    std::unique_ptr<CAddMapDlg> m_pAddMapDlg;
    std::unique_ptr<CNaviManageDlg> m_pNaviManageDlg;

private:
    void OpenNaviScreens();
    void RunSibling(const char16_t* name, bool tellFailure);

    CAppCore& m_core;
};
