/*
 * Shows the estimated range, the average consumption and two bar charts of refuellings, and opens
 * the entry and record screens. LoadChart is the common refresh: it fills m_data, sets the paging
 * buttons and updates the labels, and painting then works from m_data alone. The first-use entry
 * in OnInitDialog runs before the first chart load. Refuelling and the record screen can change
 * the log, so LoadChart(0) follows them and returns to the newest records.
 */
#include "screens/oil_stat_dlg.h"

#include <algorithm>
#include <memory>
#include <new>

#include "app/appcore/app_core.h"
#include "core/message_sink.h"
#include "core/table_message.h"
#include "platform/base/screen.h"
#include "screens/oil_add_dlg.h"
#include "screens/oil_record_dlg.h"
#include "screens/screen_common.h"
#include "skin/skin_items.h"

namespace {

constexpr int kArrow = 5;        // arrow heads of the axes
constexpr int kTitleHeight = 20; // above the bars
constexpr int kDateHeight = 18;  // under the bars

// Exactly 480 counts as small, which selects the coarser layout and the shorter chart titles.
bool SmallScreen(int height) { return height == 480; }

}  // namespace

platform::String OilAverageText(const OilFileHeader& header, const OilRecord& newest) {
    // "X" means there is no figure yet. The negated comparison covers a NaN average as well as
    // zero and negative ones.
    if (!(header.fAverage > 0) || newest.fLitres == 0) return u"X";
    return platform::Format(u"%.3f", header.fAverage);
}

platform::String OilRangeText(const OilFileHeader& header, const OilRecord& newest) {
    if (!(header.fAverage > 0) || newest.fLitres == 0) return u"X";
    // Deliberately without the litres left from the fill before (the main screen's
    // estimate counts them).
    const double range = double(newest.fLitres) * 100.0 / (double(header.fAverage) * 0.8) - newest.fKmSince;
    // With 40 litres, an average of 8 and 100 km driven, the range is 4000 / 6.4 - 100 = 525.
    // Results up to 0.2, negative ones included, are written as a plain 0.
    if (range > 0.2) return platform::Format(u"%.2f", range);
    return platform::Format(u"%d", 0);
}

OilChartLayout OilChartLayoutFor(const RECT& rect, int screenHeight) {
    OilChartLayout layout;
    const bool small = SmallScreen(screenHeight);
    layout.scaleSteps = small ? 5 : 10;
    const int divisor = small ? 3 : 6;
    // A rect 605 wide gives a pitch of 100, or 200 on the small screen.
    layout.pitch = (rect.right - rect.left - 5) / divisor;
    return layout;
}

// Takes the log, GPS record and clock from the application core; the other constructor lets a
// caller pass its own.
COilStatDlg::COilStatDlg(platform::WindowId parent)
    : COilStatDlg(parent, GetAppCore().m_oilLog, GetAppCore().m_gpsInfo, GetAppCore().Clock()) {}

COilStatDlg::COilStatDlg(platform::WindowId parent, COilLog& log, GPS_INFO& gpsInfo, platform::IClock& clock)
    : CSkinDialog(parent), m_log(log), m_gpsInfo(gpsInfo), m_clock(clock) {
    m_strBackgroundFile = u"油耗画面_底图";
    AddButton(m_btnRefuel, 7, u"油耗画面_加油_位置", u"油耗画面_加油_正常", u"油耗画面_加油_按下");
    AddButton(m_btnRecords, 9, u"油耗画面_纪录_位置", u"油耗画面_纪录_正常", u"油耗画面_纪录_按下");
    AddButton(m_btnBack, 8, u"油耗画面_返回_位置", u"油耗画面_返回_正常", u"油耗画面_返回_按下");
    AddButton(m_btnOlder, 10, u"油耗画面_上页_位置", u"油耗画面_上页_正常", u"油耗画面_上页_按下");
    AddButton(m_btnNewer, 11, u"油耗画面_下页_位置", u"油耗画面_下页_正常", u"油耗画面_下页_按下");
    const uint32_t color = GetSkinColor(u"油耗画面_文字颜色");
    AddLabel(m_lblRange, 0, u"油耗画面_文字油耗_区域", u"油耗字体");
    AddLabel(m_lblAverage, 0, u"油耗画面_文字平均油耗_区域", u"油耗字体");
    m_lblRange.m_crText = m_lblAverage.m_crText = color;
    GetSkinRect(m_rcKmChart, u"油耗画面_统计油耗_区域");
    GetSkinRect(m_rcConsumptionChart, u"油耗画面_统计平均油耗_区域");
    m_crChart = GetSkinColor(u"油耗画面_统计图颜色");

    platform::String face = GetSkinItem2(u"油耗字体");
    // Used when the skin names no font, so ResolveFontFace gets a face name in either case.
    if (face.empty()) face = u"宋体";
    const ResolvedFontFace resolved = CSkinLabel::ResolveFontFace(face);
    platform::LogFont description;
    description.height = 16;
    description.weight = platform::kFwBold;
    description.quality = platform::kAntialiasedQuality;
    description.faceName = resolved.face;
    description.charSet = static_cast<uint8_t>(resolved.charset);
    m_font.CreateFontIndirect(description);
}

