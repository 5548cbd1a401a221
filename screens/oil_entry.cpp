/*
 * Keeps the refuel numbers as floats, the date in packed form, and one input text that belongs to
 * the current field. Typing a number edits the text, and TakeInput parses it into the value and
 * updates the dependent litres or amount; SetValue and Select go the other way and rebuild the
 * text from the value. A typed date stays mere text until CommitDate checks and packs it, which
 * Select does on leaving the field, so a reader of PackedDate has to commit first.
 */
#include "screens/oil_entry.h"

#include <cmath>

#include "core/oil_log.h"

namespace {

const char16_t* const kUnits[COilEntry::FIELDS] = {u"", u"元/升", u"元", u"升", u"公里"};

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

double ParseNumber(platform::StringView text) {
    double value = 0;
    platform::ParseDecimal(platform::Utf16ToUtf8(text), value);
    return value;
}

}  // namespace

platform::String FuelNumberText(double value, int decimals) {
    // The negated comparison also turns away NaN, which a plain value < 0 would let through.
    if (!(value >= 0)) return {};
    platform::String text = platform::Format(decimals == 2 ? u"%.2f" : u"%.3f", value);
    // Trims only after a point, so 7.50 becomes 7.5 and 300.00 becomes 300, while the zeros of a
    // whole number stay.
    if (text.find(u'.') != platform::String::npos) {
        while (!text.empty() && text.back() == u'0') text.pop_back();
        if (!text.empty() && text.back() == u'.') text.pop_back();
    }
    return text;
}

int DaysInMonth(int year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Zero days make any day of such a month invalid and keep the table index in range.
    if (month < 1 || month > 12) return 0;
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
    return kDays[month - 1];
}

COilEntry::COilEntry() = default;

// Limits typing in Digit and, through FieldCeiling, the values Plausible and Step accept, so both
// move together.
int COilEntry::IntegerDigits(Field field) {
    switch (field) {
    case PRICE: return 3;
    case LITRES: return 4;
    case AMOUNT:
    case DISTANCE: return 5;
    default: return 0;
    }
}

namespace {

// The first value a field's digits cannot be typed as.
double FieldCeiling(COilEntry::Field field) { return std::pow(10.0, COilEntry::IntegerDigits(field)); }

}  // namespace

bool COilEntry::Plausible(Field field) const {
    const float v = m_values[field];
    return std::isfinite(v) && v >= 0 && v < FieldCeiling(field);
}

void COilEntry::SetDate(uint32_t packed) {
    m_nDate = packed;
    if (m_current == DATE) m_input = DateText();
}

// Changes this one value and leaves its dependents alone; a caller setting price and amount has to
// set litres itself.
void COilEntry::SetValue(Field field, float value) {
    if (field == DATE) return;
    m_values[field] = value;
    if (field == m_current) m_input = NumberInput(field);
}

platform::String COilEntry::NumberInput(Field field) const {
    // The field's text up to its unit: digits, point and hyphen only.
    const platform::String text = FuelNumberText(m_values[field], field == AMOUNT ? 2 : 3);
    size_t n = 0;
    while (n < text.size() && (IsDigit(text[n]) || text[n] == u'.' || text[n] == u'-')) ++n;
    return text.substr(0, n);
}

platform::String COilEntry::DateText() const {
    int y, m, d, hh, mm;
    UnpackOilDate(m_nDate, y, m, d, hh, mm);
    return platform::Format(u"%4d-%02d-%02d", y, m, d);
}

platform::String COilEntry::FieldText(Field field) const {
    if (field == DATE) return m_current == DATE ? m_input : DateText();
    // Shows the raw input, so a half-typed "7." keeps its point, which formatting the value would
    // drop.
    if (field == m_current) return m_input + kUnits[field];
    const platform::String number = FuelNumberText(m_values[field], field == AMOUNT ? 2 : 3);
    return number.empty() ? platform::String() : number + kUnits[field];
}

void COilEntry::Select(Field field) {
    // Has to run before m_current changes, because CommitDate reads the input text only while DATE
    // is current.
    if (m_current == DATE) CommitDate();
    m_current = field;
    if (field == DATE) {
        m_input = DateText();
        return;
    }
    m_input = NumberInput(field);
}

// Price and amount drive litres, litres drive the amount, distance drives nothing. Amount 300 at
// price 7.5 gives 40 litres; typing 20 litres then makes the amount 150. At price 0 the litres
// keep their value.
void COilEntry::TakeInput() {
    if (m_current == DATE) return;
    m_values[m_current] = static_cast<float>(ParseNumber(m_input));
    if (m_current == PRICE || m_current == AMOUNT) {
        if (m_values[PRICE] > 0) m_values[LITRES] = m_values[AMOUNT] / m_values[PRICE];
    } else if (m_current == LITRES) {
        m_values[AMOUNT] = m_values[PRICE] * m_values[LITRES];
    }
}

