/*
 * Shows the driver's own points in pages of rows and lets one be deleted or revised. ShowPage is
 * the centre: it reads the list from the tracker afresh, corrects the page and selection, and
 * fills the rows, so row taps, paging, deletion and revision just change state and call it again.
 * The selection is an index into the whole list, not a row on the page, and so survives paging.
 * Revision is handed to the capture screen, which works on the same database.
 */
#include "screens/data_manage_dlg.h"

#include <cstdlib>
#include <memory>
#include <new>

#include "app/appcore/app_core.h"
#include "core/message_sink.h"
#include "screens/collect_dlg.h"
#include "screens/point_types.h"
#include "skin/skin_items.h"
#include "warning/point_database.h"

namespace {

// For latitude 3990750 (39.9075 degrees), t is 1436670 tenths of a second, giving 39 degrees, 54
// minutes and 270 tenths, written as N: 39°54′27.0″. Fractions below a tenth are cut off, not
// rounded. Zero gets the positive letter.
platform::String DmsText(int32_t value, char16_t positive, char16_t negative) {
    // Widening before the sign change matters: the smallest int32_t has no positive counterpart in
    // 32 bits, and the product with 36 could overflow too.
    const int64_t size = value < 0 ? -int64_t(value) : int64_t(value);
    const int64_t t = size * 36 / 100;  // tenths of an arc second
    const int64_t degrees = t / 36000;
    const int64_t minutes = (t - degrees * 36000) / 600;
    const int64_t tenths = t % 600;  // seconds x 10, written as "%04.1f" of seconds
    return platform::Format(u"%c:%3d°%.2d′%02d.%d″", value < 0 ? negative : positive, degrees, minutes, tenths / 10,
                            tenths % 10);
}

}  // namespace

platform::String LatitudeText(int32_t value) { return DmsText(value, u'N', u'S'); }
platform::String LongitudeText(int32_t value) { return DmsText(value, u'E', u'W'); }

// Both 2010-01-02 08:30 and the unpadded 2010-1-2 8:30 split at the space; the fixed width is used
// only for text without one.
platform::String CaptureDateText(const USER_POINT& point) {
    const platform::String text = CaptureTimeText(point);
    const size_t space = text.find(u' ');
    if (space != platform::String::npos) return text.substr(0, space);
    return text.substr(0, 10);
}

platform::String CaptureClockText(const USER_POINT& point) {
    const platform::String text = CaptureTimeText(point);
    const size_t space = text.find(u' ');
    if (space != platform::String::npos) return text.substr(space + 1);
    // The length test is needed because substr throws when its start lies beyond the end of the
    // text.
    return text.size() > 11 ? text.substr(11) : platform::String();
}

CDataManageDlg::CDataManageDlg(platform::WindowId parent) : CDataManageDlg(parent, GetAppCore().m_pointDb) {}

CDataManageDlg::CDataManageDlg(platform::WindowId parent, CPointDatabase& database)
    : CSkinDialog(parent), m_database(database), m_nRows(::RowsPerPage(u"数据管理_行数")) {
    m_strBackgroundFile = u"数据管理_底图";
    m_params.title = u"数据管理";
    AddButton(m_btnDelete, 1, u"数据管理_删除_位置", u"数据管理_删除_正常", u"数据管理_删除_选中");
    AddButton(m_btnPrev, 2, u"数据管理_上一页_位置", u"数据管理_上一页_正常", u"数据管理_上一页_选中");
    AddButton(m_btnNext, 3, u"数据管理_下一页_位置", u"数据管理_下一页_正常", u"数据管理_下一页_选中");
    AddButton(m_btnBack, 4, u"数据管理_返回_位置", u"数据管理_返回_正常", u"数据管理_返回_选中");
    const uint32_t color = GetSkinColor(u"数据管理_文字颜色");
    AddLabel(m_lblPage, 0, u"数据管理_页码_区域");
    m_lblPage.m_crText = color;
    m_lblPage.SetText(u"1/40 页");

    RECT number, position, time, type;
    GetSkinRect(number, u"数据管理_行1_序号_区域");
    GetSkinRect(position, u"数据管理_行1_位置_区域");
    GetSkinRect(time, u"数据管理_行1_时间_区域");
    GetSkinRect(type, u"数据管理_行1_类型_区域");
    // The order must match the Column enum, because ShowPage addresses the cells by it. Position
    // and time areas are each split into an upper and a lower half for two labels.
    const RECT rects[COLUMNS] = {number, UpperHalf(position), LowerHalf(position), UpperHalf(time), LowerHalf(time), type};
    static const char16_t* const kPlaceholders[COLUMNS] = {u"1", u"N:44.12333 E:33.32323", u"E:44.12333 E:33.32323",
                                                           u"2010-01-02", u"", u"固定测速"};
    m_rows.AddLabels(*this, rects, COLUMNS, m_nRows, GetSkinInt(u"数据管理_行距"), color, kPlaceholders);
    // Revise buttons are numbered from 10 upward, one per row, and OnButtonClick turns the id back
    // into a row.
    m_rows.AddButtons(*this, u"数据管理_行1_修订_位置", 10, u"数据管理_行1_修订_正常", u"数据管理_行1_修订_选中");
    m_rows.AddSelection(*this, u"数据管理_行1_选择_位置", u"数据管理_行1_选择_图片");
}

