// The skin folder (settings, day and night, caching), the screen scale, the layout text and
// picture files of the skin folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/settings_text.h"
#include "platform/base/clock.h"
#include "platform/base/fs.h"
#include "skin/skin_decoder.h"
#include "skin/skin_folder.h"
#include "skin/skin_items.h"
#include "support/gps_fakes.h"
#include "support/skin_fixture.h"
#include "support/temp_device.h"

namespace {

using platform::String;

// Stands in for the receiver's hour. ReadGpsHour returns 0 and leaves h untouched while hour is
// negative, otherwise it stores hour and returns 1. The calls count goes up in both cases, so a
// test can tell an unsuccessful probe from one that was not made.
struct FakeHourSource : IGpsHourSource {
    int ReadGpsHour(int& h) override {
        ++calls;
        if (hour < 0) return 0;
        h = hour;
        return 1;
    }
    int hour = -1;  // -1: the probe finds no receiver
    int calls = 0;
};

// Sets VKR_SCREEN while it lives.
class ScreenSize {
public:
    // The third argument of setenv overwrites a value already there. The skin folder keeps what it
    // has computed, so a test calls Reset after creating this object to have the new size taken
    // up.
    explicit ScreenSize(const char* size) { setenv("VKR_SCREEN", size, 1); }
    ~ScreenSize() { unsetenv("VKR_SCREEN"); }
};

// Plugs the fake clock and the fake probe into the skin folder that GetSkinFolder hands out. That
// object is shared by the tests, so whatever a test sets there has to be undone or reset.
class SkinFolderTest : public ::testing::Test {
protected:
    SkinFolderTest() {
        GetSkinFolder().SetClock(&clock);
        GetSkinFolder().SetHourSource(&probe);
    }
    // This body runs before the members are destroyed, so the shared skin folder lets go of clock
    // and probe while both still exist. The settings are reloaded while the temporary device is
    // still there.
    ~SkinFolderTest() override {
        GetSkinFolder().SetClock(nullptr);
        GetSkinFolder().SetHourSource(nullptr);
        LoadSettingsText(1);
    }

    // The order matters: the file must be written before it is loaded, and Reset must follow
    // because a skin path already computed survives a reload of the settings.
    void Settings(const std::string& text) {
        dev.WriteFile("vkr/config.ini", text);
        LoadSettingsText(1);
        GetSkinFolder().Reset();
    }
    void ClockHour(int hour) {
        platform::LocalTime t;
        t.year = 2026;
        t.hour = hour;
        clock.SetNow(t);
    }

