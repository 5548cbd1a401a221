/*
 * Ties the skin's keypad, step buttons and field labels to a COilEntry, which holds the typed text
 * and the numbers. The constructor seeds price and amount from ReadOilPrice and ReadOilCost;
 * OnInitDialog then adds the date and, for an edit, the record's values, so the opener has to set
 * the mode and the record pointer before the modal run. A key or a tap on a field changes the
 * entry first, then ShowFields copies its state back to the controls. Confirm fills the record
 * once its checks pass, while OnCancel marks it as absent.
 */
#include "screens/oil_add_dlg.h"

#include <cmath>

#include "core/message_sink.h"
#include "screens/screen_common.h"
#include "skin/skin_items.h"

namespace {

// A step button's skin position, its picture (plus or minus), and the field and signed amount
// handed to COilEntry::Step.
struct StepButton {
    const char16_t* position;
    bool plus;
    COilEntry::Field field;
    float step;
};
// Commands 16..23.
const StepButton kSteps[8] = {
    {u"油耗加油_油量-_位置", false, COilEntry::LITRES, -0.5f},  {u"油耗加油_油量+_位置", true, COilEntry::LITRES, 0.5f},
    {u"油耗加油_金额-_位置", false, COilEntry::AMOUNT, -1.0f},  {u"油耗加油_金额+_位置", true, COilEntry::AMOUNT, 1.0f},
    {u"油耗加油_单价-_位置", false, COilEntry::PRICE, -0.1f},   {u"油耗加油_单价+_位置", true, COilEntry::PRICE, 0.1f},
    {u"油耗加油_里程-_位置", false, COilEntry::DISTANCE, -1.0f}, {u"油耗加油_里程+_位置", true, COilEntry::DISTANCE, 1.0f},
};
// Indexed by COilEntry::Field, so the order has to follow that enum.
const char16_t* const kFieldRects[COilEntry::FIELDS] = {u"油耗加油_日期_区域", u"油耗加油_单价_区域", u"油耗加油_金额_区域",
                                                        u"油耗加油_油量_区域", u"油耗加油_里程_区域"};

void AddKey(CSkinDialog& dlg, CSkinButton& button, unsigned id, const platform::String& base) {
    dlg.AddButton(button, id, base + u"_位置", base + u"_正常", base + u"_按下");
}

}  // namespace

COilAddDlg::COilAddDlg(platform::WindowId parent, COilLog& log, GPS_INFO& gpsInfo, platform::IClock& clock)
    : CSkinDialog(parent), m_log(log), m_gpsInfo(gpsInfo), m_clock(clock) {
    m_strBackgroundFile = u"油耗加油_底图";
    AddKey(*this, m_btnOk, 24, u"油耗加油_确定");
    AddKey(*this, m_btnBack, 25, u"油耗加油_返回");
    // Digit d gets id d + 1, so 0 is id 1 and 9 is id 10; OnButtonClick subtracts the 1 again.
    for (int d = 0; d < 10; ++d)
        AddKey(*this, m_btnDigits[static_cast<size_t>(d)], static_cast<unsigned>(d + 1), platform::Format(u"油耗加油_%d", d));
    AddKey(*this, m_btnPoint, 11, u"油耗加油_点");
    AddKey(*this, m_btnHyphen, 12, u"油耗加油_连字符");
    AddKey(*this, m_btnDelete, 13, u"油耗加油_删除");
    // Entry i of kSteps gets id 16 + i and OnButtonClick looks it up with id - 16, so a new step
    // button must not shift this pairing.
    for (int i = 0; i < 8; ++i) {
        const StepButton& s = kSteps[i];
        AddButton(m_btnSteps[static_cast<size_t>(i)], static_cast<unsigned>(16 + i), s.position,
                  s.plus ? u"油耗加油_+_正常" : u"油耗加油_-_正常", s.plus ? u"油耗加油_+_按下" : u"油耗加油_-_按下");
    }
    AddSprite(m_sprFuelLight, u"油耗加油_油箱灯亮_位置");
    m_sprFuelLight.AddFrame(u"油耗加油_油箱灯亮_正常");
    m_sprFuelLight.AddFrame(u"油耗加油_油箱灯亮_按下");
    const uint32_t color = GetSkinColor(u"油耗画面_文字颜色");
    for (int f = 0; f < COilEntry::FIELDS; ++f) {
        AddLabel(m_lblFields[static_cast<size_t>(f)], 0, kFieldRects[f], u"油耗字体");
        m_lblFields[static_cast<size_t>(f)].m_crText = color;
    }

    const float price = ReadOilPrice();
    const float cost = ReadOilCost();
    m_entry.SetValue(COilEntry::PRICE, price);
    m_entry.SetValue(COilEntry::AMOUNT, cost);
    // A cost of 300 at a price of 7.5 gives 40 litres; a price of 0 gives 0 litres instead of a
    // division by zero.
    m_entry.SetValue(COilEntry::LITRES, price > 0 ? cost / price : 0);
    m_entry.Select(COilEntry::AMOUNT);
}

