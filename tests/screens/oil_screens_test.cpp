// The fuel screens over a real fuel log in a temporary program folder: the entry keypad,
// the statistics with its charts and the record list.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/base/fs.h"
#include "screen_fixture.h"
#include "screens/oil_add_dlg.h"
#include "screens/oil_entry.h"
#include "screens/oil_record_dlg.h"
#include "screens/oil_stat_dlg.h"

namespace {

using namespace screen_fixture;
using F = FuelGeometry;

TEST(FuelTexts, NumbersAndRows) {
    // The digits argument is an upper limit: values are rounded to it and trailing zeros dropped,
    // so 200 has no decimals and 2.50 becomes 2.5.
    EXPECT_EQ(FuelNumberText(200.0f / 7.811f, 3), u"25.605");
    EXPECT_EQ(FuelNumberText(7.811, 3), u"7.811");
    EXPECT_EQ(FuelNumberText(200, 2), u"200");
    EXPECT_EQ(FuelNumberText(2.50, 2), u"2.5");
    EXPECT_EQ(FuelNumberText(0, 3), u"0");
    // A negative number gives an empty text, while zero is a real value and is printed.
    EXPECT_EQ(FuelNumberText(-1, 3), u"");
    EXPECT_EQ(OilRecordRows(0), 6);
    // Counts out of range, such as 0 or 25, fall back to 6; 12 is kept as given.
    EXPECT_EQ(OilRecordRows(25), 6);
    EXPECT_EQ(OilRecordRows(12), 12);

    OilFileHeader h{};
    OilRecord newest{};
    h.fAverage = 8;
    EXPECT_EQ(OilRangeText(h, newest), u"X");  // no litres
    EXPECT_EQ(OilAverageText(h, newest), u"X");
    newest.fLitres = 40;
    newest.fKmSince = 100;
    // The range is reckoned with 80 percent of the average, 8 x 0.8 = 6.4 L/100km, less the
    // distance already driven on this fill.
    EXPECT_EQ(OilRangeText(h, newest), u"525.00");  // 40 x 100 / 6.4 - 100
    EXPECT_EQ(OilAverageText(h, newest), u"8.000");
    newest.fKmSince = 624.9f;
    // 625 - 624.9 leaves 0.1 km, which is shown as a plain 0 and not with two decimals.
    EXPECT_EQ(OilRangeText(h, newest), u"0");
    EXPECT_TRUE(OilChartLayoutFor({0, 0, 35, 100}, 480).Drawn());   // (35 - 5) / 3 = 10
    // One pixel less gives (34 - 5) / 3 = 9 in whole numbers, below the 10 a slot needs, so no
    // chart is drawn.
    EXPECT_FALSE(OilChartLayoutFor({0, 0, 34, 100}, 480).Drawn());
    EXPECT_FALSE(OilChartLayoutFor({0, 0, 60, 100}, 600).Drawn());  // (60 - 5) / 6 = 9
}

TEST(FuelEntry, DateKeypad) {
    COilEntry e;
    e.SetDate(PackOilDate(2012, 5, 6, 14, 30));
    e.Select(COilEntry::DATE);
    EXPECT_EQ(e.Input(), u"2012-05-06");
    // Twelve deletes are more than the ten characters of the date, which shows that further
    // deletes at the two remaining characters do nothing.
    for (int i = 0; i < 12; ++i) e.Delete();
    EXPECT_EQ(e.Input(), u"20");  // two characters stay
    for (int d : {1, 3, 0, 7}) e.Digit(d);
    // The dashes are not typed: the entry adds one after the year and one after the month.
    EXPECT_EQ(e.Input(), u"2013-07-");
    // Month tens: 0 or 1 only.
    e.Delete();
    // Delete takes one character at a time, dashes included, so three of them turn 2013-07- into
    // 2013-.
    e.Delete();
    e.Delete();
    EXPECT_EQ(e.Input(), u"2013-");
    EXPECT_TRUE(e.DigitEnabled(1));
    EXPECT_FALSE(e.DigitEnabled(2));
    // An incomplete date keeps the previous one.
    e.CommitDate();
    int y, m, d, hh, mm;
    UnpackOilDate(e.PackedDate(), y, m, d, hh, mm);
    // Folds year, month and day into one number so that a single comparison covers all three.
    EXPECT_EQ(y * 10000 + m * 100 + d, 20120506);
    EXPECT_EQ(e.Input(), u"2012-05-06");

    // Builds an entry as if the text had been typed. Deleting cannot remove the first two
    // characters, so the century is set through the date first; for 2100 that is 21 x 100.
    auto typed = [](const char16_t* text) {
        COilEntry t;
        const int century = (text[0] - u'0') * 1000 + (text[1] - u'0') * 100;
        t.SetDate(PackOilDate(century, 1, 1, 0, 0));  // the first two digits stay
        t.Select(COilEntry::DATE);
        while (t.Input().size() > 2) t.Delete();
        // Dashes in the text are skipped, since the entry puts in its own.
        for (const char16_t* c = text + 2; *c; ++c)
            if (*c != u'-') t.Digit(*c - u'0');
        return t;
    };
    // A digit is enabled only if the date can still become a real one: 29 February exists in 2012
    // but not in 2013.
    EXPECT_TRUE(typed(u"2012-02-2").DigitEnabled(9));
    EXPECT_FALSE(typed(u"2013-02-2").DigitEnabled(9));
    EXPECT_TRUE(typed(u"2000-02-2").DigitEnabled(9));   // divisible by 400
    EXPECT_FALSE(typed(u"2100-02-2").DigitEnabled(9));  // by 100 only
    // April ends on the 30th, so after the 3 a 1 is refused. The next two refuse the months 13 and
    // 00 in the same way.
    EXPECT_FALSE(typed(u"2013-04-3").DigitEnabled(1));
    EXPECT_FALSE(typed(u"2013-1").DigitEnabled(3));
    EXPECT_FALSE(typed(u"2013-0").DigitEnabled(0));

    COilEntry whole = typed(u"2013-07-05");
    whole.CommitDate();
    UnpackOilDate(whole.PackedDate(), y, m, d, hh, mm);
    EXPECT_EQ(y * 10000 + m * 100 + d, 20130705);
    EXPECT_FALSE(whole.DigitEnabled(1));  // the date is full
}

TEST(FuelEntry, NumberKeypadAndSteps) {
    COilEntry e;
    e.SetValue(COilEntry::PRICE, 7.811f);
    e.SetValue(COilEntry::AMOUNT, 200);
    // Set to match price and amount, 200 / 7.811 = 25.605 litres, because the three fields are
    // kept in step from here on.
    e.SetValue(COilEntry::LITRES, 200 / 7.811f);
    EXPECT_EQ(e.FieldText(COilEntry::LITRES), u"25.605升");
    EXPECT_EQ(e.FieldText(COilEntry::PRICE), u"7.811元/升");
    EXPECT_EQ(e.FieldText(COilEntry::AMOUNT), u"200元");

    e.Select(COilEntry::AMOUNT);
    for (int i = 0; i < 3; ++i) e.Delete();
    EXPECT_EQ(e.Input(), u"");
    e.Point();
    // A point typed into an empty field gets a leading zero, and a second point is then refused.
    EXPECT_EQ(e.Input(), u"0.");
    EXPECT_FALSE(e.PointEnabled());
    for (int d : {5, 5, 5}) e.Digit(d);
    // The third 5 is ignored, not rounded in.
    EXPECT_EQ(e.Input(), u"0.55");  // two decimals for the amount
    e.Delete();
    e.Delete();
    e.Delete();
    EXPECT_EQ(e.Input(), u"0");
    e.Digit(8);
    EXPECT_EQ(e.Input(), u"8");  // a digit replaces a lone 0
    e.Digit(0);
    // Typing the amount recalculates the litres at the current price: 80 / 7.811 = 10.242.
    EXPECT_NEAR(e.Value(COilEntry::LITRES), 80 / 7.811f, 1e-4);

    e.Select(COilEntry::LITRES);
    // Selecting the field takes over the calculated value as text, rounded to the three decimals
    // it allows.
    EXPECT_EQ(e.Input(), u"10.242");
    e.Digit(1);
    EXPECT_EQ(e.Input(), u"10.242");  // three decimals for litres
    e.Delete();
    e.Delete();
    e.Delete();
    e.Delete();
    EXPECT_EQ(e.Input(), u"10");
    // It works the other way round too: 10 litres x 7.811 = 78.11.
    EXPECT_NEAR(e.Value(COilEntry::AMOUNT), 78.11f, 1e-3);  // amount follows the litres

    e.Step(COilEntry::DISTANCE, -1);
    EXPECT_EQ(e.Value(COilEntry::DISTANCE), 0);  // never below 0
    e.Step(COilEntry::DISTANCE, 1);
    // Stepping a field also selects it.
    EXPECT_EQ(e.Current(), COilEntry::DISTANCE);
    EXPECT_EQ(e.FieldText(COilEntry::DISTANCE), u"1公里");
    e.Step(COilEntry::LITRES, -20);
    // 10 - 20 stops at 0, and the amount follows down to 0 as well.
    EXPECT_EQ(e.Value(COilEntry::LITRES), 0);
    EXPECT_EQ(e.Value(COilEntry::AMOUNT), 0);
}

TEST(FuelEntry, NumbersStayWithinWhatARefuellingCanBe) {
    // Forty typed nines (which overflow a float) stop at the field's digits before the point.
    struct Case {
        COilEntry::Field field;
        const char16_t* typed;
    } cases[] = {{COilEntry::PRICE, u"999"}, {COilEntry::AMOUNT, u"99999"}, {COilEntry::LITRES, u"9999"},
                 {COilEntry::DISTANCE, u"99999"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        COilEntry e;
        // A price is needed so that amount and litres can be worked out from each other. In the
        // price case itself it is deleted again below.
        e.SetValue(COilEntry::PRICE, 8);
        e.Select(c.field);
        while (!e.Input().empty()) e.Delete();
        // Forty nines would be about 1e40, above the float maximum of about 3.4e38.
        for (int i = 0; i < 40; ++i) e.Digit(9);
        EXPECT_EQ(e.Input(), c.typed);
        e.Point();
        // Decimals beyond what the field allows are dropped, so after this the value is the
        // largest that can be typed.
        for (int i = 0; i < 5; ++i) e.Digit(9);
        EXPECT_TRUE(std::isfinite(e.Value(c.field)));
        EXPECT_TRUE(e.Plausible(c.field));
        // A step up from the top stays there.
        const float top = e.Value(c.field);
        e.Step(c.field, 1);
        EXPECT_EQ(e.Value(c.field), top);
    }
    // What no typing gives, a damaged record can hold: no finite refuelling.
    COilEntry e;
    // 1e30 is finite and still refused, so the check is on the field's range and not just on
    // infinity and NaN.
    for (float bad : {INFINITY, NAN, 1e30f, -1.0f}) {
        e.SetValue(COilEntry::LITRES, bad);
        EXPECT_FALSE(e.Plausible(COilEntry::LITRES)) << bad;
    }
    e.SetValue(COilEntry::LITRES, NAN);
    e.Step(COilEntry::LITRES, 0.5f);
    // Stepping from NaN starts at 0, giving 0 + 0.5; plain addition would have stayed NaN.
    EXPECT_EQ(e.Value(COilEntry::LITRES), 0.5f);
}

// The log writes a real file in the temporary program folder, so tests can check its size as well
// as what the screens show.
class FuelScreenTest : public ScreenTest {
protected:
    // The list gets six rows a page, and the clock is fixed because entries are dated from it.
    void SetUp() override {
        SkinUiPackage p;
        AddFuelItems(p, 6);
        p.Write(m_dev);
        m_clock.SetNow({2013, 7, 20, 10, 30, 0});
    }
    std::string FilePath() const { return m_dev.ProgramFile("oilinfo.bin"); }
    // A missing file counts as size 0.
    size_t FileSize() {
        auto b = platform::fs::ReadFile(FilePath());
        return b ? b->size() : 0;
    }
    // Taps a field, clears it and types a number.
    std::vector<std::function<bool()>> Type(int field, const std::string& number) {
        std::vector<std::function<bool()>> steps{TapAt(FieldAt(field))};
        // Twelve deletes are more than a field holds, and the surplus ones do nothing, so the old
        // length need not be known.
        for (int i = 0; i < 12; ++i) steps.push_back(TapAt(610, 385));  // delete
        for (char c : number) steps.push_back(c == '.' ? TapAt(480, 385) : TapAt(DigitKey(c - '0')));
        return steps;
    }
    void Add(std::vector<std::function<bool()>>& to, std::vector<std::function<bool()>> more) {
        for (auto& s : more) to.push_back(std::move(s));
    }
    // Fields not named here stay 0. A distance of 0 marks a fill that is still being driven on.
    OilRecord Fill(int month, int day, float litres, float km) {
        OilRecord r{};
        r.dwDate = PackOilDate(2013, month, day, 9, 0);
        r.fLitres = litres;
        r.fUnitPrice = 8;
        r.fKmSince = km;
        return r;
    }
    std::function<bool()> TapOk() { return TapAt(640, 440); }
    // Takes the record by value because AddOilRecord wants a pointer; the caller's copy is left
    // alone.
    bool AddFill(OilRecord record, bool fuelLight) { return m_log.AddOilRecord(&record, fuelLight); }

    GPS_INFO m_info{};
    // The path must be the same file that FilePath returns, since the size checks and the removal
    // go through that name.
    COilLog m_log{m_info, platform::fs::ProgramFolder() + u"oilinfo.bin"};
};

TEST_F(FuelScreenTest, FirstUseAsksForARefuellingAndCancelLeavesABareHeader) {
    COilStatDlg stat(0, m_log, m_info, m_clock);
    Script({Check([&] {
                // The entry screen is up, dated from the device clock (no fix).
                auto* entry = dynamic_cast<COilAddDlg*>(platform::GetWindowHandler(platform::GetForegroundWindow()));
                // The cast gives null if another kind of window is in front, and the ASSERT then
                // ends the check before the pointer is used.
                ASSERT_NE(entry, nullptr);
                EXPECT_EQ(entry->FieldLabel(COilEntry::DATE).GetText(), u"2013-07-20");
                // The suggested litres are 200 / 7.811, the same sums as in the number tests.
                EXPECT_EQ(entry->FieldLabel(COilEntry::LITRES).GetText(), u"25.605升");
                EXPECT_EQ(entry->FuelLight().GetFrame(), 1);
            }),
            TapAt(740, 440),  // back
            Check([&] {
                EXPECT_EQ(stat.RangeLabel().GetText(), u"X");
                EXPECT_EQ(stat.AverageLabel().GetText(), u"X");
                // The header alone is written: going back from the first entry stores no record,
                // and without litres both results read X.
                EXPECT_EQ(FileSize(), kOilHeaderSize);
            }),
            TapAt(740, 440)});
    EXPECT_EQ(stat.DoModal(), platform::kIdOk);
    const std::vector<ShownMessage> shown = m_messages.Take();
    // Checked first, because shown[0] below would otherwise read from an empty vector.
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0].text, u"首次使用油耗功能时，请先加油或估算好油箱剩余油量！");
    EXPECT_EQ(shown[0].type, 15);
}

