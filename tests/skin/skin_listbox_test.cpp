#include "skin/skin_listbox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "listbox_skin_fixture.h"
#include "skin/skin_dialog.h"
#include "skin/skin_store.h"

namespace {

using namespace listbox_fixture;
constexpr uint32_t kBackground = 0xFF102030;

// An owner screen as the list box's users build it: the list's skin and three row icons at
// set-up, the list fed from the queue after the base's own handling, 2025 recorded.
class ListScreen : public CSkinDialog {
public:
    ListScreen() { m_strBackgroundFile = u"列表测试_背景"; }
    bool OnInitDialog() override {
        CSkinDialog::OnInitDialog();
        m_list.LoadSkin(this);
        m_list.LoadSkin(this);  // a second call changes nothing
        m_list.SetRowIcon(u"列表框_向上_图标");
        m_list.SetRowIcon(u"列表框_目录_图标");
        m_list.SetRowIcon(u"列表框_应用_图标");
        return true;
    }
    bool PreTranslateMessage(platform::Message& message) override {
        const bool result = CSkinDialog::PreTranslateMessage(message);
        m_list.OnMouseMsg(message);
        if (message.window == m_hWnd && message.message == WM_LISTBOX_ACTIVATE) {
            m_activated.push_back(message.lParam);
            return true;
        }
        return result;
    }
    size_t SpriteCount() const { return m_arrSprites.size(); }
    size_t LabelCount() const { return m_arrLabels.size(); }
    const CSkinSprite* SpriteAt(size_t i) const { return m_arrSprites[i]; }