// Runs after a cancel too, so the price and amount last held are written whichever way the dialog
// was left.
COilAddDlg::~COilAddDlg() {
    WriteOilPriceAndCost(m_entry.FieldText(COilEntry::PRICE), m_entry.FieldText(COilEntry::AMOUNT));
}

bool COilAddDlg::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    // Stands in when no record was handed in, so the code below needs no null checks.
    OilRecord blank{};
    OilRecord& record = m_pRecord ? *m_pRecord : blank;
    if (m_nMode == MODE_EDIT) {
        m_entry.SetDate(record.dwDate);
        m_entry.SetValue(COilEntry::LITRES, record.fLitres);
        m_entry.SetValue(COilEntry::PRICE, record.fUnitPrice);
        m_entry.SetValue(COilEntry::DISTANCE, record.fKmSince);
        // SetValue derives nothing, so the amount is worked out here: 7.5 times 40 gives 300.
        m_entry.SetValue(COilEntry::AMOUNT, record.fUnitPrice * record.fLitres);
    } else {
        platform::LocalTime now;
        if (m_gpsInfo.wFixStatus >= 3) {
            // The GPS year counts from 2000, so 24 becomes 2024; the device clock's year is taken
            // as it is.
            now.year = m_gpsInfo.wYear + 2000;
            now.month = m_gpsInfo.wMonth;
            now.day = m_gpsInfo.wDay;
            now.hour = m_gpsInfo.wHour;
            now.minute = m_gpsInfo.wMinute;
        } else {
            now = m_clock.Now();
        }
        // The record carries a date from here on, before anything is confirmed, which is why
        // OnCancel has to zero it.
        record.dwDate = PackOilDate(now.year, now.month, now.day, now.hour, now.minute);
        m_entry.SetDate(record.dwDate);
        if (m_nMode == MODE_INSERT) m_entry.SetValue(COilEntry::DISTANCE, 0);
    }
    m_bFuelLight = 1;
    m_sprFuelLight.SetFrame(1);
    ShowFields();
    return true;
}

// Copies the entry's texts, the current field's grey background and the key states to the
// controls. It does not repaint, so the input handlers call Redraw after it.
void COilAddDlg::ShowFields() {
    for (int f = 0; f < COilEntry::FIELDS; ++f) {
        CSkinLabel& label = m_lblFields[static_cast<size_t>(f)];
        label.SetText(m_entry.FieldText(static_cast<COilEntry::Field>(f)));
        if (f == m_entry.Current())
            label.m_nStyle |= LABEL_STYLE_GREY_BACKGROUND;
        else
            label.m_nStyle &= ~static_cast<unsigned>(LABEL_STYLE_GREY_BACKGROUND);
    }
    for (int d = 0; d < 10; ++d) m_btnDigits[static_cast<size_t>(d)].m_bEnabled = m_entry.DigitEnabled(d);
    m_btnPoint.m_bEnabled = m_entry.PointEnabled();
    m_btnHyphen.m_bEnabled = m_entry.HyphenEnabled();
}

