#include "app/main_screens.h"

#include "app/main_dlg.h"
#include "app/main_navi_overlays.h"

#include <new>

#include "app/sys_setting_dlg.h"
#include "screens/collect_dlg.h"
#include "screens/oil_stat_dlg.h"
#include "screens/trip_record_dlg.h"

namespace {

// A skin dialog the main screen keeps: built once over the main screen, run modally over it
// (the window is made by each run and destroyed when it ends; the object and what it holds
// stay). Make builds the dialog; nullptr when memory is short.
template <class Base, class Dlg>
class CKeptScreen : public Base {
public:
    bool Create(CMainDlg& main) override {
        m_main = &main;
        if (!m_dlg) m_dlg = Make(main);
        return m_dlg != nullptr;
    }
    // The dialog's result; -1 when it was never made or its window could not be.
    intptr_t Run() override { return m_dlg && m_main ? m_dlg->DoModal(m_main->Window()) : -1; }

protected:
    virtual std::unique_ptr<Dlg> Make(CMainDlg& main) = 0;
    std::unique_ptr<Dlg> m_dlg;

private:
    CMainDlg* m_main = nullptr;
};

class CSettingsScreen : public CKeptScreen<IMainSubScreen, CSysSettingDlg> {
    std::unique_ptr<CSysSettingDlg> Make(CMainDlg& main) override {
        return std::unique_ptr<CSysSettingDlg>(new (std::nothrow) CSysSettingDlg(main.Window(), main.Core()));
    }
};

class CTripScreen : public CKeptScreen<IMainSubScreen, CTripRecordDlg> {
    std::unique_ptr<CTripRecordDlg> Make(CMainDlg& main) override {
        return std::unique_ptr<CTripRecordDlg>(new (std::nothrow) CTripRecordDlg(main.Window(), main.Core().m_driveLog));
    }
};

class COilStatScreen : public CKeptScreen<IMainSubScreen, COilStatDlg> {
    std::unique_ptr<COilStatDlg> Make(CMainDlg& main) override {
        CAppCore& core = main.Core();
        return std::unique_ptr<COilStatDlg>(
            new (std::nothrow) COilStatDlg(main.Window(), core.m_oilLog, core.m_gpsInfo, core.Clock()));
    }
};

// Mode and point are kept here until the screen is made, then are the screen's own.
class CCaptureScreen : public CKeptScreen<IPointCaptureScreen, CCollectDlg> {
public:
    void SetMode(int mode) override { (m_dlg ? m_dlg->m_nMode : m_mode) = mode; }
    USER_POINT& Point() override { return m_dlg ? m_dlg->m_point : m_point; }

private:
    std::unique_ptr<CCollectDlg> Make(CMainDlg& main) override {
        std::unique_ptr<CCollectDlg> dlg(new (std::nothrow) CCollectDlg(main.Window(), main.Core().m_pointDb));
        if (dlg) {
            dlg->m_nMode = m_mode;
            dlg->m_point = m_point;
        }
        return dlg;
    }
    int m_mode = CCollectDlg::MODE_NEW;
    USER_POINT m_point = {};
};

}  // namespace

// Each part is filled in by the code of its screen; a part left empty does nothing.
void MakeMainSubScreens(CMainDlg& main, MainSubScreens& screens) {
    // System settings:
    screens.settings = std::make_unique<CSettingsScreen>();

    // Trip records:
    screens.tripRecords = std::make_unique<CTripScreen>();

    // Point capture:
    screens.pointCapture = std::make_unique<CCaptureScreen>();

    // Fuel statistics:
    screens.makeOilStat = [] { return std::unique_ptr<IMainSubScreen>(new (std::nothrow) COilStatScreen); };

    // Overlays:
    screens.overlays = std::make_unique<CMainOverlays>(main);

    // Navigation launcher:
    screens.navi = std::make_unique<CMainNaviLauncher>(main);

    // Lyrics panel:
}
