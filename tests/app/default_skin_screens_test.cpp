// Every screen of the program on the generated default skin: the skin is built from the
// project's manifests into a temporary device, each screen is built, shown and painted on
// the headless display, and no item it looks up is missing (pictures included, which no
// notice reports) nor any missing-item notice shown. Each frame is saved as
// screens/default-NAME.png in the build folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/add_map_dlg.h"
#include "app/appcore/app_core.h"
#include "app/main_dlg.h"
#include "app/navi_icon_dlg.h"
#include "app/navi_manage_dlg.h"
#include "app/navi_path_dlg.h"
#include "app/overlay_dlg.h"
#include "app/radar_overlay_dlg.h"
#include "app/speed_float_dlg.h"
#include "app/splash_dlg.h"
#include "app/sys_setting_dlg.h"
#include "app/welcome_dlg.h"
#include "core/navi_entry.h"
#include "core/oil_log.h"
#include "core/settings_text.h"
#include "media/lyric_panel.h"
#include "media/music_lib_dlg.h"
#include "platform/audio/audio_capture.h"
#include "platform/window/window_headless.h"
#include "screens/collect_dlg.h"
#include "screens/data_manage_dlg.h"
#include "screens/oil_add_dlg.h"
#include "screens/oil_record_dlg.h"
#include "screens/oil_stat_dlg.h"
#include "screens/point_pickers.h"
#include "screens/trip_detail_dlg.h"
#include "screens/trip_record_dlg.h"
#include "skin/skin_items.h"
#include "skin/skin_msgbox.h"
#include "support/scripted_messages.h"
#include "support/skin_fixture.h"
#include "support/temp_device.h"
#include "tools/mkskin/skin_default.h"
#include "overlay_fixture.h"

namespace {

using platform::String;

// Items the program looks up only to learn whether the skin has them: the fonts a skin may
// register, and the item whose presence alone sets the main screen's layout flag (the
// lyrics area sets it already).
const std::set<String> kOptionalItems = {u"注册字体1", u"注册字体2", u"注册字体3", u"注册字体4", u"主_油耗_位置"};

std::mutex g_lock;
int g_lookups = 0;
std::set<String> g_missing;

void RecordLookup(platform::StringView name, bool found) {
    if (name.empty()) return;  // an empty name is a picture a button does without
    std::lock_guard<std::mutex> lock(g_lock);
    ++g_lookups;
    if (!found) g_missing.insert(String(name));
}

// The lookups watched since the last call: how many, and the names missing.
struct Lookups {
    int count = 0;
    std::vector<std::string> missing;
};
Lookups TakeLookups() {
    std::lock_guard<std::mutex> lock(g_lock);
    Lookups out;
    out.count = g_lookups;
    for (const String& name : g_missing)
        if (!kOptionalItems.count(name)) out.missing.push_back(platform::Utf16ToUtf8(name));
    g_lookups = 0;
    g_missing.clear();
    return out;
}

// The notices that tell of a missing item or picture file.
std::vector<std::string> MissingNotices(const std::vector<ShownMessage>& shown) {
    std::vector<std::string> out;
    for (const ShownMessage& m : shown)
        if (m.text.rfind(u"找不到项目配置:", 0) == 0 || m.text.rfind(u"文件不存在：", 0) == 0)
            out.push_back(platform::Utf16ToUtf8(m.text));
    return out;
}

class DefaultSkinScreens : public ::testing::Test {
protected:
    void SetUp() override {
        DefaultSkinSummary summary;
        std::string error;
        ASSERT_TRUE(BuildDefaultSkin(std::string(VKR_SOURCE_DIR) + "/data/skin/default", m_dev.Program(), summary,
                                     &error))
            << error;
        m_dev.WriteFile("vkr/config.ini", "always_show_overlay=1\r\n");
        // Something for the lists to show: a navigation program, music, refuellings.
        for (const char* f : {"Navi/navi.exe", "Storage Card/Music/a.mp3", "Storage Card/Music/Rock/r.mp3"})
            m_dev.WriteFile(f, "x");
        LoadSettingsText(1);  // the cached text is process-wide
        SetSkinLookupWatch(RecordLookup);
        m_core = std::make_unique<CAppCore>(m_coreClock);
        auto* entry = new NAVI_ENTRY{};
        CopyEntryPath(entry->szExePath, u"\\Navi\\navi.exe");
        m_core->m_arrNaviEntries.push_back(entry);
        m_core->m_strMusicFolder = u"\\Storage Card\\Music\\";
        for (const auto& [day, litres, km] : {std::tuple{3, 40.f, 0.f}, std::tuple{12, 35.f, 420.f}}) {
            OilRecord r{};
            r.dwDate = PackOilDate(2013, 7, day, 9, 0);
            r.fLitres = litres;
            r.fUnitPrice = 8;
            r.fKmSince = km;
            ASSERT_TRUE(m_core->m_oilLog.AddOilRecord(&r, false));
        }
        m_main = platform::CreateWindow({u"Dialog", u"Quintar_MainWnd", {0, 0, 800, 480}, 0, true, false, false},
                                        nullptr);
        m_host.main = m_main;
        m_host.covered = 1;
        Check("the central object");
    }
    void TearDown() override {
        if (m_main) platform::DestroyWindow(m_main);
        m_core.reset();
        SetSkinLookupWatch(nullptr);
    }

