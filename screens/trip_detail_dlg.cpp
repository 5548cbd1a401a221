#include "screens/trip_detail_dlg.h"

#include "core/message_sink.h"
#include "core/table_message.h"
#include "screens/trip_text.h"
#include "skin/skin_items.h"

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
    m_nPitch = GetSkinInt(u"记录详情_行距");
    const uint32_t color = GetSkinColor(u"记录详情_文字颜色");
    AddLabel(m_lblPage, 0, u"记录详情_页码_区域");
    m_lblPage.m_crText = color;
    static const char16_t* const kRects[COLUMNS] = {
        u"记录详情_行1_序号_区域",     u"记录详情_行1_最高车速_区域", u"记录详情_行1_平均车速_区域",
        u"记录详情_行1_累计里程_区域", u"记录详情_行1_行驶时间_区域", u"记录详情_行1_停车时间_区域"};
    for (int c = 0; c < COLUMNS; ++c) {
        RECT rect;
        GetSkinRect(rect, kRects[c]);
        for (int k = 0; k < m_nRows; ++k) {
            CSkinLabel& label = m_labels[c][static_cast<size_t>(k)];
            AddLabelAt(label, OffsetRectBy(rect, 0, k * m_nPitch));
            label.m_crText = color;
        }
    }
    AddSprite(m_sprSelect, u"记录详情_行1_选择_位置");
    m_sprSelect.AddFrame(u"记录详情_行1_选择_图片");
    m_ptSelect = {m_sprSelect.GetX(), m_sprSelect.GetY()};
    m_rcSelect = m_sprSelect.GetRect();
    m_sprSelect.m_bVisible = 0;

    DRIVE_DAY day;
    m_bHasDay = m_log.CopyDay(m_day, day);
    m_nPages = m_bHasDay ? PageCount(day.wTripCount, m_nRows) : 1;
    m_nPage = 0;
    ShowPage();
    platform::SetTimer(m_hWnd, kWatchTimer, kWatchPeriodMs);
    return true;
}

void CTripDetailDlg::ShowPage() {
    m_sprSelect.m_bVisible = 0;
    m_btnDelete.m_bVisible = m_btnNext.m_bVisible = m_btnPrev.m_bVisible = 0;
    for (auto& column : m_labels)
        for (CSkinLabel& label : column) label.m_bVisible = 0;
    DRIVE_DAY day;
    if (m_bHasDay && !m_log.CopyDay(m_day, day)) m_bHasDay = false;  // deleted meanwhile
    if (!m_bHasDay) return;  // the page label keeps its text

    const int trips = day.wTripCount > kMaxTripsPerDay ? kMaxTripsPerDay : day.wTripCount;
    m_nPages = PageCount(trips, m_nRows);
    if (m_nPage > m_nPages - 1) m_nPage = m_nPages - 1;
    if (m_nSelected >= trips) m_nSelected = -1;
    m_lblPage.SetText(platform::Format(u"%d/%d 页", m_nPage + 1, m_nPages));
    m_btnPrev.m_bVisible = m_nPage != 0;
    m_btnNext.m_bVisible = m_nPage + 1 < m_nPages;
    for (int t = m_nPage * m_nRows, k = 0; t < trips && k < m_nRows; ++t, ++k) {
        const DRIVE_TRIP& trip = day.trips[t];
        const size_t row = static_cast<size_t>(k);
        m_labels[NUMBER][row].SetText(platform::Format(u"%d", t + 1));
        m_labels[MAX_SPEED][row].SetText(platform::Format(u"%d km/h", trip.wMaxSpeed));
        m_labels[AVG_SPEED][row].SetText(platform::Format(u"%d km/h", trip.wAvgSpeed));
        m_labels[DISTANCE][row].SetText(TripDistanceText(trip.dwDistance));
        m_labels[START][row].SetText(TripClockText(trip.tStart));
        m_labels[END][row].SetText(TripClockText(trip.tLast));
        for (auto& column : m_labels) column[row].m_bVisible = 1;
        if (t == m_nSelected) {
            m_sprSelect.Place(m_ptSelect.x, m_ptSelect.y + k * m_nPitch, this);
            m_sprSelect.m_bVisible = 1;
        }
    }
    m_btnDelete.m_bVisible = m_sprSelect.m_bVisible;
}

bool CTripDetailDlg::PreTranslateMessage(platform::Message& message) {
    const bool handled = CSkinDialog::PreTranslateMessage(message);
    if (message.window != m_hWnd || m_hWnd == 0 || message.message != platform::kMsgLButtonDown) return handled;
    const int x = platform::PointParamX(message.lParam);
    const int y = platform::PointParamY(message.lParam);
    for (int k = 0; k < m_nRows && m_labels[NUMBER][static_cast<size_t>(k)].m_bVisible; ++k) {
        if (!PointInRect(OffsetRectBy(m_rcSelect, 0, k * m_nPitch), x, y)) continue;
        m_nSelected = m_nPage * m_nRows + k;
        ShowPage();
        Redraw();
        break;
    }
    return handled;
}

void CTripDetailDlg::DeleteSelected() {
    if (!m_bHasDay || m_nSelected < 0) return;
    bool written = false;
    const DriveDeleteResult result = m_log.DeleteTrip(m_day, m_nSelected, &written);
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