    TempDevice dev;
    FreshSkinState fresh;
    platform::FakeClock clock;
    FakeHourSource probe;
};

// The two numbers bound a half-open range of day hours: with {6,18} hour 6 is day, 17 is still day
// and 18 is night. The range does not wrap past midnight: with {18,6} no hour is both at least 18
// and below 6, so 20, 3 and 12 all give night. A missing or malformed setting gives day without
// asking the probe, even at hour 23.
TEST_F(SkinFolderTest, DayAndNight) {
    struct Row {
        const char* settings;
        int clockHour, probeHour;
        const char16_t* suffix;
        bool probed;
    };
    const Row rows[] = {
        {"auto_select_ui={6,18}\n", 5, -1, u"\\night\\", true},
        {"auto_select_ui={6,18}\n", 6, -1, u"\\day\\", true},
        {"auto_select_ui={6,18}\n", 17, -1, u"\\day\\", true},
        {"auto_select_ui={6,18}\n", 18, -1, u"\\night\\", true},
        {"auto_select_ui={18,6}\n", 20, -1, u"\\night\\", true},
        {"auto_select_ui={18,6}\n", 3, -1, u"\\night\\", true},
        {"auto_select_ui={18,6}\n", 12, -1, u"\\night\\", true},
        {"volume=3\n", 23, 23, u"\\day\\", false},
        {"auto_select_ui=abc\n", 23, 23, u"\\day\\", false},
        {"auto_select_ui={6}\n", 23, 23, u"\\day\\", false},
        {"auto_select_ui={6,18}\n", 20, 7, u"\\day\\", true},  // the receiver's hour wins
        {"auto_select_ui={6,18}\n", 7, 20, u"\\night\\", true},
    };
    for (const Row& r : rows) {
        Settings(r.settings);
        ClockHour(r.clockHour);
        probe.hour = r.probeHour;
        // Settings resets the skin folder but not the probe, so the count starts from zero for
        // each row.
        probe.calls = 0;
        EXPECT_EQ(GetSkinPath(), GetAppPath() + u"RES_800x480" + r.suffix) << r.settings << r.clockHour;
        EXPECT_EQ(probe.calls, r.probed ? 1 : 0) << r.settings << r.clockHour;
    }
}

TEST_F(SkinFolderTest, FolderChoice) {
    // The file also creates the folder, which has to exist for skin_path to be taken.
    dev.WriteFile("Storage Card/Skin1/day/font.ttf", "x");
    Settings("skin_path=\\Storage Card\\Skin1\n");  // arrives lower-cased
    const String chosen = GetSkinPath();
    EXPECT_EQ(chosen, u"\\storage card\\skin1\\day\\");
    // The chosen path is lower-case while the folder on disk is not, so the host lookup has to
    // match names regardless of case.
    EXPECT_EQ(platform::fs::ToHost(chosen + u"font.ttf"), dev.Root() + "/Storage Card/Skin1/day/font.ttf");
    {
        ScreenSize screen("1024x600");  // plays no part when skin_path exists
        GetSkinFolder().Reset();
        EXPECT_EQ(GetSkinPath(), chosen);
        // The folder does not exist, so the choice falls back to the application folder and the
        // screen size, here still 1024x600.
        Settings("skin_path=\\Storage Card\\Nothing\n");
        EXPECT_EQ(GetSkinPath(), GetAppPath() + u"RES_1024x600\\day\\");
    }
    // An empty skin_path counts as none. The ScreenSize object is gone by now, so the size is back
    // to 800x480.
    Settings("skin_path=\n");
    EXPECT_EQ(GetSkinPath(), GetAppPath() + u"RES_800x480\\day\\");
    // The skin path already ends in a backslash and the suffix starts with one, hence the doubled
    // separator. Going up from day and then from RES_800x480 ends in the application folder.
    EXPECT_EQ(GetResourceIniPath(), GetAppPath() + u"RES_800x480\\day\\\\..\\..\\resource.ini");
}

TEST_F(SkinFolderTest, ComputedOnceAndReplacedOnlyAfterwards) {
    Settings("auto_select_ui={6,18}\n");
    ClockHour(12);
    EXPECT_FALSE(SetSkinPath(u"\\elsewhere\\"));  // nothing computed yet: nothing changes
    const String day = GetSkinPath();
    EXPECT_EQ(day, GetAppPath() + u"RES_800x480\\day\\");
    // Written and loaded by hand, because Settings would also call Reset. With {18,19} at hour 1 a
    // fresh computation would give night, so an unchanged path and a single probe call show that
    // the first result is kept.
    dev.WriteFile("vkr/config.ini", "auto_select_ui={18,19}\n");
    LoadSettingsText(1);
    ClockHour(1);
    EXPECT_EQ(GetSkinPath(), day);
    EXPECT_EQ(probe.calls, 1);
    // Once a path has been computed, an empty one is accepted with true but replaces nothing.
    EXPECT_TRUE(SetSkinPath(u""));
    EXPECT_EQ(GetSkinPath(), day);
    EXPECT_TRUE(SetSkinPath(u"\\other\\night\\"));
    EXPECT_EQ(GetSkinPath(), u"\\other\\night\\");
}

TEST_F(SkinFolderTest, ScreenScale) {
    // Without the scaled mode the scale is 1 for every size listed here, and points pass through
    // unchanged.
    for (const char* size : {"800x480", "480x272", "1024x600"}) {
        ScreenSize screen(size);
        GetSkinFolder().Reset();
        EXPECT_EQ(GetUIScale(), 1.0f) << size;
        POINT p{100, 50};
        ScalePoint(p);
        EXPECT_EQ(p.x, 100);
        EXPECT_EQ(p.y, 50);
    }
    struct Row {
        const char* size;
        float scale;
    };
    // In scaled mode the scale is 480 divided by the screen height: 480 / 600 = 0.8. The width
    // plays no part, as 800 / 1024 would give about 0.78.
    for (const Row& r : {Row{"800x480", 1.0f}, Row{"480x272", static_cast<float>(480.0 / 272)},
                         Row{"1024x600", 0.8f}}) {
        ScreenSize screen(r.size);
        GetSkinFolder().Reset();
        GetSkinFolder().SetScaledMode(true);
        EXPECT_EQ(GetUIScale(), r.scale) << r.size;
    }
    // 1024 x 600 stays the scale once computed, whatever the screen says later.
    EXPECT_EQ(GetUIScale(), 0.8f);
    // Scaling divides by the scale and truncates: 100 / 0.8 = 125, and 50 / 0.8 = 62.5 becomes 62.
    POINT p{100, 50};
    ScalePoint(p);
    EXPECT_EQ(p.x, 125);
    EXPECT_EQ(p.y, 62);
    RECT r{800, 480, -100, 3};
    ScaleRect(r);
    EXPECT_EQ(r.left, 1000);  // 800 * 1.25f in float; 999 if it went through 1/0.8 in double
    EXPECT_EQ(r.top, 600);
    EXPECT_EQ(r.right, -125);
    EXPECT_EQ(r.bottom, 3);  // 3.75 truncated
}

TEST_F(SkinFolderTest, LayoutText) {
    Settings("");
    // The file is stored as GBK and must come back as UTF-16.
    dev.WriteFile("vkr/layout.ini", platform::Utf16ToGbk(u"标题=一"));
    String text, path = GetAppPath() + u"layout.ini";
    EXPECT_TRUE(LoadLayoutText(text, path));
    EXPECT_EQ(text, u"标题=一");
    // Finding the requested file leaves the scaled mode off; only the fallback below turns it on.
    EXPECT_FALSE(GetSkinFolder().IsScaledMode());

    // Missing: the default folder's resource.ini, two folders up, and the scaled mode.
    dev.WriteFile("vkr/resource.ini", "a=b");
    path = GetAppPath() + u"missing.ini";
    EXPECT_TRUE(LoadLayoutText(text, path));
    EXPECT_EQ(text, u"a=b");
    EXPECT_EQ(GetSkinPath(), GetAppPath() + u"RES_800x480\\day\\");
    // The path is an in-out argument: after the fallback it names the file that was really read.
    EXPECT_EQ(path, GetResourceIniPath());
    EXPECT_TRUE(GetSkinFolder().IsScaledMode());

    // Missing in both places: the exit log and exit code 1.
    GetSkinFolder().Reset();
    platform::fs::Remove(GetAppPath() + u"resource.ini");
    // Records the exit code, so the test goes on after the fatal exit and can look at the log.
    RecordedFatalExits exits;
    path = GetAppPath() + u"missing.ini";
    EXPECT_FALSE(LoadLayoutText(text, path));
    EXPECT_EQ(exits.codes, std::vector<int>{1});
    EXPECT_EQ(dev.ReadFile("vkr/USER/ExitMsg.LOG"),
              platform::Utf16ToGbk(u"缺少对应分辨率的UI配置文件！\n" + GetResourceIniPath() + u"\r\n"));
    EXPECT_FALSE(GetSkinFolder().IsScaledMode());
}

int g_decodes = 0;
std::vector<uint8_t> g_bytes;
int g_type = -1;
// Takes the first two bytes as width and height, so the file bytes 2, 3 become a 2 x 3 picture of
// six equal pixels. Fewer than two bytes count as a picture that cannot be decoded. The globals
// keep the arguments of the latest call and the number of calls.
std::unique_ptr<platform::Image> FileDecoder(int type, const uint8_t* data, size_t size) {
    ++g_decodes;
    g_bytes.assign(data, data + size);
    g_type = type;
    if (size < 2) return nullptr;
    auto image = std::make_unique<platform::Image>();
    image->width = data[0];
    image->height = data[1];
    image->pixels.assign(size_t(data[0]) * data[1], 0xFF102030u);
    return image;
}

TEST_F(SkinFolderTest, PictureFilesWithACacheOfTheirOwn) {
    Settings("");
    YesAnsweringMessages messages;
    RecordingMainWindow mainWindow;
    SkinImageDecoder previous = SetSkinImageDecoder(FileDecoder);
    g_decodes = 0;
    dev.WriteFile("vkr/RES_800x480/day/icons/nav.PNG", std::string("\x02\x03", 2));
    // One byte is too short for FileDecoder, so this file exists but fails to decode.
    dev.WriteFile("vkr/RES_800x480/day/bad.bmp", "x");

    std::unique_ptr<platform::Image> a = LoadImageFile(u"icons\\nav.PNG");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(g_type, 3);
    EXPECT_EQ(g_bytes, (std::vector<uint8_t>{2, 3}));
    a.reset();  // the cache keeps its own copy
    // The count of one decode below proves that this picture came from the cache, although the
    // first one has been destroyed.
    std::unique_ptr<platform::Image> b = LoadImageFile(u"icons\\nav.PNG");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->width, 2);
    EXPECT_EQ(b->height, 3);
    EXPECT_EQ(g_decodes, 1);
    // An emptied cache forces the file to be decoded again, which raises the count to 2.
    GetSkinFolder().ClearImageCache();
    EXPECT_NE(LoadImageFile(u"icons\\nav.PNG"), nullptr);
    EXPECT_EQ(g_decodes, 2);

    EXPECT_EQ(LoadImageFile(u"none.png"), nullptr);
    EXPECT_EQ(LoadImageFile(u"bad.bmp"), nullptr);
    // A missing file is reported with its full path, an undecodable one with the name as it was
    // passed in. The two failures together post just one message to the main window.
    const std::vector<YesAnsweringMessages::Shown> shown = messages.All();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, u"文件不存在：" + GetSkinPath() + u"none.png");
    EXPECT_EQ(shown[1].text, u"找不到项目配置:bad.bmp");
    ASSERT_EQ(mainWindow.Posts().size(), 1u);
    EXPECT_EQ(mainWindow.Posts()[0].message, 0x0010u);
    SetSkinImageDecoder(previous);
}

}  // namespace