    void SaveFrame(const std::string& name) {
        const std::string folder = std::string(VKR_BINARY_DIR) + "/screens";
        std::filesystem::create_directories(folder);
        m_display.SaveSnapshot(folder + "/default-" + name + ".png");
    }
    // Builds a skin dialog's window and shows and paints it.
    using Owned = std::shared_ptr<platform::Dialog>;
    template <class Dlg>
    Owned Shown(std::unique_ptr<Dlg> dlg) {
        EXPECT_TRUE(dlg->Create(0));
        platform::ShowWindow(dlg->Window(), platform::kShow);
        return Owned(std::move(dlg));
    }
    // No item missing since the last check; unless `readsItems` is false, the watch saw
    // lookups (a screen that read nothing, or a watch that sees nothing, proves nothing).
    void Check(const std::string& name, bool readsItems = true) {
        const Lookups lookups = TakeLookups();
        if (readsItems) {
            EXPECT_GT(lookups.count, 0) << name << ": no lookup was watched";
        }
        EXPECT_EQ(lookups.missing, std::vector<std::string>{}) << name << ": items the default skin lacks";
        EXPECT_EQ(MissingNotices(m_messages.Take()), std::vector<std::string>{}) << name;
    }

    TempDevice m_dev;
    FreshSkinState m_fresh;
    ScriptedMessages m_messages;
    platform::CaptureAudio m_audio;
    platform::FakeClock m_clock{1000};
    platform::HeadlessDisplay m_display{platform::HeadlessOptions{&m_clock}};
    platform::FakeClock m_coreClock{1000};  // the engines' threads move it as they sleep
    std::unique_ptr<CAppCore> m_core;
    TestOverlayHost m_host;
    platform::WindowId m_main = 0;
};

TEST_F(DefaultSkinScreens, EveryScreenFindsEveryItemItReads) {
    CAppCore& core = *m_core;
    GPS_INFO& gps = core.m_gpsInfo;
    const platform::WindowId main = m_main;
    IOverlayHost& host = m_host;
    struct Case {
        const char* name;
        std::function<Owned()> open;
        bool readsItems = true;  // the earlier set-up's two screens are drawn without the skin
    };
    // The skinned message box with one, two and three buttons.
    const String notice = u"无法存储数据，请检查存储卡是否设置了写保护！";
    auto box = [&](int type) {
        auto dlg = std::make_unique<CSkinMsgBox>(0);
        dlg->m_nType = type;
        dlg->m_pszText = notice.c_str();
        dlg->m_nTextLength = notice.size();
        return Shown(std::move(dlg));
    };
    const std::vector<Case> cases = {
        {"message-box-ok", [&] { return box(MB_TYPE_OK); }},
        {"message-box-okcancel", [&] { return box(MB_TYPE_OKCANCEL); }},
        {"message-box-yesnocancel", [&] { return box(MB_TYPE_YESNOCANCEL); }},
        {"settings", [&] { return Shown(std::make_unique<CSysSettingDlg>(0, core)); }},
        {"navi-manage", [&] { return Shown(std::make_unique<CNaviManageDlg>(0, core)); }},
        {"add-map", [&] { return Shown(std::make_unique<CAddMapDlg>(0, core)); }},
        {"navi-icon", [&] { return Shown(std::make_unique<CNaviIconDlg>(0, core)); }},
        {"welcome", [&] { return Shown(std::make_unique<CWelcomeDlg>()); }, false},
        {"navi-path", [&] { return Shown(std::make_unique<CNaviPathDlg>()); }, false},
        {"music-library",
         [&] {
             // The central object's own screen, as the library button opens it.
             CMusicLibDlg* dlg = core.m_pMusicLibDlg;
             EXPECT_NE(dlg, nullptr);
             if (!dlg) return Owned{};
             dlg->SetFolder(core.m_strMusicFolder);
             EXPECT_TRUE(dlg->Create(0));
             platform::ShowWindow(dlg->Window(), platform::kShow);
             return Owned(dlg, [](platform::Dialog* d) { platform::DestroyWindow(d->Window()); });
         }},
        {"trip-records", [&] { return Shown(std::make_unique<CTripRecordDlg>(0, core.m_driveLog)); }},
        {"trip-detail", [&] { return Shown(std::make_unique<CTripDetailDlg>(0, core.m_driveLog)); }},
        {"point-capture", [&] { return Shown(std::make_unique<CCollectDlg>(main, core.m_pointDb)); }},
        {"picker-camera-type", [&] { return Shown(std::make_unique<CCameraTypeDlg>()); }},
        {"picker-speed-limit", [&] { return Shown(std::make_unique<CSpeedLimitDlg>()); }},
        {"picker-warning-type", [&] { return Shown(std::make_unique<CWarnTypeDlg>()); }},
        {"fuel-statistics",
         [&] { return Shown(std::make_unique<COilStatDlg>(0, core.m_oilLog, gps, core.Clock())); }},
        {"fuel-entry", [&] { return Shown(std::make_unique<COilAddDlg>(0, core.m_oilLog, gps, core.Clock())); }},
        {"fuel-records",
         [&] { return Shown(std::make_unique<COilRecordDlg>(0, core.m_oilLog, gps, core.Clock())); }},
        {"data-manager", [&] { return Shown(std::make_unique<CDataManageDlg>(0, core.m_pointDb)); }},
        {"splash", [&] { return Shown(std::make_unique<CSplashDlg>(m_clock)); }},
        {"warning-overlay",
         [&] {
             auto overlay = std::make_unique<COverlayDlg>(core, host);
             overlay->BringToFront();
             gps.wWarnActive = 1;
             gps.wWarnType = 12;
             gps.wWarnLimit = 60;
             gps.wWarnDistance = 350;
             gps.wSpeed = 72;
             overlay->Refresh(1);
             return Owned(std::move(overlay));
         }},
        {"radar-overlay",
         [&] {
             auto overlay = std::make_unique<CRadarOverlayDlg>(core, host);
             overlay->Show();
             gps.wRadarAlert = 1;
             gps.nRadarBand = 3;
             gps.nRadarLevel = 4;
             overlay->OnTimerEvent(1);
             return Owned(std::move(overlay));
         }},
        {"speed-window",
         [&] {
             auto speed = std::make_unique<CSpeedFloatDlg>(core, host);
             EXPECT_TRUE(speed->Create(main));
             return Owned(std::move(speed));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Owned screen = c.open();
        ASSERT_TRUE(screen);
        platform::PumpMessages();
        SaveFrame(c.name);
        screen.reset();
        platform::PumpMessages();
        Check(c.name, c.readsItems);
    }
}

// Each column of a list's first row holds the widest text it shows, left of the next column
// and of `limit` (the row's button, or the screen's edge).
template <typename Dlg>
void ExpectColumnsHold(const Dlg& list, const std::vector<String>& widest, int limit) {
    int right = 0;
    for (size_t c = 0; c < widest.size(); ++c) {
        SCOPED_TRACE(platform::Utf16ToUtf8(widest[c]));
        auto& cell = const_cast<CSkinLabel&>(list.Cell(0, static_cast<typename Dlg::Column>(c)));
        const RECT& r = cell.GetRect();
        EXPECT_LE(cell.MeasureText(widest[c]), r.right - r.left);
        EXPECT_GE(r.left, right);  // no column over the one before it
        right = r.right;
    }
    EXPECT_LE(right, limit);
}

TEST_F(DefaultSkinScreens, ListColumnsHoldTheirWidestTexts) {
    {
        // A refuelling: a two-digit month and day, three digits of litres, four of money and
        // of distance, two of consumption.
        COilRecordDlg list(0, m_core->m_oilLog, m_core->m_gpsInfo, m_core->Clock());
        ASSERT_TRUE(list.Create(0));
        ExpectColumnsHold(list, {u"2013-12-28", u"999.999升", u"9999.99元", u"9999.999公里", u"99.999升/百公里"},
                          list.RowButton(0).GetRect().left);
        platform::DestroyWindow(list.Window());
    }
    {
        // A day: four digits of kilometres, a two-digit count of hours.
        CTripRecordDlg list(0, m_core->m_driveLog);
        ASSERT_TRUE(list.Create(0));
        ExpectColumnsHold(list, {u"2013-12-28", u"9999.9公里", u"99时59分"}, 660);
        platform::DestroyWindow(list.Window());
    }
    {
        // A trip: its number on a six-row page, three-digit speeds, four digits of kilometres.
        CTripDetailDlg list(0, m_core->m_driveLog);
        ASSERT_TRUE(list.Create(0));
        ExpectColumnsHold(list, {u"99", u"199 km/h", u"199 km/h", u"999.9公里", u"23:59", u"23:59"}, 780);
        platform::DestroyWindow(list.Window());
    }
}

TEST_F(DefaultSkinScreens, TheMainScreenFindsEveryItemItReads) {
    platform::DestroyWindow(m_main);  // the main screen is the one of that title now
    m_main = 0;
    m_dev.WriteFile("Storage Card/Music/a.lrc", "[00:00.00]default skin\r\n");
    CMainDlg dlg(*m_core, &m_clock);
    std::unique_ptr<CLyricPanel> lyrics;
    m_display.AddIdleAction([&dlg] { return dlg.m_bStartupDone.load() != 0; });
    m_display.AddIdleAction([&] {
        SaveFrame("main");
        Check("main");
        // The lyrics panel over the main screen.
        m_core->m_bLyricsOn = 1;
        lyrics = std::make_unique<CLyricPanel>(m_core->m_musicPlayer, m_core->m_bLyricsOn, m_core->m_rcLyrics);
        lyrics->Load(&dlg, u"\\Storage Card\\Music\\a.lrc", nullptr);
        Check("lyrics panel");
        platform::PostMessage(dlg.Window(), platform::kMsgClose, 0, 0);
        return true;
    });
    dlg.DoModal();
    lyrics.reset();
    Check("main, closing", false);
}

}  // namespace
