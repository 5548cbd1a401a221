/*
 * Shows the log's refuelling records in pages and lets the driver insert, edit and delete them.
 * OnButtonClick changes the page, the selection or the log and then reloads through LoadPage and
 * ShowPage, so Insert and Edit need no refresh of their own. The selection is an index into the
 * whole log, not a row, and is converted with m_nPage * m_nRows. A timer closes the screen once
 * its owner is hidden.
 */
#include "screens/oil_record_dlg.h"

#include <memory>
#include <new>

#include "core/message_sink.h"
#include "core/table_message.h"
#include "screens/oil_add_dlg.h"
#include "skin/skin_items.h"

// Keeps the result at 1 or more, which the page divisions by m_nRows depend on.
int OilRecordRows(int skinValue) { return skinValue >= 1 && skinValue <= kMaxRowsPerPage ? skinValue : 6; }

COilRecordDlg::COilRecordDlg(platform::WindowId parent, COilLog& log, GPS_INFO& gpsInfo, platform::IClock& clock)
    : CSkinDialog(parent), m_log(log), m_gpsInfo(gpsInfo), m_clock(clock),
      m_nRows(OilRecordRows(GetSkinInt(u"油耗记录_行数"))) {
    m_strBackgroundFile = u"油耗记录_底图";
    m_params.title = u"油耗记录详情";
    AddButton(m_btnPrev, 1, u"油耗记录_上一页_位置", u"油耗记录_上一页_正常", u"油耗记录_上一页_选中");
    AddButton(m_btnNext, 2, u"油耗记录_下一页_位置", u"油耗记录_下一页_正常", u"油耗记录_下一页_选中");
    AddButton(m_btnBack, 3, u"油耗记录_返回_位置", u"油耗记录_返回_正常", u"油耗记录_返回_选中");
    AddButton(m_btnDelete, 4, u"油耗记录_删除_位置", u"油耗记录_删除_正常", u"油耗记录_删除_选中");
    AddButton(m_btnInsert, 5, u"油耗记录_增补_位置", u"油耗记录_增补_正常", u"油耗记录_增补_选中");
    const uint32_t color = GetSkinColor(u"油耗记录_文字颜色");
    AddLabel(m_lblPage, 0, u"记录详情_页码_区域", u"油耗字体");
    m_lblPage.m_crText = color;
    static const char16_t* const kRects[COLUMNS] = {u"油耗记录_行1_日期_区域", u"油耗记录_行1_油量_区域",
                                                    u"油耗记录_行1_金额_区域", u"油耗记录_行1_累计里程_区域",
                                                    u"油耗记录_行1_估算_区域"};
    RECT rects[COLUMNS];
    for (int c = 0; c < COLUMNS; ++c) GetSkinRect(rects[c], kRects[c]);
    // Only the first row's cells are read from the skin; the row count and spacing go along with
    // them.
    m_rows.AddLabels(*this, rects, COLUMNS, m_nRows, GetSkinInt(u"油耗记录_行距"), color);
    // Row buttons start at id 6, and OnButtonClick takes id - 6 as the row, so new buttons need
    // ids outside 6 to 5 + m_nRows.
    m_rows.AddButtons(*this, u"油耗记录_行1_详细_位置", 6, u"油耗记录_行1_详细_正常", u"油耗记录_行1_详细_选中");
    m_rows.AddSelection(*this, u"油耗记录_行1_选择_位置", u"油耗记录_行1_选择_图片");
}

bool COilRecordDlg::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    LoadPage();
    ShowPage();
    platform::SetTimer(m_hWnd, kWatchTimer, kWatchPeriodMs);
    return true;
}

void COilRecordDlg::LoadPage() {
    OilStatData stat{};
    m_log.LoadOilChart(0, stat);
    m_nRecords = stat.nRecords;
    // Rounds up: 13 records at 6 rows make 3 pages.
    m_nPages = m_nRecords > 0 ? (m_nRecords + m_nRows - 1) / m_nRows : 0;
    // A deletion can leave the page past the end; it moves back to the last page, or to 0 when the
    // log is empty.
    if (m_nPage > m_nPages - 1) m_nPage = m_nPages > 0 ? m_nPages - 1 : 0;
    // Cleared first, so slots that LoadPage leaves unfilled keep date 0 and ShowPage hides their
    // rows.
    for (OilRecord& r : m_page) r = OilRecord{};
    m_log.LoadPage(m_nPage, m_nRows, m_page);
    // An empty log gives -1, meaning nothing is selected.
    if (m_nSelected >= m_nRecords) m_nSelected = m_nRecords - 1;
}

