/*
 * Lists the recorded days in pages, and deletes a day or opens its trips in a CTripDetailDlg.
 * Elements are created in the constructor; OnInitDialog makes sure the table is read and picks the
 * last page. After that each action changes the page, the selection or the log and then calls
 * ShowPage and Redraw. ShowPage copies the days anew each time, so page and selection are checked
 * against the current table. The selected day is held as a reference, not as a row, and survives a
 * change of page.
 */
#include "screens/trip_record_dlg.h"

#include <memory>
#include <new>

#include "app/appcore/app_core.h"
#include "core/message_sink.h"
#include "core/table_message.h"
#include "screens/trip_detail_dlg.h"
#include "screens/trip_text.h"
#include "skin/skin_items.h"

CTripRecordDlg::CTripRecordDlg(platform::WindowId parent) : CTripRecordDlg(parent, GetAppCore().m_driveLog) {}

// The log is kept by reference and must outlive the screen; the detail screen is given the same
// one.
CTripRecordDlg::CTripRecordDlg(platform::WindowId parent, CDriveLog& log)
    : CSkinDialog(parent), m_log(log), m_nRows(::RowsPerPage(u"行车记录_行数")) {
    m_strBackgroundFile = u"行车记录_底图";
    m_params.title = u"行车记录";
    AddButton(m_btnDelete, 1, u"行车记录_删除_位置", u"行车记录_删除_正常", u"行车记录_删除_选中");
    AddButton(m_btnPrev, 2, u"行车记录_上一页_位置", u"行车记录_上一页_正常", u"行车记录_上一页_选中");
    AddButton(m_btnNext, 3, u"行车记录_下一页_位置", u"行车记录_下一页_正常", u"行车记录_下一页_选中");
    AddButton(m_btnBack, 4, u"行车记录_返回_位置", u"行车记录_返回_正常", u"行车记录_返回_选中");
    const uint32_t color = GetSkinColor(u"行车记录_文字颜色");

    AddLabel(m_lblPage, 0, u"行车记录_页码_区域");
    m_lblPage.m_crText = color;
    // Placeholder text, like the row texts below; ShowPage replaces it before OnInitDialog
    // returns.
    m_lblPage.SetText(u"1/40 页");
    RECT rects[COLUMNS];
    GetSkinRect(rects[DATE], u"行车记录_行1_日期_区域");
    GetSkinRect(rects[DISTANCE], u"行车记录_行1_总里数_区域");
    GetSkinRect(rects[TIME], u"行车记录_行1_时间_区域");
    static const char16_t* const kPlaceholders[COLUMNS] = {u"2009-03-03", u"1238公里", u"3时52分"};
    m_rows.AddLabels(*this, rects, COLUMNS, m_nRows, GetSkinInt(u"行车记录_行距"), color, kPlaceholders);
    // Row buttons are numbered from 10, clear of the fixed buttons 1 to 4; OnButtonClick subtracts
    // 10 to get the row.
    m_rows.AddButtons(*this, u"行车记录_行1_详细_位置", 10, u"行车记录_行1_详细_正常", u"行车记录_行1_详细_选中");
    m_rows.AddSelection(*this, u"行车记录_行1_选择_位置", u"行车记录_行1_选择_图片");
}

bool CTripRecordDlg::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    // With no fix yet the table was never read: read it now, opening no trip.
    m_log.EnsureTable();
    // The page count must be known before ShowPage, since the last page is the one to open.
    m_nPages = PageCount(static_cast<int>(m_log.CopyDays().size()), m_nRows);
    m_nPage = m_nPages - 1;
    m_selected = {};
    ShowPage();
    platform::SetTimer(m_hWnd, kWatchTimer, kWatchPeriodMs);
    return true;
}

