/*
 * Pins the geometry and display helpers to exact results, so a change in rounding fails a row.
 * Several tests walk a table of cases and stream the input into the failure message. Coordinates
 * are integers in hundred-thousandths of a degree, longitude first. The screen tests share one
 * environment variable, which their fixture clears.
 */
#include "core/geometry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(Geometry, DistanceKnownAnswers) {
    struct Case {
        int32_t lon1, lat1, lon2, lat2, metres;
    };
    // 100000 units are one degree, 111196 m on the equator. At latitude 39.9, 100 units east are
    // 111 m x cos 39.9 = 85 m, but 111 m going north.
    const Case cases[] = {
        {11640000, 3990000, 11640000, 3990000, 0},
        {11640000, 3990000, 11640100, 3990000, 85},
        {11640000, 3990000, 11640000, 3990100, 111},
        {11640000, 3990000, 11650000, 3990000, 8530},
        {11640000, 3990000, 11640000, 4000000, 11119},
        {0, 0, 100000, 0, 111196},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetDistance(c.lon1, c.lat1, c.lon2, c.lat2), c.metres) << c.lon2 << "," << c.lat2;
        EXPECT_EQ(GetDistance(c.lon2, c.lat2, c.lon1, c.lat1), c.metres) << "swapped";
    }
    // Antipodes and extreme values stay defined.
    EXPECT_GT(GetDistance(0, 0, 18000000, 0), 20000000);
    EXPECT_GE(GetDistance(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX), 0);
}

TEST(Geometry, AngleOnTheFlatGrid) {
    struct Case {
        int32_t dx, dy;
        int angle;
    };
    // Degrees run clockwise from north, and longitude is not scaled by latitude, so 100 by 100 is
    // 45. Equal points give 180, and a sliver east of north gives 1, not 0.
    const Case cases[] = {{0, 5, 0},      {0, -5, 180},     {0, 0, 180},     {100, 0, 90},    {-100, 0, 270},
                          {100, 100, 45}, {-100, -100, 225}, {100, -100, 135}, {-100, 100, 315}, {1, 1000000, 1}};
    for (const Case& c : cases) EXPECT_EQ(GetAngle(11640000, 3990000, 11640000 + c.dx, 3990000 + c.dy), c.angle) << c.dx << "," << c.dy;
    EXPECT_EQ(GetAngle(INT32_MIN, 0, INT32_MAX, 0), 90);  // no overflow
}

TEST(Geometry, HeadingOffsets) {
    struct Case {
        int heading, x, y;
    };
    // The values match adding 0.5 and truncating toward zero: at 135, y is -28.28 + 0.5 = -27.78,
    // giving -27. Headings wrap both ways, so -1000000 acts as 80.
    const Case cases[] = {{0, 0, 40},    {45, 28, 28},    {90, 40, 0},   {180, 0, -39}, {270, -39, 0},
                          {360, 0, 40},  {-90, -39, 0},   {135, 28, -27}, {720, 0, 40}, {-1000000, 39, 7}};
    for (const Case& c : cases) {
        int x = 99, y = 99;
        AngleToOffset(c.heading, x, y);
        EXPECT_EQ(x, c.x) << c.heading;
        EXPECT_EQ(y, c.y) << c.heading;
    }
}

TEST(Geometry, SpeedOfWarningTypes) {
    struct Case {
        uint16_t code, speed;
    };
    // Codes 11 apart share a speed here: 1, 12, 23 and 34 all give 20.
    const Case cases[] = {{0, 0},    {1, 20},   {12, 20}, {23, 20}, {34, 20}, {5, 60},
                          {11, 120}, {22, 120}, {33, 120}, {44, 120}, {45, 0}, {0xFFFF, 0}};
    for (const Case& c : cases) EXPECT_EQ(GetSpeedByType(c.code), c.speed) << c.code;
}

TEST(Geometry, NumbersAsSpokenText) {
    struct Case {
        int n;
        const char16_t* text;
    };
    // Tens are read as a two-digit group before the units: 15 is 10 then 5, hence 105. One empty
    // place before a nonzero digit reads as 0 (1050), while two or more are dropped (1005).
    const Case cases[] = {
        {0, u"0"},          {7, u"7"},           {10, u"10"},         {15, u"105"},         {99, u"909"},
        {100, u"1百"},      {105, u"1百05"},     {110, u"1百10"},     {115, u"1百105"},     {1000, u"1千"},
        {1005, u"1千5"},    {1050, u"1千050"},   {1234, u"1千2百304"}, {10000, u"1万"},     {10005, u"1万5"},
        {10200, u"1万02百"}, {20304, u"2万03百04"}, {123456, u"12万3千4百506"}, {-5, u"-5"},
    };
    for (const Case& c : cases) EXPECT_EQ(NumberToChineseText(c.n), c.text) << c.n;
}

