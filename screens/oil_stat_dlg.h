// The fuel statistics screen: average consumption, the range left of the newest fill and
// two bar charts (distance and consumption of six refuellings, paged by one); it leads to
// the refuel entry and to the record list. Everything is read from the fuel log afresh at
// each opening and after each change.
#pragma once

#include "core/gps_info.h"
#include "core/oil_log.h"
#include "platform/base/clock.h"
#include "platform/gfx/gfx_font.h"
#include "skin/skin_dialog.h"

// The range label's text: the newest fill's litres over 80 % of the average, less the km
// driven on it ("%.2f" above 0.2, else "0"); "X" without litres or average.
platform::String OilRangeText(const OilFileHeader& header, const OilRecord& newest);
platform::String OilAverageText(const OilFileHeader& header, const OilRecord& newest);

// The layout of one bar chart in its rectangle.
struct OilChartLayout {
    int pitch = 0;      // (width - 5) / the height's constant; no chart below 10
    int scaleSteps = 0; // the scale when no value is above 0
    bool Drawn() const { return pitch >= 10; }
};
OilChartLayout OilChartLayoutFor(const RECT& rect, int screenHeight);

class COilStatDlg : public CSkinDialog {
public:
    COilStatDlg(platform::WindowId parent, COilLog& log, GPS_INFO& gpsInfo, platform::IClock& clock);
    // Over the central object's fuel log, live record and clock.
    explicit COilStatDlg(platform::WindowId parent);

    bool OnInitDialog() override;
    void OnButtonClick(unsigned id) override;
    void DrawAll(platform::Dc& dc) override;

    const CSkinLabel& RangeLabel() const { return m_lblRange; }
    const CSkinLabel& AverageLabel() const { return m_lblAverage; }
    const CSkinButton& OlderButton() const { return m_btnOlder; }
    const CSkinButton& NewerButton() const { return m_btnNewer; }
    const OilStatData& Data() const { return m_data; }
    int Skip() const { return m_nSkip; }

private:
    void LoadChart(int skip);
    void UpdateLabels();
    void DrawChart(platform::Dc& dc, const RECT& rect, bool consumption);
    void Refuel();

    COilLog& m_log;
    GPS_INFO& m_gpsInfo;
    platform::IClock& m_clock;
    CSkinButton m_btnBack, m_btnRefuel, m_btnRecords, m_btnOlder, m_btnNewer;
    CSkinLabel m_lblAverage, m_lblRange;
    platform::Font m_font;
    OilStatData m_data{};
    int m_nSkip = 0;
    RECT m_rcKmChart{0, 0, 0, 0};
    RECT m_rcConsumptionChart{0, 0, 0, 0};
    uint32_t m_crChart = 0;
};