void COilEntry::Digit(int digit) {
    if (digit < 0 || digit > 9) return;
    const char16_t c = static_cast<char16_t>(u'0' + digit);
    if (m_current == DATE) {
        if (!DigitEnabled(digit)) return;
        if (m_input.size() == 4 || m_input.size() == 7) {
            m_input += u'-';  // the key only completes the separator
            return;
        }
        if (m_input.size() >= 10) return;
        m_input += c;
        // The separator follows by itself: 202 plus the key 4 gives "2024-". Deleting that hyphen
        // leads to the case above, where the next digit key only puts it back.
        if (m_input.size() == 4 || m_input.size() == 7) m_input += u'-';
        return;
    }
    // A lone zero is replaced, so 0 followed by 5 reads 5 and not 05.
    if (m_input == u"0") {
        m_input = platform::String(1, c);
    } else {
        if (m_input.size() + 1 >= kMaxInput) return;
        const size_t point = m_input.find(u'.');
        // "7.25" already has two digits after the point, so a price takes no more, while litres
        // accept a third.
        if (point != platform::String::npos && m_input.size() - point - 1 >= size_t(Decimals())) return;
        if (point == platform::String::npos && m_input.size() >= size_t(IntegerDigits(m_current))) return;
        m_input += c;
    }
    TakeInput();
}

void COilEntry::Point() {
    if (m_current == DATE || !PointEnabled()) return;
    if (m_input.empty())
        m_input = u"0.";
    else if (m_input.size() + 1 < kMaxInput)
        m_input += u'.';
    TakeInput();
}

void COilEntry::Hyphen() {
    if (m_current == DATE && HyphenEnabled()) m_input += u'-';
}

void COilEntry::Delete() {
    if (m_current == DATE) {
        // The first two characters cannot be deleted, so the century stays and CommitDate can
        // build the year from the two digits after it.
        if (m_input.size() > 2) m_input.pop_back();
        return;
    }
    if (!m_input.empty()) m_input.pop_back();
    TakeInput();
}

void COilEntry::Step(Field field, float step) {
    if (field == DATE) return;
    // Commits a date being typed and makes this the current field, which TakeInput below relies
    // on.
    Select(field);
    // A value no refuelling can have (a damaged record) steps from 0.
    const float from = Plausible(field) ? m_values[field] : 0;
    float value = from + step;
    if (value < 0) value = 0;
    // A step over the ceiling is refused, not clamped: price 999.95 plus 0.1 stays 999.95. Below
    // zero it clamps, so 0.3 litres minus 0.5 gives 0.
    if (value >= FieldCeiling(field)) value = from;
    m_values[field] = value;
    Select(field);  // the input text follows the stepped value
    // Reads the rounded text back, so the stored value matches the display and the dependent field
    // follows.
    TakeInput();
}

bool COilEntry::PointEnabled() const { return m_current != DATE && m_input.find(u'.') == platform::String::npos; }

bool COilEntry::HyphenEnabled() const { return m_current == DATE && (m_input.size() == 4 || m_input.size() == 7); }

// The text length tells which position comes next: 5 and 6 are the month's digits, 8 and 9 the
// day's.
bool COilEntry::DigitEnabled(int digit) const {
    if (m_current != DATE) return true;
    const size_t n = m_input.size();
    if (n == 4 || n == 7) return true;  // the key adds the separator
    if (n < 4) return true;             // the year
    if (n >= 10) return false;
    const int year = static_cast<int>(ParseNumber(m_input.substr(0, 4)));
    if (n == 5) return digit <= 1;  // month tens
    const int monthTens = m_input[5] - u'0';
    if (n == 6) return monthTens == 0 ? digit >= 1 : digit <= 2;
    const int month = monthTens * 10 + (m_input[6] - u'0');
    const int days = DaysInMonth(year, month);
    // February never reaches 30 days, so its tens digit stops at 2; April allows 3 because 30 <=
    // 30.
    if (n == 8) return digit * 10 <= days;
    const int day = (m_input[8] - u'0') * 10 + digit;
    return day >= 1 && day <= days;
}

void COilEntry::CommitDate() {
    const platform::String& t = m_current == DATE ? m_input : DateText();
    bool whole = t.size() == 10 && t[4] == u'-' && t[7] == u'-';
    for (size_t i = 0; whole && i < 10; ++i)
        if (i != 4 && i != 7 && !IsDigit(t[i])) whole = false;
    if (whole) {
        const int fullYear = static_cast<int>(ParseNumber(t.substr(0, 4)));
        const int month = static_cast<int>(ParseNumber(t.substr(5, 2)));
        const int day = static_cast<int>(ParseNumber(t.substr(8, 2)));
        // A date from SetDate gets here without passing the digit keys, so month and day are
        // checked in full.
        if (month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(fullYear, month)) {
            int y, m, d, hh, mm;
            UnpackOilDate(m_nDate, y, m, d, hh, mm);
            // The year counts from 2000 by its last two digits.
            const int year = 2000 + (t[2] - u'0') * 10 + (t[3] - u'0');
            // Hour and minute are not typed on this screen and carry over from the previous packed
            // date.
            m_nDate = PackOilDate(year, month, day, hh, mm);
        }
    }
    // A partial text such as "2024-0" turns back into the last committed date.
    if (m_current == DATE) m_input = DateText();
}
