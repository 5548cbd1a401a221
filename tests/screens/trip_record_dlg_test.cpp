// The trip day list and the trip detail screen over a real driving log in a temporary
// program folder.
#include "screens/trip_record_dlg.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/byte_order.h"
#include "platform/base/fs.h"
#include "screen_fixture.h"
#include "screens/screen_common.h"
#include "screens/trip_detail_dlg.h"
#include "screens/trip_text.h"

namespace {

using namespace screen_fixture;

// Runs the trip screens through scripted touches and checks the cells they show and the bytes they
// leave on disk. A test writes a skin and mostly a day file, builds a CTripRecordDlg over the
// fixture's m_log, queues its steps with Script and then enters DoModal, which returns once a step
// or a hidden main window has closed the list. Script therefore has to come before DoModal. The
// steps read the dialogs' cells directly, while FileDays reads the file without going through the
// log, so a change that stayed in memory shows up as a failure.
class NoFuel : public IFuelMileageSink {
public:
    void AddOilMileage(uint32_t) override {}
};

// Gives each trip its own figures, so a test can tell which trips survived a deletion. Index 1
// gets 2000 m, top speed 51 and the span 09:05 to 09:45. The caller keeps trips within the array
// in DRIVE_DAY, as nothing here checks it.
DRIVE_DAY Day(int month, int day, int trips) {
    DRIVE_DAY d{};
    // The record counts years from 2000, so 26 is shown as 2026, while ToEpochSeconds below takes
    // the full year.
    d.wYear = 26;
    d.wMonth = static_cast<uint16_t>(month);
    d.wDay = static_cast<uint16_t>(day);
    d.wTripCount = static_cast<uint16_t>(trips);
    for (int k = 0; k < trips; ++k) {
        d.trips[k].dwDistance = 1000u * (k + 1);
        d.trips[k].wMaxSpeed = static_cast<uint16_t>(50 + k);
        d.trips[k].wAvgSpeed = 30;
        d.trips[k].tStart = platform::ToEpochSeconds({2026, month, day, 8 + k, 5, 0});
        d.trips[k].tLast = platform::ToEpochSeconds({2026, month, day, 8 + k, 45, 0});
        // 2400 s is the whole 40 minutes between tStart and tLast.
        d.trips[k].nSecondsWithFix = 2400;
    }
    return d;
}

TEST(TripTexts, RowsOfTheDayList) {
    DRIVE_DAY d = Day(7, 5, 2);
    d.trips[0].nSecondsWithFix = 1200;
    d.trips[0].nSecondsWithoutFix = 0;
    d.trips[1].nSecondsWithFix = 0;
    d.trips[1].nSecondsWithoutFix = 1000;
    // Time with and without a fix counts alike, over both trips: 1200 + 1000 = 2200 s, or 36.67
    // minutes, shown as 37.
    EXPECT_EQ(TripDayTimeText(d), u"0时37分");
    // 3570 s is 59.5 minutes: rounding to 60 has to carry into the hour instead of showing 60
    // minutes.
    d.trips[0].nSecondsWithFix = 3570;
    // The second trip's 1000 s stay in the array but must no longer count; with them the text
    // would be 1 hour 16 minutes.
    d.wTripCount = 1;
    EXPECT_EQ(TripDayTimeText(d), u"1时0分");
    EXPECT_EQ(TripDayDateText(d), u"2026-07-05");
    d.wTripCount = 2;
    d.trips[0].dwDistance = 1234;
    d.trips[1].dwDistance = 10000;
    // 1234 + 10000 = 11234 m, cut to one decimal of a kilometre.
    EXPECT_EQ(TripDayDistanceText(d), u"11.2公里");
    EXPECT_EQ(TripClockText(platform::ToEpochSeconds({2026, 7, 5, 9, 3, 0})), u"09:03");
    // A time beyond any calendar date gives -1 for both hour and minute.
    EXPECT_EQ(TripClockText(INT64_MAX), platform::Format(u"%.2d:%.2d", -1, -1));
}

class TripScreenTest : public ScreenTest {
protected:
    void WriteSkin(int rows) {
        SkinUiPackage p;
        AddTripItems(p, rows);
        p.Write(m_dev);
    }
    std::string FilePath() const { return m_dev.ProgramFile("driveinfo.bin"); }
    // The file is a 16-bit little-endian day count followed by records of kDriveDaySize bytes
    // each, so record i starts at 2 + i * kDriveDaySize. FileDays reads the same layout.
    void WriteDays(const std::vector<DRIVE_DAY>& list) {
        std::vector<uint8_t> bytes(2 + list.size() * kDriveDaySize);
        WriteLe16(bytes.data(), static_cast<uint16_t>(list.size()));
        for (size_t i = 0; i < list.size(); ++i) WriteDriveDay(bytes.data() + 2 + i * kDriveDaySize, list[i]);
        ASSERT_TRUE(platform::fs::WriteFileAtomic(FilePath(), bytes.data(), bytes.size()));
    }
    std::vector<DRIVE_DAY> FileDays() {
        std::optional<std::vector<uint8_t>> b = platform::fs::ReadFile(FilePath());
        std::vector<DRIVE_DAY> out;
        // A file that is absent or too short for its count reads as no days.
        if (!b || b->size() < 2) return out;
        // Stops at the stored count or at the last complete record, whichever comes first, so a
        // short file is not read past its end.
        for (size_t i = 0; i < ReadLe16(b->data()) && 2 + (i + 1) * kDriveDaySize <= b->size(); ++i)
            out.push_back(ReadDriveDay(b->data() + 2 + i * kDriveDaySize));
        return out;
    }
    // Sets the date in the GPS data that the log works from. Without this call the date stays all
    // zero.
    void Today(int month, int day) {
        m_info.wYear = 26;
        m_info.wMonth = static_cast<uint16_t>(month);
        m_info.wDay = static_cast<uint16_t>(day);
    }
    // The date cell stands for its whole row. The sum is a row count because m_bVisible holds 0 or
    // 1.
    int VisibleRows(const CTripRecordDlg& dlg) {
        int n = 0;
        for (int k = 0; k < dlg.RowsPerPage(); ++k) n += dlg.Cell(k, CTripRecordDlg::DATE).m_bVisible;
        return n;
    }
    // Takes the button's left edge and taps 40 pixels further in, on the bottom bar. In these
    // tests 20 is the previous page, 140 the next, 600 delete and 700 close.
    std::function<bool()> TapButton(int x) { return TapAt(x + 40, 440); }

