// The refuel entry screen: date, unit price, amount, litres and distance with an on-screen
// keypad and step buttons, and the fuel-light switch. The opener hands in the record and
// the mode and reads them back (mode 0 after the run: cancelled).
#pragma once

#include <array>

#include "core/gps_info.h"
#include "core/oil_log.h"
#include "platform/base/clock.h"
#include "screens/oil_entry.h"
#include "skin/skin_dialog.h"

class COilAddDlg : public CSkinDialog {
public:
    enum { MODE_NEW = 0, MODE_EDIT = 1, MODE_INSERT = 2 };

    // The device clock gives the date when the GPS record has no fix.
    COilAddDlg(platform::WindowId parent, COilLog& log, GPS_INFO& gpsInfo, platform::IClock& clock);
    ~COilAddDlg() override;

    bool OnInitDialog() override;
    void OnButtonClick(unsigned id) override;
    bool PreTranslateMessage(platform::Message& message) override;
    // Return confirms as OK does (the entry's checks apply); Escape and a close request go
    // back as the back button does, with no record.
    void OnOK() override;
    void OnCancel() override;

    OilRecord* m_pRecord = nullptr;
    int m_bFuelLight = 1;
    int m_nMode = MODE_NEW;

    const COilEntry& Entry() const { return m_entry; }
    const CSkinLabel& FieldLabel(COilEntry::Field field) const { return m_lblFields[field]; }
    const CSkinButton& DigitButton(int digit) const { return m_btnDigits[static_cast<size_t>(digit)]; }
    const CSkinButton& PointButton() const { return m_btnPoint; }
    const CSkinButton& HyphenButton() const { return m_btnHyphen; }
    const CSkinSprite& FuelLight() const { return m_sprFuelLight; }

private:
    void ShowFields();
    void Confirm();

    COilLog& m_log;
    GPS_INFO& m_gpsInfo;
    platform::IClock& m_clock;
    COilEntry m_entry;
    std::array<CSkinButton, 10> m_btnDigits;
    CSkinButton m_btnPoint, m_btnHyphen, m_btnDelete, m_btnOk, m_btnBack;
    std::array<CSkinButton, 8> m_btnSteps;
    CSkinSprite m_sprFuelLight;
    std::array<CSkinLabel, COilEntry::FIELDS> m_lblFields;
};
