// The point data manager over a real point tracker.
#include "screens/data_manage_dlg.h"

#include <gtest/gtest.h>

#include "../warning/road.h"
#include "app/appcore/app_core.h"
#include "screen_fixture.h"
#include "screens/collect_dlg.h"
#include "support/recording_prompts.h"
#include "warning/point_database.h"

namespace {

using namespace screen_fixture;

TEST(DataManagerTexts, DegreesMinutesSeconds) {
    // Coordinates are in 1/100000 degree: 3150000 is 31.5 degrees, that is 31 degrees 30 minutes.
    EXPECT_EQ(LatitudeText(3150000), u"N: 31°30′00.0″");
    EXPECT_EQ(LongitudeText(12125000), u"E:121°15′00.0″");
    // The extra 125 units are 0.00125 degrees, and 0.00125 x 3600 = 4.5 seconds.
    EXPECT_EQ(LatitudeText(3150125), u"N: 31°30′04.5″");
    // The sign turns into the letter, and the digits are those of the absolute value.
    EXPECT_EQ(LatitudeText(-3150000), u"S: 31°30′00.0″");
    EXPECT_EQ(LongitudeText(-7400000), u"W: 74°00′00.0″");
    // Degrees are padded with spaces to three places, so 0 gets two spaces and the columns line
    // up. Zero itself counts as north.
    EXPECT_EQ(LatitudeText(0), u"N:  0°00′00.0″");
}

TEST(DataManagerTexts, CaptureDateAndTime) {
    USER_POINT p = {};
    // Clears the whole array first; otherwise the shorter text below would keep the tail of the
    // longer one before it. The copy also stops at the array's length.
    auto set = [&](const char16_t* text) {
        std::fill(std::begin(p.szCaptureTime), std::end(p.szCaptureTime), u'\0');
        for (size_t i = 0; text[i] && i < kCaptureTimeChars; ++i) p.szCaptureTime[i] = text[i];
    };
    set(u"2013-07-05 09:03:07");
    EXPECT_EQ(CaptureDateText(p), u"2013-07-05");
    EXPECT_EQ(CaptureClockText(p), u"09:03:07");
    set(u"2013-7-5 9:3:7");  // the revise path's unpadded form
    // The parts are found by the space and not by fixed positions, so unpadded numbers come out
    // whole.
    EXPECT_EQ(CaptureDateText(p), u"2013-7-5");
    EXPECT_EQ(CaptureClockText(p), u"9:3:7");
    std::fill(std::begin(p.szCaptureTime), std::end(p.szCaptureTime), u'8');  // no end
    // With neither a space nor a terminator in the array, the length has to end the text: the date
    // stops after 10 characters and the time after 21.
    EXPECT_EQ(CaptureDateText(p), u"8888888888");
    EXPECT_EQ(CaptureClockText(p).size(), 21u);
}

class DataManagerTest : public ScreenTest {
protected:
    // The capture screen's items are needed as well, because revising opens that screen over this
    // one. A row count of -1 leaves the entry out of the skin.
    void Write(int rows) {
        SkinUiPackage p;
        AddDataManagerItems(p, rows);
        AddCaptureItems(p);
        p.Write(m_dev);
    }
    // Points lie 1000 units apart, about 1.1 km, so no two are the same point. Codes up to 44 are
    // the camera families and get a limit; higher codes are safety points without one.
    USER_POINT Point(int i, uint16_t type) {
        USER_POINT p = {};
        p.nLongitude = kRoadLon;
        p.nLatitude = kRoadLat + 1000 * i;
        p.wCategory = type <= 44 ? 1 : 0;
        p.wType = type;
        p.wLimit = type <= 44 ? 60 : 0;
        const char16_t text[] = u"2013-07-05 09:03:07";
        std::copy(std::begin(text), std::end(text), p.szCaptureTime);
        return p;
    }
    // The bottom buttons share one height, so the x position alone tells them apart.
    std::function<bool()> TapButton(int x) { return TapAt(x + 40, 440); }

