/*
 * Converts the database header and point records between stored little-endian bytes and structs.
 * The header's mask word is stored in the clear and drives the rest: two of its bit ranges seed
 * the XOR chains over signature and version, and the word itself masks the count and the extra
 * fields. The CRC is only copied, so a caller that changes a field must compute it anew.
 */
#include "warning/db_record.h"

#include <cstring>

namespace {

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) {
    // Each byte is widened before its shift; as an int, a high byte shifted by 24 could run into
    // the sign bit.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Chained XOR: the first byte is masked with `seed`, every later byte with the stored byte
// before it.
void UnchainBytes(const uint8_t* stored, uint8_t* plain, size_t size, uint8_t seed) {
    // Needs the stored byte before this one, so the two buffers must not be the same. With seed
    // 0x10, stored 11 13 (hex) gives 01 02.
    for (size_t i = 0; i < size; ++i) plain[i] = stored[i] ^ (i == 0 ? seed : stored[i - 1]);
}
void ChainBytes(const uint8_t* plain, uint8_t* stored, size_t size, uint8_t seed) {
    // Uses the stored byte written in the previous round, so the loop must run upwards.
    for (size_t i = 0; i < size; ++i) stored[i] = plain[i] ^ (i == 0 ? seed : stored[i - 1]);
}

// The seeds are bits 9 to 16 and bits 17 to 24 of the mask: 0x12345678 gives 0x2B here and 0x1A
// for the version.
uint8_t SignatureSeed(uint32_t mask) { return static_cast<uint8_t>(mask >> 9); }
uint8_t VersionSeed(uint32_t mask) { return static_cast<uint8_t>(mask >> 17); }

}  // namespace

void StoreDbRecord(const DB_RECORD& r, uint8_t* b) {
    b[0] = r.byKind;
    b[1] = r.byHeading;
    b[2] = r.byType;
    b[3] = r.byUnused;
    Put32(b + 4, static_cast<uint32_t>(r.nLatitude));
    Put32(b + 8, static_cast<uint32_t>(r.nLongitude));
    Put16(b + 12, static_cast<uint16_t>(r.nLatOffset));
    Put16(b + 14, static_cast<uint16_t>(r.nLonOffset));
}

void DecodeDbHeader(const uint8_t* s, DB_HEADER& h) {
    // Read ahead of the fields before it, because both seeds and the masked fields need it.
    h.dwMask = Get32(s + 12);
    const uint32_t k = h.dwMask;
    // Spare bytes are carried along so that encoding a decoded header gives back the same 54
    // bytes.
    std::memcpy(h.bySpare0, s, 2);
    UnchainBytes(s + 2, h.bySignature, kDbSignatureSize, SignatureSeed(k));
    h.wCrc = Get16(s + kDbCrcOffset);
    UnchainBytes(s + 18, h.byVersion, kDbVersionSize, VersionSeed(k));
    h.wVersionEnd = Get16(s + 22);
    h.dwCount = Get32(s + 24) ^ k;
    std::memcpy(h.bySpare28, s + 28, 8);
    h.wExtra16 = static_cast<uint16_t>(Get16(s + 36) ^ (k & 0xFFFF));
    h.dwExtra32 = Get32(s + 38) ^ k;
    std::memcpy(h.bySpare42, s + 42, 12);
}

void EncodeDbHeader(const DB_HEADER& h, uint8_t* s) {
    const uint32_t k = h.dwMask;
    std::memcpy(s, h.bySpare0, 2);
    ChainBytes(h.bySignature, s + 2, kDbSignatureSize, SignatureSeed(k));
    Put32(s + 12, k);
    Put16(s + kDbCrcOffset, h.wCrc);
    ChainBytes(h.byVersion, s + 18, kDbVersionSize, VersionSeed(k));
    Put16(s + 22, h.wVersionEnd);
    Put32(s + 24, h.dwCount ^ k);
    std::memcpy(s + 28, h.bySpare28, 8);
    Put16(s + 36, static_cast<uint16_t>(h.wExtra16 ^ (k & 0xFFFF)));
    Put32(s + 38, h.dwExtra32 ^ k);
    std::memcpy(s + 42, h.bySpare42, 12);
}
