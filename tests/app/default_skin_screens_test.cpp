// Every screen of the program on the generated default skin: the skin is built from the
// project's manifests into a temporary device, each screen is built, shown and painted on
// the headless display, and no item it looks up is missing (pictures included, which no
// notice reports) nor any missing-item notice shown; no two places a screen draws at
// overlap but those its layout means. Each frame is saved as screens/default-NAME.png in
// the build folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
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
#include "core/warning_types.h"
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
#include "skin/skin_package.h"
#include "support/music_fixture.h"
#include "support/scripted_messages.h"
#include "support/skin_fixture.h"
#include "support/temp_device.h"
#include "support/tool_run.h"
#include "tools/mkskin/skin_default.h"
#include "tools/mkskin/skin_picture.h"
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
std::set<String> g_found;

void RecordLookup(platform::StringView name, bool found) {
    if (name.empty()) return;  // an empty name is a picture a button does without
    std::lock_guard<std::mutex> lock(g_lock);
    ++g_lookups;
    (found ? g_found : g_missing).insert(String(name));
}

// The lookups watched since the last call: how many, the names missing and those found.
struct Lookups {
    int count = 0;
    std::vector<std::string> missing;
    std::set<String> found;
};
Lookups TakeLookups() {
    std::lock_guard<std::mutex> lock(g_lock);
    Lookups out;
    out.count = g_lookups;
    for (const String& name : g_missing)
        if (!kOptionalItems.count(name)) out.missing.push_back(platform::Utf16ToUtf8(name));
    out.found = std::move(g_found);
    g_lookups = 0;
    g_missing.clear();
    g_found.clear();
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

    // Every item of the generated package by name.
    std::map<String, String> PackageItems() {
        const std::string bytes = m_dev.ReadFile("vkr/RES_800x480.lds");
        std::map<String, String> items;
        std::string error;
        EXPECT_TRUE(ReadSkinPackageItems(std::vector<uint8_t>(bytes.begin(), bytes.end()), items, &error)) << error;
        return items;
    }
    // The skinned message box of a type.
    Owned Box(int type) {
        static const String notice = u"无法存储数据，请检查存储卡是否设置了写保护！";
        auto dlg = std::make_unique<CSkinMsgBox>(0);
        dlg->m_nType = type;
        dlg->m_pszText = notice.c_str();
        dlg->m_nTextLength = notice.size();
        return Shown(std::move(dlg));
    }
    // Every screen but the main one, each built, shown and painted by its opener.
    struct ScreenCase {
        const char* name;
        std::function<Owned()> open;
        bool readsItems = true;  // the earlier set-up's two screens are drawn without the skin
    };
    std::vector<ScreenCase> Screens() {
        // The openers run after this returns: they hold the fixture's objects by address.
        CAppCore* c = m_core.get();
        GPS_INFO* g = &c->m_gpsInfo;
        return {
            {"message-box-ok", [this] { return Box(MB_TYPE_OK); }},
            {"message-box-okcancel", [this] { return Box(MB_TYPE_OKCANCEL); }},
            {"message-box-yesnocancel", [this] { return Box(MB_TYPE_YESNOCANCEL); }},
            {"settings", [this, c] { return Shown(std::make_unique<CSysSettingDlg>(0, *c)); }},
            {"navi-manage", [this, c] { return Shown(std::make_unique<CNaviManageDlg>(0, *c)); }},
            {"add-map", [this, c] { return Shown(std::make_unique<CAddMapDlg>(0, *c)); }},
            {"navi-icon", [this, c] { return Shown(std::make_unique<CNaviIconDlg>(0, *c)); }},
            {"welcome", [this] { return Shown(std::make_unique<CWelcomeDlg>()); }, false},
            {"navi-path", [this] { return Shown(std::make_unique<CNaviPathDlg>()); }, false},
            {"music-library",
             [c] {
                 // The central object's own screen, as the library button opens it.
                 CMusicLibDlg* dlg = c->m_pMusicLibDlg;
                 EXPECT_NE(dlg, nullptr);
                 if (!dlg) return Owned{};
                 dlg->SetFolder(c->m_strMusicFolder);
                 EXPECT_TRUE(dlg->Create(0));
                 platform::ShowWindow(dlg->Window(), platform::kShow);
                 return Owned(dlg, [](platform::Dialog* d) { platform::DestroyWindow(d->Window()); });
             }},
            {"trip-records", [this, c] { return Shown(std::make_unique<CTripRecordDlg>(0, c->m_driveLog)); }},
            {"trip-detail", [this, c] { return Shown(std::make_unique<CTripDetailDlg>(0, c->m_driveLog)); }},
            {"point-capture", [this, c] { return Shown(std::make_unique<CCollectDlg>(m_main, c->m_pointDb)); }},
            {"picker-camera-type", [this] { return Shown(std::make_unique<CCameraTypeDlg>()); }},
            {"picker-speed-limit", [this] { return Shown(std::make_unique<CSpeedLimitDlg>()); }},
            {"picker-warning-type", [this] { return Shown(std::make_unique<CWarnTypeDlg>()); }},
            {"fuel-statistics",
             [this, c, g] { return Shown(std::make_unique<COilStatDlg>(0, c->m_oilLog, *g, c->Clock())); }},
            {"fuel-entry",
             [this, c, g] { return Shown(std::make_unique<COilAddDlg>(0, c->m_oilLog, *g, c->Clock())); }},
            {"fuel-records",
             [this, c, g] { return Shown(std::make_unique<COilRecordDlg>(0, c->m_oilLog, *g, c->Clock())); }},
            {"data-manager", [this, c] { return Shown(std::make_unique<CDataManageDlg>(0, c->m_pointDb)); }},
            {"splash", [this] { return Shown(std::make_unique<CSplashDlg>(m_clock)); }},
            {"warning-overlay",
             [this, c, g] {
                 auto overlay = std::make_unique<COverlayDlg>(*c, m_host);
                 overlay->BringToFront();
                 g->wWarnActive = 1;
                 g->wWarnType = 12;
                 g->wWarnLimit = 60;
                 g->wWarnDistance = 350;
                 g->wSpeed = 72;
                 overlay->Refresh(1);
                 return Owned(std::move(overlay));
             }},
            {"radar-overlay",
             [this, c, g] {
                 auto overlay = std::make_unique<CRadarOverlayDlg>(*c, m_host);
                 overlay->Show();
                 g->wRadarAlert = 1;
                 g->nRadarBand = 3;
                 g->nRadarLevel = 4;
                 overlay->OnTimerEvent(1);
                 return Owned(std::move(overlay));
             }},
            {"speed-window",
             [this, c] {
                 auto speed = std::make_unique<CSpeedFloatDlg>(*c, m_host);
                 EXPECT_TRUE(speed->Create(m_main));
                 return Owned(std::move(speed));
             }},
        };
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
    for (const ScreenCase& c : Screens()) {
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

// ---- What a screen draws at the same time ----------------------------------------------

// The elements a screen draws, as its base keeps them.
struct ScreenElements : CSkinDialog {
    static constexpr auto kLabels = &ScreenElements::m_arrLabels;
    static constexpr auto kSprites = &ScreenElements::m_arrSprites;
    static constexpr auto kButtons = &ScreenElements::m_arrButtons;
};

// A place a screen draws at (an area: draws or takes taps in), named by the items it read
// that give it.
struct Place {
    bool picture = false;  // a sprite's or a button's picture; else a label or an area
    RECT rect{};
    std::vector<String> names;     // none: no item gives it
    std::vector<String> pictures;  // a picture's: the picture items of its size
};

// How the upper of two places lies on the lower one.
enum class Lies { Same, Inside, Across };

// Two places that may overlap: one is meant as the other's background, or they take turns
// in one place. A null name stands for any place.
struct Allowed {
    const char16_t* under;
    const char16_t* over;
    Lies how;
    const char* why;
};

struct ScreenLayout {
    const char* screen;
    std::vector<const char16_t*> areas;  // used by the screen itself, beside its elements
    std::vector<Allowed> allowed;
};

std::vector<Allowed> With(std::vector<Allowed> rules, std::initializer_list<Allowed> more) {
    rules.insert(rules.end(), more);
    return rules;
}

// Every list screen: a row's bar under the row, the scroll thumb on its track. Bar k marks
// row k + 1, so the last bar stands below the last row and never shows; `below` names what
// it lies on.
std::vector<Allowed> ListRows(std::initializer_list<const char16_t*> below) {
    std::vector<Allowed> rules = {
        {u"列表框_起始位置", nullptr, Lies::Inside, "a row's highlight bar is the background of its icon and text"},
        {u"列表框_滑动条_位置", u"列表框_游标_图片", Lies::Across, "the scroll thumb runs on its track"},
    };
    for (const char16_t* name : below)
        rules.push_back({u"列表框_起始位置", name, Lies::Across, "the bar below the last row never shows"});
    return rules;
}
Allowed RowBar(const char16_t* bar) {
    return {bar, nullptr, Lies::Inside, "the selected row's bar is the background of the row's texts"};
}

// The default skin's screens: what each draws beside its elements, and the overlaps it means.
const std::vector<ScreenLayout> kLayouts = {
    {"main",
     {u"主_歌词_点击区域"},
     {
         {u"主_卫星_位置", u"主_卫星_位置", Lies::Same, "the receiver's three states take turns"},
         {u"主_图标_位置", u"主_雷达_位置", Lies::Same, "the limit, the type and the radar pictures take turns"},
         {u"音乐_播放_位置", u"音乐_停止_位置", Lies::Same, "Stop stands in Play's place while music plays"},
         {nullptr, u"主_手势_向右", Lies::Across, "a swipe's arrow shows over the screen for a moment"},
     }},
    {"message-box-ok", {u"对话框_底图文本区域"}, {}},
    {"message-box-okcancel", {u"对话框_底图文本区域"}, {}},
    {"message-box-yesnocancel", {u"对话框_底图文本区域"}, {}},
    {"navi-manage",
     {},
     With(ListRows({u"添加地图_确定_位置"}),
          {{u"导航管理_添加_位置", u"添加地图_确定_位置", Lies::Same, "Done stands in Add's place on a full list"}})},
    {"add-map", {}, ListRows({u"添加地图_确定_位置"})},
    {"navi-icon", {}, ListRows({u"添加地图_确定_位置"})},
    {"music-library", {}, ListRows({u"曲库_随机循环_位置", u"曲库_播放_位置"})},
    {"trip-records", {}, {RowBar(u"行车记录_行1_选择_位置")}},
    {"trip-detail", {}, {RowBar(u"记录详情_行1_选择_位置")}},
    {"fuel-records", {}, {RowBar(u"油耗记录_行1_选择_位置")}},
    {"data-manager", {}, {RowBar(u"数据管理_行1_选择_位置")}},
    {"picker-camera-type", {}, {{u"类型定义_类型_图片_正常", nullptr, Lies::Same, "a choice's picture is its text's background"}}},
    {"picker-speed-limit", {}, {{u"类型定义_类型_图片_正常", nullptr, Lies::Same, "a choice's picture is its text's background"}}},
    {"fuel-statistics", {u"油耗画面_统计油耗_区域", u"油耗画面_统计平均油耗_区域"}, {}},
    {"warning-overlay", {}, {{u"叠加_固定_位置", u"叠加_固定_位置", Lies::Same, "the limit and the type pictures take turns"}}},
};

const ScreenLayout& LayoutOf(const std::string& screen) {
    static const ScreenLayout none{"", {}, {}};
    for (const ScreenLayout& l : kLayouts)
        if (screen == l.screen) return l;
    return none;
}

bool Overlap(const RECT& a, const RECT& b) {
    return std::max(a.left, b.left) < std::min(a.right, b.right) && std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}
bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
bool Within(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// Names the places no item was given for, from the items the screen read (`read`, values in
// `package`): a label by its rectangle item, a picture by the position item of its corner or
// the rectangle item it fills; else as an earlier place of its kind and size straight above
// it (the rows of a list). A picture is also named by the picture items of its size.
void NamePlaces(std::vector<Place>& places, const std::set<String>& read, const std::map<String, String>& package) {
    struct Item {
        String name;
        int v[4] = {0, 0, 0, 0};
        int fields = 0;  // 2: a point, 4: a rectangle, 0: a picture (w x h) or other
        int w = 0, h = 0;
    };
    std::vector<Item> items;
    for (const String& name : read) {
        const auto it = package.find(name);
        if (it == package.end()) continue;
        Item item{name};
        int f[3];
        const int n = ScanSkinValue(it->second, "{%d,%d,%d,%d}", item.v, 4);
        if (n == 4 || (n == 2 && ScanSkinValue(it->second, "{%d,%d}", item.v, 2) == 2))
            item.fields = n;
        else if (ScanSkinValue(it->second, "%d|%d|%d", f, 3) != 3 || !MeasurePackageImage(it->second, item.w, item.h))
            continue;
        items.push_back(item);
    }
    for (size_t i = 0; i < places.size(); ++i) {
        Place& p = places[i];
        if (!p.names.empty()) continue;  // an area of the layout
        const RECT& r = p.rect;
        for (const Item& item : items) {
            const bool rect = item.fields == 4 && SameRect(r, {item.v[0], item.v[1], item.v[2], item.v[3]});
            const bool corner = item.fields == 2 && p.picture && r.left == item.v[0] && r.top == item.v[1];
            if (rect || corner) p.names.push_back(item.name);
        }
        for (size_t j = 0; j < i && p.names.empty(); ++j) {
            const Place& q = places[j];
            if (q.picture == p.picture && q.rect.left == r.left && q.rect.top < r.top &&
                q.rect.right - q.rect.left == r.right - r.left && q.rect.bottom - q.rect.top == r.bottom - r.top)
                p.names = q.names;
        }
        if (!p.picture) continue;
        for (const Item& item : items)
            if (item.fields == 0 && item.w == r.right - r.left && item.h == r.bottom - r.top)
                p.pictures.push_back(item.name);
    }
}

// The places of a screen: its elements and the areas of its layout.
std::vector<Place> PlacesOf(CSkinDialog& screen, const ScreenLayout& layout) {
    std::vector<Place> out;
    for (CSkinLabel* l : screen.*ScreenElements::kLabels) out.push_back({false, l->GetRect(), {}, {}});
    for (CSkinSprite* s : screen.*ScreenElements::kSprites) out.push_back({true, s->GetRect(), {}, {}});
    for (CSkinButton* b : screen.*ScreenElements::kButtons) out.push_back({true, b->GetRect(), {}, {}});
    for (const char16_t* area : layout.areas) {
        Place p{false, {}, {area}, {}};
        EXPECT_EQ(GetSkinRect(p.rect, area), 1) << platform::Utf16ToUtf8(area);
        out.push_back(p);
    }
    return out;
}

bool Named(const Place& p, const char16_t* name) {
    const auto has = [name](const std::vector<String>& names) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    return !name || has(p.names) || has(p.pictures);
}
bool Holds(const Allowed& rule, const Place& under, const Place& over) {
    if (!Named(under, rule.under) || !Named(over, rule.over)) return false;
    switch (rule.how) {
    case Lies::Same: return SameRect(under.rect, over.rect);
    case Lies::Inside: return Within(over.rect, under.rect);
    case Lies::Across: return true;
    }
    return false;
}
std::string Describe(const Place& p) {
    const std::vector<String>& names = p.names.empty() ? p.pictures : p.names;
    std::string out;
    for (size_t i = 0; i < names.size() && i < 3; ++i) out += (i ? "|" : "") + platform::Utf16ToUtf8(names[i]);
    if (names.size() > 3) out += "|...";
    if (out.empty()) out = p.picture ? "a picture" : "a label";
    const RECT& r = p.rect;
    return out + " {" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + "}";
}

// No two places overlap but as the layout allows; and each allowance is needed.
void ExpectNoOverlaps(const std::string& screen, const std::vector<Place>& places, const ScreenLayout& layout) {
    std::vector<bool> needed(layout.allowed.size(), false);
    for (size_t i = 0; i < places.size(); ++i) {
        for (size_t j = i + 1; j < places.size(); ++j) {
            const Place &a = places[i], &b = places[j];
            if (!Overlap(a.rect, b.rect)) continue;
            bool allowed = false;
            for (size_t k = 0; k < layout.allowed.size(); ++k) {
                if (Holds(layout.allowed[k], a, b) || Holds(layout.allowed[k], b, a)) {
                    needed[k] = true;
                    allowed = true;
                }
            }
            EXPECT_TRUE(allowed) << screen << ": " << Describe(a) << " and " << Describe(b) << " overlap";
        }
    }
    for (size_t k = 0; k < needed.size(); ++k)
        EXPECT_TRUE(needed[k]) << screen << ": no overlap is \"" << layout.allowed[k].why << "\"";
}

TEST_F(DefaultSkinScreens, NoTwoPlacesOfAScreenOverlap) {
    const std::map<String, String> package = PackageItems();
    for (const ScreenCase& c : Screens()) {
        SCOPED_TRACE(c.name);
        Owned screen = c.open();
        ASSERT_TRUE(screen);
        platform::PumpMessages();
        const Lookups read = TakeLookups();
        if (auto* skinned = dynamic_cast<CSkinDialog*>(screen.get())) {
            const ScreenLayout& layout = LayoutOf(c.name);
            std::vector<Place> places = PlacesOf(*skinned, layout);
            NamePlaces(places, read.found, package);
            ExpectNoOverlaps(c.name, places, layout);
        }
        screen.reset();
        platform::PumpMessages();
        TakeLookups();
    }
}

// The main screen with a fix, while a song plays with its lyrics shown.
TEST_F(DefaultSkinScreens, NoTwoPlacesOfTheMainScreenOverlap) {
    platform::DestroyWindow(m_main);  // the main screen is the one of that title now
    m_main = 0;
    m_core->m_bStopVoiceThread = 1;  // the test tells the screen of the track itself
    m_core->m_hVoiceThread.Join();
    WriteToneWave(m_dev.Root() + "/Storage Card/Music/song.wav", {60000, 1000, 1, 8, 0.5, 100});
    m_dev.WriteFile("Storage Card/Music/song.lrc", platform::Utf16ToGbk(u"[00:00.00]默认皮肤上的一行歌词\n[00:06.00]第二行\n"));
    ASSERT_EQ(m_core->m_musicPlayer.Init(), 1);
    m_core->m_bLyricsOn = 1;
    const std::map<String, String> package = PackageItems();
    CMainDlg dlg(*m_core, &m_clock);
    m_display.AddIdleAction([&dlg] { return dlg.m_bStartupDone.load() != 0; });
    m_display.AddIdleAction([&] {
        EXPECT_EQ(m_core->m_musicPlayer.Open(u"\\Storage Card\\Music\\song.wav"), 1);
        EXPECT_EQ(m_core->m_musicPlayer.Play(), 1);
        platform::PostMessage(dlg.Window(), WM_MAIN_TRACK, 0, 1);  // the track started
        platform::PostMessage(dlg.Window(), WM_MAIN_TRACK, 0, 0);  // and its lyrics are asked for
        return true;
    });
    m_display.AddIdleAction([&] {
        EXPECT_NE(dlg.m_pLyricPanel, nullptr);
        m_audio.MixMilliseconds(3000);
        // A fix at 120 km/h some way into a trip: the coordinates, three digits each at its
        // home and the trip figures are shown.
        GPS_INFO& g = m_core->m_gpsInfo;
        g.wFixStatus = 8;
        g.wSpeed = 120;
        g.wCourse = 45;
        g.nLatitude = 3114567;
        g.nLongitude = 12147300;
        g.nAltitude = 12;
        g.wYear = 13, g.wMonth = 7, g.wDay = 12, g.wHour = 9, g.wMinute = 30;
        g.trip.wMaxSpeed = 132;
        g.trip.wAvgSpeed = 64;
        g.trip.dwDistance = 52300;
        g.trip.nSecondsWithFix = 4000;
        dlg.DrawInfo(1);
        SaveFrame("main-lyrics");
        const ScreenLayout& layout = LayoutOf("main");
        std::vector<Place> places = PlacesOf(dlg, layout);
        places.push_back({true, m_core->m_rcLyrics, {}, {}});  // the lyrics panel's box
        NamePlaces(places, TakeLookups().found, package);
        ExpectNoOverlaps("main", places, layout);
        platform::PostMessage(dlg.Window(), platform::kMsgClose, 0, 0);
        return true;
    });
    dlg.DoModal();
}

// Each button of the safety-type picker, as the screen shows it, reads the name of its row of
// the warning-type table: its picture is the one its manifest line draws with that name for
// its text. The line is found by the button's place.
TEST_F(DefaultSkinScreens, EachSafetyTypeButtonShowsItsTypesName) {
    std::vector<DefaultSkinLine> lines;
    std::string error;
    ASSERT_TRUE(ParseDefaultSkinManifest(ReadHostFile(std::string(VKR_SOURCE_DIR) + "/data/skin/default/capture.manifest"),
                                         lines, &error))
        << error;
    auto lineNamed = [&](const String& name) -> const DefaultSkinLine* {
        for (const DefaultSkinLine& line : lines)
            if (line.name == name) return &line;
        return nullptr;
    };
    auto picker = std::make_unique<CWarnTypeDlg>();
    const CWarnTypeDlg& dlg = *picker;
    Owned shown = Shown(std::move(picker));
    platform::PumpMessages();
    const platform::Surface screen = m_display.Snapshot();
    for (int k = 0; k < CWarnTypeDlg::kTypeButtons; ++k) {
        const String name = kWarningTypeNames[4 + k].pszName;
        SCOPED_TRACE(platform::Utf16ToUtf8(name));
        const RECT& r = dlg.TypeButton(k).GetRect();
        const DefaultSkinLine* picture = nullptr;
        for (const DefaultSkinLine& line : lines) {
            int at[2];
            const String suffix = u"_位置";
            if (line.name.size() > suffix.size() && line.name.ends_with(suffix) &&
                ScanSkinValue(line.value, "{%d,%d}", at, 2) == 2 && at[0] == r.left && at[1] == r.top)
                picture = lineNamed(line.name.substr(0, line.name.size() - suffix.size()));
        }
        ASSERT_NE(picture, nullptr);
        PictureSpec spec;
        ASSERT_TRUE(ParsePictureSpec(picture->value, spec, &error)) << error;
        spec.text = name;
        const platform::Image expected = DrawPicture(spec, false);
        ASSERT_EQ(expected.width, r.right - r.left);
        ASSERT_EQ(expected.height, r.bottom - r.top);
        int opaque = 0, differing = 0;
        for (int y = 0; y < expected.height; ++y) {
            for (int x = 0; x < expected.width; ++x) {
                const uint32_t want = expected.pixels[static_cast<size_t>(y * expected.width + x)];
                if (want >> 24 != 0xFF) continue;  // the round corners show the background
                ++opaque;
                differing += (screen.At(r.left + x, r.top + y) & 0xFFFFFF) != (want & 0xFFFFFF);
            }
        }
        EXPECT_GT(opaque, expected.width * expected.height * 9 / 10);
        EXPECT_EQ(differing, 0);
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
