#include <gtest/gtest.h>

#include <vector>

#include "platform/window/window.h"
#include "skin/mem_dc.h"
#include "skin/skin_element_button.h"
#include "skin/skin_element_label.h"
#include "skin/skin_element_sprite.h"
#include "skin_ui_fixture.h"
#include "support/gps_fakes.h"

namespace {

constexpr uint32_t kRed = 0xFFC02020, kGreen = 0xFF20C040, kBlue = 0xFF2040C0;

// A memory DC over a bitmap of its own.
struct Canvas {
    platform::Dc dc;
    platform::Bitmap bitmap;
    Canvas(int w, int h) {
        bitmap.Create(w, h);
        dc.SelectObject(&bitmap);
    }
    uint32_t At(int x, int y) const { return dc.GetPixel(x, y); }  // COLORREF
};

constexpr uint32_t RefOf(uint32_t argb) { return platform::PixelToColorRef(argb & 0xFFFFFF); }

class SkinElementsTest : public SkinUiTest {
protected:
    void SetUp() override {
        SkinUiPackage()
            .Image(u"帧_零", 100, 20, kRed)
            .Image(u"帧_一", 50, 20, kGreen)
            .Image(u"帧_二", 100, 20, kBlue)
            .Text(u"帧_坏", u"1|100|20")  // a type the package cannot hold
            .Image(u"钮_正常", 20, 10, 0x80FF0000)  // half-transparent red
            .Image(u"钮_按下", 20, 10, kGreen)
            .Image(u"钮_禁用", 20, 10, kBlue)
            .Write(m_dev);
    }
};

TEST_F(SkinElementsTest, SpriteFrames) {
    YesAnsweringMessages messages;
    CSkinSprite sprite;
    sprite.Place(200, 10, nullptr);
    sprite.AddFrame(u"帧_零");
    sprite.AddFrame(u"帧_一");
    sprite.AddFrame(u"帧_二");
    EXPECT_TRUE(messages.All().empty());
    EXPECT_EQ(sprite.GetRect().right, 300);  // the first frame sets the rectangle

    struct Case {
        int n;
        int frame;
    };
    for (const Case& c : {Case{7, 1}, Case{-1, 0}, Case{2, 2}, Case{3, 0}}) {
        sprite.SetFrame(c.n);
        EXPECT_EQ(sprite.GetFrame(), c.frame) << c.n;
    }
    sprite.SetFrame(2);
    sprite.NextFrame();
    EXPECT_EQ(sprite.GetFrame(), 0);  // wraps

    // Sliding in from the left of the home position, 100 px wide frames.
    for (const Case& c : {Case{0, 100}, Case{3, 160}, Case{5, 200}, Case{6, 220}}) {
        sprite.SetFrameSliding(0, c.n);
        EXPECT_EQ(sprite.GetX(), c.frame) << "step " << c.n;
        EXPECT_EQ(sprite.GetRect().right - sprite.GetRect().left, 100);
    }

    // A missing frame is reported, kept as an empty frame, and falls back to frame 0; so
    // does one that does not decode.
    sprite.AddFrame(u"帧_没有");
    const auto shown = messages.All();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, u"找不到项目配置:帧_没有");
    sprite.AddFrame(u"帧_坏");
    EXPECT_EQ(sprite.GetFrameCount(), 5);
    sprite.SetFrame(1);
    sprite.SetFrame(3);
    EXPECT_EQ(sprite.GetFrame(), 0);
    sprite.SetFrame(1);
    sprite.SetFrame(4);
    EXPECT_EQ(sprite.GetFrame(), 0);
    EXPECT_EQ(sprite.GetRect().right - sprite.GetRect().left, 100);

    // Drawn at its place; hidden, it draws nothing and lets its pixels go.
    Canvas canvas(400, 40);
    sprite.SetFrameSliding(1, 5);
    sprite.Draw(canvas.dc);
    EXPECT_EQ(canvas.At(210, 15), RefOf(kGreen));
    sprite.m_bVisible = 0;
    sprite.Draw(canvas.dc);
    EXPECT_FALSE(sprite.HasImage());
    sprite.Clear();
    EXPECT_EQ(sprite.GetFrameCount(), 0);
    sprite.SetFrame(3);  // nothing to show, nothing happens
    EXPECT_EQ(sprite.GetFrame(), 0);
}