bool COilStatDlg::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    // Placeholders that stay on the labels while the first-use message and entry dialog are up,
    // since LoadChart runs only after them.
    m_lblRange.SetText(u"X");
    m_lblAverage.SetText(u"X");
    if (m_log.LoadHeader(m_data)) {
        ShowMessage(u"首次使用油耗功能时，请先加油或估算好油箱剩余油量！", MB_TYPE_TIMED, 2500);
        std::unique_ptr<COilAddDlg> entry(new (std::nothrow) COilAddDlg(m_hWnd, m_log, m_gpsInfo, m_clock));
        if (entry) {
            entry->m_nMode = COilAddDlg::MODE_NEW;
            // The dialog writes straight into m_data.newest. A cancel zeroes the date there, which
            // is what the check after DoModal looks for.
            entry->m_pRecord = &m_data.newest;
            entry->DoModal();
            if (m_data.newest.dwDate != 0 && !m_log.AddOilRecord(&m_data.newest, entry->m_bFuelLight != 0))
                ShowTableMessage(TABLE_MSG_SAVE_FAILED, MB_TYPE_OK);
        } else {
            ShowMessage(kOutOfMemoryNotice, MB_TYPE_TIMED, 1200);
        }
    }
    LoadChart(0);
    return true;
}

// skip is how many of the newest records are passed over, so 0 shows the latest ones. The older
// button appears while records remain beyond the visible slots, the newer one while something is
// skipped.
void COilStatDlg::LoadChart(int skip) {
    m_nSkip = skip;
    m_log.LoadOilChart(skip, m_data);
    m_btnOlder.m_bVisible = m_nSkip + kOilChartSlots < m_data.nRecords;
    m_btnNewer.m_bVisible = m_nSkip > 0;
    UpdateLabels();
}

void COilStatDlg::UpdateLabels() {
    m_lblAverage.SetText(OilAverageText(m_data.header, m_data.newest));
    m_lblRange.SetText(OilRangeText(m_data.header, m_data.newest));
}

void COilStatDlg::Refuel() {
    std::unique_ptr<COilAddDlg> entry(new (std::nothrow) COilAddDlg(m_hWnd, m_log, m_gpsInfo, m_clock));
    if (!entry) {
        ShowMessage(kOutOfMemoryNotice, MB_TYPE_TIMED, 1200);
        return;
    }
    // Declared after the dialog and so destroyed before it; ~COilAddDlg must therefore not touch
    // m_pRecord.
    OilRecord record{};
    entry->m_nMode = COilAddDlg::MODE_NEW;
    entry->m_pRecord = &record;
    entry->DoModal();
    // OnCancel zeroes the date, so this one test covers a cancelled entry without looking at the
    // DoModal result.
    if (record.dwDate == 0) return;
    if (!m_log.AddOilRecord(&record, entry->m_bFuelLight != 0)) ShowTableMessage(TABLE_MSG_SAVE_FAILED, MB_TYPE_OK);
    LoadChart(0);
}

void COilStatDlg::OnButtonClick(unsigned id) {
    switch (id) {
    case 7:
        Refuel();
        break;
    case 8:
        // Returns without the redraw at the end, since the dialog is closing.
        OnOK();
        return;
    case 9: {
        std::unique_ptr<COilRecordDlg> records(new (std::nothrow) COilRecordDlg(m_hWnd, m_log, m_gpsInfo, m_clock));
        if (records)
            records->DoModal();
        else
            ShowMessage(kOutOfMemoryNotice, MB_TYPE_TIMED, 1200);
        // Records may have been inserted, edited or deleted there, so the chart and labels are
        // read again even if nothing changed.
        LoadChart(0);
        break;
    }
    case 10:
        // Paging moves by one record, not by a full chart, so neighbouring views overlap. The test
        // repeats the button's visibility rule and stops at the oldest record.
        if (m_nSkip + kOilChartSlots < m_data.nRecords) LoadChart(m_nSkip + 1);
        break;
    case 11:
        if (m_nSkip > 0) LoadChart(m_nSkip - 1);
        break;
    default:
        return;
    }
    Redraw();
}

void COilStatDlg::DrawAll(platform::Dc& dc) {
    UpdateLabels();
    CSkinDialog::DrawAll(dc);
    // Drawn after the base class, so the charts lie on top of the skin background.
    DrawChart(dc, m_rcKmChart, false);
    DrawChart(dc, m_rcConsumptionChart, true);
}

