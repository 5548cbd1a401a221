// Geometry and number helpers: distance and bearing between positions, headings as pixel
// offsets, the speed of a warning type, numbers as spoken text, the screen and on-screen
// tests, the display of a number on digit sprites, and small readers.
//
// Positions are degrees x 100000 (longitude east, latitude north positive).
#pragma once

#include <cstdint>

#include "core/win_types.h"
#include "platform/base/text.h"

// Whole metres between two positions, by the spherical law of cosines.
int32_t GetDistance(int32_t lon1, int32_t lat1, int32_t lon2, int32_t lat2);
// Bearing from point 1 to point 2 in whole degrees 0..359 (0 north, clockwise), on the
// flat coordinate grid without correction for latitude.
int GetAngle(int32_t lon1, int32_t lat1, int32_t lon2, int32_t lat2);
// A heading as the pixel offset on a circle of radius 40 (y grows northward).
void AngleToOffset(int heading, int& x, int& y);
// The speed limit a warning type code stands for: 20..120 km/h for codes 1..44, else 0.
uint16_t GetSpeedByType(uint16_t code);

// An integer as the digit-and-unit text the voice clip pack speaks: tens are written as
// the digit followed by a zero ("15" is "105"), with 万, 千 and 百 for the higher places.
platform::String NumberToChineseText(int n);

int GetScreenWidth();
int GetScreenHeight();
// 1 when the point lies on the screen (0 <= x < width, 0 <= y < height).
int IsPointOnScreen(const POINT& point);
// 1 when the rectangle lies wholly on the screen (an empty rectangle counts).
int IsRectOnScreen(const RECT& rect);
void ClampValue(int* value, int low, int high);

// Shows the last four digits of `n` on digit sprites (any may be null): each present
// sprite shows the frame of its digit. With `force` every present sprite is shown;
// otherwise leading zeros are hidden and the units always shown. A sprite offers
// SetFrame(int) and the visibility member m_bVisible.
template <class Sprite>
void ShowNumberDigits(int n, Sprite* thousands, Sprite* hundreds, Sprite* tens, Sprite* units, int force) {
    const int digits[4] = {(n / 1000) % 10, (n / 100) % 10, (n / 10) % 10, n % 10};
    Sprite* sprites[4] = {thousands, hundreds, tens, units};
    const bool shown[4] = {
        force || digits[0] != 0,
        force || digits[0] != 0 || digits[1] != 0,
        force || digits[0] != 0 || digits[1] != 0 || digits[2] != 0,
        true,
    };
    for (int i = 0; i < 4; ++i) {
        if (!sprites[i]) continue;
        sprites[i]->SetFrame(digits[i]);
        sprites[i]->m_bVisible = shown[i] ? 1 : 0;
    }
}

// Big-endian values from four or two bytes.
uint32_t ReadBigEndian32(const uint8_t* p);
uint16_t ReadBigEndian16(const uint8_t* p);
