// The skin package's format, shared by the reader and the packaging tool.
//
//   u32 N (at most 102400), then N records of 258 bytes, then the image blobs, each at the
//   absolute offset its item value names. All integers little-endian.
//   Record: u16 key = character sum of the name; name and value, 64 UTF-16 units each,
//   every unit stored XOR key. A text ends after the unit that decodes to 0 and has at
//   most 32 units; units 33 to 64 are never read.
//   Blob of S bytes: when S > 64 its last 64 bytes are a mask stored plain, and byte i of
//   the rest is stored XOR mask[i mod 64]; a blob of 64 bytes or fewer is stored plain.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/text.h"

constexpr size_t kSkinFieldUnits = 64;   // units of a stored name or value
constexpr size_t kSkinTextUnits = 32;    // units of them that are read
constexpr size_t kSkinRecordSize = 2 + 2 * 2 * kSkinFieldUnits;
static_assert(kSkinRecordSize == 258);
constexpr size_t kSkinNameOffset = 2;
constexpr size_t kSkinValueOffset = kSkinNameOffset + 2 * kSkinFieldUnits;
constexpr uint32_t kMaxSkinRecords = 102400;
constexpr size_t kSkinBlobMaskSize = 64;
constexpr uint32_t kSkinIndexBuckets = 100;

// Image type codes of package images.
enum { SKIN_IMAGE_BMP = 0, SKIN_IMAGE_JPEG = 2, SKIN_IMAGE_PNG = 3, SKIN_IMAGE_ICO = 5, SKIN_IMAGE_WBMP = 9 };
bool IsSkinImageType(int type);

// The two 16-bit wrapping sums of a name: the alternating sum (-c0 + c1 - c2 + ...) and
// the character sum (the record key).
struct SkinNameSums {
    uint16_t alternating;
    uint16_t sum;
};
SkinNameSums GetSkinNameSums(platform::StringView name);

// The index key of a name: alternating sum x character sum, as a 32-bit product.
uint32_t GetSkinIndexKey(platform::StringView name);
constexpr uint32_t GetSkinItemHash(uint32_t indexKey) { return indexKey >> 4; }
constexpr uint32_t GetSkinBucket(uint32_t indexKey) { return GetSkinItemHash(indexKey) % kSkinIndexBuckets; }

// A stored name or value (64 little-endian units) decoded with the record key: at most 32
// units, ending before the unit that decodes to 0.
platform::String DescrambleSkinString(const uint8_t* stored, uint16_t key);

// Applies a blob's mask in place: scrambles a plain blob and unscrambles a stored one.
// Blobs of 64 bytes or fewer stay as they are.
void ApplySkinBlobMask(uint8_t* data, size_t size);

// Reads an item value field by field as the package's value syntaxes are written: each
// "%d" takes an optionally signed decimal integer after optional white space, every other
// pattern character must match. Stops at the first mismatch and at a number outside the
// int range. Returns the count of fields converted; `fields` holds at least that many.
int ScanSkinValue(platform::StringView value, const char* pattern, int* fields, int maxFields);