TEST_F(FuelScreenTest, ARefuellingChangesTheListTheSumsAndTheRange) {
    // Two fills already: 40 L over 500 km closed (8 L/100km), the open one 30 L.
    ASSERT_TRUE(AddFill(Fill(7, 1, 40, 500), false));
    // Without a distance this is the open fill, and the mileage added below is credited to it.
    OilRecord second = Fill(7, 10, 30, 0);
    ASSERT_TRUE(m_log.AddOilRecord(&second, true));
    m_log.AddOilMileage(100000);  // credited 110 km
    COilStatDlg stat(0, m_log, m_info, m_clock);
    std::vector<std::function<bool()>> steps{
        Check([&] {
            EXPECT_EQ(stat.AverageLabel().GetText(), u"8.000");
            EXPECT_EQ(stat.RangeLabel().GetText(), u"358.75");  // 30 x 100 / 6.4 - 110
        }),
        TapAt(60, 440)};  // refuel
    Add(steps, Type(COilEntry::LITRES, "45"));
    steps.push_back(TapOk());
    steps.push_back(Check([&] {
        EXPECT_EQ(stat.Data().nRecords, 3);
        // Adding a third fill closes the second, so its distance joins the 500 km of the first:
        // 500 + 110 = 610.
        EXPECT_NEAR(stat.Data().header.fKm, 610, 0.01);  // the 110 km of the closed fill joined the sums
        // The new fill has no distance yet, so nothing is subtracted. The average is taken from
        // the header, since the closed fill has changed it.
        EXPECT_EQ(stat.RangeLabel().GetText(), platform::Format(u"%.2f", 45 * 100 / (stat.Data().header.fAverage * 0.8)));
    }));
    steps.push_back(TapAt(180, 440));  // the record list
    steps.push_back(Check([&] {
        auto* list = dynamic_cast<COilRecordDlg*>(platform::GetWindowHandler(platform::GetForegroundWindow()));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->PageLabel().GetText(), u"1/1 页");
        // The list runs from newest to oldest: row 0 is the fill just entered, row 2 the first
        // one.
        EXPECT_EQ(list->Cell(0, COilRecordDlg::DATE).GetText(), u"2013-07-20");
        EXPECT_EQ(list->Cell(0, COilRecordDlg::LITRES).GetText(), u"45.000升");
        EXPECT_EQ(list->Cell(1, COilRecordDlg::DISTANCE).GetText(), u"110.000公里");
        EXPECT_EQ(list->Cell(2, COilRecordDlg::CONSUMPTION).GetText(), u"8.000升/百公里");
        // Without a distance there is no consumption to show, so the cell stays empty.
        EXPECT_EQ(list->Cell(0, COilRecordDlg::CONSUMPTION).GetText(), u"");
    }));
    // The same spot is tapped twice: the first tap closes the record list, the second the
    // statistics screen below it.
    steps.push_back(TapAt(740, 440));
    steps.push_back(TapAt(740, 440));
    Script(steps);
    EXPECT_EQ(stat.DoModal(), platform::kIdOk);
}

