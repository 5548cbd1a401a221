// Geometry and number helpers.
#pragma once

#include "platform/text.h"

// An integer as the digit-and-unit text the voice clip pack speaks: tens are written as
// the digit followed by a zero ("15" is "105"), with 万, 千 and 百 for the higher places.
platform::String NumberToChineseText(int n);