    // No test allocates m_days. The fixture frees whatever table the log has left there, and
    // delete[] does nothing if it is still null.
    ~TripScreenTest() override { delete[] m_days; }
    GPS_INFO m_info{};
    DRIVE_DAY* m_days = nullptr;
    uint16_t m_count = 0;
    // Guards m_info and the day table, which the last test uses from two threads.
    platform::RecursiveMutex m_lock;
    NoFuel m_fuel;
    // Stays the last member: members are built in declaration order, and this one is handed those
    // above it.
    CDriveLog m_log{m_info, m_days, m_count, m_lock, m_clock, m_fuel, platform::fs::ProgramFolder() + u"driveinfo.bin"};
};

// With no day file written, the page count is still 1 rather than 0, and closing is the one action
// left.
TEST_F(TripScreenTest, NoDaysShowsOnePageAndNothingElse) {
    WriteSkin(6);
    CTripRecordDlg dlg(0, m_log);
    Script({Check([&] {
                EXPECT_EQ(dlg.PageLabel().GetText(), u"1/1 页");
                EXPECT_EQ(VisibleRows(dlg), 0);
                EXPECT_EQ(dlg.PrevButton().m_bVisible, 0);
                EXPECT_EQ(dlg.NextButton().m_bVisible, 0);
                EXPECT_EQ(dlg.DeleteButton().m_bVisible, 0);
            }),
            TapButton(700)});
    EXPECT_EQ(dlg.DoModal(), platform::kIdCancel);
}

// At 12 rows a page, 25 days fill pages of 12, 12 and 1, so the third page holds 25 January alone.
// Today is not called, so the log has no current date and the days must come from the file.
TEST_F(TripScreenTest, OpensOnTheNewestPageReadingTheFileWithoutAFix) {
    WriteSkin(12);
    std::vector<DRIVE_DAY> list;
    for (int i = 0; i < 25; ++i) list.push_back(Day(1 + i / 28, 1 + i % 28, 1));
    WriteDays(list);
    CTripRecordDlg dlg(0, m_log);
    Script({Check([&] {
                EXPECT_EQ(dlg.PageLabel().GetText(), u"3/3 页");
                EXPECT_EQ(VisibleRows(dlg), 1);
                EXPECT_EQ(dlg.Cell(0, CTripRecordDlg::DATE).GetText(), u"2026-01-25");
                EXPECT_EQ(dlg.Cell(0, CTripRecordDlg::DISTANCE).GetText(), u"1.0公里");
                EXPECT_EQ(dlg.Cell(0, CTripRecordDlg::TIME).GetText(), u"0时40分");
                EXPECT_EQ(dlg.PrevButton().m_bVisible, 1);
                EXPECT_EQ(dlg.NextButton().m_bVisible, 0);
            }),
            TapButton(20), Check([&] { EXPECT_EQ(dlg.PageLabel().GetText(), u"2/3 页"); }), TapButton(700)});
    EXPECT_EQ(dlg.DoModal(), platform::kIdCancel);
}

TEST_F(TripScreenTest, MissingRowCountDoesNotDivideByZero) {
    WriteSkin(-1);
    WriteDays({Day(3, 1, 1), Day(3, 2, 1)});
    CTripRecordDlg dlg(0, m_log);
    // A row count of -1 in the skin gives way to 6 rows, which keeps the page arithmetic away from
    // a useless divisor.
    EXPECT_EQ(dlg.RowsPerPage(), 6);
    Script({Check([&] { EXPECT_EQ(VisibleRows(dlg), 2); }), TapButton(700)});
    EXPECT_EQ(dlg.DoModal(), platform::kIdCancel);
}

// Seven days at six a page open on page 2, which shows day 7 alone. The selection belongs to the
// day and not to the row: paging away hides the delete button, and paging back brings it up again.
TEST_F(TripScreenTest, SelectionDeleteAndPaging) {
    WriteSkin(6);
    std::vector<DRIVE_DAY> list;
    for (int d = 1; d <= 7; ++d) list.push_back(Day(3, d, 1));
    WriteDays(list);
    Today(3, 20);  // the newest day is not today: the deletion must be written at once
    CTripRecordDlg dlg(0, m_log);
    Script({Check([&] { EXPECT_EQ(dlg.DeleteButton().m_bVisible, 0); }),
            TapButton(20),  // page 1: days 1..6
            TapAt(RowAt(1)),
            Check([&] {
                EXPECT_EQ(dlg.DeleteButton().m_bVisible, 1);
                EXPECT_EQ(PixelAt({15, Geometry::kRowY + Geometry::kRowPitch}), kMarker & 0xFFFFFF);
            }),
            TapButton(140), Check([&] { EXPECT_EQ(dlg.DeleteButton().m_bVisible, 0); }),  // page 2
            TapButton(20), Check([&] { EXPECT_EQ(dlg.DeleteButton().m_bVisible, 1); }),
            TapButton(600),  // deletes 3-2
            Check([&] {
                const std::vector<DRIVE_DAY> file = FileDays();
                ASSERT_EQ(file.size(), 6u);
                // Day 3 in second place shows that day 2 was the one removed, which the size alone
                // would not tell.
                EXPECT_EQ(file[1].wDay, 3);
                EXPECT_EQ(dlg.DeleteButton().m_bVisible, 0);
                EXPECT_EQ(dlg.PageLabel().GetText(), u"1/1 页");
            }),
            TapButton(700)});
    EXPECT_EQ(dlg.DoModal(), platform::kIdCancel);
    m_log.SaveDriveInfo();  // the main screen's save after the list: another day, the file is read again
    // The log's own save must not bring the deleted day back.
    EXPECT_EQ(FileDays().size(), 6u);
}

// Row 0 of page 2 is day 7. Once it is gone six days fill exactly one page, so the page number has
// to drop with the page count.
TEST_F(TripScreenTest, DeletingTheLastPagesOnlyRowMovesOnePageBack) {
    WriteSkin(6);
    std::vector<DRIVE_DAY> list;
    for (int d = 1; d <= 7; ++d) list.push_back(Day(3, d, 1));
    WriteDays(list);
    CTripRecordDlg dlg(0, m_log);
    Script({TapAt(RowAt(0)), TapButton(600), Check([&] {
                EXPECT_EQ(dlg.PageLabel().GetText(), u"1/1 页");
                EXPECT_EQ(VisibleRows(dlg), 6);
            }),
            TapButton(700)});
    EXPECT_EQ(dlg.DoModal(), platform::kIdCancel);
}

TEST_F(TripScreenTest, DetailDeletesTripsAndTheDayWithItsOnlyTrip) {
    WriteSkin(6);
    WriteDays({Day(3, 1, 2), Day(3, 2, 1)});
    CTripRecordDlg list(0, m_log);
    CTripDetailDlg* seen = nullptr;
    (void)seen;
    // Looks the detail screen up afresh in each step, and gives null while another screen is in
    // front. The steps assert on that before they use it.
    auto detailOf = [&]() -> CTripDetailDlg* {
        return dynamic_cast<CTripDetailDlg*>(platform::GetWindowHandler(platform::GetForegroundWindow()));
    };
    // A tap at x 650 opens the day's trips, whereas RowAt taps select the row.
    Script({TapAt(650, Geometry::kRowY + 15),  // the first day's trips
            Check([&] {
                CTripDetailDlg* d = detailOf();
                ASSERT_NE(d, nullptr);
                EXPECT_EQ(d->PageLabel().GetText(), u"1/1 页");
                EXPECT_EQ(d->Cell(1, CTripDetailDlg::NUMBER).GetText(), u"2");
                EXPECT_EQ(d->Cell(1, CTripDetailDlg::MAX_SPEED).GetText(), u"51 km/h");
                EXPECT_EQ(d->Cell(1, CTripDetailDlg::DISTANCE).GetText(), u"2.0公里");
                EXPECT_EQ(d->Cell(1, CTripDetailDlg::START).GetText(), u"09:05");
                EXPECT_EQ(d->Cell(1, CTripDetailDlg::END).GetText(), u"09:45");
                EXPECT_EQ(d->Cell(2, CTripDetailDlg::NUMBER).m_bVisible, 0);
            }),
            TapAt(RowAt(0)), TapButton(600),  // deletes trip 1
            Check([&] {
                CTripDetailDlg* d = detailOf();
                ASSERT_NE(d, nullptr);
                // The second trip has moved up into row 0, with its 2000 m.
                EXPECT_EQ(d->Cell(0, CTripDetailDlg::DISTANCE).GetText(), u"2.0公里");
                EXPECT_EQ(d->Cell(1, CTripDetailDlg::NUMBER).m_bVisible, 0);
                EXPECT_EQ(FileDays()[0].wTripCount, 1);
            }),
            TapAt(RowAt(0)), TapButton(600),  // the only trip left: the day goes
            Check([&] {
                CTripDetailDlg* d = detailOf();
                ASSERT_NE(d, nullptr);
                // The screen stays open without a day until it is closed by hand, so it must cope
                // with having nothing to show.
                EXPECT_FALSE(d->HasDay());
                EXPECT_EQ(d->Cell(0, CTripDetailDlg::NUMBER).m_bVisible, 0);
                EXPECT_EQ(d->DeleteButton().m_bVisible, 0);
            }),
            TapButton(700),  // back to the list
            Check([&] {
                // The list has to take in the change made by the detail screen: 3-2 is now its
                // first and only row.
                EXPECT_EQ(VisibleRows(list), 1);
                EXPECT_EQ(list.Cell(0, CTripRecordDlg::DATE).GetText(), u"2026-03-02");
            }),
            TapButton(700)});
    EXPECT_EQ(list.DoModal(), platform::kIdCancel);
    ASSERT_EQ(FileDays().size(), 1u);
}

// No tap closes anything here. Hiding the main window has to end the detail screen and then the
// list under it.
TEST_F(TripScreenTest, AnOpenDayGoesWithTheListWhenTheMainScreenHides) {
    WriteSkin(6);
    WriteDays({Day(3, 1, 2)});
    platform::WindowHandler mainHandler;
    const platform::WindowId main =
        platform::CreateWindow({u"Main", kMainWindowTitle, {0, 0, 800, 480}, 0, true, false, false}, &mainHandler);
    CTripRecordDlg list(0, m_log);
    // The detail screen lives for one opening: it is followed by its window.
    platform::WindowId detail = 0;
    uint32_t hiddenAt = 0;
    bool stuck = false;
    Script({TapAt(650, Geometry::kRowY + 15), [&] {
                const platform::WindowId front = platform::GetForegroundWindow();
                // Returning false leaves the step waiting until the detail screen has come to the
                // front.
                if (!dynamic_cast<CTripDetailDlg*>(platform::GetWindowHandler(front))) return false;
                detail = front;
                platform::ShowWindow(main, platform::kShowHide);
                hiddenAt = m_clock.Tick();
                return true;
            },
            [&] {
                if (!platform::IsWindowVisible(detail)) return true;
                // Ten watch periods without closing count as a hang.
                if (m_clock.Tick() - hiddenAt < 10 * kWatchPeriodMs) return false;
                stuck = true;  // closed here so that the test ends
                static_cast<CTripDetailDlg*>(platform::GetWindowHandler(detail))->OnCancel();
                return true;
            }});
    EXPECT_EQ(list.DoModal(), platform::kIdCancel);
    EXPECT_FALSE(stuck);
    // Both screens together get two watch periods, counted from the moment the main window was
    // hidden.
    EXPECT_LE(m_clock.Tick() - hiddenAt, 2 * kWatchPeriodMs);
    platform::DestroyWindow(main);
}

// Row 0 of the five trips is deleted three times while another thread keeps replacing the table,
// so a deletion made on a stale copy would show in the file.
TEST_F(TripScreenTest, DeletionsWhileTheGpsThreadReloadsTheTable) {
    WriteSkin(6);
    WriteDays({Day(3, 1, 5), Day(3, 2, 1)});
    // Set before the thread starts, as the date is written without the lock. The thread changes
    // just the time of day and the speed, so its trips are recorded under 20 March.
    Today(3, 20);
    std::atomic<bool> stop{false};
    // The GPS thread: every update more than 300 s after the last ends the trip, which
    // saves and reads the table again (a new table each time).
    std::thread gps([&] {
        int64_t t = platform::ToEpochSeconds({2026, 3, 20, 8, 0, 0});
        while (!stop.load()) {
            t += 301;
            const platform::LocalTime l = platform::FromEpochSeconds(t);
            {
                // The time fields change as one under the lock, which is released before
                // UpdateDriveStats is called.
                platform::RecursiveLock lock(m_lock);
                m_info.wHour = static_cast<uint16_t>(l.hour);
                m_info.wMinute = static_cast<uint16_t>(l.minute);
                m_info.wSecond = static_cast<uint16_t>(l.second);
                m_info.wSpeed = 40;
            }
            GPS_STATUS status{};
            status.wSatsUsed = 8;
            m_log.UpdateDriveStats(status, false);
            std::this_thread::yield();
        }
    });
    CTripRecordDlg list(0, m_log);
    std::vector<std::function<bool()>> steps{TapAt(650, Geometry::kRowY + 15)};  // the trips of 3-1
    for (int i = 0; i < 3; ++i) {
        steps.push_back(TapAt(RowAt(0)));
        steps.push_back(TapButton(600));
    }
    steps.push_back(TapButton(700));
    steps.push_back(TapButton(700));
    Script(steps);
    EXPECT_EQ(list.DoModal(), platform::kIdCancel);
    stop = true;
    // Joined before the file is read, so no save can run in between.
    gps.join();
    const std::vector<DRIVE_DAY> file = FileDays();
    // The two written days plus 20 March, which the GPS thread adds.
    ASSERT_GE(file.size(), 3u);
    EXPECT_EQ(file[0].wDay, 1);
    EXPECT_EQ(file[0].wTripCount, 2);  // no deletion was lost to a reload
    // Trips of 1000, 2000 and 3000 m were deleted in turn, which leaves the fourth and fifth.
    EXPECT_EQ(file[0].trips[0].dwDistance, 4000u);
    EXPECT_EQ(file[0].trips[1].dwDistance, 5000u);
    EXPECT_EQ(file[2].wDay, 20);
}

}  // namespace
