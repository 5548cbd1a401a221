#include "skin/skin_dialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "core/files.h"
#include "platform/window/window_dc.h"
#include "skin/skin_folder.h"
#include "skin_ui_fixture.h"

namespace {

constexpr uint32_t kBlue = 0xFF2040C0, kGreen = 0xFF20C040, kRed = 0xFFC02020, kYellow = 0xFFE0E000,
                   kGrey = 0xFF606060;

// A full-screen screen with one button, one two-frame sprite and one label.
class TestScreen : public CSkinDialog {
public:
    TestScreen() { m_strBackgroundFile = u"测试_背景"; }

    bool OnInitDialog() override {
        CSkinDialog::OnInitDialog();
        AddButton(m_button, 7, u"测试_按钮_位置", u"测试_按钮_正常", u"测试_按钮_按下");
        AddButton(m_second, 8, u"测试_按钮2_位置", u"测试_按钮_按下", u"测试_按钮_正常");  // overlaps the first
        AddSprite(m_sprite, u"测试_精灵_位置");
        m_sprite.AddFrame(u"测试_精灵_1");
        AddLabel(m_label, 1, u"测试_标签");
        return true;
    }
    void OnButtonClick(unsigned id) override {
        m_clicks.push_back(id);
        m_pressedDuringClick = id == 7 ? m_button.IsPressed() : m_second.IsPressed();
    }
    intptr_t WindowProc(platform::WindowId w, uint32_t msg, uintptr_t wp, intptr_t lp) override {
        if (msg == platform::kMsgLButtonDown || msg == platform::kMsgLButtonUp) ++m_mouseSeen;
        if (msg == platform::kMsgPaint) ++m_paints;
        return CSkinDialog::WindowProc(w, msg, wp, lp);
    }
    size_t ButtonCount() const { return m_arrButtons.size(); }
    size_t ElementCount() const { return m_arrElements.size(); }

    CSkinButton m_button, m_second;
    CSkinSprite m_sprite;
    CSkinLabel m_label;
    std::vector<unsigned> m_clicks;
    bool m_pressedDuringClick = false;
    int m_mouseSeen = 0;
    int m_paints = 0;
};

class SkinDialogTest : public SkinUiTest {
protected:
    void SetUp() override { WriteTestSkin(); }
    void WriteTestSkin() {
        SkinUiPackage()
            .Image(u"测试_背景", 800, 480, kBlue)
            .Image(u"测试_按钮_正常", 100, 50, kGreen)
            .Image(u"测试_按钮_按下", 100, 50, kRed)
            .Text(u"测试_按钮_位置", u"{100,100}")
            .Text(u"测试_按钮2_位置", u"{150,110}")
            .Image(u"测试_精灵_1", 40, 40, kYellow)
            .Text(u"测试_精灵_位置", u"{300,100}")
            .Text(u"测试_标签", u"{400,300,600,330}")
            .Write(m_dev);
    }