void COilRecordDlg::ShowPage() {
    if (m_nPages == 0)
        m_lblPage.SetText(u"0/0 页");
    else
        m_lblPage.SetText(platform::Format(u"%d/%d 页", m_nPage + 1, m_nPages));
    m_btnPrev.m_bVisible = m_nPage != 0;
    m_btnNext.m_bVisible = m_nPage + 1 < m_nPages;
    // The marker comes back only if the selected record lies on this page, and the delete button's
    // visibility follows it.
    m_rows.HideSelection();
    for (int k = 0; k < m_nRows; ++k) {
        const OilRecord& r = m_page[k];
        const bool shown = r.dwDate != 0;
        m_rows.ShowRow(k, shown);
        if (!shown) continue;
        int year, month, day, hour, minute;
        UnpackOilDate(r.dwDate, year, month, day, hour, minute);
        m_rows.Cell(k, DATE).SetText(platform::Format(u"%d-%02d-%02d", year, month, day));
        m_rows.Cell(k, LITRES).SetText(platform::Format(u"%.3f升", r.fLitres));
        m_rows.Cell(k, MONEY).SetText(platform::Format(u"%.2f元", double(r.fLitres) * double(r.fUnitPrice)));
        m_rows.Cell(k, DISTANCE).SetText(platform::Format(u"%.3f公里", r.fKmSince));
        // Needs a distance and a closed record. The other branch clears the cell because the
        // labels are reused from page to page.
        if (r.fKmSince != 0 && r.dwClosed != 0)
            m_rows.Cell(k, CONSUMPTION).SetText(platform::Format(u"%.3f升/百公里", r.fConsumption));
        else
            m_rows.Cell(k, CONSUMPTION).SetText(platform::StringView());
        if (m_nPage * m_nRows + k == m_nSelected) m_rows.SelectRow(*this, k);
    }
    m_btnDelete.m_bVisible = m_rows.IsSelectionShown();
}

bool COilRecordDlg::PreTranslateMessage(platform::Message& message) {
    const bool handled = CSkinDialog::PreTranslateMessage(message);
    const int k = m_rows.TappedRow(message, m_hWnd);
    if (k < 0) return handled;
    // With 6 rows, row 2 on page index 1 is record 8.
    m_nSelected = m_nPage * m_nRows + k;
    ShowPage();
    Redraw();
    return handled;
}

void COilRecordDlg::Insert() {
    std::unique_ptr<COilAddDlg> entry(new (std::nothrow) COilAddDlg(m_hWnd, m_log, m_gpsInfo, m_clock));
    if (!entry) {
        ShowMessage(kOutOfMemoryNotice, MB_TYPE_TIMED, 1200);
        return;
    }
    OilRecord record{};
    entry->m_nMode = COilAddDlg::MODE_INSERT;
    entry->m_pRecord = &record;
    // OnCancel sets the mode to MODE_NEW, so a cancelled entry is caught by the mode as well as by
    // the result.
    if (entry->DoModal() != platform::kIdOk || entry->m_nMode == COilAddDlg::MODE_NEW) return;
    record.dwClosed = 1;
    // 40 litres over 500 km gives 8 litres per 100 km; at distance 0 the consumption stays 0.
    if (record.fKmSince != 0) record.fConsumption = record.fLitres / record.fKmSince * 100.0f;
    record.fLitresUsed = record.fLitres;
    const int pos = m_log.SaveRecord(nullptr, record, 0);
    if (pos < 0) {
        ShowTableMessage(TABLE_MSG_SAVE_FAILED, MB_TYPE_OK);
        return;
    }
    // The returned position selects the new record and opens its page: position 13 at 6 rows is
    // page index 2.
    m_nSelected = pos;
    m_nPage = pos / m_nRows;
}

void COilRecordDlg::Edit(int row) {
    const int index = m_nPage * m_nRows + row;
    if (row < 0 || row >= m_nRows || m_page[row].dwDate == 0) return;
    std::unique_ptr<COilAddDlg> entry(new (std::nothrow) COilAddDlg(m_hWnd, m_log, m_gpsInfo, m_clock));
    if (!entry) {
        ShowMessage(kOutOfMemoryNotice, MB_TYPE_TIMED, 1200);
        return;
    }
    // The unchanged original goes to SaveRecord next to the edited copy. Editing a copy also keeps
    // a cancel, which zeroes the date, away from the loaded page.
    const OilRecord old = m_page[row];
    OilRecord copy = old;
    entry->m_nMode = COilAddDlg::MODE_EDIT;
    entry->m_pRecord = &copy;
    if (entry->DoModal() != platform::kIdOk) return;
    if (copy.fKmSince != 0 && copy.dwClosed != 0) copy.fConsumption = copy.fLitres / copy.fKmSince * 100.0f;
    if (m_log.SaveRecord(&old, copy, index) < 0) ShowTableMessage(TABLE_MSG_SAVE_FAILED, MB_TYPE_OK);
    m_page[row] = copy;
}

void COilRecordDlg::OnButtonClick(unsigned id) {
    switch (id) {
    case 1:
        if (m_nPage > 0) --m_nPage;
        break;
    case 2:
        if (m_nPage + 1 < m_nPages) ++m_nPage;
        break;
    case 3:
        OnCancel();
        return;
    case 4: {
        if (m_nSelected < 0 || m_nSelected >= m_nRecords) return;
        const int index = m_nSelected;
        m_log.DeleteRecord(index);
        if (index > 0 && index % m_nRows == 0 && index / m_nRows == m_nPage && m_nPage > 0) --m_nPage;
        // m_nRecords is still the count before the deletion here. Removing the last record selects
        // the one before it, or -1 if none remains.
        if (index == m_nRecords - 1) m_nSelected = index - 1;
        break;
    }
    case 5:
        Insert();
        break;
    default:
        if (id >= 6 && id < 6u + static_cast<unsigned>(m_nRows)) Edit(static_cast<int>(id - 6));
        else return;
        break;
    }
    LoadPage();
    ShowPage();
    Redraw();
}

// Other timers go to the base class. Once the owner counts as hidden, its window is hidden and
// this dialog cancels.
int COilRecordDlg::OnTimerEvent(unsigned id) {
    if (id != kWatchTimer) return CSkinDialog::OnTimerEvent(id);
    if (IsOwnerHidden(Owner())) {
        platform::ShowWindow(Owner(), platform::kShowHide);
        OnCancel();
    }
    return 1;
}
