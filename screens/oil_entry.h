// What the refuel entry screen's keypad does, without the screen: the five fields (date,
// unit price, amount, litres, distance), the input text of the current field, the keys the
// current field accepts, the dependent litres or amount, and the date committed into the
// record's packed refuel date.
#pragma once

#include <array>
#include <cstdint>

#include "platform/base/text.h"

// A fuel number as the entry screen and the record list write it: "%.Nf", then trailing
// zeros after the point and a bare point dropped; negative values are not written.
platform::String FuelNumberText(double value, int decimals);

class COilEntry {
public:
    enum Field { DATE = 0, PRICE, AMOUNT, LITRES, DISTANCE, FIELDS };
    static constexpr size_t kMaxInput = 50;
    // Digits before the point a field takes: what one refuelling can be (a unit price
    // below 1000 元/升, an amount below 100000 元, below 10000 升, below 100000 公里).
    static int IntegerDigits(Field field);
    // Whether the field holds a value a refuelling can have: finite, not negative, within
    // its digits.
    bool Plausible(Field field) const;

    COilEntry();

    // The values as they were handed in; the date as its packed form.
    void SetDate(uint32_t packed);
    void SetValue(Field field, float value);
    float Value(Field field) const { return m_values[field]; }
    // The packed date committed last (hour and minute kept from SetDate).
    uint32_t PackedDate() const { return m_nDate; }

    // The current field takes the input: the previous date text is committed, the field's
    // text (without its unit) becomes the input text.
    void Select(Field field);
    Field Current() const { return m_current; }
    const platform::String& Input() const { return m_input; }

    // Keys: digits 0..9, the point, the hyphen, delete. A number takes no digit before the
    // point beyond its field's digits.
    void Digit(int digit);
    void Point();
    void Hyphen();
    void Delete();
    // Step buttons: the field becomes current and its value moves by `step`, not below 0
    // and not beyond the field's digits (a value no refuelling can have steps from 0).
    void Step(Field field, float step);

    // Whether a key is enabled for the current field and its text.
    bool DigitEnabled(int digit) const;
    bool PointEnabled() const;
    bool HyphenEnabled() const;

    // The field's text with its unit (the current field shows its input text).
    platform::String FieldText(Field field) const;
    // Commits the date text: a whole valid date replaces the record's date; anything else
    // keeps the date it had. The field is written "%4d-%02d-%02d" again.
    void CommitDate();

private:
    int Decimals() const { return m_current == LITRES ? 3 : 2; }
    void TakeInput();  // the input text into the current number and its dependent
    platform::String DateText() const;
    platform::String NumberInput(Field field) const;

    std::array<float, FIELDS> m_values{};
    uint32_t m_nDate = 0;
    Field m_current = AMOUNT;
    platform::String m_input;
};

// The number of days of a month, February by the leap rule of the full year.
int DaysInMonth(int year, int month);
