/*
 * Turns stored type codes and speed limits into display texts and keeps a point's category, type
 * and limit consistent. A camera code packs a family and a limit step into one number, while
 * safety types are looked up by code in the name table. The category switches put a point into a
 * valid starting state, and PrepareSavedFields settles the final code before it is stored.
 */
#include "screens/point_types.h"

#include <algorithm>

namespace {

platform::String RowName(int row) {
    if (row < 0 || row >= kPointTypeCount) return {};
    return kWarningTypeNames[row].pszName;
}

}  // namespace

platform::String SafetyTypeName(uint16_t code) {
    // Camera rows are skipped, so a code found only there gives an empty text.
    for (int row = kFirstSafetyRow; row < kPointTypeCount; ++row)
        if (kWarningTypeNames[row].wCode == code) return RowName(row);
    return {};
}

bool IsCameraFamilyCode(uint16_t type) { return type <= kLastCameraCode; }

// Type 0 gives category 0 here, although IsCameraFamilyCode accepts it.
uint16_t CategoryOfType(uint16_t type) { return type >= 1 && type <= kLastCameraCode ? 1 : 0; }

platform::String PointTypeText(uint16_t category, uint16_t type) {
    if (category == 0) return SafetyTypeName(type);
    // Types 0..44 name their family; (0 - 1) / 11 truncates to row 0.
    if (IsCameraFamilyCode(type)) return RowName((type - 1) / kFamilySize);
    return SafetyTypeName(type);
}

platform::String ListTypeText(uint16_t type) {
    if (type >= kDefaultSafetyType) return SafetyTypeName(type);
    return RowName((type - 1) / kFamilySize);
}

platform::String LimitText(int limit) {
    if (limit == kNoLimit) return u"不限/未知";
    return platform::Format(u"%d km", limit);
}

uint16_t CameraCode(uint16_t type, uint16_t limit) {
    if (!IsCameraFamilyCode(type)) return type;
    // Only the family is taken from the type, so a limit step already packed into it is dropped.
    // Type 13 with limit 60 gives row 12 / 11 = 1 and that row's code plus 4.
    const int row = (type - 1) / kFamilySize;
    const int clamped = std::clamp<int>(limit, kNoLimit, kMaxLimit);
    return static_cast<uint16_t>(kWarningTypeNames[row].wCode + (clamped - kNoLimit) / 10);
}

int CameraPreselect(uint16_t type) {
    if (type >= 1 && type <= kLastCameraCode) return (type - 1) / kFamilySize;
    return 0;
}

bool SelectSafetyCategory(USER_POINT& point) {
    // Choosing the current category again changes nothing, so the type already picked is kept.
    if (point.wCategory == 0) return false;
    point.wCategory = 0;
    point.wType = kDefaultSafetyType;
    return true;
}

bool SelectCameraCategory(USER_POINT& point) {
    if (point.wCategory != 0) return false;
    point.wCategory = 1;
    point.wType = 1;
    // Safety points are saved with limit 0, which is below the camera range and is raised to 20
    // here.
    if (point.wLimit < kNoLimit) point.wLimit = kNoLimit;
    return true;
}

void PrepareSavedFields(USER_POINT& point) {
    if (point.wCategory == 0) {
        point.wLimit = 0;
        return;
    }
    point.wType = CameraCode(point.wType, point.wLimit);
}

platform::String CaptureTimeText(const USER_POINT& point) {
    return platform::String(point.szCaptureTime, platform::BoundedLength(point.szCaptureTime, kCaptureTimeChars));
}
