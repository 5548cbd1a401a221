/*
 * Pins down the main screen's calculations by calling them directly with numbers and text, with no
 * window or device involved. Several tests walk a table of inputs and expected results, then probe
 * edge values with single calls. The tests share no state, so they can run in any order. Where a
 * rule yields several values at once, as the settings and the volume step do, each value is
 * compared separately so that a failure shows which one broke.
 */
#include "app/main_rules.h"
#include "core/gps_info.h"

#include <gtest/gtest.h>

#include "platform/base/text.h"

using platform::String;

namespace {

// std::string results let gtest print the Chinese text and degree signs as readable UTF-8 when a
// comparison fails.
std::string U8(const String& s) { return platform::Utf16ToUtf8(s); }

TEST(MainSettings, KeysApplyByTheirOwnRules) {
    struct Case {
        const char16_t* text;
        MainSettings expected;
    };
    // Starts from a default MainSettings and applies one change, so a row names only the fields
    // its text sets. A row with a plain MainSettings{} means the text must change nothing.
    auto with = [](auto change) {
        MainSettings s;
        change(s);
        return s;
    };
    // The keys differ in strictness. sound_volum refuses 6, -1 and a word; auto_loadnavi takes 1
    // but refuses 01, so its value is not simply read as a number; loadnavi_style turns abc into
    // 0; speedlimit=0 keeps the default; overlay_pos needs its parentheses.
    const Case cases[] = {
        {u"", MainSettings{}},
        {u"sound_volum=3\n", with([](MainSettings& s) { s.nSoundVolume = 3; })},
        {u"sound_volum=off\n", MainSettings{}},
        {u"sound_volum=6\n", MainSettings{}},
        {u"sound_volum=-1\n", MainSettings{}},
        {u"sound_volum = 5\r\n", with([](MainSettings& s) { s.nSoundVolume = 5; })},
        {u"auto_loadnavi=1\n", with([](MainSettings& s) { s.nAutoLoadNavi = 1; })},
        {u"auto_loadnavi=2\n", with([](MainSettings& s) { s.nAutoLoadNavi = 2; })},
        {u"auto_loadnavi=01\n", MainSettings{}},
        {u"loadnavi_style=abc\n", with([](MainSettings& s) { s.nLoadNaviStyle = 0; })},
        {u"loadnavi_style=2\n", with([](MainSettings& s) { s.nLoadNaviStyle = 2; })},
        {u"speedlimit=0\n", MainSettings{}},
        {u"speedlimit=120\n", with([](MainSettings& s) { s.nMaxSpeedAlarm = 120; })},
        {u"overlay_pos=(100,200)\n", with([](MainSettings& s) { s.bOverlayPos = true, s.ptOverlay = {100, 200}; })},
        {u"overlay_pos=100,200\n", MainSettings{}},
        {u"auto_lock=1\n", with([](MainSettings& s) { s.bAutoLock = 1; })},
        {u"auto_lock=2\n", MainSettings{}},
        {u"autohide=1\nfullscreen=1\nreportradarerror=1\n",
         with([](MainSettings& s) { s.bAutoHide = 1, s.bFullScreenMode = 1, s.bReportRadarError = 1; })},
        {u"savelog=0\nspeed_compensation=3\nauto_show_image=1\n",
         with([](MainSettings& s) { s.bSaveLog = 0, s.nSpeedCompensation = 3, s.bAutoShowImage = 1; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.text));
        MainSettings s;
        ReadMainSettings(platform::ToLower(c.text), s);
        // These fields are compared for each row, so a key that spills into another setting fails
        // as well.
        const MainSettings& e = c.expected;
        EXPECT_EQ(s.bAutoLock, e.bAutoLock);
        EXPECT_EQ(s.nSoundVolume, e.nSoundVolume);
        EXPECT_EQ(s.bReportRadarError, e.bReportRadarError);
        EXPECT_EQ(s.bAutoHide, e.bAutoHide);
        EXPECT_EQ(s.nMaxSpeedAlarm, e.nMaxSpeedAlarm);
        EXPECT_EQ(s.bSaveLog, e.bSaveLog);
        EXPECT_EQ(s.bFullScreenMode, e.bFullScreenMode);
        EXPECT_EQ(s.nSpeedCompensation, e.nSpeedCompensation);
        EXPECT_EQ(s.nAutoLoadNavi, e.nAutoLoadNavi);
        EXPECT_EQ(s.nLoadNaviStyle, e.nLoadNaviStyle);
        EXPECT_EQ(s.bOverlayPos, e.bOverlayPos);
        EXPECT_EQ(s.ptOverlay.x, e.ptOverlay.x);
        EXPECT_EQ(s.ptOverlay.y, e.ptOverlay.y);
        EXPECT_EQ(s.bAutoShowImage, e.bAutoShowImage);
    }
    // The level is a share of five in 16 bits: 65535 * 3 / 5 = 39321, which is 0x9999.
    EXPECT_EQ(SoundVolumeWord(3), 0x9999u);
    EXPECT_EQ(SoundVolumeWord(5), 0xFFFFu);
    EXPECT_EQ(ReadVoiceStyle(u"voice_style=2\n"), 2);
    // A missing key gives -1, which keeps it apart from a style that was set.
    EXPECT_EQ(ReadVoiceStyle(u""), -1);
}

TEST(MainVolume, StepsStayBetweenFloorAndFull) {
    struct Case {
        uint32_t start;
        bool up;
        uint32_t word;
        const char16_t* text;
    };
    // A start value with an empty upper half is stepped per byte by 0x24, a seventh of 255; a full
    // 32-bit value is stepped per 16-bit half by 0x2492, a seventh of 65535. One step is also the
    // floor. The text reports the limit when the result lands on it, even if the value still
    // moved, as from 0x2727.
    const Case cases[] = {
        {0xFFFF, true, 0xFFFF, u"音量最大"},
        {0x2424, false, 0x2424, u"音量最小"},
        {0x2424, true, 0x4848, u"音量增大"},
        {0x24922492, false, 0x24922492, u"音量最小"},
        {0xFFFFFFFF, true, 0xFFFFFFFF, u"音量最大"},
        {0xFFFF, false, 0xDBDB, u"音量减小"},
        // A step that would land below the floor stops at it (else the next step down
        // would raise the volume from 0x0303 to 0x2424).
        {0x2727, false, 0x2424, u"音量最小"},
        {0x24932493, false, 0x24922492, u"音量最小"},
        {0x0000FF00, false, 0x5B5B, u"音量减小"},  // halves 0 and 255 average 127
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        const VolumeStepResult r = StepVolume(c.start, 0.5, c.up);
        EXPECT_EQ(r.word, c.word);
        EXPECT_EQ(String(r.text), String(c.text));
    }
    // Reaching full volume sets the music factor to 1.0 whatever it was before, and the floor sets
    // it to one step, so both volumes meet at the ends.
    EXPECT_EQ(StepVolume(0xFFFF, 0.5, true).musicFactor, 1.0);
    EXPECT_EQ(StepVolume(0x2424, 0.5, false).musicFactor, kMusicVolumeStep);
    EXPECT_DOUBLE_EQ(StepVolume(0x8080, 0.5, true).musicFactor, 0.5 + kMusicVolumeStep);
    EXPECT_EQ(StepVolume(0x8080, 0.2, false).musicFactor, kMusicVolumeStep);  // never below the floor
    // Seven steps down from full end at the floor and stay there.
    uint32_t v = 0xFFFF;
    // The low byte goes 255, 219, 183, 147, 111, 75, 39, and the seventh step would give 3, so it
    // stops at 36 (0x24). The three extra rounds show that it neither falls further nor climbs
    // back.
    for (int i = 0; i < 10; ++i) {
        const uint32_t next = StepVolume(v, 1.0, false).word;
        EXPECT_LE(next, v);
        v = next;
    }
    EXPECT_EQ(v, 0x2424u);
}

TEST(MainSwipes, MoreThanAFifthAndHorizontalFirst) {
    struct Case {
        POINT press, release;
        Swipe swipe;
    };
    // The distance must be strictly more than a fifth of the screen: 160 across and 96 down. The
    // last row moves 170 across and 200 down, so both pass and the longer vertical move still
    // loses.
    const Case cases[] = {
        {{300, 200}, {460, 200}, Swipe::None},   // exactly a fifth of 800
        {{300, 200}, {461, 200}, Swipe::Right},
        {{300, 200}, {139, 200}, Swipe::Left},
        {{300, 200}, {300, 297}, Swipe::Down},
        {{300, 200}, {300, 103}, Swipe::Up},
        {{300, 200}, {300, 104}, Swipe::None},   // 96 is a fifth of 480
        {{300, 200}, {470, 400}, Swipe::Right},  // both: horizontal wins
    };
    for (const Case& c : cases) EXPECT_EQ(ClassifySwipe(c.press, c.release, 800, 480), c.swipe);
    // The sprite starts at the press point along the swipe and is centred between press and
    // release across it: y is (200 + 220) / 2 = 210, less half of the 120 height.
    const POINT right = SwipeSpritePlace(Swipe::Right, {300, 200}, {461, 220}, 120, 120);
    EXPECT_EQ(right.x, 300);
    EXPECT_EQ(right.y, 210 - 60);
    // Swiping left puts the sprite's right edge on the press point, 300 - 120 = 180; swiping up
    // does the same with its bottom edge, 200 - 120 = 80.
    const POINT left = SwipeSpritePlace(Swipe::Left, {300, 200}, {100, 200}, 120, 120);
    EXPECT_EQ(left.x, 180);
    const POINT up = SwipeSpritePlace(Swipe::Up, {300, 200}, {320, 90}, 120, 120);
    EXPECT_EQ(up.x, 310 - 60);
    EXPECT_EQ(up.y, 80);
    const POINT down = SwipeSpritePlace(Swipe::Down, {300, 200}, {300, 400}, 120, 120);
    EXPECT_EQ(down.y, 200);
}

TEST(MainAlert, TypeAndLimitPictures) {
    struct Case {
        uint16_t type;
        int frame;
    };
    const Case types[] = {{0, 0}, {1, 1}, {11, 1}, {12, 2}, {23, 3}, {34, 4}, {200, 4}, {81, 5}, {82, 6}, {128, 20}, {90, 9}};
    for (const Case& c : types) EXPECT_EQ(TypeFrame(c.type), c.frame) << c.type;

    struct Pick {
        uint16_t type, limit, section;
        bool limitPicture;
        int frame;
    };
    // limitPicture says which picture set the frame belongs to, since the same number occurs in
    // both: frame 5 is a limit picture for type 50 and a type picture for type 81. A speed limit
    // maps as limit / 10 - 2, so 60 gives 4 and 20 gives 0.
    const Pick picks[] = {
        {15, 60, 0, true, 4},    // a speed camera shows its limit
        {5, 60, 0, false, 1},    // limits only for 12..80
        {131, 0, 101, true, 5},  // leaving a section zone of type 50
        {12, 20, 0, true, 0},
        {12, 0, 0, false, 2},
        {50, 0, 0, true, 5},     // a section zone type itself
        {81, 40, 0, false, 5},
    };
    for (const Pick& p : picks) {
        const WarningPicture w = ChooseWarningPicture(p.type, p.limit, p.section);
        EXPECT_EQ(w.limit, p.limitPicture) << p.type;
        EXPECT_EQ(w.frame, p.frame) << p.type;
    }
    // The section value holds the zone type as 2 * type + 1, and the frame is type - 45. Type 46
    // gives 1 and 55 gives 10; type 56 and an empty section give -1.
    EXPECT_EQ(SectionLimitFrame(2 * 46 + 1), 1);
    EXPECT_EQ(SectionLimitFrame(2 * 55 + 1), 10);
    EXPECT_EQ(SectionLimitFrame(2 * 56 + 1), -1);
    EXPECT_EQ(SectionLimitFrame(0), -1);

    // Ten minutes on the tick, across its wrap too.
    EXPECT_FALSE(SectionZoneOver(1000 + 599999, 1000));
    EXPECT_TRUE(SectionZoneOver(1000 + 600000, 1000));
    // The start lies 0x100 ticks before the 32-bit wrap, so now is smaller than start. Unsigned
    // subtraction still yields 599999 elapsed, where a plain comparison of the two ticks would go
    // wrong.
    EXPECT_FALSE(SectionZoneOver(599999 - 0x100, 0xFFFFFF00u));
    EXPECT_TRUE(SectionZoneOver(600000 - 0x100, 0xFFFFFF00u));

    EXPECT_EQ(String(RadarBandText(2)), u"X频");
    EXPECT_EQ(String(RadarBandText(4)), u"Ku频");
    EXPECT_EQ(String(RadarBandText(5)), u"镭射");
    EXPECT_EQ(String(RadarBandText(6)), u"");
}

TEST(MainInfo, CourseFrames) {
    EXPECT_EQ(CourseFrame(355, 72), 71);
    // The course goes to the nearest frame: with 72 frames of 5 degrees, 358 / 5 = 71.6 rounds to
    // 72 and wraps to 0, while 3 / 5 = 0.6 rounds to 1.
    EXPECT_EQ(CourseFrame(358, 72), 0);
    EXPECT_EQ(CourseFrame(2, 72), 0);
    EXPECT_EQ(CourseFrame(3, 72), 1);
    EXPECT_EQ(CourseFrame(180, 4), 2);
    // A picture count the skin lacks or gives out of range: no frame, no division by zero.
    EXPECT_EQ(CourseFrame(90, 0), -1);
    EXPECT_EQ(CourseFrame(90, 361), -1);
    EXPECT_EQ(CourseFrame(359, 360), 359);
}

TEST(MainInfo, SpeedDigitsAreCentred) {
    // The fourth anchor closes the digit area, which runs from 250 to 490 with its centre at 370.
    // Two digits of 80 take 160, so they start at 370 - 80 = 290.
    const POINT anchors[4] = {{250, 80}, {330, 80}, {410, 80}, {490, 80}};
    const int widths[3] = {80, 80, 80};
    struct Case {
        bool visible[3];
        std::array<int, 3> x;
    };
    const Case cases[] = {
        {{false, false, true}, {250, 330, 330}},  // 0 and 7: one digit at the centre
        {{false, true, true}, {250, 290, 370}},   // 65
        {{true, true, true}, {250, 330, 410}},    // 120
    };
    for (const Case& c : cases) {
        const std::array<int, 3> x = CentreDigits(anchors, widths, c.visible);
        for (int i = 0; i < 3; ++i) {
            // The position of a hidden digit is not part of the rule, so it is not compared.
            if (c.visible[i]) {
                EXPECT_EQ(x[i], c.x[i]) << i;
            }
        }
    }
}

TEST(MainInfo, Texts) {
    // Coordinates are degrees times 100000: 0.14567 * 60 = 8.74 minutes, and 0.74 * 60 gives 44
    // seconds, cut rather than rounded. With a negative value each part carries the sign.
    EXPECT_EQ(U8(CoordinateText(3114567)), " 31°08′44″");
    EXPECT_EQ(U8(CoordinateText(-3114567)), "-31°-08′-44″");
    EXPECT_EQ(U8(CoordinateText(12148000)), "121°28′48″");
    EXPECT_EQ(U8(DateText(2013, 6, 14)), "2013年06月14日 ");
    EXPECT_EQ(U8(WeekdayText(2013, 6, 14)), "星期五");
    EXPECT_EQ(U8(WeekdayText(2000, 1, 2)), "星期日");
    EXPECT_EQ(U8(ClockText(8, 5)), "08:05");
    EXPECT_EQ(U8(ClockText(25, 5)), "01:05");
    EXPECT_TRUE(IsValidFixTime(2013, 6, 14, 8, 5, 9));
    EXPECT_FALSE(IsValidFixTime(2013, 0, 14, 8, 5, 9));
    EXPECT_FALSE(IsValidFixTime(2013, 2, 30, 8, 5, 9));
    EXPECT_FALSE(IsValidFixTime(2013, 6, 14, 8, 65535, 9));
    EXPECT_EQ(U8(TripSpeedText(87)), "  87 km/h");
    // Kilometres round up only from 700 metres, not from 500.
    EXPECT_EQ(U8(MainDistanceText(1700)), "   2 km");
    EXPECT_EQ(U8(MainDistanceText(1699)), "   1 km");
    // Both arguments are seconds and are added, then rounded to the nearest minute: 3570 + 30
    // reaches the full hour.
    EXPECT_EQ(U8(DrivingTimeText(3570, 0)), "行驶时间:01时00分");
    EXPECT_EQ(U8(DrivingTimeText(3500, 100)), "行驶时间:01时00分");
    // Milliseconds round to the nearest second, so 59500 becomes 01:00 and 245400 becomes 04:05.
    EXPECT_EQ(U8(TrackTimeText(59500, 245400)), "01:00 | 04:05");
    EXPECT_EQ(U8(TrackTitle(u"\\Music\\歌.mp3")), "歌");
    EXPECT_EQ(U8(TrackTitle(u"\\Music\\a.b.mp3")), "a.b");
    EXPECT_EQ(U8(NewPointTime(2013, 6, 14, 8, 5, 9)), "2013-06-14 08:05:09");
    EXPECT_EQ(U8(RevisePointTime(2013, 6, 14, 8, 5, 9)), "2013-6-14 8:5:9");
}

TEST(MainFavorites, FittedAndSlidingRectangles) {
    // The picture keeps its 4:3 shape inside a margin of 2 at top and bottom: the height is 476,
    // the width 476 * 400 / 300 = 634, and (800 - 634) / 2 = 83 is left on each side.
    const RECT r = FavoriteRect(800, 480, 400, 300);
    EXPECT_EQ(r.left, 83);
    EXPECT_EQ(r.top, 2);
    EXPECT_EQ(r.right, 717);
    EXPECT_EQ(r.bottom, 478);
    // The third argument is how far the picture has come in from its edge: 1 left, 2 right, 3 top,
    // 4 bottom. From the right, 800 - 100 = 700 is the new left side; the size stays the same.
    const RECT left = SlideRect(r, 1, 100, 800, 480);
    EXPECT_EQ(left.right, 100);
    EXPECT_EQ(left.right - left.left, r.right - r.left);
    EXPECT_EQ(SlideRect(r, 2, 100, 800, 480).left, 700);
    EXPECT_EQ(SlideRect(r, 3, 100, 800, 480).bottom, 100);
    EXPECT_EQ(SlideRect(r, 4, 100, 800, 480).top, 380);
}

}  // namespace
