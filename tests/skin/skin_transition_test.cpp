#include "skin/skin_transition.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

#include "platform/window/window.h"
#include "platform/window/window_dc.h"
#include "skin_ui_fixture.h"

namespace {

std::vector<TransitionStep> Steps(int kind, int w, int h, int steps) {
    std::vector<TransitionStep> out;
    RunTransitionSteps(kind, w, h, steps, [&](const TransitionStep& s) { out.push_back(s); });
    return out;
}
std::vector<TransitionStep> Copies(int kind, int w, int h, int steps) {
    std::vector<TransitionStep> out;
    for (const TransitionStep& s : Steps(kind, w, h, steps))
        if (!s.pauseMs) out.push_back(s);
    return out;
}
const TransitionStep Whole(int w, int h) { return {0, 0, w, h, 0, 0, 0}; }

TEST(TransitionTest, CentreBandsGrowByTheirStep) {
    std::vector<TransitionStep> c = Copies(TransOpenFromHorizontalCentre, 800, 480, 20);
    ASSERT_EQ(c.size(), 21u);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(c[i].h, 24 * (i + 1));
        EXPECT_EQ(c[i].y + c[i].h / 2, 240);  // centred
        EXPECT_EQ(c[i].w, 800);
    }
    EXPECT_EQ(c.back(), Whole(800, 480));
    c = Copies(TransOpenFromHorizontalCentre, 800, 480, 7);
    ASSERT_EQ(c.size(), 8u);
    EXPECT_EQ(c[6].h, 476);  // d = 34: the bands fall 4 rows short, the whole copy completes them
    EXPECT_EQ(c[7], Whole(800, 480));
    c = Copies(TransTwoBandsVertical, 800, 480, 4);  // d = 100: two columns from the edges
    EXPECT_EQ(c[0], (TransitionStep{0, 0, 100, 480, 0, 0, 0}));
    EXPECT_EQ(c[1], (TransitionStep{700, 0, 100, 480, 700, 0, 0}));
    EXPECT_EQ(c[7], (TransitionStep{400, 0, 400, 480, 400, 0, 0}));
}

TEST(TransitionTest, StripesTilesAndSlidesCountAsDefined) {
    std::vector<TransitionStep> s = Steps(TransStripes, 800, 480, 1);
    int pauses = 0;
    for (const TransitionStep& t : s) pauses += t.pauseMs == 2;
    EXPECT_EQ(pauses, 20);               // 20 pairs
    EXPECT_EQ(s.size(), 20u * 3 + 1);    // each pair and its pause, then the whole picture
    s = Steps(TransDiagonalTiles, 800, 480, 1);
    EXPECT_EQ(s.size(), 210u * 3 + 1);  // 20 diagonals of 1 .. 20 tile pairs
    const std::vector<TransitionStep> slide = Copies(TransSlideFromRight, 800, 480, 1);
    ASSERT_EQ(slide.size(), 80u);  // widths 10 .. 790, then the whole
    EXPECT_EQ(slide[0], (TransitionStep{790, 0, 10, 480, 0, 0, 0}));
    EXPECT_EQ(slide[78], (TransitionStep{10, 0, 790, 480, 0, 0, 0}));
    EXPECT_EQ(slide[79], Whole(800, 480));
    EXPECT_EQ(Copies(TransSlideFromLeft, 800, 480, 1)[0], (TransitionStep{0, 0, 10, 480, 790, 0, 0}));
}

TEST(TransitionTest, NoStepsMeanNothingButTheWholeCopyOfKind7) {
    for (int kind = 0; kind <= 10; ++kind) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(Steps(kind, 800, 480, 0).size(), kind == TransWhole ? 1u : 0u);
    }
    EXPECT_EQ(Steps(42, 800, 480, 0), (std::vector<TransitionStep>{Whole(800, 480)}));
}