void CTripRecordDlg::ShowPage() {
    // The rows are filled from this one copy, so a change of the table meanwhile cannot mix two
    // states in a page.
    const std::vector<DRIVE_DAY> days = m_log.CopyDays();
    const int count = static_cast<int>(days.size());
    m_nPages = PageCount(count, m_nRows);
    // A deletion that emptied the last page moves to the new last page.
    if (m_nPage > m_nPages - 1) m_nPage = m_nPages - 1;
    // Keeps the first day index below from going negative, should the page count ever be 0.
    if (m_nPage < 0) m_nPage = 0;
    // The selected day is found again by its date (the table may have changed).
    int selected = -1;
    if (m_selected.index >= 0) {
        // Only the success of CopyDay matters, the copied day is not used. On failure the
        // reference is cleared, so a day that has gone does not stay selected.
        DRIVE_DAY copy;
        if (m_log.CopyDay(m_selected, copy))
            selected = m_selected.index;
        else
            m_selected = {};
    }

    m_btnPrev.m_bVisible = m_nPage != 0;
    m_btnNext.m_bVisible = m_nPage < m_nPages - 1;
    m_lblPage.SetText(platform::Format(u"%d/%d 页", m_nPage + 1, m_nPages));
    for (int k = 0; k < m_nRows; ++k) m_rows.ShowRow(k, false);
    m_rows.HideSelection();
    // d is the index in the whole table: with 6 rows, page index 2 shows days 12 to 17, or fewer
    // when the table ends earlier.
    for (int d = m_nPage * m_nRows, k = 0; d < count && k < m_nRows; ++d, ++k) {
        const DRIVE_DAY& day = days[static_cast<size_t>(d)];
        m_rows.Cell(k, DATE).SetText(TripDayDateText(day));
        m_rows.Cell(k, DISTANCE).SetText(TripDayDistanceText(day));
        m_rows.Cell(k, TIME).SetText(TripDayTimeText(day));
        m_rows.ShowRow(k, true);
        if (d == selected) m_rows.SelectRow(*this, k);
    }
    // Delete is offered only while the selected day is on the page shown.
    m_btnDelete.m_bVisible = m_rows.IsSelectionShown();
}

bool CTripRecordDlg::PreTranslateMessage(platform::Message& message) {
    const bool handled = CSkinDialog::PreTranslateMessage(message);
    // Asked after the base class, which has by then scaled the mouse position in the message.
    const int k = m_rows.TappedRow(message, m_hWnd);
    if (k < 0) return handled;
    // The row is turned into a reference at once, so later steps do not depend on the page shown.
    m_selected = m_log.RefOfDay(m_nPage * m_nRows + k);
    ShowPage();
    Redraw();
    return handled;
}

void CTripRecordDlg::OpenDay(int index) {
    const DriveDayRef day = m_log.RefOfDay(index);
    // A negative index means there is no such day; then the page is only refreshed.
    if (day.index >= 0) {
        // With nothrow, a failed allocation gives a null pointer and a timed notice instead of an
        // exception.
        std::unique_ptr<CTripDetailDlg> detail(new (std::nothrow) CTripDetailDlg(m_hWnd, m_log));
        if (detail) {
            detail->SetDay(day);
            detail->DoModal();
        } else {
            ShowMessage(kOutOfMemoryNotice, MB_TYPE_TIMED, 1200);
        }
    }
    // The detail screen may have deleted trips or the whole day, so the selection is dropped and
    // the page rebuilt.
    m_selected = {};
    ShowPage();
    Redraw();
}

void CTripRecordDlg::OnButtonClick(unsigned id) {
    switch (id) {
    case 1: {
        bool written = false;
        // The order of the tests matters: without a selection DeleteDay is not called, and the
        // message appears only when something was deleted but not written.
        if (m_selected.index >= 0 && m_log.DeleteDay(m_selected, &written) != DRIVE_DELETED_NOTHING && !written)
            ShowTableMessage(TABLE_MSG_SAVE_FAILED, MB_TYPE_OK);
        m_selected = {};
        ShowPage();
        Redraw();
        break;
    }
    case 2:
        if (m_nPage > 0) --m_nPage;
        ShowPage();
        Redraw();
        break;
    case 3:
        if (m_nPage < m_nPages - 1) ++m_nPage;
        ShowPage();
        Redraw();
        break;
    case 4:
        OnCancel();
        break;
    default:
        // The upper bound admits only ids of existing rows. With 6 rows on page index 2, id 13
        // opens day 2 * 6 + 3 = 15.
        if (id >= 10 && id < 10u + static_cast<unsigned>(m_nRows)) OpenDay(m_nPage * m_nRows + static_cast<int>(id - 10));
        break;
    }
}

int CTripRecordDlg::OnTimerEvent(unsigned id) {
    if (id != kWatchTimer) return CSkinDialog::OnTimerEvent(id);
    if (IsMainWindowHidden()) OnCancel();
    // Nonzero tells WindowProc that the timer is handled and goes no further.
    return 1;
}