// Draws one chart, either distance or consumption, from the loaded slots. It sets the font,
// colours and background mode of the shared dc and puts them back before returning, so an early
// return added in between would have to restore them too.
void COilStatDlg::DrawChart(platform::Dc& dc, const RECT& rect, bool consumption) {
    const int screenHeight = platform::GetScreenSize().height;
    const OilChartLayout layout = OilChartLayoutFor(rect, screenHeight);
    if (!layout.Drawn()) return;
    const bool small = SmallScreen(screenHeight);

    float values[kOilChartSlots];
    float top = 0;
    for (int i = 0; i < kOilChartSlots; ++i) {
        values[i] = consumption ? m_data.chart[i].fConsumption : m_data.chart[i].fKmSince;
        // Negative values and NaN count as 0, so they can neither set the scale nor give a bar a
        // negative height.
        if (!(values[i] > 0)) values[i] = 0;
        top = std::max(top, values[i]);
    }
    // The largest value fills the plot height. The fallback matters only when no slot has a
    // positive value, where it avoids dividing by zero.
    const double scale = top > 0 ? top : layout.scaleSteps;

    platform::Font* oldFont = dc.SelectObject(&m_font);
    const platform::ColorRef oldText = dc.SetTextColor(m_crChart);
    const int oldMode = dc.SetBkMode(platform::kTransparent);
    const platform::ColorRef oldPen = dc.SetPenColor(m_crChart);

    const platform::String title =
        consumption ? (small ? u"单位:L/100km 平均油耗统计图" : u"单位:L/100km     平均油耗统计图")
                    : (small ? u"单位:公里(km) 累计里程" : u"单位：公里(km)       累计里程");
    platform::Rect titleRect{rect.left + 5, rect.top, rect.right, rect.top + kTitleHeight};
    dc.DrawText(title, titleRect, platform::kDtLeft | platform::kDtVCenter | platform::kDtSingleLine);

    // Axes with arrow heads: up the left side, along the bottom.
    const int x0 = rect.left + 2;
    const int y0 = rect.bottom - kDateHeight;
    const int yTop = rect.top + kTitleHeight;
    dc.MoveTo(x0, y0);
    dc.LineTo(x0, yTop);
    dc.MoveTo(x0 - kArrow, yTop + kArrow);
    dc.LineTo(x0, yTop);
    dc.LineTo(x0 + kArrow + 1, yTop + kArrow + 1);
    dc.MoveTo(x0, y0);
    dc.LineTo(rect.right - 1, y0);
    dc.MoveTo(rect.right - 1 - kArrow, y0 - kArrow);
    dc.LineTo(rect.right - 1, y0);
    dc.LineTo(rect.right - 2 - kArrow, y0 + kArrow + 1);

    // The bars, one per chart slot.
    const int plotTop = yTop + kArrow + 16;  // room for the value over the tallest bar
    // A rect too low for title, arrow and dates gives height 0, hence no bars, instead of a
    // negative height.
    const int plotHeight = std::max(0, y0 - plotTop);
    const int slot = (rect.right - rect.left - 5) / kOilChartSlots;
    // Half the pitch, but narrow enough to leave 4 pixels of the slot free, and at least 2 pixels
    // wide. With pitch 100 and slot 50 the bar is 46 wide.
    const int barWidth = std::max(2, std::min(layout.pitch / 2, slot - 4));
    for (int i = 0; i < kOilChartSlots; ++i) {
        // Date 0 marks an empty slot. A dated record whose value is 0 still gets its date and
        // number, just no bar.
        if (m_data.chart[i].dwDate == 0) continue;
        const int x = rect.left + 5 + i * slot + (slot - barWidth) / 2;
        // With a largest value of 400 and a plot height of 100, a value of 200 gives a bar 50
        // high.
        const int h = static_cast<int>(values[i] / scale * plotHeight);
        if (h > 0) dc.FillSolidRect(x, y0 - h, barWidth, h, m_crChart);
        int year, month, day, hour, minute;
        UnpackOilDate(m_data.chart[i].dwDate, year, month, day, hour, minute);
        // Reaches 12 pixels past the bar on both sides, since the text can be wider than a thin
        // bar.
        platform::Rect dateRect{x - 12, y0 + 1, x + barWidth + 12, rect.bottom};
        dc.DrawText(platform::Format(u"%02d-%02d", month, day), dateRect,
                    platform::kDtCenter | platform::kDtVCenter | platform::kDtSingleLine);
        // Sits 16 pixels above the bar's top, the same 16 reserved in plotTop, so the tallest
        // bar's number starts no higher than the arrow's lower end.
        platform::Rect valueRect{x - 12, y0 - h - 16, x + barWidth + 12, y0 - h};
        dc.DrawText(consumption ? platform::Format(u"%.2f", values[i]) : platform::Format(u"%.f", values[i]), valueRect,
                    platform::kDtCenter | platform::kDtBottom | platform::kDtSingleLine);
    }

    // Hands the dc back as it came, so the second chart and later painting do not inherit this
    // chart's settings.
    dc.SetPenColor(oldPen);
    dc.SetBkMode(oldMode);
    dc.SetTextColor(oldText);
    dc.SelectObject(oldFont);
}