// The base class handles the message first and its result is returned unchanged; field and
// fuel-light taps are handled on top of that.
bool COilAddDlg::PreTranslateMessage(platform::Message& message) {
    const bool handled = CSkinDialog::PreTranslateMessage(message);
    if (message.window != m_hWnd || m_hWnd == 0 || message.message != platform::kMsgLButtonDown) return handled;
    const int x = platform::PointParamX(message.lParam);
    const int y = platform::PointParamY(message.lParam);
    for (int f = 0; f < COilEntry::FIELDS; ++f) {
        if (!PointInRect(m_lblFields[static_cast<size_t>(f)].GetRect(), x, y)) continue;
        m_entry.Select(static_cast<COilEntry::Field>(f));
        ShowFields();
        Redraw();
        return handled;
    }
    if (PointInRect(m_sprFuelLight.GetRect(), x, y)) {
        m_bFuelLight = !m_bFuelLight;
        m_sprFuelLight.SetFrame(m_bFuelLight ? 1 : 0);
        Redraw();
    }
    return handled;
}

void COilAddDlg::Confirm() {
    OilRecord blank{};
    OilRecord& record = m_pRecord ? *m_pRecord : blank;
    // The date is left out because CommitDate keeps the previous date when the typed one is not
    // valid.
    for (COilEntry::Field f : {COilEntry::PRICE, COilEntry::AMOUNT, COilEntry::LITRES, COilEntry::DISTANCE}) {
        if (m_entry.Plausible(f)) continue;
        ShowMessage(u"数值超出范围，请重新输入", MB_TYPE_TIMED, 1200);
        return;
    }
    const float price = m_entry.Value(COilEntry::PRICE);
    const float litres = m_entry.Value(COilEntry::LITRES);
    const float distance = m_entry.Value(COilEntry::DISTANCE);
    if (m_nMode == MODE_INSERT) {
        // Also protects the division by distance below.
        if (distance == 0) {
            ShowMessage(u"请设置行驶里程", MB_TYPE_TIMED, 1200);
            return;
        }
        OilStatData stat{};
        m_log.LoadOilChart(0, stat);
        // Litres per 100 km cut to a whole number: 40 litres over 500 km gives 8. The cap is
        // applied before the cast, since converting a double beyond the int range is undefined.
        const double vd = std::trunc(double(litres) / double(distance) * 100.0);
        const double ad = std::trunc(double(stat.header.fAverage));
        const int v = vd > 1e6 ? 1000000 : static_cast<int>(vd);
        const int a = ad > 1e6 ? 1000000 : (ad > 0 ? static_cast<int>(ad) : 0);
        // With an average below 1 the accepted range is 3 to 29. Otherwise integer bounds around
        // the average apply: an average of 8 accepts 3 to 23.
        const bool plausible = a == 0 ? (v >= 3 && v <= 29) : (a / 3 < v && v < 3 * a);
        if (!plausible && ShowMessage(u"估算的值与统计值出入较大或超出理想值，是否确认？", MB_TYPE_YESNO, 1200) != ID_YES)
            return;
    }
    record.fUnitPrice = price;
    record.fLitres = litres;
    record.fKmSince = distance;
    record.fTotalKm += distance + record.fKmAfter;
    // Has to come before PackedDate, or a date still being typed would be missed.
    m_entry.CommitDate();
    record.dwDate = m_entry.PackedDate();
    CSkinDialog::OnOK();
}

void COilAddDlg::OnOK() { Confirm(); }

// Leaves two signs for the openers: the statistics screen tests the zeroed date, the record list's
// insert tests the mode.
void COilAddDlg::OnCancel() {
    if (m_pRecord) m_pRecord->dwDate = 0;
    m_nMode = MODE_NEW;
    CSkinDialog::OnCancel();
}

void COilAddDlg::OnButtonClick(unsigned id) {
    if (id >= 1 && id <= 10) {
        m_entry.Digit(static_cast<int>(id - 1));
    } else if (id == 11) {
        m_entry.Point();
    } else if (id == 12) {
        m_entry.Hyphen();
    } else if (id == 13) {
        m_entry.Delete();
    } else if (id >= 16 && id <= 23) {
        const StepButton& s = kSteps[id - 16];
        m_entry.Step(s.field, s.step);
    } else if (id == 24) {
        Confirm();
        return;
    } else if (id == 25) {
        OnCancel();
        return;
    } else {
        return;
    }
    ShowFields();
    Redraw();
}
