// The window system's own standard message box on the headless display: its buttons and
// keys, its text, and its end when the program ends or a quit arrives.
#include <gtest/gtest.h>

#include <algorithm>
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

// The pixels of a rectangle of the screen that are not the box's paper: their bounds, and
// the patch of the screen they span.
struct Ink {
    Rect bounds;  // empty: none
    Surface patch;
};
Ink InkOf(const Surface& shot, const Rect& area, Pixel paper) {
    Ink ink;
    ink.bounds = {area.right, area.bottom, area.left, area.top};
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            if (shot.At(x, y) != paper)
                ink.bounds = {std::min(ink.bounds.left, x), std::min(ink.bounds.top, y),
                              std::max(ink.bounds.right, x + 1), std::max(ink.bounds.bottom, y + 1)};
    if (ink.bounds.IsEmpty()) return {};
    ink.patch.Resize(ink.bounds.Width(), ink.bounds.Height());
    for (int y = 0; y < ink.patch.height; ++y)
        for (int x = 0; x < ink.patch.width; ++x) ink.patch.Row(y)[x] = shot.At(ink.bounds.left + x, ink.bounds.top + y);
    return ink;
}

// The whole of a button, frame included, from a run of its face (ButtonsOnScreen's).
Rect ButtonExtent(const Surface& shot, const Rect& run, Pixel paper) {
    Rect r = run;
    while (shot.At(r.left - 1, run.top) != paper) --r.left;
    while (shot.At(r.right, run.top) != paper) ++r.right;
    while (shot.At(run.left, r.top - 1) != paper) --r.top;
    while (shot.At(run.left, r.bottom) != paper) ++r.bottom;
    return r;
}

// Where a patch shows in a rectangle of the screen, the lowest place first; empty: nowhere.
Rect FindPatch(const Surface& shot, const Rect& area, const Surface& patch) {
    for (int y = area.bottom - patch.height; y >= area.top; --y) {
        for (int x = area.left; x + patch.width <= area.right; ++x) {
            bool same = true;
            for (int py = 0; py < patch.height && same; ++py)
                same = std::equal(patch.Row(py), patch.Row(py) + patch.width, shot.Row(y + py) + x);
            if (same) return {x, y, x + patch.width, y + patch.height};
        }
    }
    return {};
}

// A text longer than the screen can hold is cut to the lines that fit above the buttons, its
// last line ending in an ellipsis; nothing of it runs under or between the buttons, with or
// without a caption, and no line that fits is left out.
TEST_F(StandardBoxTest, ATextTooLongForTheScreenIsCutWithAnEllipsis) {
    FakeClock clock{0};
    HeadlessDisplay display{HeadlessOptions{&clock, 50, 1}};
    struct Shown {
        Rect box;
        std::vector<Rect> buttons;
        Surface shot;
    };
    auto show = [&](const String& text, unsigned type, const String& caption = {}) {
        Shown out;
        display.AddIdleAction([&] {
            const WindowId w = OpenBox();
            if (!w) return false;
            GetWindowRect(w, out.box);
            out.buttons = ButtonsOnScreen(display, w);
            out.shot = display.Snapshot();
            display.Key(kVkReturn);
            return true;
        });
        RunStandardBox(text, caption, type);
        return out;
    };
    // What the box draws for an ellipsis alone.
    const Shown dots = show(u"…", 0);
    ASSERT_EQ(dots.buttons.size(), 1u);
    const Pixel paper = dots.shot.At(dots.box.left + 2, dots.box.top + 2);
    const int dotsButtonTop = ButtonExtent(dots.shot, dots.buttons[0], paper).top;
    const Ink ellipsis =
        InkOf(dots.shot, {dots.box.left + 2, dots.box.top + 2, dots.box.right - 2, dotsButtonTop - 2}, paper);
    ASSERT_FALSE(ellipsis.bounds.IsEmpty());
    // A line's height: a box of two lines stands one line higher than a box of one.
    const int line = show(u"一\n二", 0).box.Height() - show(u"一", 0).box.Height();
    ASSERT_GT(line, 10);

    // The text's part of a box shown, between the caption band (30 pixels, when there is a
    // caption) and the buttons' top; where its ellipsis shows (empty: none).
    auto textArea = [&](const Shown& shown, bool captioned) {
        const int buttonsTop = ButtonExtent(shown.shot, shown.buttons.front(), paper).top;
        return Rect{shown.box.left + 2, shown.box.top + (captioned ? 32 : 2), shown.box.right - 2, buttonsTop - 2};
    };
    auto ellipsisIn = [&](const Shown& shown, bool captioned) {
        return FindPatch(shown.shot, textArea(shown, captioned), ellipsis.patch);
    };

    String longText;
    for (int i = 0; i < 40; ++i) longText += u"无法存储数据，请检查存储卡是否设置了写保护！";
    const struct {
        unsigned type;
        const char16_t* caption;
    } kinds[] = {{0, u""}, {4, u""}, {0, u"提示"}};
    for (const auto& kind : kinds) {
        const bool captioned = kind.caption[0] != 0;
        SCOPED_TRACE(testing::Message() << "type " << kind.type << (captioned ? ", captioned" : ""));
        const Shown cut = show(longText, kind.type, kind.caption);
        ASSERT_EQ(cut.buttons.size(), kind.type == 0 ? 1u : 2u);
        EXPECT_GE(cut.box.top, 0);
        EXPECT_LE(cut.box.bottom, 480);
        // The screen's height less than a line: no line that fits was left out.
        EXPECT_GT(cut.box.Height(), 480 - line);
        std::vector<Rect> buttons;
        for (const Rect& run : cut.buttons) buttons.push_back(ButtonExtent(cut.shot, run, paper));
        const int buttonsTop = buttons.front().top;
        // Nothing but the buttons from their top down to the frame.
        int stray = 0;
        for (int y = buttonsTop; y < cut.box.bottom - 1; ++y) {
            for (int x = cut.box.left + 1; x < cut.box.right - 1; ++x) {
                bool onButton = false;
                for (const Rect& b : buttons) onButton = onButton || b.Contains(x, y);
                stray += !onButton && cut.shot.At(x, y) != paper;
            }
        }
        EXPECT_EQ(stray, 0);
        // The ellipsis ends the last line: the text's ink ends less than half a line below it.
        const Ink ink = InkOf(cut.shot, textArea(cut, captioned), paper);
        const Rect at = ellipsisIn(cut, captioned);
        ASSERT_FALSE(at.IsEmpty()) << "no ellipsis";
        EXPECT_LT(ink.bounds.bottom - at.bottom, 10);
        EXPECT_GT(ink.bounds.Height(), 300);  // the box is filled with lines

        // Short lines, as many as just fit: shown whole. One more, and the last that fits
        // stays, ending in the ellipsis, in a box as high as before.
        String lines = u"第1行";
        int n = 1;
        Shown whole = show(lines, kind.type, kind.caption);
        for (;;) {
            const String more = lines + u"\n第" + platform::Format(u"%d", n + 1) + u"行";
            const Shown next = show(more, kind.type, kind.caption);
            if (!ellipsisIn(next, captioned).IsEmpty()) {
                EXPECT_EQ(next.box.Height(), whole.box.Height()) << n << " lines fit";
                const Ink last = InkOf(next.shot, textArea(next, captioned), paper);
                EXPECT_LT(last.bounds.bottom - ellipsisIn(next, captioned).bottom, 10);
                break;
            }
            ASSERT_LT(n, 40) << "never cut";
            lines = more;
            whole = next;
            ++n;
        }
        EXPECT_GT(whole.box.Height(), 480 - line) << n << " lines fit";
    }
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