TEST_F(FuelScreenTest, ChartBarsOfAKnownLog) {
    ASSERT_TRUE(AddFill(Fill(7, 1, 40, 500), false));
    ASSERT_TRUE(AddFill(Fill(7, 10, 20, 250), true));
    ASSERT_TRUE(AddFill(Fill(7, 20, 30, 100), true));
    COilStatDlg stat(0, m_log, m_info, m_clock);
    // Six slots share the chart's width after a margin of 5 pixels.
    const int slot = (F::kKmChart.right - F::kKmChart.left - 5) / 6;
    const int base = F::kKmChart.bottom - 18;
    // Reads the pixel in the middle of slot i, height pixels above the line the bars stand on.
    auto barAt = [&](int i, int height) {
        return PixelAt({F::kKmChart.left + 5 + i * slot + slot / 2, base - height});
    };
    const uint32_t chart = F::kChart & 0xFFFFFF;
    Script({Check([&] {
                // Slots 3..5 hold the newest three, newest first: 100, 250 and 500 km.
                const int plot = base - (F::kKmChart.top + 20 + 5 + 16);
                EXPECT_EQ(barAt(3, 2), chart);
                EXPECT_NE(barAt(3, plot / 5 + 20), chart);  // above the value written over the bar
                // The tallest bar, 500 km, fills the plot; 250 km reaches half of it and 100 km a
                // fifth. Each bar is probed a little below its top or clearly above it.
                EXPECT_EQ(barAt(4, plot / 2 - 3), chart);
                EXPECT_NE(barAt(4, plot / 2 + 20), chart);
                EXPECT_EQ(barAt(5, plot - 3), chart);
                EXPECT_NE(barAt(0, 2), chart);  // empty slots have no bar
            }),
            TapAt(740, 440)});
    EXPECT_EQ(stat.DoModal(), platform::kIdOk);
}