class ScreenTest : public ::testing::Test {
protected:
    // The environment belongs to the whole process, so a value left behind would reach later
    // tests.
    void TearDown() override { unsetenv("VKR_SCREEN"); }
};

TEST_F(ScreenTest, SizeFromTheEnvironment) {
    unsetenv("VKR_SCREEN");
    EXPECT_EQ(GetScreenWidth(), 800);
    EXPECT_EQ(GetScreenHeight(), 480);
    setenv("VKR_SCREEN", "480x272", 1);
    EXPECT_EQ(GetScreenWidth(), 480);
    EXPECT_EQ(GetScreenHeight(), 272);
    // A malformed, zero, negative or oversized value gives the default for both dimensions.
    for (const char* bad : {"", "800", "0x480", "800x", "800x480x2", "-800x480", "9999999x480"}) {
        setenv("VKR_SCREEN", bad, 1);
        EXPECT_EQ(GetScreenWidth(), 800) << bad;
        EXPECT_EQ(GetScreenHeight(), 480) << bad;
    }
}

TEST_F(ScreenTest, OnScreenTests) {
    unsetenv("VKR_SCREEN");
    EXPECT_EQ(IsPointOnScreen({0, 0}), 1);
    EXPECT_EQ(IsPointOnScreen({799, 479}), 1);
    EXPECT_EQ(IsPointOnScreen({800, 0}), 0);
    EXPECT_EQ(IsPointOnScreen({0, 480}), 0);
    EXPECT_EQ(IsPointOnScreen({-1, -1}), 0);

    EXPECT_EQ(IsRectOnScreen({0, 0, 800, 480}), 1);
    EXPECT_EQ(IsRectOnScreen({700, 100, 801, 200}), 0);
    EXPECT_EQ(IsRectOnScreen({-1, 0, 10, 10}), 0);
    EXPECT_EQ(IsRectOnScreen({900, 900, 900, 900}), 1);  // empty
}

TEST(Geometry, Clamp) {
    int v = 5;
    ClampValue(&v, 10, 20);
    EXPECT_EQ(v, 10);
    v = 25;
    ClampValue(&v, 10, 20);
    EXPECT_EQ(v, 20);
    v = 15;
    ClampValue(&v, 10, 20);
    EXPECT_EQ(v, 15);
}

// ShowNumberDigits is a template that needs just these members of a sprite.
struct FakeSprite {
    int frame = -1;
    int m_bVisible = 1;
    void SetFrame(int n) { frame = n; }
};

TEST(Geometry, NumberOnDigitSprites) {
    struct Case {
        int n, force;
        int frames[4];
        int visible[4];
    };
    // The order is thousands, hundreds, tens, units. Leading zeros get frame 0 but stay hidden
    // unless forced, inner zeros show, and 10005 keeps its last four digits, so only the 5 is
    // visible.
    const Case cases[] = {
        {5, 0, {0, 0, 0, 5}, {0, 0, 0, 1}},
        {0, 0, {0, 0, 0, 0}, {0, 0, 0, 1}},
        {105, 0, {0, 1, 0, 5}, {0, 1, 1, 1}},
        {1000, 0, {1, 0, 0, 0}, {1, 1, 1, 1}},
        {10005, 0, {0, 0, 0, 5}, {0, 0, 0, 1}},
        {5, 1, {0, 0, 0, 5}, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        FakeSprite s[4];
        ShowNumberDigits(c.n, &s[0], &s[1], &s[2], &s[3], c.force);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(s[i].frame, c.frames[i]) << c.n << " sprite " << i;
            EXPECT_EQ(s[i].m_bVisible, c.visible[i]) << c.n << " sprite " << i;
        }
    }
    // Absent sprites are skipped.
    FakeSprite units;
    // A nullptr carries no sprite type to deduce, so the type is named.
    ShowNumberDigits<FakeSprite>(42, nullptr, nullptr, nullptr, &units, 0);
    EXPECT_EQ(units.frame, 2);
}

TEST(Geometry, BigEndianReaders) {
    const uint8_t b[4] = {0x12, 0x34, 0xAB, 0xCD};
    EXPECT_EQ(ReadBigEndian32(b), 0x1234ABCDu);
    EXPECT_EQ(ReadBigEndian16(b + 2), 0xABCD);
}

}  // namespace