USER_POINT CDataManageDlg::CopyUserPoint(int n) {
    const std::vector<USER_POINT> own = m_database.GetTracker().GetOwnList();
    if (n < 0 || static_cast<size_t>(n) >= own.size()) return USER_POINT{};
    return own[static_cast<size_t>(n)];
}

bool CDataManageDlg::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    ShowPage();
    platform::SetTimer(m_hWnd, kWatchTimer, kWatchPeriodMs);
    return true;
}

void CDataManageDlg::ShowPage() {
    const std::vector<USER_POINT> own = m_database.GetTracker().GetOwnList();
    const int count = static_cast<int>(own.size());
    const int pages = PageCount(count, m_nRows);
    // Deleting the last point on the last page moves back a page: with 5 rows, going from 11
    // points to 10 leaves 2 pages, so page index 2 becomes 1. PageCount has to give at least 1 for
    // an empty list, or the index would turn negative.
    if (m_nPage > pages - 1) m_nPage = pages - 1;
    if (m_nSelected >= count) m_nSelected = -1;
    m_lblPage.SetText(platform::Format(u"%d/%d", m_nPage + 1, pages));
    m_btnPrev.m_bVisible = m_nPage != 0;
    m_btnNext.m_bVisible = m_nPage + 1 < pages;
    m_rows.HideSelection();
    for (int k = 0; k < m_nRows; ++k) {
        const int i = m_nPage * m_nRows + k;
        const bool shown = i < count;
        m_rows.ShowRow(k, shown);
        if (!shown) continue;
        const USER_POINT& p = own[static_cast<size_t>(i)];
        m_rows.Cell(k, NUMBER).SetText(platform::Format(u"%d", i + 1));
        m_rows.Cell(k, LATITUDE).SetText(LatitudeText(p.nLatitude));
        m_rows.Cell(k, LONGITUDE).SetText(LongitudeText(p.nLongitude));
        m_rows.Cell(k, DATE).SetText(CaptureDateText(p));
        m_rows.Cell(k, TIME).SetText(CaptureClockText(p));
        m_rows.Cell(k, TYPE).SetText(ListTypeText(p.wType));
        if (i == m_nSelected) m_rows.SelectRow(*this, k);
    }
    // The delete button shows only while the selected row is on this page, so a point out of sight
    // cannot be deleted by it.
    m_btnDelete.m_bVisible = m_rows.IsSelectionShown();
}

bool CDataManageDlg::PreTranslateMessage(platform::Message& message) {
    const bool handled = CSkinDialog::PreTranslateMessage(message);
    const int k = m_rows.TappedRow(message, m_hWnd);
    if (k < 0) return handled;
    m_nSelected = m_nPage * m_nRows + k;
    ShowPage();
    Redraw();
    return handled;
}

void CDataManageDlg::Revise(int index) {
    std::unique_ptr<CCollectDlg> capture(new (std::nothrow) CCollectDlg(m_hWnd, m_database));
    if (!capture) {
        ShowMessage(kOutOfMemoryNotice, MB_TYPE_TIMED, 1200);
        return;
    }
    capture->m_nMode = CCollectDlg::MODE_REVISE;
    // The point must be set before DoModal, because the capture screen takes its comparison copy
    // while opening.
    capture->m_point = CopyUserPoint(index);
    capture->DoModal();
}

void CDataManageDlg::OnButtonClick(unsigned id) {
    switch (id) {
    case 1:
        if (m_nSelected < 0) return;
        if (m_database.GetTracker().DeletePoint(CopyUserPoint(m_nSelected))) {
            m_database.OnUserPointsChanged();
            // Later points move up one place after a deletion, so the old index would now select a
            // different point. A failed deletion keeps the selection.
            m_nSelected = -1;
        }
        break;
    case 2:
        if (m_nPage > 0) --m_nPage;
        break;
    case 3:
        ++m_nPage;  // ShowPage keeps it within the pages
        break;
    case 4:
        OnCancel();
        return;
    default:
        if (id < 10 || id >= 10u + static_cast<unsigned>(m_nRows)) return;
        // With 6 rows on page index 1, button 12 means row 2 and so index 8, the point numbered 9
        // on screen. The ShowPage call below then picks up whatever the capture screen changed.
        Revise(m_nPage * m_nRows + static_cast<int>(id - 10));
        break;
    }
    ShowPage();
    Redraw();
}

int CDataManageDlg::OnTimerEvent(unsigned id) {
    if (id != kWatchTimer) return CSkinDialog::OnTimerEvent(id);
    if (IsMainWindowHidden()) OnCancel();
    return 1;
}
