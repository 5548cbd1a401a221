// The framework's plain geometry records, as the system's stored formats and skin items
// use them.
#pragma once

#include <cstdint>

struct POINT {
    int32_t x;
    int32_t y;
};

struct RECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};