    CSkinListBox m_list;
    std::vector<intptr_t> m_activated;
};

class SkinListBoxTest : public SkinUiTest {
protected:
    void WriteSkin(int rows = 10) {
        SkinUiPackage p;
        p.Image(u"列表测试_背景", 800, 480, kBackground);
        AddListBoxItems(p, rows).Write(m_dev);
    }
    void Show(ListScreen& screen) {
        ASSERT_TRUE(screen.Create(0));
        platform::ShowWindow(screen.Window(), platform::kShow);
        platform::PumpMessages();
    }
    // Title plus `count` items "item i" with value i.
    static void Fill(CSkinListBox& list, int count, bool title = true) {
        list.ResetContent();
        list.SetTitle(title ? u"标题" : u"", 0);
        for (int i = 0; i < count; ++i) list.AddItem(platform::Utf8ToUtf16("item " + std::to_string(i)), i);
        list.EnsureVisible(0);
    }
    void Tap(int x, int y) {
        m_display.Tap(x, y);
        platform::PumpMessages();
    }
    void Tick(int ms) {
        m_clock.Advance(static_cast<uint32_t>(ms));
        platform::PumpMessages();
    }
    // Texts of the shown item rows.
    static std::vector<std::string> ShownRows(const CSkinListBox& list) {
        std::vector<std::string> rows;
        for (int r = 1; r < list.GetRows(); ++r)
            if (list.RowLabel(r).m_bVisible) rows.push_back(platform::Utf16ToUtf8(list.RowLabel(r).GetText()));
        return rows;
    }
};

TEST_F(SkinListBoxTest, RegistersItsElementsWithTheOwnerInOrder) {
    WriteSkin();
    ListScreen screen;
    Show(screen);
    ASSERT_EQ(screen.m_list.GetRows(), 10);
    ASSERT_EQ(screen.SpriteCount(), 24u);  // 10 highlights and 10 icons, slider, cursor, arrows
    EXPECT_EQ(screen.LabelCount(), 10u);
    EXPECT_EQ(screen.SpriteAt(0), &screen.m_list.Highlight(0));
    EXPECT_EQ(screen.SpriteAt(1), &screen.m_list.RowIcon(0));
    EXPECT_EQ(screen.SpriteAt(3), &screen.m_list.RowIcon(1));
    EXPECT_EQ(screen.SpriteAt(20), &screen.m_list.Slider());
    EXPECT_EQ(screen.SpriteAt(21), &screen.m_list.Cursor());
    EXPECT_EQ(screen.SpriteAt(22), &screen.m_list.UpArrow());
    EXPECT_EQ(screen.SpriteAt(23), &screen.m_list.DownArrow());
    EXPECT_EQ(screen.m_list.RowIcon(3).GetFrameCount(), 3);
    // Row 0 takes its font from its rectangle, the others from the size item.
    EXPECT_EQ(screen.m_list.RowLabel(0).m_nFontHeight, 30);
    EXPECT_EQ(screen.m_list.RowLabel(2).m_nFontHeight, 24);
    EXPECT_EQ(screen.m_list.RowLabel(2).GetRect().top, RowTextTop(2));
    EXPECT_EQ(screen.m_list.RowLabel(2).m_nFormat, 0x24u);
    EXPECT_EQ(screen.m_list.RowLabel(2).m_crText, 0xFFFFFFu);
    platform::DestroyWindow(screen.Window());
}

TEST_F(SkinListBoxTest, AScreenOpenedAgainKeepsItsElementsAndFrames) {
    // The owner sets its list up on every opening (LoadSkin, then the row icons).
    WriteSkin();
    ListScreen screen;
    for (int opening = 0; opening < 3; ++opening) {
        SCOPED_TRACE(opening);
        Show(screen);
        CSkinListBox& list = screen.m_list;
        EXPECT_EQ(screen.SpriteCount(), 24u);
        EXPECT_EQ(screen.LabelCount(), 10u);
        EXPECT_EQ(list.RowIcon(3).GetFrameCount(), 3);
        EXPECT_EQ(list.Highlight(0).GetFrameCount(), 1);
        EXPECT_EQ(list.UpArrow().GetFrameCount(), 2);
        Fill(list, 2);
        screen.Redraw();
        EXPECT_EQ(ScreenPixel(70, RowMiddle(1)), kIcons[0] & 0xFFFFFF);  // at its place, value 0
        EXPECT_EQ(ScreenPixel(70, RowMiddle(2)), kIcons[1] & 0xFFFFFF);
        platform::DestroyWindow(screen.Window());
    }
}

TEST_F(SkinListBoxTest, RowCountIsCappedAndZeroRowsTakeTouchesSafely) {
    WriteSkin(30);
    {
        ListScreen screen;
        Show(screen);
        EXPECT_EQ(screen.m_list.GetRows(), 24);
        platform::DestroyWindow(screen.Window());
    }
    GetSkinStore().Free();
    WriteSkin(0);
    ListScreen screen;
    Show(screen);
    EXPECT_EQ(screen.m_list.GetRows(), 0);
    Fill(screen.m_list, 5);
    Tap(200, RowMiddle(1));
    Tap(200, RowMiddle(0));
    EXPECT_TRUE(screen.m_activated.empty());
    EXPECT_EQ(screen.m_list.GetCurSel(), 0);
    platform::DestroyWindow(screen.Window());
}

TEST_F(SkinListBoxTest, LayoutByItemCount) {
    WriteSkin();
    struct Case {
        int items;
        size_t shownRows;
        bool scrollShown;
    };
    // 10 rows: the title and 9 item rows; the arrows and slider show once the items do not fit.
    for (const Case c : {Case{0, 0, false}, Case{8, 8, false}, Case{9, 9, true}, Case{30, 9, true}}) {
        SCOPED_TRACE(c.items);
        ListScreen screen;
        Show(screen);
        Fill(screen.m_list, c.items);
        CSkinListBox& list = screen.m_list;
        const std::vector<std::string> rows = ShownRows(list);
        ASSERT_EQ(rows.size(), c.shownRows);
        for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], "item " + std::to_string(i));
        EXPECT_TRUE(list.RowLabel(0).m_bVisible);
        EXPECT_EQ(list.Slider().m_bVisible != 0, c.scrollShown);
        EXPECT_EQ(list.UpArrow().m_bVisible != 0, c.scrollShown);
        EXPECT_EQ(list.DownArrow().m_bVisible != 0, c.scrollShown);
        EXPECT_EQ(list.Cursor().m_bVisible != 0, c.scrollShown);
        platform::DestroyWindow(screen.Window());
    }
}

TEST_F(SkinListBoxTest, IconsShowTheItemValueModuloTheirFrames) {
    WriteSkin();
    ListScreen screen;
    Show(screen);
    CSkinListBox& list = screen.m_list;
    list.SetTitle(u"", 0);
    list.AddItem(u"a", 4);
    list.AddItem(u"b", 2);
    list.EnsureVisible(0);
    EXPECT_FALSE(list.RowLabel(0).m_bVisible);  // no title, no row 0
    EXPECT_FALSE(list.RowIcon(0).m_bVisible);
    EXPECT_EQ(list.RowIcon(1).GetFrame(), 1);
    EXPECT_EQ(list.RowIcon(2).GetFrame(), 2);
    screen.Redraw();
    EXPECT_EQ(ScreenPixel(70, RowMiddle(1)), kIcons[1] & 0xFFFFFF);
    EXPECT_EQ(ScreenPixel(70, RowMiddle(2)), kIcons[2] & 0xFFFFFF);
    EXPECT_EQ(ScreenPixel(70, RowMiddle(3)), kBackground & 0xFFFFFF);
    platform::DestroyWindow(screen.Window());
}