TEST_F(SkinElementsTest, ButtonLooksAreCachedOverTheBackground) {
    Canvas canvas(100, 100);
    canvas.dc.FillSolidRect(0, 0, 100, 100, 0xFFFFFF);
    CSkinButton b;
    b.Init({10, 10}, nullptr, 1, u"钮_正常", u"钮_按下");
    EXPECT_EQ(b.GetRect().right, 30);
    EXPECT_EQ(b.GetRect().bottom, 20);
    b.Draw(canvas.dc);
    const uint32_t overWhite = canvas.At(15, 15);
    EXPECT_NE(overWhite, 0xFFFFFFu);
    EXPECT_NE(overWhite, RefOf(0xFFFF0000));
    // The cached look is copied as it was: a new background under the button is not seen.
    canvas.dc.FillSolidRect(0, 0, 100, 100, 0x000000);
    b.Draw(canvas.dc);
    EXPECT_EQ(canvas.At(15, 15), overWhite);
    EXPECT_EQ(canvas.At(35, 15), 0u);

    // Press (the point on the left/top edge is inside, right/bottom outside).
    EXPECT_EQ(b.OnPress(30, 15), 0);
    EXPECT_EQ(b.OnPress(10, 10), 1);
    b.Draw(canvas.dc);
    EXPECT_EQ(canvas.At(15, 15), RefOf(kGreen));
    // Disabled overrides pressed.
    b.SetDisabledImage(u"钮_禁用");
    b.m_bEnabled = 0;
    b.Draw(canvas.dc);
    EXPECT_EQ(canvas.At(15, 15), RefOf(kBlue));
    EXPECT_EQ(b.OnRelease(15, 15), 0);  // a disabled button keeps its state
    EXPECT_TRUE(b.IsPressed());

    // Reset drops the caches: the normal look is blended again, over black now.
    b.Reset();
    b.Draw(canvas.dc);
    EXPECT_NE(canvas.At(15, 15), overWhite);
    EXPECT_FALSE(b.IsPressed());
}

TEST_F(SkinElementsTest, ButtonMovesAndPreloadedSprite) {
    CSkinButton b;
    b.Init({10, 10}, nullptr, 1, u"钮_正常", u"钮_按下");
    b.Offset(5, -5);
    EXPECT_EQ(b.GetRect().left, 15);
    EXPECT_EQ(b.GetRect().top, 5);
    b.MoveTo(40, 50);
    EXPECT_EQ(b.GetRect().right, 60);  // the size is kept
    EXPECT_EQ(b.GetRect().bottom, 60);
    b.m_nHitDx = 100;  // the hit rectangle moves, the drawn one stays
    EXPECT_EQ(b.OnPress(45, 55), 0);
    EXPECT_EQ(b.OnPress(145, 55), 1);

    CSkinSprite sprite;
    sprite.Place(0, 0, nullptr);
    sprite.AddFrame2(u"帧_零");
    sprite.AddFrame2(u"帧_一");
    sprite.Preload();
    sprite.SetFrame(1);
    EXPECT_FALSE(sprite.HasImage());  // drawn from the preloaded set
    Canvas canvas(120, 30);
    sprite.Draw(canvas.dc);
    EXPECT_EQ(canvas.At(10, 10), RefOf(kGreen));
    EXPECT_EQ(canvas.At(60, 10), 0u);
}

TEST_F(SkinElementsTest, MemDcStartsWhite) {
    Canvas canvas(10, 10);
    CMemDC mem(canvas.dc, {5, 5, 15, 13});
    EXPECT_EQ(mem.GetTargetSize(), (platform::Size{10, 8}));
    EXPECT_EQ(mem.GetPixel(9, 7), 0xFFFFFFu);
}

TEST_F(SkinElementsTest, TallLabelIsReportedOnceAfterThePaint) {
    YesAnsweringMessages messages;
    CSkinLabel label;
    label.Init({0, 0, 200, 101}, nullptr, 1, 101, u"");
    label.SetText(u"很高");
    Canvas canvas(200, 120);
    label.Draw(canvas.dc);
    EXPECT_TRUE(messages.All().empty());  // not from inside the draw
    label.Draw(canvas.dc);
    platform::PumpMessages();
    label.Draw(canvas.dc);
    platform::PumpMessages();
    const auto shown = messages.All();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, u"很高--字体过大无法显示");
    EXPECT_EQ(shown[0].type, 15);
}

TEST_F(SkinElementsTest, LabelStateAndFont) {
    CSkinLabel label;
    EXPECT_EQ(label.m_crText, 0x3F403Fu);
    EXPECT_EQ(label.m_nFormat, 0x125u);
    label.Init({0, 0, 50, 20}, nullptr, 3, 20, u"");
    EXPECT_EQ(label.GetFont().GetLogFont().height, 20);
    EXPECT_EQ(label.GetFont().GetLogFont().weight, 700);
    label.SetText(nullptr);
    EXPECT_TRUE(label.GetText().empty());
    label.m_nStyle = LABEL_STYLE_MARQUEE;
    label.m_crText = 0x123456;
    label.Reset();
    EXPECT_EQ(label.m_nStyle, 0u);
    EXPECT_EQ(label.m_crText, 0x3F403Fu);
    EXPECT_EQ(label.m_nFontHeight, 12);
    EXPECT_FALSE(label.GetFont().IsValid());
}

}  // namespace
