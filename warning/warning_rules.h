// Rules on warning type codes shared by the matcher and the point tracker.
//
// Codes 1-11 red-light cameras, 12-22 speed cameras, 23-33 mobile speed-check zones, 34-44
// cameras on elevated roads (the position in each family of 11 gives the limit), 45-55
// section-speed zone starts, 56-80 without a family, 81-115, 121-130 and 132 road
// features, 131 leaving a section zone; 116-120 are never offered.
#pragma once

#include <algorithm>
#include <cstdint>

#include "warning/db_record.h"

inline constexpr uint16_t kFirstSpeedCamera = 12, kLastSpeedCamera = 22;
inline constexpr uint16_t kFirstSectionStart = 45, kLastSectionStart = 55;
inline constexpr uint16_t kLastCameraCode = 80;  // codes above are road features
inline constexpr uint16_t kSectionEnd = 131;

inline bool IsSpeedCamera(uint16_t type) { return type >= kFirstSpeedCamera && type <= kLastSpeedCamera; }
inline bool IsSectionStart(uint16_t type) { return type >= kFirstSectionStart && type <= kLastSectionStart; }
inline bool IsNeverOffered(uint16_t type) { return type >= 116 && type <= 120; }

// 1 when the alert-class switch of the type is set in `alertClasses` (bit 2 for codes
// below 12, bit 1 for 12-80, bit 0 above) and the type may be offered at all.
inline int IsTypeOffered(uint16_t type, uint16_t alertClasses) {
    if (IsNeverOffered(type)) return 0;
    const unsigned bit = type < kFirstSpeedCamera ? 4u : type <= kLastCameraCode ? 2u : 1u;
    return (alertClasses & bit) != 0 ? 1 : 0;
}

// How far ahead (metres) a point of this type and limit is warned of at this speed; 0 for
// a red-light camera with a low limit at high speed.
uint16_t GetWarningDistance(uint16_t limit, uint16_t code, uint16_t speed);

// The reference point of a record, to which distances are measured.
inline int32_t RefLatitude(const DB_RECORD& r) {
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{r.nLatitude} - r.nLatOffset, INT32_MIN, INT32_MAX));
}
inline int32_t RefLongitude(const DB_RECORD& r) {
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{r.nLongitude} - r.nLonOffset, INT32_MIN, INT32_MAX));
}