    // Creates the screen shown and painted.
    void Show(CSkinDialog& screen) {
        ASSERT_TRUE(screen.Create(0));
        platform::ShowWindow(screen.Window(), platform::kShow);
        platform::PumpMessages();
    }
};

TEST_F(SkinDialogTest, ShowsBackgroundButtonsSpritesAndLabelsAtTheSkinsPlaces) {
    TestScreen screen;
    screen.m_label.m_nStyle = LABEL_STYLE_GREY_BACKGROUND;
    screen.m_label.SetText(u"WWWW");
    Show(screen);
    platform::Rect rect;
    platform::GetWindowRect(screen.Window(), rect);
    EXPECT_EQ(rect, (platform::Rect{0, 0, 800, 480}));
    EXPECT_EQ(ScreenPixel(5, 5), kBlue & 0xFFFFFF);
    EXPECT_EQ(ScreenPixel(100, 100), kGreen & 0xFFFFFF);  // the first button's top-left corner
    EXPECT_EQ(ScreenPixel(149, 149), kGreen & 0xFFFFFF);
    EXPECT_EQ(ScreenPixel(199, 149), kRed & 0xFFFFFF);  // the second one, drawn later, on top
    EXPECT_EQ(ScreenPixel(249, 159), kRed & 0xFFFFFF);
    EXPECT_EQ(ScreenPixel(250, 160), kBlue & 0xFFFFFF);
    EXPECT_EQ(ScreenPixel(300, 100), kYellow & 0xFFFFFF);
    EXPECT_EQ(ScreenPixel(339, 139), kYellow & 0xFFFFFF);
    EXPECT_EQ(ScreenPixel(340, 140), kBlue & 0xFFFFFF);
    // The grey label fills its text's box at the rectangle's centre, and nothing outside.
    EXPECT_EQ(ScreenPixel(500, 315), 0x808080u);
    EXPECT_EQ(ScreenPixel(401, 301), kBlue & 0xFFFFFF);
}

TEST_F(SkinDialogTest, TouchRouting) {
    TestScreen screen;
    Show(screen);
    // A press outside every button is consumed as well as its release.
    m_display.Tap(700, 400);
    platform::PumpMessages();
    EXPECT_EQ(screen.m_mouseSeen, 0);
    EXPECT_TRUE(screen.m_clicks.empty());

    // Press and release inside: a click while still pressed; the first of two overlapping
    // buttons takes the press.
    m_display.Press(160, 120);
    platform::PumpMessages();
    EXPECT_TRUE(screen.m_button.IsPressed());
    EXPECT_FALSE(screen.m_second.IsPressed());
    EXPECT_EQ(ScreenPixel(120, 120), kRed & 0xFFFFFF);
    m_display.Release(160, 120);
    platform::PumpMessages();
    EXPECT_EQ(screen.m_clicks, (std::vector<unsigned>{7}));
    EXPECT_TRUE(screen.m_pressedDuringClick);
    EXPECT_FALSE(screen.m_button.IsPressed());
    EXPECT_EQ(ScreenPixel(120, 120), kGreen & 0xFFFFFF);

    // Press inside, release outside: no click, the normal look again.
    m_display.Press(120, 120);
    platform::PumpMessages();
    EXPECT_EQ(ScreenPixel(120, 120), kRed & 0xFFFFFF);
    m_display.Move(500, 400);
    m_display.Release(500, 400);
    platform::PumpMessages();
    EXPECT_EQ(screen.m_clicks.size(), 1u);
    EXPECT_FALSE(screen.m_button.IsPressed());
    EXPECT_EQ(ScreenPixel(120, 120), kGreen & 0xFFFFFF);

    // A disabled button takes no press; the one under it does.
    screen.m_button.m_bEnabled = 0;
    m_display.Tap(160, 120);
    platform::PumpMessages();
    EXPECT_EQ(screen.m_clicks, (std::vector<unsigned>{7, 8}));
    EXPECT_EQ(screen.m_mouseSeen, 0);
    platform::DestroyWindow(screen.Window());
}

TEST_F(SkinDialogTest, ElementsAreAddedOnceAcrossRuns) {
    TestScreen screen;
    Show(screen);
    platform::DestroyWindow(screen.Window());
    platform::PumpMessages();
    Show(screen);  // the kept screen is set up again
    EXPECT_EQ(screen.ButtonCount(), 2u);
    EXPECT_EQ(screen.ElementCount(), 4u);
    m_display.Tap(120, 120);
    platform::PumpMessages();
    EXPECT_EQ(screen.m_clicks, (std::vector<unsigned>{7}));
    // A button reset and added again answers again, still registered once.
    screen.m_button.Reset();
    screen.AddButton(screen.m_button, 7, u"测试_按钮_位置", u"测试_按钮_正常", u"测试_按钮_按下");
    EXPECT_EQ(screen.ButtonCount(), 2u);
    m_display.Tap(120, 120);
    platform::PumpMessages();
    EXPECT_EQ(screen.m_clicks, (std::vector<unsigned>{7, 7}));
    platform::DestroyWindow(screen.Window());
}

TEST_F(SkinDialogTest, DrawOrderOfSpritesAndLabels) {
    TestScreen screen;
    // The label lies over the sprite: a grey box of "WWWWWWWWWW" centred at (320, 120).
    screen.m_label.m_nStyle = LABEL_STYLE_GREY_BACKGROUND;
    screen.m_label.SetText(u"WWWWWWWWWW");
    Show(screen);
    screen.m_label.Init({220, 105, 420, 135}, &screen, 1, 30, u"");
    screen.Redraw();
    EXPECT_EQ(ScreenPixel(320, 120), 0x808080u);  // labels on top by default
    screen.SetDrawOrder(1);
    screen.Redraw();
    EXPECT_EQ(ScreenPixel(320, 120), kYellow & 0xFFFFFF);  // the sprite hides the label
    platform::DestroyWindow(screen.Window());
}

TEST_F(SkinDialogTest, CloseNoticeRepaintsTheParent) {
    TestScreen parent;
    Show(parent);
    const int paints = parent.m_paints;
    class Child : public CSkinDialog {
    public:
        explicit Child(platform::WindowId parent) : CSkinDialog(parent) { m_strBackgroundFile = u"测试_背景"; }
    };
    Child child(parent.Window());
    m_display.AddIdleAction([&] {
        if (!child.Window()) return false;
        child.OnOK();
        return true;
    });
    EXPECT_EQ(child.DoModal(), platform::kIdOk);
    platform::PumpMessages();
    EXPECT_GT(parent.m_paints, paints);
    platform::DestroyWindow(parent.Window());
}

TEST_F(SkinDialogTest, MissingBackgroundsEndTheProgram) {
    RecordedFatalExits exits;
    struct Case {
        const char16_t* item;
        std::u16string log;
    };
    const Case cases[] = {{u"", u"背景文件不存在"}, {u"测试_没有", u"配置项不存在：测试_没有"}};
    for (const Case& c : cases) {
        // Each case is a run of its own: the program ends after the message.
        std::filesystem::remove(m_dev.ProgramFile("USER/ExitMsg.LOG"));
        class Bare : public CSkinDialog {
        public:
            explicit Bare(const char16_t* item) { m_strBackgroundFile = item; }
        } bare(c.item);
        EXPECT_EQ(bare.DoModal(), -1);
        EXPECT_EQ(m_dev.ReadFile("vkr/USER/ExitMsg.LOG"), UnicodeToAnsi(c.log + u"\r\n"));
    }
    EXPECT_EQ(exits.codes, (std::vector<int>{1, 1}));
}

class PopupScreen : public CSkinDialog {
public:
    explicit PopupScreen(const char16_t* background) {
        m_strBackgroundFile = background;
        m_bFullScreen = 0;
    }
};

TEST_F(SkinDialogTest, CentredAndOversizePopups) {
    SkinUiPackage()
        .Image(u"测试_背景", 800, 480, kBlue)
        // A popup with a transparent corner, and one wider than the screen.
        .Image(u"测试_弹出", PngOf(300, 200, [](int x, int y) { return x < 10 && y < 10 ? 0x00000000u : kGrey; }))
        .Image(u"测试_宽图", PngOf(900, 200, [](int x, int y) { return x < 10 && y < 10 ? 0x00000000u : kGrey; }))
        .Write(m_dev);

    // What the screen shows behind the popup: a window painted green there.
    class Plain : public platform::WindowHandler {} handler;
    const platform::WindowId behind = platform::CreateWindow({u"Plain", u"", {0, 0, 800, 480}}, &handler);
    {
        platform::WindowDc dc(behind);
        dc.FillSolidRect(0, 0, 800, 480, 0x40C020);  // COLORREF of kGreen
    }
    platform::ShowWindow(behind, platform::kShow);
    platform::SetForegroundWindow(behind);

    PopupScreen centred(u"测试_弹出");
    ASSERT_TRUE(centred.Create(behind));
    platform::Rect rect;
    platform::GetWindowRect(centred.Window(), rect);
    EXPECT_EQ(rect, (platform::Rect{250, 140, 550, 340}));
    platform::ShowWindow(centred.Window(), platform::kShow);
    platform::PumpMessages();
    EXPECT_EQ(ScreenPixel(252, 142), kGreen & 0xFFFFFF);  // the transparent corner
    EXPECT_EQ(ScreenPixel(300, 200), kGrey & 0xFFFFFF);
    platform::DestroyWindow(centred.Window());

    PopupScreen wide(u"测试_宽图");
    ASSERT_TRUE(wide.Create(behind));
    platform::GetWindowRect(wide.Window(), rect);
    EXPECT_EQ(rect, (platform::Rect{0, 0, 900, 200}));
    platform::ShowWindow(wide.Window(), platform::kShow);
    platform::PumpMessages();
    EXPECT_EQ(ScreenPixel(2, 2), 0u);  // starts black
    platform::DestroyWindow(wide.Window());
    platform::DestroyWindow(behind);
}

// A see-through popup with a half-transparent button and a sprite, kept between runs as the
// program keeps its screens.
class SeeThroughPopup : public PopupScreen {
public:
    SeeThroughPopup() : PopupScreen(u"测试_透明") {}
    bool OnInitDialog() override {
        CSkinDialog::OnInitDialog();
        AddButtonAt(m_button, {100, 50}, 1, u"测试_半透明", u"测试_半透明");
        AddSpriteAt(m_sprite, 10, 10);
        m_sprite.AddFrame(u"测试_精灵_1");
        return true;
    }
    CSkinButton m_button;
    CSkinSprite m_sprite;
};

// Pictures are decoded when a screen shows and let go when it closes: a screen laid out but
// not drawn holds none, and a popup opened again over another screen blends its buttons over
// what it shows now, not over what it showed the first time.
TEST_F(SkinDialogTest, PicturesComeWithTheShowingScreenAndGoWhenItCloses) {
    SkinUiPackage()
        .Image(u"测试_透明", 300, 200, 0x00000000)
        .Image(u"测试_半透明", 40, 20, 0x80FF0000)
        .Image(u"测试_精灵_1", 40, 40, kYellow)
        .Write(m_dev);
    class Plain : public platform::WindowHandler {} handler;
    const platform::WindowId behind = platform::CreateWindow({u"Plain", u"", {0, 0, 800, 480}}, &handler);
    platform::ShowWindow(behind, platform::kShow);
    SeeThroughPopup popup;
    uint32_t buttonOver[2] = {};
    for (int run = 0; run < 2; ++run) {
        {
            platform::WindowDc dc(behind);
            dc.FillSolidRect(0, 0, 800, 480, run == 0 ? 0x00C000 : 0xC00000);  // green, then blue
        }
        platform::SetForegroundWindow(behind);
        ASSERT_TRUE(popup.Create(behind));
        EXPECT_EQ(popup.m_sprite.GetRect().right, 50);  // its size, from the header
        EXPECT_EQ(popup.m_sprite.GetRect().bottom, 50);
        EXPECT_FALSE(popup.m_sprite.HasImage());  // not drawn yet
        platform::ShowWindow(popup.Window(), platform::kShow);
        platform::PumpMessages();
        EXPECT_TRUE(popup.m_sprite.HasImage());
        EXPECT_EQ(ScreenPixel(250 + 20, 140 + 20), kYellow & 0xFFFFFF);
        buttonOver[run] = ScreenPixel(250 + 110, 140 + 60);
        platform::DestroyWindow(popup.Window());
        EXPECT_FALSE(popup.m_sprite.HasImage());
    }
    // Half red over green, then half red over blue (0xRRGGBB).
    auto channel = [](uint32_t pixel, int shift) { return (pixel >> shift) & 0xFF; };
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        EXPECT_GT(channel(buttonOver[run], 16), 0x60u) << std::hex << buttonOver[run];
        EXPECT_GT(channel(buttonOver[run], run == 0 ? 8 : 0), 0x40u) << std::hex << buttonOver[run];
        EXPECT_LT(channel(buttonOver[run], run == 0 ? 0 : 8), 0x10u) << std::hex << buttonOver[run];
    }
    platform::DestroyWindow(behind);
}