    GPS_INFO m_gpsInfo = {};
    RecordingPrompts m_prompts;
    platform::String m_version;
    // Declared last because it is built on the three members above.
    CPointDatabase m_db{m_gpsInfo, m_prompts, m_clock, m_version, GetPromptRowText};
};

TEST_F(DataManagerTest, EmptyListShowsOnePage) {
    Write(-1);  // no row count in the skin: the default
    CDataManageDlg dlg(0, m_db);
    // The row count is known once the dialog is constructed, before it is shown.
    EXPECT_EQ(dlg.RowsPerPage(), 6);
    Script({Check([&] {
                // An empty list still counts as one page, and its rows are hidden instead of
                // showing blank numbers.
                EXPECT_EQ(dlg.PageLabel().GetText(), u"1/1");
                EXPECT_EQ(dlg.Cell(0, CDataManageDlg::NUMBER).m_bVisible, 0);
            }),
            TapButton(700)});
    EXPECT_EQ(dlg.DoModal(), platform::kIdCancel);
}

TEST_F(DataManagerTest, PagesRevisesAndDeletes) {
    Write(3);
    CPointTracker& tracker = m_db.GetTracker();
    // Five points at three rows a page make two pages, of three and two rows. Code 116 is among
    // them because it has no type text.
    const uint16_t types[] = {81, 17, 116, 90, 23};
    for (int i = 0; i < 5; ++i) ASSERT_EQ(tracker.AddPoint(Point(i, types[i]), 0), 1);
    CDataManageDlg dlg(0, m_db);
    Script({Check([&] {
                EXPECT_EQ(dlg.PageLabel().GetText(), u"1/2");
                EXPECT_EQ(dlg.Cell(0, CDataManageDlg::TYPE).GetText(), u"电子监控");
                EXPECT_EQ(dlg.Cell(1, CDataManageDlg::TYPE).GetText(), u"固定测速");
                // A code without a name leaves its cell empty; the row itself is still there.
                EXPECT_EQ(dlg.Cell(2, CDataManageDlg::TYPE).GetText(), u"");
                EXPECT_EQ(dlg.Cell(0, CDataManageDlg::LATITUDE).GetText(), u"N: 30°00′00.0″");
                EXPECT_EQ(dlg.Cell(0, CDataManageDlg::DATE).GetText(), u"2013-07-05");
                EXPECT_EQ(dlg.Cell(0, CDataManageDlg::TIME).GetText(), u"09:03:07");
                EXPECT_EQ(dlg.NextButton().m_bVisible, 1);
            }),
            TapButton(140),
            Check([&] {
                EXPECT_EQ(dlg.PageLabel().GetText(), u"2/2");
                // Numbers run through the whole list: the first row of page two is index 3, shown
                // as 4.
                EXPECT_EQ(dlg.Cell(0, CDataManageDlg::NUMBER).GetText(), u"4");
                EXPECT_EQ(dlg.Cell(2, CDataManageDlg::NUMBER).m_bVisible, 0);
            }),
            // Revise point 4 (公车专用道): the capture screen over this one, safety type → 学校路段.
            TapAt(680, Geometry::kRowY + 15), TapAt(650, 205), TapAt(TypeButton(9)), TapAt(150, 405),
            Check([&] {
                // The revised point keeps its identity and moves to the end of the list.
                const std::vector<USER_POINT> own = tracker.GetOwnList();
                // A copy taken at this moment. Five entries show that the revision replaced the
                // old point and did not add a second one.
                ASSERT_EQ(own.size(), 5u);
                EXPECT_EQ(own[4].wType, 98);
                EXPECT_TRUE(IsSamePoint(own[4], Point(3, 90)));
                // The revised point is now index 4, which is row 1 of the second page, so the open
                // list was refreshed after the capture screen closed.
                EXPECT_EQ(dlg.Cell(1, CDataManageDlg::TYPE).GetText(), u"学校路段");
            }),
            TapAt(RowAt(1)), Check([&] { EXPECT_EQ(dlg.DeleteButton().m_bVisible, 1); }), TapButton(600),
            Check([&] {
                // Deleting clears the selection and hides the button, so another tap in the same
                // place cannot delete the next point.
                EXPECT_EQ(dlg.Selected(), -1);
                EXPECT_EQ(dlg.DeleteButton().m_bVisible, 0);
                EXPECT_EQ(tracker.GetOwnList().size(), 4u);
            }),
            TapButton(700)});
    // One answer is enough, since the deletion is the one step here that asks. It has to be queued
    // before DoModal.
    m_messages.Answer({ID_YES});
    EXPECT_EQ(dlg.DoModal(), platform::kIdCancel);
}

}  // namespace
