/*
 * Drives ShowMessage on a simulated display. A test first writes a skin package, then queues idle
 * actions on m_display, then makes the call. That order is needed because ShowMessage returns only
 * when the box has closed, so whatever taps or closes the box must already be waiting. An idle
 * action returns false to be tried again later and true when it is done. The message sink is
 * shared state: SetUp installs the skinned box as sink, and TearDown puts the former one back.
 */
#include "skin/skin_msgbox.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "skin_ui_fixture.h"

namespace {

// Three different greys, so one pixel tells the box background, a released button and a pressed
// button apart. The checks mask off the top (alpha) byte before comparing.
constexpr uint32_t kGrey = 0xFF505050, kWhite = 0xFFF0F0F0, kDark = 0xFF202020;

// The box is 300 x 200, centred at (250, 140); its buttons are 60 x 30.
SkinUiPackage MessageBoxSkin() {
    SkinUiPackage skin;
    // Button positions are top-left corners relative to the box. A 60 x 30 button at {120,150} has
    // its centre at (150, 165), which is where the tests tap.
    skin.Image(u"对话框_底图", 300, 200, kGrey)
        .Text(u"对话框_底图文本区域", u"{20,20,280,140}")
        .Text(u"对话框_1个按钮_位置1", u"{120,150}")
        .Text(u"对话框_2个按钮_位置1", u"{40,150}")
        .Text(u"对话框_2个按钮_位置2", u"{200,150}")
        .Text(u"对话框_3个按钮_位置1", u"{20,150}")
        .Text(u"对话框_3个按钮_位置2", u"{120,150}")
        .Text(u"对话框_3个按钮_位置3", u"{220,150}");
    for (const char16_t* name : {u"确定", u"取消", u"是", u"否"}) {
        skin.Image(u"对话框_" + platform::String(name) + u"_正常", 60, 30, kWhite);
        skin.Image(u"对话框_" + platform::String(name) + u"_按下", 60, 30, kDark);
    }
    return skin;
}

class SkinMsgBoxTest : public SkinUiTest {
protected:
    void SetUp() override { m_previous = InstallSkinMessageBox(); }
    void TearDown() override { SetMessageSink(m_previous); }

    // Taps (box x, box y) once a box is in front.
    void TapWhenShown(int x, int y) {
        // The coordinates are captured by value, since this method returns long before the action
        // runs.
        m_display.AddIdleAction([this, x, y] {
            const platform::WindowId box = platform::GetForegroundWindow();
            // With a screen open behind the box, the foreground window may be that screen.
            // Returning false keeps the action waiting until another window is in front.
            if (!box || box == m_notBox) return false;
            platform::Rect rect;
            platform::GetWindowRect(box, rect);
            // Turns box coordinates into screen coordinates: with the box at (250, 140), a tap at
            // (150, 165) lands on (400, 305).
            m_display.Tap(rect.left + x, rect.top + y);
            return true;
        });
    }

