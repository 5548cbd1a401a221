// Geometry and number helpers: distance and bearing between positions, headings as pixel
// offsets, the speed of a warning type, numbers as spoken text, the screen and on-screen
// tests, and small readers.
#pragma once

#include <cstdint>

#include "core/win_types.h"
#include "platform/text.h"

// An integer as the digit-and-unit text the voice clip pack speaks: tens are written as
// the digit followed by a zero ("15" is "105"), with 万, 千 and 百 for the higher places.
platform::String NumberToChineseText(int n);

// Big-endian values from four or two bytes.
uint32_t ReadBigEndian32(const uint8_t* p);
uint16_t ReadBigEndian16(const uint8_t* p);
