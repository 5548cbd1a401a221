// The driver's own or revised warning point, the record of the point lists, their files and
// the capture screen, with its stored form (80 bytes, little-endian) and the masking of the
// list files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>

inline constexpr size_t kUserPointSize = 80;
inline constexpr size_t kCaptureTimeChars = 32;

struct USER_POINT {
    int32_t nLongitude;   // degrees x 100000
    int32_t nLatitude;    // degrees x 100000
    uint16_t wHeading;    // heading of travel at the point, 0..359
    uint16_t wCategory;   // 1 camera, 0 safety information
    uint16_t wType;       // warning type code
    uint16_t wLimit;      // km/h; 20 stands for an unknown limit, 0 for safety information
    char16_t szCaptureTime[kCaptureTimeChars];
    bool operator==(const USER_POINT&) const = default;
};
static_assert(sizeof(USER_POINT) == kUserPointSize);

// A point's identity: position and heading, compared exactly.
inline bool IsSamePoint(const USER_POINT& a, const USER_POINT& b) {
    return a.nLongitude == b.nLongitude && a.nLatitude == b.nLatitude && a.wHeading == b.wHeading;
}

void StoreUserPoint(const USER_POINT& point, uint8_t* bytes);
void LoadUserPoint(const uint8_t* bytes, USER_POINT& point);

// The stored form masked with `key`: the position XOR key, the four 16-bit fields XOR its
// low 16 bits, in bytes 16..79 the even bytes XOR its low 8 bits and the odd bytes
// replaced by random values 0..126.
void MaskUserPoint(const USER_POINT& point, uint32_t key, std::minstd_rand& random, uint8_t* bytes);
// The inverse of the masking; the odd bytes of 16..79 become 0, so each capture-time
// character keeps its low byte only.
void UnmaskUserPoint(const uint8_t* bytes, uint32_t key, USER_POINT& point);
