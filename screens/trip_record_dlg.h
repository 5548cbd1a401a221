// The recorded days: date, distance and driving time per day, page by page, opening on the
// newest days; the driver deletes a day or opens its trips. Deletions are written to the
// trip file at once by the log.
#pragma once

#include <array>

#include "core/drive_log.h"
#include "screens/paged_rows.h"
#include "screens/screen_common.h"
#include "skin/skin_dialog.h"

class CTripRecordDlg : public CSkinDialog {
public:
    CTripRecordDlg(platform::WindowId parent, CDriveLog& log);
    // Over the central object's log.
    explicit CTripRecordDlg(platform::WindowId parent);

    bool PreTranslateMessage(platform::Message& message) override;
    bool OnInitDialog() override;
    void OnButtonClick(unsigned id) override;
    int OnTimerEvent(unsigned id) override;

    enum Column { DATE, DISTANCE, TIME, COLUMNS };
    const CSkinLabel& Cell(int row, Column column) const { return m_rows.Cell(row, column); }
    const CSkinButton& DetailButton(int row) const { return m_rows.Button(row); }
    const CSkinLabel& PageLabel() const { return m_lblPage; }
    const CSkinButton& DeleteButton() const { return m_btnDelete; }
    const CSkinButton& PrevButton() const { return m_btnPrev; }
    const CSkinButton& NextButton() const { return m_btnNext; }
    const CSkinSprite& Selection() const { return m_rows.Selection(); }
    int RowsPerPage() const { return m_nRows; }
    int Page() const { return m_nPage; }

private:
    void ShowPage();
    void OpenDay(int index);

    CDriveLog& m_log;
    CSkinButton m_btnDelete, m_btnPrev, m_btnNext, m_btnBack;
    CSkinLabel m_lblPage;
    CPagedRows m_rows;
    int m_nRows;
    int m_nPages = 1;
    int m_nPage = 0;
    DriveDayRef m_selected;  // index -1: none
};
