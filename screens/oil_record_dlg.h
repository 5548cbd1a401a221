// The refuelling records page by page: date, litres, money, distance and consumption; the
// driver inserts a past refuelling, edits one (its row button) or deletes the selected one.
#pragma once

#include <array>

#include "core/gps_info.h"
#include "core/oil_log.h"
#include "platform/base/clock.h"
#include "screens/paged_rows.h"
#include "screens/screen_common.h"
#include "skin/skin_dialog.h"

// Rows per page of the record list: outside 1..24 counts as 6.
int OilRecordRows(int skinValue);

class COilRecordDlg : public CSkinDialog {
public:
    COilRecordDlg(platform::WindowId parent, COilLog& log, GPS_INFO& gpsInfo, platform::IClock& clock);

    bool OnInitDialog() override;
    void OnButtonClick(unsigned id) override;
    bool PreTranslateMessage(platform::Message& message) override;
    int OnTimerEvent(unsigned id) override;

    enum Column { DATE, LITRES, MONEY, DISTANCE, CONSUMPTION, COLUMNS };
    const CSkinLabel& Cell(int row, Column column) const { return m_rows.Cell(row, column); }
    const CSkinLabel& PageLabel() const { return m_lblPage; }
    const CSkinButton& DeleteButton() const { return m_btnDelete; }
    const CSkinButton& RowButton(int row) const { return m_rows.Button(row); }
    int RowsPerPage() const { return m_nRows; }
    int Page() const { return m_nPage; }
    int Selected() const { return m_nSelected; }

private:
    void LoadPage();
    void ShowPage();
    void Insert();
    void Edit(int row);

    COilLog& m_log;
    GPS_INFO& m_gpsInfo;
    platform::IClock& m_clock;
    CSkinButton m_btnPrev, m_btnNext, m_btnBack, m_btnDelete, m_btnInsert;
    CSkinLabel m_lblPage;
    CPagedRows m_rows;
    int m_nRows;
    int m_nPage = 0;
    int m_nPages = 0;
    int m_nRecords = 0;
    OilRecord m_page[kOilPageRecords]{};
    int m_nSelected = -1;
};