TEST(TransitionTest, RandomKindIsOneOfTheFirstSeven) {
    std::set<int> seen;
    for (unsigned seed = 0; seed < 1000; ++seed) {
        std::srand(seed);
        seen.insert(ChooseTransitionKind(-1));
    }
    EXPECT_EQ(seen, (std::set<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(ChooseTransitionKind(9), 9);
}

// Every pixel of the area is copied at least once, by every kind on sizes that the pieces
// cover exactly and on sizes they do not.
TEST(TransitionTest, EveryEffectCoversTheWholeArea) {
    for (const auto& [w, h] : {std::pair{800, 480}, std::pair{1024, 600}, std::pair{481, 271}})
        for (int kind = 0; kind <= 10; ++kind) {
            SCOPED_TRACE(::testing::Message() << kind << " " << w << "x" << h);
            // Every step but the closing whole copy, then that one too: what matters is the end.
            std::vector<char> covered(static_cast<size_t>(w) * h, 0);
            for (const TransitionStep& s : Copies(kind, w, h, 20))
                for (int y = std::max(s.y, 0); y < std::min(s.y + s.h, h); ++y)
                    for (int x = std::max(s.x, 0); x < std::min(s.x + s.w, w); ++x) covered[y * w + x] = 1;
            EXPECT_EQ(std::count(covered.begin(), covered.end(), 0), 0);
        }
}

class TransitionScreenTest : public SkinUiTest {};

// On the headless display: a window showing the old picture gets the new one band by band.
TEST_F(TransitionScreenTest, FramesMoveFromTheOldPictureToTheNew) {
    platform::WindowHandler handler;
    const platform::WindowId window =
        platform::CreateWindow({u"T", u"transition", {0, 0, 800, 480}, 0, true}, &handler);
    ASSERT_NE(window, 0u);
    platform::Bitmap oldPicture, newPicture;
    ASSERT_TRUE(oldPicture.Create(800, 480) && newPicture.Create(800, 480));
    platform::Dc oldDc, newDc;
    oldDc.SelectObject(&oldPicture);
    newDc.SelectObject(&newPicture);
    oldDc.FillSolidRect(0, 0, 800, 480, 0x0000FF);  // red, as COLORREF
    newDc.FillSolidRect(0, 0, 800, 480, 0xFF0000);  // blue
    platform::WindowDc windowDc(window);
    windowDc.BitBlt(0, 0, 800, 480, oldDc, 0, 0);

    // Recorded frames: the screen after the first step, half-way and at the end.
    std::vector<TransitionStep> steps = Steps(TransOpenFromHorizontalCentre, 800, 480, 10);
    std::vector<platform::Surface> frames;
    for (const TransitionStep& s : steps) {
        windowDc.BitBlt(s.x, s.y, s.w, s.h, newDc, s.sx, s.sy);
        frames.push_back(m_display.Snapshot());
    }
    auto px = [](const platform::Surface& f, int x, int y) { return f.At(x, y) & 0xFFFFFF; };
    EXPECT_EQ(px(frames.front(), 400, 240), 0x0000FFu);  // the centre band is new
    EXPECT_EQ(px(frames.front(), 400, 200), 0xFF0000u);  // above it still the old picture
    EXPECT_EQ(px(frames[4], 400, 120), 0x0000FFu);       // half-way: half the height
    EXPECT_EQ(px(frames[4], 400, 100), 0xFF0000u);
    for (int y : {0, 239, 479}) EXPECT_EQ(px(frames.back(), 10, y), 0x0000FFu);

    // Played whole, through PlayTransition, onto the old picture again.
    windowDc.BitBlt(0, 0, 800, 480, oldDc, 0, 0);
    const RECT area{0, 0, 800, 480};
    EXPECT_EQ(PlayTransition(20, &area, windowDc, newDc, TransDiagonalTiles, -1, m_clock), TransDiagonalTiles);
    EXPECT_EQ(ScreenPixel(799, 479), 0x0000FFu);
    EXPECT_EQ(PlayTransition(20, nullptr, windowDc, newDc, 0, 5, m_clock), -1);

    // The capture: top-down rows of blue, green, red.
    newDc.SetPixel(1, 0, 0x010203);
    std::vector<uint8_t> rgb(4 * 2 * 3, 0xAA);
    CaptureDCToRgb(newDc, newPicture, 4, 2, rgb.data());
    EXPECT_EQ((std::vector<int>{rgb[0], rgb[1], rgb[2]}), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ((std::vector<int>{rgb[3], rgb[4], rgb[5]}), (std::vector<int>{0x01, 0x02, 0x03}));
    platform::DestroyWindow(window);
}

}  // namespace