    IMessageSink* m_previous = nullptr;
    // Window that TapWhenShown must not take for the box; 0 when the test opens no screen of its
    // own.
    platform::WindowId m_notBox = 0;
};

TEST_F(SkinMsgBoxTest, AnswersByTypeAndButton) {
    MessageBoxSkin().Write(m_dev);
    struct Case {
        int type;
        int tapX;  // centre of the button tapped, in the box
        int result;
    };
    // The tap positions follow from the skin: one button is centred at 150, two at 40 + 30 = 70
    // and 200 + 30 = 230, three at 50, 150 and 250. The same place gives different answers by
    // type: 150 means 1 for type 0, 7 for type 3 and 6 for type 15.
    const Case cases[] = {
        {0, 150, 1}, {1, 70, 1}, {1, 230, 2}, {3, 50, 6}, {3, 150, 7}, {3, 250, 2}, {4, 70, 6}, {4, 230, 7}, {15, 150, 6},
    };
    for (const Case& c : cases) {
        TapWhenShown(c.tapX, 165);
        EXPECT_EQ(ShowMessage(u"确定要删除此警示点吗?", c.type, 5000), c.result) << c.type << " at " << c.tapX;
    }
    // A tap left over here would mean that some box closed without it.
    EXPECT_EQ(m_display.PendingIdleActions(), 0);
}

TEST_F(SkinMsgBoxTest, DrawsCentredOverTheScreenWithWrappedText) {
    MessageBoxSkin().Write(m_dev);
    uint32_t corner = 0, button = 0;
    bool textDrawn = false;
    m_display.AddIdleAction([&] {
        const platform::WindowId box = platform::GetForegroundWindow();
        if (!box) return false;
        platform::Rect rect;
        platform::GetWindowRect(box, rect);
        // On an 800 x 480 screen a 300 x 200 box starts at (800 - 300) / 2 = 250 and (480 - 200) /
        // 2 = 140. EXPECT is used because ASSERT returns without a value, which a lambda returning
        // bool does not allow.
        EXPECT_EQ(rect, (platform::Rect{250, 140, 550, 340}));
        const platform::Surface shot = m_display.Snapshot();
        corner = shot.At(251, 141) & 0xFFFFFF;
        button = shot.At(250 + 125, 140 + 155) & 0xFFFFFF;
        // The text area {20,20,280,140} starts at (270, 160) on the screen. The scan covers its
        // top 22 rows and stops at the first pixel that is not background.
        for (int y = 160; y < 182 && !textDrawn; ++y)
            for (int x = 270; x < 530 && !textDrawn; ++x) textDrawn = (shot.At(x, y) & 0xFFFFFF) != (kGrey & 0xFFFFFF);
        platform::PostMessage(box, platform::kMsgClose, 0, 0);
        return true;
    });
    // Closed from outside: the answer is the type.
    EXPECT_EQ(ShowMessage(u"一二三 hello", MB_TYPE_OK, 0), MB_TYPE_OK);
    EXPECT_EQ(corner, kGrey & 0xFFFFFF);
    EXPECT_EQ(button, kWhite & 0xFFFFFF);
    EXPECT_TRUE(textDrawn);
}

TEST_F(SkinMsgBoxTest, SelfClosingBoxClosesAfterItsTime) {
    MessageBoxSkin().Write(m_dev);
    const uint32_t start = m_clock.Tick();
    // Nobody taps here, so the box has to answer by itself: ID_OK when its time runs out, unlike
    // the close request below.
    EXPECT_EQ(ShowMessage(u"已保存", MB_TYPE_TIMED, 1200), ID_OK);
    EXPECT_GE(m_clock.Tick() - start, 1200u);  // not before its time
    EXPECT_LT(m_clock.Tick() - start, 1300u);

    // Closed by a close request before its time: the type comes back.
    m_display.AddIdleAction([&] {
        const platform::WindowId box = platform::GetForegroundWindow();
        if (!box) return false;
        platform::PostMessage(box, platform::kMsgClose, 0, 0);
        return true;
    });
    EXPECT_EQ(ShowMessage(u"已保存", MB_TYPE_TIMED, 1200), MB_TYPE_TIMED);
}

TEST_F(SkinMsgBoxTest, BoxOnAnotherThread) {
    MessageBoxSkin().Write(m_dev);
    int answer = 0;
    // Starts at 1 so that the 0 expected at the end can only come from the idle action.
    platform::WindowId owner = 1;
    std::thread voice([&] {
        m_display.AddIdleAction([&] {
            const platform::WindowId box = platform::GetForegroundWindow();
            if (!box) return false;
            owner = platform::GetOwner(box);
            return true;
        });
        answer = ShowMessage(u"声音设备打开失败", MB_TYPE_TIMED, 1200);
    });
    // The join comes before the checks because the other thread writes both locals.
    voice.join();
    EXPECT_EQ(answer, ID_OK);
    EXPECT_EQ(owner, 0u);  // no window of that thread to own it
}

TEST_F(SkinMsgBoxTest, ModalBoxFromATimerOfAModalScreen) {
    MessageBoxSkin().Image(u"屏_背景", 800, 480, kDark).Write(m_dev);
    class Screen : public CSkinDialog {
    public:
        Screen() { m_strBackgroundFile = u"屏_背景"; }
        bool OnInitDialog() override {
            CSkinDialog::OnInitDialog();
            platform::SetTimer(m_hWnd, 5, 100);
            return true;
        }
        int OnTimerEvent(unsigned id) override {
            if (id != 5) return CSkinDialog::OnTimerEvent(id);
            // Stopped before the box opens: messages keep being handled while ShowMessage waits,
            // so a timer still running could enter this branch again and open a second box.
            platform::KillTimer(m_hWnd, 5);
            m_answer = ShowMessage(u"确定要撤销上一次的自定义警示点吗?", MB_TYPE_YESNO, 0);
            OnOK();
            return 1;
        }
        int m_answer = 0;
    } screen;
    // Queued ahead of the tap. Until m_notBox holds the screen's window, TapWhenShown would take
    // the screen itself for the box.
    m_display.AddIdleAction([&] {
        if (!screen.Window()) return false;
        m_notBox = screen.Window();
        return true;
    });
    TapWhenShown(230, 165);  // 否
    EXPECT_EQ(screen.DoModal(), platform::kIdOk);
    EXPECT_EQ(screen.m_answer, ID_NO);
}

TEST_F(SkinMsgBoxTest, ParentHearsTheBoxClose) {
    MessageBoxSkin().Image(u"屏_背景", 800, 480, kDark).Write(m_dev);
    class Screen : public CSkinDialog {
    public:
        Screen() { m_strBackgroundFile = u"屏_背景"; }
        bool PreTranslateMessage(platform::Message& m) override {
            if (m.window == m_hWnd && m.message == WM_SKIN_CHILD_CLOSED) ++m_closed;
            return CSkinDialog::PreTranslateMessage(m);
        }
        int m_closed = 0;
    } screen;
    ASSERT_TRUE(screen.Create(0));
    platform::ShowWindow(screen.Window(), platform::kShow);
    platform::SetForegroundWindow(screen.Window());
    m_notBox = screen.Window();
    TapWhenShown(150, 165);
    EXPECT_EQ(ShowMessage(u"好", MB_TYPE_OK, 0), ID_OK);
    // Delivers what is still queued after ShowMessage has returned, so the closing notice is
    // counted before the check.
    platform::PumpMessages();
    EXPECT_EQ(screen.m_closed, 1);
    platform::DestroyWindow(screen.Window());
}

TEST_F(SkinMsgBoxTest, WithoutASkinBoxTheStandardBoxAnswers) {
    SkinUiPackage().Text(u"别的", u"1").Write(m_dev);
    m_display.AnswerMessageBoxes({platform::kIdOk});
    // The package has none of the box's items, so the request passes to the standard box, whose
    // queued answer comes back as ID_OK.
    EXPECT_EQ(ShowMessage(u"无皮肤", MB_TYPE_TIMED, 1200), ID_OK);
    const auto boxes = m_display.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"无皮肤");
    EXPECT_EQ(boxes[0].type, 0u);  // a notice that stays until confirmed
}

TEST_F(SkinMsgBoxTest, MissingBoxItemIsReportedOnceThroughTheStandardBox) {
    // No position for the one-button box: its report would meet the same gap again.
    SkinUiPackage skin;
    skin.Image(u"对话框_底图", 300, 200, kGrey)
        .Text(u"对话框_底图文本区域", u"{20,20,280,140}")
        .Image(u"对话框_确定_正常", 60, 30, kWhite)
        .Image(u"对话框_确定_按下", 60, 30, kDark);
    skin.Write(m_dev);
    m_display.AddIdleAction([&] {
        const platform::WindowId box = platform::GetForegroundWindow();
        if (!box) return false;
        platform::PostMessage(box, platform::kMsgClose, 0, 0);
        return true;
    });
    // Without a position there is no button to tap, so the queued close request ends the box and
    // the type comes back.
    EXPECT_EQ(ShowMessage(u"提示", MB_TYPE_OK, 0), MB_TYPE_OK);
    const auto boxes = m_display.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"找不到项目配置:对话框_1个按钮_位置1");
}

}  // namespace
