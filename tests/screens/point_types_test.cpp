// The warning-type table and the capture screen's rules for category, type and limit.
#include "screens/point_types.h"

#include <gtest/gtest.h>

namespace {

TEST(PointTypes, CameraCodeFromFamilyAndLimit) {
    struct Case {
        uint16_t type, limit, code;
    } cases[] = {
        {1, 20, 1}, {1, 120, 11}, {34, 60, 38}, {12, 70, 17}, {23, 20, 23},
        // A limit below 20 counts as 20 (base 12 with limit 0 would give red-light code 10).
        {12, 0, 12}, {1, 0, 1},
        // A limit above 120 stays within the family.
        {12, 200, 22},
        // A code of the family keeps its family: 17 with limit 80 → 18.
        {17, 80, 18},
        // Road features keep their own code whatever the limit.
        {107, 0, 107}, {81, 60, 81}, {128, 20, 128},
    };
    for (const Case& c : cases) EXPECT_EQ(CameraCode(c.type, c.limit), c.code) << c.type << "/" << c.limit;
}

TEST(PointTypes, TypeAndLimitTexts) {
    struct Case {
        uint16_t category, type;
        const char16_t* text;
    } cases[] = {
        {0, 115, u"高速出口"}, {0, 81, u"电子监控"}, {0, 1, u""},        {0, 82, u"禁止临时停车"},
        {1, 17, u"固定测速"},  {1, 0, u"闯红灯照相"}, {1, 44, u"高架桥上测速"}, {1, 11, u"闯红灯照相"},
        // A road feature handed in as a camera is named by its code.
        {1, 107, u"加油站"},   {1, 200, u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PointTypeText(c.category, c.type), platform::String(c.text)) << c.category << "/" << c.type;
    EXPECT_EQ(LimitText(20), u"不限/未知");
    EXPECT_EQ(LimitText(70), u"70 km");
    EXPECT_EQ(ListTypeText(81), u"电子监控");
    EXPECT_EQ(ListTypeText(17), u"固定测速");
    EXPECT_EQ(ListTypeText(116), u"");
    EXPECT_EQ(ListTypeText(0), u"闯红灯照相");
}

TEST(PointTypes, CameraPreselectHighlightsTheFamily) {
    EXPECT_EQ(CameraPreselect(1), 0);
    EXPECT_EQ(CameraPreselect(12), 1);
    EXPECT_EQ(CameraPreselect(17), 1);  // a full code highlights its own family
    EXPECT_EQ(CameraPreselect(23), 2);
    EXPECT_EQ(CameraPreselect(44), 3);
    EXPECT_EQ(CameraPreselect(0), 0);
    EXPECT_EQ(CameraPreselect(107), 0);
}

TEST(PointTypes, CategorySwitchesAndSavedFields) {
    USER_POINT p = {};
    p.wCategory = 0;
    p.wType = 90;
    p.wLimit = 0;
    EXPECT_TRUE(SelectCameraCategory(p));
    EXPECT_EQ(p.wCategory, 1);
    EXPECT_EQ(p.wType, 1);
    EXPECT_EQ(p.wLimit, 20);
    EXPECT_FALSE(SelectCameraCategory(p));  // already a camera: nothing changes
    p.wLimit = 70;
    EXPECT_TRUE(SelectSafetyCategory(p));
    EXPECT_EQ(p.wType, 81);
    EXPECT_EQ(p.wLimit, 70);  // kept until saved
    PrepareSavedFields(p);
    EXPECT_EQ(p.wLimit, 0);
    EXPECT_EQ(p.wType, 81);

    EXPECT_EQ(CategoryOfType(17), 1);
    EXPECT_EQ(CategoryOfType(107), 0);
    EXPECT_EQ(CategoryOfType(0), 0);
}

TEST(PointTypes, CaptureTimeWithoutItsEndIsBounded) {
    USER_POINT p = {};
    for (char16_t& c : p.szCaptureTime) c = u'7';
    EXPECT_EQ(CaptureTimeText(p).size(), 32u);
    p.szCaptureTime[4] = 0;
    EXPECT_EQ(CaptureTimeText(p), u"7777");
}

}  // namespace
