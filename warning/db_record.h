// The two records of the warning-point database file: its 54-byte header and the 16-byte
// point records that follow it. Both are little-endian in the file and are converted field
// by field; DB_HEADER holds the header's fields decoded, DB_RECORD one point as stored.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr size_t kDbHeaderSize = 54;
inline constexpr size_t kDbRecordSize = 16;
inline constexpr size_t kDbSignatureSize = 10;
inline constexpr size_t kDbVersionSize = 4;

// One warning point. The reference point, to which distances are measured, is
// (nLatitude - nLatOffset, nLongitude - nLonOffset).
struct DB_RECORD {
    uint8_t byKind;      // 0 or 1
    uint8_t byHeading;   // heading of travel at the point in 2-degree units, 0..179
    uint8_t byType;      // warning type code, also the point's prompt code
    uint8_t byUnused;    // not read
    int32_t nLatitude;   // degrees x 100000, the sort key of the file
    int32_t nLongitude;  // degrees x 100000
    int16_t nLatOffset;
    int16_t nLonOffset;
    bool operator==(const DB_RECORD&) const = default;
};
static_assert(sizeof(DB_RECORD) == kDbRecordSize);

// Inline: the matcher decodes a run of records on every fix.
inline void LoadDbRecord(const uint8_t* b, DB_RECORD& r) {
    auto get16 = [](const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); };
    auto get32 = [](const uint8_t* p) {
        return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
               (static_cast<uint32_t>(p[3]) << 24);
    };
    r.byKind = b[0];
    r.byHeading = b[1];
    r.byType = b[2];
    r.byUnused = b[3];
    r.nLatitude = static_cast<int32_t>(get32(b + 4));
    r.nLongitude = static_cast<int32_t>(get32(b + 8));
    r.nLatOffset = static_cast<int16_t>(get16(b + 12));
    r.nLonOffset = static_cast<int16_t>(get16(b + 14));
}
void StoreDbRecord(const DB_RECORD& record, uint8_t* bytes);

// The header with its encoded fields decoded: the signature and version chains undone,
// the masked fields unmasked. The other fields are the bytes as stored.
struct DB_HEADER {
    uint8_t bySpare0[2];                     // offset 0, not read
    uint8_t bySignature[kDbSignatureSize];   // offset 2
    uint32_t dwMask;                         // offset 12, the mask word K
    uint16_t wCrc;                           // offset 16, CRC-16 of the file with this field 0
    uint8_t byVersion[kDbVersionSize];       // offset 18, data-version characters
    uint16_t wVersionEnd;                    // offset 22, 0
    uint32_t dwCount;                        // offset 24, record count
    uint8_t bySpare28[8];                    // offset 28, not read
    uint16_t wExtra16;                       // offset 36, read by nothing
    uint32_t dwExtra32;                      // offset 38, read by nothing
    uint8_t bySpare42[12];                   // offset 42, not read
    bool operator==(const DB_HEADER&) const = default;
};

// Stored bytes <-> decoded fields; each is the exact inverse of the other.
void DecodeDbHeader(const uint8_t* stored, DB_HEADER& header);
void EncodeDbHeader(const DB_HEADER& header, uint8_t* stored);

// Offset of the CRC field inside the stored header.
inline constexpr size_t kDbCrcOffset = 16;