TEST_F(SkinListBoxTest, FirstTouchSelectsAndSecondActivates) {
    WriteSkin();
    ListScreen screen;
    Show(screen);
    Fill(screen.m_list, 30);
    Tap(200, RowMiddle(3));
    EXPECT_EQ(screen.m_list.GetCurSel(), 3);
    EXPECT_TRUE(screen.m_activated.empty());
    // The highlight lies on the selected row, and on no other.
    EXPECT_TRUE(screen.m_list.Highlight(2).m_bVisible);
    EXPECT_EQ(ScreenPixel(520, RowMiddle(3)), kHighlight & 0xFFFFFF);
    EXPECT_EQ(ScreenPixel(520, RowMiddle(2)), kBackground & 0xFFFFFF);
    EXPECT_EQ(ScreenPixel(520, RowMiddle(4)), kBackground & 0xFFFFFF);
    // Touched again (even 20 pixels beside its text): activation, the selection stays.
    Tap(515, RowMiddle(3));
    EXPECT_EQ(screen.m_activated, (std::vector<intptr_t>{3}));
    EXPECT_EQ(screen.m_list.GetCurSel(), 3);
    // Another row moves the selection; a touch far beside the rows does nothing.
    Tap(90, RowMiddle(5));
    EXPECT_EQ(screen.m_list.GetCurSel(), 5);
    Tap(600, RowMiddle(5));
    EXPECT_EQ(screen.m_list.GetCurSel(), 5);
    // The title row selects "nothing"; touched while nothing is selected it reports 0.
    Tap(200, RowMiddle(0));
    EXPECT_EQ(screen.m_list.GetCurSel(), 0);
    Tap(200, RowMiddle(0));
    EXPECT_EQ(screen.m_activated, (std::vector<intptr_t>{3, 0}));
    EXPECT_FALSE(screen.m_list.Highlight(0).m_bVisible);
    // The items follow the scroll position.
    screen.m_list.ScrollDown();
    screen.m_list.ScrollDown();
    Tap(200, RowMiddle(1));
    EXPECT_EQ(screen.m_list.GetCurSel(), 3);
    platform::DestroyWindow(screen.Window());
}

TEST_F(SkinListBoxTest, HeldArrowScrollsEveryTickUntilTheEndAndStopsAfterRelease) {
    WriteSkin();
    ListScreen screen;
    Show(screen);
    CSkinListBox& list = screen.m_list;
    Fill(list, 30);
    m_display.Press(760, 460);
    platform::PumpMessages();
    EXPECT_EQ(list.GetTop(), 1);
    EXPECT_EQ(list.DownArrow().GetFrame(), 1);
    EXPECT_EQ(ScreenPixel(760, 460), kDownPressed & 0xFFFFFF);
    Tick(100);
    EXPECT_EQ(list.GetTop(), 2);
    for (int i = 0; i < 40; ++i) Tick(100);
    EXPECT_EQ(list.GetTop(), 29);  // the last item alone in row 1
    EXPECT_EQ(ShownRows(list), (std::vector<std::string>{"item 29"}));
    m_display.Release(760, 460);
    platform::PumpMessages();
    EXPECT_EQ(list.DownArrow().GetFrame(), 0);
    Tick(100);  // this tick ends the timer
    EXPECT_EQ(platform::KillTimer(screen.Window(), CSkinListBox::kScrollTimer), false);
    EXPECT_EQ(ScreenPixel(760, 460), kDown & 0xFFFFFF);  // drawn released too

    // Up from there; the release above the arrow's row leaves the scroll where it got to.
    m_display.Press(760, 50);
    platform::PumpMessages();
    EXPECT_EQ(list.GetTop(), 28);
    Tick(100);
    Tick(100);
    EXPECT_EQ(list.GetTop(), 26);
    m_display.Release(760, 50);
    platform::PumpMessages();
    Tick(100);
    EXPECT_EQ(list.GetTop(), 26);
    EXPECT_EQ(ScreenPixel(760, 50), kUp & 0xFFFFFF);
    platform::DestroyWindow(screen.Window());
}

TEST_F(SkinListBoxTest, HiddenArrowsAndSliderDoNotScroll) {
    WriteSkin();
    ListScreen screen;
    Show(screen);
    Fill(screen.m_list, 5);
    Tap(760, 460);
    Tap(710, 430);
    EXPECT_EQ(screen.m_list.GetTop(), 0);
    EXPECT_EQ(ShownRows(screen.m_list).size(), 5u);
    platform::DestroyWindow(screen.Window());
}

