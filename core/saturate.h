// Conversions of outside values (NMEA numbers, file fields) to integers: truncation toward
// zero, clamped to the target's range, NaN giving 0. Never undefined behaviour.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

template <class I>
inline I SaturateCast(double v) {
    static_assert(std::numeric_limits<I>::is_integer);
    if (std::isnan(v)) return 0;
    constexpr double lo = static_cast<double>(std::numeric_limits<I>::min());
    constexpr double hi = static_cast<double>(std::numeric_limits<I>::max());
    if (v <= lo) return std::numeric_limits<I>::min();
    if (v >= hi) return std::numeric_limits<I>::max();
    return static_cast<I>(v);  // truncates toward zero
}
