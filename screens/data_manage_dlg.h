// The point data manager: the driver's own points page by page (number, position in
// degrees, minutes and seconds, capture date and time, type); the driver deletes one or
// revises it in the capture screen.
#pragma once

#include <array>
#include <vector>

#include "screens/paged_rows.h"
#include "screens/screen_common.h"
#include "skin/skin_dialog.h"
#include "warning/user_point.h"

class CPointDatabase;

// "N:%3d°%.2d′%04.1f″" of a latitude, "E:…" of a longitude (degrees x 100000); a negative
// value is written with S or W and its size.
platform::String LatitudeText(int32_t value);
platform::String LongitudeText(int32_t value);
// The capture text's date and time: split at the first space (both the padded and the
// unpadded forms), else its first 10 characters and the text from the 12th on.
platform::String CaptureDateText(const USER_POINT& point);
platform::String CaptureClockText(const USER_POINT& point);

class CDataManageDlg : public CSkinDialog {
public:
    CDataManageDlg(platform::WindowId parent, CPointDatabase& database);
    explicit CDataManageDlg(platform::WindowId parent);

    bool OnInitDialog() override;
    void OnButtonClick(unsigned id) override;
    bool PreTranslateMessage(platform::Message& message) override;
    int OnTimerEvent(unsigned id) override;

    enum Column { NUMBER, LATITUDE, LONGITUDE, DATE, TIME, TYPE, COLUMNS };
    const CSkinLabel& Cell(int row, Column column) const { return m_rows.Cell(row, column); }
    const CSkinLabel& PageLabel() const { return m_lblPage; }
    const CSkinButton& DeleteButton() const { return m_btnDelete; }
    const CSkinButton& NextButton() const { return m_btnNext; }
    int RowsPerPage() const { return m_nRows; }
    int Selected() const { return m_nSelected; }

private:
    // A copy of the n-th own point; all zero when there is none.
    USER_POINT CopyUserPoint(int n);
    void ShowPage();
    void Revise(int index);

    CPointDatabase& m_database;
    CSkinButton m_btnDelete, m_btnPrev, m_btnNext, m_btnBack;
    CSkinLabel m_lblPage;
    CPagedRows m_rows;
    int m_nRows;
    int m_nPage = 0;
    int m_nSelected = -1;
};
