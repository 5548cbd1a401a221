// The trips of one recorded day: number, top and average speed, distance, start and end
// time, page by page; the driver deletes a trip (the day's only trip deletes the day).
// The day is held by reference (index and date) and read afresh under the log's lock for
// every page, so a reload of the table by the GPS thread never leaves a stale pointer.
#pragma once

#include <array>

#include "core/drive_log.h"
#include "screens/paged_rows.h"
#include "screens/screen_common.h"
#include "skin/skin_dialog.h"

class CTripDetailDlg : public CSkinDialog {
public:
    CTripDetailDlg(platform::WindowId parent, CDriveLog& log);

    // Set by the list before the run.
    void SetDay(const DriveDayRef& day) { m_day = day; }

    bool PreTranslateMessage(platform::Message& message) override;
    bool OnInitDialog() override;
    void OnButtonClick(unsigned id) override;
    int OnTimerEvent(unsigned id) override;

    enum Column { NUMBER, MAX_SPEED, AVG_SPEED, DISTANCE, START, END, COLUMNS };
    const CSkinLabel& Cell(int row, Column column) const { return m_rows.Cell(row, column); }
    const CSkinLabel& PageLabel() const { return m_lblPage; }
    const CSkinButton& DeleteButton() const { return m_btnDelete; }
    const CSkinButton& PrevButton() const { return m_btnPrev; }
    const CSkinButton& NextButton() const { return m_btnNext; }
    const CSkinSprite& Selection() const { return m_rows.Selection(); }
    bool HasDay() const { return m_bHasDay; }
    int RowsPerPage() const { return m_nRows; }

private:
    void ShowPage();
    void DeleteSelected();

    CDriveLog& m_log;
    DriveDayRef m_day;
    bool m_bHasDay = true;
    int m_nRows;
    int m_nPage = 0;
    int m_nPages = 1;
    CSkinButton m_btnPrev, m_btnNext, m_btnBack, m_btnDelete;
    CSkinLabel m_lblPage;
    CPagedRows m_rows;
    int m_nSelected = -1;
};
