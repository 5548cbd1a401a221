// The checksum and the record scrambling of the warning-point database: CRC-16/XMODEM,
// the RC4 key schedule and keystream, and the per-record XOR with the descrambling table.
// The program and the database tools share this code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// CRC-16/XMODEM: polynomial 0x1021, most significant bit first, initial value 0, no final
// XOR. Crc16Update continues a CRC over more bytes; Crc16 starts from 0.
uint16_t Crc16Update(uint16_t crc, const uint8_t* bytes, size_t length);
uint16_t Crc16(const uint8_t* bytes, size_t length);

struct RC4_STATE {
    uint8_t S[256];
};

inline constexpr size_t kDbKeyPartSize = 13;
using DbKeyPart = std::array<uint8_t, kDbKeyPartSize>;

// Key schedule over a key of any length from 1 to 256 bytes.
void Rc4SetupKey(RC4_STATE& state, const uint8_t* key, size_t length);
// Key schedule over the 16-byte key formed by a 3-byte and a 13-byte part.
void Rc4Setup(RC4_STATE& state, const uint8_t* keyPart3, const uint8_t* keyPart13);
// Writes `length` keystream bytes into `output` (its contents are replaced, not XORed),
// starting with both keystream indices at 0.
void Rc4Crypt(RC4_STATE& state, uint8_t* output, size_t length);

// The descrambling table T of a database: the first 256 keystream bytes under the key made
// of the three low bytes of the mask word (least significant first) and the key part.
void BuildDescrambleTable(uint32_t mask, const DbKeyPart& keyPart, uint8_t* table);

// XORs the 16 bytes of record n with the table: byte i with T[(4(n + 1) + i(i - 1)/2) mod
// 256]. Its own inverse, so it both scrambles and descrambles.
void ScrambleRecordBytes(const uint8_t* table, uint8_t* bytes, uint32_t n);