TEST_F(FuelScreenTest, InsertPlausibility) {
    // A log whose average is 8 L/100km, then one with no average yet.
    struct Case {
        bool average;
        const char* litres;
        const char* km;
        // With an average of 8, 40 L over 500 km is again 8 and passes, while 40 L over 100 km is
        // 40 and is questioned. With no average, 3 and 29 L/100km pass and 30 is questioned.
        bool asked;
    } cases[] = {{true, "40", "500", false}, {true, "40", "100", true}, {false, "3", "100", false},
                 {false, "29", "100", false}, {false, "30", "100", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.litres) + " over " + c.km);
        // Each case starts without a log file, so an average from the previous case cannot decide
        // the next one.
        std::remove(FilePath().c_str());
        if (c.average) {
            ASSERT_TRUE(AddFill(Fill(7, 1, 40, 500), false));
            // This second fill has no distance, so the average rests on the first: 40 L over 500
            // km is 8 L/100km.
            ASSERT_TRUE(AddFill(Fill(7, 10, 20, 0), false));
        }
        OilRecord record{};
        COilAddDlg entry(0, m_log, m_info, m_clock);
        entry.m_nMode = COilAddDlg::MODE_INSERT;
        // The screen hands its result back through this pointer, so the record has to outlive
        // DoModal.
        entry.m_pRecord = &record;
        if (c.asked) m_messages.Answer({ID_YES});
        std::vector<std::function<bool()>> steps;
        Add(steps, Type(COilEntry::LITRES, c.litres));
        Add(steps, Type(COilEntry::DISTANCE, c.km));
        steps.push_back(TapOk());
        Script(steps);
        EXPECT_EQ(entry.DoModal(), platform::kIdOk);
        const std::vector<ShownMessage> shown = m_messages.Take();
        EXPECT_EQ(shown.size(), c.asked ? 1u : 0u);
        // After a yes the questioned distance is stored as typed, not corrected.
        EXPECT_EQ(record.fKmSince, std::stof(c.km));
    }
}

