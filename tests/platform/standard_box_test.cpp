// The window system's own standard message box on the headless display: its buttons and
// keys, its text, and its end when the program ends or a quit arrives.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/gfx/gfx.h"
#include "platform/window/standard_box.h"
#include "platform/window/window_headless.h"

using namespace platform;

namespace {

constexpr Pixel kButtonFill = 0xD8D8D8;  // the buttons' face, as the screen shows it

WindowId OpenBox() {
    const WindowId box = FindWindow(kStandardBoxClass, nullptr);
    return box && IsWindowVisible(box) ? box : 0;
}

// The buttons of the shown box, left to right, found on the screen by their face colour
// along the box's lower part.
std::vector<Rect> ButtonsOnScreen(HeadlessDisplay& display, WindowId box) {
    Rect r;
    GetWindowRect(box, r);
    const Surface shot = display.Snapshot();
    for (int y = r.bottom - 2; y > r.top + r.Height() / 2; --y) {
        std::vector<Rect> runs;
        for (int x = r.left; x < r.right; ++x) {
            if (shot.Row(y)[x] != kButtonFill) continue;
            if (runs.empty() || runs.back().right != x) runs.push_back({x, y, x + 1, y + 1});
            else runs.back().right = x + 1;
        }
        std::erase_if(runs, [](const Rect& run) { return run.Width() < 20; });
        if (!runs.empty()) return runs;
    }
    return {};
}

int InkInside(HeadlessDisplay& display, const Rect& r) {
    const Surface shot = display.Snapshot();
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) n += (shot.Row(y)[x] & 0xFF) < 0x80;
    return n;
}

class StandardBoxTest : public ::testing::Test {
protected:
    ~StandardBoxTest() override { SetStandardMessageBoxesEnded(false); }
};

TEST_F(StandardBoxTest, EachButtonAndKeyGivesItsAnswer) {
    FakeClock clock{0};
    HeadlessDisplay display{HeadlessOptions{&clock, 50, 1}};
    struct Row {
        unsigned type;
        std::vector<int> buttons;  // the answers, left to right
        int escape;
    };
    const Row rows[] = {
        {0, {kIdOk}, kIdOk},
        {1, {kIdOk, kIdCancel}, kIdCancel},
        {3, {kIdYes, kIdNo, kIdCancel}, kIdCancel},
        {4, {kIdYes, kIdNo}, kIdNo},
    };
    for (const Row& row : rows) {
        for (size_t b = 0; b < row.buttons.size(); ++b) {
            SCOPED_TRACE(testing::Message() << "type " << row.type << ", button " << b);
            size_t found = 0;
            display.AddIdleAction([&] {
                const WindowId box = OpenBox();
                if (!box) return false;
                const std::vector<Rect> buttons = ButtonsOnScreen(display, box);
                found = buttons.size();
                if (buttons.size() != row.buttons.size()) return true;
                const Rect& r = buttons[b];
                display.Tap((r.left + r.right) / 2, (r.top + r.bottom) / 2);
                return true;
            });
            EXPECT_EQ(RunStandardBox(u"确定要删除此警示点吗?", u"", row.type), row.buttons[b]);
            EXPECT_EQ(found, row.buttons.size());
            EXPECT_EQ(FindWindow(kStandardBoxClass, nullptr), 0u);  // gone with its answer
        }
        for (uint32_t key : {kVkReturn, kVkEscape}) {
            display.AddIdleAction([&] {
                if (!OpenBox()) return false;
                display.Key(key);
                return true;
            });
            EXPECT_EQ(RunStandardBox(u"text", u"caption", row.type), key == kVkReturn ? row.buttons[0] : row.escape);
        }
    }
}

// The text is drawn inside the box above the buttons, a long one wrapped to the box's
// width (it fills more lines, never a wider box than the screen).
TEST_F(StandardBoxTest, TextIsDrawnWrappedInsideTheBox) {
    FakeClock clock{0};
    HeadlessDisplay display{HeadlessOptions{&clock, 50, 1}};
    auto measure = [&](const String& text, Rect& box, int& ink) {
        display.AddIdleAction([&] {
            const WindowId w = OpenBox();
            if (!w) return false;
            GetWindowRect(w, box);
            const std::vector<Rect> buttons = ButtonsOnScreen(display, w);
            const int above = buttons.empty() ? box.bottom : buttons.front().top;
            ink = InkInside(display, {box.left + 2, box.top + 2, box.right - 2, above - 2});
            display.Key(kVkReturn);
            return true;
        });
        RunStandardBox(text, u"", 0);
    };
    Rect shortBox, longBox;
    int shortInk = 0, longInk = 0;
    measure(u"找不到项目配置:对话框_底图", shortBox, shortInk);
    String longText;
    for (int i = 0; i < 12; ++i) longText += u"无法存储数据，请检查存储卡是否设置了写保护！";
    measure(longText, longBox, longInk);
    EXPECT_GT(shortInk, 100);
    EXPECT_GT(longInk, 4 * shortInk);
    EXPECT_GT(longBox.Height(), shortBox.Height() + 100);
    EXPECT_EQ(longBox.Width(), shortBox.Width());
    EXPECT_GE(longBox.left, 0);
    EXPECT_LE(longBox.right, 800);
}

// The program's end closes a box that waits for an answer, from another thread, and
// later boxes answer at once; a quit ends a box too, and is left for the outer loop.
TEST_F(StandardBoxTest, TheProgramsEndAndAQuitCloseIt) {
    HeadlessDisplay display{HeadlessOptions{nullptr, 1000000, 5}};  // waits in real time
    std::thread ender([] {
        while (!OpenBox()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        SetStandardMessageBoxesEnded(true);
    });
    EXPECT_EQ(RunStandardBox(u"发现模拟轨迹文件", u"", 4), kIdNo);
    ender.join();
    EXPECT_TRUE(StandardMessageBoxesEnded());
    EXPECT_EQ(RunStandardBox(u"later", u"", 0), kIdOk);
    EXPECT_EQ(ShowStandardMessageBox(u"later", u"", 3), kIdCancel);
    EXPECT_TRUE(display.MessageBoxes().empty());  // the display's box was not asked
    SetStandardMessageBoxesEnded(false);

    display.AddIdleAction([] {
        if (!OpenBox()) return false;
        PostQuitMessage(5);
        return true;
    });
    EXPECT_EQ(RunStandardBox(u"quit", u"", 1), kIdCancel);
    Message m;
    EXPECT_TRUE(PeekMessage(m, 0, kMsgQuit, kMsgQuit, kPeekRemove));
}

}  // namespace
