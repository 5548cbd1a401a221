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

CTripRecordDlg::CTripRecordDlg(platform::WindowId parent, CDriveLog& log)
    : CSkinDialog(parent), m_log(log), m_nRows(::RowsPerPage(u"行车记录_行数")) {
    m_strBackgroundFile = u"行车记录_底图";
    m_params.title = u"行车记录";
    AddButton(m_btnDelete, 1, u"行车记录_删除_位置", u"行车记录_删除_正常", u"行车记录_删除_选中");
    AddButton(m_btnPrev, 2, u"行车记录_上一页_位置", u"行车记录_上一页_正常", u"行车记录_上一页_选中");
    AddButton(m_btnNext, 3, u"行车记录_下一页_位置", u"行车记录_下一页_正常", u"行车记录_下一页_选中");
    AddButton(m_btnBack, 4, u"行车记录_返回_位置", u"行车记录_返回_正常", u"行车记录_返回_选中");
    m_nPitch = GetSkinInt(u"行车记录_行距");
    const uint32_t color = GetSkinColor(u"行车记录_文字颜色");

    AddLabel(m_lblPage, 0, u"行车记录_页码_区域");
    m_lblPage.m_crText = color;
    m_lblPage.SetText(u"1/40 页");
    RECT rects[COLUMNS];
    GetSkinRect(rects[DATE], u"行车记录_行1_日期_区域");
    GetSkinRect(rects[DISTANCE], u"行车记录_行1_总里数_区域");
    GetSkinRect(rects[TIME], u"行车记录_行1_时间_区域");
    static const char16_t* const kPlaceholders[COLUMNS] = {u"2009-03-03", u"1238公里", u"3时52分"};
    POINT detail;
    GetSkinPoint(detail, u"行车记录_行1_详细_位置");
    for (int k = 0; k < m_nRows; ++k) {
        for (int c = 0; c < COLUMNS; ++c) {
            CSkinLabel& label = m_labels[c][static_cast<size_t>(k)];
            AddLabelAt(label, OffsetRectBy(rects[c], 0, k * m_nPitch));
            label.m_crText = color;
            label.SetText(kPlaceholders[c]);
        }
        AddButtonAt(m_btnDetail[static_cast<size_t>(k)], {detail.x, detail.y + k * m_nPitch},
                    static_cast<unsigned>(10 + k), u"行车记录_行1_详细_正常", u"行车记录_行1_详细_选中");
    }
    AddSprite(m_sprSelect, u"行车记录_行1_选择_位置");
    m_sprSelect.AddFrame(u"行车记录_行1_选择_图片");
    m_ptSelect = {m_sprSelect.GetX(), m_sprSelect.GetY()};
    m_rcSelect = m_sprSelect.GetRect();
    m_sprSelect.m_bVisible = 0;
}

bool CTripRecordDlg::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    // With no fix yet the table was never read: read it now, opening no trip.
    m_log.EnsureTable();
    m_nPages = PageCount(static_cast<int>(m_log.CopyDays().size()), m_nRows);
    m_nPage = m_nPages - 1;
    m_selected = {};
    ShowPage();
    platform::SetTimer(m_hWnd, kWatchTimer, kWatchPeriodMs);
    return true;
}

void CTripRecordDlg::ShowPage() {
    const std::vector<DRIVE_DAY> days = m_log.CopyDays();
    const int count = static_cast<int>(days.size());
    m_nPages = PageCount(count, m_nRows);
    // A deletion that emptied the last page moves to the new last page.
    if (m_nPage > m_nPages - 1) m_nPage = m_nPages - 1;
    if (m_nPage < 0) m_nPage = 0;
    // The selected day is found again by its date (the table may have changed).
    int selected = -1;
    if (m_selected.index >= 0) {
        DRIVE_DAY copy;
        if (m_log.CopyDay(m_selected, copy))
            selected = m_selected.index;
        else
            m_selected = {};
    }

    m_btnPrev.m_bVisible = m_nPage != 0;
    m_btnNext.m_bVisible = m_nPage < m_nPages - 1;
    m_lblPage.SetText(platform::Format(u"%d/%d 页", m_nPage + 1, m_nPages));
    for (int k = 0; k < m_nRows; ++k) {
        for (int c = 0; c < COLUMNS; ++c) m_labels[c][static_cast<size_t>(k)].m_bVisible = 0;
        m_btnDetail[static_cast<size_t>(k)].m_bVisible = 0;
    }
    m_sprSelect.m_bVisible = 0;
    for (int d = m_nPage * m_nRows, k = 0; d < count && k < m_nRows; ++d, ++k) {
        const DRIVE_DAY& day = days[static_cast<size_t>(d)];
        m_labels[DATE][static_cast<size_t>(k)].SetText(TripDayDateText(day));
        m_labels[DISTANCE][static_cast<size_t>(k)].SetText(TripDayDistanceText(day));
        m_labels[TIME][static_cast<size_t>(k)].SetText(TripDayTimeText(day));
        for (int c = 0; c < COLUMNS; ++c) m_labels[c][static_cast<size_t>(k)].m_bVisible = 1;
        m_btnDetail[static_cast<size_t>(k)].m_bVisible = 1;
        if (d == selected) {
            m_sprSelect.Place(m_ptSelect.x, m_ptSelect.y + k * m_nPitch, this);
            m_sprSelect.m_bVisible = 1;
        }
    }
    m_btnDelete.m_bVisible = m_sprSelect.m_bVisible;
}

bool CTripRecordDlg::PreTranslateMessage(platform::Message& message) {
    const bool handled = CSkinDialog::PreTranslateMessage(message);
    if (message.window != m_hWnd || m_hWnd == 0 || message.message != platform::kMsgLButtonDown) return handled;
    const int x = platform::PointParamX(message.lParam);
    const int y = platform::PointParamY(message.lParam);
    for (int k = 0; k < m_nRows && m_labels[DATE][static_cast<size_t>(k)].m_bVisible; ++k) {
        if (!PointInRect(OffsetRectBy(m_rcSelect, 0, k * m_nPitch), x, y)) continue;
        m_selected = m_log.RefOfDay(m_nPage * m_nRows + k);
        ShowPage();
        Redraw();
        break;
    }
    return handled;
}

void CTripRecordDlg::OpenDay(int index) {
    const DriveDayRef day = m_log.RefOfDay(index);
    if (day.index >= 0) {
        std::unique_ptr<CTripDetailDlg> detail(new (std::nothrow) CTripDetailDlg(m_hWnd, m_log));
        if (detail) {
            detail->SetDay(day);
            detail->DoModal();
        } else {
            ShowMessage(kOutOfMemoryNotice, MB_TYPE_TIMED, 1200);
        }
    }
    m_selected = {};
    ShowPage();
    Redraw();
}

void CTripRecordDlg::OnButtonClick(unsigned id) {
    switch (id) {
    case 1: {
        bool written = false;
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
        if (id >= 10 && id < 10u + static_cast<unsigned>(m_nRows)) OpenDay(m_nPage * m_nRows + static_cast<int>(id - 10));
        break;
    }
}

int CTripRecordDlg::OnTimerEvent(unsigned id) {
    if (id != kWatchTimer) return CSkinDialog::OnTimerEvent(id);
    if (IsMainWindowHidden()) OnCancel();
    return 1;
}