TEST_F(SkinDialogTest, ScaledModeStretchesFramesAndMapsTouches) {
    setenv("VKR_SCREEN", "1024x600", 1);
    RecordedFatalExits exits;
    WriteTestSkin();  // the package is named by the screen size
    GetSkinFolder().SetScaledMode(true);
    ASSERT_FLOAT_EQ(GetUIScale(), 0.8f);
    TestScreen screen;
    Show(screen);
    EXPECT_EQ(ScreenPixel(995, 300), kBlue & 0xFFFFFF);
    EXPECT_EQ(ScreenPixel(1000, 300), 0u);  // the black strip, 24 pixels wide
    EXPECT_EQ(ScreenPixel(1023, 599), 0u);
    EXPECT_EQ(ScreenPixel(130, 130), kGreen & 0xFFFFFF);  // the button at design (100, 100)

    // Screen (130, 200) is design (104, 160): below both buttons; (185, 180) is (148, 144).
    m_display.Tap(130, 200);
    platform::PumpMessages();
    EXPECT_TRUE(screen.m_clicks.empty());
    m_display.Tap(185, 180);
    platform::PumpMessages();
    EXPECT_EQ(screen.m_clicks, (std::vector<unsigned>{7}));
    platform::DestroyWindow(screen.Window());
    unsetenv("VKR_SCREEN");
}

}  // namespace
