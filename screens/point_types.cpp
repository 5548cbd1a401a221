#include "screens/point_types.h"

#include <algorithm>

const POINT_TYPE_ENTRY g_PointTypes[kPointTypeCount] = {
    {1, u"闯红灯照相"},   {12, u"固定测速"},   {23, u"流动测速区"}, {34, u"高架桥上测速"},
    {81, u"电子监控"},    {82, u"禁止临时停车"}, {83, u"压线拍照"},  {84, u"单向道"},
    {90, u"公车专用道"},  {108, u"收费站"},    {109, u"休息站"},    {107, u"加油站"},
    {110, u"隧道"},       {98, u"学校路段"},   {93, u"易肇事路段"}, {89, u"铁路道口"},
    {115, u"高速出口"},   {121, u"急转弯路段"}, {127, u"山区路段"},  {128, u"冰雪路段"},
};

namespace {

platform::String RowName(int row) {
    if (row < 0 || row >= kPointTypeCount) return {};
    const char16_t* name = g_PointTypes[row].szName;
    return platform::String(name, platform::BoundedLength(name, 32));
}

}  // namespace

platform::String SafetyTypeName(uint16_t code) {
    for (int row = kFirstSafetyRow; row < kPointTypeCount; ++row)
        if (g_PointTypes[row].wCode == code) return RowName(row);
    return {};
}

bool IsCameraFamilyCode(uint16_t type) { return type <= kLastCameraCode; }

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
    const int row = (type - 1) / kFamilySize;
    const int clamped = std::clamp<int>(limit, kNoLimit, kMaxLimit);
    return static_cast<uint16_t>(g_PointTypes[row].wCode + (clamped - kNoLimit) / 10);
}

int CameraPreselect(uint16_t type) {
    if (type >= 1 && type <= kLastCameraCode) return (type - 1) / kFamilySize;
    return 0;
}

bool SelectSafetyCategory(USER_POINT& point) {
    if (point.wCategory == 0) return false;
    point.wCategory = 0;
    point.wType = kDefaultSafetyType;
    return true;
}

bool SelectCameraCategory(USER_POINT& point) {
    if (point.wCategory != 0) return false;
    point.wCategory = 1;
    point.wType = 1;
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
