/*
 * Shows one day's trips a page at a time and lets the driver delete one. The handlers change only
 * the page, the selection or the log, then call ShowPage, which reads the day again from the log,
 * corrects page and selection to what is left and refills the rows; Redraw then puts the result on
 * the window. SetDay has to come before the dialog runs, because OnInitDialog looks the day up. A
 * day that can no longer be found leaves an empty page.
 */
#include "screens/trip_detail_dlg.h"

#include "core/message_sink.h"
#include "core/table_message.h"
#include "screens/trip_text.h"
#include "skin/skin_items.h"

// The :: is needed because the member RowsPerPage() would otherwise hide the free function that
// reads the row count from the skin.
CTripDetailDlg::CTripDetailDlg(platform::WindowId parent, CDriveLog& log)
    : CSkinDialog(parent), m_log(log), m_nRows(::RowsPerPage(u"记录详情_行数")) {
    m_strBackgroundFile = u"记录详情_底图";
    m_params.title = u"行车记录详情";
}

bool CTripDetailDlg::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    AddButton(m_btnPrev, 1, u"记录详情_上一页_位置", u"记录详情_上一页_正常", u"记录详情_上一页_选中");
    AddButton(m_btnNext, 2, u"记录详情_下一页_位置", u"记录详情_下一页_正常", u"记录详情_下一页_选中");
    AddButton(m_btnBack, 3, u"记录详情_返回_位置", u"记录详情_返回_正常", u"记录详情_返回_选中");
    AddButton(m_btnDelete, 4, u"记录详情_删除_位置", u"记录详情_删除_正常", u"记录详情_删除_选中");
    const uint32_t color = GetSkinColor(u"记录详情_文字颜色");
    AddLabel(m_lblPage, 0, u"记录详情_页码_区域");
    m_lblPage.m_crText = color;
    static const char16_t* const kRects[COLUMNS] = {
        u"记录详情_行1_序号_区域",     u"记录详情_行1_最高车速_区域", u"记录详情_行1_平均车速_区域",
        u"记录详情_行1_累计里程_区域", u"记录详情_行1_行驶时间_区域", u"记录详情_行1_停车时间_区域"};
    RECT rects[COLUMNS];
    for (int c = 0; c < COLUMNS; ++c) GetSkinRect(rects[c], kRects[c]);
    m_rows.AddLabels(*this, rects, COLUMNS, m_nRows, GetSkinInt(u"记录详情_行距"), color);
    m_rows.AddSelection(*this, u"记录详情_行1_选择_位置", u"记录详情_行1_选择_图片");

    DRIVE_DAY day;
    // This copy only serves to get the first page count; ShowPage fetches the day again for
    // itself.
    m_bHasDay = m_log.CopyDay(m_day, day);
    m_nPages = m_bHasDay ? PageCount(day.wTripCount, m_nRows) : 1;
    m_nPage = 0;
    ShowPage();
    platform::SetTimer(m_hWnd, kWatchTimer, kWatchPeriodMs);
    return true;
}

void CTripDetailDlg::ShowPage() {
    // All rows and three of the buttons are hidden first, so the early return below leaves nothing
    // of a deleted day on the page.
    m_rows.HideSelection();
    m_btnDelete.m_bVisible = m_btnNext.m_bVisible = m_btnPrev.m_bVisible = 0;
    for (int k = 0; k < m_nRows; ++k) m_rows.ShowRow(k, false);
    DRIVE_DAY day;
    if (m_bHasDay && !m_log.CopyDay(m_day, day)) m_bHasDay = false;  // deleted meanwhile
    if (!m_bHasDay) return;  // the page label keeps its text

    // The count comes from the table, so it is capped before it is used as an index limit for
    // day.trips.
    const int trips = day.wTripCount > kMaxTripsPerDay ? kMaxTripsPerDay : day.wTripCount;
    m_nPages = PageCount(trips, m_nRows);
    // When a deletion takes the page count from 2 to 1, page index 1 becomes 0.
    if (m_nPage > m_nPages - 1) m_nPage = m_nPages - 1;
    if (m_nSelected >= trips) m_nSelected = -1;
    m_lblPage.SetText(platform::Format(u"%d/%d 页", m_nPage + 1, m_nPages));
    m_btnPrev.m_bVisible = m_nPage != 0;
    m_btnNext.m_bVisible = m_nPage + 1 < m_nPages;
    // t counts trips of the day, k rows of the page: with 5 rows, page index 1 starts at t = 5,
    // shown as number 6.
    for (int t = m_nPage * m_nRows, k = 0; t < trips && k < m_nRows; ++t, ++k) {
        const DRIVE_TRIP& trip = day.trips[t];
        m_rows.Cell(k, NUMBER).SetText(platform::Format(u"%d", t + 1));
        m_rows.Cell(k, MAX_SPEED).SetText(platform::Format(u"%d km/h", trip.wMaxSpeed));
        m_rows.Cell(k, AVG_SPEED).SetText(platform::Format(u"%d km/h", trip.wAvgSpeed));
        m_rows.Cell(k, DISTANCE).SetText(TripDistanceText(trip.dwDistance));
        m_rows.Cell(k, START).SetText(TripClockText(trip.tStart));
        m_rows.Cell(k, END).SetText(TripClockText(trip.tLast));
        m_rows.ShowRow(k, true);
        if (t == m_nSelected) m_rows.SelectRow(*this, k);
    }
    // A selection on another page is kept but not shown, so the delete button is hidden until its
    // page returns.
    m_btnDelete.m_bVisible = m_rows.IsSelectionShown();
}

bool CTripDetailDlg::PreTranslateMessage(platform::Message& message) {
    const bool handled = CSkinDialog::PreTranslateMessage(message);
    // The base class must run first: it rewrites the mouse position in the message by the screen
    // scale, and TappedRow reads the rewritten one.
    const int k = m_rows.TappedRow(message, m_hWnd);
    if (k < 0) return handled;
    m_nSelected = m_nPage * m_nRows + k;
    ShowPage();
    Redraw();
    return handled;
}

void CTripDetailDlg::DeleteSelected() {
    if (!m_bHasDay || m_nSelected < 0) return;
    bool written = false;
    const DriveDeleteResult result = m_log.DeleteTrip(m_day, m_nSelected, &written);
    // The trip is already out of the table here; the message tells the driver that the change did
    // not reach the file.
    if (result != DRIVE_DELETED_NOTHING && !written) ShowTableMessage(TABLE_MSG_SAVE_FAILED, MB_TYPE_OK);
    m_nSelected = -1;
    if (result != DRIVE_DELETED_TRIP) {
        // The day is gone (its only trip, or deleted meanwhile): no day is shown.
        m_bHasDay = false;
        m_nPages = 1;
    }
}

void CTripDetailDlg::OnButtonClick(unsigned id) {
    switch (id) {
    case 1:
        if (m_nPage > 0) --m_nPage;
        break;
    case 2:
        if (m_nPage + 1 < m_nPages) ++m_nPage;
        break;
    case 3:
        OnCancel();
        // Returns instead of breaking, as a closing screen needs no new page.
        return;
    case 4:
        DeleteSelected();
        break;
    default:
        return;
    }
    ShowPage();
    Redraw();
}

int CTripDetailDlg::OnTimerEvent(unsigned id) {
    if (id != kWatchTimer) return CSkinDialog::OnTimerEvent(id);
    if (IsOwnerHidden(Owner())) {
        platform::ShowWindow(Owner(), platform::kShowHide);
        OnCancel();
    }
    return 1;
}