TEST_F(FuelScreenTest, ReturnConfirmsAndEscapeOrACloseGoBack) {
    struct Case {
        const char* name;
        // Takes the window as an argument because the entry's window does not exist yet when this
        // table is built.
        std::function<void(platform::WindowId)> act;
        intptr_t result;
        bool saved;
    };
    const Case cases[] = {
        {"Return", [this](platform::WindowId) { m_display.Key(platform::kVkReturn); }, platform::kIdOk, true},
        {"Escape", [this](platform::WindowId) { m_display.Key(platform::kVkEscape); }, platform::kIdCancel, false},
        {"close", [](platform::WindowId w) { platform::PostMessage(w, platform::kMsgClose, 0, 0); },
         platform::kIdCancel, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OilRecord record{};
        COilAddDlg entry(0, m_log, m_info, m_clock);
        entry.m_nMode = COilAddDlg::MODE_INSERT;
        entry.m_pRecord = &record;
        std::vector<std::function<bool()>> steps;
        Add(steps, Type(COilEntry::LITRES, "40"));
        Add(steps, Type(COilEntry::DISTANCE, "500"));
        // Runs after both fields are filled, so a cancel here has real input to throw away.
        steps.push_back([&] {
            c.act(entry.Window());
            return true;
        });
        Script(steps);
        EXPECT_EQ(entry.DoModal(), c.result);
        if (c.saved) {
            EXPECT_EQ(entry.m_nMode, COilAddDlg::MODE_INSERT);
            EXPECT_EQ(record.fLitres, 40);
            EXPECT_EQ(record.fKmSince, 500);
            // The date was not typed, so it comes from what the screen itself suggested.
            EXPECT_NE(record.dwDate, 0u);
        } else {
            // What the opener takes for "nothing entered".
            EXPECT_EQ(entry.m_nMode, COilAddDlg::MODE_NEW);
            EXPECT_EQ(record.dwDate, 0u);
        }
    }
}

TEST_F(FuelScreenTest, AnEntryThatCannotBeSavedStaysOpen) {
    // A past refuelling without its distance; a record saved with infinite litres before
    // the fields were bounded.
    const struct {
        const char* name;
        int mode;
        OilRecord record;
        const char16_t* notice;
    } cases[] = {{"insert without distance", COilAddDlg::MODE_INSERT, OilRecord{}, u"请设置行驶里程"},
                 {"edit with infinite litres", COilAddDlg::MODE_EDIT, Fill(7, 1, INFINITY, 500),
                  u"数值超出范围，请重新输入"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The screen works on a copy, so the table's record is still there to compare with
        // afterwards.
        OilRecord record = c.record;
        COilAddDlg entry(0, m_log, m_info, m_clock);
        entry.m_nMode = c.mode;
        entry.m_pRecord = &record;
        // OK is tapped with nothing typed, so the refusal is about what the record already holds
        // or lacks.
        Script({TapOk(), Check([&] {
                    EXPECT_TRUE(entry.IsModalRunning());
                    const auto shown = m_messages.Take();
                    ASSERT_EQ(shown.size(), 1u);
                    EXPECT_EQ(shown[0].text, c.notice);
                }),
                TapAt(740, 440)});
        EXPECT_EQ(entry.DoModal(), platform::kIdCancel);
        // The edited record came in with a date. Finding 0 here shows that going back clears it,
        // which is how the opener learns that nothing was entered.
        EXPECT_EQ(record.dwDate, 0u);
        EXPECT_EQ(entry.m_nMode, COilAddDlg::MODE_NEW);
        // Apart from the cleared date, distance and total must come back as they went in.
        EXPECT_EQ(record.fKmSince, c.record.fKmSince);
        EXPECT_EQ(record.fTotalKm, c.record.fTotalKm);
    }
}

TEST_F(FuelScreenTest, RecordListPagesAndDeletes) {
    // Empty: no pages.
    {
        COilRecordDlg list(0, m_log, m_info, m_clock);
        Script({Check([&] { EXPECT_EQ(list.PageLabel().GetText(), u"0/0 页"); }), TapAt(740, 440)});
        // The empty list is closed and destroyed at the end of this block, before the records
        // below are added.
        EXPECT_EQ(list.DoModal(), platform::kIdCancel);
    }
    // Seven records at six a page leave a single one on the second page.
    for (int d = 1; d <= 7; ++d) ASSERT_TRUE(AddFill(Fill(7, d, 30, 300), false));
    COilRecordDlg list(0, m_log, m_info, m_clock);
    Script({Check([&] { EXPECT_EQ(list.PageLabel().GetText(), u"1/2 页"); }), TapAt(180, 440),  // page 2
            TapAt(RowAt(0)),
            Check([&] {
                // The selection counts through the whole list: row 0 of page two is index 6.
                EXPECT_EQ(list.Selected(), 6);
                EXPECT_EQ(list.DeleteButton().m_bVisible, 1);
            }),
            TapAt(640, 440),  // the only record of the last page
            Check([&] {
                // Deleting the last record of a page removes that page, so the list goes back to
                // the one before it.
                EXPECT_EQ(list.PageLabel().GetText(), u"1/1 页");
                EXPECT_EQ(list.Selected(), 5);  // the one before it
                // The record is gone from the file too: the header and six records are left.
                EXPECT_EQ(FileSize(), kOilHeaderSize + 6 * kOilRecordSize);
            }),
            TapAt(740, 440)});
    EXPECT_EQ(list.DoModal(), platform::kIdCancel);
}

}  // namespace
