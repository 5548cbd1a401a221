// Positions on a straight road running north along one meridian, for the drives past
// warning points.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "core/geometry.h"

inline constexpr int32_t kRoadLon = 11000000, kRoadLat = 3000000;

// The latitude `metres` south of `lat` on the road, north for negative metres (the first
// unit at or beyond that distance).
inline int32_t SouthOf(int32_t lat, int metres) {
    const int32_t step = metres >= 0 ? 1 : -1;
    int32_t k = 0;
    while (GetDistance(kRoadLon, lat - k, kRoadLon, lat) < std::abs(metres)) k += step;
    return lat - k;
}
