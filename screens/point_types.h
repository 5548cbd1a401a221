// The rules the capture screen and the point data manager apply to a
// point's category, type and speed limit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/warning_types.h"
#include "platform/base/text.h"
#include "warning/user_point.h"

// Rows of the warning-type name table (core/warning_types.h).
inline constexpr int kPointTypeCount = kWarningTypeCount;
inline constexpr int kCameraFamilies = 4;       // rows 0..3
inline constexpr int kFirstSafetyRow = 4;       // rows 4..19 are looked up by code
inline constexpr int kPickableSafetyTypes = 12; // rows 4..15 are offered by the type picker
inline constexpr uint16_t kFamilySize = 11;     // codes per camera family: base + (limit - 20) / 10
inline constexpr uint16_t kLastCameraCode = 44;
inline constexpr uint16_t kNoLimit = 20;        // "不限/未知"
inline constexpr uint16_t kMaxLimit = 120;
inline constexpr uint16_t kDefaultSafetyType = 81;

// The name of the first of rows 4..19 whose code is `code`; empty when none.
platform::String SafetyTypeName(uint16_t code);
// True for the codes of the camera families (0..44); the family is (type - 1) / 11.
bool IsCameraFamilyCode(uint16_t type);
// The category a type belongs to: 1 for camera codes, 0 for road features.
uint16_t CategoryOfType(uint16_t type);

// The type text the capture screen shows: safety information by code; a camera by its
// family, or by code when its type is no camera code (a road feature kept as it is).
platform::String PointTypeText(uint16_t category, uint16_t type);
// The type text of the point data manager: 81 and above by code, below by family.
platform::String ListTypeText(uint16_t type);
// "%d km", or "不限/未知" for 20.
platform::String LimitText(int limit);

// The full camera code of a family code and a limit: the family's base code plus
// (limit - 20) / 10, the limit taken within 20..120. A type that is no camera code is kept.
uint16_t CameraCode(uint16_t type, uint16_t limit);
// The camera picker's preselected family for a type: (type - 1) / 11 for camera codes,
// else 0.
int CameraPreselect(uint16_t type);

// Category switches of the capture screen; true when the point changed.
bool SelectSafetyCategory(USER_POINT& point);
bool SelectCameraCategory(USER_POINT& point);
// The fields a save stores: limit 0 for safety information, the full camera code for a
// camera.
void PrepareSavedFields(USER_POINT& point);

// The capture-time text of a point, at most 32 units (list files need not end it).
platform::String CaptureTimeText(const USER_POINT& point);
