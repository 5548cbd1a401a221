/*
 * Computes the database CRC and the XOR table that scrambles its records. BuildDescrambleTable
 * joins mask bytes and key part into an RC4 key, runs the key schedule and keeps the first 256
 * keystream bytes; ScrambleRecordBytes then picks 16 of them by record number.
 */
#include "warning/point_codec.h"

#include <utility>

namespace {

struct Crc16Table {
    uint16_t entry[256];
    constexpr Crc16Table() : entry() {
        for (int i = 0; i < 256; ++i) {
            // Each entry is the CRC of the single byte i. For 1, seven shifts bring the bit to the
            // top and the eighth drops it and leaves 0x1021.
            uint16_t crc = static_cast<uint16_t>(i << 8);
            for (int bit = 0; bit < 8; ++bit)
                crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
            entry[i] = crc;
        }
    }
};

constexpr Crc16Table kCrc16Table;

}  // namespace

uint16_t Crc16Update(uint16_t crc, const uint8_t* bytes, size_t length) {
    for (size_t i = 0; i < length; ++i)
        crc = static_cast<uint16_t>((crc << 8) ^ kCrc16Table.entry[((crc >> 8) ^ bytes[i]) & 0xFF]);
    return crc;
}

uint16_t Crc16(const uint8_t* bytes, size_t length) { return Crc16Update(0, bytes, length); }

void Rc4SetupKey(RC4_STATE& state, const uint8_t* key, size_t length) {
    for (int i = 0; i < 256; ++i) state.S[i] = static_cast<uint8_t>(i);
    uint8_t j = 0;
    for (size_t i = 0; i < 256; ++i) {
        // The key repeats until all 256 positions are mixed; length must not be 0, as it is the
        // divisor. The sum wraps modulo 256 by the cast.
        j = static_cast<uint8_t>(j + state.S[i] + key[i % length]);
        std::swap(state.S[i], state.S[j]);
    }
}

void Rc4Setup(RC4_STATE& state, const uint8_t* keyPart3, const uint8_t* keyPart13) {
    uint8_t key[16];
    for (int i = 0; i < 3; ++i) key[i] = keyPart3[i];
    for (size_t i = 0; i < kDbKeyPartSize; ++i) key[3 + i] = keyPart13[i];
    Rc4SetupKey(state, key, sizeof key);
}

void Rc4Crypt(RC4_STATE& state, uint8_t* output, size_t length) {
    // The indices restart at 0 while S stays permuted, so a second call on the same state does not
    // continue the keystream.
    uint8_t i = 0, j = 0;
    for (size_t n = 0; n < length; ++n) {
        i = static_cast<uint8_t>(i + 1);
        j = static_cast<uint8_t>(j + state.S[i]);
        std::swap(state.S[i], state.S[j]);
        output[n] = state.S[static_cast<uint8_t>(state.S[i] + state.S[j])];
    }
}

void BuildDescrambleTable(uint32_t mask, const DbKeyPart& keyPart, uint8_t* table) {
    // The mask's top byte is not part of the key, so masks differing only there give the same
    // table.
    const uint8_t low[3] = {static_cast<uint8_t>(mask), static_cast<uint8_t>(mask >> 8),
                            static_cast<uint8_t>(mask >> 16)};
    RC4_STATE state;
    Rc4Setup(state, low, keyPart.data());
    Rc4Crypt(state, table, 256);
}

void ScrambleRecordBytes(const uint8_t* table, uint8_t* bytes, uint32_t n) {
    // Wraps modulo 256, so records n and n + 64 use the same table bytes. For record 0, bytes 0 to
    // 3 take entries 4, 4, 5 and 7.
    uint8_t x = static_cast<uint8_t>(4 * n + 4);
    for (unsigned i = 0; i < 16; ++i) {
        bytes[i] ^= table[x];
        x = static_cast<uint8_t>(x + i);
    }
}