TEST_F(SkinListBoxTest, CursorFollowsTheTopAndAReleaseOnTheSliderJumps) {
    WriteSkin();
    ListScreen screen;
    Show(screen);
    CSkinListBox& list = screen.m_list;
    Fill(list, 30);
    // Travel 360 - 40 = 320 over 29 steps.
    EXPECT_EQ(list.Cursor().GetY(), 80);
    for (int i = 0; i < 10; ++i) list.ScrollDown();
    EXPECT_EQ(list.Cursor().GetY(), 80 + 320 * 10 / 29);
    screen.Redraw();
    EXPECT_EQ(ScreenPixel(710, 80 + 320 * 10 / 29 + 1), kCursor & 0xFFFFFF);
    EXPECT_EQ(ScreenPixel(710, 81), kSlider & 0xFFFFFF);

    struct Case {
        int x, y, top;
    };
    // top = ((y - 20 - 80) x 30) / 320, within 0 .. 29; 10 pixels beside the area count.
    for (const Case c : {Case{710, 80, 0}, Case{710, 260, 15}, Case{691, 439, 29}, Case{729, 300, 18}}) {
        SCOPED_TRACE(c.y);
        m_display.Press(c.x, c.y);
        m_display.Release(c.x, c.y);
        platform::PumpMessages();
        EXPECT_EQ(list.GetTop(), c.top);
    }
    m_display.Tap(660, 300);  // outside: unchanged
    platform::PumpMessages();
    EXPECT_EQ(list.GetTop(), 18);
    platform::DestroyWindow(screen.Window());
}

TEST_F(SkinListBoxTest, MarqueeRunsForAWideSelectedTextOnly) {
    WriteSkin();
    ListScreen screen;
    Show(screen);
    CSkinListBox& list = screen.m_list;
    list.SetTitle(u"标题", 0);
    list.AddItem(u"short", 0);
    list.AddItem(u"一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十", 0);
    list.EnsureVisible(0);
    Tap(200, RowMiddle(2));
    EXPECT_TRUE(list.IsMarqueeRunning());
    EXPECT_EQ(list.RowLabel(2).m_nStyle, static_cast<unsigned>(LABEL_STYLE_RESTARTING_MARQUEE));
    const int before = list.RowLabel(2).GetScroll();
    Tick(1000);
    EXPECT_NE(list.RowLabel(2).GetScroll(), before);  // one character on
    Tap(200, RowMiddle(1));
    EXPECT_FALSE(list.IsMarqueeRunning());
    EXPECT_EQ(list.RowLabel(2).m_nStyle, 0u);
    EXPECT_FALSE(platform::KillTimer(screen.Window(), CSkinListBox::kMarqueeTimer));
    platform::DestroyWindow(screen.Window());
}

TEST_F(SkinListBoxTest, ScrollPositionStaysWithinTheItems) {
    WriteSkin();
    ListScreen screen;
    Show(screen);
    CSkinListBox& list = screen.m_list;
    Fill(list, 30);
    for (int i = 0; i < 5; ++i) list.ScrollDown();
    ASSERT_EQ(list.GetTop(), 5);
    // Back to the top: not one item above it.
    list.EnsureVisible(0);
    EXPECT_EQ(list.GetTop(), 0);
    EXPECT_EQ(ShownRows(list).front(), "item 0");
    // Item 5 (number 6) is visible from top 0; number 10 (in row 10, past the last) is not.
    list.EnsureVisible(6);
    EXPECT_EQ(list.GetTop(), 0);
    list.EnsureVisible(10);
    EXPECT_EQ(list.GetTop(), 9);
    list.EnsureVisible(9);  // item 8, just above row 1
    EXPECT_EQ(list.GetTop(), 8);
    list.SetCurSel(20);
    EXPECT_EQ(list.GetCurSel(), 20);
    EXPECT_EQ(list.GetTop(), 19);
    EXPECT_TRUE(list.IsRowVisible(19));
    EXPECT_FALSE(list.IsRowVisible(18));
    // Refilled with fewer items than the old top: the rows show them from the start.
    list.ResetContent();
    list.SetTitle(u"x", 0);
    list.ScrollDown();
    for (int i = 0; i < 3; ++i) list.AddItem(u"n", i);
    for (int i = 0; i < 3; ++i) list.ScrollDown();
    list.ResetContent();
    list.AddItem(u"only", 0);
    list.AddItem(u"two", 0);
    list.RedrawRows();
    EXPECT_EQ(list.GetTop(), 0);
    EXPECT_EQ(ShownRows(list), (std::vector<std::string>{"only", "two"}));
    platform::DestroyWindow(screen.Window());
}

}  // namespace
