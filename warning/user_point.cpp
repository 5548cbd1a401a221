/*
 * Converts a warning point between its struct and its 80-byte stored form, plain or masked.
 * Masking stores the plain bytes first and then XORs them in place; unmasking undoes the XOR in a
 * scratch buffer and loads the struct from that. Both need the same key, and callers must supply
 * 80 accessible bytes.
 */
#include "warning/user_point.h"

namespace {

constexpr size_t kTimeOffset = 16;

void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
uint32_t Get32(const uint8_t* p) {
    // Widening before the shift matters: a byte of 0x80 or more shifted by 24 would not fit a
    // signed int.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

void StoreUserPoint(const USER_POINT& point, uint8_t* bytes) {
    // Negative coordinates keep their two's complement bits, so -1 is stored as FF FF FF FF and
    // loads back as -1.
    Put32(bytes + 0, static_cast<uint32_t>(point.nLongitude));
    Put32(bytes + 4, static_cast<uint32_t>(point.nLatitude));
    Put16(bytes + 8, point.wHeading);
    Put16(bytes + 10, point.wCategory);
    Put16(bytes + 12, point.wType);
    Put16(bytes + 14, point.wLimit);
    // Copies all 32 characters without stopping at a terminator; the last fills bytes 78 and 79.
    for (size_t i = 0; i < kCaptureTimeChars; ++i) Put16(bytes + kTimeOffset + 2 * i, point.szCaptureTime[i]);
}

void LoadUserPoint(const uint8_t* bytes, USER_POINT& point) {
    point.nLongitude = static_cast<int32_t>(Get32(bytes + 0));
    point.nLatitude = static_cast<int32_t>(Get32(bytes + 4));
    point.wHeading = Get16(bytes + 8);
    point.wCategory = Get16(bytes + 10);
    point.wType = Get16(bytes + 12);
    point.wLimit = Get16(bytes + 14);
    for (size_t i = 0; i < kCaptureTimeChars; ++i) point.szCaptureTime[i] = Get16(bytes + kTimeOffset + 2 * i);
}

void MaskUserPoint(const USER_POINT& point, uint32_t key, std::minstd_rand& random, uint8_t* bytes) {
    StoreUserPoint(point, bytes);
    Put32(bytes + 0, Get32(bytes + 0) ^ key);
    Put32(bytes + 4, Get32(bytes + 4) ^ key);
    // With key 0x12345678, a heading of 90 (0x005A) becomes 0x5622.
    for (size_t at = 8; at < kTimeOffset; at += 2) Put16(bytes + at, static_cast<uint16_t>(Get16(bytes + at) ^ key));
    for (size_t at = kTimeOffset; at < kUserPointSize; at += 2) {
        bytes[at] = static_cast<uint8_t>(bytes[at] ^ key);
        // Advances the caller's generator 32 times per point, so equal points usually mask
        // differently; unmasking ignores these bytes.
        bytes[at + 1] = static_cast<uint8_t>(random() % 127);
    }
}

void UnmaskUserPoint(const uint8_t* bytes, uint32_t key, USER_POINT& point) {
    uint8_t plain[kUserPointSize];
    Put32(plain + 0, Get32(bytes + 0) ^ key);
    Put32(plain + 4, Get32(bytes + 4) ^ key);
    for (size_t at = 8; at < kTimeOffset; at += 2) Put16(plain + at, static_cast<uint16_t>(Get16(bytes + at) ^ key));
    for (size_t at = kTimeOffset; at < kUserPointSize; at += 2) {
        plain[at] = static_cast<uint8_t>(bytes[at] ^ key);
        plain[at + 1] = 0;
    }
    LoadUserPoint(plain, point);
}
